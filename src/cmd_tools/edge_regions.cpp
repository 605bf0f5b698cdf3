// Edge-region test sequences.

#include "cmd_tools/edge_regions.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "cmd_tools/beyond_faithful.h"
#include "cmd_tools/cycle_modes.h"
#include "cmd_tools/float_limits.h"
#include "cmd_tools/restriction.h"
#include "cmd_tools/stimulus_files.h"
#include "cmd_tools/stimulus_generators.h"
#include "cmd_tools/test_values.h"
#include "cmd_tools/test_vector_driver.h"
#include "mqx_common/float_values.h"

namespace {

// Walks operand pairs of adders and multipliers in small steps, so that successive results pass
// through cancellation, the overflow limit and the bottom of the exponent range. writeSequences
// checks the ports, settles two MPFR exponent ranges and runs the requested walks on one EdgeRun,
// which owns the operands. A walk sets x and y there, then alternates between writing the vector
// and moving y. A write either hands the operands to the sink or evaluates the model and writes
// stimulus and response.
constexpr int kCancellationBatch = 500;

// A number of two bits holding 2^e (exact).
struct PowerOfTwo {
  explicit PowerOfTwo(long e) {
    mpfr_init2(value, 2);
    mpfr_set_ui_2exp(value, 1, e, MPFR_RNDN);
  }
  ~PowerOfTwo() { mpfr_clear(value); }
  PowerOfTwo(const PowerOfTwo&) = delete;
  PowerOfTwo& operator=(const PowerOfTwo&) = delete;
  mpfr_t value;
};

// Moves v in place to the next value towards +infinity. The exponent range must already be wide
// enough, which nextInFormat sees to, and v needs wF + 1 bits for the additions to be exact.
void nextUpInFormat(mpfr_ptr v, const FloatLimits& l, bool subnormals) {
  const long smallestExp = subnormals ? l.emin - l.wF : l.emin;
  if (mpfr_inf_p(v)) {
    if (mpfr_sgn(v) < 0) {
      mpfr_ptr max = largestFloatingPoint(l.wE, l.wF, false);
      mpfr_neg(v, max, MPFR_RNDN);
      NumValue::releaseMPFR(max);
    }
    return;
  }
  // Both zeros step to the smallest positive value, so a walk upwards meets zero once: -0, then
  // +2^smallestExp.
  if (mpfr_zero_p(v)) {
    mpfr_set_ui_2exp(v, 1, smallestExp, MPFR_RNDN);
    return;
  }
  // MPFR's significands lie in [1/2, 1), so its exponent is one above that of 1.f * 2^e: for 1.0
  // it is 1, and e is 0.
  const long e = static_cast<long>(mpfr_get_exp(v)) - 1;
  if (mpfr_sgn(v) > 0) {
    // Tested before the addition, because max plus one step is still a finite number to MPFR, not
    // an infinity.
    mpfr_ptr max = largestFloatingPoint(l.wE, l.wF, false);
    const bool atMax = mpfr_equal_p(v, max);
    NumValue::releaseMPFR(max);
    if (atMax) {
      mpfr_set_inf(v, 1);
      return;
    }
    // Below 2^emin the spacing stays at 2^(emin - wF). With wF = 2, 1.75 moves by 0.25 to 2.0, so
    // a carry into the next binade needs no case of its own.
    const PowerOfTwo step(e < l.emin ? l.emin - l.wF : e - l.wF);
    mpfr_add(v, v, step.value, MPFR_RNDN);
    return;
  }
  // Negative: the magnitude moves down.
  if (e == smallestExp && mpfr_cmp_si_2exp(v, -1, smallestExp) == 0) {
    mpfr_set_zero(v, -1);
    return;
  }
  // With wF = 2, -1.0 moves by 2^(0 - 1 - 2) = 0.125 to -0.875, but -1.25 moves by 0.25 to -1.0.
  // With subnormals, -2^emin is the exception among the powers of two: the values below it in
  // magnitude are spaced like those above.
  long stepExp;
  if (e < l.emin || (subnormals && mpfr_cmp_si_2exp(v, -1, l.emin) == 0))
    stepExp = l.emin - l.wF;
  else if (mpfr_cmp_si_2exp(v, -1, e) == 0)
    stepExp = e - 1 - l.wF;  // a power of two: the binade below is finer
  else
    stepExp = e - l.wF;
  const PowerOfTwo step(stepExp);
  mpfr_add(v, v, step.value, MPFR_RNDN);
}

// The state of one run of the sequences.
class EdgeRun {
public:
  // Needs inputs that passed checkEdgeRegionPorts, since input 0's format is read without a null
  // test. Ports, options and count are held by reference and must outlive the object.
  EdgeRun(CFuncUnitFunctionInterface* model, const PortSpecList& inputs, const PortSpecList& outputs,
          const TestingOptions& t, std::FILE* stimulus, std::FILE* response, int& count, ResultTally* tally,
          EdgeVectorSink sink, mpfr_exp_t emin, mpfr_exp_t emax)
      : m_model(model), m_inputs(inputs), m_outputs(outputs), m_t(t), m_stimulus(stimulus), m_response(response),
        m_count(count), m_tally(tally), m_sink(std::move(sink)), m_format(*inputs[0].asFloatingPoint()),
        m_limits(m_format), m_emin(emin), m_emax(emax) {
    for (std::size_t k = 0; k < inputs.size(); ++k) {
      vorsk::FloatingPoint* fp = inputs[k].asFloatingPoint();
      // wF + 1 bits are the leading one and the fraction, so arithmetic on x and y rounds at the
      // format's own precision. Two bits hold the 0 or 1 of the other ports.
      NumValue v(NumValue::allocateMPFR(fp ? std::max<mpfr_prec_t>(static_cast<mpfr_prec_t>(fp->frac()) + 1, 2) : 2));
      // The select of an add/subtract unit (its third input) asks for the
      // sum, which the walks are made for; other operands start at zero.
      if (k == 2 && !fp && isAdderComponent(t.component))
        mpfr_set_ui(v.fp, 1, MPFR_RNDN);
      else
        mpfr_set_zero(v.fp, 1);
      m_operands.push_back(std::move(v));
    }
    // The member is tested because the parameter has been moved from. With a sink the model is not
    // evaluated, so no roundings are set up.
    if (!m_sink)
      setupOutputRoundingModes(outputs, t, m_roundings.up, m_roundings.down, m_roundings.chosen,
                               m_roundings.precisions);
    mpfr_init2(m_u, m_limits.wF + 1);
  }
  ~EdgeRun() {
    freeValues(m_operands);
    mpfr_clear(m_u);
  }
  EdgeRun(const EdgeRun&) = delete;
  EdgeRun& operator=(const EdgeRun&) = delete;

