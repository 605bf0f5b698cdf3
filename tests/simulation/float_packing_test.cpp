/*
 * Checks the conversion between MPFR numbers and floating-point bit patterns held as integers, for
 * free exponent and fraction widths wE and wF and for the fixed single and double formats. Tables
 * with known patterns come first, then refused widths, typed port values and the choice of packer,
 * and last random patterns compared with the machine's own arithmetic or with themselves after a
 * round trip. Flushing of subnormals is governed by three global flags, so tests that depend on it
 * hold a guard that sets the flags and puts them back.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "recording_handler.h"
#include "simulation/float_packing.h"

namespace simulation {
namespace {

// Sets the packers' switch for the test and restores all three afterwards.
class FlushSwitch {
public:
  // The initialisers save the flags before the body overwrites them.
  explicit FlushSwitch(bool on)
      : m_single(IEEE_Single::subnormalsToZero), m_double(IEEE_Double::subnormalsToZero),
        m_packer(VarFloatPacker::subnormalsToZero) {
    VarFloatPacker::flushSubnormalsToZero(on);
  }
  // The flags are restored one by one because they may have differed on entry, which the common
  // setter could not reproduce.
  ~FlushSwitch() {
    IEEE_Single::subnormalsToZero = m_single;
    IEEE_Double::subnormalsToZero = m_double;
    VarFloatPacker::subnormalsToZero = m_packer;
  }

private:
  bool m_single, m_double, m_packer;
};

// A precision of 0 stands for wF + 1, the stored fraction plus the hidden bit. The value is then
// already rounded when the packer sees it; another precision leaves that rounding to the packer.
// The result is decimal text because a 128-bit pattern fits no built-in integer used here.
std::string packed(double value, int wE, int wF, mpfr_prec_t precision = 0) {
  MPFR x(precision ? precision : wF + 1);
  mpfr_set_d(x, value, MPFR_RNDN);
  MPZ out;
  varFloatPackerDefault.packBits(x, wE, wF, out);
  // Given a null buffer, GMP allocates the text itself, so it must go back through GMP's own free
  // function, with its full size including the terminating zero.
  char* text = mpz_get_str(nullptr, 10, out.value);
  std::string s(text);
  void (*freeFunc)(void*, size_t);
  mp_get_memory_functions(nullptr, nullptr, &freeFunc);
  freeFunc(text, s.size() + 1);
  return s;
}

// x = m * 2^e at the packing precision of wF.
std::string packedScaled(long m, long e, int wE, int wF) {
  // Taking m and e as integers keeps the value exact as long as m fits in wF + 1 bits, so any
  // rounding seen in the result is the packer's. The pattern must fit in an unsigned long.
  MPFR x(wF + 1);
  mpfr_set_si_2exp(x, m, e, MPFR_RNDN);
  MPZ out;
  varFloatPackerDefault.packBits(x, wE, wF, out);
  return std::to_string(mpz_get_ui(out.value));
}

TEST(DefaultPacker, PacksRegularAndSpecialValuesTable) {
  FlushSwitch flush(true);
  const double inf = std::numeric_limits<double>::infinity();
  // As an example, -2.5 is -1.25 * 2^1. In half precision that is sign 32768, exponent field 1 +
  // 15 = 16 giving 16 << 10 = 16384, and fraction 0.25 * 1024 = 256, together 49408. 65520 lies
  // midway between 65504 and 65536, so at 11 bits it ties to 65536, which is beyond the range and
  // packs as infinity.
  const struct {
    double value;
    int wE, wF;
    const char* pattern;
  } cases[] = {
      {1.0, 8, 23, "1065353216"},
      {1.0, 5, 10, "15360"},
      {-2.5, 5, 10, "49408"},
      {65504.0, 5, 10, "31743"},               // largest normal half
      {65520.0, 5, 10, "31744"},               // rounds up past it: infinity
      {std::ldexp(1.0, 128), 8, 23, "2139095040"},
      {inf, 5, 10, "31744"},
      {-inf, 8, 23, "4286578688"},
      {0.0, 8, 23, "0"},
      {-0.0, 8, 23, "2147483648"},
      {-0.0, 5, 10, "32768"},
      {std::ldexp(1.0, -14), 5, 10, "1024"},   // smallest normal half
      {1.0, 15, 112, "85065399433376081038215121361612832768"}, // 16383 << 112
      {-1.0, 3, 4, "176"},                     // sign 128 + exponent 3 << 4
  };
  for (const auto& c : cases)
    EXPECT_EQ(packed(c.value, c.wE, c.wF), c.pattern) << c.value << " (" << c.wE << "," << c.wF << ")";
}

TEST(DefaultPacker, NaNHasOneFixedPatternAndRaisesTheRangeFlag) {
  MPFR nan(24);
  mpfr_set_nan(nan);
  MPZ out;
  // The flag is sticky, so it is cleared first to make sure that the check below sees the effect
  // of this packing.
  mpfr_clear_erangeflag();
  varFloatPackerDefault.packBits(nan, 8, 23, out);
  // This is 0xff800003: sign set, exponent all ones, fraction 3.
  EXPECT_EQ(mpz_get_ui(out.value), 4286578691u);
  EXPECT_TRUE(mpfr_erangeflag_p());
  mpfr_clear_erangeflag();

  // A one-bit fraction cannot hold 3: the pattern stays within its width and
  // still reads back as NaN.
  MPFR nan2(2);
  mpfr_set_nan(nan2);
  varFloatPackerDefault.packBits(nan2, 4, 1, out);
  // The format has 1 + 4 + 1 = 6 bits; a fraction of 3 carried into the exponent or sign must not
  // make the pattern longer.
  EXPECT_LT(mpz_sizeinbase(out.value, 2), 7u);
  MPFR back(2);
  varFloatPackerDefault.unpackBits(back, 4, 1, out);
  EXPECT_TRUE(mpfr_nan_p(back));
}

TEST(DefaultPacker, SubnormalsWithTheSwitchOnAndOff) {
  {
    // The inner scope ends this guard before the second one below switches flushing off.
    FlushSwitch flush(true);
    EXPECT_EQ(packedScaled(1, -130, 8, 23), "0");
    EXPECT_EQ(packedScaled(-1, -130, 8, 23), "2147483648");
    MPFR x(24);
    // Pattern 1 is the smallest subnormal, 2^-149. Flushing applies to unpacking too, so it reads
    // as plus zero.
    MPZ one(1);
    varFloatPackerDefault.unpackBits(x, 8, 23, one);
    EXPECT_TRUE(mpfr_zero_p(x));
    EXPECT_FALSE(mpfr_signbit(x));
  }
  FlushSwitch flush(false);
  // Subnormals count in steps of 2^-149, and 2^-130 is 2^19 of them.
  EXPECT_EQ(packedScaled(1, -130, 8, 23), std::to_string(1u << 19));
  EXPECT_EQ(packedScaled(-1, -130, 8, 23), std::to_string(0x80000000u | (1u << 19)));
  MPFR x(24);
  MPZ one(1);
  varFloatPackerDefault.unpackBits(x, 8, 23, one);
  EXPECT_EQ(mpfr_cmp_si_2exp(x, 1, -149), 0);

  // Rounding to the subnormal grid of half precision (step 2^-24): to
  // nearest, ties to even, and up into the smallest normal number.
  const struct {
    // Each m fits in the 11 bits of the input number, so the rounding happens in the packer alone.
    // For 2047 * 2^-25 it reaches 1024 steps, and that carry into the exponent field is exactly
    // the pattern of the smallest normal number, 1 << 10.
    long m, e;
    const char* pattern;
  } halfCases[] = {{3, -25, "2"},      // 1.5 steps: tie to even 2
                   {5, -25, "2"},      // 2.5 steps: tie to even 2
                   {7, -25, "4"},      // 3.5 steps: tie to even 4
                   {1, -25, "0"},      // half a step: tie to even 0
                   {3, -26, "1"},      // 0.75 steps
                   {2047, -25, "1024"}, // 1023.5 steps: the smallest normal
                   {1, -40, "0"}};
  for (const auto& c : halfCases)
    EXPECT_EQ(packedScaled(c.m, c.e, 5, 10), c.pattern) << c.m << " * 2^" << c.e;
}

TEST(DefaultPacker, UnpacksSpecialPatterns) {
  FlushSwitch flush(true);
  MPFR x(24);
  // The smallest and the largest fraction and a negative NaN: a non-zero fraction under an
  // all-ones exponent is enough, whatever the sign.
  const struct {
    unsigned long pattern;
    const char* what;
  } nans[] = {{0x7f800001u, "+nan"}, {0xffc00000u, "-nan"}, {0x7fffffffu, "nan"}};
  for (const auto& c : nans) {
    MPZ z(static_cast<SINT>(c.pattern));
    varFloatPackerDefault.unpackBits(x, 8, 23, z);
    EXPECT_TRUE(mpfr_nan_p(x)) << c.what;
  }
  MPZ z(static_cast<SINT>(0xff800000u));
  varFloatPackerDefault.unpackBits(x, 8, 23, z);
  EXPECT_TRUE(mpfr_inf_p(x) && mpfr_signbit(x));
  // The sign of a zero has to be asked for separately, since mpfr_zero_p is true for both zeros.
  mpz_set_ui(z.value, 0x80000000u);
  varFloatPackerDefault.unpackBits(x, 8, 23, z);
  EXPECT_TRUE(mpfr_zero_p(x) && mpfr_signbit(x));
  mpz_set_ui(z.value, 0x80000001u); // flushed subnormal keeps its sign
  varFloatPackerDefault.unpackBits(x, 8, 23, z);
  EXPECT_TRUE(mpfr_zero_p(x) && mpfr_signbit(x));
}

TEST(DefaultPacker, ValuesOfAnotherPrecisionAreRoundedToTheFormatFirst) {
  FlushSwitch flush(true);
  // At 53 bits the input still holds 2^-30, which is below half a step of 2^-23 and is rounded
  // away. In the next check 2^-23 is the last fraction bit itself and adds 1 to the pattern.
  EXPECT_EQ(packed(1.0 + std::ldexp(1.0, -30), 8, 23, 53), "1065353216");
  EXPECT_EQ(packed(1.0 + std::ldexp(1.0, -23), 8, 23, 53), "1065353217");
  // A number with fewer bits than the format is simply widened: 3 is exact at 2 bits.
  EXPECT_EQ(packed(3.0, 8, 23, 2), "1077936128");
}

TEST(DefaultPacker, UnsupportedWidthsAreRefusedNotWrapped) {
  testing::RecordingHandler recorder;
  MPFR x(24);
  mpfr_set_d(x, 1.0, MPFR_RNDN);
  MPZ out(123);
  // Too wide an exponent, no exponent and no fraction. Each pair is refused once when packing and
  // once when unpacking, which makes the eight reports counted below.
  for (const auto& [wE, wF] : {std::pair{31, 23}, std::pair{40, 23}, std::pair{0, 23}, std::pair{8, 0}}) {
    // The marker shows that a refused packing writes zero and does not just leave the output as it
    // was.
    mpz_set_ui(out.value, 123);
    varFloatPackerDefault.packBits(x, wE, wF, out);
    EXPECT_EQ(mpz_sgn(out.value), 0) << wE << "," << wF;
    // The input is zero here, so a NaN can come only from the refusal.
    varFloatPackerDefault.unpackBits(x, wE, wF, out);
    EXPECT_TRUE(mpfr_nan_p(x)) << wE << "," << wF;
    // Unpacking left a NaN in x; the next pair must start from an ordinary value again, so that
    // its packing is refused for the widths alone.
    mpfr_set_d(x, 1.0, MPFR_RNDN);
  }
  ASSERT_EQ(recorder.reports.size(), 8u);
  EXPECT_EQ(recorder.reports[0].expression, "wE >= 1 && wE <= kMaxExponentWidth && wF >= 1");
  EXPECT_EQ(recorder.reports[0].file, "src/simulation/amath_dataimpl");
  // The widest accepted exponent works: 2^(2^29 - 1) is its largest power.
  recorder.reports.clear();
  MPFR big(24);
  mpfr_set_ui_2exp(big, 1, (1L << 29) - 1, MPFR_RNDN);
  varFloatPackerDefault.packBits(big, 30, 23, out);
  MPZ expected;
  // The bias for 30 exponent bits is 2^29 - 1, so the exponent 2^29 - 1 is stored as 2^30 - 2.
  // That is the highest field below the all-ones one, and the fraction is zero.
  mpz_set_ui(expected.value, (1UL << 30) - 2);
  mpz_mul_2exp(expected.value, expected.value, 23);
  EXPECT_EQ(mpz_cmp(out.value, expected.value), 0);
  EXPECT_TRUE(recorder.reports.empty());
}

TEST(Packers, PortValueFormsUseTheTypeWidthsAndCheckTheType) {
  FlushSwitch flush(true);
  testing::RecordingHandler recorder;
  const VarFloatType half("half", 5, 10, true);
  WideTypedFormat w;
  w.setVarType(&half);
  MPFR x(11);
  mpfr_set_d(x, -2.5, MPFR_RNDN);
  // No widths are passed: they come from the type set on the port value, which must therefore be
  // set first. Packing changes the value and keeps the type.
  varFloatPackerDefault.packBits(x, &w);
  EXPECT_EQ(mpz_get_ui(w.m_value), 49408u);
  EXPECT_EQ(w.getVarType(), &half);
  MPFR y(11);
  varFloatPackerDefault.unpackBits(y, &w);
  EXPECT_EQ(mpfr_get_d(y, MPFR_RNDN), -2.5);
  EXPECT_TRUE(recorder.reports.empty());

  WideTypedFormat fixed;
  // A port value without a floating-point type is refused with a report, and its 77 must survive.
  BIGNUM_SetLong(fixed, 77);
  varFloatPackerDefault.packBits(x, &fixed);
  EXPECT_EQ(BIGNUM_GetLong(fixed), 77);
  ASSERT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(recorder.reports[0].expression, "tRep == TR_SP || tRep == TR_DP || tRep == TR_MPFR");
  // The single and double packers each make their own check, so a wrong type is reported with the
  // condition of the packer that was called.
  vfPackerSingle.unpackBits(y, &fixed);
  vfPackerDouble.unpackBits(y, &fixed);
  ASSERT_EQ(recorder.reports.size(), 3u);
  EXPECT_EQ(recorder.reports[1].expression, "s.isSingle()");
  EXPECT_EQ(recorder.reports[2].expression, "s.isDouble()");
}

TEST(Packers, SingleAndDoublePackersGoThroughTheIeeeViews) {
  WideTypedFormat s, d;
  s.setSimPortType(SPT_SINGLE);
  d.setSimPortType(SPT_DOUBLE);
  MPFR x24(24), x53(53);
  {
    FlushSwitch flush(true);
    // -2^-130 is subnormal in single precision and 2^-1070 in double precision, so both ports
    // receive a zero that keeps the sign.
    mpfr_set_si_2exp(x24, -1, -130, MPFR_RNDN);
    vfPackerSingle.packBits(x24, &s);
    EXPECT_EQ(BIGNUM_GetULong(s), 0x80000000u);
    mpfr_set_si_2exp(x53, 1, -1070, MPFR_RNDN);
    vfPackerDouble.packBits(x53, &d);
    EXPECT_EQ(BIGNUM_GetULong(d), 0u);
  }
  FlushSwitch flush(false);
  // Packing leaves its MPFR input alone, so the same two numbers are packed again with flushing
  // off.
  vfPackerSingle.packBits(x24, &s);
  EXPECT_EQ(BIGNUM_GetULong(s), 0x80000000u | (1u << 19));
  vfPackerDouble.packBits(x53, &d);
  EXPECT_EQ(BIGNUM_GetULong(d), std::uint64_t{1} << 4); // 2^-1070 is 16 steps of 2^-1074
  MPFR back(24);
  vfPackerSingle.unpackBits(back, &s);
  EXPECT_EQ(mpfr_cmp_si_2exp(back, -1, -130), 0);
}

TEST(Packers, SwitchSetsAllThreeAndPackerChoiceFollowsWidths) {
  // Needed here for its destructor, as the test itself changes the flags.
  FlushSwitch flush(true);
  VarFloatPacker::flushSubnormalsToZero(false);
  EXPECT_FALSE(VarFloatPacker::subnormalsToZero);
  EXPECT_FALSE(IEEE_Single::subnormalsToZero);
  EXPECT_FALSE(IEEE_Double::subnormalsToZero);
  VarFloatPacker::flushSubnormalsToZero(true);
  EXPECT_TRUE(VarFloatPacker::subnormalsToZero);
  EXPECT_TRUE(IEEE_Single::subnormalsToZero);
  EXPECT_TRUE(IEEE_Double::subnormalsToZero);

  EXPECT_EQ(packerForWidths(8, 23), &vfPackerSingle);
  EXPECT_EQ(packerForWidths(11, 52), &vfPackerDouble);
  // One matching width is not enough. 8 exponent bits with 36 fraction bits, or 11 with 23, are
  // neither single nor double and go to the general packer.
  EXPECT_EQ(packerForWidths(8, 36), &varFloatPackerDefault);
  EXPECT_EQ(packerForWidths(11, 23), &varFloatPackerDefault);
}

// Oracle: the machine's float and double, and MPFR at 24 and 53 bits. Every
// pattern unpacks to the value the machine reads from it and packs back to
// itself (NaNs to the fixed pattern, subnormals to a signed zero when
// flushing).
TEST(PackerOracle, RandomSingleAndDoublePatternsAgreeWithTheMachine) {
  std::mt19937_64 rng(987654321);
  WideTypedFormat single, dbl;
  single.setSimPortType(SPT_SINGLE);
  dbl.setSimPortType(SPT_DOUBLE);
  MPFR x24(24), y24(24), x53(53), y53(53);
  MPZ out;
  // The same checks run in both modes, and the guard is made anew for each.
  for (bool flushOn : {false, true}) {
    FlushSwitch flush(flushOn);
    for (int i = 0; i < 20000; ++i) {
      std::uint32_t p = static_cast<std::uint32_t>(rng());
      // Random exponent fields are rarely zero, so a quarter of the patterns have theirs cleared
      // to exercise the flush.
      if (i % 4 == 0)
        p &= 0x807fffffu; // zeros and subnormals
      if (i % 97 == 0)
        p |= 0x7f800000u; // infinities and NaNs
      const float f = std::bit_cast<float>(p);
      const bool sub = std::fpclassify(f) == FP_SUBNORMAL;
      // A flushed subnormal keeps nothing but its sign bit; other patterns must come back
      // unchanged.
      const std::uint32_t flushed = (flushOn && sub) ? (p & 0x80000000u) : p;

      // Default packer: unpack against the machine's float.
      varFloatPackerDefault.unpackBits(x24, 8, 23, (mpz_set_ui(out.value, p), out.value));
      if (std::isnan(f)) {
        ASSERT_TRUE(mpfr_nan_p(x24)) << std::hex << p;
      } else {
        // Comparing bits and not values also catches a zero of the wrong sign. At 24 bits the
        // conversion to float is exact, subnormals included.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(mpfr_get_flt(x24, MPFR_RNDN)), flushed) << std::hex << p;
      }
      // Default packer: pack the exact MPFR value of the float.
      mpfr_set_flt(y24, f, MPFR_RNDN);
      varFloatPackerDefault.packBits(y24, 8, 23, out);
      // The packer has a single NaN pattern, so the sign and fraction of the original NaN are not
      // expected back.
      const std::uint32_t expectedPack = std::isnan(f) ? 4286578691u : flushed;
      ASSERT_EQ(mpz_get_ui(out.value), expectedPack) << std::hex << p;
      // Single packer through the port value.
      mpz_set_ui(single.m_value, p);
      vfPackerSingle.unpackBits(x24, &single);
      if (!std::isnan(f)) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(mpfr_get_flt(x24, MPFR_RNDN)), flushed);
        vfPackerSingle.packBits(x24, &single);
        ASSERT_EQ(BIGNUM_GetULong(single), flushed);
      }

      std::uint64_t q = rng();
      if (i % 4 == 0)
        q &= 0x800fffffffffffffu;
      const double d = std::bit_cast<double>(q);
      const bool subD = std::fpclassify(d) == FP_SUBNORMAL;
      const std::uint64_t flushedD = (flushOn && subD) ? (q & (std::uint64_t{1} << 63)) : q;
      // mpz_set_ui takes an unsigned long, which has to be 64 bits wide for the whole pattern to
      // arrive.
      mpz_set_ui(out.value, q);
      varFloatPackerDefault.unpackBits(x53, 11, 52, out);
      if (std::isnan(d)) {
        ASSERT_TRUE(mpfr_nan_p(x53));
      } else {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(mpfr_get_d(x53, MPFR_RNDN)), flushedD) << std::hex << q;
      }
      mpfr_set_d(y53, d, MPFR_RNDN);
      varFloatPackerDefault.packBits(y53, 11, 52, out);
      if (!std::isnan(d)) {
        ASSERT_EQ(mpz_get_ui(out.value), flushedD) << std::hex << q;
      }
      BIGNUM_SetULong(dbl, q);
      vfPackerDouble.unpackBits(x53, &dbl);
      if (!std::isnan(d)) {
        // Packs the number just unpacked from the same port value, so this is a round trip through
        // the double view.
        vfPackerDouble.packBits(x53, &dbl);
        ASSERT_EQ(BIGNUM_GetULong(dbl), flushedD);
      }
    }
  }
}

// Oracle: the machine's double-to-float conversion. A double rounded by MPFR
// to 24 bits and packed gives the machine's float wherever that float is
// normal or infinite.
TEST(PackerOracle, RoundingDoublesAgreesWithTheMachineConversion) {
  FlushSwitch flush(true);
  std::mt19937_64 rng(4242);
  // With a mantissa in [1, 2) the values reach from 2^-125 to just below 2^130. The low end stays
  // clear of subnormal results, while exponents 128 and 129 force overflow.
  std::uniform_int_distribution<int> exponents(-125, 129);
  MPFR x(24);
  MPZ out;
  for (int i = 0; i < 50000; ++i) {
    // Random fraction bits under the exponent field of 1.0 give a number in [1, 2); scaling it
    // then sets the magnitude.
    const double mantissa = std::bit_cast<double>((rng() & 0x000fffffffffffffu) | 0x3ff0000000000000u);
    double d = std::ldexp(mantissa, exponents(rng));
    if (i & 1)
      d = -d;
    const float machine = static_cast<float>(d);
    if (std::fpclassify(machine) == FP_SUBNORMAL || machine == 0.0f)
      continue;
    // Rounding to 24 bits happens here, to nearest with ties to even as in the machine's default
    // mode. A value that rounds up to 2^128 is still finite in x, and the packer makes it
    // infinity, as the conversion does.
    mpfr_set_d(x, d, MPFR_RNDN);
    varFloatPackerDefault.packBits(x, 8, 23, out);
    ASSERT_EQ(mpz_get_ui(out.value), std::bit_cast<std::uint32_t>(machine)) << d;
  }
}

// Any pattern of any supported widths survives unpacking and packing, also
// beyond 64 bits where the packer computes with GMP integers.
TEST(PackerOracle, RoundTripAtSeveralWidths) {
  // Subnormal patterns can survive the round trip only with flushing off.
  FlushSwitch flush(false);
  gmp_randstate_t state;
  gmp_randinit_mt(state);
  gmp_randseed_ui(state, 77);
  // (15, 112) and (11, 70) need 128 and 82 bits, and (30, 5) has the widest exponent accepted.
  // With (1, 4) the exponent field is 0 or 1, so there are just zeros, subnormals, infinities and
  // NaNs and no normal numbers.
  const std::pair<int, int> widths[] = {{5, 10}, {8, 36}, {11, 52}, {15, 112}, {11, 70}, {30, 5}, {2, 3}, {1, 4}};
  MPZ pattern, out;
  for (const auto& [wE, wF] : widths) {
    // wF + 1 bits hold any finite value of the format exactly, so a difference after packing
    // cannot come from rounding in x.
    MPFR x(wF + 1);
    for (int i = 0; i < 2000; ++i) {
      // One bit more than both fields together, so the sign is random as well.
      mpz_urandomb(pattern.value, state, static_cast<mp_bitcnt_t>(wE + wF + 1));
      if (i % 5 == 0) // zero exponent field: subnormals
        for (int b = 0; b < wE; ++b)
          mpz_clrbit(pattern.value, static_cast<mp_bitcnt_t>(wF + b));
      varFloatPackerDefault.unpackBits(x, wE, wF, pattern);
      varFloatPackerDefault.packBits(x, wE, wF, out);
      // NaNs are packed to one fixed pattern and cannot match the original. Instead the original
      // is checked to be a real NaN pattern, at least in its exponent.
      if (mpfr_nan_p(x)) {
        // Exponent all ones and a non-zero fraction.
        MPZ field;
        // Dropping the low wF bits and then keeping wE bits removes the fraction and the sign,
        // which leaves the exponent field.
        mpz_fdiv_q_2exp(field.value, pattern.value, static_cast<mp_bitcnt_t>(wF));
        mpz_fdiv_r_2exp(field.value, field.value, static_cast<mp_bitcnt_t>(wE));
        ASSERT_EQ(mpz_get_ui(field.value), (1UL << wE) - 1);
        continue;
      }
      ASSERT_EQ(mpz_cmp(out.value, pattern.value), 0) << "(" << wE << "," << wF << ") pattern "
                                                       << mpz_get_str(nullptr, 16, pattern.value);
    }
  }
  gmp_randclear(state);
}

} // namespace
} // namespace simulation
