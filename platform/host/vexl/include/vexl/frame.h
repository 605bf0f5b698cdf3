#pragma once
// vexl_base: the model frame that every model library builds its model on.
//
// A Frame holds what the simulator declares and sends to one model: the
// parameter table (by name, the last declaration of a name wins), the port
// table of the module's known ports with their declared widths and the values
// set on inputs and clocks, the clock-edge detection, the journal of every
// call, and the module that computes the outputs.
//
// Reading inputs for a module:
// - data(): the value fitted to the module's width, undefined when the input
//   holds an unknown bit, the undefined flag or high impedance;
// - control(): the value bit 0; an input that was never declared or set, or
//   whose value carries the undefined flag (an unconnected input that the
//   simulator ties to its undefined constant), reads its port's default level;
// - controlBits(): several control bits, with the same default rule.
// Inputs hold zero of their declared width until they are set.
//
// Clocks start at 0. An evaluation that finds a clock at 1 that was at 0 at
// the previous evaluation is a rising edge of the module.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vexl/value.h"

namespace vexl {

enum class PortKind : uint8_t { Clock, Input, Output };

struct PortSpec {
  const char* name;
  PortKind kind;
  // The level a control reads when the input is absent or undefined.
  bool defaultOne;
};

struct Parameter {
  bool isText = false;
  std::string text;
  int32_t number = 0;
  // The text as given, or the number in decimal.
  std::string asText() const { return isText ? text : std::to_string(number); }
};

// The record of the calls a model received: one line per call, at most
// kMaxLines lines and then one last line "... <n> more" counting the calls
// that were not recorded.
class Journal {
public:
  static constexpr size_t kMaxLines = 100000;
  void add(std::string line);
  // Every line followed by a line feed.
  std::string text() const;
  size_t lineCount() const { return lines_.size(); }
  uint64_t dropped() const { return dropped_; }

private:
  std::vector<std::string> lines_;
  uint64_t dropped_ = 0;
};

class Frame;

// What a module library computes.
class Module {
public:
  virtual ~Module();
  // Reads the parameters and sets the power-up state; reports every value
  // it does not simulate through Frame::unsupported.
  virtual void configure(Frame& frame) = 0;
  // One evaluation: the clock edge's effects when `edge`, then the
  // asynchronous controls, then the outputs.
  virtual void evaluate(Frame& frame, bool edge) = 0;
};

class Frame {
public:
  // The widest port a model accepts; a wider declaration makes the
  // configuration unsupported.
  static constexpr int kMaxPortWidth = 1 << 20;

  Frame(std::vector<PortSpec> ports, std::unique_ptr<Module> module);
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  Journal& journal() { return journal_; }

  // The calls of the simulator. Each records its journal line.
  void addString(const std::string& name, const std::string& text);
  void addInteger(const std::string& name, int32_t value);
  void declare(const std::string& name, unsigned char flag, int width);
  // Configures the module from the parameters held now and computes the
  // outputs of the power-up state.
  void init();
  // hexText: the value's hexadecimal text for the journal line.
  void set(const std::string& name, const PortValue& value, const std::string& hexText);
  void evaluate();
  // The value of an output (or what an input or clock holds) into `out`;
  // false, with the line "unknown port <name>", for another name. The
  // caller records the get line with journalGet once it has the hex text.
  bool get(const std::string& name, PortValue& out);
  void journalGet(const std::string& name, const std::string& hexText);
  // The width a value set through the 64-bit form takes: the declared
  // width, else 64.
  int setWidth(const std::string& name) const;

  // For modules.
  const Parameter* parameter(const std::string& name) const;
  // Marks the configuration unsupported and records
  // "unsupported <name>=<value>".
  void unsupported(const std::string& name, const std::string& value);
  void note(const std::string& line) { journal_.add(line); }
  Value data(int port, int width) const;
  bool control(int port) const;
  Value controlBits(int port, int width) const;
  void setOutput(int port, const Value& value);
  // The declared width, or 0 when the port was not declared.
  int declaredWidth(int port) const { return ports_[size_t(port)].declaredWidth; }
  bool configured() const { return configured_; }
  bool isUnsupported() const { return unsupported_; }

private:
  struct Port {
    PortSpec spec;
    int declaredWidth = 0;
    bool present = false; // declared or set
    PortValue held;       // inputs and clocks
    Value output;         // outputs, at the module's width
    bool level = false;   // clocks: the level at the previous evaluation
  };
  int find(const std::string& name) const;
  bool absentOrUndefined(const Port& p) const { return !p.present || (p.held.flags & PortValue::kUndefined) != 0; }

  std::vector<Port> ports_;
  std::map<std::string, Parameter> parameters_;
  std::unique_ptr<Module> module_;
  Journal journal_;
  bool configured_ = false;
  bool unsupported_ = false;
  bool badDeclaration_ = false; // a port declared wider than kMaxPortWidth
};

} // namespace vexl
