// The inverse square root, the hypotenuses and the multiplier with
// subnormals: their Function against independent references, their
// datapaths on named special rows (NaN, zero and infinity bits included),
// FPLib operands, the wrappers' restrictions and the VHDL in GHDL.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "core_table.h"
#include "fp_test_kit.h"
#include "fxp_testkit.h"
#include "device/device.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/units.h"
#include "nomora/fp/hw_fp_hypot.h"
#include "nomora/fp/hw_fp_hypot3d.h"
#include "nomora/fp/hw_fp_inverse_sqrt.h"
#include "nomora/fp/hw_fp_mult_add_subnorm.h"
#include "nomora/fp/hw_fp_sqrt.h"
#include "nomora/framework/hw_fxp_table_generator.h"

namespace {

using namespace nomora_test;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;

// ---------------------------------------------------------------- references

// The finite IEEE value of a pattern as an MPFR number of 200 bits.
struct Exact200 {
  mpfr_t v;
  Exact200() { mpfr_init2(v, 200); }
  ~Exact200() { mpfr_clear(v); }
  Exact200(const Exact200&) = delete;
  Exact200& operator=(const Exact200&) = delete;
};

// 1 / sqrt(x) of a positive finite value: a square root and a division at
// 200 bits (not MPFR's reciprocal square root), then one rounding into the
// format, to nearest or downwards.
Pattern recipSqrtReference(const mpq_class& x, int wE, int wF, bool subnormals, bool down = false) {
  Exact200 root, r;
  mpfr_set_q(root.v, x.get_mpq_t(), MPFR_RNDN);
  mpfr_sqrt(root.v, root.v, MPFR_RNDN);
  mpfr_ui_div(r.v, 1, root.v, MPFR_RNDN);
  if (!down) return roundRational(rationalOf(r.v), false, wE, wF, subnormals);
  // Downwards: the result is normal, its significand of wF + 1 bits.
  mpfr_t d;
  mpfr_init2(d, static_cast<mpfr_prec_t>(wF + 1));
  mpfr_set(d, r.v, MPFR_RNDD);
  const mpq_class value = rationalOf(d);
  mpfr_clear(d);
  return roundRational(value, false, wE, wF, subnormals);
}

// The IEEE result of 1 / sqrt(x) for every class: the zeros give infinities
// of their sign, +infinity +0, NaN and negative numbers the NaN.
Pattern recipSqrtExpected(const Pattern& x, int wE, int wF, bool subnormals, bool down = false) {
  const Fields f = fieldsOf(x, wE, wF);
  if (isNaN(x, wE, wF)) return canonicalNaN(wE, wF);
  if (isInf(x, wE, wF)) return f.negative ? canonicalNaN(wE, wF) : ieeePattern(wE, wF, false, 0, 0);
  const mpq_class v = valueOf(x, wE, wF, subnormals);
  if (v == 0) return infinity(wE, wF, f.negative);
  if (f.negative) return canonicalNaN(wE, wF);
  return recipSqrtReference(v, wE, wF, subnormals, down);
}

// sqrt(x^2 + y^2 [+ z^2]) of IEEE patterns, subnormals as zeros: the exact
// sum of squares (GMP rationals) and its root rounded once by an integer
// square root; a NaN gives NaN unless an infinity is present (two
// dimensions) or always (three).
Pattern hypotExpected(const std::vector<Pattern>& operands, int wE, int wF) {
  bool inf = false, nan = false;
  mpq_class sum = 0;
  for (const Pattern& p : operands) {
    if (isNaN(p, wE, wF)) {
      nan = true;
    } else if (isInf(p, wE, wF)) {
      inf = true;
    } else {
      const mpq_class v = valueOf(p, wE, wF, false);
      sum += v * v;
    }
  }
  if (nan && !inf) return canonicalNaN(wE, wF);
  if (inf) return infinity(wE, wF, false);
  if (sum == 0) return ieeePattern(wE, wF, false, 0, 0);
  return roundedSquareRoot(sum, wE, wF, false);
}

// The sum of squares the two-dimensional datapath roots, of normal or zero
// operands: each square truncated to wF + 3 fraction bits (three guard
// bits), the smaller one aligned to the larger one's exponent on one more
// guard bit (gone at an exponent difference of wF + 5 or more), the sum
// rounded to nearest (ties up) at wF + 3 fraction bits.
constexpr int kHypotGuard = 3;
mpq_class hypotDatapathSum(const Pattern& x, const Pattern& y, int wF) {
  const int g = kHypotGuard;
  struct Square {
    mpz_class significand; // wF + g fraction bits
    long exponent = 0;
    bool zero = true;
  };
  auto square = [&](const Pattern& p) {
    Square s;
    const Fields f = fieldsOf(p, 8, wF);
    if (f.exponent == 0) return s;
    s.zero = false;
    const mpz_class m = (mpz_class(1) << wF) + f.fraction;
    mpz_class sq = m * m; // 2 wF fraction bits, in [1, 4)
    s.exponent = 2 * (static_cast<long>(f.exponent) - 127);
    if (sq >> (2 * wF + 1) != 0) {
      ++s.exponent;
      s.significand = sq >> (wF + 1 - g);
    } else {
      s.significand = sq >> (wF - g);
    }
    return s;
  };
  Square a = square(x), b = square(y);
  if (a.zero && b.zero) return 0;
  if (a.zero || (!b.zero && b.exponent > a.exponent)) std::swap(a, b);
  // Sum on wF + g + 1 fraction bits relative to a's exponent.
  mpz_class total = a.significand << 1;
  const long diff = a.exponent - b.exponent;
  if (!b.zero && diff < wF + g + 2) total += (b.significand << 1) >> diff;
  long e = a.exponent;
  int fractionBits = wF + g + 1;
  if (total >> (wF + g + 2) != 0) ++fractionBits, ++e; // in [2, 4): one bit more to drop
  // Round at wF + g fraction bits of the normalised sum, ties up.
  const int drop = fractionBits - (wF + g);
  total = (total + (mpz_class(1) << (drop - 1))) >> drop;
  mpq_class v(total);
  mpq_div_2exp(v.get_mpq_t(), v.get_mpq_t(), static_cast<mp_bitcnt_t>(wF + g));
  if (e >= 0)
    mpq_mul_2exp(v.get_mpq_t(), v.get_mpq_t(), static_cast<mp_bitcnt_t>(e));
  else
    mpq_div_2exp(v.get_mpq_t(), v.get_mpq_t(), static_cast<mp_bitcnt_t>(-e));
  return v;
}

// ---------------------------------------------------------------- Function

// Function rounds 1 / sqrt(x) once, with the sign of -0 kept: every
// encoding at (5,10) with and without subnormals, seeded ones at (8,23) and
// (11,52).
TEST(FPRootFunction, InverseSqrtAgainstRootAndDivision) {
  DMFloatInverseSqrt core;
  for (bool sub : {false, true}) {
    const FunctionCall call{{kHalf}, kHalf, sub, sub};
    for (const Pattern& x : everyEncoding(5, 10))
      ASSERT_EQ(bitsText(call(core, {x}), 16), bitsText(recipSqrtExpected(x, 5, 10, sub), 16))
          << bitsText(x, 16) << (sub ? " with" : " without") << " subnormals";
  }
  struct Wide {
    Format f;
    unsigned long seed;
  };
  for (const Wide& w : {Wide{kSingle, 81}, Wide{kDouble, 82}}) {
    const FunctionCall call{{w.f}, w.f, true, true};
    for (const std::vector<Pattern>& v : seededVectors({w.f}, 5000, w.seed))
      ASSERT_EQ(bitsText(call(core, v), w.f.width()), bitsText(recipSqrtExpected(v[0], w.f.wE, w.f.wF, true), w.f.width()))
          << bitsText(v[0], w.f.width());
  }
}

// Function is MPFR's hypotenuse rounded once: against the exact sum of
// squares and its integer root, on seeded pairs at (5,10) and (8,23).
TEST(FPRootFunction, HypotAgainstExactSumOfSquares) {
  DMFloatHypot core;
  for (const Format& f : {kHalf, kSingle}) {
    const FunctionCall call{{f, f}, f};
    for (const std::vector<Pattern>& v : seededVectors({f, f}, 20000, 83))
      ASSERT_EQ(bitsText(call(core, v), f.width()), bitsText(hypotExpected(v, f.wE, f.wF), f.width()))
          << bitsText(v[0], f.width()) << " " << bitsText(v[1], f.width());
  }
}

// The multiplier's Function with subnormals is IEEE multiplication: the
// machine's float and double bit for bit, and the rational reference at
// (4,3) and (5,4) over every pair.
TEST(FPRootFunction, MultiplierIsIEEEMultiplication) {
  DMFloatMultOrAddWSubnorm core;
  const Format bit = Format::fixed(1, 0, false);
  const std::vector<float> fs = someFloats(20000, 85);
  const FunctionCall single3{{kSingle, kSingle, bit}, kSingle, true, true};
  for (std::size_t i = 0; i < fs.size(); ++i) {
    const float x = fs[i], y = fs[(i * 7 + 3) % fs.size()];
    ASSERT_TRUE(sameResult(x * y, single3(core, {patternOf(x), patternOf(y), Pattern(static_cast<simulation::SINT>(i % 2))}), kSingle)) << x << " " << y;
  }
  const std::vector<double> ds = someDoubles(20000, 86);
  const FunctionCall double3{{kDouble, kDouble, bit}, kDouble, true, true};
  for (std::size_t i = 0; i < ds.size(); ++i) {
    const double x = ds[i], y = ds[(i * 5 + 1) % ds.size()];
    ASSERT_TRUE(sameResult(x * y, double3(core, {patternOf(x), patternOf(y), Pattern(simulation::SINT{0})}), kDouble)) << x << " " << y;
  }
  for (auto [wE, wF] : std::vector<std::pair<int, int>>{{4, 3}, {5, 4}}) {
    const Format f = Format::ieee(wE, wF);
    const FunctionCall call{{f, f, bit}, f, true, true};
    const std::vector<Pattern> all = everyEncoding(wE, wF);
    for (const Pattern& x : all)
      for (const Pattern& y : all) {
        Pattern expected;
        const bool signR = fieldsOf(x, wE, wF).negative != fieldsOf(y, wE, wF).negative;
        if (isNaN(x, wE, wF) || isNaN(y, wE, wF)) {
          expected = canonicalNaN(wE, wF);
        } else if (isInf(x, wE, wF) || isInf(y, wE, wF)) {
          const bool zero = isZero(x, wE, wF) || isZero(y, wE, wF);
          expected = zero ? canonicalNaN(wE, wF) : infinity(wE, wF, signR);
        } else {
          expected = roundRational(valueOf(x, wE, wF, true) * valueOf(y, wE, wF, true), signR, wE, wF, true);
        }
        const Pattern got = call(core, {x, y, Pattern(simulation::SINT{1})});
        if (isNaN(expected, wE, wF))
          ASSERT_TRUE(isNaN(got, wE, wF)) << bitsText(x, f.width()) << " " << bitsText(y, f.width());
        else
          ASSERT_EQ(bitsText(got, f.width()), bitsText(expected, f.width()))
              << bitsText(x, f.width()) << " " << bitsText(y, f.width());
      }
  }
}

// The three-dimensional Function: squares and sums at 1000 bits, one
// rounded root; a NaN wins over an infinity.
TEST(FPRootFunction, Hypot3dAgainstExactSumOfSquares) {
  DMFloatHypot3d core;
  for (const Format& f : {kHalf, kSingle}) {
    const FunctionCall call{{f, f, f}, f};
    for (const std::vector<Pattern>& v : seededVectors({f, f, f}, 20000, 87))
      ASSERT_EQ(bitsText(call(core, v), f.width()), bitsText(hypotExpected(v, f.wE, f.wF), f.width()))
          << bitsText(v[0], f.width()) << " " << bitsText(v[1], f.width()) << " " << bitsText(v[2], f.width());
  }
}

// ---------------------------------------------------------------- special rows

// The hypotenuses compare with the exact root within k units, subnormal
// operands as zeros.
HarnessOptions hypotOptions(unsigned long k) {
  HarnessOptions options;
  options.comparisons = {mqx::testing::Comparison::Ulps(k)};
  return options;
}

class FPRootSpecialRows : public ::testing::TestWithParam<SpecialRow> {};

TEST_P(FPRootSpecialRows, DatapathBits) { checkSpecialRow(GetParam()); }

std::vector<SpecialRow> rootSpecialRows() {
  std::vector<SpecialRow> rows;
  const float inf = std::numeric_limits<float>::infinity();
  const float sub = std::numeric_limits<float>::denorm_min();
  const Pattern nanS = canonicalNaN(8, 23);
  const Pattern nanPayload = ieeePattern(8, 23, true, 255, 0x155555);

  // The inverse square root: the truncated fraction is the value rounded
  // down wherever the value is not within a table error of the grid.
  for (bool s : {false, true}) {
    auto row = [&](const std::string& what, const Format& f, Pattern x, Pattern r) {
      const unsigned e = static_cast<unsigned>(f.wE), m = static_cast<unsigned>(f.wF);
      rows.push_back({std::string("InvSqrt_") + (s ? "subnormals_" : "flush_") + what + "_" + formatName(f.wE, f.wF),
                      [e, m] { return new DMFloatInverseSqrt(e, m); }, {f}, f, {x}, r, coreOptions(false, s)});
    };
    for (const Format& f : {kHalf, kSingle}) {
      const int wE = f.wE, wF = f.wF;
      const unsigned long bias = (1ul << (wE - 1)) - 1;
      auto value = [&](unsigned long e, unsigned long fraction) { return ieeePattern(wE, wF, false, e, fraction); };
      auto down = [&](const Pattern& x) { return recipSqrtExpected(x, wE, wF, s, true); };
      // The four exponent constants: 1.0 and 4.0 (fraction zero, odd
      // biased exponent: (3 bias - 1) / 2), 2.0 ((3 bias + 1) / 2 - 1 with
      // the odd-exponent table), 1.5 ((3 bias - 1) / 2 - 1), 3.0.
      row("one", f, value(bias, 0), value(bias, 0));
      row("four", f, value(bias + 2, 0), value(bias - 1, 0));
      row("two", f, value(bias + 1, 0), down(value(bias + 1, 0)));
      row("one_and_a_half", f, value(bias, 1ul << (wF - 1)), down(value(bias, 1ul << (wF - 1))));
      row("three", f, value(bias + 1, 1ul << (wF - 1)), down(value(bias + 1, 1ul << (wF - 1))));
      // The ends of the exponent range.
      row("max_exponent", f, value((1ul << wE) - 2, (1ul << wF) - 1), down(value((1ul << wE) - 2, (1ul << wF) - 1)));
      row("min_normal", f, value(1, 0), down(value(1, 0)));
    }
    const Format& f = kSingle;
    row("p0", f, patternOf(0.0f), patternOf(inf));
    row("m0", f, patternOf(-0.0f), patternOf(-inf));
    row("inf", f, patternOf(inf), patternOf(0.0f));
    row("minf", f, patternOf(-inf), nanS);
    row("mone", f, patternOf(-1.0f), nanS);
    row("NaN", f, nanPayload, nanS);
    row("msub", f, patternOf(-sub), s ? nanS : patternOf(-inf));
    if (s) {
      // 2^-149 (odd): 2^74.5; 2^-148 (even, normalised fraction zero):
      // exactly 2^74.
      row("min_sub", f, patternOf(sub), ieeePattern(8, 23, false, 201, 0x3504f3));
      row("sub_power_even", f, ieeePattern(8, 23, false, 0, 2), ieeePattern(8, 23, false, 127 + 74, 0));
      row("sub_largest", f, ieeePattern(8, 23, false, 0, (1ul << 23) - 1),
          recipSqrtExpected(ieeePattern(8, 23, false, 0, (1ul << 23) - 1), 8, 23, true, true));
    } else {
      row("sub", f, patternOf(sub), patternOf(inf));
    }
  }

  // The hypotenuse: the datapath's sum of squares, its root rounded to
  // nearest.
  const float maxf = std::numeric_limits<float>::max();
  const Pattern nanP = ieeePattern(8, 23, false, 255, 0x400000);
  auto hypot = [&](const std::string& what, Pattern x, Pattern y, Pattern r) {
    rows.push_back({"Hypot_" + what, [] { return new DMFloatHypot(8, 23); }, {kSingle, kSingle}, kSingle, {x, y}, r,
                    hypotOptions(1)});
  };
  auto hypotRounded = [&](const std::string& what, float x, float y) {
    const mpq_class sum = hypotDatapathSum(patternOf(x), patternOf(y), 23);
    hypot(what, patternOf(x), patternOf(y),
          sum == 0 ? patternOf(0.0f) : roundedSquareRoot(sum, 8, 23, false));
  };
  hypot("three_four", patternOf(3.0f), patternOf(4.0f), patternOf(5.0f));
  hypot("mthree_four", patternOf(-3.0f), patternOf(4.0f), patternOf(5.0f));
  hypotRounded("y_zero", 1.7f, 0.0f);
  hypotRounded("x_zero", -0.0f, -1.3f);
  hypot("zeros", patternOf(-0.0f), patternOf(-0.0f), patternOf(0.0f));
  // Exponent differences between the squares: wF + 4 (the smaller square's
  // leading one on the last guard bit rounds the sum up) and wF + 5
  // (flushed); the result is the larger operand.
  hypotRounded("difference_wF_plus_4", 1.5f, std::ldexp(1.25f, -13));
  hypotRounded("difference_wF_plus_5", 1.5f, std::ldexp(1.5f, -14));
  hypot("difference_wF_plus_5_exactly_x", patternOf(1.5f), patternOf(std::ldexp(1.5f, -14)), patternOf(1.5f));
  hypot("max_twice", patternOf(maxf), patternOf(-maxf), patternOf(inf));
  hypot("inf_NaN", patternOf(inf), nanP, patternOf(inf));
  hypot("NaN_minf", nanPayload, patternOf(-inf), patternOf(inf));
  hypot("NaN_one", nanPayload, patternOf(1.0f), nanS);
  hypot("one_NaN", patternOf(1.0f), nanP, nanS);
  hypot("sub_zero", patternOf(sub), patternOf(0.0f), patternOf(0.0f));
  hypot("sub_sub", patternOf(sub), patternOf(-sub), patternOf(0.0f));
  hypotRounded("sub_one", sub, 1.0f);
  // The smallest normal numbers: the root of 2^-251, sqrt(2) 2^-126. The
  // faithful root rounded at its two guard bits gives the nearest
  // (0x3504f3); with another record of sqrt(2 + 2u) / 2 it may give one
  // unit above it, the bound the sweeps measure.
  hypot("min_normal", patternOf(std::numeric_limits<float>::min()), patternOf(std::numeric_limits<float>::min()),
        ieeePattern(8, 23, false, 1, 0x3504f3));
  // A rounded sum of squares that carries into the next binade: the
  // truncated squares 2 (1 + 2^-24 j) and 2 - 2^-23 - 2j 2^-23 add up to
  // 4 - 2^-23 (all ones and the rounding bit), rounded to 4: the root is 2.
  hypot("sum_carries", ieeePattern(8, 23, false, 127, 0x5dad18), ieeePattern(8, 23, false, 127, 0xbaf),
        patternOf(2.0f));

  // The three-dimensional hypotenuse, general architecture: sums with
  // leading ones at weights 1, 2 and 4; zero terms never taken as larger.
  auto hypot3 = [&](const std::string& what, float x, float y, float z, Pattern r) {
    rows.push_back({"Hypot3d_" + what, [] { return new DMFloatHypot3d(8, 23); }, {kSingle, kSingle, kSingle}, kSingle,
                    {patternOf(x), patternOf(y), patternOf(z)}, r, hypotOptions(1)});
  };
  const float fnan = std::numeric_limits<float>::quiet_NaN();
  hypot3("one_zero_zero", 1.0f, 0.0f, 0.0f, patternOf(1.0f));
  hypot3("zero_zero_one", -0.0f, 0.0f, 1.0f, patternOf(1.0f));
  hypot3("one_one_zero", 1.0f, -1.0f, 0.0f, ieeePattern(8, 23, false, 127, 0x3504f3));
  hypot3("weight_four", 1.375f, 1.375f, 1.375f, roundedSquareRoot(mpq_class(363, 64), 8, 23, false));
  hypot3("zero_three_four", 0.0f, 3.0f, -4.0f, patternOf(5.0f));
  hypot3("two_three_six", 2.0f, 3.0f, 6.0f, patternOf(7.0f));
  hypot3("zeros", -0.0f, -0.0f, 0.0f, patternOf(0.0f));
  // An infinity beside a NaN: +infinity, as IEEE 754 and the
  // two-operand hypotenuse give it.
  hypot3("inf_NaN_one", inf, fnan, 1.0f, patternOf(inf));
  hypot3("NaN_minf_one", fnan, -inf, 1.0f, patternOf(inf));
  hypot3("one_zero_NaN", 1.0f, 0.0f, fnan, nanS);
  // The hypotenuse of zeros and x is |x|.
  hypot3("zero_zero_three", 0.0f, 0.0f, 3.0f, patternOf(3.0f));
  hypot3("zero_minus_three_zero", 0.0f, -3.0f, -0.0f, patternOf(3.0f));
  hypot3("one_inf_zero", 1.0f, -inf, 0.0f, patternOf(inf));
  hypot3("max_max_max", maxf, maxf, maxf, patternOf(inf));
  hypot3("subnormals", sub, -sub, sub, patternOf(0.0f));

  // The multiplier with subnormals: the machine's float product; NaN
  // positive, exponent all ones and fraction 1, whatever the operands'
  // signs.
  auto mult = [&](const std::string& what, Pattern x, Pattern y, Pattern r) {
    for (unsigned long select : {0ul, 1ul})
      rows.push_back({"MultSubnorm_" + what + "_s" + std::to_string(select),
                      [] { return new DMFloatMultOrAddWSubnorm(8, 23); }, {kSingle, kSingle, Format::fixed(1, 0, false)},
                      kSingle, {x, y, Pattern(static_cast<simulation::SINT>(select))}, r, coreOptions(true, true)});
  };
  auto product = [&](const std::string& what, float x, float y) { mult(what, patternOf(x), patternOf(y), patternOf(x * y)); };
  const float minNormal = std::numeric_limits<float>::min();
  // (2 - 2^-23)(1 + 2^-23) = 2 - 2^-46 rounds up to 2.
  product("rounding_carry", 1.99999988f, 1.00000012f);
  product("normal_normal", 1.2345678f, -3.7654321f);
  product("below_min_normal", minNormal, 0.5f);
  product("tie_half_unit", sub, 0.5f);
  product("tie_three_halves", 3 * sub, 0.5f);
  product("tie_five_halves", -5 * sub, 0.5f);
  product("tiny_normals", std::ldexp(1.5f, -75), std::ldexp(1.5f, -75));
  product("tiny_normals_round_up", std::ldexp(1.75f, -75), std::ldexp(1.5f, -74));
  product("two_subnormals", 3 * sub, -7 * sub);
  product("subnormal_times_large", sub, std::ldexp(1.0f, 127));
  product("subnormals_times_large", 3 * sub, std::ldexp(1.5f, 100));
  product("largest_subnormal_times_two", std::ldexp(1.0f, -126) - sub, 2.0f);
  product("overflow", maxf, 2.0f);
  product("overflow_negative", -maxf, 1.5f);
  product("inf_times_sub", inf, -sub);
  product("zero_times_normal", -0.0f, 3.0f);
  mult("zero_times_inf", patternOf(0.0f), patternOf(-inf), nanS);
  mult("inf_times_zero", patternOf(inf), patternOf(0.0f), nanS);
  mult("NaN_times_one", nanPayload, patternOf(1.0f), nanS);
  // Products whose sign would be negative: the NaN stays positive, as the
  // model's response gives it (the core generator's bench failed on one).
  mult("NaN_times_minus_one", nanPayload, patternOf(-1.0f), nanS);
  mult("one_times_negative_NaN", patternOf(1.0f), nanPayload, nanS);
  mult("minf_times_zero", patternOf(-inf), patternOf(0.0f), nanS);
  mult("mzero_times_inf", patternOf(-0.0f), patternOf(inf), nanS);
  // The same at half and double precision.
  for (const Format& f : {kHalf, kDouble}) {
    const unsigned e = static_cast<unsigned>(f.wE), m = static_cast<unsigned>(f.wF);
    const unsigned long top = (1ul << f.wE) - 1;
    const Pattern nan = canonicalNaN(f.wE, f.wF);
    auto multAt = [&](const std::string& what, Pattern x, Pattern y) {
      rows.push_back({"MultSubnorm_" + what + "_" + formatName(f.wE, f.wF),
                      [e, m] { return new DMFloatMultOrAddWSubnorm(e, m); }, {f, f, Format::fixed(1, 0, false)}, f,
                      {x, y, Pattern(static_cast<simulation::SINT>(0))}, nan, coreOptions(true, true)});
    };
    multAt("minf_times_zero", infinity(f.wE, f.wF, true), ieeePattern(f.wE, f.wF, false, 0, 0));
    multAt("negative_NaN_times_one", ieeePattern(f.wE, f.wF, true, top, 5),
           ieeePattern(f.wE, f.wF, false, top >> 1, 0));
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, FPRootSpecialRows, ::testing::ValuesIn(rootSpecialRows()),
                         [](const ::testing::TestParamInfo<SpecialRow>& info) { return testName(info.param.name); });

// ---------------------------------------------------------------- FPLib operands

// An FPLib operand gives the IEEE result of wE + wF + 1 bits, the values of
// the IEEE path.
TEST(FPRootPorts, InverseSqrtOfAnFPLibOperandIsIEEE) {
  for (const Format& ieee : {kHalf, kSingle, kDouble}) {
    const Format fplib = Format::fplib(ieee.wE, ieee.wF);
    const unsigned e = static_cast<unsigned>(ieee.wE), m = static_cast<unsigned>(ieee.wF);
    CoreHarness harness([e, m] { return new DMFloatInverseSqrt(e, m); }, {fplib}, {ieee}, coreOptions(false, false));
    const Vectors vectors = single(recodeToFPLib(allSpecialPatterns(ieee.wE, ieee.wF), ieee.wE, ieee.wF));
    const HarnessReport report = harness.run(vectors);
    EXPECT_TRUE(report.passed()) << report.describe();
    EXPECT_EQ(report.checked, vectors.size());
    int selectWidth = -1;
    for (const CFuncUnit* unit : harness.model().GetFuncUnits())
      if (unit->GetFuType() == CFuncUnit::FU_BITSELECT && unit->GetName().rfind("dut_recipSqrtR_uid", 0) == 0) {
        auto* select = static_cast<const CBitSelect*>(unit);
        selectWidth = select->GetHi() - select->GetLo() + 1;
      }
    EXPECT_EQ(selectWidth, ieee.wE + ieee.wF + 1) << formatName(ieee.wE, ieee.wF);
  }
}

// The request of the two inverse-root functions: the faithful column of the
// square root.
TEST(FPRootTables, InverseSqrtRequestsTheFaithfulColumn) {
  for (int w : {10, 11, 17, 23, 26, 35, 44, 52})
    EXPECT_EQ(describe({DMFloatInverseSqrt::getTableParams(w)}), describe({DMFloatSqrt::getTableParams(w)})) << w;
}

// ---------------------------------------------------------------- the hard three-dimensional architecture

HarnessOptions hardHypotOptions(bool hardFP = true, std::function<device::Device*()> device = hardMultAddDevice) {
  HarnessOptions options;
  options.comparisons = {mqx::testing::Comparison::Ulps(1)};
  options.deviceLookup = std::move(device);
  if (hardFP) options.optionValues = {{&floatOption::enableHardFP, 1}};
  return options;
}

// The scalar-product units and the square roots' bit selects of a made
// model.
std::pair<int, int> hardUnits(CModel& model) {
  int products = 0, roots = 0;
  for (const CFuncUnit* unit : model.GetFuncUnits()) {
    if (dynamic_cast<const CFP_ScalarProduct*>(unit) != nullptr) ++products;
    if (unit->GetFuType() == CFuncUnit::FU_BITSELECT && unit->GetName().find("sqrtR_uid") != std::string::npos) ++roots;
  }
  return {products, roots};
}

// Single precision on a device with hard multiply-add and hard floating
// point enabled takes the hard architecture; each missing condition gives
// the general one.
TEST(FPHypot3dHard, ChoiceTable) {
  auto make = [](unsigned e, unsigned m) { return [e, m] { return new DMFloatHypot3d(e, m); }; };
  struct Case {
    std::string what;
    Format f;
    HarnessOptions options;
    bool hard;
  };
  const Format s = kSingle, other = Format::ieee(8, 22);
  const std::vector<Case> cases{
      {"all conditions", s, hardHypotOptions(), true},
      {"hard floating point off", s, hardHypotOptions(false), false},
      {"no hard multiply-add", s, hardHypotOptions(true, deviceWithoutHardMultAdd),
       false},
      {"no device", s, hardHypotOptions(true, nullptr), false},
      {"not single precision", other, hardHypotOptions(), false},
  };
  for (const Case& c : cases) {
    CoreHarness harness(make(static_cast<unsigned>(c.f.wE), static_cast<unsigned>(c.f.wF)), {c.f, c.f, c.f}, {c.f},
                        c.options);
    const std::pair<int, int> units = hardUnits(harness.model());
    EXPECT_EQ(units, c.hard ? std::make_pair(1, 1) : std::make_pair(0, 0)) << c.what;
    const HarnessReport report = harness.run(seededVectors({c.f, c.f, c.f}, 300, 89));
    EXPECT_TRUE(report.passed()) << c.what << ": " << report.describe();
  }
}

// The rescaling by 64: a largest biased exponent of 189 and above lowers
// every exponent (squares that would overflow stay finite), 87 and below
// raises them (squares that would flush stay normal); a term whose
// rescaled exponent falls below zero becomes a zero.
TEST(FPHypot3dHard, RescalingBounds) {
  struct Row {
    std::string what;
    float x, y, z, r;
  };
  const std::vector<Row> rows{
      {"189 scaled down", std::ldexp(1.0f, 62), 0.0f, 0.0f, std::ldexp(1.0f, 62)},
      {"188 not scaled", std::ldexp(1.0f, 61), 0.0f, 0.0f, std::ldexp(1.0f, 61)},
      {"squares above the range", std::ldexp(1.0f, 100), std::ldexp(1.0f, 100), 0.0f, std::ldexp(1.4142135f, 100)},
      {"87 scaled up", std::ldexp(1.0f, -40), 0.0f, 0.0f, std::ldexp(1.0f, -40)},
      {"88 not scaled", std::ldexp(1.0f, -39), 0.0f, 0.0f, std::ldexp(1.0f, -39)},
      {"squares below the range", std::ldexp(1.0f, -80), 0.0f, 0.0f, std::ldexp(1.0f, -80)},
      {"three four below the range", std::ldexp(3.0f, -90), std::ldexp(4.0f, -90), 0.0f, std::ldexp(5.0f, -90)},
      {"term below zero after rescaling", std::ldexp(1.0f, 100), std::ldexp(1.0f, -100), 0.0f, std::ldexp(1.0f, 100)},
      {"inf NaN one", std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 1.0f,
       std::numeric_limits<float>::infinity()},
      {"NaN one one", std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f, std::numeric_limits<float>::quiet_NaN()},
      {"large NaN", std::ldexp(1.0f, 100), std::numeric_limits<float>::quiet_NaN(), 0.0f,
       std::numeric_limits<float>::quiet_NaN()},
  };
  CoreHarness harness([] { return new DMFloatHypot3d(8, 23); }, {kSingle, kSingle, kSingle}, {kSingle},
                      hardHypotOptions());
  mqx::Evaluator& ev = harness.evaluator();
  for (const Row& r : rows) {
    ev.setInput(0, patternOf(r.x).get());
    ev.setInput(1, patternOf(r.y).get());
    ev.setInput(2, patternOf(r.z).get());
    ev.evaluate();
    const Pattern got(ev.output(0));
    if (std::isnan(r.r))
      EXPECT_EQ(bitsText(got, 32), bitsText(canonicalNaN(8, 23), 32)) << r.what;
    else
      EXPECT_EQ(bitsText(got, 32), bitsText(patternOf(r.r), 32)) << r.what;
  }
}

// ---------------------------------------------------------------- restrictions

const std::vector<std::pair<const OptionLabel*, int>> kSubnormalOption{{&floatOption::subnormals, 1}};

std::vector<Restriction> rootRestrictions() {
  const Format s = Format::ieee(8, 23);
  const Format sl = Format::fplib(8, 23);
  const Format fixed = Format::fixed(32, 0, false);
  std::vector<Restriction> rows;
  auto invSqrt = [] { return new DMFloatInverseSqrt(); };
  rows.push_back({"InvSqrt fixed-point port", {fixed}, {s}, invSqrt, "", "DMFloatInverseSqrt: input format unsupported"});
  rows.push_back({"InvSqrt subnormals with an FPLib operand", {sl}, {s}, invSqrt, "!subnormals || portX.isIEEE()",
                  "Floating-point inverse square root requires IEEE-754 formats on ports in order to support "
                  "subnormal handling.", true, kSubnormalOption});
  rows.push_back({"InvSqrt FPLib output port", {s}, {sl}, invSqrt, "",
                  "DMFloatInverseSqrt: output port O_0 of unit dut asks for 34 bits of a result of 32 bits"});
  const Format d = Format::ieee(11, 52);
  auto hypot = [] { return new DMFloatHypot(); };
  rows.push_back({"Hypot FPLib port", {s, sl}, {s}, hypot, "", "DMFloatHypot: input format unsupported"});
  rows.push_back({"Hypot fixed-point port", {fixed, s}, {s}, hypot, "", "DMFloatHypot: input format unsupported"});
  rows.push_back({"Hypot differing formats", {s, d}, {s}, hypot, "portY.getWE() == m_wE && portY.getWF() == m_wF", ""});
  auto hypot3 = [] { return new DMFloatHypot3d(); };
  rows.push_back({"Hypot3d FPLib port", {s, s, sl}, {s}, hypot3, "", "DMFloatHypot3d: input format unsupported"});
  rows.push_back({"Hypot3d differing formats", {s, s, d}, {s}, hypot3,
                  "portY.getWE() == m_wE && portY.getWF() == m_wF && portZ.getWE() == m_wE && portZ.getWF() == m_wF",
                  ""});
  const Format bit = Format::fixed(1, 0, false);
  auto mult = [] { return new DMFloatMultOrAddWSubnorm(); };
  rows.push_back({"MultSubnorm without subnormal support", {s, s, bit}, {s}, mult,
                  "portX.isIEEE() && portY.isIEEE() && subnormals", "Component requires subnormal support."});
  rows.push_back({"MultSubnorm FPLib port", {s, sl, bit}, {s}, mult, "",
                  "DMFloatMultOrAddWSubnorm: supported input formats are IEEE and FPLib", true, kSubnormalOption});
  rows.push_back({"MultSubnorm floating-point select", {s, s, s}, {s}, mult, "",
                  "DMFloatMultOrAddWSubnorm: supported input formats are IEEE and FPLib", true, kSubnormalOption});
  rows.push_back({"MultSubnorm select of two bits", {s, s, Format::fixed(2, 0, false)}, {s}, mult,
                  "s->getType()->width()==1", "DMFloatMultOrAddWSubnorm: the select input must be one bit wide", true,
                  kSubnormalOption});
  // y of other widths than x: its signal would not match its net.
  rows.push_back({"MultSubnorm y of other widths", {s, d, bit}, {s}, mult, "",
                  "DMFloatMultOrAddWSubnorm: the input port's format ieee(11,52) is not the first operand's format "
                  "ieee(8,23)",
                  true, kSubnormalOption});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(RootWrappers, FPFrameRestrictions, ::testing::ValuesIn(rootRestrictions()),
                         [](const ::testing::TestParamInfo<Restriction>& info) { return testName(info.param.what); });

// ---------------------------------------------------------------- VHDL

class FPRootGhdl : public ::testing::TestWithParam<GhdlRow> {};

TEST_P(FPRootGhdl, BenchPasses) { checkGhdlRow(GetParam(), 73); }

INSTANTIATE_TEST_SUITE_P(
    Cores, FPRootGhdl,
    ::testing::Values(GhdlRow{"InvSqrt_fplib_8_23", [] { return new DMFloatInverseSqrt(8, 23); },
                              {Format::fplib(8, 23)}, kSingle, coreOptions(false, false)},
                      GhdlRow{"Hypot_8_23", [] { return new DMFloatHypot(8, 23); }, {kSingle, kSingle}, kSingle,
                              hypotOptions(1)},
                      GhdlRow{"Hypot3d_hard_8_23", [] { return new DMFloatHypot3d(8, 23); },
                              {kSingle, kSingle, kSingle}, kSingle, hardHypotOptions()},
                      GhdlRow{"MultSubnorm_8_23", [] { return new DMFloatMultOrAddWSubnorm(8, 23); },
                              {kSingle, kSingle, Format::fixed(1, 0, false)}, kSingle, coreOptions(true, true)}),
    [](const ::testing::TestParamInfo<GhdlRow>& info) { return info.param.name; });

} // namespace
