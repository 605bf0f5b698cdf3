#pragma once
// The test kit of the floating-point cores, on top of the generation layer's
// test utilities (mqx_common_testing): the further special classes of a
// format, the machine's float and double as bit patterns, a reference that
// rounds an exact rational once into a format, FPLib operands recoded from
// IEEE encodings, exhaustive and seeded operand lists, and a GHDL run of a
// harness's made model.

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <gmpxx.h>

#include "fp_frame_support.h"
#include "mqx_common/core_bases.h"
#include "mqx_common/format.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "mqx_common/testing/core_harness.h"
#include "mqx_common/testing/ghdl.h"
#include "mqx_common/testing/stimulus_writer.h"
#include "nomora/framework/core_makeup.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "simulation/amath.h"

namespace device {
class Device;
}

class CMathFunc;
class CModel;
class DecomposeMathFunc;
namespace vorsk {
class Signal;
}

namespace nomora_test {

using mqx::Format;
using Pattern = simulation::MPZ;
using Vectors = std::vector<std::vector<Pattern>>;

inline const Format kSingle = Format::ieee(8, 23);
inline const Format kDouble = Format::ieee(11, 52);
inline const Format kHalf = Format::ieee(5, 10);

// ---------------------------------------------------------------- patterns

// The IEEE pattern of sign, biased exponent field and fraction field.
Pattern ieeePattern(int wE, int wF, bool negative, unsigned long exponentField, const mpz_class& fraction);
// The fields of an IEEE pattern.
struct Fields {
  bool negative = false;
  unsigned long exponent = 0;
  mpz_class fraction;
};
Fields fieldsOf(const Pattern& bits, int wE, int wF);

// The further special classes of an IEEE format, beyond the layer's
// specialPatterns: powers of two (at the ends and the middle of the
// exponent range), all-ones fractions, +1 and -1, the largest normal
// numbers and their neighbours below, both signs, and NaNs of both signs
// with several payloads.
std::vector<Pattern> furtherSpecialPatterns(int wE, int wF);
// The layer's special patterns of the IEEE format and the further ones.
std::vector<Pattern> allSpecialPatterns(int wE, int wF);

// Every IEEE encoding of a format (at most 2^20 of them).
std::vector<Pattern> everyEncoding(int wE, int wF);

// An FPLib operand recoded from an IEEE encoding: the code from the class
// (zero 0, regular 1, infinity 2, NaN 3), the sign, exponent and fraction
// fields kept. A subnormal encoding takes the code of zero: FPLib numbers
// have no subnormals.
Pattern recodeToFPLib(const Pattern& ieee, int wE, int wF);
std::vector<Pattern> recodeToFPLib(const std::vector<Pattern>& ieee, int wE, int wF);

// One-operand vectors of the patterns; every pair of two lists; the special
// patterns combined with seeded random patterns and each other.
Vectors single(const std::vector<Pattern>& patterns);
Vectors pairs(const std::vector<Pattern>& xs, const std::vector<Pattern>& ys);
// count seeded random IEEE operands per input (inputs of the formats),
// after every pair (or single) of the special patterns of the formats.
Vectors seededVectors(const std::vector<Format>& inputs, std::size_t count, unsigned long seed);

// The fractions of the exponent sweeps of the table cores: the ends of the
// table's segments (for up to 16 segments), zero, all-ones and the middle.
std::vector<unsigned long> significandTable(int wF);

// "wE_wF", for the names of test cases.
std::string formatName(int wE, int wF);
// The bits of a pattern as text, most significant first (test messages).
std::string bitsText(const Pattern& bits, int width);

// ---------------------------------------------------------------- the machine's formats

std::uint32_t bitsOf(float value);
std::uint64_t bitsOf(double value);
float floatOf(std::uint32_t bits);
double doubleOf(std::uint64_t bits);
Pattern patternOf(float value);
Pattern patternOf(double value);
float floatOf(const Pattern& bits);
double doubleOf(const Pattern& bits);

// ---------------------------------------------------------------- the rational reference

// An exact rational (and the sign of a zero) rounded once, to nearest with
// ties to even, into (wE, wF): with subnormals onto the subnormal grid below
// the smallest normal number; without, a rounded value below the smallest
// normal number becomes a zero of its sign. Beyond the largest finite
// number: an infinity of its sign.
Pattern roundRational(const mpq_class& value, bool negativeZero, int wE, int wF, bool subnormals);
// The square root of a positive dyadic rational rounded once, to nearest
// with ties to even, into (wE, wF): a GMP integer square root of the
// significand scaled to 2 wF + 3 or 2 wF + 4 bits, its last bit and the
// remainder deciding.
Pattern roundedSquareRoot(const mpq_class& v, int wE, int wF, bool subnormals);
// The exact value of a finite IEEE pattern (subnormals as values, or as
// zeros when asValues is false); the sign of a zero in negativeZero.
mpq_class valueOf(const Pattern& bits, int wE, int wF, bool asValues, bool* negativeZero = nullptr);
// Whether a pattern is a NaN, an infinity, a zero, a subnormal.
bool isNaN(const Pattern& bits, int wE, int wF);
bool isInf(const Pattern& bits, int wE, int wF);
bool isZero(const Pattern& bits, int wE, int wF);
bool isSubnormal(const Pattern& bits, int wE, int wF);
// The canonical NaN of the layer and the cores: sign 0, exponent all ones,
// fraction 1; and the infinities.
Pattern canonicalNaN(int wE, int wF);
Pattern infinity(int wE, int wF, bool negative);

// ---------------------------------------------------------------- Function on patterns

// The results of a core's Function: each packed into its output's format
// (floating point) or as its integer (fixed point), with the two flags of
// its value.
struct FunctionResults {
  std::vector<Pattern> bits;
  std::vector<int> flags;
  std::vector<int> spares;
};

// Calls a core's Function on operands given as patterns of their formats
// (floating-point subnormals read as values or as zeros), in the exponent
// range of the first floating-point result's (else the first input's)
// format with subnormalize as asked. Result k has the output format of
// index k (output, then further) and, unless precisions are given, the
// precision of that format.
struct FunctionCall {
  std::vector<Format> inputs;
  Format output;
  bool subnormals = false;
  bool subnormalsAsValues = false;
  std::vector<Format> further = {};
  std::vector<unsigned> precisions = {};
  std::vector<mpfr_rnd_t> roundings = {MPFR_RNDN};

