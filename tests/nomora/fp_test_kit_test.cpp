// The test kit of the floating-point cores checked on its own: the rational
// reference against the machine's float and double arithmetic, the recoding
// of IEEE encodings to FPLib operands, the special classes and the bit
// conversions.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "fp_test_kit.h"

namespace {

using namespace nomora_test;

// Products and quotients of floats and doubles, exact as rationals and
// rounded once, equal the machine's (IEEE arithmetic, with subnormals).
TEST(FPTestKit, RationalReferenceIsTheMachinesRounding) {
  std::mt19937_64 random(31);
  std::size_t subnormals = 0;
  for (int n = 0; n < 20000; ++n) {
    const float a = floatOf(static_cast<std::uint32_t>(random()));
    // Operands near each other's inverse reach the subnormal range.
    const float b = (n % 3 == 0) ? std::ldexp(1.0f / a, -120 - static_cast<int>(random() % 30))
                                 : floatOf(static_cast<std::uint32_t>(random()));
    if (!std::isfinite(a) || !std::isfinite(b) || b == 0) continue;
    bool za = false, zb = false;
    const mpq_class qa = valueOf(patternOf(a), 8, 23, true, &za);
    const mpq_class qb = valueOf(patternOf(b), 8, 23, true, &zb);
    const Pattern product = roundRational(qa * qb, za != zb, 8, 23, true);
    ASSERT_EQ(mpz_cmp(product.get(), patternOf(a * b).get()), 0) << a << " * " << b;
    const Pattern quotient = roundRational(qa / qb, za != zb, 8, 23, true);
    ASSERT_EQ(mpz_cmp(quotient.get(), patternOf(a / b).get()), 0) << a << " / " << b;
    if (isSubnormal(product, 8, 23)) ++subnormals;
  }
  EXPECT_GT(subnormals, 100u);
  for (int n = 0; n < 20000; ++n) {
    const double a = doubleOf(static_cast<std::uint64_t>(random()));
    const double b = doubleOf(static_cast<std::uint64_t>(random()));
    if (!std::isfinite(a) || !std::isfinite(b) || b == 0) continue;
    const mpq_class qa = valueOf(patternOf(a), 11, 52, true);
    const mpq_class qb = valueOf(patternOf(b), 11, 52, true);
    ASSERT_EQ(mpz_cmp(roundRational(qa / qb, false, 11, 52, true).get(), patternOf(a / b).get()), 0) << a << " / " << b;
  }
}

// Without subnormals a value is rounded to the normal grid first: just
// below the smallest normal number it may round up to it; below that it is
// a zero of its sign.
TEST(FPTestKit, RationalReferenceWithoutSubnormals) {
  const mpq_class minNormal = valueOf(ieeePattern(5, 10, false, 1, 0), 5, 10, true);
  mpq_class ulpBelow = minNormal;
  mpq_div_2exp(ulpBelow.get_mpq_t(), ulpBelow.get_mpq_t(), 12);  // a quarter unit of the normal grid
  EXPECT_EQ(mpz_cmp(roundRational(minNormal - ulpBelow, false, 5, 10, false).get(), ieeePattern(5, 10, false, 1, 0).get()), 0);
  EXPECT_EQ(mpz_cmp(roundRational(-minNormal / 2, false, 5, 10, false).get(), ieeePattern(5, 10, true, 0, 0).get()), 0);
  EXPECT_EQ(mpz_cmp(roundRational(minNormal / 2, false, 5, 10, true).get(), ieeePattern(5, 10, false, 0, 512).get()), 0);
  EXPECT_EQ(mpz_cmp(roundRational(mpq_class(0), true, 5, 10, true).get(), ieeePattern(5, 10, true, 0, 0).get()), 0);
  // Overflow: the largest finite number's half unit above rounds to infinity.
  EXPECT_EQ(mpz_cmp(roundRational(mpq_class(65520), false, 5, 10, false).get(), infinity(5, 10, false).get()), 0);
  EXPECT_EQ(mpz_cmp(roundRational(mpq_class(65519), false, 5, 10, false).get(), ieeePattern(5, 10, false, 30, 1023).get()), 0);
}

TEST(FPTestKit, RecodingAndSpecialClasses) {
  struct Case {
    Pattern ieee;
    unsigned long code;
  };
  const std::vector<Case> cases{{ieeePattern(5, 10, true, 0, 0), 0},  {ieeePattern(5, 10, false, 0, 7), 0},
                                {ieeePattern(5, 10, false, 15, 9), 1}, {infinity(5, 10, true), 2},
                                {ieeePattern(5, 10, true, 31, 3), 3}};
  for (const Case& c : cases) {
    const Pattern r = recodeToFPLib(c.ieee, 5, 10);
    mpz_class code, fields;
    mpz_fdiv_q_2exp(code.get_mpz_t(), r.get(), 16);
    mpz_fdiv_r_2exp(fields.get_mpz_t(), r.get(), 16);
    EXPECT_EQ(code.get_ui(), c.code);
    EXPECT_EQ(mpz_cmp(fields.get_mpz_t(), c.ieee.get()), 0);
  }
  // The further classes: both signs of one, of the largest finite number and
  // its neighbours, NaNs of both signs with more than one payload.
  const std::vector<Pattern> further = furtherSpecialPatterns(8, 23);
  auto has = [&](float v) {
    for (const Pattern& p : further)
      if (mpz_cmp(p.get(), patternOf(v).get()) == 0) return true;
    return false;
  };
  const float maxf = std::numeric_limits<float>::max();
  for (float v : {1.0f, -1.0f, maxf, -maxf, std::nextafter(maxf, 0.0f), -std::nextafter(maxf, 0.0f), 0x1p-126f,
                  0x1p127f, 1.9999999f, -std::numeric_limits<float>::denorm_min()})
    EXPECT_TRUE(has(v)) << v;
  int nans[2] = {0, 0};
  for (const Pattern& p : further)
    if (isNaN(p, 8, 23)) ++nans[fieldsOf(p, 8, 23).negative ? 1 : 0];
  EXPECT_GE(nans[0], 3);
  EXPECT_GE(nans[1], 3);
  // Bit conversions.
  EXPECT_EQ(bitsOf(-2.0f), 0xC0000000u);
  EXPECT_EQ(bitsOf(1.0), 0x3FF0000000000000ull);
  EXPECT_EQ(doubleOf(patternOf(-0.1)), -0.1);
  EXPECT_EQ(floatOf(patternOf(3.5f)), 3.5f);
}

} // namespace
