// Edge-region test sequences.

#include "cmd_tools/edge_regions.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "cmd_tools/float_limits.h"
#include "cmd_tools/restriction.h"
#include "cmd_tools/stimulus_files.h"
#include "cmd_tools/stimulus_generators.h"
#include "cmd_tools/test_values.h"
#include "mqx_common/float_values.h"

namespace {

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
  if (mpfr_zero_p(v)) {
    mpfr_set_ui_2exp(v, 1, smallestExp, MPFR_RNDN);
    return;
  }
  const long e = static_cast<long>(mpfr_get_exp(v)) - 1;
  if (mpfr_sgn(v) > 0) {
    mpfr_ptr max = largestFloatingPoint(l.wE, l.wF, false);
    const bool atMax = mpfr_equal_p(v, max);
    NumValue::releaseMPFR(max);
    if (atMax) {
      mpfr_set_inf(v, 1);
      return;
    }
    const PowerOfTwo step(e < l.emin ? l.emin - l.wF : e - l.wF);
    mpfr_add(v, v, step.value, MPFR_RNDN);
    return;
  }
  // Negative: the magnitude moves down.
  if (e == smallestExp && mpfr_cmp_si_2exp(v, -1, smallestExp) == 0) {
    mpfr_set_zero(v, -1);
    return;
  }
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
  EdgeRun(CFuncUnitFunctionInterface* model, const PortSpecList& inputs, const PortSpecList& outputs,
          const TestingOptions& t, std::FILE* stimulus, std::FILE* response, int& count, ResultTally* tally,
          EdgeVectorSink sink)
      : m_model(model), m_inputs(inputs), m_outputs(outputs), m_t(t), m_stimulus(stimulus), m_response(response),
        m_count(count), m_tally(tally), m_sink(std::move(sink)), m_format(*inputs[0].asFloatingPoint()), m_limits(m_format) {
    // Responses never carry an enable field.
    m_responseOptions = t;
    m_responseOptions.enable = false;
    for (const PortSpec& port : inputs) {
      vorsk::FloatingPoint* fp = port.asFloatingPoint();
      NumValue v(NumValue::allocateMPFR(fp ? std::max<mpfr_prec_t>(static_cast<mpfr_prec_t>(fp->frac()) + 1, 2) : 2));
      mpfr_set_zero(v.fp, 1);
      m_operands.push_back(std::move(v));
    }
    for (const PortSpec& port : outputs) {
      vorsk::FloatingPoint* fp = port.asFloatingPoint();
      m_formats.push_back(fp);
      m_precisions.push_back(fp->frac() + 1);
      m_nearest.push_back(MPFR_RNDN);
      m_down.push_back(MPFR_RNDD);
      m_up.push_back(MPFR_RNDU);
      // Output j repeated as often as its response line holds values.
      for (int k = alternativesForBound(t.errorBound(m_formats.size() - 1)); k > 0; --k)
        m_expandedOutputs.push_back(port);
      // A unit built for faithful rounding whose bound is below one unit
      // (a correctly rounded adder) is held to the one nearest value.
      if (t.errorBound(m_formats.size() - 1) < 1.0f) m_bothRoundings = false;
    }
    if (!t.faithful) m_bothRoundings = false;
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
    if (!operandsInFormat()) return false;
    ++m_count;
    write(m_count % 256);
    return true;
  }

  // One vector with the given channel (to the sink when there is one).
  void write(int channel) {
    if (m_sink) {
      m_sink(m_operands);
      return;
    }
    if (m_bothRoundings) {
      std::vector<NumValue> lower = evaluate(m_down);
      std::vector<NumValue> upper = evaluate(m_up);
      printToStimuliFileV(m_stimulus, m_operands, m_inputs, 1, channel, m_t, 1);
      printBoundsLine(m_response, lower, upper, m_formats, channel, m_responseOptions);
      // The flags outlive the numbers printBoundsLine freed.
      for (std::size_t j = 0; j < lower.size() && j < upper.size(); ++j) tally(lower[j].flag == 1 && upper[j].flag == 1);
      return;
    }
    std::vector<NumValue> nearest = evaluate(m_nearest);
    std::vector<NumValue> expanded;
    for (std::size_t j = 0; j < nearest.size(); ++j)
      for (int k = alternativesForBound(m_t.errorBound(j)); k > 0; --k) expanded.push_back(nearest[j]);
    printToStimuliFileV(m_stimulus, m_operands, m_inputs, 1, channel, m_t, 1);
    printToStimuliFileV(m_response, expanded, m_expandedOutputs, 1, channel, m_responseOptions, 1);
    for (const NumValue& v : nearest) tally(v.flag == 1);
    freeValues(nearest);
  }

  void tally(bool withoutValue) {
    if (!m_tally) return;
    ++m_tally->results;
    if (withoutValue) ++m_tally->unchecked;
  }

