#pragma once
// The ranges of the bounded functions among the operators, as MPFR gives
// their ends: the arcsine and arctangent within +-pi/2, the two-argument
// arctangent within +-pi, the arccosine within [0, pi], their forms over pi
// within +-1/2 and [0, 1], the sines and cosines within +-1. A response
// line accepts no value beyond them, and where the value nearest to an
// exact result lies beyond them the one inside is the accepted one (the
// cores cut pi/2 and pi after their last bit).

#include <string>

#include <mpfr.h>

namespace arithforge_test {

// Sets [lo, hi] to the range of the operator's function (at their
// precision; pi rounded outward) and answers whether it has one.
inline bool functionRange(const std::string& op, mpfr_ptr lo, mpfr_ptr hi) {
  auto pi = [&](double loTimes, double hiTimes) {
    mpfr_const_pi(hi, MPFR_RNDU);
    mpfr_mul_d(lo, hi, loTimes, MPFR_RNDD);
    mpfr_mul_d(hi, hi, hiTimes, MPFR_RNDU);
    return true;
  };
  auto numbers = [&](double low, double high) {
    mpfr_set_d(lo, low, MPFR_RNDN);
    mpfr_set_d(hi, high, MPFR_RNDN);
    return true;
  };
  if (op == "FPArcsinX" || op == "FPArctanX") return pi(-0.5, 0.5);
  if (op == "FPArctan2") return pi(-1.0, 1.0);
  if (op == "FPArccosX") return pi(0.0, 1.0);
  if (op == "FPArcsinPi" || op == "FPArctanPi") return numbers(-0.5, 0.5);
  if (op == "FPArccosPi") return numbers(0.0, 1.0);
  for (const char* f : {"FPSinX", "FPCosX", "FPSinCosX", "FPSinPiX", "FPCosPiX", "FPSinCosPiX", "FPSinXNoRR",
                        "FPCosXNoRR", "FPSinXNoRRExpert", "FPCosXNoRRExpert"})
    if (op == f) return numbers(-1.0, 1.0);
  return false;
}

// Whether v, a value of a format of wF fraction bits, is the format's value
// nearest inside the end of [lo, hi] on its side: the next value of the
// format outward lies beyond the range.
inline bool nearestInsideTheRange(mpfr_srcptr v, mpfr_srcptr lo, mpfr_srcptr hi, int wF) {
  if (!mpfr_regular_p(v)) return false;
  mpfr_t next;
  mpfr_init2(next, wF + 1);
  mpfr_set(next, v, MPFR_RNDN);
  const bool upper = mpfr_cmp_ui(v, 0) > 0 && mpfr_cmp(v, hi) <= 0;
  if (upper)
    mpfr_nextabove(next);
  else
    mpfr_nextbelow(next);
  const bool beyond = upper ? mpfr_cmp(next, hi) > 0 : mpfr_cmp(next, lo) < 0 && mpfr_cmp(v, lo) >= 0;
  mpfr_clear(next);
  return beyond;
}

} // namespace arithforge_test
