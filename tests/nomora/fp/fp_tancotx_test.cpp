// The tangent and cotangent of x: quotients of the sine and cosine stages
// through the faithful divider and its correction, faithful to their
// Function (every encoding of (5,10), seeded values of (8,23) and (11,52),
// the floats next to the poles and zeros); the special rows and the
// stages' choices.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "fp_test_kit.h"
#include "trig_test_support.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/float_values.h"
#include "mqx_common/options.h"
#include "nomora/fp/hw_fp_cotx.h"
#include "nomora/fp/hw_fp_tanx.h"

namespace nomora_tancotx_test {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;
using mqx::testing::SubnormalOperands;

CoreHarness::CoreFactory coreOf(bool tangent, bool subnormals) {
  if (tangent) return [subnormals] { return new DMFloatTanX(8, 23, subnormals ? SUBNORM_ON : SUBNORM_OFF); };
  return [] { return new DMFloatCotX(); };
}

HarnessOptions quotientOptions(bool subnormals) {
  HarnessOptions o;
  o.subnormals = subnormals;
  o.subnormalOperands = subnormals ? SubnormalOperands::AsValues : SubnormalOperands::AsZeros;
  o.comparisons = {Comparison::Faithful()};
  return o;
}

// Next to the poles and zeros at (5,10): the result is the quotient's sign
// or a zero or an infinity of it, never a NaN.
TEST(TanCotXPoles, PoleNeighbourhood) {
  const Format f = Format::ieee(5, 10);
  for (bool tangent : {true, false}) {
    CoreHarness harness(coreOf(tangent, false), {f}, {f}, quotientOptions(false));
    mqx::Evaluator& ev = harness.evaluator();
    std::size_t count = 0;
    for (const Pattern& p : everyEncoding(5, 10)) {
      if (!tinyAtNarrowExponent(p, 5, 10)) continue;
      ++count;
      ev.setInput(0, p.get());
      ev.evaluate();
      const Pattern got(ev.output(0));
      EXPECT_FALSE(isNaN(got, 5, 10)) << bitsText(p, 16);
      mpfr_t x, t;
      mpfr_inits2(200, x, t, static_cast<mpfr_ptr>(nullptr));
      mqx::unpackFloat(x, p.get(), 5, 10, false, false);
      if (tangent)
        mpfr_tan(t, x, MPFR_RNDN);
      else
        mpfr_cot(t, x, MPFR_RNDN);
      if (!isZero(got, 5, 10)) {
        EXPECT_EQ(fieldsOf(got, 5, 10).negative, mpfr_signbit(t) != 0) << bitsText(p, 16);
      }
      mpfr_clears(x, t, static_cast<mpfr_ptr>(nullptr));
    }
    EXPECT_GT(count, 0u);
  }
}

// At (5,10) the sine next to a multiple of pi can lie below the normal
// numbers: x = 710 (0x618C), 6.0e-5 past 226 pi, has tan x = 6.03e-5,
// below 2^-14, so the tangent is +0 (the stages' sine exponent wrapped and
// gave 0x0A49, 1.9e-4). Every encoding whose sine and tangent lie below the
// normal numbers gives a zero of the tangent's sign; the cotangent there
// (of four times the sine, still normal, or else an overflow) stays within
// the bound.
TEST(TanCotXPoles, SineBelowTheNormalNumbersAtHalfPrecision) {
  const Format f = Format::ieee(5, 10);
  const Pattern x710 = ieeePattern(5, 10, false, 24, 396);
  ASSERT_EQ(bitsText(x710, 16), bitsText(Pattern(static_cast<simulation::SINT>(0x618C)), 16));
  mpfr_t x, t, limit;
  mpfr_inits2(200, x, t, limit, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_ui(x, 710, MPFR_RNDN);
  mpfr_tan(t, x, MPFR_RNDN);
  mpfr_set_ui_2exp(limit, 1, -14, MPFR_RNDN);
  EXPECT_GT(mpfr_sgn(t), 0);
  EXPECT_LT(mpfr_cmp(t, limit), 0);
  mpfr_clears(x, t, limit, static_cast<mpfr_ptr>(nullptr));

  const std::vector<BelowNormal> below = sineBelowTheNormalNumbers(5, 10);
  Vectors vectors;
  bool has710 = false;
  CoreHarness tangent(coreOf(true, false), {f}, {f}, quotientOptions(false));
  for (const BelowNormal& b : below) {
    has710 = has710 || mpz_cmp(b.x.get(), x710.get()) == 0;
    vectors.push_back({b.x});
    tangent.evaluator().setInput(0, b.x.get());
    tangent.evaluator().evaluate();
    EXPECT_EQ(bitsText(Pattern(tangent.evaluator().output(0)), 16),
              bitsText(ieeePattern(5, 10, b.tangentNegative, 0, 0), 16))
        << "tan " << bitsText(b.x, 16);
  }
  EXPECT_TRUE(has710);
  EXPECT_FALSE(vectors.empty());
  HarnessReport report = tangent.run(vectors);
  EXPECT_TRUE(report.passed()) << "tan " << report.describe();
  CoreHarness cotangent(coreOf(false, false), {f}, {f}, quotientOptions(false));
  report = cotangent.run(vectors);
  EXPECT_TRUE(report.passed()) << "cot " << report.describe();
}

class TanCotXSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(TanCotXSweep, WithinTheBound) { checkSweep(GetParam()); }

Sweep quotientSweep(const std::string& name, bool tangent, int wE, int wF, std::function<Vectors()> vectors) {
  const Format f = Format::ieee(wE, wF);
  return {name, coreOf(tangent, false), {f}, {f}, quotientOptions(false), std::move(vectors)};
}

std::vector<Sweep> sweeps() {
  std::vector<Sweep> rows;
  for (bool tangent : {true, false}) {
    const std::string n = tangent ? "Tan" : "Cot";
    rows.push_back(quotientSweep(n + "_every_5_10", tangent, 5, 10, [] { return single(everyEncoding(5, 10)); }));
    // (The divider is refused below 5 fraction bits, and with it the
    // quotients.)
    rows.push_back(quotientSweep(n + "_every_4_7", tangent, 4, 7, [] { return single(everyEncoding(4, 7)); }));
    // The table classes of 17, 26, 35 and 44 fraction bits.
    for (auto [wE, wF] : {std::pair{6, 17}, std::pair{9, 26}, std::pair{10, 35}, std::pair{11, 44}})
      rows.push_back(quotientSweep(n + "_seeded_" + std::to_string(wE) + "_" + std::to_string(wF), tangent, wE, wF,
                                   [wE = wE, wF = wF] {
                                     return seededVectors({Format::ieee(wE, wF)}, 3000, 5930u + static_cast<unsigned>(wF));
                                   }));
    for (int part = 0; part < 4; ++part)
      rows.push_back(quotientSweep(n + "_seeded_8_23_part" + std::to_string(part), tangent, 8, 23,
                                   [part] { return seededVectors({Format::ieee(8, 23)}, 25000, 5900u + part); }));
    for (int part = 0; part < 2; ++part)
      rows.push_back(quotientSweep(n + "_seeded_11_52_part" + std::to_string(part), tangent, 11, 52,
                                   [part] { return seededVectors({Format::ieee(11, 52)}, 10000, 5910u + part); }));
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Sweeps, TanCotXSweep, ::testing::ValuesIn(sweeps()),
                         [](const ::testing::TestParamInfo<Sweep>& info) { return info.param.name; });


// ---------------------------------------------------------------- special rows

struct QuotientRow {
  std::string name;
  bool tangent;
  bool subnormals;
  float x;
  // The expected result; NaN rows compare by class.
  float expected;
};

void PrintTo(const QuotientRow& r, std::ostream* os) { *os << r.name; }

class TanCotXRows : public ::testing::TestWithParam<QuotientRow> {};

TEST_P(TanCotXRows, DatapathBits) {
  const QuotientRow& r = GetParam();
  const Format f = Format::ieee(8, 23);
  CoreHarness harness(coreOf(r.tangent, r.subnormals), {f}, {f}, quotientOptions(r.subnormals));
  mqx::Evaluator& ev = harness.evaluator();
  ev.setInput(0, patternOf(r.x).get());
  ev.evaluate();
  const Pattern got(ev.output(0));
  if (std::isnan(r.expected)) {
    EXPECT_TRUE(isNaN(got, 8, 23)) << r.name;
  } else {
    EXPECT_EQ(bitsText(got, 32), bitsText(patternOf(r.expected), 32)) << r.name;
  }
  const HarnessReport report = harness.run({{patternOf(r.x)}});
  EXPECT_TRUE(report.passed()) << report.describe();
}

std::vector<QuotientRow> quotientRows() {
  const float sub = std::numeric_limits<float>::denorm_min() * 5;
  const float tiny = std::ldexp(1.25f, -13), nan = std::nanf(""), inf = HUGE_VALF;
  return {
      // The tangent: the zero of x, x itself at 1.25 2^-13 (tan x lies
      // a twelfth of a unit above it), the
      // subnormal x itself with subnormal support and a zero without, NaN
      // for NaN and the infinities.
      {"Tan_p0", true, false, 0.0f, 0.0f},
      {"Tan_m0", true, false, -0.0f, -0.0f},
      {"Tan_tiny", true, false, tiny, tiny},
      {"Tan_mtiny", true, false, -tiny, -tiny},
      {"Tan_subnormal_on", true, true, sub, sub},
      {"Tan_msubnormal_on", true, true, -sub, -sub},
      {"Tan_subnormal_off", true, false, sub, 0.0f},
      {"Tan_msubnormal_off", true, false, -sub, -0.0f},
      {"Tan_inf", true, false, inf, nan},
      {"Tan_minf", true, false, -inf, nan},
      {"Tan_nan", true, false, -nan, nan},
      // The cotangent: 4 / (+-0) for zeros and subnormals, 8192 at 2^-13
      // (cot x = 8192 - 2^-13 / 3 lies a twelfth of a unit below it), NaN
      // for NaN and the infinities.
      {"Cot_p0", false, false, 0.0f, inf},
      {"Cot_m0", false, false, -0.0f, -inf},
      {"Cot_subnormal", false, false, sub, inf},
      {"Cot_msubnormal", false, false, -sub, -inf},
      {"Cot_tiny", false, false, 0.125f * std::ldexp(1.0f, -10), 8192.0f},
      {"Cot_inf", false, false, inf, nan},
      {"Cot_nan", false, false, nan, nan},
  };
}

INSTANTIATE_TEST_SUITE_P(Rows, TanCotXRows, ::testing::ValuesIn(quotientRows()),
                         [](const ::testing::TestParamInfo<QuotientRow>& info) { return info.param.name; });

// tan(-x) = -tan(x) and cot(-x) = -cot(x) bit for bit (NaN by class).
TEST(TanCotXSymmetry, Odd) {
  const Format f = Format::ieee(8, 23);
  for (bool tangent : {true, false}) {
    CoreHarness harness(coreOf(tangent, false), {f}, {f}, quotientOptions(false));
    mqx::Evaluator& ev = harness.evaluator();
    for (const std::vector<Pattern>& v : seededVectors({f}, 2000, 5920)) {
      const Fields in = fieldsOf(v[0], 8, 23);
      ev.setInput(0, v[0].get());
      ev.evaluate();
      const Pattern a(ev.output(0));
      ev.setInput(0, ieeePattern(8, 23, !in.negative, in.exponent, in.fraction).get());
      ev.evaluate();
      const Pattern b(ev.output(0));
      if (isNaN(a, 8, 23)) {
        EXPECT_TRUE(isNaN(b, 8, 23));
        continue;
      }
      const Fields fa = fieldsOf(a, 8, 23), fb = fieldsOf(b, 8, 23);
      EXPECT_EQ(fa.exponent, fb.exponent) << bitsText(v[0], 32);
      EXPECT_EQ(fa.fraction, fb.fraction) << bitsText(v[0], 32);
      EXPECT_NE(fa.negative, fb.negative) << bitsText(v[0], 32);
    }
  }
}

// NaN and the infinities: the stages keep the operand's sign on their NaN,
// and the divider gives the canonical NaN, sign 0, for every one of them
// (the model's NaN is compared by class).
TEST(TanCotXRows, NaNSigns) {
  for (const Format& f : {Format::ieee(5, 10), Format::ieee(8, 23), Format::ieee(11, 52)}) {
    const int wE = f.wE, wF = f.wF;
    const unsigned long top = (1UL << wE) - 1;
    const std::vector<Pattern> operands{infinity(wE, wF, false),
                                        infinity(wE, wF, true),
                                        ieeePattern(wE, wF, false, top, 1),
                                        ieeePattern(wE, wF, true, top, 1),
                                        ieeePattern(wE, wF, true, top, mpz_class(1) << (wF - 1)),
                                        ieeePattern(wE, wF, false, top, (mpz_class(1) << wF) - 1)};
    for (bool tangent : {true, false}) {
      CoreHarness harness(coreOf(tangent, false), {f}, {f}, quotientOptions(false));
      for (const Pattern& x : operands) {
        harness.evaluator().setInput(0, x.get());
        harness.evaluator().evaluate();
        EXPECT_EQ(bitsText(Pattern(harness.evaluator().output(0)), f.width()), bitsText(canonicalNaN(wE, wF), f.width()))
            << (tangent ? "tan " : "cot ") << bitsText(x, f.width());
        EXPECT_TRUE(harness.run({{x}}).passed());
      }
    }
  }
}

// The tangent's subnormal support: its setting, and with SUBNORM_FROM_MODEL
// the model option. With support a subnormal x gives x itself (the sine is
// x, the divider keeps it), without a zero of its sign.
TEST(TanCotXSubnormals, TangentFollowsItsSettingAndTheModelOption) {
  const Format f = Format::ieee(8, 23);
  const Pattern sub = ieeePattern(8, 23, true, 0, 4242);
  for (SubnormalSupport support : {SUBNORM_FROM_MODEL, SUBNORM_ON, SUBNORM_OFF})
    for (bool modelOption : {false, true}) {
      const bool expected = support == SUBNORM_ON || (support == SUBNORM_FROM_MODEL && modelOption);
      auto keys = std::make_shared<std::vector<int>>();
      HarnessOptions o = quotientOptions(expected);
      o.optionValues = {{&floatOption::subnormals, modelOption ? 1 : 0}};
      CoreHarness harness([keys, support] { return new KeySpy<DMFloatTanX>(keys, 8u, 23u, support); }, {f}, {f}, o);
      const std::string what = "support " + std::to_string(support) + ", model option " + std::to_string(modelOption);
      EXPECT_EQ(std::count(keys->begin(), keys->end(), vorsk::FUNC_GEN_OPT_SUBNORMALS) == 1, expected) << what;
      harness.evaluator().setInput(0, sub.get());
      harness.evaluator().evaluate();
      EXPECT_EQ(bitsText(Pattern(harness.evaluator().output(0)), 32),
                bitsText(expected ? sub : ieeePattern(8, 23, true, 0, 0), 32))
          << what;
      EXPECT_TRUE(harness.run({{sub}}).passed()) << what;
    }
}

// One step from the poles and zeros: pi/2, 3 pi/2, pi and 0 rounded into the
// format, with their neighbours.
TEST(TanCotXPoles, OneStepFromPolesAndZeros) {
  for (const Format& f : {Format::ieee(8, 23), Format::ieee(11, 52)}) {
    std::vector<Pattern> args;
    mpfr_t v;
    mpfr_init2(v, 300);
    for (int k : {1, 2, 3, -1}) {
      mpfr_const_pi(v, MPFR_RNDN);
      mpfr_mul_si(v, v, k, MPFR_RNDN);
      mpfr_div_2ui(v, v, 1, MPFR_RNDN);
      for (const Pattern& p : withNeighbours(nearestPattern(v, f.wE, f.wF), f.wE, f.wF)) args.push_back(p);
    }
    mpfr_clear(v);
    // One step from zero: the smallest normal numbers and their neighbours
    // above.
    for (const Pattern& p : withNeighbours(ieeePattern(f.wE, f.wF, false, 1, 1), f.wE, f.wF)) args.push_back(p);
    for (const Pattern& p : withNeighbours(ieeePattern(f.wE, f.wF, true, 1, 1), f.wE, f.wF)) args.push_back(p);
    checkSignsWithinBound(coreOf(true, false), f, quotientOptions(false), args, mpfr_tan,
                           "tan " + formatName(f.wE, f.wF));
    checkSignsWithinBound(coreOf(false, false), f, quotientOptions(false), args, mpfr_cot,
                           "cot " + formatName(f.wE, f.wF));
  }
}

// At and next to |x| = 2^-q and 2^(1 - q) (q = s + 3, s = ceil((wF + 1)/2)),
// below which the stages take x itself for the sine and 1 for the cosine,
// and at the former bounds 2^(-s-1) and 2^-s: faithful, and the tangent
// below 2^(1 - q) is x itself.
TEST(TanCotXRows, SmallArgumentBoundaries) {
  for (const Format& f : {Format::ieee(5, 10), Format::ieee(8, 23), Format::ieee(11, 52)}) {
    const unsigned long bias = (1UL << (f.wE - 1)) - 1, s = static_cast<unsigned long>((f.wF + 2) / 2), q = s + 3;
    const std::vector<Pattern> args = aroundPowersOfTwo(f.wE, f.wF, {bias - q, bias - q + 1, bias - s - 1, bias - s});
    for (bool tangent : {true, false}) {
      CoreHarness harness(coreOf(tangent, false), {f}, {f}, quotientOptions(false));
      Vectors vectors;
      for (const Pattern& p : args) {
        vectors.push_back({p});
        if (!tangent || fieldsOf(p, f.wE, f.wF).exponent > bias - q) continue;
        harness.evaluator().setInput(0, p.get());
        harness.evaluator().evaluate();
        EXPECT_EQ(bitsText(Pattern(harness.evaluator().output(0)), f.width()), bitsText(p, f.width()))
            << formatName(f.wE, f.wF);
      }
      const HarnessReport report = harness.run(vectors);
      EXPECT_TRUE(report.passed()) << (tangent ? "tan " : "cot ") << report.describe();
    }
  }
}

class TanCotXRefusals : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The tangent's wrapper passes an FPLib operand and its kernel refuses it;
// the cotangent refuses FPLib ports in its wrapper.
TEST_F(TanCotXRefusals, FPLibOperands) {
  const Format lib = Format::fplib(8, 23), ieee = Format::ieee(8, 23);
  EXPECT_EXIT({ CoreHarness h(coreOf(true, false), {lib}, {ieee}); }, ::testing::ExitedWithCode(100), "portXIsIEEE");
  EXPECT_EXIT({ CoreHarness h(coreOf(false, false), {lib}, {ieee}); }, ::testing::ExitedWithCode(100),
              "DMFloatCotX: input format unsupported");
}

TEST(TanCotXGhdl, TangentSinglePrecision) {
  const Format f = Format::ieee(8, 23);
  checkGhdlRow({"Tan_8_23", coreOf(true, false), {f}, f, quotientOptions(false)}, 65);
}

} // namespace nomora_tancotx_test
