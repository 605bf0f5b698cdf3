// The remainder core: roundToFormat on its table, Function against its five
// steps replayed with the rational reference and against std::fmod where
// the remainder is exact, the datapath on named rows (the edge cases and
// both sides of the limits of its range) and on sweeps through the harness
// (each sweep a test case of its own, so CTest runs them in parallel), its
// refusals, and its VHDL in GHDL.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>

#include "fp_test_kit.h"
#include "mqx_common/float_values.h"
#include "mqx_common/messages.h"
#include "nomora/fp/hw_fp_mod.h"

namespace {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::HarnessOptions;
using mqx::testing::SubnormalOperands;

// ================================================================ roundToFormat

// At (8,23): the ends of the exponent range, the rounding into wF + 1 bits
// before the flush and the overflow, the keep flag and no input.
TEST(FPModRoundToFormat, Table) {
  mqx::MPFRExponentRange range;
  range.setWidest();
  struct Row {
    const char* name;
    int exponent;           // v = m 2^exponent
    double mantissa;
    int sign;               // of v
    const char* expected;   // "zero", "inf" or "same" (the value rounded to 24 bits)
  };
  const std::vector<Row> rows{
      {"2^-127", -127, 1.0, 1, "zero"},
      {"-2^-127", -127, 1.0, -1, "zero"},
      {"2^-126", -126, 1.0, 1, "same"},
      {"just below 2^-126, rounding up to it", -127, 2.0 - 0x1p-30, 1, "same"},
      {"just below 2^-126, staying below", -127, 2.0 - 0x1p-20, -1, "zero"},
      {"2^127", 127, 1.0, 1, "same"},
      {"largest finite", 127, 2.0 - 0x1p-23, -1, "same"},
      {"just below 2^128, rounding up to it", 127, 2.0 - 0x1p-30, 1, "inf"},
      {"2^128", 128, 1.0, -1, "inf"},
      {"2^200", 200, 1.5, 1, "inf"},
      {"1/3", -2, 4.0 / 3.0, 1, "same"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    mpfr_ptr v = NumValue::allocateMPFR(64);
    mpfr_set_d(v, row.mantissa * row.sign, MPFR_RNDN);
    mpfr_mul_2si(v, v, row.exponent, MPFR_RNDN);
    mpfr_t expected;
    mpfr_init2(expected, 24);
    mpfr_set(expected, v, MPFR_RNDN);
    mpfr_ptr r = nomora::roundToFormat(v, 8, 23, true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(mpfr_get_prec(r), 24);
    EXPECT_EQ(mpfr_signbit(r) != 0, row.sign < 0);
    const std::string what = row.expected;
    if (what == "zero") {
      EXPECT_TRUE(mpfr_zero_p(r));
    } else if (what == "inf") {
      EXPECT_TRUE(mpfr_inf_p(r));
    } else {
      EXPECT_EQ(mpfr_cmp(r, expected), 0);
    }
    // With keep the input is still the caller's, unchanged.
    EXPECT_EQ(mpfr_cmp_d(v, 0.0) > 0, row.sign > 0);
    NumValue::releaseMPFR(r);
    r = nomora::roundToFormat(v, 8, 23);  // releases v
    EXPECT_EQ(mpfr_zero_p(r) != 0, what == "zero");
    NumValue::releaseMPFR(r);
    mpfr_clear(expected);
  }
  // NaN, infinities and zeros are copied.
  for (int k = 0; k < 3; ++k) {
    mpfr_ptr v = NumValue::allocateMPFR(64);
    if (k == 0) mpfr_set_nan(v);
    if (k == 1) mpfr_set_inf(v, -1);
    if (k == 2) mpfr_set_zero(v, -1);
    mpfr_ptr r = nomora::roundToFormat(v, 8, 23);
    EXPECT_EQ(mpfr_nan_p(r) != 0, k == 0);
    EXPECT_EQ(mpfr_inf_p(r) != 0, k == 1);
    EXPECT_EQ(mpfr_zero_p(r) != 0, k == 2);
    if (k != 0) {
      EXPECT_NE(mpfr_signbit(r), 0);
    }
    NumValue::releaseMPFR(r);
  }
  EXPECT_EQ(nomora::roundToFormat(nullptr, 8, 23), nullptr);
}

// ================================================================ Function against its steps

// The five steps replayed on exact rationals, each rounded once into the
// format without subnormals (roundRational), subnormal operands as zeros,
// with MPFR's signs of exact zeros (a product's the exclusive or of its
// factors', a difference's +0 unless -0 - +0). Nothing for the operands
// whose steps meet an infinity or a NaN, whose classes the datapath rows
// and sweeps check.
std::optional<Pattern> replay(const Pattern& x, const Pattern& y, int wE, int wF) {
  for (const Pattern* p : {&x, &y})
    if (isNaN(*p, wE, wF) || isInf(*p, wE, wF)) return std::nullopt;
  bool xNegZero = false, yNegZero = false;
  const mpq_class xv = valueOf(x, wE, wF, false, &xNegZero);
  const mpq_class yv = valueOf(y, wE, wF, false, &yNegZero);
  if (yv == 0) return std::nullopt;
  const bool xNegative = xv < 0 || xNegZero;
  const Pattern qBits = roundRational(xv / yv, xNegative != (yv < 0), wE, wF, false);
  if (isInf(qBits, wE, wF)) return std::nullopt;
  bool qNegZero = false;
  const mpq_class q = valueOf(qBits, wE, wF, false, &qNegZero);
  mpz_class whole;
  mpz_tdiv_q(whole.get_mpz_t(), q.get_num_mpz_t(), q.get_den_mpz_t());
  const mpq_class t(whole);
  const bool tNegative = q < 0 || qNegZero;
  const Pattern pBits = roundRational(t * yv, tNegative != (yv < 0), wE, wF, false);
  if (isInf(pBits, wE, wF)) return std::nullopt;
  bool pNegZero = false;
  const mpq_class p = valueOf(pBits, wE, wF, false, &pNegZero);
  const bool pPositiveZero = p == 0 && !pNegZero;
  return roundRational(xv - p, xv == 0 && xNegZero && pPositiveZero, wE, wF, false);
}

TEST(FPModFunction, ReplaysItsStepsAtEveryFormat) {
  for (auto [wE, wF, count] : std::vector<std::tuple<int, int, int>>{{5, 10, 30000}, {8, 23, 30000}, {11, 52, 30000}}) {
    SCOPED_TRACE(formatName(wE, wF));
    DMFloatMod core(wE, wF);
    const Format f = Format::ieee(wE, wF);
    const FunctionCall call{{f, f}, f, false, false};
    std::size_t compared = 0;
    for (const std::vector<Pattern>& v : seededVectors({f, f}, static_cast<std::size_t>(count), 71u + wF)) {
      const std::optional<Pattern> expected = replay(v[0], v[1], wE, wF);
      if (!expected) continue;
      const Pattern got = call(core, v);
      ASSERT_EQ(bitsText(got, f.width()), bitsText(*expected, f.width()))
          << bitsText(v[0], f.width()) << " mod " << bitsText(v[1], f.width());
      ++compared;
    }
    EXPECT_GT(compared, static_cast<std::size_t>(count) / 2);
  }
}

// Integral operands below 2^(wF/2): the rounded quotient cannot cross an
// integer, and the model is std::fmod, except that a zero remainder is +0
// (the difference's exact zero) where fmod keeps the sign of x.
TEST(FPModFunction, FmodOnSmallIntegers) {
  std::mt19937 random(73);
  DMFloatMod single(8, 23);
  const FunctionCall onSingle{{kSingle, kSingle}, kSingle, false, false};
  for (int n = 0; n < 20000; ++n) {
    const float x = static_cast<float>(random() % 4096) * ((random() & 1) ? -1.0f : 1.0f);
    const float y = static_cast<float>(1 + random() % 4095) * ((random() & 1) ? -1.0f : 1.0f);
    ASSERT_TRUE(sameResult(std::fmod(x, y) + 0.0f, onSingle(single, {patternOf(x), patternOf(y)}), kSingle)) << x << " " << y;
  }
  DMFloatMod dbl(11, 52);
  const FunctionCall onDouble{{kDouble, kDouble}, kDouble, false, false};
  for (int n = 0; n < 20000; ++n) {
    const double x = static_cast<double>(random() % (1u << 26)) * ((random() & 1) ? -1.0 : 1.0);
    const double y = static_cast<double>(1 + random() % ((1u << 26) - 1)) * ((random() & 1) ? -1.0 : 1.0);
    ASSERT_TRUE(sameResult(std::fmod(x, y) + 0.0, onDouble(dbl, {patternOf(x), patternOf(y)}), kDouble)) << x << " " << y;
  }
}

// ================================================================ named rows of the datapath

class FPModRows : public ::testing::TestWithParam<SpecialRow> {};

TEST_P(FPModRows, DatapathBits) { checkSpecialRow(GetParam()); }

std::vector<SpecialRow> modRows() {
  const float inf = std::numeric_limits<float>::infinity();
  const float maxf = std::numeric_limits<float>::max();
  const float third = 1.0f / 3.0f;
  struct Case {
    const char* name;
    float x, y, r;
  };
  const std::vector<Case> cases{
      {"7_2", 7.0f, 2.0f, 1.0f},
      {"m7_2", -7.0f, 2.0f, -1.0f},
      {"7_m2", 7.0f, -2.0f, 1.0f},
      {"m7_m2", -7.0f, -2.0f, -1.0f},
      {"x_below_y", 1.5f, 4.0f, 1.5f},
      {"mx_below_y", -1.5f, 4.0f, -1.5f},
      {"5_5_2_5", 5.5f, 2.5f, 0.5f},
      // The quotient 3 - 2^-24 (exactly) rounds up to 3: +0, not the exact
      // remainder 2^-25.
      {"1_third", 1.0f, third, 0.0f},
      {"6_2", 6.0f, 2.0f, 0.0f},
      // A zero remainder is the difference's exact zero, +0 even under a
      // negative x.
      {"m6_2", -6.0f, 2.0f, 0.0f},
      {"p0_3", 0.0f, 3.0f, 0.0f},
      {"m0_3", -0.0f, 3.0f, 0.0f},
      // Quotients on both sides of 2^wF and 2^(wF+1): below, the truncation
      // is exact; at and above, the quotient is its own truncation and the
      // result is x minus the rounded product.
      {"q_below_2p23", 0x1p23f - 1.5f, 1.0f, 0.5f},
      {"q_at_2p23_plus_half", 0x1p22f + 0.25f, 0.5f, 0.0f},
      // q rounds to 599273024 = 2^29 + ...: x minus the rounded product is
      // -128, larger than y in magnitude and of the other sign.
      {"q_above_2p24_x_minus_rounded_product", 0x1.f1ca2p+30f, 0x1.bdf474p+1f, -128.0f},
      {"q_above_2p24_exact", 0x1p30f + 64.0f, 3.0f, 0.0f},
      {"q_above_2p24_by_one", 0x1p30f + 64.0f, 1.0f, 0.0f},
      // The quotient overflows: an infinite product, an infinite result.
      {"q_overflow", maxf, 0.5f, -inf},
      {"mq_overflow", -maxf, 0.25f, inf},
      // Infinite x, zero y, and infinite y (whose zero quotient times y is
      // infinity times zero): NaN.
      {"inf_3", inf, 3.0f, std::numeric_limits<float>::quiet_NaN()},
      {"3_0", 3.0f, 0.0f, std::numeric_limits<float>::quiet_NaN()},
      {"3_inf", 3.0f, inf, std::numeric_limits<float>::quiet_NaN()},
  };
  std::vector<SpecialRow> rows;
  for (const Case& c : cases) {
    const Pattern r = std::isnan(c.r) ? canonicalNaN(8, 23) : patternOf(c.r);
    rows.push_back({std::string("Mod_") + c.name, [] { return new DMFloatMod(); }, {kSingle, kSingle}, kSingle,
                    {patternOf(c.x), patternOf(c.y)}, r, coreOptions(true, false)});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, FPModRows, ::testing::ValuesIn(modRows()),
                         [](const ::testing::TestParamInfo<SpecialRow>& info) { return info.param.name; });

// ================================================================ sweeps

class FPModSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(FPModSweep, DatapathEqualsFunction) { checkSweep(GetParam()); }

// Every pair of significands at (5,10) for x in [8, 16) and y in [1, 2)
// (quotients in (4, 16)), both signs of x; the 2^20 pairs in eight blocks of
// x's significand.
std::function<Vectors()> significandPairs(int block) {
  return [block] {
    Vectors out;
    const unsigned long bias = 15;
    for (long fx = block * 128; fx < (block + 1) * 128; ++fx)
      for (long fy = 0; fy < 1024; ++fy)
        out.push_back({ieeePattern(5, 10, (fy & 1) != 0, bias + 3, fx), ieeePattern(5, 10, false, bias, fy)});
    return out;
  };
}

// Every pair of exponent fields at (5,10), zeros, subnormals, infinities and
// NaNs included, for a table of significands of each operand and both
// signs of x.
Vectors everyExponentPair() {
  const std::vector<long> significands{0, 1, 0x155, 0x200, 0x2AB, 0x3FF};
  Vectors out;
  for (unsigned long ex = 0; ex < 32; ++ex)
    for (unsigned long ey = 0; ey < 32; ++ey)
      for (long fx : significands)
        for (long fy : significands)
          for (bool negative : {false, true})
            out.push_back({ieeePattern(5, 10, negative, ex, fx), ieeePattern(5, 10, false, ey, fy)});
  return out;
}

std::vector<Sweep> modSweeps() {
  std::vector<Sweep> rows;
  const Format h = Format::ieee(5, 10);
  auto mod = [](int wE, int wF) { return [wE, wF] { return new DMFloatMod(wE, wF); }; };
  for (int block = 0; block < 8; ++block)
    rows.push_back({"Mod_significand_pairs_5_10_block" + std::to_string(block), mod(5, 10), {h, h}, {h},
                    coreOptions(true, false), significandPairs(block)});
  rows.push_back({"Mod_every_exponent_pair_5_10", mod(5, 10), {h, h}, {h}, coreOptions(true, false), everyExponentPair});
  for (const Format& f : {kSingle, kDouble})
    rows.push_back({"Mod_seeded_" + formatName(f.wE, f.wF), mod(f.wE, f.wF), {f, f}, {f}, coreOptions(true, false),
                    [f] { return seededVectors({f, f}, 100000, 1100u + static_cast<unsigned>(f.wF)); }});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Sweeps, FPModSweep, ::testing::ValuesIn(modSweeps()),
                         [](const ::testing::TestParamInfo<Sweep>& info) { return info.param.name; });

// ================================================================ refusals and VHDL

// Operands of two formats, and FPLib operands (the divider's quotient is
// IEEE), end the process before any port is disconnected; a format whose
// floor cannot be built ends with the keyed error.
INSTANTIATE_TEST_SUITE_P(
    ModWrappers, FPFrameRestrictions,
    ::testing::Values(
        Restriction{"Mod two formats", {kSingle, kDouble}, {kSingle}, [] { return new DMFloatMod(); },
                    "portY.getWE() == portX.getWE() && portY.getWF() == portX.getWF()", ""},
        Restriction{"Mod FPLib ports", {Format::fplib(8, 23), Format::fplib(8, 23)}, {kSingle},
                    [] { return new DMFloatMod(); }, "", "DMFloatMod: input format unsupported"},
        Restriction{"Mod fixed-point port", {kSingle, Format::fixed(32, 0, false)}, {kSingle},
                    [] { return new DMFloatMod(); }, "", "DMFloatMod: input format unsupported"}),
    restrictionName);

TEST(FPModFormats, FloorBoundRefusedWithTheKeyedError) {
  const Format f = Format::ieee(2, 3);
  UnitModel m({f, f}, {f});
  m.add(new DMFloatMod());
  try {
    m.model->Make();
    ADD_FAILURE() << "Make returned";
  } catch (const OSRLAException& e) {
    EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED");
    EXPECT_NE(e.getMessage().find("DMFloatMod"), std::string::npos) << e.getMessage();
  }
  const auto [connected, all] = m.connectedPorts();
  EXPECT_EQ(connected, all);
}

TEST(FPModGhdl, BenchPasses) {
  checkGhdlRow(GhdlRow{"Mod_8_23", [] { return new DMFloatMod(); }, {kSingle, kSingle}, kSingle,
                       coreOptions(true, false)},
               79);
}

} // namespace
