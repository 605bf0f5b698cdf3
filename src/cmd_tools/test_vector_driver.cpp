// The test-vector driver's direct mode, its refusals and its progress bar.

#include "cmd_tools/test_vector_driver.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include <gmp.h>

#include "cmd_tools/beyond_faithful.h"
#include "cmd_tools/cycle_modes.h"
#include "cmd_tools/edge_regions.h"
#include "cmd_tools/fpc_vectors.h"
#include "cmd_tools/restriction.h"
#include "cmd_tools/stimulus_files.h"
#include "cmd_tools/stimulus_generators.h"
#include "cmd_tools/test_values.h"
#include "mqx_common/float_values.h"
#include "mqx_common/messages.h"
#include "util/created_files.h"

namespace {

// The stimulus and response files of a run: closed on every way out;
// close() reports a write that did not reach a file. The files it created
// are removed when they were not closed completely (a failed write, a
// refusal or an error on the way) — by the enclosing run when there is one,
// which says what it removed — so that a run leaves all its vectors or none
// of those it made. A file that was there before is rewritten, never
// removed; in a run the files are written under temporary names and put
// in place only when the whole run succeeds (run_outputs.h).
class RunFiles {
public:
  RunFiles() = default;
  ~RunFiles() {
    if (stimulus) std::fclose(stimulus);
    if (response) std::fclose(response);
    for (std::FILE* f : responses)
      if (f) std::fclose(f);
    if (!m_complete && !m_made.enclosed()) {
      std::fputs(util::files::removalLines(m_made.removeCreated()).c_str(), stdout);
      std::fflush(stdout);
    }
  }
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;

  // Raises TestVectorError naming the file when a write to any of the
  // files has failed, so that a full disk ends the run at once rather than
  // at its end.
  void checkWrites(const std::string& unitName) {
    for (const auto& [file, path] : named())
      if (*file && std::ferror(*file))
        throw TestVectorError("The test-vector file '" + path + "' of unit '" + unitName +
                              "' could not be written completely (a write failed: is the disk full?)");
  }

  void close(const std::string& unitName) {
    std::string failure;
    for (const auto& [f, path] : named()) {
      if (!*f) continue;
      const bool flushed = std::fflush(*f) == 0 && !std::ferror(*f);
      const int error = errno;
      const bool closed = std::fclose(*f) == 0;
      if ((!flushed || !closed) && failure.empty())
        failure = "The test-vector file '" + path + "' of unit '" + unitName + "' could not be written completely (" +
                  std::strerror(flushed ? errno : error) + ")";
      *f = nullptr;
    }
    if (!failure.empty()) throw TestVectorError(failure);
    m_complete = true;
  }

  // The paths of the files, in the order testVectorFilePaths gives them.
  std::vector<std::string> paths;
  std::FILE* stimulus = nullptr;
  std::FILE* response = nullptr;
  // One per output when the outputs have latencies of their own.
  std::vector<std::FILE*> responses;

private:
  // Each file with its path.
  std::vector<std::pair<std::FILE**, std::string>> named() {
    std::vector<std::FILE**> all{&stimulus};
    if (responses.empty()) all.push_back(&response);
    for (std::FILE*& f : responses) all.push_back(&f);
    std::vector<std::pair<std::FILE**, std::string>> pairs;
    for (std::size_t k = 0; k < all.size(); ++k)
      pairs.emplace_back(all[k], k < paths.size() ? paths[k] : std::string());
    return pairs;
  }
  // What the run's files made: the folder and the files that were absent.
  util::files::CreationLog m_made;
  bool m_complete = false;
};

class RandomState {
public:
  explicit RandomState(unsigned long seed) {
    gmp_randinit_mt(state);
    gmp_randseed_ui(state, seed);
  }
  ~RandomState() { gmp_randclear(state); }
  RandomState(const RandomState&) = delete;
  RandomState& operator=(const RandomState&) = delete;
  gmp_randstate_t state;
};

// Frees the numbers of the vectors it watches when it goes out of scope.
class ValuesGuard {
public:
  explicit ValuesGuard(std::initializer_list<std::vector<NumValue>*> watched) : m_watched(watched) {}
  ~ValuesGuard() {
    for (std::vector<NumValue>* v : m_watched) freeValues(*v);
  }
  ValuesGuard(const ValuesGuard&) = delete;
  ValuesGuard& operator=(const ValuesGuard&) = delete;

private:
  std::vector<std::vector<NumValue>*> m_watched;
};

bool isTrigonometric(componentType c) {
  using namespace componentCode;
  return c == FPSinX || c == FPCosX || c == FPSinCosX || c == FPTanX || c == FPCotX;
}

std::string portKindProblem(const PortSpec& port) {
  if (port.type && (port.asFloatingPoint() || port.asFixedPoint())) return std::string();
  return "Problem in test-bench: port '" + port.name +
         "' has a number type that is neither FPLib, floating point nor fixed point";
}

// n flush lines: [valid 0] [channel 1], a zero per input port, no enable.
void writeFlushLines(std::FILE* stream, const PortSpecList& inputs, int n, const TestingOptions& t) {
  for (int line = 0; line < n; ++line) {
    if (!t.noChanValid) {
      printIntField(stream, 0, 1, t.testOutputType);
      printIntField(stream, 1, 8, t.testOutputType);
    }
    for (const PortSpec& port : inputs) {
      if (!port.asFloatingPoint() && !port.asFixedPoint())
        OSRLA_showErrorMessageNoLookup("Not implemented input type in FP design");
      printMPZField(stream, simulation::MPZ(), static_cast<unsigned>(port.type->width()), t.testOutputType, 0);
    }
    std::fputc('\n', stream);
  }
}

} // namespace

