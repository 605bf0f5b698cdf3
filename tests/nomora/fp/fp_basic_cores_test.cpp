// The absolute value, ilogb, comparison, minimum and maximum, positive
// difference and ldexp cores: their Function against independent oracles
// (the machine's float and double, and the rules the cores state), their
// datapaths on the named special rows with the exact bits (NaN bits
// included), and their VHDL in GHDL.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "fp_test_kit.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/float_values.h"
#include "nomora/fp/hw_fp_abs.h"
#include "nomora/fp/hw_fp_compare.h"
#include "nomora/fp/hw_fp_dim.h"
#include "nomora/fp/hw_fp_ilogb.h"
#include "nomora/fp/hw_fp_ldexp.h"
#include "nomora/fp/hw_fp_minmax.h"

namespace {

using namespace nomora_test;
using mqx::testing::HarnessOptions;
using mqx::testing::SubnormalOperands;


// ---------------------------------------------------------------- Function against oracles

TEST(FPBasicFunction, AbsClearsTheSign) {
  // The constructor takes no widths: the formats travel with each FunctionCall, so this one object
  // serves the half, single and double checks below.
  DMFloatAbs core;
  // Every encoding of (5,10): the pattern with its sign bit cleared.
  const FunctionCall small{{Format::ieee(5, 10)}, Format::ieee(5, 10), true, true};
  // The (5,10) format has 1 + 5 + 10 = 16 bits, small enough to try each of its 65536 patterns
  // instead of a sample.
  for (const Pattern& p : everyEncoding(5, 10)) {
    const Pattern got = small(core, {p});
    // A NaN is held only to its class here, since the exact bits a NaN gets from the datapath are
    // pinned by the Abs rows in specialRows.
    if (isNaN(p, 5, 10)) {
      EXPECT_TRUE(isNaN(got, 5, 10));
      continue;
    }
    Pattern cleared(p);
    // Bit 15 is the sign of a 16-bit pattern: -2, 0xC000, must give 0x4000, and minus infinity,
    // 0xFC00, must give 0x7C00. The clearing is done on a copy, so p still holds the input for the
    // failure message.
    mpz_clrbit(cleared.get(), 15);
    ASSERT_EQ(mpz_cmp(got.get(), cleared.get()), 0) << bitsText(p, 16);
  }
  const FunctionCall single{{kSingle}, kSingle, true, true};
  for (float x : someFloats(20000, 1)) ASSERT_TRUE(sameResult(std::fabs(x), single(core, {patternOf(x)}), kSingle)) << x;
  const FunctionCall dbl{{kDouble}, kDouble, true, true};
  for (double x : someDoubles(20000, 2)) ASSERT_TRUE(sameResult(std::fabs(x), dbl(core, {patternOf(x)}), kDouble)) << x;
  // A NaN keeps being NaN, its sign cleared.
  NumValue nan(NumValue::allocateMPFR(24));
  mpfr_set_nan(nan.fp);
  // mpfr_set_nan leaves the sign unspecified, so it is set explicitly. Without this step the sign
  // check on the result could pass on a NaN that was positive from the start.
  mpfr_setsign(nan.fp, nan.fp, 1, MPFR_RNDN);
  std::vector<NumValue> out;
  core.Function(out, {nan}, {24}, {MPFR_RNDN}, false);
  EXPECT_TRUE(mpfr_nan_p(out[0].fp));
  EXPECT_EQ(mpfr_signbit(out[0].fp), 0);
  // The test releases both MPFR values itself, the one Function put into out as well as the input
  // it allocated.
  NumValue::releaseMPFR(out[0].fp);
  NumValue::releaseMPFR(nan.fp);
}

TEST(FPBasicFunction, ILogBOfNormalValuesAndTheOthers) {
  for (const Format& f : {kSingle, kDouble}) {
    DMFloatILogB core(static_cast<unsigned>(f.wE), static_cast<unsigned>(f.wF));
    const FunctionCall call{{f}, Format::fixed(f.wE, 0, true), false, false};
    // The bias is 127 for wE = 8 and 1023 for wE = 11. The expected values for zeros, subnormals,
    // infinities and NaNs below are all built from it.
    const long bias = (1L << (f.wE - 1)) - 1;
    // The result is read as a signed integer and compared with negative numbers directly, whereas
    // the ILogB rows in specialRows mask their expected value to wE bits.
    auto run = [&](const Pattern& p) { return mpz_get_si(call(core, {p}).get()); };
    if (f == kSingle) {
      for (float x : someFloats(20000, 3))
        if (std::isnormal(x)) {
          // std::ilogb is an oracle for normal values only. For a subnormal it gives the true
          // exponent, down to -149 in single, and for zero, infinity and NaN it gives special
          // integers, none of which follow the core's rule.
          ASSERT_EQ(run(patternOf(x)), std::ilogb(x)) << x;
        }
    } else {
      for (double x : someDoubles(20000, 4))
        if (std::isnormal(x)) {
          ASSERT_EQ(run(patternOf(x)), std::ilogb(x)) << x;
        }
    }
    for (bool negative : {false, true}) {
      // An exponent field of 0 gives 0 - bias, which is -127 in single, for both signs and whether
      // the fraction is zero or not.
      EXPECT_EQ(run(ieeePattern(f.wE, f.wF, negative, 0, 0)), -bias);
      EXPECT_EQ(run(ieeePattern(f.wE, f.wF, negative, 0, 5)), -bias);
      // An all-ones exponent field gives the lowest value of the signed output. In single, 255 -
      // 127 = 128 does not fit in 8 signed bits, and its pattern 0x80 reads as -128, which is
      // -bias - 1.
      EXPECT_EQ(run(infinity(f.wE, f.wF, negative)), -bias - 1);
      EXPECT_EQ(run(ieeePattern(f.wE, f.wF, negative, (1ul << f.wE) - 1, 3)), -bias - 1);
    }
    // Subnormals read as values give the same.
    const FunctionCall values{{f}, Format::fixed(f.wE, 0, true), true, true};
    // The smallest subnormal of single is 2^-149, yet -127 is still expected: reading subnormals
    // as values does not make the core normalize them.
    EXPECT_EQ(mpz_get_si(values(core, {ieeePattern(f.wE, f.wF, false, 0, 1)}).get()), -bias);
  }
}

// C's relations on float and double, except that every relation with a NaN
// gives 0, not-equal included.
TEST(FPBasicFunction, CompareAsTheMachineWithoutUnordered) {
  auto expected = [](int type, auto x, auto y) {
    // This test must come before the switch. The machine's != is true when an operand is NaN, so
    // the default case would otherwise give 1 where the core's rule wants 0.
    if (std::isnan(x) || std::isnan(y)) return 0;
    switch (type) {
    case -2: return int(x < y);
    case -1: return int(x <= y);
    case 0: return int(x == y);
    case 1: return int(x >= y);
    case 2: return int(x > y);
    // Within the loop over -2 to 3, this case is reached only by type 3, not-equal.
    default: return int(x != y);
    }
  };
  for (int type = -2; type <= 3; ++type) {
    DMFloatCompare core(8, 23, type);
    const FunctionCall single{{kSingle, kSingle}, Format::fixed(1, 0, false), false, true};
    const std::vector<float> xs = someFloats(3000, 5);
    const std::vector<float> ys = someFloats(3000, 6);
    // Two independent random values are hardly ever equal, so x is also paired with itself, with
    // its negation and with its neighbour in the list. ys is indexed by the size of xs, so both
    // lists must have the same length.
    for (std::size_t i = 0; i < xs.size(); ++i)
      for (float y : {ys[i], xs[i], -xs[i], xs[(i + 1) % xs.size()]})
        ASSERT_EQ(mpz_get_si(single(core, {patternOf(xs[i]), patternOf(y)}).get()), expected(type, xs[i], y))
            << "type " << type << ": " << xs[i] << ", " << y;
    const FunctionCall dbl{{kDouble, kDouble}, Format::fixed(1, 0, false), false, true};
    const std::vector<double> dx = someDoubles(3000, 7);
    const std::vector<double> dy = someDoubles(3000, 8);
    for (std::size_t i = 0; i < dx.size(); ++i)
      for (double y : {dy[i], dx[i], -dx[i]})
        ASSERT_EQ(mpz_get_si(dbl(core, {patternOf(dx[i]), patternOf(y)}).get()), expected(type, dx[i], y))
            << "type " << type << ": " << dx[i] << ", " << y;
  }
  // A type outside -2 to 3 gives x > y.
  DMFloatCompare other(8, 23, 9);
  const FunctionCall single{{kSingle, kSingle}, Format::fixed(1, 0, false), false, true};
  EXPECT_EQ(mpz_get_si(single(other, {patternOf(2.0f), patternOf(1.0f)}).get()), 1);
  // The equal pair rules out the relations that accept equality, and the NaN below shows that the
  // rule for unordered operands holds for this fallback too.
  EXPECT_EQ(mpz_get_si(single(other, {patternOf(1.0f), patternOf(1.0f)}).get()), 0);
  EXPECT_EQ(mpz_get_si(single(other, {patternOf(std::nanf("")), patternOf(1.0f)}).get()), 0);
}

// The minimum and maximum from their own rules (minMaxRule), and std::fmax
// and std::fmin where neither operand is a zero or a NaN.
TEST(FPBasicFunction, MinMaxByTheRulesAndTheMachine) {
  struct Form {
    // maximum picks the larger operand instead of the smaller, and magnitude makes the choice go
    // by absolute value first.
    bool maximum, magnitude;
  };
  for (Form form : {Form{true, false}, Form{false, false}, Form{true, true}, Form{false, true}}) {
    DMFloatMinMax core(8, 23, form.maximum, form.magnitude);
    const FunctionCall single{{kSingle, kSingle}, kSingle, true, true};
    const std::vector<float> xs = someFloats(4000, 9);
    // The first partner comes from another place in the same list, index 3 for i = 0 and index 10
    // for i = 1. The negation makes a tie in magnitude, which only the sign can settle, and the
    // last partner is x itself.
    for (std::size_t i = 0; i < xs.size(); ++i)
      for (float y : {xs[(i * 7 + 3) % xs.size()], -xs[i], xs[i]}) {
        const float x = xs[i];
        const Pattern got = single(core, {patternOf(x), patternOf(y)});
        ASSERT_TRUE(sameResult(minMaxRule(x, y, form.maximum, form.magnitude), got, kSingle))
            << form.maximum << form.magnitude << ": " << x << ", " << y;
        // std::fmax and std::fmin may return either zero when given +0 and -0, so zeros are left
        // to minMaxRule. NaNs are left to it as well, and the magnitude forms have no direct
        // counterpart in these two functions.
        if (!form.magnitude && x != 0 && y != 0 && !std::isnan(x) && !std::isnan(y)) {
          ASSERT_TRUE(sameResult(form.maximum ? std::fmax(x, y) : std::fmin(x, y), got, kSingle)) << x << ", " << y;
        }
      }
    const FunctionCall dbl{{kDouble, kDouble}, kDouble, true, true};
    const std::vector<double> dx = someDoubles(4000, 10);
    for (std::size_t i = 0; i < dx.size(); ++i)
      for (double y : {dx[(i * 5 + 1) % dx.size()], -dx[i]}) {
        const double x = dx[i];
        const Pattern got = dbl(core, {patternOf(x), patternOf(y)});
        ASSERT_TRUE(sameResult(minMaxRule(x, y, form.maximum, form.magnitude), got, kDouble)) << x << ", " << y;
        if (!form.magnitude && x != 0 && y != 0 && !std::isnan(x) && !std::isnan(y)) {
          ASSERT_TRUE(sameResult(form.maximum ? std::fmax(x, y) : std::fmin(x, y), got, kDouble)) << x << ", " << y;
        }
      }
  }
}

// std::fdim with subnormal operands read as zeros and subnormal results
// flushed (a difference below the smallest normal number is exact, so the
// flush is the only rounding the format adds).
TEST(FPBasicFunction, DimAsTheMachineFlushed) {
  DMFloatDim core;
  const FunctionCall single{{kSingle, kSingle}, kSingle, false, false};
  const std::vector<float> xs = someFloats(5000, 11);
  // The neighbour towards zero gives the smallest positive difference for a positive x. For x =
  // 2^-125 that is 2^-149, which must be flushed to zero. For a negative x the neighbour is the
  // larger operand, so the result is +0.
  for (std::size_t i = 0; i < xs.size(); ++i)
    for (float y : {xs[(i * 3 + 2) % xs.size()], std::nextafter(xs[i], 0.0f), xs[i]}) {
      const float x = xs[i];
      // The operands are flushed before the subtraction and the result after it. Both are needed,
      // since two normal operands can still have a subnormal difference.
      const float expected = flushed(std::fdim(flushed(x), flushed(y)));
      ASSERT_TRUE(sameResult(expected, single(core, {patternOf(x), patternOf(y)}), kSingle)) << x << ", " << y;
    }
  const FunctionCall dbl{{kDouble, kDouble}, kDouble, false, false};
  const std::vector<double> dx = someDoubles(5000, 12);
  for (std::size_t i = 0; i < dx.size(); ++i)
    for (double y : {dx[(i * 3 + 2) % dx.size()], std::nextafter(dx[i], 0.0)}) {
      const double x = dx[i];
      const double expected = flushed(std::fdim(flushed(x), flushed(y)));
      ASSERT_TRUE(sameResult(expected, dbl(core, {patternOf(x), patternOf(y)}), kDouble)) << x << ", " << y;
    }
}

// std::ldexp one format wider (double for float, long double for double),
// then a zero below the smallest normal number and an infinity at overflow.
TEST(FPBasicFunction, LdExpAsTheMachineOneFormatWider) {
  DMFloatLdExp core;
  // Nine signed bits hold -256 to 255, enough to push a finite single from one end of its exponent
  // range past the other, so both overflow and underflow are reached.
  const Format n9 = Format::fixed(9, 0, true);
  // The range tests run on the wide value, before any rounding to float. For (2 - 2^-23) * 2^-127,
  // just below 2^-126, a direct cast would round up to the smallest normal number, where the
  // core's rule asks for zero.
  auto narrowFloat = [](double v) -> float {
    if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
    // The cast inside copysign only supplies the sign. An infinite v also takes this branch, so an
    // infinite x stays infinite for any n.
    if (std::fabs(v) >= 0x1p128) return std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(v));
    // A zero v ends here too and keeps its sign.
    if (std::fabs(v) < 0x1p-126) return std::copysign(0.0f, static_cast<float>(v));
    return static_cast<float>(v);
  };
  // This needs a long double with a wider exponent range than double. Otherwise std::ldexp would
  // already have rounded values just below 2^-1022 up to it before the test could see them.
  auto narrowDouble = [](long double v) -> double {
    if (std::isnan(v)) return std::numeric_limits<double>::quiet_NaN();
    if (std::fabs(v) >= 0x1p1024L) return std::copysign(std::numeric_limits<double>::infinity(), static_cast<double>(v));
    if (std::fabs(v) < 0x1p-1022L) return std::copysign(0.0, static_cast<double>(v));
    return static_cast<double>(v);
  };
  const FunctionCall single{{kSingle, n9}, kSingle, false, false};
  const FunctionCall dbl{{kDouble, n9}, kDouble, false, false};
  std::mt19937 random(13);
  const std::vector<float> xs = someFloats(3000, 14);
  const std::vector<double> dx = someDoubles(3000, 15);
  // The random steps of 1 to 7 thin out the exponents, and those of 1 to 11 below thin out the
  // operands. All draws come from one generator with a fixed seed, so adding or removing a draw
  // changes every later case.
  for (int n = -256; n <= 255; n += 1 + static_cast<int>(random() % 7)) {
    // The mask turns n into its 9-bit two's complement pattern: -1 becomes 511 and -256 becomes
    // 256.
    const Pattern nBits(static_cast<simulation::SINT>(n & 511));
    for (std::size_t i = 0; i < xs.size(); i += 1 + random() % 11) {
      // Only the oracle gets the flushed operand. The core is given the raw pattern of xs[i] and
      // has to read a subnormal as zero by itself.
      const float x = flushed(xs[i]);
      ASSERT_TRUE(sameResult(narrowFloat(std::ldexp(static_cast<double>(x), n)), single(core, {patternOf(xs[i]), nBits}),
                             kSingle))
          << xs[i] << " 2^" << n;
    }
    for (std::size_t i = 0; i < dx.size(); i += 1 + random() % 11) {
      const double x = flushed(dx[i]);
      ASSERT_TRUE(sameResult(narrowDouble(std::ldexp(static_cast<long double>(x), n)), dbl(core, {patternOf(dx[i]), nBits}),
                             kDouble))
          << dx[i] << " 2^" << n;
    }
  }
}

