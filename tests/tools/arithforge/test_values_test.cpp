// Test values: port kinds, packing against the machine's float and double,
// truncation and the out-of-range stop, round trips through the reverse
// reading, the fixed-point packer's rules, fitting, and the field printers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "arithforge_test_support.h"
#include "cmd_tools/test_values.h"

namespace {

using arithforge_test::Number;
using arithforge_test::Ports;
using arithforge_test::streamText;

// Reads a packed pattern as one machine word. mpz_get_ui keeps just the low bits that fit an
// unsigned long, so this works for a double's 64 bits or the 34 of an FPLib single, but an FPLib
// double (2 + 64 bits) would lose its exception code without notice.
std::uint64_t patternOf(const simulation::MPZ& bits) { return mpz_get_ui(bits.get()); }

// Sets the two switches these tests vary and leaves the remaining options at their defaults. With
// subnormals off, packing a value below the normal range ends the process instead of returning a
// pattern, so callers must choose the setting to suit the value.
TestingOptions optionsWith(bool subnormals, bool qnan = false) {
  TestingOptions t;
  t.subnormals = subnormals;
  t.qnan = qnan;
  return t;
}

TEST(ArithforgeValues, PortKinds) {
  Ports ports;
  const PortSpec fixed = ports.fixed("f", 8, 3, true);
  const PortSpec ieee = ports.ieee("x", 8, 23);
  const PortSpec lib = ports.fplib("l", 8, 23);
  EXPECT_TRUE(isFixedPoint(fixed));
  EXPECT_FALSE(isFloatingPoint(fixed));
  EXPECT_FALSE(isFixedPoint(ieee));
  EXPECT_TRUE(isFloatingPoint(ieee));
  // FPLib derives from FloatingPoint: a floating-point port, never "FPLib".
  EXPECT_TRUE(isFloatingPoint(lib));
  EXPECT_FALSE(isFixedPoint(lib));
  for (const PortSpec* p : {&fixed, &ieee, &lib}) EXPECT_FALSE(isFPLib(*p));
  // The FPLib format is still reachable through the port even though isFPLib answers false, so
  // code that needs the distinction has to ask for the cast, not the predicate.
  EXPECT_NE(lib.asFPLib(), nullptr);

  // A port without a format has no kind. Each predicate then exits with code 100 and its own name
  // in the message instead of answering false.
  const PortSpec none("n", nullptr);
  EXPECT_EXIT(isFixedPoint(none), ::testing::ExitedWithCode(100), "problem in isFixedPoint\\(\\)");
  EXPECT_EXIT(isFloatingPoint(none), ::testing::ExitedWithCode(100), "problem in isFloatingPoint\\(\\)");
  EXPECT_EXIT(isFPLib(none), ::testing::ExitedWithCode(100), "problem in isFPLib\\(\\)");
}

// Seeded random float and double patterns (NaNs aside) pack to the bits
// the machine stores, with subnormals; without them every pattern that is
// not subnormal still does.
TEST(ArithforgeValues, PackingAgreesWithTheMachine) {
  // The fixed seed makes a failing pattern come up again on the next run.
  std::mt19937_64 random(43);
  const vorsk::FloatingPoint single(8, 23), dbl(11, 52);
  const TestingOptions withSub = optionsWith(true), without = optionsWith(false);
  // 53 bits hold any double or float exactly, subnormals included, so the set calls below never
  // round and a mismatch can be put down to the packer.
  Number x(53);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t bits = random();
    // Clears the exponent field and keeps the sign and 52 fraction bits. A uniform draw has a zero
    // exponent just once in 2048, too rarely to exercise the subnormal path well.
    if (i % 5 == 0) bits &= 0x800FFFFFFFFFFFFFull;  // subnormal doubles
    double d;
    std::memcpy(&d, &bits, sizeof d);
    // The float reuses the low 32 bits of the same draw. The mask above touches the high word
    // alone, so these bits stay random in each round.
    std::uint32_t fbits = static_cast<std::uint32_t>(bits);
    if (i % 5 == 1) fbits &= 0x807FFFFFu;  // subnormal floats
    float f;
    std::memcpy(&f, &fbits, sizeof f);
    // NaNs are left out because the packer writes one fixed NaN pattern and drops the payload, so
    // their bits could not match.
    if (!std::isnan(d)) {
      mpfr_set_d(x, d, MPFR_RNDN);
      ASSERT_EQ(patternOf(packFloatingPointToMPZ(x, dbl, withSub, false)), bits) << d;
      // Subnormals must be kept from the second call: without the option the packer would stop the
      // whole test program, not just fail this assertion.
      if (std::fpclassify(d) != FP_SUBNORMAL) {
        ASSERT_EQ(patternOf(packFloatingPointToMPZ(x, dbl, without, false)), bits);
      }
    }
    if (!std::isnan(f)) {
      mpfr_set_flt(x, f, MPFR_RNDN);
      ASSERT_EQ(patternOf(packFloatingPointToMPZ(x, single, withSub, false)), fbits) << f;
      if (std::fpclassify(f) != FP_SUBNORMAL) {
        ASSERT_EQ(patternOf(packFloatingPointToMPZ(x, single, without, false)), fbits);
      }
    }
  }
  // The special classes: signed zeros and infinities, the extremes.
  for (float f : {0.0f, -0.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::max(), std::numeric_limits<float>::min(),
                  std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min()}) {
    std::uint32_t fbits;
    std::memcpy(&fbits, &f, sizeof fbits);
    mpfr_set_flt(x, f, MPFR_RNDN);
    // Subnormals have to be on here, since denorm_min is 2^-149, below the smallest normal
    // exponent of -126.
    EXPECT_EQ(patternOf(packFloatingPointToMPZ(x, single, withSub, false)), fbits) << f;
  }
}