namespace {

// The CORDIC rotations (component 6 with one input, the sine and cosine of
// a, or three, the rotation of (x, y) by a): their model gives no value for
// an angle beyond +-pi nor, rotating, for x or y beyond +-1, each read as
// the core reads its bits (the core's own binary point: w - 3 fraction bits
// for the angle of the sine and cosine, w - 2 for the rotation's inputs).
// Empty for the other CORDIC operators, which leave no result unchecked.
std::string cordicRotationReason(const PortSpecList& inputs) {
  if ((inputs.size() != 1 && inputs.size() != 3) || !inputs[0].asFixedPoint()) return "";
  const vorsk::FixedPoint& format = *inputs[0].asFixedPoint();
  const bool rotation = inputs.size() == 3;
  const int w = format.width();
  const int fraction = rotation ? w - 2 : w - 3;
  // The largest pattern inside: 1 (the rotation's vector) or pi (the angle)
  // at the core's binary point.
  long long inside = 1ll << fraction;
  if (!rotation) {
    mpfr_t pi;
    mpfr_init2(pi, 128);
    mpfr_const_pi(pi, MPFR_RNDD);
    mpfr_mul_2si(pi, pi, fraction, MPFR_RNDN);
    inside = static_cast<long long>(mpfr_get_si(pi, MPFR_RNDD));
    mpfr_clear(pi);
  }
  const std::string patterns = std::string(" as the core reads ") + (rotation ? "their" : "its") + " bits (" +
                               std::to_string(fraction) + " fraction bits: patterns of magnitude above " +
                               std::to_string(inside) + ")";
  if (rotation)
    return "the rotation's model gives no value for x or y beyond +-1 (nor for an angle a beyond +-pi)" + patterns +
           ": -valRange 0 " + std::to_string(inside) + " keeps the vectors within [0, 1]";
  return "the model of the sine and cosine gives no value for an angle a beyond +-pi" + patterns + ": -valRange 0 " +
         std::to_string(inside) + " keeps the angles within [0, pi]";
}

} // namespace

std::string uncheckedResultsReason(componentType component, const PortSpecList& inputs) {
  if (component == 6) {
    const std::string cordic = cordicRotationReason(inputs);
    if (!cordic.empty()) return cordic;
  }
  switch (component) {
  case 79:
    return "the Horner datapath gives no result within its bound there: the polynomial's terms cancel so far that "
           "its fixed-point sum holds too few bits (an exact zero none), or the result is below the smallest normal "
           "number or past the largest, or in the restricted range the input is above its largest input exponent "
           "or the result outside the binades its normalisation covers";
  case 80:
    return "each operation gives one of the two outputs (the comparisons the flag, the others the result), and "
           "operation codes above 11 and selects above 2 neither";
  case 55: return "comparison codes above 5 define no result";
  case componentCode::FPSinX:
  case componentCode::FPCosX:
    return "the datapath built without range reduction gives no result for |x| above 2 pi";
  case 3:
  case 5: return "the datapath built for inputs in [1, 2) gives no result for inputs outside it";
  default: return "the unit's model gives no value for them";
  }
}

namespace {

void reportUncheckedResults(const ResultTally& tally, const TestingOptions& t, const PortSpecList& inputs) {
  if (tally.unchecked <= 0) return;
  std::printf("\n %lld of %lld results are not checked: %s\n", tally.unchecked, tally.results,
              uncheckedResultsReason(t.component, inputs).c_str());
  std::fflush(stdout);
}

} // namespace