// ---------------------------------------------------------------- special rows of the datapaths

class FPBasicSpecialRows : public ::testing::TestWithParam<SpecialRow> {};

// The datapath gives the row's bits (NaN bits included), and agrees with
// Function through the harness (NaN by class).
TEST_P(FPBasicSpecialRows, DatapathBits) { checkSpecialRow(GetParam()); }

Pattern bit(long v) { return Pattern(static_cast<simulation::SINT>(v)); }

// Used for the cores that keep subnormals: comparison, minimum and maximum, and absolute value.
HarnessOptions valuesOptions() {
  HarnessOptions o;
  o.subnormals = true;
  o.subnormalOperands = SubnormalOperands::AsValues;
  return o;
}

// Used for the cores that read a subnormal operand as zero: difference, ldexp and ilogb.
HarnessOptions zerosOptions() {
  HarnessOptions o;
  o.subnormalOperands = SubnormalOperands::AsZeros;
  return o;
}

// A row holds its name, a factory for the core, the operand formats, the result format, the
// operand patterns, the expected pattern and the harness options. Names become gtest parameter
// names, so they must be unique and use only letters, digits and underscores; hence m and p for
// minus and plus.
std::vector<SpecialRow> specialRows() {
  std::vector<SpecialRow> rows;
  const float inf = std::numeric_limits<float>::infinity();
  const float maxf = std::numeric_limits<float>::max();
  const float sub = std::numeric_limits<float>::denorm_min();
  const Pattern nanS = canonicalNaN(8, 23);
  // This NaN has its sign set, a nonzero payload and the top fraction bit clear: 0xFFAAAAAA. It
  // shows whether a core passes a NaN's bits through or replaces them.
  const Pattern nanPayload = ieeePattern(8, 23, true, 255, 0x2AAAAA);
  const Format bit1 = Format::fixed(1, 0, false);

  // The comparison: signed zeros in both orders, magnitudes with swapped
  // sense, infinities against the largest finite numbers, subnormals, NaN.
  struct Cmp {
    const char* name;
    int type;
    Pattern x, y;
    long r;
  };
  // Raw patterns do not order like the numbers. The pattern of -2, 0xC0000000, is above that of
  // -1, 0xBF800000, so the sense must flip for negatives, and the two zeros differ in bit 31 yet
  // must count as equal.
  const std::vector<Cmp> cmps{
      {"EQ_p0_m0", 0, patternOf(0.0f), patternOf(-0.0f), 1},      {"EQ_m0_p0", 0, patternOf(-0.0f), patternOf(0.0f), 1},
      {"NEQ_p0_m0", 3, patternOf(0.0f), patternOf(-0.0f), 0},     {"NEQ_m0_p0", 3, patternOf(-0.0f), patternOf(0.0f), 0},
      {"LT_m0_p0", -2, patternOf(-0.0f), patternOf(0.0f), 0},     {"LT_p0_m0", -2, patternOf(0.0f), patternOf(-0.0f), 0},
      {"LE_m0_p0", -1, patternOf(-0.0f), patternOf(0.0f), 1},     {"LE_p0_m0", -1, patternOf(0.0f), patternOf(-0.0f), 1},
      {"GE_p0_m0", 1, patternOf(0.0f), patternOf(-0.0f), 1},      {"GE_m0_p0", 1, patternOf(-0.0f), patternOf(0.0f), 1},
      {"GT_p0_m0", 2, patternOf(0.0f), patternOf(-0.0f), 0},      {"GT_m0_p0", 2, patternOf(-0.0f), patternOf(0.0f), 0},
      {"LT_m2_m1", -2, patternOf(-2.0f), patternOf(-1.0f), 1},    {"GT_m2_m1", 2, patternOf(-2.0f), patternOf(-1.0f), 0},
      {"LT_m3_p3", -2, patternOf(-3.0f), patternOf(3.0f), 1},     {"GE_p3_m3", 1, patternOf(3.0f), patternOf(-3.0f), 1},
      {"GT_inf_max", 2, patternOf(inf), patternOf(maxf), 1},      {"LT_max_inf", -2, patternOf(maxf), patternOf(inf), 1},
      {"EQ_inf_inf", 0, patternOf(inf), patternOf(inf), 1},       {"LT_minf_mmax", -2, patternOf(-inf), patternOf(-maxf), 1},
      {"LT_minf_p0", -2, patternOf(-inf), patternOf(0.0f), 1},    {"GT_mmax_minf", 2, patternOf(-maxf), patternOf(-inf), 1},
      {"LT_msub_p0", -2, patternOf(-sub), patternOf(0.0f), 1},    {"EQ_sub_p0", 0, patternOf(sub), patternOf(0.0f), 0},
      {"NEQ_sub_p0", 3, patternOf(sub), patternOf(0.0f), 1},      {"GT_sub_m0", 2, patternOf(sub), patternOf(-0.0f), 1},
  };
  // The type is captured by value because the factory is kept in the row and runs after cmps is
  // gone.
  for (const Cmp& c : cmps)
    rows.push_back({std::string("Compare_") + c.name, [t = c.type] { return new DMFloatCompare(8, 23, t); },
                    {kSingle, kSingle}, bit1, {c.x, c.y}, bit(c.r), valuesOptions()});
  // Indexed by type + 2, so the order must follow the type codes: -2 is LT and 3 is NEQ.
  const char* relations[] = {"LT", "LE", "EQ", "GE", "GT", "NEQ"};
  // Six relations times four placings of NaN give 24 rows, all expecting 0, even for EQ and NEQ of
  // a NaN with itself.
  for (int type = -2; type <= 3; ++type)
    for (auto [name, x, y] : std::vector<std::tuple<std::string, Pattern, Pattern>>{
             {"NaN_x", nanPayload, patternOf(1.0f)}, {"NaN_y", patternOf(1.0f), nanS}, {"NaN_both", nanS, nanPayload}, {"NaN_self", nanS, nanS}})
      rows.push_back({std::string("Compare_") + relations[type + 2] + "_" + name,
                      [type] { return new DMFloatCompare(8, 23, type); }, {kSingle, kSingle}, bit1, {x, y}, bit(0),
                      valuesOptions()});

  // Minimum and maximum.
  struct MinMax {
    const char* name;
    bool maximum, magnitude;
    Pattern x, y, r;
  };
  // On a tie in magnitude the sign decides: of -3 and 3 the maximum is 3 and the minimum is -3, in
  // either operand order, and +0 counts as above -0. When one operand is NaN the other comes back
  // with its exact bits, so -0 stays -0.
  const std::vector<MinMax> mms{
      {"Max_p0_m0", true, false, patternOf(0.0f), patternOf(-0.0f), patternOf(0.0f)},
      {"Max_m0_p0", true, false, patternOf(-0.0f), patternOf(0.0f), patternOf(0.0f)},
      {"Min_p0_m0", false, false, patternOf(0.0f), patternOf(-0.0f), patternOf(-0.0f)},
      {"Min_m0_p0", false, false, patternOf(-0.0f), patternOf(0.0f), patternOf(-0.0f)},
      {"MagMax_p0_m0", true, true, patternOf(0.0f), patternOf(-0.0f), patternOf(0.0f)},
      {"MagMin_m0_p0", false, true, patternOf(-0.0f), patternOf(0.0f), patternOf(-0.0f)},
      {"MagMax_m3_p3", true, true, patternOf(-3.0f), patternOf(3.0f), patternOf(3.0f)},
      {"MagMax_p3_m3", true, true, patternOf(3.0f), patternOf(-3.0f), patternOf(3.0f)},
      {"MagMin_m3_p3", false, true, patternOf(-3.0f), patternOf(3.0f), patternOf(-3.0f)},
      {"MagMin_p3_m3", false, true, patternOf(3.0f), patternOf(-3.0f), patternOf(-3.0f)},
      {"MagMax_m3_p2", true, true, patternOf(-3.0f), patternOf(2.0f), patternOf(-3.0f)},
      {"MagMin_m3_p2", false, true, patternOf(-3.0f), patternOf(2.0f), patternOf(2.0f)},
      {"Max_inf_max", true, false, patternOf(inf), patternOf(maxf), patternOf(inf)},
      {"Max_mmax_minf", true, false, patternOf(-maxf), patternOf(-inf), patternOf(-maxf)},
      {"Min_minf_mmax", false, false, patternOf(-inf), patternOf(-maxf), patternOf(-inf)},
      {"MagMax_minf_max", true, true, patternOf(-inf), patternOf(maxf), patternOf(-inf)},
      {"Max_equal_negatives", true, false, patternOf(-5.5f), patternOf(-5.5f), patternOf(-5.5f)},
      {"Min_equal_negatives", false, false, patternOf(-5.5f), patternOf(-5.5f), patternOf(-5.5f)},
      {"Max_NaN_x", true, false, nanPayload, patternOf(-7.0f), patternOf(-7.0f)},
      {"Min_NaN_y", false, false, patternOf(sub), nanPayload, patternOf(sub)},
      {"MagMax_NaN_x", true, true, nanS, patternOf(-0.0f), patternOf(-0.0f)},
      {"MagMin_NaN_y", false, true, patternOf(-inf), nanS, patternOf(-inf)},
  };
  for (const MinMax& m : mms)
    rows.push_back({std::string("MinMax_") + m.name,
                    [mx = m.maximum, mg = m.magnitude] { return new DMFloatMinMax(8, 23, mx, mg); },
                    {kSingle, kSingle}, kSingle, {m.x, m.y}, m.r, valuesOptions()});
  // With two NaNs there is no number to return. All four forms must give the canonical NaN,
  // whatever the signs and payloads of the operands.
  for (bool maximum : {false, true})
    for (bool magnitude : {false, true})
      rows.push_back({std::string("MinMax_NaN_both_") + (maximum ? "max" : "min") + (magnitude ? "_mag" : ""),
                      [maximum, magnitude] { return new DMFloatMinMax(8, 23, maximum, magnitude); }, {kSingle, kSingle},
                      kSingle, {nanPayload, ieeePattern(8, 23, false, 255, 77)}, nanS, valuesOptions()});

  // The positive difference.
  struct Dim {
    const char* name;
    Pattern x, y, r;
  };
  // Equal infinities must give +0, although subtracting them would give NaN, so that case has to
  // be decided before the subtraction counts. The largest number minus its negative overflows to
  // infinity, and a zero result is +0 for either order of signed zeros.
  const std::vector<Dim> dims{
      {"3_1", patternOf(3.0f), patternOf(1.0f), patternOf(2.0f)},       {"1_3", patternOf(1.0f), patternOf(3.0f), patternOf(0.0f)},
      {"x_x", patternOf(1.5f), patternOf(1.5f), patternOf(0.0f)},       {"mx_mx", patternOf(-1.5f), patternOf(-1.5f), patternOf(0.0f)},
      {"p0_m0", patternOf(0.0f), patternOf(-0.0f), patternOf(0.0f)},    {"m0_p0", patternOf(-0.0f), patternOf(0.0f), patternOf(0.0f)},
      {"inf_inf", patternOf(inf), patternOf(inf), patternOf(0.0f)},     {"minf_minf", patternOf(-inf), patternOf(-inf), patternOf(0.0f)},
      {"inf_1", patternOf(inf), patternOf(1.0f), patternOf(inf)},       {"1_inf", patternOf(1.0f), patternOf(inf), patternOf(0.0f)},
      {"mmax_max", patternOf(-maxf), patternOf(maxf), patternOf(0.0f)}, {"max_mmax", patternOf(maxf), patternOf(-maxf), patternOf(inf)},
      {"minf_1", patternOf(-inf), patternOf(1.0f), patternOf(0.0f)},    {"NaN_x", nanPayload, patternOf(1.0f), nanS},
      {"NaN_y", patternOf(1.0f), nanPayload, nanS},     {"NaN_both", nanS, nanPayload, nanS},
      {"inf_NaN", patternOf(inf), nanS, nanS},
  };
  for (const Dim& d : dims)
    rows.push_back({std::string("Dim_") + d.name, [] { return new DMFloatDim(); }, {kSingle, kSingle}, kSingle,
                    {d.x, d.y}, d.r, zerosOptions()});

  // ldexp: both ends of the exponent range, n = 0, zero and infinite x,
  // NaN with x's sign.
  const Format n8 = Format::fixed(8, 0, true);
  // The 8-bit two's complement pattern of n: -1 becomes 255 and -128 becomes 128.
  auto n = [](long v) { return Pattern(static_cast<simulation::SINT>(v & 255)); };
  struct Ld {
    const char* name;
    Pattern x;
    long n;
    Pattern r;
  };
  const float minNormal = std::numeric_limits<float>::min();
  // The rows sit on both sides of each limit. 1 * 2^-126 is the smallest normal number and
  // survives, while 0.5 * 2^-126 = 2^-127 becomes zero. The smallest normal number times 2^127 is
  // 2^(-126+127) = 2, and the largest number overflows at n = 1.
  const std::vector<Ld> lds{
      {"one_n0", patternOf(1.0f), 0, patternOf(1.0f)},
      {"m3_n0", patternOf(-3.0f), 0, patternOf(-3.0f)},
      {"max_n0", patternOf(maxf), 0, patternOf(maxf)},
      {"max_n1", patternOf(maxf), 1, patternOf(inf)},
      {"mmax_n1", patternOf(-maxf), 1, patternOf(-inf)},
      {"one_n127", patternOf(1.0f), 127, patternOf(0x1p127f)},
      {"one_nm128", patternOf(1.0f), -128, patternOf(0.0f)},
      {"minNormal_nm1", patternOf(minNormal), -1, patternOf(0.0f)},
      {"mminNormal_nm1", patternOf(-minNormal), -1, patternOf(-0.0f)},
      {"minNormal_n0", patternOf(minNormal), 0, patternOf(minNormal)},
      {"minNormal_n127", patternOf(minNormal), 127, patternOf(2.0f)},
      {"half_nm126", patternOf(0.5f), -126, patternOf(0.0f)},
      {"one_nm126", patternOf(1.0f), -126, patternOf(minNormal)},
      {"p0_n100", patternOf(0.0f), 100, patternOf(0.0f)},
      {"m0_nm100", patternOf(-0.0f), -100, patternOf(-0.0f)},
      {"inf_nm128", patternOf(inf), -128, patternOf(inf)},
      {"minf_n5", patternOf(-inf), 5, patternOf(-inf)},
      {"sub_n5", patternOf(sub), 5, patternOf(0.0f)},
      {"NaN_n3", nanS, 3, nanS},
      // A negative NaN gives the NaN of sign 0 (its sign was once kept).
      {"mNaN_n3", nanPayload, 3, ieeePattern(8, 23, false, 255, 1)},
  };
  for (const Ld& l : lds)
    rows.push_back({std::string("LdExp_") + l.name, [] { return new DMFloatLdExp(); }, {kSingle, n8}, kSingle,
                    {l.x, n(l.n)}, l.r, zerosOptions()});

  // ilogb of 1, 3 and 0.5 at several formats; zero, infinity and NaN.
  for (auto [wE, wF] : std::vector<std::pair<int, int>>{{4, 3}, {5, 10}, {8, 23}, {11, 52}}) {
    const unsigned long bias = (1ul << (wE - 1)) - 1;
    const Format out = Format::fixed(wE, 0, true);
    // Masks the expected value to wE bits: for wE = 4, -7 becomes 9 and -8 becomes 8. The
    // init-captures are there because C++17 does not let a lambda capture a structured binding by
    // its plain name.
    auto wrap = [wE = wE](long v) { return Pattern(static_cast<simulation::SINT>(v & ((1L << wE) - 1))); };
    auto make = [wE = wE, wF = wF] { return new DMFloatILogB(static_cast<unsigned>(wE), static_cast<unsigned>(wF)); };
    const std::string format = std::to_string(wE) + "_" + std::to_string(wF);
    // Three is 1.5 * 2^1, so its exponent field is bias + 1 and only the top fraction bit is set,
    // 512 for wF = 10. Some cases carry a negative sign to show that the sign has no effect on the
    // result.
    const std::vector<std::tuple<std::string, Pattern, long>> cases{
        {"one", ieeePattern(wE, wF, false, bias, 0), 0},
        {"three", ieeePattern(wE, wF, false, bias + 1, mpz_class(1) << (wF - 1)), 1},
        {"half", ieeePattern(wE, wF, true, bias - 1, 0), -1},
        {"zero", ieeePattern(wE, wF, false, 0, 0), -static_cast<long>(bias)},
        {"subnormal", ieeePattern(wE, wF, true, 0, 1), -static_cast<long>(bias)},
        {"infinity", infinity(wE, wF, true), -static_cast<long>(bias) - 1},
        {"NaN", canonicalNaN(wE, wF), -static_cast<long>(bias) - 1},
    };
    // The format is part of the name, since the same seven cases repeat for each of the four
    // formats.
    for (const auto& [what, x, r] : cases)
      rows.push_back({"ILogB_" + what + "_" + format, make, {Format::ieee(wE, wF)}, out, {x}, wrap(r), zerosOptions()});
  }

  // The absolute value: signed zeros and infinities, NaN (IEEE keeps its
  // fraction; FPLib keeps code 3), the 66-bit FPLib double.
  auto abs = [] { return new DMFloatAbs(); };
  const Format sl = Format::fplib(8, 23);
  const Format dl = Format::fplib(11, 52);
  rows.push_back({"Abs_m0", abs, {kSingle}, kSingle, {patternOf(-0.0f)}, patternOf(0.0f), valuesOptions()});
  rows.push_back({"Abs_minf", abs, {kSingle}, kSingle, {patternOf(-inf)}, patternOf(inf), valuesOptions()});
  rows.push_back({"Abs_msub", abs, {kSingle}, kSingle, {patternOf(-sub)}, patternOf(sub), valuesOptions()});
  // Unlike the difference and ldexp, the absolute value does not replace a NaN: 0xFFAAAAAA must
  // become 0x7FAAAAAA, with only the sign changed.
  rows.push_back({"Abs_NaN_payload", abs, {kSingle}, kSingle, {nanPayload}, ieeePattern(8, 23, false, 255, 0x2AAAAA),
                  valuesOptions()});
  // For FPLib both the operand and the expected result are recoded from IEEE patterns, so the row
  // states the same rule as its IEEE counterpart.
  rows.push_back({"Abs_FPLib_NaN", abs, {sl}, sl, {recodeToFPLib(nanPayload, 8, 23)},
                  recodeToFPLib(ieeePattern(8, 23, false, 255, 0x2AAAAA), 8, 23), valuesOptions()});
  rows.push_back({"Abs_FPLib_m0", abs, {sl}, sl, {recodeToFPLib(patternOf(-0.0f), 8, 23)}, recodeToFPLib(patternOf(0.0f), 8, 23),
                  valuesOptions()});
  // The double in this format has 2 + 1 + 11 + 52 = 66 bits, more than one 64-bit word holds, so
  // this row and the next would expose a sign handled within a single word.
  rows.push_back({"Abs_FPLib_double", abs, {dl}, dl, {recodeToFPLib(patternOf(-1.25e300), 11, 52)},
                  recodeToFPLib(patternOf(1.25e300), 11, 52), valuesOptions()});
  rows.push_back({"Abs_FPLib_double_minf", abs, {dl}, dl,
                  {recodeToFPLib(patternOf(-std::numeric_limits<double>::infinity()), 11, 52)},
                  recodeToFPLib(patternOf(std::numeric_limits<double>::infinity()), 11, 52), valuesOptions()});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, FPBasicSpecialRows, ::testing::ValuesIn(specialRows()),
                         [](const ::testing::TestParamInfo<SpecialRow>& info) { return info.param.name; });

