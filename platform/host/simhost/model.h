#pragma once
// The model the simulation host compiles and runs, described in C++: a root
// (block diagram) named by the constructor and blocks identified by their
// full path ("root/name"). S-function blocks run a module's callbacks;
// sources drive values of a data type, recorders keep every sample of their
// input. Virtual subsystems with their Inport and Outport blocks (and an
// EnablePort or TriggerPort giving their subsystem an enable or trigger
// port), Goto and From blocks with their tag visibility, and inert built-in
// blocks route signals or only stand in the model: they are resolved at
// compile and run nothing. Any block may be commented out or through.
//
// Every add... answers the block; its setters answer the block, so they
// chain. Misuse of the builder (a path whose parent is not the root or a
// subsystem added before, a path used twice, a second driver for an input)
// throws std::invalid_argument at once.

#include "matlab/host.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace simhost {

class Model;
class Block;

// A data type given by a test: resolved in each simulation's registry at
// compile.
struct DataType {
  enum class Kind { Double, Single, Boolean, Fixed, SlopeBias, ScaledDouble, Named };
  Kind kind = Kind::Double;
  bool isSigned = true;
  int wordLength = 0;
  int fractionLength = 0;
  double slope = 1.0;
  double bias = 0.0;
  std::string name; // Named: a name registered in the simulation
};

DataType doubleType();
DataType singleType();
DataType booleanType();
// A binary-point fixed-point type (word lengths 1 to 128).
DataType fixdt(bool isSigned, int wordLength, int fractionLength);
// A fixed-point type with slope and bias: real value = slope * stored + bias.
DataType slopeBias(bool isSigned, int wordLength, double slope, double bias);
// A scaled double of a binary-point format (storage category 10): the
// container is a double holding the real value.
DataType scaledDouble(bool isSigned, int wordLength, int fractionLength);
// A type registered under that name (a built-in, fixed-point or custom name).
DataType namedType(const std::string& name);

// One port of a block: the block, its index (from 0) and its direction. The
// enable and trigger inputs of a subsystem have the indices kEnablePort and
// kTriggerPort.
struct PortRef {
  Block* block = nullptr;
  int index = 0;
  bool output = false;
};
inline constexpr int kEnablePort = -1;
inline constexpr int kTriggerPort = -2;

enum class BlockKind {
  SFunction,
  Source,
  Recorder,
  Subsystem,
  Inport,
  Outport,
  Goto,
  From,
  GotoTagVisibility,
  Builtin
};

// "Commented": off (simulated), on (left out, its consumers unconnected) or
// through (left out, its one input's driver feeding its one output's
// consumers). A commented subsystem leaves out everything inside it.
enum class Commented { Off, On, Through };
const char* commentedText(Commented value);

class Block {
public:
  virtual ~Block() = default;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  const std::string& path() const { return path_; }
  // The last element of the path.
  std::string name() const;
  // The parent's path (the root's name for a block at the top).
  std::string parent() const;
  BlockKind kind() const { return kind_; }
  // A deterministic handle: (position in the model + 1) + 1/8192; the root
  // has 1/8192.
  double handle() const;
  // Position in the model (the order blocks were added in), from 0.
  int index() const { return index_; }

  PortRef in(int port) { return PortRef{this, port, false}; }
  PortRef out(int port) { return PortRef{this, port, true}; }
  // A subsystem's enable and trigger inputs (given by an EnablePort or
  // TriggerPort block inside it).
  PortRef enable() { return PortRef{this, kEnablePort, false}; }
  PortRef trigger() { return PortRef{this, kTriggerPort, false}; }

  // Block and mask parameters (stored as texts: "MaskType", "ReferenceBlock",
  // "AncestorBlock", "FunctionName" and the test's own) and the block's
  // priority: among the blocks free to run, the lower value first, then
  // model order; blocks without a priority have 0.
  const std::map<std::string, std::string>& parameters() const { return parameters_; }
  // The parameter's text, or null when the block has no such parameter.
  const std::string* parameter(const std::string& name) const;
  void setParameter(const std::string& name, const std::string& value) { parameters_[name] = value; }
  int priority() const { return priority_; }
  Commented commented() const { return commented_; }
  void setCommented(Commented value) { commented_ = value; }

protected:
  Block(Model& model, std::string path, BlockKind kind, int index);
  Model& model_;
  std::string path_;
  BlockKind kind_;
  int index_;
  std::map<std::string, std::string> parameters_;
  int priority_ = 0;
  Commented commented_ = Commented::Off;
  friend class Model;
};

// The setters every kind of block has, answering the block itself.
template <class Derived>
class BlockSetters : public Block {
public:
  Derived& param(const std::string& name, const std::string& value) {
    setParameter(name, value);
    return self();
  }
  Derived& maskType(const std::string& type) { return param("MaskType", type); }
  // The library reference ("ReferenceBlock") and the second one
  // ("AncestorBlock").
  Derived& referenceBlock(const std::string& reference) { return param("ReferenceBlock", reference); }
  Derived& ancestorBlock(const std::string& reference) { return param("AncestorBlock", reference); }
  Derived& functionName(const std::string& name) { return param("FunctionName", name); }
  Derived& commented(Commented value) {
    setCommented(value);
    return self();
  }

protected:
  using Block::Block;

private:
  Derived& self() { return static_cast<Derived&>(*this); }
};

