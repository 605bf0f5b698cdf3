/*
 * Checks the 64-bit, GMP and MPFR arithmetic helpers against tables of hand-worked results, and
 * the carry forms also against exact GMP sums of seeded random operands. Results of the
 * wrap-around helpers are expected sign-extended, so an 8-bit 128 appears as -128 in the expected
 * columns. Tests that provoke restrictions install a RecordingHandler first, so the call returns
 * and both the report and the fallback value can be checked; the death test leaves it out and
 * expects the process to end. The fixed-point tables go through the helper fxp, which reads each
 * MPFR result and then releases it.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "recording_handler.h"
#include "simulation/amath.h"
#include "simulation/amath_mpfr.h"

namespace simulation {
namespace {

constexpr SINT kMin64 = std::numeric_limits<SINT>::min();
constexpr SINT kMax64 = std::numeric_limits<SINT>::max();

TEST(Pow2Tables, EntriesArePowersAndMasks) {
  // The expected values are built unsigned because bit 63 is the sign bit of SINT: entry 63
  // becomes the minimum. For i = 3 the pair is 8 and the mask 7.
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(static_cast<std::uint64_t>(s_pow2[i]), std::uint64_t{1} << i) << i;
    EXPECT_EQ(s_pow2mask[i], static_cast<SINT>((std::uint64_t{1} << i) - 1)) << i;
  }
  EXPECT_EQ(s_pow2[63], kMin64);
  // The mask table has one entry more than the loop covers. Index 64 is all ones, read as -1, so a
  // full-width mask needs no shift by 64, which C++ leaves undefined.
  EXPECT_EQ(s_pow2mask[64], -1);
}

TEST(Pow2, SixtyFourBitFormWrapsTheShiftCountAndMpzFormIsExact) {
  EXPECT_EQ(pow2(0u), 1);
  EXPECT_EQ(pow2(10u), 1024);
  EXPECT_EQ(pow2(63u), kMin64);
  EXPECT_EQ(pow2(64u), 1); // only the low six bits of n count
  EXPECT_EQ(pow2(65u), 2);
  SINT out = 0;
  // 70 mod 64 is 6, and 2^6 is 64: the form with an output argument wraps the count in the same
  // way.
  pow2(out, 70u);
  EXPECT_EQ(out, 64);

  MPZ z;
  pow2(z, 64u);
  // A length of 65 bits with the lowest set bit at position 64 leaves room for one bit only, so
  // the two checks together pin the value to exactly 2^64.
  EXPECT_EQ(mpz_sizeinbase(z.value, 2), 65u);
  EXPECT_EQ(mpz_scan1(z.value, 0), 64u);
  pow2(z, 200u);
  EXPECT_EQ(mpz_popcount(z.value), 1u);
  EXPECT_EQ(mpz_scan1(z.value, 0), 200u);
}

TEST(IsPow2, OnlyPositiveSingleBitValues) {
  EXPECT_TRUE(IsPow2(1));
  EXPECT_TRUE(IsPow2(1024));
  EXPECT_TRUE(IsPow2(SINT{1} << 62));
  EXPECT_FALSE(IsPow2(0));
  EXPECT_FALSE(IsPow2(6));
  EXPECT_FALSE(IsPow2(-4));
  // The minimum has a single bit set but is negative, so a test that merely counts bits would
  // wrongly accept it.
  EXPECT_FALSE(IsPow2(kMin64));
}

TEST(BitsForValue, SixtyFourBitAndMpzFormsOnATable) {
  // The two forms count differently. The 64-bit form gives 0 for zero and for the negative rows,
  // while the MPZ form gives at least 1 and measures negatives with their sign bit: -128 fits 8
  // bits, -129 needs 9.
  struct Case {
    SINT v;
    unsigned bits64;
    unsigned bitsMpz;
  };
  const Case cases[] = {
      {0, 0, 1},       {1, 1, 1},        {2, 2, 2},          {3, 2, 2},        {255, 8, 8},
      {256, 9, 9},     {-1, 0, 2},       {-2, 0, 2},         {-3, 0, 3},       {-128, 0, 8},
      {-129, 0, 9},    {kMax64, 63, 63}, {kMin64, 0, 64},    {SINT{1} << 40, 41, 41},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bitsForValue(c.v), c.bits64) << c.v;
    MPZ z(c.v);
    EXPECT_EQ(bitsForValue(z), c.bitsMpz) << c.v;
    EXPECT_EQ(bitsForValue(z.value), c.bitsMpz) << c.v; // raw mpz_t argument
  }
  EXPECT_EQ(bitsForValue(0), 0u); // a literal 0 picks the 64-bit form
  // Beyond 64 bits: -2^100 needs 101 bits, 2^100 needs 101 + 1.
  MPZ big;
  pow2(big, 100u);
  EXPECT_EQ(bitsForValue(big), 101u);
  mpz_neg(big.value, big.value);
  EXPECT_EQ(bitsForValue(big), 101u);
  // This makes the value -2^100 - 1, one below the lowest number that 101 bits hold in two's
  // complement, so the count moves on to 102.
  mpz_sub_ui(big.value, big.value, 1);
  EXPECT_EQ(bitsForValue(big), 102u);
}

TEST(BitsForAddr, AddressWidthForLocationCounts) {
  // The width is the smallest b with 2^b >= n, not the bit length of n: 8 locations have addresses
  // 0 to 7 and need 3 bits, 9 need 4. A single location needs no address bits, and zero or
  // negative counts give 0 too.
  const std::pair<SINT, unsigned> cases[] = {{kMin64, 0}, {-5, 0}, {0, 0}, {1, 0}, {2, 1},
                                             {3, 2},      {4, 2},  {5, 3}, {8, 3}, {9, 4},
                                             {1024, 10},  {1025, 11}, {kMax64, 63}};
  for (const auto& [n, bits] : cases)
    EXPECT_EQ(bitsForAddr(n), bits) << n;
}

TEST(AMInitVal, TruncatesTowardZeroAndMapsOutOfRangeToMinimum) {
  EXPECT_EQ(AMInitVal(2.9), 2);
  EXPECT_EQ(AMInitVal(-2.9), -2);
  EXPECT_EQ(AMInitVal(-9223372036854775808.0), kMin64);
  // This is 2^63 - 1024, the largest double below 2^63, so this check and the next sit on either
  // side of the upper limit.
  EXPECT_EQ(AMInitVal(9223372036854774784.0), 9223372036854774784LL);
  EXPECT_EQ(AMInitVal(9223372036854775808.0), kMin64);
  EXPECT_EQ(AMInitVal(1e300), kMin64);
  EXPECT_EQ(AMInitVal(-std::numeric_limits<double>::infinity()), kMin64);
  // NaN compares false with both limits, so a check for too large or too small alone would let it
  // reach the cast, whose result C++ leaves undefined.
  EXPECT_EQ(AMInitVal(std::nan("")), kMin64);
}

TEST(WrapAround, AddSubtractMaskAndShiftTable) {
  struct Case {
    // The calls run while the table is being initialised, so the row keeps the text of its call;
    // without it a failure would show two bare numbers.
    const char* what;
    SINT got, expected;
  };
  const SINT v = 0x123456789abcdefLL;
  // Sums wrap to the width and are sign-extended: 3 + 4 in 3 bits is 111, read as -1. A negative
  // count shifts left: 3 by -6 is 192, which in 8 bits reads as -64. A logical right shift works
  // on the bare pattern, so -128 is 0x80 and 0x80 >> 3 is 16, while the arithmetic shift gives
  // -16. Counts that reach the width give 0, or -1 for an arithmetic right shift of a negative
  // value. AMMask zero-extends instead, so -1 in 8 bits is 255.
  const Case cases[] = {
      {"AMAdd(127,1,8)", AMAdd(127, 1, 8), -128},
      {"AMSub(-128,1,8)", AMSub(-128, 1, 8), 127},
      {"AMAdd(v,0,64)", AMAdd(v, 0, 64), v},
      {"AMAdd(max,1,64)", AMAdd(kMax64, 1, 64), kMin64},
      {"AMSub(min,1,64)", AMSub(kMin64, 1, 64), kMax64},
      {"AMAdd(0,-1,1)", AMAdd(0, -1, 1), -1},
      {"AMAdd(-1,-1,1)", AMAdd(-1, -1, 1), 0},
      {"AMAdd(3,4,3)", AMAdd(3, 4, 3), -1},
      {"AMSub(0,1,16)", AMSub(0, 1, 16), -1},
      {"AMAdd(32767,1,16)", AMAdd(32767, 1, 16), -32768},
      {"AMMask(-1,8)", AMMask(-1, 8), 255},
      {"AMMask(-1,64)", AMMask(-1, 64), -1},
      {"AMMask(-1,1)", AMMask(-1, 1), 1},
      {"AMMask(0x1ff,8)", AMMask(0x1ff, 8), 255},
      {"AMShift(-1,1,false,8)", AMShift(-1, 1, false, 8), 127},
      {"AMShift(-1,1,true,8)", AMShift(-1, 1, true, 8), -1},
      {"AMShift(-128,8,true,8)", AMShift(-128, 8, true, 8), -1},
      {"AMShift(-128,8,false,8)", AMShift(-128, 8, false, 8), 0},
      {"AMShift(-128,3,false,8)", AMShift(-128, 3, false, 8), 16},
      {"AMShift(-128,3,true,8)", AMShift(-128, 3, true, 8), -16},
      {"AMShift(100,2,false,8)", AMShift(100, 2, false, 8), 25},
      {"AMShift(1,-7,false,8)", AMShift(1, -7, false, 8), -128},
      {"AMShift(1,-7,true,8)", AMShift(1, -7, true, 8), -128},
      {"AMShift(1,-8,true,8)", AMShift(1, -8, true, 8), 0},
      {"AMShift(3,-6,false,8)", AMShift(3, -6, false, 8), -64},
      {"AMShift(-1,63,false,64)", AMShift(-1, 63, false, 64), 1},
      {"AMShift(min,63,true,64)", AMShift(kMin64, 63, true, 64), -1},
      {"AMShift(1,-63,false,64)", AMShift(1, -63, false, 64), kMin64},
      {"AMShift(1,-64,false,64)", AMShift(1, -64, false, 64), 0},
      {"AMShift(5,0,false,8)", AMShift(5, 0, false, 8), 5},
      {"AMShift(1,min,false,8)", AMShift(1, kMin64, false, 8), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(WrapAround, CarryAndBorrowFormsTable) {
  struct Case {
    bool subtract;
    // The third operand is the incoming carry or borrow: AMAdd adds it and AMSub subtracts it.
    SINT a, b, c;
    int width;
    SINT result, carry;
  };
  // The carry is bit `width` of the exact signed result, not an unsigned carry out: -1 + 1 is
  // exactly 0 and carries nothing, although 0xff + 0x01 would. For 5 - 5 - 1 the exact result is
  // -1, whose higher bits are all set, so the borrow is 1.
  const Case cases[] = {
      {false, 255, 1, 0, 8, 0, 1},  // 256 has bit 8 set
      {false, -1, 1, 0, 8, 0, 0},   // sign-extended: exact sum 0
      {true, 0, 1, 0, 8, -1, 1},
      {false, 127, 0, 1, 8, -128, 0},
      {true, 5, 5, 1, 8, -1, 1},
      {true, 5, 3, 1, 8, 1, 0},
      {false, 1, 1, 1, 1, -1, 1},
      {false, 0xffffffffLL, 1, 0, 64, SINT{1} << 32, 0}, // carry between the halves
      {false, -1, 1, 0, 64, 0, 0},
      {false, kMax64, 0, 1, 64, kMin64, 0},
      {false, kMin64, kMin64, 0, 64, 0, 1},
      {false, -1, -1, 0, 64, -2, 1},
      {true, 0, 1, 0, 64, -1, 1},
      {true, kMin64, 0, 1, 64, kMax64, 1},
      {true, SINT{1} << 32, 1, 0, 64, 0xffffffffLL, 0}, // borrow between the halves
  };
  for (const Case& c : cases) {
    // No row expects -7, so a call that leaves the carry unwritten fails.
    SINT carry = -7;
    const SINT r = c.subtract ? AMSub(c.a, c.b, c.c, c.width, &carry) : AMAdd(c.a, c.b, c.c, c.width, &carry);
    EXPECT_EQ(r, c.result) << c.a << (c.subtract ? " - " : " + ") << c.b << " c=" << c.c << " w=" << c.width;
    EXPECT_EQ(carry, c.carry) << c.a << (c.subtract ? " - " : " + ") << c.b << " c=" << c.c << " w=" << c.width;
  }
}

TEST(WrapAround, CarryFormsAgreeWithExactArithmeticOnRandomOperands) {
  // Oracle: the exact sum of the sign-extended operands in GMP; the result is
  // that sum wrapped to the width and the carry is its bit `width`.
  gmp_randstate_t state;
  gmp_randinit_mt(state);
  // The fixed seed repeats the same operands in each run with a given GMP, so a failing pair can
  // be reproduced.
  gmp_randseed_ui(state, 20240611u);
  MPZ a, b, exact, expectedResult;
  // 31, 32 and 33 lie around the border between the 32-bit halves, 63 and 64 at the top of the
  // word.
  for (int width : {8, 31, 32, 33, 63, 64}) {
    for (int i = 0; i < 500; ++i) {
      mpz_urandomb(a.value, state, static_cast<mp_bitcnt_t>(width));
      mpz_urandomb(b.value, state, static_cast<mp_bitcnt_t>(width));
      // The random pattern lies in 0 to 2^width - 1, and adding 0 makes use of AMAdd's own wrap:
      // 200 at width 8 becomes -56.
      const SINT sa = AMAdd(mpzToSINT(a), 0, width); // sign-extend the width-bit pattern
      const SINT sb = AMAdd(mpzToSINT(b), 0, width);
      const SINT c = static_cast<SINT>(i & 1);
      for (bool subtract : {false, true}) {
        sintToMPZ(exact, sa);
        MPZ tmp;
        sintToMPZ(tmp, sb);
        if (subtract) {
          mpz_sub(exact.value, exact.value, tmp.value);
          mpz_sub_ui(exact.value, exact.value, static_cast<unsigned long>(c));
        } else {
          mpz_add(exact.value, exact.value, tmp.value);
          mpz_add_ui(exact.value, exact.value, static_cast<unsigned long>(c));
        }
        // mpz_tstbit treats a negative number as two's complement with endless sign bits, so the
        // exact result -1 of 0 - 1 has bit `width` set, which is the borrow.
        const SINT expectedCarry = mpz_tstbit(exact.value, static_cast<mp_bitcnt_t>(width));
        // Flooring keeps the remainder in 0 to 2^width - 1 for negative sums as well: -1 at width
        // 8 becomes 255, and the next line turns that back into -1.
        mpz_fdiv_r_2exp(expectedResult.value, exact.value, static_cast<mp_bitcnt_t>(width));
        const SINT expected = AMAdd(mpzToSINT(expectedResult), 0, width);
        SINT carry = -1;
        const SINT got = subtract ? AMSub(sa, sb, c, width, &carry) : AMAdd(sa, sb, c, width, &carry);
        ASSERT_EQ(got, expected) << "width " << width << " a " << sa << " b " << sb << " sub " << subtract;
        ASSERT_EQ(carry, expectedCarry) << "width " << width << " a " << sa << " b " << sb << " sub " << subtract;
      }
    }
  }
  gmp_randclear(state);
}

TEST(WrapAround, WidthsAboveSixtyFourAreReportedWithTheirTexts) {
  // While this object is in scope a failed restriction is recorded and the call goes on, instead
  // of ending the process. It must exist before the first call below.
  testing::RecordingHandler recorder;
  EXPECT_EQ(AMAdd(1, 2, 65), 3);
  EXPECT_EQ(AMSub(1, 2, 70), -1);
  EXPECT_EQ(AMShift(4, 1, false, 65), 2);
  EXPECT_EQ(AMMask(-1, 65), -1);
  SINT carry = 0;
  EXPECT_EQ(AMAdd(1, 2, 0, 65, &carry), 3);
  // 2^31 is the first positive carry-in the check refuses. The width is valid here, so the call
  // adds just one report.
  EXPECT_EQ(AMAdd(1, 2, SINT{1} << 31, 64, &carry), 3 + (SINT{1} << 31));
  // Six calls give six reports in call order, and the indices below rely on that. The assertion
  // stops the test first if entries are missing, as indexing would then run past the end.
  ASSERT_EQ(recorder.reports.size(), 6u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(recorder.reports[i].expression, "width <= 64");
    EXPECT_FALSE(recorder.reports[i].hadMessage);
    EXPECT_EQ(recorder.reports[i].file, "src/simulation/amath");
  }
  EXPECT_EQ(recorder.reports[3].expression, "width <= 64");
  EXPECT_EQ(recorder.reports[3].message,
            "Bit-width is greater than 64 in SINT unsigned mask. This would result in an error in simulation.");
  EXPECT_EQ(recorder.reports[4].expression, "width == 64");
  EXPECT_EQ(recorder.reports[5].expression, "abs(c) < (SINT(1) << 31)");
  // Width 0 has no table entry: the helpers give 0 without a report.
  EXPECT_EQ(AMAdd(5, 6, 0), 0);
  EXPECT_EQ(AMMask(5, 0), 0);
  EXPECT_EQ(AMShift(5, 1, true, 0), 0);
  EXPECT_EQ(recorder.reports.size(), 6u);
}

TEST(WrapAroundDeathTest, DefaultHandlerEndsTheProcessWithTheLibraryReport) {
  // In this style the child process starts the test program anew instead of continuing from a
  // fork, which matters when other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern is anchored at both ends, so nothing else may be printed. The line number is
  // matched as digits, so moving code in the library does not break the test.
  EXPECT_EXIT(AMMask(-1, 65), ::testing::ExitedWithCode(1),
              "^Simulation restriction: 'width <= 64'\\. Bit-width is greater than 64 in SINT unsigned "
              "mask\\. This would result in an error in simulation\\. in .*AMMask.* at "
              "src/simulation/amath:[0-9]+\\.$");
  int num = 0;
  int den = 0;
  EXPECT_EXIT(rational(0.5, &num, &den, 0.0), ::testing::ExitedWithCode(1), "^Simulation restriction: 'tolerance > 0'\\. .* in .*rational.*");
}

TEST(AMShiftMpz, RightShiftFloorsAndLeftShiftMultiplies) {
  const struct {
    long in;
    int shift;
    // Right shifts round toward minus infinity: -7 by 1 is -4, where a truncating division would
    // give -3, and -1 stays -1 however far it is shifted. Negative counts multiply: 5 by -3 is 5 *
    // 8 = 40.
    long out;
  } cases[] = {{7, 1, 3}, {-7, 1, -4}, {-1, 10, -1}, {5, 0, 5}, {5, -3, 40}, {-5, -2, -20}};
  MPZ in, out;
  for (const auto& c : cases) {
    mpz_set_si(in.value, c.in);
    AMShift_mpz(out, in, c.shift);
    EXPECT_EQ(mpz_get_si(out.value), c.out) << c.in << " >> " << c.shift;
  }
  // 2^100 does not fit 64 bits, so the result 2 can only come from a shift of the full number.
  pow2(in, 100u);
  AMShift_mpz(out, in, 99);
  EXPECT_EQ(mpz_get_si(out.value), 2);
}

TEST(Hcf, EuclidOnIntAndSixtyFourBitValues) {
  const struct {
    // The sign is not normalised. With truncating remainders (-4, 6) goes through (6, -4) and (-4,
    // 2) to (2, 0) and gives 2, whereas (-4, 0) ends at once with -4.
    SINT a, b, r;
  } cases[] = {{12, 18, 6}, {18, 12, 6}, {7, 0, 7}, {0, 0, 0}, {-4, 6, 2}, {-4, 0, -4}, {17, 5, 1}};
  for (const auto& c : cases) {
    // The casts select the int overload; without them both lines would call the 64-bit one.
    EXPECT_EQ(hcf(static_cast<int>(c.a), static_cast<int>(c.b)), c.r) << c.a << "," << c.b;
    EXPECT_EQ(hcf(c.a, c.b), c.r) << c.a << "," << c.b;
  }
  // 2^40 is 4 * 2^38, and 4 and 3 share no factor, so 2^38 remains. Both operands lie beyond the
  // range of an int.
  EXPECT_EQ(hcf(SINT{1} << 40, SINT{3} << 38), SINT{1} << 38);
  // The most negative value with -1 must not trap.
  EXPECT_EQ(hcf(std::numeric_limits<int>::min(), -1), -1);
  EXPECT_EQ(hcf(kMin64, SINT{-1}), -1);
}

TEST(Rational, SteppingSearchTable) {
  const struct {
    double f, tolerance;
    // The sign goes to the numerator and the denominator stays positive, as in -11/4 for -2.75.
    // The double 1.0 / 3.0 is not exactly a third, so it is the tolerance that lets 1/3 match.
    int num, den;
  } cases[] = {{2.5, 0.01, 5, 2}, {-0.25, 1e-9, -1, 4}, {0.0, 1e-8, 0, 1}, {3.0, 1e-8, 3, 1},
               {1.0 / 3.0, 1e-8, 1, 3}, {-2.75, 1e-8, -11, 4}, {0.1, 1e-8, 1, 10}};
  for (const auto& c : cases) {
    // -99 appears in neither result column, so an output left unwritten is noticed.
    int num = -99, den = -99;
    rational(c.f, &num, &den, c.tolerance);
    EXPECT_EQ(num, c.num) << c.f;
    EXPECT_EQ(den, c.den) << c.f;
  }
}

TEST(Rational, RefusesInputItCannotFinishOrRepresent) {
  testing::RecordingHandler recorder;
  const struct {
    double f, tolerance;
    const char* expression;
  } cases[] = {
      {std::numeric_limits<double>::infinity(), 0.1, "finite(f)"},
      {std::nan(""), 0.1, "finite(f)"},
      {0.3, 0.0, "tolerance > 0"},
      {0.3, -1.0, "tolerance > 0"},
      {0.3, std::nan(""), "tolerance > 0"},
      {3e9, 1e-8, "whole >= intMin && whole <= intMax"},
      {-3e9, 1e-8, "whole >= intMin && whole <= intMax"},
  };
  for (const auto& c : cases) {
    const std::size_t before = recorder.reports.size();
    // A refused call must still store 0/1; starting from 5/5 shows that both outputs were written.
    int num = 5, den = 5;
    rational(c.f, &num, &den, c.tolerance);
    EXPECT_EQ(num, 0) << c.f << " " << c.tolerance;
    EXPECT_EQ(den, 1) << c.f << " " << c.tolerance;
    ASSERT_EQ(recorder.reports.size(), before + 1) << c.f << " " << c.tolerance;
    EXPECT_EQ(recorder.reports.back().expression, c.expression);
    EXPECT_EQ(recorder.reports.back().file, "src/simulation/amath");
  }
  EXPECT_EQ(recorder.reports[0].message, "Attempt to find the rational form of a non-finite number.");

  // A result that cannot fit an int: 2e9 + 1/2 needs a numerator beyond it.
  int num = 5, den = 5;
  // The whole part 2000000000 passes its own range check; it is 2 * 2000000000 + 1 = 4000000001
  // that does not fit. The seven rows above left one report each, so this one is the eighth.
  rational(2e9 + 0.5, &num, &den, 1e-3);
  EXPECT_EQ(num, 0);
  EXPECT_EQ(den, 1);
  EXPECT_EQ(recorder.reports.size(), 8u);
}

TEST(MpzToSint, MagnitudeBelowTwoToTheSixtyFourAndExactReverse) {
  MPZ z;
  // Below a magnitude of 2^64 the low 64 bits are taken with the sign applied, so -(2^64 - 1)
  // gives 1. From 2^64 on the result is 0, even where low bits are set: the last row is 2^128 - 1,
  // which plain truncation would turn into -1.
  const struct {
    const char* text;
    SINT expected;
  } cases[] = {{"0", 0},
               {"-5", -5},
               {"9223372036854775807", kMax64},
               {"9223372036854775808", kMin64},
               {"18446744073709551615", -1},
               {"-18446744073709551615", 1},
               {"18446744073709551616", 0},
               {"-18446744073709551616", 0},
               {"340282366920938463463374607431768211455", 0}};
  for (const auto& c : cases) {
    mpz_set_str(z.value, c.text, 10);
    EXPECT_EQ(mpzToSINT(z), c.expected) << c.text;
  }
  for (SINT v : {kMin64, SINT{-1}, SINT{0}, kMax64}) {
    sintToMPZ(z, v);
    // Comparing inside GMP first keeps two conversion errors that cancel each other from passing
    // as a correct round trip.
    EXPECT_EQ(mpz_cmp_si(z.value, v), 0);
    EXPECT_EQ(mpzToSINT(z), v);
  }
}

TEST(MPZRecord, CopiesAreIndependentAndMovesKeepTheValue) {
  MPZ a(42);
  MPZ b(a);
  // An mpz_t points to its digits, so a memberwise copy would share them and this change could
  // show up in a.
  mpz_add_ui(b.value, b.value, 1);
  EXPECT_EQ(mpz_get_si(a.value), 42);
  EXPECT_EQ(mpz_get_si(b.value), 43);
  a = b;
  mpz_set_ui(b.value, 0);
  EXPECT_EQ(mpz_get_si(a.value), 43);
  MPZ c(std::move(a));
  // Only the target of the move is read; a is not used again after giving up its value.
  EXPECT_EQ(mpz_get_si(c.value), 43);
  MPZ d;
  EXPECT_EQ(mpz_sgn(d.value), 0);
}

TEST(AMTest, SelfTestPassesSilentlyAndReturnsOne) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(simulation::AMTest(), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// fpToFxP results are compared as doubles; every case here is exact in one.
double fxp(double x, int width, int fracBits, int isSigned, mpfr_rnd_t rnd = MPFR_RNDN,
           long* precision = nullptr) {
  // 64 bits hold the 53 significant bits of a double exactly, so the only rounding that can show
  // in the result is that of fpToFxP.
  MPFR in(64);
  mpfr_set_d(in, x, MPFR_RNDN);
  mpfr_ptr r = fpToFxP(in, width, fracBits, isSigned, rnd);
  const double d = mpfr_get_d(r, MPFR_RNDN);
  if (precision)
    *precision = static_cast<long>(mpfr_get_prec(r));
  // The caller has to hand the result back here. Value and precision are read before this call
  // because r must not be used after it.
  releaseFxPValue(r);
  return d;
}

TEST(FpToFxP, SaturatesRoundsAndFlushesTable) {
  const double inf = std::numeric_limits<double>::infinity();
  // The grid is 2^-fracBits: 2 gives steps of 0.25 and -1 steps of 2. Signed 16 bits with 4
  // fraction bits end at 2048 - 0.0625. Values out of range, infinities included, stop at the
  // nearer end, so negative input to an unsigned format gives 0; NaN gives 0 as well. 3.4 lies
  // between 3.25 and 3.5 and goes to 3.5 to nearest, but to 3.25 toward zero.
  const struct {
    double x;
    int width, fracBits, isSigned;
    mpfr_rnd_t rnd;
    double expected;
  } cases[] = {
      {1000.0, 8, 0, 1, MPFR_RNDN, 127.0},
      {-1000.0, 8, 0, 1, MPFR_RNDN, -128.0},
      {1e300, 16, 4, 1, MPFR_RNDN, 2048.0 - 0.0625},
      {0.4, 8, 0, 1, MPFR_RNDN, 0.0},
      {std::nan(""), 8, 0, 1, MPFR_RNDN, 0.0},
      {inf, 8, 0, 0, MPFR_RNDN, 255.0},
      {-inf, 8, 0, 0, MPFR_RNDN, 0.0},
      {-inf, 8, 2, 1, MPFR_RNDN, -32.0},
      {-5.0, 8, 0, 0, MPFR_RNDN, 0.0},
      {3.3, 8, 2, 1, MPFR_RNDN, 3.25},
      {3.4, 8, 2, 1, MPFR_RNDN, 3.5},
      {3.4, 8, 2, 1, MPFR_RNDZ, 3.25},
      {-3.3, 8, 2, 1, MPFR_RNDD, -3.5},
      {0.75, 8, 2, 0, MPFR_RNDN, 0.75},
      {100.25, 16, 0, 1, MPFR_RNDN, 100.0},
      {1.5, 8, 0, 1, MPFR_RNDZ, 1.0},  // one significant bit above 2^0
      {1.5, 8, 0, 1, MPFR_RNDU, 2.0},
      {2.5, 8, -1, 0, MPFR_RNDZ, 2.0}, // a grid of 2
      {126.7, 8, 0, 1, MPFR_RNDN, 127.0},
      {-128.4, 8, 0, 1, MPFR_RNDN, -128.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fxp(c.x, c.width, c.fracBits, c.isSigned, c.rnd), c.expected)
        << c.x << " w=" << c.width << " f=" << c.fracBits << " s=" << c.isSigned;
  }
  long precision = 0;
  fxp(1.0, 8, 0, 1, MPFR_RNDN, &precision);
  // MPFR stores the sign apart from the significant bits, so a signed 8-bit result has a precision
  // of 7 and an unsigned one the full 8.
  EXPECT_EQ(precision, 7);
  fxp(1.0, 8, 0, 0, MPFR_RNDN, &precision);
  EXPECT_EQ(precision, 8);
  MPFR negZero(24);
  // MPFR tells -0 from +0 but a fixed-point number has one zero, so the sign must be gone from the
  // result.
  mpfr_set_zero(negZero, -1);
  mpfr_ptr r = fpToFxP(negZero, 8, 0, 1, MPFR_RNDN);
  EXPECT_TRUE(mpfr_zero_p(r));
  EXPECT_FALSE(mpfr_signbit(r));
  releaseFxPValue(r);
}

TEST(FpToFxP, ResultsWithNoFractionBitsAreIntegers) {
  // Every value in [1, 2) rounds to 1 or 2 with no fraction bits; the result
  // must never keep a half.
  for (double x = 1.0; x < 2.0; x += 1.0 / 64) {
    for (mpfr_rnd_t rnd : {MPFR_RNDN, MPFR_RNDZ, MPFR_RNDU, MPFR_RNDD, MPFR_RNDA}) {
      const double r = fxp(x, 8, 0, 1, rnd);
      EXPECT_EQ(r, std::floor(r)) << x << " rnd " << rnd;
      EXPECT_TRUE(r == 1.0 || r == 2.0) << x;
    }
    const double n = fxp(-x, 8, 0, 1, MPFR_RNDN);
    EXPECT_TRUE(n == -1.0 || n == -2.0) << x;
    // The step 1/64 is exact in binary, so x does hit 1.5. There -1.5 is a tie and only the check
    // for -1 or -2 applies; elsewhere the nearest integer is unique and must agree with nearbyint.
    if (x != 1.5) {
      EXPECT_EQ(n, -std::nearbyint(x)) << x;
    }
  }
}

} // namespace
} // namespace simulation