void setExponentRangeForFormat(const vorsk::FloatingPoint& format) {
  const long half = 1l << (format.exp() - 1);
  // Only the bottom of the range is the format's: at the top a result
  // rounded down stays above the largest finite number (the response then
  // holds the infinity alone, unless the error bound reaches that number),
  // where the format's range clipped it to the largest finite number.
  mpfr_set_emin(mpfr_get_emin_min());
  mpfr_set_emax(mpfr_get_emax_max());
  mpfr_set_emin(3 - half - static_cast<long>(format.frac()));
}

bool piRegionsRequested(const TestingOptions& t) { return t.piTestCount >= 1 && isTrigonometric(t.component); }

std::vector<KindWithoutVectors> kindsWithoutVectors(const TestingOptions& t) {
  std::vector<KindWithoutVectors> kinds;
  const bool adder = isAdderComponent(t.component), multiplier = t.component == componentCode::FPMul;
  const std::string walks = "its walks are those of the adders (-cancellationTests, -nearInfinityTests, "
                            "-nearZeroTests) and the multipliers (-nearZeroTests)";
  const std::string fewCases =
      "its walks repeat once for every ten test cases of -testbench, which asks for " + std::to_string(t.testCount);
  for (const auto& [asked, option, walked] : {std::tuple{t.cancellationTests, "-cancellationTests", adder},
                                              std::tuple{t.nearInfinityTests, "-nearInfinityTests", adder},
                                              std::tuple{t.nearZeroTests, "-nearZeroTests", adder || multiplier}}) {
    if (!asked) continue;
    if (!walked)
      kinds.push_back({option, walks, "leave it out"});
    else if (t.testCount / 10 < 1)
      kinds.push_back({option, fewCases, "give -testbench 10 or more"});
  }
  if (t.handTesting && getHandTestCount(t.component) == 0)
    kinds.push_back({"-handTesting", "it has no hand-selected vectors", "leave it out"});
  if (t.piTestCount >= 1 && !isTrigonometric(t.component))
    kinds.push_back({"-piTesting",
                     "the regions around multiples of pi/2 are those of the trigonometric functions "
                     "of x (FPSinX, FPCosX, FPSinCosX, FPTanX, FPCotX and their forms)",
                     "leave it out"});
  return kinds;
}

void checkErrorBounds(const PortSpecList& outputs, const TestingOptions& t) {
  for (std::size_t j = 0; j < outputs.size(); ++j) {
    const float u = t.errorBound(j);
    const bool usable = std::isfinite(u) && u >= 0.0f && (u == 0.5f || u >= 1.0f);
    if (!usable)
      throw TestVectorError("The error bound " + std::to_string(u) + " of output '" + outputs[j].name +
                            "' cannot be tested: it must be 0.5 (correct rounding) or a finite number of at least 1 "
                            "unit in the last place");
    // A range of values is compared in the order of fixed-point or IEEE
    // numbers; an FPC number or code lists every accepted value.
    const bool fpc = fpcCodeAt(t.fpcOutputs, j) != nullptr || fpcNumberAt(t.fpcOutputs, j) != nullptr;
    if (rangeForBound(u) && fpc)
      throw TestVectorError("The error bound " + std::to_string(u) + " of output '" + outputs[j].name +
                            "' cannot be tested: an FPC output takes bounds below " +
                            std::to_string(kMaxAlternativesPerOutput / 2 + 1) + " units in the last place");
  }
}

TestVectorMode selectTestVectorMode(const TestingOptions& t) {
  if (t.component == componentCode::FPMultAcc || t.component == componentCode::FPAccHard)
    return TestVectorMode::Accumulator;
  if (t.component == componentCode::FPFoldedALUNR) return TestVectorMode::MultiCycle;
  if (t.enable || !t.outLatency.empty()) return TestVectorMode::CycleModel;
  return TestVectorMode::Direct;
}