  mpfr_ptr x() { return m_operands[0].fp; }
  mpfr_ptr y() { return m_operands[1].fp; }
  mpfr_ptr u() { return m_u; }
  const vorsk::FloatingPoint& format() const { return m_format; }
  const FloatLimits& limits() const { return m_limits; }
  bool operandsInFormat() const {
    return isValueOfFormat(m_operands[0].fp, m_format, m_t.subnormals) &&
           isValueOfFormat(m_operands[1].fp, m_format, m_t.subnormals);
  }
  void stepY(bool up) { nextInFormat(y(), m_format, m_t.subnormals, up); }

  // A vector of sequences 2 to 4: counted first, channel from the count.
  // False (nothing written) when an operand has left the format.
  bool writeCounted() {
    // Tested before the count is raised, so a refused vector is not counted and the caller ends
    // its walk.
    if (!operandsInFormat()) return false;
    ++m_count;
    write(m_count % 256);
    return true;
  }

  // One vector with the given channel (to the sink when there is one). Its
  // response is that of any other vector of the run (writeTestVector): the
  // model's results in the range the caller's categories use, so that the
  // walks expect the values the cycle-model mode gives them.
  void write(int channel) {
    // The walks move the sum x + y; a subtractor is given -y, so that its
    // x - (-y) walks the same sums.
    if (m_t.subtracts) mpfr_neg(y(), y(), MPFR_RNDN);
    writeOperands(channel);
    // The walks move y on from its last value, so its sign has to come back before the next step.
    if (m_t.subtracts) mpfr_neg(y(), y(), MPFR_RNDN);
  }

