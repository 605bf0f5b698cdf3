// Beyond-faithful outputs.

#include "cmd_tools/beyond_faithful.h"

#include <algorithm>
#include <cmath>

#include "cmd_tools/fpc_vectors.h"
#include "cmd_tools/restriction.h"
#include "cmd_tools/stimulus_files.h"
#include "cmd_tools/test_values.h"

namespace {

NumValue newValue(mpfr_prec_t precision, int flag) {
  NumValue v(NumValue::allocateMPFR(precision));
  v.flag = flag;
  return v;
}

// sigma * (floor(|v| * 2^f) + delta) * 2^-f into out (at out's precision).
void fixedStep(mpfr_ptr out, mpfr_srcptr v, int f, long delta, int sigma) {
  mpfr_t m;
  mpfr_init2(m, std::max<mpfr_prec_t>(mpfr_get_prec(v), 2) + 64);
  mpfr_abs(m, v, MPFR_RNDN);
  mpfr_mul_2si(m, m, f, MPFR_RNDN);
  mpfr_floor(m, m);
  if (delta >= 0)
    mpfr_add_ui(m, m, static_cast<unsigned long>(delta), MPFR_RNDN);
  else
    mpfr_sub_ui(m, m, static_cast<unsigned long>(-delta), MPFR_RNDN);
  mpfr_mul_2si(m, m, -f, MPFR_RNDN);
  if (sigma < 0) mpfr_neg(m, m, MPFR_RNDN);
  mpfr_set(out, m, MPFR_RNDN);
  mpfr_clear(m);
}

// The next value of a floating-point list: down for a lower value, up for an
// upper one, in the format of the output (emin, wF) and its subnormals.
void floatStep(mpfr_ptr out, mpfr_srcptr v, bool down, long emin, int wF, bool subnormals) {
  if (mpfr_zero_p(v)) {
    // +0 below is -0, -0 above is +0; the other zero stays.
    mpfr_set_zero(out, down ? -1 : 1);
    return;
  }
  if (!mpfr_number_p(v)) {
    mpfr_set(out, v, MPFR_RNDN);
    return;
  }
  mpfr_set(out, v, MPFR_RNDN);
  if (!subnormals) {
    down ? mpfr_nextbelow(out) : mpfr_nextabove(out);
    return;
  }
  const long e = static_cast<long>(mpfr_get_exp(v)) - 1;
  if (e >= emin) {
    down ? mpfr_nextbelow(out) : mpfr_nextabove(out);
    // Onto the subnormal grid of MPFR's current range, which the driver
    // sets to the output's format.
    mpfr_subnormalize(out, 0, down ? MPFR_RNDD : MPFR_RNDU);
    return;
  }
  mpfr_t step;
  mpfr_init2(step, 2);
  mpfr_set_ui_2exp(step, 1, emin - wF, MPFR_RNDN);
  if (down)
    mpfr_sub(out, v, step, MPFR_RNDN);
  else
    mpfr_add(out, v, step, MPFR_RNDN);
  mpfr_clear(step);
}

} // namespace

void roundFixedPointOutputs(const PortSpecList& outputs, std::vector<NumValue>& rd, std::vector<NumValue>& ru,
                            std::vector<NumValue>& rn, const TestingOptions& t) {
  (void)rd;
  (void)ru;
  (void)t;
  for (std::size_t j = 0; j < outputs.size() && j < rn.size(); ++j) {
    vorsk::FixedPoint* fx = outputs[j].asFixedPoint();
    if (!fx || !rn[j].fp) continue;
    mpfr_ptr rounded = NumValue::allocateMPFR(200);
    mpfr_mul_2si(rounded, rn[j].fp, fx->fraction(), MPFR_RNDN);
    mpfr_round(rounded, rounded);
    mpfr_mul_2si(rounded, rounded, -fx->fraction(), MPFR_RNDN);
    NumValue::releaseMPFR(rn[j].fp);
    rn[j].fp = rounded;
  }
}