// ---------------------------------------------------------------- VHDL in GHDL

class FPBasicGhdl : public ::testing::TestWithParam<GhdlRow> {};

// One made unit per family at 300 MHz, stimulus and responses from the
// evaluator (seeded vectors and the special classes): GHDL checks every
// cycle with no error.
TEST_P(FPBasicGhdl, BenchPasses) { checkGhdlRow(GetParam(), 21); }

// These rows carry no expected result, only the unit, its formats and its options. The options
// match those of the same families in specialRows, so the bench reads subnormals the way each core
// does.
INSTANTIATE_TEST_SUITE_P(
    Families, FPBasicGhdl,
    ::testing::Values(GhdlRow{"CompareLE_8_23", [] { return new DMFloatCompare(8, 23, -1); }, {kSingle, kSingle},
                              Format::fixed(1, 0, false), valuesOptions()},
                      GhdlRow{"MagMin_5_10", [] { return new DMFloatMagMin(5, 10); },
                              {Format::ieee(5, 10), Format::ieee(5, 10)}, Format::ieee(5, 10), valuesOptions()},
                      GhdlRow{"LdExp_8_23_signed8", [] { return new DMFloatLdExp(); },
                              {kSingle, Format::fixed(8, 0, true)}, kSingle, zerosOptions()},
                      GhdlRow{"Dim_8_23", [] { return new DMFloatDim(); }, {kSingle, kSingle}, kSingle, zerosOptions()}),
    [](const ::testing::TestParamInfo<GhdlRow>& info) { return info.param.name; });

} // namespace
