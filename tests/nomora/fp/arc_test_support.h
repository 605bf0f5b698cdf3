#pragma once
// What the tests of the inverse trigonometric cores share: the bits of the
// generation layer's constants pi, pi/2, pi/4 and 1/pi as the cores cut
// them, the truncation of a value into a format as the second-quadrant
// steps do it, products by the cores' 1/pi, and the arguments at the
// boundaries of the cores' paths.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "fp_test_kit.h"
#include "trig_test_support.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/testing/core_harness.h"
#include "mqx_common/float_values.h"

namespace nomora_test {

// The constants of the layer: n bits with the leading one on top, rounded
// to nearest.
enum class ArcConstant { Pi, PiO2, PiO4, OneOverPi };

// round(c 2^(n - e)), e the exponent with c in [2^(e-1), 2^e): the n-bit
// integer of the constant.
inline mpz_class constantInteger(ArcConstant c, int n) {
  mpfr_t v;
  mpfr_init2(v, 600);
  mpfr_const_pi(v, MPFR_RNDN);
  int e = 2;
  switch (c) {
  case ArcConstant::Pi:
    break;
  case ArcConstant::PiO2:
    mpfr_div_2ui(v, v, 1, MPFR_RNDN);
    e = 1;
    break;
  case ArcConstant::PiO4:
    mpfr_div_2ui(v, v, 2, MPFR_RNDN);
    e = 0;
    break;
  case ArcConstant::OneOverPi:
    mpfr_ui_div(v, 1, v, MPFR_RNDN);
    e = -1;
    break;
  }
  mpfr_mul_2si(v, v, n - e, MPFR_RNDN);
  mpfr_rint(v, v, MPFR_RNDN);
  mpz_class out;
  mpfr_get_z(out.get_mpz_t(), v, MPFR_RNDN);
  mpfr_clear(v);
  return out;
}

// The wF bits just below the leading one of the n-bit constant: the
// fraction of its significand cut after wF bits.
inline mpz_class constantFraction(ArcConstant c, int n, int wF) {
  const mpz_class v = constantInteger(c, n) >> (n - 1 - wF);
  return v - (mpz_class(1) << wF);
}

// The fraction of the significand of pi (and of pi/2) cut after wF bits,
// from MPFR rounded down: the field of the largest value of the format at
// or below the constant.
inline mpz_class cutPiFraction(int wF) {
  mpfr_t v;
  mpfr_init2(v, wF + 200);
  mpfr_const_pi(v, MPFR_RNDD);
  mpfr_mul_2si(v, v, wF - 1, MPFR_RNDD);
  mpz_class out;
  mpfr_get_z(out.get_mpz_t(), v, MPFR_RNDD);
  mpfr_clear(v);
  return out - (mpz_class(1) << wF);
}

// A positive value in [1, 4) cut after wF fraction bits into (wE, wF).
inline Pattern truncatedPattern(const mpq_class& value, bool negative, int wE, int wF) {
  const unsigned long bias = (1UL << (wE - 1)) - 1;
  const int e = value >= 2 ? 1 : 0;
  mpq_class significand = value;
  if (e == 1) significand /= 2;
  const mpq_class scaled = (significand - 1) * mpq_class(mpz_class(1) << wF);
  const mpz_class fraction = scaled.get_num() / scaled.get_den();
  return ieeePattern(wE, wF, negative, bias + static_cast<unsigned long>(e), fraction);
}

// The cores' 1/pi: +1.(low wF bits of the wF + 1-bit constant) 2^-2.
inline mpq_class oneOverPiValue(int wF) {
  const mpz_class v = constantInteger(ArcConstant::OneOverPi, wF + 1);
  return mpq_class(v, mpz_class(1) << (wF + 2));
}

// p times the cores' 1/pi rounded once to nearest (fpMul): NaN stays the
// canonical NaN.
inline Pattern timesOneOverPi(const Pattern& p, int wE, int wF) {
  if (isNaN(p, wE, wF) || isInf(p, wE, wF)) return canonicalNaN(wE, wF);
  bool negativeZero = false;
  const mpq_class v = valueOf(p, wE, wF, false, &negativeZero);
  return roundRational(v * oneOverPiValue(wF), negativeZero || v < 0, wE, wF, false);
}

// The arguments at the path boundaries of the one-operand cores, both
// signs: 1 and its neighbours, 1/2 and its neighbours, 2^(1-s) and its
// neighbours (s = ceil((wF + 1)/2)), 2^(s-1) and 2^(wF+1) with their
// neighbours (the reciprocal below 2^(1-s) and below 2^-wF), the largest
// value below 1, the tiny bound of the arccosine 2^(-wF-s), zeros and the
// smallest subnormal and normal numbers.
inline std::vector<Pattern> arcBoundaryArguments(int wE, int wF) {
  const unsigned long bias = (1UL << (wE - 1)) - 1;
  const unsigned long s = static_cast<unsigned long>((wF + 2) / 2);
  const unsigned long F = static_cast<unsigned long>(wF);
  std::vector<Pattern> out = aroundPowersOfTwo(
      wE, wF, {bias, bias - 1, bias + 1 - s, bias + s - 1, bias + F + 1, bias - F - s, bias - F - s + 1});
  bothSigns(out, wE, wF, 0, 0);
  bothSigns(out, wE, wF, 0, 1);
  bothSigns(out, wE, wF, 1, 0);
  return out;
}

// Arguments below 2^(4 - bias), where the arcsine and the arctangent are x
// itself and x/pi lies below twice the smallest normal number.
inline bool overPiNearUnderflow(const Pattern& p, int wE, int wF) {
  return !isNaN(p, wE, wF) && !isInf(p, wE, wF) && fieldsOf(p, wE, wF).exponent < 4;
}

// Every such argument of (wE, wF), against MPFR's function over pi f: where
// |f(x)| reaches the smallest normal number 2^emin the result lies within k
// steps of it (never the flushed zero); where it lies half a step of 2^emin
// (a step of the binade below) or more under 2^emin the result is a zero;
// in between a zero or 2^emin; each of x's sign.
inline void checkOverPiNearUnderflow(const mqx::testing::CoreHarness::CoreFactory& core,
                                     int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), int wE, int wF, unsigned long k) {
  const Format format = Format::ieee(wE, wF);
  mqx::testing::CoreHarness harness(core, {format}, {format});
  mqx::Evaluator& ev = harness.evaluator();
  const long bias = (1L << (wE - 1)) - 1;
  std::size_t count = 0, zeros = 0, smallest = 0;
  mpfr_t x, v, d, minNormal, belowHalf;
  mpfr_inits2(200, x, v, d, minNormal, belowHalf, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_ui_2exp(minNormal, 1, 1 - bias, MPFR_RNDN);
  mpfr_set_ui_2exp(belowHalf, 1, -bias - wF, MPFR_RNDN);
  mpfr_sub(belowHalf, minNormal, belowHalf, MPFR_RNDN);
  for (const Pattern& p : everyEncoding(wE, wF)) {
    if (!overPiNearUnderflow(p, wE, wF)) continue;
    ++count;
    ev.setInput(0, p.get());
    ev.evaluate();
    const Pattern got(ev.output(0));
    const std::string where = bitsText(p, format.width());
    mqx::unpackFloat(x, p.get(), wE, wF, false, false);
    f(v, x, MPFR_RNDN);
    mpfr_abs(v, v, MPFR_RNDN);
    mqx::unpackFloat(d, got.get(), wE, wF, false, false);
    EXPECT_EQ(fieldsOf(got, wE, wF).negative, fieldsOf(p, wE, wF).negative) << where;
    mpfr_abs(d, d, MPFR_RNDN);
    const bool zero = isZero(got, wE, wF);
    if (mpfr_cmp(v, minNormal) >= 0) {
      EXPECT_FALSE(zero) << where;
      // In steps of v's binade.
      const long e = static_cast<long>(mpfr_get_exp(v)) - 1;
      mpfr_sub(d, d, v, MPFR_RNDN);
      mpfr_abs(d, d, MPFR_RNDN);
      mpfr_mul_2si(d, d, wF - e, MPFR_RNDN);
      EXPECT_LE(mpfr_cmp_ui(d, k), 0) << where;
      if (mpfr_cmp(v, minNormal) > 0 && mpfr_cmp_ui_2exp(v, 1, 2 - bias) < 0) ++smallest;
    } else if (mpfr_cmp(v, belowHalf) <= 0) {
      EXPECT_TRUE(zero) << where;
      if (!mpfr_zero_p(v)) ++zeros;
    } else {
      EXPECT_TRUE(zero || mpfr_cmp(d, minNormal) == 0) << where;
    }
  }
  mpfr_clears(x, v, d, minNormal, belowHalf, static_cast<mpfr_ptr>(nullptr));
  EXPECT_GT(count, 0u);
  EXPECT_GT(zeros, 0u) << "no argument below the smallest normal number";
  EXPECT_GT(smallest, 0u) << "no argument just above the smallest normal number";
}

// A core over pi whose value at x lies next to +-1/2, within far less than
// its precision (acos of a tiny x, atan of a huge one): Function at (8,23)
// rounded down, up and to nearest gives each row's values, the exact value
// (f(x) and pi at 300 bits, apart from MPFR's functions over pi) lies
// strictly between the rounded-down and the rounded-up one, and the
// datapath at the rows' arguments passes the harness with the options.
// Subnormal operands are values of the model.
struct OverPiNearHalfRow {
  std::string name;
  float x;
  float down, up, nearest;
};

inline void checkOverPiNearHalf(const mqx::testing::CoreHarness::CoreFactory& factory,
                                const mqx::testing::HarnessOptions& options,
                                const std::vector<OverPiNearHalfRow>& rows,
                                int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)) {
  const Format single = Format::ieee(8, 23);
  const std::unique_ptr<DecomposeMathFunc> core(factory());
  Vectors vectors;
  for (const OverPiNearHalfRow& row : rows) {
    const Pattern x = patternOf(row.x);
    vectors.push_back({x});
    const std::vector<std::pair<mpfr_rnd_t, float>> modes = {
        {MPFR_RNDD, row.down}, {MPFR_RNDU, row.up}, {MPFR_RNDN, row.nearest}};
    for (const auto& [mode, expected] : modes) {
      FunctionCall call{{single}, single};
      call.subnormalsAsValues = true;
      call.roundings = {mode};
      EXPECT_EQ(bitsText(call(*core, {x}), 32), bitsText(patternOf(expected), 32))
          << row.name << " rounded " << mpfr_print_rnd_mode(mode);
    }
    mpfr_t v, pi;
    mpfr_inits2(300, v, pi, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_flt(v, row.x, MPFR_RNDN);
    f(v, v, MPFR_RNDN);
    mpfr_const_pi(pi, MPFR_RNDN);
    mpfr_div(v, v, pi, MPFR_RNDN);
    EXPECT_GT(mpfr_cmp_d(v, static_cast<double>(row.down)), 0) << row.name;
    EXPECT_LT(mpfr_cmp_d(v, static_cast<double>(row.up)), 0) << row.name;
    mpfr_clears(v, pi, static_cast<mpfr_ptr>(nullptr));
  }
  mqx::testing::CoreHarness harness(factory, {single}, {single}, options);
  const mqx::testing::HarnessReport report = harness.run(vectors);
  EXPECT_TRUE(report.passed()) << report.describe();
}

} // namespace nomora_test