void roundFloatingPointOutputs(const PortSpecList& outputs, std::vector<NumValue>& values) {
  for (std::size_t j = 0; j < outputs.size() && j < values.size(); ++j) {
    vorsk::FloatingPoint* fp = outputs[j].asFloatingPoint();
    if (!fp) continue;
    NumValue rounded = newValue(static_cast<mpfr_prec_t>(fp->frac()) + 1, values[j].flag);
    if (values[j].flag != 0 || !values[j].fp)
      mpfr_set_zero(rounded.fp, 1);
    else
      mpfr_set(rounded.fp, values[j].fp, MPFR_RNDN);
    NumValue::releaseMPFR(values[j].fp);
    values[j] = std::move(rounded);
  }
}

void generateOutputsForBeyondFaithfulTesting(std::vector<std::vector<NumValue>>& lists, const PortSpecList& outputs,
                                             std::vector<NumValue>& rd, std::vector<NumValue>& ru,
                                             std::vector<NumValue>& rn, const std::vector<unsigned>& precisions,
                                             const TestingOptions& t) {
  (void)precisions;
  ARITHFORGE_CHECK(rd.size() >= outputs.size() && ru.size() >= outputs.size() && rn.size() >= outputs.size(),
                   "generateOutputsForBeyondFaithfulTesting: one result per output port is needed");
  for (std::size_t j = 0; j < outputs.size(); ++j) {
    // A result without a number reads as +0 (its flag says whether it is a
    // value); the record takes the number over.
    for (std::vector<NumValue>* results : {&rd, &ru, &rn}) {
      NumValue& r = (*results)[j];
      if (!r.fp) {
        r.fp = NumValue::allocateMPFR(2);
        mpfr_set_zero(r.fp, 1);
      }
    }
    vorsk::FloatingPoint* fp = outputs[j].asFloatingPoint();
    vorsk::FixedPoint* fx = outputs[j].asFixedPoint();
    if (!fp && !fx) ARITHFORGE_RESTRICTION("false", "Code should be unreachable");
    const mpfr_prec_t p = fp ? static_cast<mpfr_prec_t>(fp->frac()) + 1 : fx->width();
    const float u = t.errorBound(j);
    std::vector<NumValue> list;

    // The code of an FPC number is exact: every alternative is the code of
    // the result in the chosen mode.
    if (fpcCodeAt(t.fpcOutputs, j)) {
      for (int k = alternativesForBound(u); k > 0; --k) {
        NumValue v = newValue(std::max<mpfr_prec_t>(p, 2), rn[j].flag);
        mpfr_set(v.fp, rn[j].fp, MPFR_RNDN);
        list.push_back(std::move(v));
      }
      lists.push_back(std::move(list));
      continue;
    }
    // An FPC number keeps exponents beyond its IEEE origin's: its directed
    // results are not fitted to the port's format.
    const bool fpcNumber = fpcNumberAt(t.fpcOutputs, j) != nullptr;

    if (u == 0.5f) {
      NumValue v = newValue(std::max<mpfr_prec_t>(p, 2), rn[j].flag);
      mpfr_set(v.fp, rn[j].fp, MPFR_RNDN);
      list.push_back(std::move(v));
      lists.push_back(std::move(list));
      continue;
    }

    const long steps = u >= 1.0f ? static_cast<long>(std::floor(u)) : 0;
    for (long k = 0; k < steps; ++k) {
      if (k == 0 && fx) {
        const int f = fx->fraction();
        const int sigma = mpfr_signbit(rd[j].fp) ? -1 : 1;
        fixedStep(rd[j].fp, rd[j].fp, f, 0, 1);
        NumValue lower = newValue(p, rd[j].flag);
        mpfr_mul_si(lower.fp, rd[j].fp, sigma, MPFR_RNDN);
        fixedStep(ru[j].fp, ru[j].fp, f, 1, 1);
        NumValue upper = newValue(p, ru[j].flag);
        mpfr_mul_si(upper.fp, ru[j].fp, sigma, MPFR_RNDN);
        list.push_back(std::move(lower));
        list.push_back(std::move(upper));
      } else if (k == 0 && fpcNumber) {
        NumValue lower = newValue(p, rd[j].flag);
        NumValue upper = newValue(p, ru[j].flag);
        mpfr_set(lower.fp, rd[j].fp, MPFR_RNDN);
        mpfr_set(upper.fp, ru[j].fp, MPFR_RNDN);
        list.push_back(std::move(lower));
        list.push_back(std::move(upper));
      } else if (k == 0) {
        NumValue fd = fitToFloatingPoint(rd[j], *fp, t.subnormals, true);
        NumValue fu = fitToFloatingPoint(ru[j], *fp, t.subnormals, true);
        NumValue lower = newValue(p, rd[j].flag);
        NumValue upper = newValue(mpfr_get_prec(ru[j].fp), ru[j].flag);
        if (mpfr_zero_p(fd.fp) && mpfr_zero_p(fu.fp)) {
          mpfr_set_zero(lower.fp, -1);
          mpfr_set_zero(upper.fp, 1);
        } else {
          mpfr_set(lower.fp, rd[j].fp, MPFR_RNDN);
          mpfr_set(upper.fp, ru[j].fp, MPFR_RNDN);
        }
        NumValue::releaseMPFR(fd.fp);
        NumValue::releaseMPFR(fu.fp);
        list.push_back(std::move(lower));
        list.push_back(std::move(upper));
      } else {
        const NumValue& lastLower = list[list.size() - 2];
        const NumValue& lastUpper = list[list.size() - 1];
        NumValue lower = newValue(p, lastLower.flag);
        NumValue upper = newValue(mpfr_get_prec(lastUpper.fp), lastUpper.flag);
        if (fx) {
          const int f = fx->fraction();
          auto sign = [](mpfr_srcptr v) { return !mpfr_nan_p(v) && !mpfr_zero_p(v) && mpfr_sgn(v) < 0 ? -1 : 1; };
          fixedStep(lower.fp, lastLower.fp, f, -1, sign(lastLower.fp));
          fixedStep(upper.fp, lastUpper.fp, f, 1, sign(lastUpper.fp));
        } else {
          const long emin = 2 - (1l << (fp->exp() - 1));
          const int wF = static_cast<int>(fp->frac());
          floatStep(lower.fp, lastLower.fp, true, emin, wF, t.subnormals);
          floatStep(upper.fp, lastUpper.fp, false, emin, wF, t.subnormals);
        }
        list.push_back(std::move(lower));
        list.push_back(std::move(upper));
      }
    }
    lists.push_back(std::move(list));
  }
}

void writeTestVector(const PortSpecList& outputs, std::vector<NumValue>& rd, std::vector<NumValue>& ru,
                     std::vector<NumValue>& rn, const std::vector<unsigned>& precisions, const PortSpecList& inputs,
                     const std::vector<NumValue>& in, const TestingOptions& t, std::FILE* stimulus,
                     std::FILE* response, int& channel, int enable) {
  roundFixedPointOutputs(outputs, rd, ru, rn, t);
  roundFloatingPointOutputs(outputs, rd);
  roundFloatingPointOutputs(outputs, ru);
  roundFloatingPointOutputs(outputs, rn);
  std::vector<std::vector<NumValue>> lists;
  try {
    generateOutputsForBeyondFaithfulTesting(lists, outputs, rd, ru, rn, precisions, t);
    printToStimuliFileV(stimulus, in, inputs, 1, channel, t, enable);
    printToStimuliFileVV(response, lists, outputs, channel, 1, t);
  } catch (...) {
    freeValueLists(lists);
    throw;
  }
  freeValueLists(lists);
}

void freeValueLists(std::vector<std::vector<NumValue>>& lists) {
  for (std::vector<NumValue>& list : lists) freeValues(list);
}