// An S-function block: its module's name and its dialog parameters, each a
// MATLAB expression text (evaluated in the simulation's base workspace at
// compile) or an array given as it is.
class SFunctionBlock : public BlockSetters<SFunctionBlock> {
public:
  const std::string& module() const { return module_; }
  int parameterCount() const { return static_cast<int>(texts_.size()); }
  // The text of parameter index (empty when it was given as an array).
  const std::string& parameterText(int index) const { return texts_.at(static_cast<size_t>(index)); }
  // The array of parameter index, or null when it is a text.
  const mxArray* parameterArray(int index) const;

  // Gives parameter index (counted from 0; the list grows as needed, new
  // entries "[]") as an array.
  SFunctionBlock& dialogParameter(int index, matlab::ArrayPtr value);
  SFunctionBlock& dialogParameter(int index, const std::string& expression);
  // Binds a dialog parameter to a block parameter name: get_param answers
  // its text and set_param changes it (re-evaluated and checked once the
  // model is compiled).
  SFunctionBlock& dialogParameterName(int index, const std::string& name);
  const std::map<int, std::string>& dialogParameterNames() const { return names_; }
  // The dialog parameter bound to a name, or -1.
  int dialogParameterIndex(const std::string& name) const;

  SFunctionBlock& priority(int value);

private:
  SFunctionBlock(Model& model, std::string path, int index, std::string module, std::vector<std::string> texts);
  std::string module_;
  std::vector<std::string> texts_;
  std::vector<std::shared_ptr<matlab::ArrayPtr>> arrays_;
  std::map<int, std::string> names_;
  friend class Model;
};

// A source: one value per hit of its sample time (its width, times two when
// complex, values per hit, real and imaginary parts interleaved); after the
// last one it holds the last. Values must be exact in the type (a compile
// error otherwise). An infinite sample time makes it a constant: its first
// value, given once at start. Types beyond 53 bits take their values as 32-bit regions
// (addRegionSource), least significant first.
class Source : public BlockSetters<Source> {
public:
  Source& width(int elements);
  Source& complex(bool isComplex = true);
  Source& sampleTime(double period);
  Source& priority(int value);

  const DataType& type() const { return type_; }
  int elementCount() const { return width_; }
  bool isComplex() const { return complex_; }
  double period() const { return period_; }
  const std::vector<double>& values() const { return values_; }
  const std::vector<std::vector<uint32_t>>& regionValues() const { return regions_; }
  bool givenAsRegions() const { return byRegions_; }

private:
  Source(Model& model, std::string path, int index, DataType type);
  DataType type_;
  int width_ = 1;
  bool complex_ = false;
  double period_ = 1.0;
  std::vector<double> values_;
  std::vector<std::vector<uint32_t>> regions_;
  bool byRegions_ = false;
  friend class Model;
};

// A recorder: keeps every sample of its input at its own (usually
// inherited) rate, with its time, for the simulation that last started.
class Recorder : public BlockSetters<Recorder> {
public:
  // Real values, sample-major (all elements of a sample, real and imaginary
  // parts interleaved, then the next sample). A custom type is read through
  // its registered conversion to double; without one this throws
  // std::logic_error.
  std::vector<double> values() const;
  // Stored integers of a fixed-point, integer or boolean input of up to 64
  // bits; throws std::logic_error otherwise.
  std::vector<long long> storedIntegers() const;
  // The raw bytes of each sample (the input's buffer as it was).
  const std::vector<std::vector<uint8_t>>& bytes() const { return bytes_; }
  const std::vector<double>& times() const { return times_; }
  Recorder& priority(int value);

  // What the simulation records (used by the engine).
  struct Format {
    int kind = 0; // DataType::Kind of the input's type, or -1 for a custom type
    bool isSigned = true;
    int wordLength = 0;
    int fractionLength = 0;
    double slope = 1.0;
    double bias = 0.0;
    int containerSize = 8;
    int elements = 1;
    bool complex = false;
    std::string typeName;
    bool converted = false; // a custom type read through its conversion
  };
  void clear(const Format& format);
  void record(double time, const uint8_t* data, size_t size);
  // The converted values of a sample of a custom type (after record).
  void recordConverted(const std::vector<double>& values);

private:
  Recorder(Model& model, std::string path, int index);
  Format format_;
  std::vector<std::vector<uint8_t>> bytes_;
  std::vector<double> times_;
  std::vector<double> converted_;
  friend class Model;
};

// The compiled properties a test gives a port of an inert block.
struct DeclaredPort {
  int width = 1;
  std::string type = "double"; // a type name as the registry names it
  bool complex = false;
};

// Structure-only blocks: subsystems, their port blocks, Goto/From and inert
// built-in blocks.
class StructureBlock : public BlockSetters<StructureBlock> {
public:
  const std::string& blockType() const { return blockType_; }
  // Port counts of port blocks, Goto/From and inert blocks (a subsystem's
  // come from the port blocks inside it).
  int inputs() const { return inputs_; }
  int outputs() const { return outputs_; }

