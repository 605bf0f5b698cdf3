// The fixed-point test kit's references: the grid roundings, the float
// rounding with ties away from zero and flushed underflow, the patterns of
// a format, the exact values and the errors in units.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "fxp_testkit.h"

namespace {

using namespace nomora_test;

TEST(NomoraFxPTestKit, GridRoundingsInEveryMode) {
  struct Row {
    mpq_class value;
    long even, away, zero, down;
  };
  const std::vector<Row> rows{
      {mpq_class(5, 2), 2, 3, 2, 2},     {mpq_class(-5, 2), -2, -3, -2, -3}, {mpq_class(7, 2), 4, 4, 3, 3},
      {mpq_class(9, 4), 2, 2, 2, 2},     {mpq_class(-9, 4), -2, -2, -2, -3}, {mpq_class(11, 4), 3, 3, 2, 2},
      {mpq_class(-11, 4), -3, -3, -2, -3}, {mpq_class(3), 3, 3, 3, 3},       {mpq_class(0), 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(roundToGrid(r.value, 0, Rounding::NearestEven), r.even) << r.value;
    EXPECT_EQ(roundToGrid(r.value, 0, Rounding::NearestAway), r.away) << r.value;
    EXPECT_EQ(roundToGrid(r.value, 0, Rounding::TowardZero), r.zero) << r.value;
    EXPECT_EQ(roundToGrid(r.value, 0, Rounding::Down), r.down) << r.value;
  }
  // The grid of 2^-3 and of 2^2.
  EXPECT_EQ(roundToGrid(mpq_class(5, 16), 3, Rounding::NearestAway), 3);
  EXPECT_EQ(roundToGrid(mpq_class(10), -2, Rounding::NearestAway), 3);
  EXPECT_EQ(roundToGrid(mpq_class(10), -2, Rounding::NearestEven), 2);
}

// Ties away from zero at the format's precision; a rounded value below the
// smallest normal number flushes to a signed zero, one beyond the largest
// finite number overflows; other values agree with the ties-to-even
// reference and with the machine's float.
TEST(NomoraFxPTestKit, FloatRoundingAwayAndFlushed) {
  // (4,3): 1 + 1/16 lies halfway between 1 and 1.125.
  EXPECT_EQ(mpz_get_ui(roundRationalAway(mpq_class(17, 16), false, 4, 3).get()), 0x39u);
  EXPECT_EQ(mpz_get_ui(roundRational(mpq_class(17, 16), false, 4, 3, false).get()), 0x38u);
  EXPECT_EQ(mpz_get_ui(roundRationalAway(mpq_class(-17, 16), false, 4, 3).get()), 0xB9u);
  // Smallest normal 2^-6; just below it rounds up to it, far below flushes.
  EXPECT_EQ(mpz_get_ui(roundRationalAway(mpq_class(255, 256 * 64), false, 4, 3).get()), 0x08u);
  EXPECT_EQ(mpz_get_ui(roundRationalAway(mpq_class(-1, 128), false, 4, 3).get()), 0x80u);
  EXPECT_EQ(mpz_get_ui(roundRationalAway(mpq_class(0), true, 4, 3).get()), 0x80u);
  // Largest finite 240; 248 is the tie with 256, away: infinity.
  EXPECT_EQ(mpz_get_ui(roundRationalAway(mpq_class(247), false, 4, 3).get()), 0x77u);
  EXPECT_EQ(mpz_get_ui(roundRationalAway(mpq_class(248), false, 4, 3).get()), 0x78u);
  EXPECT_EQ(mpz_get_ui(roundRationalAway(mpq_class(-1000), false, 4, 3).get()), 0xF8u);

  std::mt19937_64 random(5);
  for (int n = 0; n < 20000; ++n) {
    const long integer = static_cast<long>(random() >> 20) - (1l << 43);
    const int f = static_cast<int>(random() % 40);
    mpq_class v(integer);
    mpq_div_2exp(v.get_mpq_t(), v.get_mpq_t(), static_cast<mp_bitcnt_t>(f));
    const double d = std::ldexp(static_cast<double>(integer), -f);  // exact: 44 bits
    const float machine = static_cast<float>(d);
    const Pattern away = roundRationalAway(v, false, 8, 23);
    // Not a tie: the float below and above are not equally near.
    const float below = std::nextafter(machine, -INFINITY), above = std::nextafter(machine, INFINITY);
    const bool tie = std::abs(d - static_cast<double>(machine)) == std::abs(d - static_cast<double>(below)) ||
                     std::abs(d - static_cast<double>(machine)) == std::abs(d - static_cast<double>(above));
    if (!tie && std::fpclassify(machine) == FP_NORMAL) {
      EXPECT_EQ(floatOf(away), machine) << integer << " / 2^" << f;
    }
  }
}

TEST(NomoraFxPTestKit, PatternsAndValuesOfAFormat) {
  const Format s4 = Format::fixed(4, 1, true), u3 = Format::fixed(3, 0, false);
  std::vector<long> extremes;
  for (const Pattern& p : extremePatterns(s4)) extremes.push_back(mpz_get_si(p.get()));
  EXPECT_EQ(extremes, (std::vector<long>{0, 1, 7, 8, 2, 4, 15}));
  extremes.clear();
  for (const Pattern& p : extremePatterns(u3)) extremes.push_back(mpz_get_si(p.get()));
  EXPECT_EQ(extremes, (std::vector<long>{0, 1, 7, 2, 4}));
  EXPECT_EQ(everyPattern(u3).size(), 8u);
  EXPECT_EQ(fixedValue(Pattern(0b1001), s4), mpq_class(-7, 2));
  EXPECT_EQ(fixedValue(Pattern(0b0111), s4), mpq_class(7, 2));
  EXPECT_EQ(mpz_get_si(fixedPatternOf(-7, s4).get()), 0b1001);
  EXPECT_EQ(fixedMinInteger(s4), -8);
  EXPECT_EQ(fixedMaxInteger(u3), 7);
  EXPECT_EQ(clampToFormat(100, s4), 7);
  EXPECT_EQ(clampToFormat(-100, u3), 0);
  EXPECT_EQ(errorInUnits(Pattern(0b0011), s4, mpq_class(1)), mpq_class(1));
  const Vectors every = everyCombination({everyPattern(u3), {Pattern(1), Pattern(2)}});
  EXPECT_EQ(every.size(), 16u);
  EXPECT_EQ(mpz_get_si(every[9][0].get()), 1);
  EXPECT_EQ(mpz_get_si(every[9][1].get()), 2);
  // The extremes of both inputs, in every combination, before the seeded
  // patterns.
  const Vectors seeded = seededFixedVectors({s4, u3}, 10, 3);
  EXPECT_EQ(seeded.size(), 7u * 5u + 10u);
}

TEST(NomoraFxPTestKit, MPFRReferencesAreExactRationals) {
  const mpq_class half(1, 2);
  const mpq_class s = mpfrReference(mpfr_sin, half, 120);
  EXPECT_NEAR(s.get_d(), std::sin(0.5), 1e-16);
  // 120 bits: the rational has a power-of-two denominator of about 2^120.
  EXPECT_GE(mpz_sizeinbase(s.get_den_mpz_t(), 2), 119u);
  EXPECT_EQ(mpfrReference(mpfr_sin, mpq_class(0), 64), 0);
}

} // namespace