// NaN: exponent all ones, sign 0, fraction 1 or (quiet) 2^(wF-1); FPLib
// puts the exception code on top: 00 zero, 01 finite, 10 infinity, 11 NaN.
TEST(ArithforgeValues, SpecialPatternsAndExceptionCodes) {
  const vorsk::FloatingPoint single(8, 23);
  // 24 bits are wF + 1, the hidden bit and the fraction of a single.
  Number x(24);
  mpfr_set_nan(x);
  // The NaN is made negative on purpose: the expected patterns have sign 0, which shows that the
  // packer ignores the sign of a NaN.
  mpfr_setsign(x, x, 1, MPFR_RNDN);
  EXPECT_EQ(patternOf(packFloatingPointToMPZ(x, single, optionsWith(false), false)), 0x7F800001u);
  EXPECT_EQ(patternOf(packFloatingPointToMPZ(x, single, optionsWith(false, true), false)), 0x7FC00000u);
  // The code sits directly above the 32 bits of the IEEE pattern, hence the shift by 32; the lower
  // part is the same NaN as without FPLib.
  EXPECT_EQ(patternOf(packFPLibToMPZ(x, single, optionsWith(false))), (3ull << 32) | 0x7F800001u);
  mpfr_set_inf(x, -1);
  EXPECT_EQ(patternOf(packFPLibToMPZ(x, single, optionsWith(false))), (2ull << 32) | 0xFF800000u);
  mpfr_set_zero(x, -1);
  EXPECT_EQ(patternOf(packFloatingPointToMPZ(x, single, optionsWith(false), false)), 0x80000000u);
  // The code of a zero is 00, so the FPLib pattern equals the IEEE one and the sign bit still
  // marks the negative zero.
  EXPECT_EQ(patternOf(packFPLibToMPZ(x, single, optionsWith(false))), 0x80000000u);
  mpfr_set_d(x, -1.5, MPFR_RNDN);
  // -1.5 has sign 1, biased exponent 127 and top fraction bit 1, which gives BFC00000 under code
  // 01.
  EXPECT_EQ(patternOf(packFPLibToMPZ(x, single, optionsWith(false))), (1ull << 32) | 0xBFC00000u);
}