  // Counts a whole batch ahead of its vectors; the cancellation walk then calls write, which
  // leaves the count alone.
  void addBatch() { m_count += kCancellationBatch; }

private:
  void writeOperands(int channel) {
    // This path touches neither model nor files, so they may be null. The next step changes these
    // operands in place: a sink that keeps a vector needs its own copy.
    if (m_sink) {
      m_sink(m_operands);
      return;
    }
    mqx::MPFRExponentRange walks;
    // emin goes to its lowest first, so that the range is not empty between the calls whichever
    // limits follow.
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(m_emax);
    mpfr_set_emin(m_emin);
    OwnedValues rd, ru, rn;
    evaluateModel(m_model, m_outputs, m_operands, m_roundings, m_t, rd.values, ru.values, rn.values);
    const int unchecked = writeTestVector(m_outputs, rd.values, ru.values, rn.values, m_roundings.precisions, m_inputs,
                                          m_operands, m_t, m_stimulus, m_response, channel, 1);
    if (m_tally) {
      m_tally->results += static_cast<long long>(m_outputs.size());
      m_tally->unchecked += unchecked;
    }
  }

  CFuncUnitFunctionInterface* m_model;
  const PortSpecList& m_inputs;
  const PortSpecList& m_outputs;
  const TestingOptions& m_t;
  std::FILE* m_stimulus;
  std::FILE* m_response;
  int& m_count;
  ResultTally* m_tally;
  EdgeVectorSink m_sink;
  const vorsk::FloatingPoint& m_format;
  FloatLimits m_limits;
  // The exponent range of the caller, in which the model is evaluated.
  mpfr_exp_t m_emin, m_emax;
  std::vector<NumValue> m_operands;
  Roundings m_roundings;
  // The constant step of the walks that subtract from y; the others use stepY, whose step follows
  // y's exponent.
  mpfr_t m_u;
};

// Walks of the other sequences last 0 to kRunLengths - 1 vectors.
constexpr int kRunLengths = 1000;

int runLength() { return std::rand() % kRunLengths; }

// Each repeat makes two batches from one random x. Both begin at y = -x, where a finite sum
// cancels completely, and move y up (d = 0) or down (d = 1), so the sum leaves zero on either
// side.
void cancellation(EdgeRun& run, gmp_randstate_t state, const TestingOptions& t, int K) {
  for (int k = 0; k < K; ++k) {
    mpfr_ptr start = randomFloatingPointValue(state, run.format(), t);
    mpfr_set(run.x(), start, MPFR_RNDN);
    NumValue::releaseMPFR(start);
    for (int d = 0; d < 2; ++d) {
      mpfr_neg(run.y(), run.x(), MPFR_RNDN);
      // Channels run on across the batches from 0, independent of the count: the second batch
      // starts at vector 500, channel 244.
      const int base = (2 * k + d) * kCancellationBatch;
      run.addBatch();
      for (int m = 0; m < kCancellationBatch; ++m) {
        if (m > 0) run.stepY(d == 0);
        // The count already includes the full batch, so this walk cannot just end early as the
        // others do.
        ARITHFORGE_CHECK(run.operandsInFormat(), "a cancellation walk left its operands' format");
        run.write((base + m) % 256);
      }
    }
  }
}

// Splits the largest finite value max into x = max - r*u and y = (r + 1)*u, where u is its
// last-place unit. The first sum lies one u above max and each vector lowers it by u: r = 3 gives
// max + u, max and max - u. This is exact while the terms fit in wF + 1 bits.
void nearInfinity(EdgeRun& run, int K) {
  const FloatLimits& l = run.limits();
  for (int k = 0; k < K; ++k) {
    mpfr_ptr max = largestFloatingPoint(l.wE, l.wF, false);
    mpfr_set(run.x(), max, MPFR_RNDN);
    mpfr_set(run.u(), max, MPFR_RNDN);
    mpfr_nextbelow(run.u());
    mpfr_sub(run.u(), max, run.u(), MPFR_RNDN);
    NumValue::releaseMPFR(max);
    const int r = runLength();
    mpfr_mul_si(run.y(), run.u(), r, MPFR_RNDN);
    mpfr_sub(run.x(), run.x(), run.y(), MPFR_RNDN);
    mpfr_add(run.y(), run.y(), run.u(), MPFR_RNDN);
    for (int s = 0; s < r; ++s) {
      if (!run.writeCounted()) break;
      mpfr_sub(run.y(), run.y(), run.u(), MPFR_RNDN);
    }
  }
}

// x is 2^emin + r*u with u = 2^(emin - wF). The first walk starts at y = -x and goes down by u: r
// = 3 gives the sums 0, -u and -2u, below the smallest normal magnitude. The second starts near y
// = -2x, so its sums start near -x and move away from zero.
void nearZeroAdder(EdgeRun& run, int K) {
  const FloatLimits& l = run.limits();
  for (int k = 0; k < K; ++k) {
    mpfr_set_ui_2exp(run.x(), 1, l.emin, MPFR_RNDN);
    mpfr_set(run.u(), run.x(), MPFR_RNDN);
    mpfr_nextabove(run.u());
    mpfr_sub(run.u(), run.u(), run.x(), MPFR_RNDN);
    const int r = runLength();
    mpfr_mul_si(run.y(), run.u(), r, MPFR_RNDN);
    mpfr_add(run.x(), run.x(), run.y(), MPFR_RNDN);
    mpfr_neg(run.y(), run.x(), MPFR_RNDN);
    for (int s = 0; s < r; ++s) {
      if (!run.writeCounted()) break;
      mpfr_sub(run.y(), run.y(), run.u(), MPFR_RNDN);
    }
    // y = -2x + u.
    mpfr_mul_si(run.y(), run.x(), -2, MPFR_RNDN);
    // The result is rounded to y's precision. From here stepY moves y, because at about twice x
    // its spacing can be wider than u.
    mpfr_add(run.y(), run.y(), run.u(), MPFR_RNDN);
    for (int s = 0; s < r; ++s) {
      if (!run.writeCounted()) break;
      run.stepY(false);
    }
  }
}

// Both walks start with a product near 2^emin and lower it by moving y down. k varies the operands
// while the product stays near that point: k = 3 pairs x = 3 * 2^emin with y of about 1/3. It
// starts at 1 because y is divided by it.
void nearZeroMultiplier(EdgeRun& run, int K) {
  const FloatLimits& l = run.limits();
  for (int k = 1; k <= K; ++k) {
    mpfr_set_ui_2exp(run.x(), 1, l.emin, MPFR_RNDN);
    mpfr_mul_si(run.x(), run.x(), k, MPFR_RNDN);
    mpfr_set_ui(run.y(), 1, MPFR_RNDN);
    mpfr_add_d(run.y(), run.y(), 4.7683715820312e-07, MPFR_RNDN);
    mpfr_div_si(run.y(), run.y(), k, MPFR_RNDN);
    const int r = runLength();
    for (int s = 0; s < r; ++s) {
      if (!run.writeCounted()) break;
      run.stepY(false);
    }
    mpfr_mul_d(run.x(), run.x(), 6170.396201344, MPFR_RNDN);
    // x still holds the factor k of the first walk, so k enters squared: for k = 2, x is about
    // 24682 * 2^emin and y becomes about 1/24682.
    mpfr_mul_si(run.x(), run.x(), k, MPFR_RNDN);
    mpfr_set_ui_2exp(run.y(), 1, l.emin, MPFR_RNDN);
    mpfr_div(run.y(), run.y(), run.x(), MPFR_RNDN);
    for (int s = 0; s < r; ++s) {
      if (!run.writeCounted()) break;
      run.stepY(false);
    }
  }
}

} // namespace