namespace {

// An exponent range in force must meet the exponents of every
// floating-point input that random values are drawn for, and lie inside
// the normal exponents of one that exhaustive values are taken for.
void checkExponentRange(const PortSpecList& inputs, const TestingOptions& t, bool random, bool exhaustive) {
  if (!t.exponentRangeInForce()) return;
  for (const PortSpec& port : inputs) {
    vorsk::FloatingPoint* fp = port.asFloatingPoint();
    if (!fp) continue;
    const long emax = (1l << (fp->exp() - 1)) - 1;
    const long emin = 1 - emax;
    const std::string range = "The exponent range " + std::to_string(t.expMin) + " to " + std::to_string(t.expMax);
    const std::string format = " of input '" + port.name + "' (" + std::to_string(emin) + " to " +
                               std::to_string(emax) + ")";
    if (random && std::max<long>(emin, t.expMin) > std::min<long>(emax, t.expMax))
      throw TestVectorError(range + " does not meet the exponents" + format + ": give -expRange within them");
    if (exhaustive && (t.expMin < emin || t.expMax > emax))
      throw TestVectorError(range + " leaves the normal exponents" + format +
                            " that exhaustive values take: give -expRange within them for -exhaustiveTests");
  }
}

std::string integerText(const simulation::MPZ& n) {
  std::string text(mpz_sizeinbase(n.get(), 10) + 2, '\0');
  mpz_get_str(text.data(), 10, n.get());
  text.resize(std::strlen(text.c_str()));
  return text;
}

// The bounds of a value range in force are bit patterns, which the inputs
// whose values random or exhaustive vectors draw (drawn) read: fixed-point
// inputs, and floating-point inputs without an exponent range (an FPC
// number draws its own). Some input must read them, and every input that
// reads them must hold them: a pattern past an input's width would be cut
// to it while its expected results keep the whole value.
void checkValueRange(const PortSpecList& inputs, const TestingOptions& t, bool drawn) {
  if (!t.valueRangeInForce()) return;
  if (mpz_sgn(t.valMin.get()) < 0)
    throw TestVectorError("The bounds of a value range are raw bit patterns and cannot be negative");
  const std::string range = "The value range " + integerText(t.valMin) + " to " + integerText(t.valMax) +
                            " of -valRange";
  bool read = false;
  for (std::size_t p = 0; drawn && p < inputs.size(); ++p) {
    const PortSpec& port = inputs[p];
    if (fpcCodeAt(t.fpcInputs, p) || fpcNumberAt(t.fpcInputs, p)) continue;
    if (!port.asFixedPoint() && !(port.asFloatingPoint() && !t.exponentRangeInForce())) continue;
    read = true;
    simulation::MPZ top;
    mpz_setbit(top.get(), static_cast<mp_bitcnt_t>(port.type->width()));
    mpz_sub_ui(top.get(), top.get(), 1);
    if (mpz_cmp(t.valMax.get(), top.get()) > 0)
      throw TestVectorError(range + " leaves the bit patterns of input '" + port.name + "' (0 to " +
                            integerText(top) + ")");
  }
  if (!read)
    throw TestVectorError(range + " is read by no input of the run: it bounds the bit patterns that random and "
                          "exhaustive vectors draw for fixed-point inputs and for floating-point inputs without "
                          "-expRange");
}

// A number as the messages show it: up to 17 significant digits, no
// trailing zeros.
std::string numberText(mpfr_srcptr x) {
  char* text = nullptr;
  if (mpfr_asprintf(&text, "%.17Rg", x) < 0 || !text) return "?";
  std::string out(text);
  mpfr_free_str(text);
  return out;
}

// Each injected value must be a value of its input's format once the
// generator has rounded it to the input's precision (generateInjectedStimuli):
// a floating-point input takes zeros, infinities, NaN and the magnitudes of
// its exponents (the subnormal ones with t.subnormals); a fixed-point input
// the numbers from its smallest to its largest value. Anything else would
// stop the packing with an internal restriction or be saturated silently.
void checkInjectedValues(const PortSpecList& inputs, const TestingOptions& t) {
  mqx::MPFRExponentRange range;
  range.setWidest();
  for (std::size_t p = 0; p < inputs.size(); ++p) {
    const PortSpec& port = inputs[p];
    mpfr_srcptr given = t.injectedValues[p];
    const std::string head = "The value " + numberText(given) + " of option '-injectTestVector' for input '" +
                             port.name + "' lies outside the format ";
    if (const vorsk::FloatingPoint* fp = port.asFloatingPoint()) {
      const long wF = static_cast<long>(fp->frac());
      const long bias = (1l << (fp->exp() - 1)) - 1;
      const long minExp = 1 - bias - (t.subnormals ? wF : 0);
      mpfr_t rounded, smallest, largest;
      mpfr_inits2(wF + 1, rounded, smallest, largest, static_cast<mpfr_ptr>(nullptr));
      mpfr_set(rounded, given, MPFR_RNDN);
      mpfr_set_ui_2exp(smallest, 1, minExp, MPFR_RNDN);
      // (2 - 2^-wF) * 2^bias, the largest finite magnitude.
      mpfr_set_ui_2exp(largest, 1, bias + 1, MPFR_RNDN);
      mpfr_nextbelow(largest);
      const bool inside = !mpfr_regular_p(rounded) || (mpfr_cmpabs(rounded, smallest) >= 0 &&
                                                       mpfr_cmpabs(rounded, largest) <= 0);
      const std::string limits = numberText(smallest) + " to " + numberText(largest);
      mpfr_clears(rounded, smallest, largest, static_cast<mpfr_ptr>(nullptr));
      if (!inside)
        throw TestVectorError(head + "(" + std::to_string(fp->exp()) + "," + std::to_string(wF) +
                              ") of that input: it holds zeros, infinities, NaN and magnitudes from " + limits +
                              (t.subnormals ? "" : " (and the subnormal numbers below with -subnormals 1)"));
    } else if (const vorsk::FixedPoint* fx = port.asFixedPoint()) {
      const int w = fx->width(), f = fx->fraction();
      mpfr_t rounded, lowest, highest;
      mpfr_inits2(w + 1, rounded, lowest, highest, static_cast<mpfr_ptr>(nullptr));
      mpfr_set(rounded, given, MPFR_RNDN);
      // Exact at w + 1 bits: -2^(w-1-f) or 0, and (2^(w-s) - 1) 2^-f.
      if (fx->sign())
        mpfr_set_si_2exp(lowest, -1, w - 1 - f, MPFR_RNDN);
      else
        mpfr_set_zero(lowest, 1);
      mpfr_set_ui_2exp(highest, 1, w - (fx->sign() ? 1 : 0), MPFR_RNDN);
      mpfr_sub_ui(highest, highest, 1, MPFR_RNDN);
      mpfr_mul_2si(highest, highest, -f, MPFR_RNDN);
      const bool inside = mpfr_number_p(rounded) && mpfr_cmp(rounded, lowest) >= 0 && mpfr_cmp(rounded, highest) <= 0;
      const std::string limits = numberText(lowest) + " to " + numberText(highest);
      mpfr_clears(rounded, lowest, highest, static_cast<mpfr_ptr>(nullptr));
      if (!inside)
        throw TestVectorError(head + "(" + std::to_string(w) + "," + std::to_string(f) + "," +
                              (fx->sign() ? "signed" : "unsigned") + ") of that input: it holds the numbers from " +
                              limits);
    }
  }
}

void checkDirectMode(const PortSpecList& inputs, const PortSpecList& outputs, const TestingOptions& t) {
  if (t.exhaustiveTests) (void)getExhaustiveTestCount(inputs, t);
  if (t.specialCaseTests) (void)getSpecialCasesTestCount(inputs, t);
  if (piRegionsRequested(t)) {
    if (t.piTestWidth < 1) throw TestVectorError("The width of the pi/2 test regions must be at least 1");
    if (static_cast<long long>(t.piTestCount) * t.piTestWidth > INT_MAX)
      throw TestVectorError("The pi/2 region test count " +
                            std::to_string(static_cast<long long>(t.piTestCount) * t.piTestWidth) +
                            " is above 2147483647, the largest count a run can write");
  }
  const bool cancellation = edgeRegionSequencesRequested(t) && isAdderComponent(t.component) && t.cancellationTests;
  checkExponentRange(inputs, t, t.randomTests || cancellation, t.exhaustiveTests);
  checkValueRange(inputs, t, t.randomTests || t.exhaustiveTests || edgeRegionSequencesRequested(t));
  if (t.injectTestVector) {
    if (t.injectedValues.size() < inputs.size())
      throw TestVectorError("The injected test vector has " + std::to_string(t.injectedValues.size()) +
                            " values; the unit has " + std::to_string(inputs.size()) + " inputs");
    for (mpfr_ptr v : t.injectedValues)
      if (!v) throw TestVectorError("The injected test vector has a missing value");
    checkInjectedValues(inputs, t);
  }
  checkEdgeRegionPorts(inputs, outputs, t);
}

void checkCycleModelMode(const PortSpecList& inputs, const PortSpecList& outputs, const TestingOptions& t) {
  if (!t.outLatency.empty()) {
    if (t.outLatency.size() != outputs.size())
      throw TestVectorError("The unit has " + std::to_string(outputs.size()) + " outputs but " +
                            std::to_string(t.outLatency.size()) + " output latencies");
    for (std::size_t j = 0; j < outputs.size(); ++j)
      if (t.outLatency[j] < 0)
        throw TestVectorError("The latency " + std::to_string(t.outLatency[j]) + " of output '" + outputs[j].name +
                              "' is negative");
  }
  // The cycle model writes the vectors of every category of the direct
  // mode.
  checkDirectMode(inputs, outputs, t);
}

// The accumulator and multi-cycle modes write random vectors only (the
// running sum, or the operation's cycles, follow them): a run that asks for
// another kind is refused rather than given a bench without it.
void checkRandomVectorsOnly(const TestingOptions& t, const char* mode) {
  std::string kinds;
  auto add = [&](bool asked, const char* name) {
    if (asked) kinds += (kinds.empty() ? "" : ", ") + std::string(name);
  };
  add(t.exhaustiveTests, "-exhaustiveTests");
  add(t.specialCaseTests, "-specialCaseTests");
  add(t.handTesting, "-handTesting");
  add(piRegionsRequested(t), "-piTesting");
  add(t.injectTestVector, "-injectTestVector");
  add(edgeRegionSequencesRequested(t), "the edge-region options");
  if (!kinds.empty())
    throw TestVectorError(std::string("The ") + mode + " test vectors are random ones only: " + kinds +
                          " would write none; ask for -randomTests alone");
}

// The accumulator and multi-cycle modes write one response file.
void checkOneResponseFile(const TestingOptions& t, const char* mode) {
  if (!t.outLatency.empty())
    throw TestVectorError(std::string("The ") + mode +
                          " test vectors go to one response file: the unit's outputs cannot be split "
                          "(-splitOutputPorts)");
}

void checkAccumulatorMode(const PortSpecList& inputs, const PortSpecList& outputs, const TestingOptions& t) {
  if (outputs.size() != 1 || !outputs[0].asFloatingPoint())
    throw TestVectorError("The accumulator test vectors need a unit with one floating-point output");
  checkOneResponseFile(t, "accumulator");
  checkRandomVectorsOnly(t, "accumulator");
  checkExponentRange(inputs, t, true, false);
  checkValueRange(inputs, t, true);
}

void checkMultiCycleMode(const PortSpecList& inputs, const PortSpecList& outputs, const TestingOptions& t) {
  if (inputs.size() != 4 || !inputs[0].asFloatingPoint() || !inputs[1].asFloatingPoint() ||
      !inputs[2].asFixedPoint() || !inputs[3].asFixedPoint() || outputs.empty())
    throw TestVectorError("The multi-cycle test vectors need the inputs x and y (floating point), the operation "
                          "and the start (fixed point), and an output");
  checkOneResponseFile(t, "multi-cycle");
  checkRandomVectorsOnly(t, "multi-cycle");
  checkExponentRange({inputs[0]}, t, true, false);
}

} // namespace