// A value with wF + 5 significant bits is cut toward zero, never rounded,
// normal and subnormal.
TEST(ArithforgeValues, PackingTruncates) {
  const vorsk::FloatingPoint single(8, 23);
  // 1 + 31 * 2^-28 spans the bits 2^0 to 2^-28, exactly 29 of them. With less precision the
  // addition below would itself round up to 1 + 2^-23 and the test would no longer see the
  // packer's truncation.
  Number x(29);
  // 1 + 31 * 2^-28 rounds to 1 + 2^-23 but truncates to 1.
  mpfr_set_ui_2exp(x, 31, -28, MPFR_RNDN);
  mpfr_add_ui(x, x, 1, MPFR_RNDN);
  EXPECT_EQ(patternOf(packFloatingPointToMPZ(x, single, optionsWith(false), false)), 0x3F800000u);
  mpfr_neg(x, x, MPFR_RNDN);
  // The cut works on the magnitude: rounding down would have given BF800001 for the negative
  // value.
  EXPECT_EQ(patternOf(packFloatingPointToMPZ(x, single, optionsWith(false), false)), 0xBF800000u);
  // 1.96875 * 2^-149 is truncated to the smallest subnormal.
  mpfr_set_ui_2exp(x, 63, -154, MPFR_RNDN);
  // The leading bit is at 2^-149, the last place of the format, so one bit is left and the other
  // five are dropped; rounding to nearest would give 2.
  EXPECT_EQ(patternOf(packFloatingPointToMPZ(x, single, optionsWith(true), false)), 1u);
  // 2^-149 * (3 - 2^-4) (the subnormal 3 minus a sliver) gives 2.
  mpfr_set_ui_2exp(x, 47, -153, MPFR_RNDN);
  // 47 / 16 = 2.9375 steps of 2^-149. The leading bit is one place higher than before, so two bits
  // survive and the result is 2, not 3.
  EXPECT_EQ(patternOf(packFloatingPointToMPZ(x, single, optionsWith(true), false)), 2u);
}

// A regular value outside the format's exponents stops the process with
// the exponent line on standard output (sent to the error stream here so
// the death test sees it).
TEST(ArithforgeValues, OutOfRangeValuesStop) {
  const vorsk::FloatingPoint single(8, 23);
  Number x(24);
  mpfr_set_ui_2exp(x, 1, -149, MPFR_RNDN);
  // The same value packs when subnormals are on, so the exit below comes from the option and not
  // from the number.
  EXPECT_EQ(patternOf(packFloatingPointToMPZ(x, single, optionsWith(true), false)), 1u);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        packFloatingPointToMPZ(x, single, optionsWith(false), false);
      },
      ::testing::ExitedWithCode(100),
      "minExp=-126, currentExponent-149, maxExponent=127 \n(.|\n)*packFloatingPointToMPZ input is out of FP range");
  // Half the smallest subnormal is an error too, not a truncation to zero: the range check uses
  // the exponent of the value, and the lower limit with subnormals is -126 - 23 = -149.
  mpfr_set_ui_2exp(x, 1, -150, MPFR_RNDN);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        packFloatingPointToMPZ(x, single, optionsWith(true), false);
      },
      ::testing::ExitedWithCode(100), "minExp=-149, currentExponent-150, maxExponent=127 \n");
  // 2^128 is the first power of two above the largest exponent, 127. Overflow stops as well and
  // does not become an infinity; fitToFloatingPoint is what turns such values into infinities.
  mpfr_set_ui_2exp(x, 1, 128, MPFR_RNDN);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        packFloatingPointToMPZ(x, single, optionsWith(true), false);
      },
      ::testing::ExitedWithCode(100), "minExp=-149, currentExponent128, maxExponent=127 \n(.|\n)*assertCondition");
}