bool isSubtractorOperator(const std::string& commandName) {
  return commandName == "FPSub" || commandName == "FPSubExpert";
}

bool isAdderComponent(componentType c) {
  return c == componentCode::FPAdd || c == componentCode::FPAddSub || c == componentCode::FPFusedAddSub;
}

// The division truncates: a test count of 9 asks for nothing, one of 19 for a single repeat. For a
// multiplier only the near-zero switch counts.
bool edgeRegionSequencesRequested(const TestingOptions& t) {
  if (t.testCount / 10 < 1) return false;
  if (isAdderComponent(t.component)) return t.cancellationTests || t.nearInfinityTests || t.nearZeroTests;
  if (t.component == componentCode::FPMul) return t.nearZeroTests;
  return false;
}

// With all three switches on, an adder has at most 1000 + 999 + 1998 = 3997 vectors per repeat, so
// a test count of 100 gives 39970. A change to the number or length of the walks has to be made
// here too.
std::uint64_t edgeRegionVectorBound(const TestingOptions& t) {
  if (!edgeRegionSequencesRequested(t)) return 0;
  const std::uint64_t K = static_cast<std::uint64_t>(t.testCount / 10);
  const std::uint64_t walk = kRunLengths - 1;
  if (!isAdderComponent(t.component)) return K * 2 * walk;
  std::uint64_t perRepeat = 0;
  if (t.cancellationTests) perRepeat += 2 * kCancellationBatch;
  if (t.nearInfinityTests) perRepeat += walk;
  if (t.nearZeroTests) perRepeat += 2 * walk;
  return K * perRepeat;
}