void checkTestBenchOf(const std::string& operatorName, const std::function<void()>& checks) {
  try {
    checks();
  } catch (const TestVectorError& e) {
    throw TestVectorError("Operator '" + operatorName + "' cannot take the test bench asked for: " + e.what());
  }
}

void checkTestVectorRun(const std::string& unitName, const PortSpecList& inputs, const PortSpecList& outputs,
                        const TestingOptions& t) {
  checkUnitName(unitName);
  if (t.roundType < 0 || t.roundType > 3) throw TestVectorError("Rounding mode is an option in the range 0-3");

  for (const PortSpecList* ports : {&inputs, &outputs})
    for (const PortSpec& port : *ports)
      if (std::string problem = portKindProblem(port); !problem.empty()) throw TestVectorError(problem);
  for (const PortSpec& port : outputs)
    if (port.asFPLib())
      throw TestVectorError("The output '" + port.name + "' is FPLib; a response line holds IEEE and fixed-point "
                            "outputs only");

  checkErrorBounds(outputs, t);
  checkFPCPorts(inputs, outputs, t);
  switch (selectTestVectorMode(t)) {
  case TestVectorMode::Direct: checkDirectMode(inputs, outputs, t); break;
  case TestVectorMode::CycleModel: checkCycleModelMode(inputs, outputs, t); break;
  case TestVectorMode::Accumulator: checkAccumulatorMode(inputs, outputs, t); break;
  case TestVectorMode::MultiCycle: checkMultiCycleMode(inputs, outputs, t); break;
  }
}