// Every pattern of small formats read by bitsToValue and packed again gives
// itself back, except subnormal patterns (signed zeros) and NaNs (the
// canonical NaN).
TEST(ArithforgeValues, FloatingPointRoundTrips) {
  // The formats have 6, 8 and 8 bits, small enough to go through all their patterns.
  for (auto [wE, wF] : {std::pair{3, 2}, std::pair{4, 3}, std::pair{5, 2}}) {
    const vorsk::FloatingPoint format(static_cast<unsigned>(wE), static_cast<unsigned>(wF));
    for (bool subnormals : {false, true}) {
      const TestingOptions t = optionsWith(subnormals);
      const std::uint64_t fracMask = (1u << wF) - 1, expOnes = (1u << wE) - 1;
      for (std::uint64_t r = 0; r < (1u << (wE + wF + 1)); ++r) {
        NumValue in;
        mpz_set_ui(in.bits, r);
        in.flag = 0;
        NumValue v = bitsToValue(in, &format);
        // wF + 1 bits hold the hidden bit and the fraction, so reading a pattern loses nothing.
        ASSERT_EQ(mpfr_get_prec(v.fp), wF + 1);
        const std::uint64_t frac = r & fracMask, exp = (r >> wF) & expOnes, sign = r >> (wE + wF);
        std::uint64_t want = r;
        // The reader gives a signed zero for exponent field 0 whatever the fraction, so the
        // expectation is the same for both subnormal settings. At (3,2) the pattern 100011 comes
        // back as 100000.
        if (exp == 0) want = sign << (wE + wF);
        // At (3,2) the NaN patterns 29 to 31 and 61 to 63 all come back as 29: exponent 111,
        // fraction 01, sign 0. The infinities have fraction 0 and come back unchanged.
        if (exp == expOnes && frac != 0) want = (expOnes << wF) | 1;
        ASSERT_EQ(patternOf(packFloatingPointToMPZ(v.fp, format, t, false)), want) << wE << "," << wF << " " << r;
        // bitsToValue allocates the number and the caller has to release it, here once per
        // pattern.
        NumValue::releaseMPFR(v.fp);
      }
    }
  }
}

TEST(ArithforgeValues, FixedPointRoundTrips) {
  for (int w = 1; w <= 6; ++w)
    for (int f : {-2, 0, 3, 8})
      for (bool sign : {false, true}) {
        // f may be negative or larger than w: at f = -2 the lowest bit weighs 4, and at f = 8 all
        // these widths lie wholly below the point.
        const vorsk::FixedPoint format(w, f, sign);
        for (unsigned long r = 0; r < (1ul << w); ++r) {
          NumValue in;
          mpz_set_ui(in.bits, r);
          in.flag = 1;
          NumValue v = bitsToValue(in, &format);
          ASSERT_EQ(v.flag, 1);
          ASSERT_EQ(v.spare, 0);
          // The value itself: the pattern as two's complement, over 2^f.
          const long signedValue = sign && (r >> (w - 1)) ? static_cast<long>(r) - (1l << w) : static_cast<long>(r);
          ASSERT_EQ(mpfr_cmp_si_2exp(v.fp, signedValue, -f), 0) << w << " " << f << " " << r;
          ASSERT_EQ(patternOf(packFixedPointToMPZ(v.fp, format)), r) << w << " " << f << " " << sign << " " << r;
          NumValue::releaseMPFR(v.fp);
        }
      }
  NumValue in;
  // A null format yields no number and flag 0, although the default-built input carries flag 2, so
  // the flag is not simply passed on in this case.
  NumValue other = bitsToValue(in, nullptr);
  EXPECT_EQ(other.fp, nullptr);
  EXPECT_EQ(other.flag, 0);
}

