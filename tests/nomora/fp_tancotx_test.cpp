// The tangent and cotangent of x: quotients of the sine and cosine stages
// through the faithful divider, within stated bounds of their Function
// (every encoding of (5,10), seeded values of (8,23) and (11,52)), away
// from the poles where the reduction's absolute error dominates; the
// special rows and the stages' choices.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "fp_test_kit.h"
#include "trig_test_support.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/float_values.h"
#include "mqx_common/options.h"
#include "nomora/hw_fp_cotx.h"
#include "nomora/hw_fp_tanx.h"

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

// The measured bound of the quotients, in steps of the format.
constexpr unsigned long kQuotientUlps = 3;

HarnessOptions quotientOptions(bool subnormals) {
  HarnessOptions o;
  o.subnormals = subnormals;
  o.subnormalOperands = subnormals ? SubnormalOperands::AsValues : SubnormalOperands::AsZeros;
  o.comparisons = {Comparison::Ulps(kQuotientUlps)};
  return o;
}

// The encodings but those next to the poles and zeros of the quotients at
// narrow exponent widths, where the sine or cosine falls below the reach
// of the reduction's output (PoleNeighbourhood checks those).
std::vector<Pattern> awayFromPoles(int wE, int wF) {
  std::vector<Pattern> out;
  for (const Pattern& p : everyEncoding(wE, wF))
    if (!tinyAtNarrowExponent(p, wE, wF)) out.push_back(p);
  return out;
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
    rows.push_back(quotientSweep(n + "_every_5_10", tangent, 5, 10, [] { return single(awayFromPoles(5, 10)); }));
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
      // The tangent: the zero of x, x itself below 2^-11 (x / 1), the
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
      // The cotangent: 4 / (+-0) for zeros and subnormals, 4 / 4x below
      // 2^-11, NaN for NaN and the infinities.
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