void setupOutputRoundingModes(const PortSpecList& outputs, const TestingOptions& t, std::vector<mpfr_rnd_t>& up,
                              std::vector<mpfr_rnd_t>& down, std::vector<mpfr_rnd_t>& chosen,
                              std::vector<unsigned>& precisions) {
  static const mpfr_rnd_t kModes[] = {MPFR_RNDN, MPFR_RNDD, MPFR_RNDU, MPFR_RNDZ};
  if (t.roundType < 0 || t.roundType > 3) {
    std::printf("Rounding mode is an option in the range 0-3");
    std::fflush(stdout);
    std::exit(-1);
  }
  for (const PortSpec& port : outputs) {
    up.push_back(MPFR_RNDU);
    down.push_back(MPFR_RNDD);
    chosen.push_back(kModes[t.roundType]);
    vorsk::FloatingPoint* fp = port.asFloatingPoint();
    precisions.push_back(fp ? fp->frac() + 1 : 200u);
  }
}

namespace {

std::optional<bool> g_progressOnTerminal;

void drawProgressBar(int done, int total, int width, const char* end) {
  const float r = total > 0 ? static_cast<float>(done) / static_cast<float>(total) : 1.0f;
  int filled = static_cast<int>(std::floor(static_cast<float>(width) * r));
  filled = std::max(0, std::min(filled, width));
  const int percent = static_cast<int>(std::floor(100.0f * r));
  std::printf("%3d%% [", percent);
  for (int k = 0; k < width; ++k) std::fputc(k < filled ? '=' : ' ', stdout);
  std::printf("]%s", end);
  std::fflush(stdout);
}

} // namespace

