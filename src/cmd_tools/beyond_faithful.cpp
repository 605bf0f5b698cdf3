// Beyond-faithful outputs.

#include "cmd_tools/beyond_faithful.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "cmd_tools/float_limits.h"
#include "cmd_tools/fpc_vectors.h"
#include "cmd_tools/restriction.h"
#include "cmd_tools/stimulus_files.h"
#include "cmd_tools/test_values.h"
#include "mqx_common/float_values.h"

namespace {

NumValue newValue(mpfr_prec_t precision, int flag) {
  NumValue v(NumValue::allocateMPFR(precision));
  v.flag = flag;
  return v;
}

// (v * 2^f rounded to an integer in the direction, floor or ceiling, plus
// delta) * 2^-f into out (at out's precision): the grid point of a
// fixed-point output with f fraction bits at or below (at or above) v,
// moved by delta units.
void fixedStep(mpfr_ptr out, mpfr_srcptr v, int f, mpfr_rnd_t direction, long delta) {
  mpfr_t m;
  mpfr_init2(m, std::max<mpfr_prec_t>(mpfr_get_prec(v), 2) + 64);
  mpfr_mul_2si(m, v, f, MPFR_RNDN);
  mpfr_rint(m, m, direction);
  if (delta >= 0)
    mpfr_add_ui(m, m, static_cast<unsigned long>(delta), MPFR_RNDN);
  else
    mpfr_sub_ui(m, m, static_cast<unsigned long>(-delta), MPFR_RNDN);
  mpfr_mul_2si(m, m, -f, MPFR_RNDN);
  mpfr_set(out, m, MPFR_RNDN);
  mpfr_clear(m);
}

// v below the smallest normal number 2^emin rounded onto the subnormal grid
// (multiples of 2^(emin - wF)) in the direction; other values as they are.
// The scaled value is formed in the widest exponent range: the output
// format's range, in force here, cannot hold v 2^(wF - emin) (at (2,23)
// and (5,52) it overflowed, and a tiny result was expected as infinity).
void ontoSubnormalGrid(mpfr_ptr v, long emin, int wF, mpfr_rnd_t direction) {
  if (!mpfr_regular_p(v) || mpfr_get_exp(v) > emin) return;
  mqx::MPFRExponentRange widest;
  widest.setWidest();
  mpfr_t m;
  mpfr_init2(m, mpfr_get_prec(v) + 64);
  mpfr_mul_2si(m, v, wF - emin, MPFR_RNDN);
  mpfr_rint(m, m, direction);
  mpfr_mul_2si(m, m, emin - wF, MPFR_RNDN);
  mpfr_set(v, m, MPFR_RNDN);
  mpfr_clear(m);
}

// The next value of a floating-point list: down for a lower value, up for an
// upper one, in the format of the output (emin, wF) and its subnormals.
void floatStep(mpfr_ptr out, mpfr_srcptr v, bool down, long emin, int wF, bool subnormals) {
  // A zero stays as it is: a result that reaches zero is the zero of its
  // own sign, and a list never steps across zero.
  if (!mpfr_number_p(v) || mpfr_zero_p(v)) {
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
  // The smallest subnormal number steps toward zero onto the zero of its
  // own sign (the exact sum is +0 in either direction).
  if (mpfr_zero_p(out)) mpfr_set_zero(out, mpfr_sgn(v));
  mpfr_clear(step);
}

// Without subnormal numbers the format holds no value between its smallest
// normal number 2^emin and zero, which lies 2^wF units 2^(emin - wF) below
// it. A list that starts at a normal value walks toward zero over that gap
// on the grid of those units, as if the subnormal numbers were there, so
// that it reaches zero only where the error bound does: the next value of
// such a walk (overGapStep) and, once the list is made, its values in the
// gap replaced by 2^emin of their sign, the last value of the format the
// walk passed (gapValuesToSmallestNormal).
void overGapStep(mpfr_ptr out, mpfr_srcptr v, bool down, long emin, int wF) {
  if (!mpfr_regular_p(v)) {
    floatStep(out, v, down, emin, wF, false);
    return;
  }
  const int sign = mpfr_sgn(v);
  const bool towardZero = down == (sign > 0);
  mpfr_t magnitude;
  mpfr_init2(magnitude, mpfr_get_prec(v) + 2);
  mpfr_abs(magnitude, v, MPFR_RNDN);
  if (mpfr_cmp_ui_2exp(magnitude, 1, emin) > 0 || !towardZero) {
    mpfr_clear(magnitude);
    floatStep(out, v, down, emin, wF, false);
    return;
  }
  // At or below 2^emin, toward zero: one unit of the subnormal grid.
  mpfr_t unit;
  mpfr_init2(unit, 2);
  mpfr_set_ui_2exp(unit, 1, emin - wF, MPFR_RNDN);
  mpfr_sub(magnitude, magnitude, unit, MPFR_RNDN);
  if (mpfr_sgn(magnitude) <= 0)
    mpfr_set_zero(out, sign);
  else
    mpfr_set(out, magnitude, MPFR_RNDN);
  if (sign < 0 && !mpfr_zero_p(out)) mpfr_neg(out, out, MPFR_RNDN);
  mpfr_clears(magnitude, unit, static_cast<mpfr_ptr>(nullptr));
}

bool atOrAboveSmallestNormal(mpfr_srcptr v, long emin) {
  return mpfr_number_p(v) && !mpfr_zero_p(v) && mpfr_get_exp(v) - 1 >= emin;
}

void gapValuesToSmallestNormal(std::vector<NumValue>& list, std::size_t side, long emin) {
  for (std::size_t k = side; k < list.size(); k += 2) {
    mpfr_ptr v = list[k].fp;
    if (!mpfr_regular_p(v) || mpfr_get_exp(v) - 1 >= emin) continue;
    const int sign = mpfr_sgn(v);
    mpfr_set_ui_2exp(v, 1, emin, MPFR_RNDN);
    if (sign < 0) mpfr_neg(v, v, MPFR_RNDN);
  }
}

// v within the range of the fixed-point format: from its lowest value
// (-2^(w - f - 1) signed, 0 unsigned) to one unit 2^-f below its top power
// of two.
void clampToFormat(mpfr_ptr v, const vorsk::FixedPoint& format) {
  if (mpfr_nan_p(v)) return;
  const int w = format.width(), f = format.fraction();
  const int top = w - f - (format.sign() ? 1 : 0);
  mpfr_t limit, unit;
  mpfr_init2(limit, w + 2);
  mpfr_init2(unit, 2);
  if (format.sign())
    mpfr_set_si_2exp(limit, -1, top, MPFR_RNDN);
  else
    mpfr_set_zero(limit, 1);
  if (mpfr_cmp(v, limit) < 0) mpfr_set(v, limit, MPFR_RNDN);
  mpfr_set_ui_2exp(limit, 1, top, MPFR_RNDN);
  mpfr_set_ui_2exp(unit, 1, -f, MPFR_RNDN);
  mpfr_sub(limit, limit, unit, MPFR_RNDN);
  if (mpfr_cmp(v, limit) > 0) mpfr_set(v, limit, MPFR_RNDN);
  mpfr_clears(limit, unit, static_cast<mpfr_ptr>(nullptr));
}

// The format's values toward zero from a result past the largest finite
// number, one list side: the values of steps k = 0, 1, ... at positions
// side, side + 2, ... of the list (the two ends of a range: the one at side
// is step steps - 1). The infinity stands for 2^(emax + 1) and the units
// beyond it are those of the top binade, 2^(emax - wF): the side's value of
// step k is the unit below the result's floor on that spacing, k units
// further toward zero, the infinity while that lies at or above
// 2^(emax + 1) and the finite number there below it.
void valuesBelowOverflow(std::vector<NumValue>& list, std::size_t side, mpfr_srcptr towardZero, long steps, bool range,
                         const vorsk::FloatingPoint& format, bool subnormals);

// v moved n values of its floating-point format (emin the smallest normal
// exponent, emax the largest, wF fraction bits, subnormal numbers or
// not) down (toward -infinity) or up. An infinity or a NaN stays; a zero
// stays (the lists never step across zero); a finite value moves binade
// by binade and ends at zero or at an infinity.
void moveFloat(mpfr_ptr v, unsigned long n, bool down, long emin, long emax, int wF, bool subnormals) {
  if (!mpfr_number_p(v) || mpfr_zero_p(v)) return;
  const int sign = mpfr_sgn(v);
  const bool towardZero = down == (sign > 0);
  const mpfr_prec_t p = wF + 2;
  mpfr_t a, edge, unit, count;
  mpfr_inits2(p + 64, a, edge, unit, count, static_cast<mpfr_ptr>(nullptr));
  mpfr_abs(a, v, MPFR_RNDN);
  // Moves a toward the edge by the n units left when they end before it
  // (true), else onto the edge with n lessened by the units it took. The
  // edge counts as reached toward zero, as passed away from it.
  auto toEdge = [&](bool down) {
    mpfr_sub(count, down ? a : edge, down ? edge : a, MPFR_RNDN);
    mpfr_div(count, count, unit, MPFR_RNDN);
    if (down ? mpfr_cmp_ui(count, n) >= 0 : mpfr_cmp_ui(count, n) > 0) {
      mpfr_mul_ui(count, unit, n, MPFR_RNDN);
      (down ? mpfr_sub : mpfr_add)(a, a, count, MPFR_RNDN);
      n = 0;
      return true;
    }
    n -= mpfr_get_ui(count, MPFR_RNDN);
    mpfr_set(a, edge, MPFR_RNDN);
    return false;
  };
  while (n > 0 && !mpfr_zero_p(a) && !mpfr_inf_p(a)) {
    const long e = static_cast<long>(mpfr_get_exp(a)) - 1;  // a in [2^e, 2^(e + 1))
    const bool subnormal = subnormals && e < emin;
    mpfr_set_ui_2exp(unit, 1, (subnormal ? emin : e) - wF, MPFR_RNDN);
    if (towardZero) {
      // Down to the binade's lowest value (0 below the normal numbers).
      if (subnormal)
        mpfr_set_zero(edge, 1);
      else
        mpfr_set_ui_2exp(edge, 1, e, MPFR_RNDN);
      if (toEdge(true) || mpfr_zero_p(a)) break;
      // One more value: the top of the binade below, or the top of the
      // subnormal numbers, or zero without them.
      --n;
      if (e == emin && !subnormals) {
        // Zero lies 2^wF units below the smallest normal number (the
        // spacing of the subnormal numbers the format lacks): the range
        // reaches it only when the units left do, else it ends at 2^emin.
        if (wF < 64 && n + 1 >= (1ul << wF)) {
          n -= (1ul << wF) - 1;
          mpfr_set_zero(a, 1);
        } else {
          n = 0;
        }
      } else if (e == emin) {
        mpfr_sub(a, a, unit, MPFR_RNDN);  // the spacing of the subnormal numbers
      } else {
        mpfr_div_2ui(unit, unit, 1, MPFR_RNDN);  // the spacing of the binade below
        mpfr_sub(a, a, unit, MPFR_RNDN);
      }
    } else {
      // Up to the binade's top, then into the next one (an infinity past
      // the largest).
      mpfr_set_ui_2exp(edge, 1, subnormal ? emin : e + 1, MPFR_RNDN);
      if (toEdge(false)) break;
      if (!subnormal && e + 1 > emax) mpfr_set_inf(a, 1);
    }
  }
  mpfr_set(v, a, MPFR_RNDN);
  if (sign < 0) mpfr_neg(v, v, MPFR_RNDN);
  mpfr_clears(a, edge, unit, count, static_cast<mpfr_ptr>(nullptr));
}

void valuesBelowOverflow(std::vector<NumValue>& list, std::size_t side, mpfr_srcptr towardZero, long steps, bool range,
                         const vorsk::FloatingPoint& format, bool subnormals) {
  const FloatLimits l(format);
  mqx::MPFRExponentRange widest;
  widest.setWidest();
  const int sign = mpfr_sgn(towardZero);
  // c: the units from the largest finite number ((2^(wF + 1) - 1) units
  // of 2^(emax - wF)) up to the result's floor on that spacing, at least 1
  // (the result lies at or above 2^(emax + 1)).
  mpfr_t units;
  mpfr_init2(units, std::max<mpfr_prec_t>(mpfr_get_prec(towardZero), 64) + 72);
  mpfr_abs(units, towardZero, MPFR_RNDN);
  mpfr_mul_2si(units, units, l.wF - l.emax, MPFR_RNDN);
  mpfr_floor(units, units);
  mpfr_t largestUnits;
  mpfr_init2(largestUnits, l.wF + 2);
  mpfr_set_ui_2exp(largestUnits, 1, l.wF + 1, MPFR_RNDN);
  mpfr_sub_ui(largestUnits, largestUnits, 1, MPFR_RNDN);
  mpfr_sub(units, units, largestUnits, MPFR_RNDN);
  mpfr_clear(largestUnits);
  // Far past the largest number no bound reaches back to it.
  const unsigned long far = 1ul << 62;
  const unsigned long c =
      mpfr_cmp_ui(units, far) >= 0 ? far : std::max(1ul, static_cast<unsigned long>(mpfr_get_ui(units, MPFR_RNDN)));
  mpfr_clear(units);
  mpfr_ptr largest = largestFloatingPoint(l.wE, l.wF, false);
  for (std::size_t at = side, k = 0; at < list.size(); at += 2, ++k) {
    const unsigned long step = range ? static_cast<unsigned long>(std::max(0l, steps - 1)) : k;
    mpfr_ptr v = list[at].fp;
    if (step < c) {
      mpfr_set_inf(v, sign);
    } else {
      mpfr_set_prec(v, l.wF + 1);
      mpfr_set(v, largest, MPFR_RNDN);
      if (sign < 0) mpfr_neg(v, v, MPFR_RNDN);
      moveFloat(v, step - c, sign > 0, l.emin, l.emax, l.wF, subnormals);
    }
    if (range) break;
  }
  NumValue::releaseMPFR(largest);
}

// The range of the function of an operator's outputs, where it is bounded:
// [lo, hi] as multiples of pi (piMultiple) or as numbers.
struct FunctionRange {
  double lo = 0.0, hi = 0.0;
  bool piMultiple = false;
};

std::optional<FunctionRange> functionRangeOf(componentType code) {
  using namespace componentCode;
  switch (code) {
  case FPArcsinX:
  case FPArctanX: return FunctionRange{-0.5, 0.5, true};
  case FPArctan2: return FunctionRange{-1.0, 1.0, true};
  case FPArccosX: return FunctionRange{0.0, 1.0, true};
  case FPArcsinPi:
  case FPArctanPi: return FunctionRange{-0.5, 0.5, false};
  case FPArccosPi: return FunctionRange{0.0, 1.0, false};
  case FPSinX:
  case FPCosX:
  case FPSinCosX:
  case FPSinPiX:
  case FPCosPiX:
  case FPSinCosPiX: return FunctionRange{-1.0, 1.0, false};
  default: return std::nullopt;
  }
}

// The values of the list beyond the range replaced by the format's value
// nearest inside it (at precision wF + 1: the range's end rounded toward
// the inside).
void keepWithinRange(std::vector<NumValue>& list, const FunctionRange& range, const vorsk::FloatingPoint& format) {
  mqx::MPFRExponentRange widest;
  widest.setWidest();
  const mpfr_prec_t p = static_cast<mpfr_prec_t>(format.frac()) + 1;
  mpfr_t lo, hi;
  mpfr_inits2(p, lo, hi, static_cast<mpfr_ptr>(nullptr));
  if (range.piMultiple) {
    // pi's multiples 1/2 and 1 scale exactly: the rounding of pi decides.
    mpfr_const_pi(hi, MPFR_RNDD);
    mpfr_mul_d(lo, hi, range.lo, MPFR_RNDN);
    mpfr_mul_d(hi, hi, range.hi, MPFR_RNDN);
  } else {
    mpfr_set_d(lo, range.lo, MPFR_RNDN);
    mpfr_set_d(hi, range.hi, MPFR_RNDN);
  }
  for (NumValue& v : list) {
    if (!v.fp || !mpfr_number_p(v.fp) || mpfr_zero_p(v.fp)) continue;
    if (mpfr_cmp(v.fp, hi) > 0) {
      mpfr_set_prec(v.fp, std::max(mpfr_get_prec(v.fp), p));
      mpfr_set(v.fp, hi, MPFR_RNDN);
    } else if (mpfr_cmp(v.fp, lo) < 0) {
      mpfr_set_prec(v.fp, std::max(mpfr_get_prec(v.fp), p));
      mpfr_set(v.fp, lo, MPFR_RNDN);
    }
  }
  mpfr_clears(lo, hi, static_cast<mpfr_ptr>(nullptr));
}

// The ends of a range from the nearest neighbours in list[0] and list[1]:
// the lower moved n values down, the upper n values up; fixed-point ends
// within the format.
void extendRange(std::vector<NumValue>& list, long n, const vorsk::FloatingPoint* fp, const vorsk::FixedPoint* fx,
                 bool subnormals) {
  if (list.size() != 2) return;
  NumValue& lower = list[0];
  NumValue& upper = list[1];
  if (mpfr_nan_p(lower.fp) || mpfr_nan_p(upper.fp)) return;
  if (mpfr_cmp(lower.fp, upper.fp) > 0) std::swap(lower, upper);
  const unsigned long count = n > 0 ? static_cast<unsigned long>(n) : 0;
  if (fx) {
    mpfr_t shift;
    mpfr_init2(shift, 128);
    mpfr_set_ui(shift, count, MPFR_RNDN);
    mpfr_mul_2si(shift, shift, -fx->fraction(), MPFR_RNDN);
    // Exact at the values' precision within the format; beyond it clamped.
    for (NumValue* v : {&lower, &upper}) {
      const mpfr_prec_t p = mpfr_get_prec(v->fp);
      mpfr_ptr wide = NumValue::allocateMPFR(p + 130);
      if (v == &lower)
        mpfr_sub(wide, v->fp, shift, MPFR_RNDN);
      else
        mpfr_add(wide, v->fp, shift, MPFR_RNDN);
      clampToFormat(wide, *fx);
      mpfr_set(v->fp, wide, MPFR_RNDN);
      NumValue::releaseMPFR(wide);
    }
    mpfr_clear(shift);
    return;
  }
  if (!fp) return;
  const long emax = (1l << (fp->exp() - 1)) - 1;
  const long emin = 1 - emax;
  const int wF = static_cast<int>(fp->frac());
  moveFloat(lower.fp, count, true, emin, emax, wF, subnormals);
  moveFloat(upper.fp, count, false, emin, emax, wF, subnormals);
}

} // namespace

void evaluateModel(CFuncUnitFunctionInterface* model, const PortSpecList& outputs, const std::vector<NumValue>& in,
                   const Roundings& r, const TestingOptions& t, std::vector<NumValue>& rd, std::vector<NumValue>& ru,
                   std::vector<NumValue>& rn) {
  model->Function(rd, in, r.precisions, r.down, t.subnormals);
  model->Function(ru, in, r.precisions, r.up, t.subnormals);
  model->Function(rn, in, r.precisions, r.chosen, t.subnormals);
  const std::size_t n = outputs.size();
  ARITHFORGE_CHECK(rd.size() >= n && ru.size() >= n && rn.size() >= n,
                   "the unit's model gave fewer results than the unit has outputs");
  // The directed results toward zero of the overflows that the bound
  // reaches back from, on the top binade's spacing: one more evaluation
  // with those outputs' precisions raised.
  std::vector<unsigned> precisions = r.precisions;
  std::vector<mpfr_rnd_t> modes = r.down;
  std::vector<std::size_t> refined;
  for (std::size_t j = 0; j < n; ++j) {
    const vorsk::FloatingPoint* fp = outputs[j].asFloatingPoint();
    if (!fp || fpcNumberAt(t.fpcOutputs, j) || fpcCodeAt(t.fpcOutputs, j) || !(t.errorBound(j) >= 2.0f)) continue;
    const NumValue& down = rd[j];
    const NumValue& up = ru[j];
    if (down.flag != 0 || up.flag != 0 || !down.fp || !up.fp || !mpfr_regular_p(down.fp) || !mpfr_regular_p(up.fp))
      continue;
    const bool positive = mpfr_sgn(down.fp) > 0;
    if (positive != (mpfr_sgn(up.fp) > 0)) continue;
    const FloatLimits l(*fp);
    const long past = static_cast<long>(mpfr_get_exp(positive ? down.fp : up.fp)) - 1 - l.emax;
    if (past < 1 || past > 64 || j >= precisions.size()) continue;
    precisions[j] = static_cast<unsigned>(l.wF + 1 + past);
    modes[j] = positive ? MPFR_RNDD : MPFR_RNDU;
    refined.push_back(j);
  }
  if (refined.empty()) return;
  std::vector<NumValue> finer;
  model->Function(finer, in, precisions, modes, t.subnormals);
  for (std::size_t j : refined) {
    if (j >= finer.size() || !finer[j].fp || finer[j].flag != 0) continue;
    NumValue& coarse = mpfr_sgn(rd[j].fp) > 0 ? rd[j] : ru[j];
    // A value between the coarse directed results (the model at a finer
    // spacing), else the coarse one stays.
    if (!mpfr_number_p(finer[j].fp) || mpfr_cmp(finer[j].fp, rd[j].fp) < 0 || mpfr_cmp(finer[j].fp, ru[j].fp) > 0)
      continue;
    std::swap(coarse.fp, finer[j].fp);
  }
  freeValues(finer);
}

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
    const FloatLimits l(*fp);
    const bool overflow =
        values[j].flag == 0 && values[j].fp && mpfr_regular_p(values[j].fp) && mpfr_get_exp(values[j].fp) - 1 > l.emax;
    const mpfr_prec_t p = static_cast<mpfr_prec_t>(fp->frac()) + 1;
    NumValue rounded = newValue(overflow ? std::max(p, mpfr_get_prec(values[j].fp)) : p, values[j].flag);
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

