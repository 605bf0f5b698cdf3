#pragma once
// What the tests of the two root cores share: the cores of kept formats,
// the MPFR oracle clamped to the output's range, the error of every input
// of a made model, and the units of a made model by name.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fxp_testkit.h"
#include "mqx_common/testing/core_harness.h"

namespace nomora_test {

enum class RootKind { Inverse, Square };
inline constexpr RootKind kInv = RootKind::Inverse;
inline constexpr RootKind kSqrt = RootKind::Square;
inline void PrintTo(RootKind kind, std::ostream* os) { *os << (kind == kInv ? "inverse root" : "square root"); }
// The unsigned fixed-point format (w, f).
inline Format ufx(int w, int f) { return Format::fixed(w, f, false); }

struct RootConfig {
  RootKind kind;
  Format in, out;
  bool oneTwo = false;
  int method = 0;
};
std::string describe(const RootConfig& c);
// Whether the configuration's datapath is one for x in [1, 2) (the flag,
// past the direct tables), whose other inputs are don't-cares.
bool onOneTwoDatapath(const RootConfig& c);

// A factory of the core of the configuration (its formats kept for the
// life of the process, as the cores keep the pointers).
mqx::testing::CoreHarness::CoreFactory rootCore(const RootConfig& c);
DecomposeMathFunc* newRootCore(const RootConfig& c);

// 1/sqrt(x) or sqrt(x) of the input's value at w + 64 bits, clamped to the
// output's range (x = 0 of the inverse root gives the largest value).
mpq_class rootOracle(RootKind kind, const mpq_class& x, const Format& out);

// The names of the units of a model.
std::vector<std::string> unitNames(CModel& model);
bool hasUnit(CModel& model, const std::string& name);
// The output net of the unit of that name (the signal of that name).
CNet* signalNet(CModel& model, const std::string& name);

// The largest error, in output units, of the made model against the oracle
// over the vectors, and the input that has it; the inputs outside [1, 2) of
// a datapath for [1, 2) are skipped.
struct MeasuredError {
  mpq_class error = 0;
  mpq_class at = 0;
  std::size_t measured = 0;
};
MeasuredError measureRootError(mqx::testing::CoreHarness& harness, const RootConfig& c, const Vectors& vectors);

} // namespace nomora_test
