#pragma once
// Checks a function core, or a stateless arithmetic unit, against its own
// bit-accurate model.
//
// The harness builds a one-unit model: one input unit per data input, the
// core in a CMathFunc (or the unit) with its enable on the model's enable
// net, one output unit per output. It makes the model with the given options (never setting
// synthOption::forceCombinational, so the core builds its production
// structure) and evaluates it with mqx::Evaluator. For each input vector it
// calls the core's Function on the same inputs and compares every output:
//   - floating-point results are packed into the output's format
//     (packFloatingPointToMPZ); fixed-point results are read on the output's
//     grid of 2^-f with the row's rounding mode and clamped to its range;
//   - Exact: equal bits; Faithful: equal to the result computed with
//     rounding down or with rounding up, each taken to the format's value
//     in its own direction (a format without subnormals rounds a tiny
//     result up to its smallest normal number, not to zero, and a result
//     past the largest finite value down to that value or up to the
//     infinity); Ulps(k): at most k steps from the
//     result in the format's order of values (both zeros one point, an
//     infinity one past the largest finite number); Absolute(eps): within
//     eps of Function computed 64 bits wider, without subnormalisation, in
//     MPFR's widest exponent range; ClampedAbsolute(eps), for fixed-point
//     outputs: within eps of that same result clamped to the output's range
//     (an infinity to the end of its sign), so that a saturating core is
//     held to its saturated value; a NaN result of Function fails it. A NaN
//     matches any NaN in every other mode.
//   - FPLib results compare by their exception code, the sign too under the
//     codes of zero and infinity, and exponent and fraction only under the
//     code of a regular number: Exact and Faithful compare those fields
//     alone, Ulps and Absolute read the value the code and fields stand
//     for (so the fields under the codes of zero and infinity never count;
//     as for IEEE results, both zeros are one point of the order).
//   - a result whose flag is 1 is skipped and counted; a run accepts the
//     number of skips its options allow.
// Every `referenceEvery`-th vector of a run (the first included) is also
// evaluated by the evaluator's reference engine, and every net of the two
// engines compared; a difference fails the run and names the net.
// MPFR's exponent range is set for the first floating-point output's format
// (else the first floating-point input's) and the subnormal setting, and
// restored on every way out. Every MPFR number the harness made or Function
// returned is freed.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <mpfr.h>

#include "mqx_common/format.h"
#include "mqx_common/lint.h"
#include "simulation/amath.h"

namespace device {
class Device;
}

class CFuncUnit;
class CModel;
class CModelOptions;
class DecomposeMathFunc;
class OptionLabel;

namespace mqx {
class Evaluator;
}

namespace mqx::testing {

struct Comparison {
  enum Kind { EXACT, FAITHFUL, ULPS, ABSOLUTE, CLAMPED_ABSOLUTE };
  Kind kind = EXACT;
  unsigned long ulps = 0;
  double epsilon = 0.0;

  static Comparison Exact() { return Comparison{}; }
  static Comparison Faithful() { return Comparison{FAITHFUL, 0, 0.0}; }
  static Comparison Ulps(unsigned long k) { return Comparison{ULPS, k, 0.0}; }
  static Comparison Absolute(double eps) { return Comparison{ABSOLUTE, 0, eps}; }
  // Fixed-point outputs only.
  static Comparison ClampedAbsolute(double eps) { return Comparison{CLAMPED_ABSOLUTE, 0, eps}; }
};

// How subnormal operand patterns reach Function: as zeros of their sign (a
// core that flushes them) or as their values (cores that compare or move bit
// patterns, or handle subnormals).
enum class SubnormalOperands { AsZeros, AsValues };

struct HarnessOptions {
  // Option values set on the model's options.
  std::vector<std::pair<const OptionLabel*, int>> optionValues;
  // Sets further CModelOptions fields (clock frequency, errors, ...).
  std::function<void(CModelOptions&)> setFields;
  device::Device* device = nullptr;
  // The device when `device` is null, looked up when the harness is built,
  // so that a table of options made at start-up reads no device file.
  std::function<device::Device*()> deviceLookup;
  LintMode lintMode = LintMode::Structural;
  // Subnormal numbers are part of the formats (Function subnormalises).
  bool subnormals = false;
  SubnormalOperands subnormalOperands = SubnormalOperands::AsZeros;
  // One per output; outputs without one are compared exactly.
  std::vector<Comparison> comparisons;
  // The rounding mode handed to Function and used on fixed-point grids.
  mpfr_rnd_t rounding = MPFR_RNDN;
  std::size_t allowedSkips = 0;
  // The vectors checked against the reference engine: one in this many (0:
  // none).
  std::size_t referenceEvery = 64;
};

struct HarnessFailure {
  std::size_t vectorIndex = 0;
  std::vector<simulation::MPZ> inputs;
  int output = -1; // -1: too many skipped results, or the engines differ
  simulation::MPZ datapath;
  // The accepted result (two for Faithful: down, up).
  std::vector<simulation::MPZ> expected;
  std::string text;
};

struct HarnessReport {
  std::size_t checked = 0;
  std::size_t skipped = 0;
  std::optional<HarnessFailure> failure;
  // Findings per node of the model's Make and of the evaluations.
  LintReport findings;

  bool passed() const { return !failure.has_value(); }
  // One line: the counts, and the first failure with its bit patterns.
  std::string describe() const;
};

class CoreHarness {
public:
  using CoreFactory = std::function<DecomposeMathFunc*()>;
  // Builds the unit in the model; it must also be a
  // CFuncUnitFunctionInterface. Its data ports (GetDataInputPorts,
  // GetDataOutputPorts) get the formats in order.
  using UnitFactory = std::function<CFuncUnit*(CModel*)>;

  // The core's data inputs (countInputs() - 1 of them) and outputs, one
  // format each.
  CoreHarness(CoreFactory factory, std::vector<Format> inputs, std::vector<Format> outputs,
              HarnessOptions options = HarnessOptions());
  CoreHarness(UnitFactory factory, std::vector<Format> inputs, std::vector<Format> outputs,
              HarnessOptions options = HarnessOptions());
  ~CoreHarness();
  CoreHarness(const CoreHarness&) = delete;
  CoreHarness& operator=(const CoreHarness&) = delete;

  // Checks the vectors (raw bits per input, in input order); stops at the
  // first failure.
  HarnessReport run(const std::vector<std::vector<simulation::MPZ>>& vectors);
  // Uniformly random bit patterns from a seeded generator.
  HarnessReport runRandom(std::size_t count, unsigned long seed);
  // Every combination of input patterns (at most 2^24 of them).
  HarnessReport runExhaustive();

  CModel& model();
  Evaluator& evaluator();

private:
  struct State;
  std::unique_ptr<State> m_state;
};

} // namespace mqx::testing