  // Compiled properties of an inert block's ports, as get_param and the
  // block list answer them. An input without them takes its driver's; an
  // output without them is one real double.
  StructureBlock& compiledInput(int port, int width, const std::string& type, bool complex = false);
  StructureBlock& compiledOutput(int port, int width, const std::string& type, bool complex = false);
  const std::map<int, DeclaredPort>& declaredInputs() const { return declaredIn_; }
  const std::map<int, DeclaredPort>& declaredOutputs() const { return declaredOut_; }

private:
  StructureBlock(Model& model, std::string path, int index, BlockKind kind, std::string blockType, int inputs,
                 int outputs);
  std::string blockType_;
  int inputs_ = 0;
  int outputs_ = 0;
  std::map<int, DeclaredPort> declaredIn_, declaredOut_;
  friend class Model;
};

// Storage of fixed-point types of more than 32 bits: 32-bit chunks
// (category 12, the default), one 64-bit container for 33 to 64 bits
// (category 11; wider types stay category 12), or every fixed-point type in
// four 32-bit words (category 9).
enum class WideStorage { Chunks, SingleWord, ChunkArray };

struct Connection {
  PortRef from;
  PortRef to;
};

class Model {
public:
  explicit Model(std::string name);
  ~Model();
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  const std::string& name() const { return name_; }

  SFunctionBlock& addSFunction(const std::string& path, const std::string& module,
                               std::vector<std::string> parameters = {});
  Source& addSource(const std::string& path, const DataType& type, std::vector<double> values);
  Source& addRegionSource(const std::string& path, const DataType& type, std::vector<std::vector<uint32_t>> values);
  Recorder& addRecorder(const std::string& path);
  StructureBlock& addSubsystem(const std::string& path);
  StructureBlock& addInport(const std::string& path, int port);
  StructureBlock& addOutport(const std::string& path, int port);
  StructureBlock& addGoto(const std::string& path, const std::string& tag, const std::string& visibility = "local");
  StructureBlock& addFrom(const std::string& path, const std::string& tag);
  StructureBlock& addGotoTagVisibility(const std::string& path, const std::string& tag);
  StructureBlock& addBuiltin(const std::string& path, const std::string& blockType, int inputs, int outputs);

  // Joins an output to an input; an output may feed many inputs, an input
  // has at most one driver. Port indices are checked at compile, when the
  // blocks' port counts are known; an enable or trigger input must be a
  // subsystem's.
  void connect(PortRef from, PortRef to);

  // Model parameters ("StopTime", "FixedStep", ...), stored as texts; a
  // model answers "StopTime" "10.0" and "FixedStep" "auto" until given
  // others.
  Model& parameter(const std::string& name, const std::string& value);
  const std::map<std::string, std::string>& parameters() const { return parameters_; }
  Model& wideStorage(WideStorage storage);
  WideStorage wideStorage() const { return wideStorage_; }

  // Test settings of the data-type registry: a custom name the registry
  // refuses, a name whose size, zero or conversion setting it refuses, and a
  // host without a data-type access record.
  Model& refuseDataTypeName(const std::string& name);
  Model& refuseDataTypeSize(const std::string& name);
  Model& refuseDataTypeZero(const std::string& name);
  Model& refuseDataTypeConversion(const std::string& name);
  Model& withoutDataTypeAccess();
  const std::set<std::string>& refusedDataTypeNames() const { return refusedNames_; }
  const std::set<std::string>& refusedDataTypeSizes() const { return refusedSizes_; }
  const std::set<std::string>& refusedDataTypeZeros() const { return refusedZeros_; }
  const std::set<std::string>& refusedDataTypeConversions() const { return refusedConversions_; }
  bool hasDataTypeAccess() const { return dataTypeAccess_; }

  const std::vector<std::unique_ptr<Block>>& blocks() const { return blocks_; }
  const std::vector<Connection>& connections() const { return connections_; }
  // The block of a path, or null.
  Block* find(const std::string& path) const;
  // The block of a handle, or null (the root's handle is rootHandle()).
  Block* findByHandle(double handle) const;
  static double rootHandle() { return 1.0 / 8192; }
  // Every block, depth-first in model order: a subsystem, then what it
  // holds, then the blocks after it.
  std::vector<Block*> depthFirst() const;

private:
  void checkPath(const std::string& path) const;
  template <class T>
  T& add(std::unique_ptr<T> block);

  std::string name_;
  std::vector<std::unique_ptr<Block>> blocks_;
  std::map<std::string, Block*> byPath_;
  std::vector<Connection> connections_;
  std::set<std::pair<const Block*, int>> driven_;
  std::map<std::string, std::string> parameters_;
  WideStorage wideStorage_ = WideStorage::Chunks;
  std::set<std::string> refusedNames_, refusedSizes_, refusedZeros_, refusedConversions_;
  bool dataTypeAccess_ = true;
  friend class Block;
};

} // namespace simhost
