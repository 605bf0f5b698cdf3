#pragma once
// What the module sources of the model libraries share: the reading of
// parameters with their defaults and accepted values, arithmetic on module
// values, and the factories of the twelve modules.

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "vexl/frame.h"
#include "vexl/value.h"

namespace vexl_model {

using vexl::Frame;
using vexl::PortKind;
using vexl::PortSpec;
using vexl::Value;

// Limits of what a model simulates; a parameter beyond them is unsupported.
constexpr int kMaxWidth = 16384;    // bits of a port or operand
constexpr int kMaxStages = 256;     // pipeline stages
constexpr int kMaxWords = 1 << 20;  // words of a memory or queue
constexpr long kMaxBits = 1L << 26; // bits of a memory or queue

// Reads a module's parameters from the frame. A parameter that was not
// declared has the module's default; a value outside what the module
// simulates is reported (Frame::unsupported) and the default is answered.
class Params {
public:
  explicit Params(Frame& frame) : frame_(frame) {}

  // A number: an integer parameter, or a text that is a decimal number.
  int integer(const char* name, int fallback);
  // A number in [low, high].
  int integerIn(const char* name, int fallback, int low, int high);
  std::string text(const char* name, const char* fallback);
  // The index of the word the text equals (letter case ignored).
  int choice(const char* name, const char* fallback, std::initializer_list<const char*> words);
  // A register's clock: "UNREGISTERED" gives -1, "<prefix>k" gives k for
  // k below `count`.
  int numbered(const char* name, const char* fallback, const char* none, const char* prefix, int count);
  // A text holding a number of `width` bits: "UNUSED" gives `unused`, a
  // decimal number that fits the width gives itself.
  Value number(const char* name, const char* fallback, int width, const Value& unused);
  // Records the parameter as unsupported with its value.
  void reject(const char* name);
  // Reports a parameter whose value is not the only one simulated.
  void require(const char* name, const char* fallback, const char* only);

private:
  Frame& frame_;
};

// Arithmetic on module values (through numl_int); results are undefined
// when an operand is.
// The number of `v.width` bits read signed or unsigned, extended or cut to
// `width` bits.
Value Extend(const Value& v, int width, bool isSigned);
// a + b, a - b and a * b modulo 2^width, operands of that width.
Value AddMod(const Value& a, const Value& b);
Value SubMod(const Value& a, const Value& b);
Value MulMod(const Value& a, const Value& b);
// v * 2^bits modulo 2^width.
Value ShiftUp(const Value& v, int bits);
bool Equal(const Value& a, const Value& b);
// v + 1 and v - 1 modulo 2^width.
Value Inc(const Value& v);
Value Dec(const Value& v);
// v exclusive-ORed with itself shifted down by one.
Value GrayCode(const Value& v);

// Memory contents from an initialisation file (empty text or "UNUSED":
// zeros); a problem with the file is recorded as "file <path>: <problem>".
std::vector<Value> LoadMemory(Frame& frame, const std::string& path, int width, int numwords);

using Factory = std::unique_ptr<Frame> (*)();
std::unique_ptr<Frame> MakeLpmMult();
std::unique_ptr<Frame> MakeLpmAddSub();
std::unique_ptr<Frame> MakePdcAccumulate();
std::unique_ptr<Frame> MakeParallelAdd();
std::unique_ptr<Frame> MakeLpmCounter();
std::unique_ptr<Frame> MakeGrayCounter();
std::unique_ptr<Frame> MakeLpmRamDp();
std::unique_ptr<Frame> MakeSyncRam();
std::unique_ptr<Frame> MakePdcMultAdd();
std::unique_ptr<Frame> MakeScFifo();
std::unique_ptr<Frame> MakeDcFifo();

} // namespace vexl_model
