// Floating-point patterns and fields: packing against the machine's float
// and double, exception flags over a whole tiny format, and the constants.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "mqx_common/float_values.h"
#include "mqx_test_support.h"

namespace {

using namespace mqx_test;

std::uint32_t floatBits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

std::uint64_t doubleBits(double d) {
  std::uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

// packFloatingPointToMPZ rounds to nearest even into the format, with
// subnormals when asked: against the machine's conversions from double to
// float and the identity on doubles; unpackFloat reads the bits back.
TEST(MqxFloatValues, PackingAgreesWithTheMachine) {
  std::mt19937_64 random(40);
  mpfr_t x, back;
  mpfr_init2(x, 53);
  mpfr_init2(back, 53);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t pattern = random();
    if (i % 4 == 0) pattern &= 0x80FFFFFFFFFFFFFFull | (0x369ull << 52);  // around the float range
    double d;
    std::memcpy(&d, &pattern, sizeof d);
    if (std::isnan(d)) continue;
    mpfr_set_d(x, d, MPFR_RNDN);
    const simulation::MPZ dbits = packFloatingPointToMPZ(x, 11, 52, false, true);
    ASSERT_EQ(mpz_get_ui(dbits), doubleBits(d)) << d;
    mqx::unpackFloat(back, dbits, 11, 52, false, true);
    ASSERT_TRUE(mpfr_equal_p(back, x) || (mpfr_zero_p(back) && mpfr_zero_p(x)));
    const float f = static_cast<float>(d);
    const simulation::MPZ fbits = packFloatingPointToMPZ(x, 8, 23, false, true);
    ASSERT_EQ(mpz_get_ui(fbits), floatBits(f)) << d;
    // Without subnormals a value below the smallest normal is a signed zero.
    const simulation::MPZ flushed = packFloatingPointToMPZ(x, 8, 23, false, false);
    const std::uint32_t wantFlushed =
        std::fpclassify(f) == FP_SUBNORMAL ? floatBits(f) & 0x80000000u : floatBits(f);
    ASSERT_EQ(mpz_get_ui(flushed), wantFlushed) << d;
  }
  // NaN is sign 0, exponent all ones, fraction 1; FPLib puts the code on top.
  mpfr_set_nan(x);
  EXPECT_EQ(mpz_get_ui(packFloatingPointToMPZ(x, 8, 23)), 0x7F800001u);
  EXPECT_EQ(mpz_get_ui(packFloatingPointToMPZ(x, 8, 23, true)), (3ul << 32) | 0x7F800001u);
  mpfr_set_inf(x, -1);
  EXPECT_EQ(mpz_get_ui(packFloatingPointToMPZ(x, 8, 23, true)), (2ul << 32) | 0xFF800000u);
  mpfr_set_d(x, 1.5, MPFR_RNDN);
  EXPECT_EQ(mpz_get_ui(packFloatingPointToMPZ(x, 8, 23, true)), (1ul << 32) | 0x3FC00000u);
  mpfr_set_zero(x, -1);
  EXPECT_EQ(mpz_get_ui(packFloatingPointToMPZ(x, 8, 23, true)), 0x80000000u);
  mpfr_clear(x);
  mpfr_clear(back);
}

// sign, exponent, fraction and the five exception flags of every pattern of
// a (3, 2) format, IEEE with and without flushing, and FPLib.
TEST(MqxFloatValues, FieldsAndExceptionsOfEveryPattern) {
  for (bool fplib : {false, true}) {
    const Format fx = fplib ? Format::fplib(3, 2) : Format::ieee(3, 2);
    TestModel t;
    vorsk::Signal* x = t.input("x", fx);
    vorsk::Signal* sg = sign(x);
    vorsk::Signal* ex = exponent(x);
    vorsk::Signal* fr = fraction(x);
    std::vector<vorsk::Signal*> kept = getExceptions(x, nullptr, false, false);
    std::vector<vorsk::Signal*> flushed = getExceptions(x, true);
    vorsk::Signal* padded = fracPadSignExtend2C(fr, sg);
    EXPECT_EQ(formatOf(sg), Format::fixed(1, 0, false));
    EXPECT_EQ(formatOf(ex), Format::fixed(3, 0, false));
    EXPECT_EQ(formatOf(fr), Format::fixed(2, 2, false));
    ASSERT_EQ(kept.size(), 5u);
    mqx::Evaluator& ev = t.make();
    for (long r = 0; r < (1L << fx.width()); ++r) {
      ev.setInput(0, r);
      ev.evaluate();
      const long frac = r & 3, exp = (r >> 2) & 7, s = (r >> 5) & 1, code = (r >> 6) & 3;
      ASSERT_EQ(mpz_get_si(ev.value(sg)), s);
      ASSERT_EQ(mpz_get_si(ev.value(ex)), exp);
      ASSERT_EQ(mpz_get_si(ev.value(fr)), frac);
      for (bool flush : {false, true}) {
        const std::vector<vorsk::Signal*>& flags = flush ? flushed : kept;
        long want[5];
        if (fplib) {
          for (int k = 0; k < 4; ++k) want[k] = code == k;
        } else {
          want[0] = exp == 0 && (frac == 0 || flush);
          want[1] = exp != 0 && exp != 7;
          want[2] = exp == 7 && frac == 0;
          want[3] = exp == 7 && frac != 0;
        }
        want[4] = frac == 0;
        for (int k = 0; k < 5; ++k) ASSERT_EQ(mpz_get_si(ev.value(flags[k])), want[k]) << r << " flag " << k;
        // An OR over all five equals one over the first four.
        const bool four = want[0] || want[1] || want[2] || want[3];
        ASSERT_EQ(four || want[4], four);
      }
      ASSERT_EQ(valueOf(ev.value(padded), formatOf(padded)), ratio((s ? -1 : 1) * (4 + frac), 4));
    }
  }
}

// The word paths of packFloatingPointToMPZ and unpackFloat give what the
// general forms give: every pattern of the small formats and random ones of
// the wide (with bits above the format and negative numbers, which the
// general form reads), and values at every exponent around the range,
// ties, specials and both signs under every way of packing. The machine
// tests above check both against float and double.
TEST(MqxFloatValues, TheWordPathsGiveWhatTheGeneralFormsGive) {
  struct Width {
    int wE, wF;
  };
  const std::vector<Width> formats{{2, 1}, {3, 2}, {4, 3}, {5, 4}, {3, 7},  {8, 23},
                                   {11, 52}, {15, 48}, {11, 50}, {8, 56}, {16, 60}};
  std::mt19937_64 random(41);
  mpfr_t word, general;
  for (const auto& [wE, wF] : formats) {
    SCOPED_TRACE("format (" + std::to_string(wE) + "," + std::to_string(wF) + ")");
    mpfr_init2(word, wF + 1);
    mpfr_init2(general, wF + 1);
    for (bool fplib : {false, true}) {
      const int width = wE + wF + 1 + (fplib ? 2 : 0);
      std::vector<simulation::MPZ> patterns;
      if (width <= 12) {
        for (long r = 0; r < (1L << width); ++r) patterns.emplace_back(r);
      } else {
        for (int i = 0; i < 3000; ++i) {
          mpz_class r(static_cast<unsigned long>(random()));
          if (width < 64) r &= (mpz_class(1) << width) - 1;
          patterns.emplace_back(r.get_mpz_t());
        }
      }
      // Bits above the format, a pattern beyond a word and negative numbers.
      for (const char* text : {"-1", "-5", "123456789abcdef0123456789", "ff"}) {
        mpz_class r(text, 16);
        r <<= width - 2;
        patterns.emplace_back(r.get_mpz_t());
        patterns.emplace_back(mpz_class(-r).get_mpz_t());
      }
      for (const simulation::MPZ& bits : patterns)
        for (bool asValues : {false, true}) {
          mqx::unpackFloat(word, bits, wE, wF, fplib, asValues);
          mqx::reference::unpackFloat(general, bits, wE, wF, fplib, asValues);
          ASSERT_TRUE((mpfr_nan_p(word) && mpfr_nan_p(general)) ||
                      (mpfr_equal_p(word, general) && mpfr_signbit(word) == mpfr_signbit(general)))
              << mpz_class(bits.get()).get_str(16) << (fplib ? " FPLib" : " IEEE") << " as values " << asValues;
        }
    }
    mpfr_clear(word);
    mpfr_clear(general);

    // Values at every exponent from below the subnormals to beyond the
    // largest number, at several precisions: at wF + 2 bits half of them
    // are ties at the format's wF + 1.
    const long bias = (1L << (wE - 1)) - 1;
    std::vector<mpfr_ptr> values;
    for (mpfr_prec_t precision : {mpfr_prec_t(wF + 1), mpfr_prec_t(wF + 2), mpfr_prec_t(wF + 9), mpfr_prec_t(130)})
      for (long e = -bias - wF - 4; e <= bias + 2; e += std::max(1L, (2 * bias + wF) / 60)) {
        for (int i = 0; i < 3; ++i) {
          auto* v = new __mpfr_struct;
          mpfr_init2(v, precision);
          mpz_class m(static_cast<unsigned long>(random()));
          m <<= 70;
          m += static_cast<unsigned long>(random());
          mpfr_set_z_2exp(v, m.get_mpz_t(), 0, MPFR_RNDN);
          mpfr_set_exp(v, e + 1);
          if (random() & 1) mpfr_neg(v, v, MPFR_RNDN);
          values.push_back(v);
        }
      }
    for (int special = 0; special < 5; ++special) {
      auto* v = new __mpfr_struct;
      mpfr_init2(v, wF + 1);
      if (special == 0) mpfr_set_nan(v);
      if (special == 1 || special == 2) mpfr_set_inf(v, special == 1 ? 1 : -1);
      if (special == 3 || special == 4) mpfr_set_zero(v, special == 3 ? 1 : -1);
      values.push_back(v);
    }
    mqx::MPFRExponentRange range;
    range.setWidest();
    for (mpfr_ptr v : values)
      for (int how = 0; how < 16; ++how) {
        mqx::FloatPacking packing;
        packing.withException = (how & 1) != 0;
        packing.subnormals = (how & 2) != 0;
        packing.quietNaN = (how & 4) != 0;
        packing.truncateInRange = (how & 8) != 0;
        // Taken as a number of the format, a value must be one of its range.
        if (packing.truncateInRange && mpfr_regular_p(v)) continue;
        const simulation::MPZ a = packFloatingPointToMPZ(v, wE, wF, packing);
        const simulation::MPZ b = mqx::reference::packFloatingPointToMPZ(v, wE, wF, packing);
        ASSERT_EQ(mpz_cmp(a, b), 0) << mpfr_get_d(v, MPFR_RNDN) << " at precision " << mpfr_get_prec(v)
                                    << ", packing " << how;
      }
    for (mpfr_ptr v : values) {
      mpfr_clear(v);
      delete v;
    }
  }
}

// Constants: raw patterns wrapped into the type (integers, wide integers,
// bit strings, float formats), constantFXP, the pi family and
// atan(2^-i), against MPFR references.
TEST(MqxConstantBuilders, PatternsAndRoundedValues) {
  TestModel t;
  CModel* m = t.model.get();
  vorsk::Unsigned u4(4);
  vorsk::Signed s6(6);
  vorsk::FloatingPoint f16(5, 10);
  vorsk::Unsigned u100(100);
  simulation::MPZ big;
  mpz_ui_pow_ui(big, 3, 60);
  vorsk::Signal* c1 = constant(m, &u4, 21);          // wraps to 5
  vorsk::Signal* c2 = constant(m, &s6, -3);          // 61
  vorsk::Signal* c3 = constant(m, &u100, big);
  vorsk::Signal* c4 = constant(m, &f16, "0011110000000000");  // 1.0
  vorsk::Signal* z = zero(m);
  vorsk::Signal* o = one(m);
  vorsk::Signal* fxp = constantFXP(m, 0.60725293500888, 10);
  vorsk::Signal* negative = constantFXP(m, -2.75, 1);
  vorsk::Signal* pi = constantPi(m, 12);
  vorsk::Signal* pi2 = constantPiO2(m, 12);
  vorsk::Signal* pi4 = constantPiO4(m, 12);
  vorsk::Signal* oopi = constantOOPi(m, 12);
  vorsk::Signal* at = constantAtan2ToMi(m, 16, 3);
  EXPECT_EQ(formatOf(fxp), Format::fixed(10, 10, false));
  // -2.75 is -5.5 halves, rounded to even: -6 halves in (4, 1, signed).
  EXPECT_EQ(formatOf(negative), Format::fixed(4, 1, true));
  EXPECT_EQ(formatOf(pi), Format::fixed(12, 10, false));
  EXPECT_EQ(formatOf(pi2), Format::fixed(12, 11, false));
  EXPECT_EQ(formatOf(pi4), Format::fixed(12, 12, false));
  EXPECT_EQ(formatOf(oopi), Format::fixed(12, 13, false));
  // 16 bits below the leading weight 2^-3.
  EXPECT_EQ(formatOf(at), Format::fixed(19, 19, false));
  EXPECT_EQ(formatOf(c4), Format::ieee(5, 10));
  mqx::Evaluator& ev = t.make();
  ev.evaluate();
  EXPECT_EQ(mpz_get_si(ev.value(c1)), 5);
  EXPECT_EQ(mpz_get_si(ev.value(c2)), 61);
  EXPECT_EQ(mpz_cmp(ev.value(c3), big), 0);
  EXPECT_EQ(mpz_get_si(ev.value(c4)), 0x3C00);
  EXPECT_EQ(mpz_get_si(ev.value(z)), 0);
  EXPECT_EQ(mpz_get_si(ev.value(o)), 1);
  EXPECT_EQ(mpz_get_si(ev.value(fxp)), std::lround(0.60725293500888 * 1024));
  EXPECT_EQ(valueOf(ev.value(negative), formatOf(negative)), -3);
  auto nearest = [](double v, int f) { return std::nearbyint(std::ldexp(v, f)); };
  EXPECT_EQ(mpz_get_si(ev.value(pi)), nearest(M_PI, 10));
  EXPECT_EQ(mpz_get_si(ev.value(pi2)), nearest(M_PI / 2, 11));
  EXPECT_EQ(mpz_get_si(ev.value(pi4)), nearest(M_PI / 4, 12));
  EXPECT_EQ(mpz_get_si(ev.value(oopi)), nearest(1 / M_PI, 13));
  EXPECT_EQ(mpz_get_si(ev.value(at)), nearest(std::atan(0.125), 19));
  // The leading one is on top.
  for (vorsk::Signal* s : {pi, pi2, pi4, oopi}) EXPECT_TRUE(mpz_tstbit(ev.value(s), 11)) << s->name();
}

} // namespace