// Ports are refused only when a walk is requested. The null tests come before the comparison of
// the formats, which dereferences both.
void checkEdgeRegionPorts(const PortSpecList& inputs, const PortSpecList& outputs, const TestingOptions& t) {
  if (!edgeRegionSequencesRequested(t)) return;
  const char* what = isAdderComponent(t.component) ? "adder" : "multiplier";
  if (inputs.size() < 2 || !inputs[0].asFloatingPoint() || !inputs[1].asFloatingPoint() ||
      *inputs[0].asFloatingPoint() != *inputs[1].asFloatingPoint())
    throw TestVectorError(std::string("The edge-region tests of an ") + what +
                          " need two floating-point inputs of one format");
  if (inputs[0].asFPLib() || inputs[1].asFPLib())
    throw TestVectorError(std::string("The edge-region tests of an ") + what + " need IEEE inputs, not FPLib ones");
  for (std::size_t j = 0; j < outputs.size(); ++j) {
    if (!outputs[j].asFloatingPoint())
      throw TestVectorError(std::string("The edge-region tests of an ") + what + " need floating-point outputs; '" +
                            outputs[j].name + "' is not one");
  }
}

namespace {

void writeSequences(CFuncUnitFunctionInterface* model, const PortSpecList& inputs, const PortSpecList& outputs,
                    const TestingOptions& t, gmp_randstate_t state, std::FILE* stimulus, std::FILE* response,
                    int& count, ResultTally* tally, EdgeVectorSink sink) {
  if (!edgeRegionSequencesRequested(t)) return;
  checkEdgeRegionPorts(inputs, outputs, t);
  // The responses are evaluated in the range of the driver's other
  // vectors: the caller's, set to the output's format at the bottom for one
  // floating-point output with subnormals (setExponentRangeForFormat).
  mpfr_exp_t emin = 0, emax = 0;
  {
    // setExponentRangeForFormat leaves its range in force, so this guard ends with the block, and
    // the walks' guard below saves the caller's range and not the format's.
    mqx::MPFRExponentRange caller;
    if (outputs.size() == 1 && outputs[0].asFloatingPoint() && t.subnormals)
      setExponentRangeForFormat(*outputs[0].asFloatingPoint());
    emin = mpfr_get_emin();
    emax = mpfr_get_emax();
  }
  // The walks in MPFR's default range, whatever an earlier run left; the
  // caller's comes back afterwards.
  mqx::MPFRExponentRange range;
  mpfr_set_emin(MPFR_EMIN_DEFAULT);
  mpfr_set_emax(MPFR_EMAX_DEFAULT);
  EdgeRun run(model, inputs, outputs, t, stimulus, response, count, tally, std::move(sink), emin, emax);
  const int K = t.testCount / 10;
  if (isAdderComponent(t.component)) {
    if (t.cancellationTests) cancellation(run, state, t, K);
    if (t.nearInfinityTests) nearInfinity(run, K);
    if (t.nearZeroTests) nearZeroAdder(run, K);
  } else {
    nearZeroMultiplier(run, K);
  }
}

} // namespace