  void addBatch() { m_count += kCancellationBatch; }

private:
  // The model's results in the rounding modes, fitted to the outputs. The
  // model runs in the outputs' exponent range (they share one format), so
  // that a result overflows, and with subnormals underflows, as the format
  // does in every rounding mode: rounded down past the largest value it is
  // that value, not infinity.
  std::vector<NumValue> evaluate(const std::vector<mpfr_rnd_t>& modes) {
    std::vector<NumValue> results;
    {
      mqx::MPFRExponentRange range;
      range.setFor(static_cast<int>(m_formats[0]->exp()), static_cast<int>(m_formats[0]->frac()), m_t.subnormals);
      m_model->Function(results, m_operands, m_precisions, modes, m_t.subnormals);
    }
    ARITHFORGE_CHECK(results.size() >= m_outputs.size(), "the unit's model gave fewer results than it has outputs");
    for (std::size_t j = 0; j < m_outputs.size(); ++j)
      results[j] = fitToFloatingPoint(results[j], *m_formats[j], m_t.subnormals, false);
    return results;
  }

  CFuncUnitFunctionInterface* m_model;
  const PortSpecList& m_inputs;
  const PortSpecList& m_outputs;
  const TestingOptions& m_t;
  TestingOptions m_responseOptions;
  std::FILE* m_stimulus;
  std::FILE* m_response;
  int& m_count;
  ResultTally* m_tally;
  EdgeVectorSink m_sink;
  const vorsk::FloatingPoint& m_format;
  FloatLimits m_limits;
  std::vector<NumValue> m_operands;
  std::vector<vorsk::FloatingPoint*> m_formats;
  PortSpecList m_expandedOutputs;
  std::vector<unsigned> m_precisions;
  std::vector<mpfr_rnd_t> m_nearest;
  std::vector<mpfr_rnd_t> m_down;
  std::vector<mpfr_rnd_t> m_up;
  // Each response line holds the results rounded down and up (faithful
  // rounding within one unit), else the nearest one.
  bool m_bothRoundings = true;
  mpfr_t m_u;
};

// Walks of the other sequences last 0 to kRunLengths - 1 vectors.
constexpr int kRunLengths = 1000;

int runLength() { return std::rand() % kRunLengths; }

void cancellation(EdgeRun& run, gmp_randstate_t state, const TestingOptions& t, int K) {
  for (int k = 0; k < K; ++k) {
    mpfr_ptr start = randomFloatingPointValue(state, run.format(), t);
    mpfr_set(run.x(), start, MPFR_RNDN);
    NumValue::releaseMPFR(start);
    for (int d = 0; d < 2; ++d) {
      mpfr_neg(run.y(), run.x(), MPFR_RNDN);
      const int base = (2 * k + d) * kCancellationBatch;
      run.addBatch();
      for (int m = 0; m < kCancellationBatch; ++m) {
        if (m > 0) run.stepY(d == 0);
        ARITHFORGE_CHECK(run.operandsInFormat(), "a cancellation walk left its operands' format");
        run.write((base + m) % 256);
      }
    }
  }
}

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
    mpfr_add(run.y(), run.y(), run.u(), MPFR_RNDN);
    for (int s = 0; s < r; ++s) {
      if (!run.writeCounted()) break;
      run.stepY(false);
    }
  }
}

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

bool edgeRegionSequencesRequested(const TestingOptions& t) {
  if (t.testCount / 10 < 1) return false;
  if (t.component == componentCode::FPAdd) return t.cancellationTests || t.nearInfinityTests || t.nearZeroTests;
  if (t.component == componentCode::FPMul) return t.nearZeroTests;
  return false;
}

std::uint64_t edgeRegionVectorBound(const TestingOptions& t) {
  if (!edgeRegionSequencesRequested(t)) return 0;
  const std::uint64_t K = static_cast<std::uint64_t>(t.testCount / 10);
  const std::uint64_t walk = kRunLengths - 1;
  if (t.component != componentCode::FPAdd) return K * 2 * walk;
  std::uint64_t perRepeat = 0;
  if (t.cancellationTests) perRepeat += 2 * kCancellationBatch;
  if (t.nearInfinityTests) perRepeat += walk;
  if (t.nearZeroTests) perRepeat += 2 * walk;
  return K * perRepeat;
}

void checkEdgeRegionPorts(const PortSpecList& inputs, const PortSpecList& outputs, const TestingOptions& t) {
  if (!edgeRegionSequencesRequested(t)) return;
  const char* what = t.component == componentCode::FPAdd ? "adder" : "multiplier";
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
  // MPFR's default range, whatever an earlier run left; the caller's comes
  // back afterwards.
  mqx::MPFRExponentRange range;
  mpfr_set_emin(MPFR_EMIN_DEFAULT);
  mpfr_set_emax(MPFR_EMAX_DEFAULT);
  EdgeRun run(model, inputs, outputs, t, stimulus, response, count, tally, std::move(sink));
  const int K = t.testCount / 10;
  if (t.component == componentCode::FPAdd) {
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
  mpfr_neg(v, v, MPFR_RNDN);
  nextUpInFormat(v, l, subnormals);
  mpfr_neg(v, v, MPFR_RNDN);
}