    // From a bound of 33 on the list holds the ends of the accepted range
    // (counts beyond any format's values saturate).
    const bool range = rangeForBound(u);
    const long steps = u >= 1.0f ? static_cast<long>(std::min(std::floor(u), 4.0e18f)) : 0;
    const long emin = fp ? 2 - (1l << (fp->exp() - 1)) : 0;
    // The sides of the list (lower, upper) that start at a normal value and
    // walk over the gap below the smallest normal number.
    bool overGap[2] = {false, false};
    for (long k = 0; k < steps; ++k) {
      if (k == 0 && fx) {
        // The grid points around the exact value: below the rounded-down
        // result and above the rounded-up one (both the exact value when
        // it lies on the grid).
        const int f = fx->fraction();
        fixedStep(rd[j].fp, rd[j].fp, f, MPFR_RNDD, 0);
        NumValue lower = newValue(p, rd[j].flag);
        mpfr_set(lower.fp, rd[j].fp, MPFR_RNDN);
        fixedStep(ru[j].fp, ru[j].fp, f, MPFR_RNDU, 0);
        NumValue upper = newValue(p, ru[j].flag);
        mpfr_set(upper.fp, ru[j].fp, MPFR_RNDN);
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
          // A result flushed to zero is the zero of its sign; an exact zero
          // takes either zero (the sign of x + -x, or of tan(pi n), is the
          // core's convention).
          const bool exact = mpfr_zero_p(rd[j].fp) && mpfr_zero_p(ru[j].fp);
          const bool negative = mpfr_signbit(mpfr_zero_p(rd[j].fp) ? ru[j].fp : rd[j].fp) != 0;
          mpfr_set_zero(lower.fp, exact || negative ? -1 : 1);
          mpfr_set_zero(upper.fp, exact || !negative ? 1 : -1);
        } else {
          mpfr_set(lower.fp, rd[j].fp, MPFR_RNDN);
          mpfr_set(upper.fp, ru[j].fp, MPFR_RNDN);
          if (t.subnormals) {
            // Below the normal numbers the directed results on the
            // subnormal grid, also where the model rounded at the output's
            // precision alone (its cosine of x at (5,10) came out one unit
            // of that grid off on both sides).
            const int wF = static_cast<int>(fp->frac());
            ontoSubnormalGrid(lower.fp, emin, wF, MPFR_RNDD);
            ontoSubnormalGrid(upper.fp, emin, wF, MPFR_RNDU);
          }
        }
        NumValue::releaseMPFR(fd.fp);
        NumValue::releaseMPFR(fu.fp);
        if (!t.subnormals) {
          overGap[0] = atOrAboveSmallestNormal(lower.fp, emin);
          overGap[1] = atOrAboveSmallestNormal(upper.fp, emin);
        }
        list.push_back(std::move(lower));
        list.push_back(std::move(upper));
      } else {
        const NumValue& lastLower = list[list.size() - 2];
        const NumValue& lastUpper = list[list.size() - 1];
        NumValue lower = newValue(p, lastLower.flag);
        NumValue upper = newValue(mpfr_get_prec(lastUpper.fp), lastUpper.flag);
        if (fx) {
          const int f = fx->fraction();
          fixedStep(lower.fp, lastLower.fp, f, MPFR_RNDD, -1);
          fixedStep(upper.fp, lastUpper.fp, f, MPFR_RNDU, 1);
        } else {
          const int wF = static_cast<int>(fp->frac());
          if (overGap[0])
            overGapStep(lower.fp, lastLower.fp, true, emin, wF);
          else
            floatStep(lower.fp, lastLower.fp, true, emin, wF, t.subnormals);
          if (overGap[1])
            overGapStep(upper.fp, lastUpper.fp, false, emin, wF);
          else
            floatStep(upper.fp, lastUpper.fp, false, emin, wF, t.subnormals);
        }
        list.push_back(std::move(lower));
        list.push_back(std::move(upper));
      }
      // A range: its two ends, steps - 1 values of the format beyond the
      // nearest neighbours.
      if (range) {
        extendRange(list, steps - 1, fp, fx, t.subnormals);
        break;
      }
    }
    for (std::size_t side = 0; side < 2; ++side)
      if (overGap[side]) gapValuesToSmallestNormal(list, side, emin);
    if (fp && !fpcNumber && steps > 0) {
      // A result past the largest finite number: the side toward zero.
      const long emax = (1l << (fp->exp() - 1)) - 1;
      auto beyond = [&](const NumValue& v, int sign) {
        return v.flag == 0 && v.fp && mpfr_regular_p(v.fp) && mpfr_sgn(v.fp) == sign && mpfr_get_exp(v.fp) - 1 > emax;
      };
      if (beyond(rd[j], 1))
        valuesBelowOverflow(list, 0, rd[j].fp, steps, range, *fp, t.subnormals);
      else if (beyond(ru[j], -1))
        valuesBelowOverflow(list, 1, ru[j].fp, steps, range, *fp, t.subnormals);
      if (const std::optional<FunctionRange> bounded = functionRangeOf(t.functionCodeOf()))
        keepWithinRange(list, *bounded, *fp);
    }
    lists.push_back(std::move(list));
  }
}

int writeTestVector(const PortSpecList& outputs, std::vector<NumValue>& rd, std::vector<NumValue>& ru,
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
    {
      // The inputs in the widest exponent range, where they were drawn: the
      // output format's range need not hold them (an integer input).
      mqx::MPFRExponentRange widest;
      widest.setWidest();
      printToStimuliFileV(stimulus, in, inputs, 1, channel, t, enable);
    }
    printToStimuliFileVV(response, lists, outputs, channel, 1, t);
  } catch (...) {
    freeValueLists(lists);
    throw;
  }
  const int unchecked = listsWithoutValue(lists);
  freeValueLists(lists);
  return unchecked;
}

int listsWithoutValue(const std::vector<std::vector<NumValue>>& lists) {
  return static_cast<int>(std::count_if(lists.begin(), lists.end(), [](const std::vector<NumValue>& list) {
    return std::all_of(list.begin(), list.end(), [](const NumValue& v) { return v.flag == 1; });
  }));
}

void freeValueLists(std::vector<std::vector<NumValue>>& lists) {
  for (std::vector<NumValue>& list : lists) freeValues(list);
}