bool progressBarOnTerminal() {
  if (g_progressOnTerminal) return *g_progressOnTerminal;
  return isatty(fileno(stdout)) != 0;
}

void setProgressBarOnTerminal(std::optional<bool> onTerminal) { g_progressOnTerminal = onTerminal; }

void finishProgressBar(int total, int width) {
  if (progressBarOnTerminal()) {
    drawProgressBar(total, total, width, "\r");
    std::printf("\n");
  } else {
    drawProgressBar(total, total, width, "\n");
  }
}

void printProgressBar(int done, int total, int width, int interval) {
  if (!progressBarOnTerminal()) return;
  if (interval < 1) interval = 1;
  if (done % interval != 0) return;
  drawProgressBar(done, total, width, "\r");
}


int populateStmFilesFP(CFuncUnitFunctionInterface* model, std::string unitName, const PortSpecList& inputs,
                       const PortSpecList& outputs, int latency, TestingOptions t) {
  t.completeErrors(outputs.size());
  checkTestVectorRun(unitName, inputs, outputs, t);
  const TestVectorMode mode = selectTestVectorMode(t);

  std::vector<vorsk::FloatingPoint*> outputViews;
  for (const PortSpec& port : outputs) outputViews.push_back(port.asFloatingPoint());

  RunFiles files;
  if (t.outLatency.empty()) {
    openStimultiFiles(files.stimulus, files.response, unitName);
  } else {
    // The per-output form opens files only; the directory is made here as
    // the pair form makes it.
    if (const std::error_code error = util::files::makeFolders("./" + unitName))
      throw std::filesystem::filesystem_error("cannot create the test-vector directory", "./" + unitName, error);
    openStimultiFiles(files.stimulus, files.responses, unitName, t);
  }
  files.paths = testVectorFilePaths(unitName, t.outLatency.size());
  RandomState random(static_cast<unsigned long>(t.testCount));
  const int N = t.testCount;
  int exhaustiveCount = 0;
  if (t.exhaustiveTests) {
    exhaustiveCount = getExhaustiveTestCount(inputs, t);
    std::printf("\n Should generate at least %d test vectors \n", exhaustiveCount);
  }
  if (t.specialCaseTests && mode == TestVectorMode::Direct) {
    // On fixed-point inputs the special cases are every value: the count
    // comes before the writing, which may take long.
    bool fixedInputs = false;
    for (const PortSpec& port : inputs) fixedInputs = fixedInputs || port.asFixedPoint() != nullptr;
    std::printf("\n Will generate %d special-case test vectors%s \n", getSpecialCasesTestCount(inputs, t),
                fixedInputs ? " (every value of the fixed-point inputs)" : "");
    std::fflush(stdout);
  }

  DriverRun run;
  run.model = model;
  run.inputs = &inputs;
  run.outputs = &outputs;
  run.latency = latency;
  run.t = &t;
  run.random = random.state;
  run.exhaustiveCount = exhaustiveCount;
  run.stimulus = files.stimulus;
  run.response = files.response;
  run.responses = files.responses;
  ResultTally tally;
  run.tally = &tally;
  // The categories after the edge-region sequences, in their order, each
  // with its count and the generator of its vector i.
  using Generator = std::function<void(std::vector<NumValue>&, int)>;
  struct Category {
    int count;
    Generator generate;
  };
  std::vector<Category> categories;
  if (t.randomTests)
    categories.push_back({N, [&](std::vector<NumValue>& in, int) { generateRandomStimuli(in, random.state, inputs, t); }});
  if (t.exhaustiveTests)
    categories.push_back(
        {exhaustiveCount, [&](std::vector<NumValue>& in, int i) { generateExhaustiveStimuli(in, inputs, t, i); }});
  if (piRegionsRequested(t))
    categories.push_back({t.piTestCount * t.piTestWidth, [&](std::vector<NumValue>& in, int i) {
                            generatePiOverTwoRegionStimuli(in, inputs, t, i);
                          }});
  if (t.handTesting)
    categories.push_back({getHandTestCount(t.component),
                          [&](std::vector<NumValue>& in, int i) { generateHandTestStimuli(in, inputs, t, i); }});
  if (t.specialCaseTests) {
    const int specials = getSpecialCasesTestCount(inputs, t);
    categories.push_back({specials, [&, specials](std::vector<NumValue>& in, int i) {
                            generateSpecialCasesStimuli(in, inputs, t, i, specials);
                          }});
  }
  if (t.injectTestVector)
    categories.push_back({1, [&](std::vector<NumValue>& in, int i) { generateInjectedStimuli(in, inputs, t, i, 1); }});
  // Vector i of a category, drawn in the widest exponent range: the output
  // format's range (set for the subnormalisation of the results) would clip
  // an input of a wider one, such as an integer input of 8 bits beside an
  // output of emax 4.
  auto draw = [&](const Category& category, std::vector<NumValue>& in, int i) {
    mqx::MPFRExponentRange widest;
    widest.setWidest();
    category.generate(in, i);
  };

  if (mode == TestVectorMode::Accumulator) {
    const int accumulated = writeAccumulatorVectors(run);
    files.close(unitName);
    reportUncheckedResults(tally, t, inputs);
    return accumulated;
  }
  if (mode == TestVectorMode::CycleModel) {
    // Every category of the direct mode, in its order, through the model
    // of the unit's cycles.
    CycleModelWriter writer(run);
    pushEdgeRegionSequences(inputs, outputs, t, random.state,
                            [&](const std::vector<NumValue>& operands) { writer.push(operands); });
    for (const Category& category : categories) {
      for (int i = 0; i < category.count; ++i) {
        printProgressBar(i, category.count, 40, 1000);
        std::vector<NumValue> in(inputs.size());
        const ValuesGuard guard{&in};
        draw(category, in, i);
        writer.push(in);
        if (i % 1024 == 1023) files.checkWrites(unitName);
      }
      finishProgressBar(category.count, 40);
    }
    const int pushed = writer.finish();
    files.close(unitName);
    reportUncheckedResults(tally, t, inputs);
    return pushed;
  }

  // The direct mode; the folded unit's multi-cycle tests take the place of
  // its fill, categories and flush.
  const bool multiCycle = mode == TestVectorMode::MultiCycle;
  int count = 0;
  // The folded unit's results come from its own state; pipeline stages
  // after it (an output wrapper, the quiet-NaN stage) delay them as they
  // delay any unit's.
  Roundings roundings;
  setupOutputRoundingModes(outputs, t, roundings.up, roundings.down, roundings.chosen, roundings.precisions);
  // The edge-region walks' responses are evaluated in this range too.
  if (outputs.size() == 1 && outputViews[0] && t.subnormals) setExponentRangeForFormat(*outputViews[0]);
  initialOutputPipelineFill(files.response, outputs, latency, t);
  writeEdgeRegionSequences(model, inputs, outputs, t, random.state, files.stimulus, files.response, count, &tally);

  if (!multiCycle) {
    for (const Category& category : categories) {
      const int n = category.count;
      int channel = 0;
      for (int i = 0; i < n; ++i) {
        printProgressBar(i, n, 40, 1000);
        std::vector<NumValue> in(inputs.size());
        std::vector<NumValue> rd, ru, rn;
        const ValuesGuard guard{&in, &rd, &ru, &rn};
        draw(category, in, i);
        if (t.useExecuteModel) ARITHFORGE_RESTRICTION("false", "Code should be unreachable");
        evaluateModel(model, outputs, in, roundings, t, rd, ru, rn);
        tally.unchecked += writeTestVector(outputs, rd, ru, rn, roundings.precisions, inputs, in, t, files.stimulus,
                                           files.response, channel, 1);
        tally.results += static_cast<long long>(outputs.size());
        if (i % 1024 == 1023) files.checkWrites(unitName);
        ++count;
        channel = (channel + 1) % 256;
      }
      finishProgressBar(n, 40);
    }
    writeFlushLines(files.stimulus, inputs, latency, t);
  } else {
    count += writeMultiCycleTests(run, roundings.up, roundings.down, roundings.chosen, roundings.precisions);
    writeFlushLines(files.stimulus, inputs, latency, t);
  }
  printProgressBar(N, N, 40, 1);
  files.close(unitName);
  reportUncheckedResults(tally, t, inputs);
  return count;
}