TEST(ArithforgeValues, FixedPointPackingRules) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    int w, f;
    bool sign;
    double value;
    unsigned long pattern;
  };
  // Finite values are scaled by 2^f before the cut: 2.75 at f = 1 is 5.5 and gives 5, and 13 at f
  // = -2 is 3.25 and gives 3. A signed 200 still fits in 8 unsigned bits and passes as it is,
  // while 300 exceeds 255 and saturates.
  const Row rows[] = {
      {8, 0, true, 200, 200},      // above the signed maximum: the low bits (-56)
      {8, 0, true, 300, 255},      // above 2^w - 1: all ones
      {8, 0, true, -1, 255},       {8, 0, true, -128, 128},
      {8, 0, true, -inf, 255},     // -inf: all ones in a signed format
      {8, 0, true, inf, 0},        {8, 0, true, NAN, 0},
      {8, 1, true, 2.75, 5},       // truncated toward zero
      {8, 1, true, -2.75, 251},    // -5 in 8 bits
      {8, 0, false, -1, 0},        // every negative value is 0 unsigned
      {8, 0, false, -inf, 0},      {8, 0, false, inf, 0},
      {8, 0, false, 5.9, 5},       {4, -2, false, 13, 3},
      {6, 8, true, -0.0, 0},
  };
  for (const Row& row : rows) {
    const vorsk::FixedPoint format(row.w, row.f, row.sign);
    Number x(row.value, 53);
    EXPECT_EQ(patternOf(packFixedPointToMPZ(x, format)), row.pattern) << row.value;
  }
  const vorsk::FixedPoint signed8(8, 0, true);
  // Large positive values saturate, but -300 has no 8-bit two's complement pattern and ends the
  // process with code 100.
  Number tooNegative(-300.0, 53);
  EXPECT_EXIT(packFixedPointToMPZ(tooNegative, signed8), ::testing::ExitedWithCode(100),
              "packFixedPointToMPZ: ERROR: result is negative");
}

// fitToFloatingPoint at the exact underflow and overflow exponents, IEEE
// and FPLib, with and without subnormals.
TEST(ArithforgeValues, FittingToFloatingPoint) {
  const vorsk::FloatingPoint ieee(8, 23);
  const vorsk::FPLib lib(8, 23);
  struct Row {
    bool fplib, subnormals;
    long exponent;  // of the value 2^exponent * 1.5
    enum { KEPT, ZERO, INF } result;
  };
  // Limits go by the exponent alone. At -150 in IEEE the value is 0.75 of the smallest subnormal,
  // yet it becomes zero instead of rounding up. FPLib reaches one exponent further at both ends,
  // -127 and 128, as its exception code frees the all-zeros and all-ones exponent fields.
  const Row rows[] = {
      {false, false, -126, Row::KEPT}, {false, false, -127, Row::ZERO}, {false, true, -149, Row::KEPT},
      {false, true, -150, Row::ZERO},  {true, false, -127, Row::KEPT},  {true, false, -128, Row::ZERO},
      {true, true, -150, Row::KEPT},   {true, true, -151, Row::ZERO},   {false, false, 127, Row::KEPT},
      {false, true, 128, Row::INF},    {true, false, 128, Row::KEPT},   {true, true, 129, Row::INF},
  };
  for (const Row& row : rows) {
    // Both signs are run because a value that turns into zero or infinity must keep its sign,
    // which the signbit check below verifies.
    for (double sign : {1.0, -1.0}) {
      NumValue in = arithforge_test::heapValue(1.5 * sign, 60, row.exponent);
      in.flag = 1;
      NumValue out = fitToFloatingPoint(in, row.fplib ? lib : ieee, row.subnormals, true);
      ASSERT_EQ(mpfr_get_prec(out.fp), 24);
      EXPECT_EQ(out.flag, 1);
      EXPECT_EQ(out.spare, 0);
      EXPECT_EQ(mpfr_signbit(out.fp) != 0, sign < 0);
      switch (row.result) {
      // The result must equal the input exactly: 1.5 needs two bits, so rounding to 24 bits cannot
      // change it.
      case Row::KEPT: EXPECT_TRUE(mpfr_equal_p(out.fp, in.fp)) << row.exponent; break;
      case Row::ZERO: EXPECT_TRUE(mpfr_zero_p(out.fp)) << row.exponent; break;
      case Row::INF: EXPECT_TRUE(mpfr_inf_p(out.fp)) << row.exponent; break;
      }
      // The result is a number of its own, separate from the input, so both are released.
      NumValue::releaseMPFR(out.fp);
      NumValue::releaseMPFR(in.fp);
    }
  }
  // Rounded to nearest at wF + 1 bits; in the subnormal range the full 24
  // bits stay (no rounding to the subnormal grid).
  NumValue tie = arithforge_test::heapValue(1.0 + std::ldexp(1.0, -24) + std::ldexp(1.0, -30), 60);
  // The input lies 2^-30 above the midpoint between 1 and 1 + 2^-23, so rounding to nearest goes
  // up. Truncation would give 1.
  NumValue rounded = fitToFloatingPoint(tie, ieee, false, false);
  EXPECT_EQ(mpfr_cmp_d(rounded.fp, 1.0 + std::ldexp(1.0, -23)), 0);
  // The last bit of this value is at 2^-163, far below the subnormal step of 2^-149. It has to
  // survive fitting; the cut to the step happens later, in packFloatingPointToMPZ.
  NumValue tiny = arithforge_test::heapValue(1.0 + std::ldexp(1.0, -23), 60, -140);
  NumValue kept = fitToFloatingPoint(tiny, ieee, true, true);
  EXPECT_TRUE(mpfr_equal_p(kept.fp, tiny.fp));
  // No number: bits, flag and spare copied.
  NumValue empty;
  mpz_set_ui(empty.bits, 7);
  NumValue copied = fitToFloatingPoint(empty, ieee, true, false);
  EXPECT_EQ(copied.fp, nullptr);
  EXPECT_EQ(mpz_get_ui(copied.bits), 7u);
  EXPECT_EQ(copied.flag, 2);
  for (mpfr_ptr p : {rounded.fp, tiny.fp, kept.fp}) NumValue::releaseMPFR(p);
}