  // Result 0.
  Pattern operator()(DecomposeMathFunc& core, const std::vector<Pattern>& operands) const;
  FunctionResults results(DecomposeMathFunc& core, const std::vector<Pattern>& operands) const;
};

// Seeded float and double operands, the special values among them first.
std::vector<float> someFloats(std::size_t count, unsigned seed);
std::vector<double> someDoubles(std::size_t count, unsigned seed);

// Equal results of the machine and the model: equal bits, or both NaN.
template <class T> bool sameResult(T expected, const Pattern& got, const Format& f) {
  if (std::isnan(expected)) return isNaN(got, f.wE, f.wF);
  return mpz_cmp(patternOf(expected).get(), got.get()) == 0;
}

// A subnormal value read as a zero of its sign, as the flushing cores do.
template <class T> T flushed(T v) { return std::fpclassify(v) == FP_SUBNORMAL ? std::copysign(T(0), v) : v; }

// ---------------------------------------------------------------- reference rules

// The minimum and maximum of the cores, on the machine's numbers: a NaN is
// passed over when the other operand is a number (two NaNs give NaN); of
// two zeros the maximum is -0 only when both are, the minimum +0 only when
// both are; by magnitude, equal magnitudes of opposite signs give the
// positive operand to the maximum and the negative one to the minimum.
template <class T> T minMaxRule(T x, T y, bool maximum, bool magnitude) {
  if (std::isnan(x) && std::isnan(y)) return std::numeric_limits<T>::quiet_NaN();
  if (std::isnan(x)) return y;
  if (std::isnan(y)) return x;
  if (magnitude) {
    const T ax = std::fabs(x), ay = std::fabs(y);
    if (ax == ay) {
      if (std::signbit(x) != std::signbit(y)) return (std::signbit(x) != maximum) ? x : y;
      return x;
    }
    return (ax > ay) == maximum ? x : y;
  }
  if (x == 0 && y == 0) {
    if (maximum) return (std::signbit(x) && std::signbit(y)) ? -T(0) : T(0);
    return (!std::signbit(x) && !std::signbit(y)) ? T(0) : -T(0);
  }
  return (x > y) == maximum ? x : (x == y ? x : y);
}

// ---------------------------------------------------------------- models and rows

// A named special case of a core: its operands and the datapath's exact
// bits (NaN bits included), of its first output and of further ones.
struct SpecialRow {
  std::string name;
  std::function<DecomposeMathFunc*()> core;
  std::vector<Format> inputs;
  Format output;
  std::vector<Pattern> operands;
  Pattern expected;
  mqx::testing::HarnessOptions options;
  std::vector<Format> furtherOutputs = {};
  std::vector<Pattern> furtherExpected = {};
};

void PrintTo(const SpecialRow& r, std::ostream* os);
// The datapath gives the row's bits, and agrees with Function through the
// harness with the row's options (NaN by class).
void checkSpecialRow(const SpecialRow& r);

// ---------------------------------------------------------------- runs

// The options of a core that rounds correctly (Exact) or faithfully, with
// subnormals (the model option set, subnormal operands as values) or
// without (as zeros); and the subnormal setting of such a core.
mqx::testing::HarnessOptions coreOptions(bool correctRounding, bool subnormals);
SubnormalSupport subnormalSupport(bool subnormals);

// A device with hard single-precision multiply-add blocks, and one without,
// as HarnessOptions::deviceLookup takes them: looked up when a harness is
// built, so that the tables of rows read no device file at start-up.
device::Device* hardMultAddDevice();
device::Device* deviceWithoutHardMultAdd();

// A harness unit factory that makes its unit through a builder: the
// builder gets one signal of each operand format on a scratch net of the
// harness's model ("x0", "x1", ...), and the harness then wires the last
// function-core unit of the model.
using BuilderCall = std::function<void(const std::vector<vorsk::Signal*>& operands)>;
mqx::testing::CoreHarness::UnitFactory builderUnit(std::vector<Format> operands, BuilderCall build);

// A sweep of a core, or of a unit made by a builder, through the harness:
// every vector passes, and exactly skipsPerVector results of each vector are
// skipped (outputs the model marks as not produced).
struct Sweep {
  std::string name;
  std::variant<mqx::testing::CoreHarness::CoreFactory, mqx::testing::CoreHarness::UnitFactory> core;
  std::vector<Format> inputs;
  std::vector<Format> outputs;
  mqx::testing::HarnessOptions options;
  std::function<Vectors()> vectors;
  std::size_t skipsPerVector = 0;
};
void PrintTo(const Sweep& s, std::ostream* os);
void checkSweep(const Sweep& s);

// A one-unit model for GHDL, with the formats of its outputs after the
// first.
struct GhdlRow {
  std::string name;
  mqx::testing::CoreHarness::CoreFactory core;
  std::vector<Format> inputs;
  Format output;
  mqx::testing::HarnessOptions options;
  std::vector<Format> furtherOutputs = {};
};
void PrintTo(const GhdlRow& r, std::ostream* os);
// The row's unit made at 300 MHz through runHarnessInGhdl: zero errors and a
// non-zero count of checked cycles.
void checkGhdlRow(const GhdlRow& r, unsigned seed);

// The options of a harness whose model goes to GHDL: the clock at 300 MHz,
// bit-string stimulus files and one expected value per output.
mqx::testing::HarnessOptions at300MHz(mqx::testing::HarnessOptions options);
// The layer's seededStimulus of the harness's made model (made at 300 MHz,
// else std::invalid_argument naming the caller), and the formats of its
// data inputs in `formats`.
std::vector<mqx::testing::StimulusLine> harnessStimulus(mqx::testing::CoreHarness& harness, int randomCount,
                                                        unsigned seed, const std::string& caller,
                                                        std::vector<Format>& formats);
// Runs the harness's made model through GHDL with seededStimulus (random
// lines and the layer's special classes) plus lines of the further special
// classes of its floating-point inputs; responses from the evaluator.
mqx::testing::GhdlRun runHarnessInGhdl(mqx::testing::CoreHarness& harness, int randomCount, unsigned seed);

// Coefficient-table requests as "(in,out,degree)" one after the other.
std::string describe(const std::vector<TabGenParams>& requests);
// The requests of the coefficient-table units of a made model, in the order
// of its units.
std::vector<TabGenParams> madeTableRequests(const CModel& model);

} // namespace nomora_test