void writeEdgeRegionSequences(CFuncUnitFunctionInterface* model, const PortSpecList& inputs,
                              const PortSpecList& outputs, const TestingOptions& t, gmp_randstate_t state,
                              std::FILE* stimulus, std::FILE* response, int& count, ResultTally* tally) {
  writeSequences(model, inputs, outputs, t, state, stimulus, response, count, tally, nullptr);
}

void pushEdgeRegionSequences(const PortSpecList& inputs, const PortSpecList& outputs, const TestingOptions& t,
                             gmp_randstate_t state, const EdgeVectorSink& sink) {
  // EdgeRun needs a count to refer to, but the sink is given no channel, so the value is dropped.
  // The sink must hold a function, since an empty one would lead to the null model.
  int ignored = 0;
  writeSequences(nullptr, inputs, outputs, t, state, nullptr, nullptr, ignored, nullptr, sink);
}

bool isValueOfFormat(mpfr_srcptr v, const vorsk::FloatingPoint& format, bool subnormals) {
  if (!mpfr_regular_p(v)) return true;
  const FloatLimits l(format);
  mqx::MPFRExponentRange range;
  range.setWidest();
  const long e = static_cast<long>(mpfr_get_exp(v)) - 1;
  if (e > l.emax || e < l.emin - (subnormals ? l.wF : 0)) return false;
  // The exponent of the last fraction bit at v's magnitude. With wF = 2, 1.25 scales to 5, an
  // integer and so on the grid; 1.125 scales to 4.5 and is not.
  const long grid = e >= l.emin ? e - l.wF : l.emin - l.wF;
  mpfr_t scaled;
  mpfr_init2(scaled, mpfr_get_prec(v));
  mpfr_mul_2si(scaled, v, -grid, MPFR_RNDN);
  const bool onGrid = mpfr_integer_p(scaled) != 0;
  mpfr_clear(scaled);
  return onGrid;
}

void nextInFormat(mpfr_ptr v, const vorsk::FloatingPoint& format, bool subnormals, bool up) {
  if (mpfr_nan_p(v)) return;
  const FloatLimits l(format);
  mqx::MPFRExponentRange range;
  range.setWidest();
  if (up) {
    nextUpInFormat(v, l, subnormals);
    return;
  }
  // The value below is the mirror of the value above: with wF = 2, 1.0 becomes -1.0, steps up to
  // -0.875 and comes back as 0.875.
  mpfr_neg(v, v, MPFR_RNDN);
  nextUpInFormat(v, l, subnormals);
  mpfr_neg(v, v, MPFR_RNDN);
}