TEST(ArithforgeValues, SaturatingToFixedPoint) {
  const double inf = std::numeric_limits<double>::infinity();
  const vorsk::FixedPoint s(8, 2, true), u(8, 2, false);
  struct Row {
    const vorsk::FixedPoint* format;
    double in, out;
  };
  // The limits are 127/4 = 31.75 and -128/4 = -32 signed, 255/4 = 63.75 unsigned. Negative
  // infinity goes to the maximum, unlike the finite -40, which goes to the minimum. 7.125 is no
  // multiple of 1/4 and still comes back unchanged: values in range are not rounded to the
  // format's step.
  const Row rows[] = {{&s, -inf, 31.75}, {&s, inf, 31.75},  {&s, NAN, 31.75}, {&s, 40, 31.75}, {&s, -40, -32},
                      {&s, -1.25, -1.25},  {&u, -inf, 63.75}, {&u, -0.5, 0},    {&u, 63.8, 63.75}, {&u, 7.125, 7.125}};
  for (const Row& row : rows) {
    NumValue in = arithforge_test::heapValue(row.in, 40);
    NumValue out = saturateToFixedPoint(in, *row.format, false);
    // The result keeps the precision of the input instead of taking the width of the format.
    EXPECT_EQ(mpfr_get_prec(out.fp), 40);
    EXPECT_EQ(mpfr_cmp_d(out.fp, row.out), 0) << row.in;
    NumValue::releaseMPFR(out.fp);
  }
}

TEST(ArithforgeValues, SmallestAndLargestValues) {
  struct Row {
    int wE, wF;
    bool fplib, subnormals;
    long smallestExp;
    double largestTimes;  // largest / 2^emax
  };
  // IEEE's largest value is (2 - 2^-wF) * 2^emax; FPLib's is twice that, since it has one more
  // exponent on top. With subnormals the IEEE minimum drops by wF, as in -14 - 10 = -24 at (5,10),
  // while FPLib's stays at -127 under either setting.
  const Row rows[] = {{8, 23, false, false, -126, 2 - std::ldexp(1, -23)}, {8, 23, false, true, -149, 2 - std::ldexp(1, -23)},
                      {8, 23, true, false, -127, 4 - std::ldexp(1, -22)},  {8, 23, true, true, -127, 4 - std::ldexp(1, -22)},
                      {5, 10, false, false, -14, 2 - std::ldexp(1, -10)},  {5, 10, false, true, -24, 2 - std::ldexp(1, -10)},
                      {3, 2, false, true, -4, 1.75},                       {11, 52, false, true, -1074, 2 - std::ldexp(1, -52)}};
  for (const Row& row : rows) {
    mpfr_ptr small = smallestFloatingPoint(row.wE, row.wF, row.fplib, row.subnormals);
    mpfr_ptr large = largestFloatingPoint(row.wE, row.wF, row.fplib);
    EXPECT_EQ(mpfr_get_prec(small), row.wF + 1);
    EXPECT_EQ(mpfr_cmp_si_2exp(small, 1, row.smallestExp), 0) << row.wE << "," << row.wF;
    // emax equals the bias, 2^(wE-1) - 1: 127 for wE = 8 and 3 for wE = 3.
    const long emax = (1l << (row.wE - 1)) - 1;
    // 60 bits take the table's double unchanged, and scaling by a power of two is exact, so the
    // comparison can ask for equality.
    Number want(row.largestTimes, 60);
    mpfr_mul_2si(want, want, emax, MPFR_RNDN);
    EXPECT_TRUE(mpfr_equal_p(large, want)) << row.wE << "," << row.wF;
    NumValue::releaseMPFR(small);
    NumValue::releaseMPFR(large);
  }
}

TEST(ArithforgeValues, FieldPrinters) {
  struct IntRow {
    std::uint64_t v;
    unsigned width;
    int type;
    const char* text;
  };
  // Type 0 is binary and saturates: 256 needs nine bits and prints as eight ones, not as its low
  // bits. Type 1 is hexadecimal and type 2 signed decimal, both free of that limit, so 300 shows
  // as 12C and an all-ones word as -1. The unknown type 7 falls back to binary.
  const IntRow ints[] = {{300, 8, 0, " 11111111 "}, {256, 8, 0, " 11111111 "}, {255, 8, 0, " 11111111 "},
                         {5, 8, 0, " 00000101 "},   {1, 1, 0, " 1 "},           {0, 8, 7, " 00000000 "},
                         {300, 8, 1, " 0000012C "}, {10, 8, 1, " 0000000A "},   {10, 8, 2, " 10 "},
                         {static_cast<std::uint64_t>(-1), 1, 0, " 1 "},        {static_cast<std::uint64_t>(-1), 1, 2, " -1 "}};
  for (const IntRow& row : ints)
    EXPECT_EQ(streamText([&](std::FILE* f) { printIntField(f, row.v, row.width, row.type); }), row.text)
        << row.v << " " << row.type;

  struct MpzRow {
    long v;
    unsigned width;
    int type, flag;
    const char* text;
  };
  // Types differ from those of printIntField: 1 is octal (10 prints as 12) and 3 is binary without
  // padding. Type 0 keeps the low bits instead of saturating, so 19 = 10011 in four bits prints
  // 0011, and -1 prints as two's complement. Flag 1 turns the binary field into dashes but leaves
  // the octal one alone.
  const MpzRow values[] = {{-1, 3, 0, 0, " 111 "},  {5, 5, 0, 0, " 00101 "}, {5, 5, 0, 1, " ----- "},
                           {19, 4, 0, 0, " 0011 "}, {10, 5, 1, 0, " 12 "},     {10, 5, 2, 0, " 10 "},
                           {10, 5, 3, 0, " 1010 "}, {1, 5, 5, 0, " 1 "},       {0, 3, 1, 1, " 0 "}};
  for (const MpzRow& row : values)
    EXPECT_EQ(streamText([&](std::FILE* f) { printMPZField(f, simulation::MPZ(row.v), row.width, row.type, row.flag); }),
              row.text)
        << row.v << " " << row.type;
  // The string form has no blanks around it, unlike the printed fields, and follows the same rule
  // for the flag.
  EXPECT_EQ(mpzToBitString(simulation::MPZ(6), 4, 0), "0110");
  EXPECT_EQ(mpzToBitString(simulation::MPZ(6), 4, 1), "----");
  // A record whose flag was never set (a default-built one) cannot be printed.
  EXPECT_EXIT(streamText([](std::FILE* f) { printMPZField(f, simulation::MPZ(1), 4, 0, NumValue().flag); }),
              ::testing::ExitedWithCode(100), "flag is neither 0 \\(a value\\) nor 1");
}

} // namespace
