// The fixed-point divider: every pair of the small formats and seeded pairs
// of the wide ones against the exact quotient and against its own model,
// division by zero, the two reciprocal schemes on both sides of the width
// where the direct table gives way, the formats it refuses and its VHDL in
// GHDL.

#include <gtest/gtest.h>

#include "fxp_testkit.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "nomora/fxp/hw_fxp_div.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "vorsk/generator_types.h"

namespace {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;

CoreHarness::CoreFactory divider(const Format& x, const Format& y, const Format& r) {
  return [x, y, r] {
    vorsk::FixedPoint fx(x.w, x.f, x.s), fy(y.w, y.f, y.s), fr(r.w, r.f, r.s);
    return new DMFxPDiv(&fx, &fy, &fr);
  };
}

HarnessOptions compared(Comparison comparison) {
  HarnessOptions options;
  options.comparisons = {comparison};
  return options;
}

// The exact quotient clamped to the result's range; a zero divisor gives
// the end of the dividend's sign.
mpq_class clampedQuotient(const mpq_class& x, const mpq_class& y, const Format& r) {
  const mpq_class lo(fixedMinInteger(r), mpz_class(1) << std::max(r.f, 0)),
      hi(fixedMaxInteger(r), mpz_class(1) << std::max(r.f, 0));
  mpq_class scale = 1;
  if (r.f < 0) scale = mpq_class(mpz_class(1) << -r.f);
  const mpq_class low = lo * scale, high = hi * scale;
  if (y == 0) return x >= 0 ? high : low;
  const mpq_class q = x / y;
  return q < low ? low : (q > high ? high : q);
}

// The coefficient-table unit of a made model, if any.
const DMFxPTableGenerator* tableGeneratorOf(CModel& model) {
  for (CFuncUnit* u : model.GetFuncUnits())
    if (auto* f = dynamic_cast<CMathFunc*>(u))
      if (auto* g = dynamic_cast<const DMFxPTableGenerator*>(f->GetCore())) return g;
  return nullptr;
}

struct Config {
  Format x, y, r;
};

std::string describe(const Config& c) { return c.x.toString() + " / " + c.y.toString() + " -> " + c.r.toString(); }

// Checks the vectors: through the harness (the datapath within one unit of
// Function's clamped quotient, the zero divisors exactly its clamped
// infinity), and every datapath result within one unit of the exact
// quotient clamped to the result's range.
void checkDivider(const Config& c, const Vectors& vectors) {
  SCOPED_TRACE(describe(c));
  Vectors regular, byZero;
  for (const std::vector<Pattern>& v : vectors) (fixedValue(v[1], c.y) == 0 ? byZero : regular).push_back(v);
  const double unit = std::ldexp(1.0, -c.r.f);
  CoreHarness harness(divider(c.x, c.y, c.r), {c.x, c.y}, {c.r}, compared(Comparison::ClampedAbsolute(unit)));
  if (!regular.empty()) {
    const HarnessReport report = harness.run(regular);
    ASSERT_TRUE(report.passed()) << report.describe();
  }
  if (!byZero.empty()) {
    CoreHarness exact(divider(c.x, c.y, c.r), {c.x, c.y}, {c.r}, compared(Comparison::Exact()));
    const HarnessReport report = exact.run(byZero);
    ASSERT_TRUE(report.passed()) << report.describe();
  }
  mqx::Evaluator& ev = harness.evaluator();
  for (const std::vector<Pattern>& v : vectors) {
    ev.setInput(0, v[0].get());
    ev.setInput(1, v[1].get());
    ev.evaluate();
    const mpq_class x = fixedValue(v[0], c.x), y = fixedValue(v[1], c.y);
    const mpq_class error = errorInUnits(Pattern(ev.output(0)), c.r, clampedQuotient(x, y, c.r));
    ASSERT_LE(error, 1) << x << " / " << y << " gives " << fixedValue(Pattern(ev.output(0)), c.r);
    if (y == 0) {
      ASSERT_EQ(error, 0) << x << " / 0";
    }
  }
}

// ---------------------------------------------------------------- every pair

// Operand widths 2 to 7, signed and unsigned; results from the quotient's
// integer bits up to 2 wx + 1 bits, and results with fewer and more integer
// bits than the quotient.
class NomoraFxPDivEvery : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(NomoraFxPDivEvery, EveryPairOnSeveralResultFormats) {
  const auto [w, s] = GetParam();
  const int sb = s ? 1 : 0;
  const Format x = Format::fixed(w, w / 2, s), y = Format::fixed(w, 1, s);
  const int integerBits = x.w - x.f + y.f + sb;
  const Vectors vectors = everyCombination({everyPattern(x), everyPattern(y)});
  std::vector<Format> results;
  for (int wo = std::max(integerBits, 1 + sb); wo <= 2 * w + 1; wo += 2)
    results.push_back(Format::fixed(wo, wo - integerBits, s));
  results.push_back(Format::fixed(2 * w + 1, 2 * w + 1 - integerBits, s));
  results.push_back(Format::fixed(integerBits + 1, 3, s));       // fewer integer bits: saturation
  results.push_back(Format::fixed(integerBits + 5, 2, s));       // more integer bits
  for (const Format& r : results) checkDivider({x, y, r}, vectors);
}
INSTANTIATE_TEST_SUITE_P(Widths, NomoraFxPDivEvery,
                         ::testing::Combine(::testing::Range(2, 8), ::testing::Bool()));

// Divisors on both sides of the width where the direct table gives way: a
// 12-bit divisor reads a table of 2048 words, a 13-bit one the polynomial
// tables. Every 13-bit divisor against every dividend of a 6-bit format;
// the 64 dividends (raw patterns) are split into four ranges of 16, one
// case each, so that CTest runs them in parallel.
struct DividendRange {
  bool s;
  int first;  // the first raw pattern of the range
};

void PrintTo(const DividendRange& r, std::ostream* os) {
  *os << (r.s ? "signed" : "unsigned") << " dividends from pattern " << r.first;
}

class NomoraFxPDivSchemes : public ::testing::TestWithParam<DividendRange> {};

TEST_P(NomoraFxPDivSchemes, TheFirstPolynomialWidthForEveryDivisor) {
  const auto [s, first] = GetParam();
  const Format x = Format::fixed(6, 2, s), y = Format::fixed(13, 4, s);
  const std::vector<Pattern> every = everyPattern(x);
  const std::vector<Pattern> dividends(every.begin() + first, every.begin() + first + 16);
  const int integerBits = x.w - x.f + y.f + (s ? 1 : 0);
  checkDivider({x, y, Format::fixed(integerBits + 12, 12, s)}, everyCombination({dividends, everyPattern(y)}));
}
INSTANTIATE_TEST_SUITE_P(DividendRanges, NomoraFxPDivSchemes,
                         ::testing::Values(DividendRange{true, 0}, DividendRange{true, 16}, DividendRange{true, 32},
                                           DividendRange{true, 48}, DividendRange{false, 0}, DividendRange{false, 16},
                                           DividendRange{false, 32}, DividendRange{false, 48}),
                         [](const ::testing::TestParamInfo<DividendRange>& info) {
                           const DividendRange& p = info.param;
                           return std::string(p.s ? "signed" : "unsigned") + "_patterns" + std::to_string(p.first) +
                                  "to" + std::to_string(p.first + 15);
                         });

TEST(NomoraFxPDiv, TwelveBitDivisorsReadTheDirectTable) {
  for (bool s : {false, true}) {
    const Format x = Format::fixed(4, 0, s), y = Format::fixed(12, 3, s);
    const int integerBits = x.w - x.f + y.f + (s ? 1 : 0);
    const Config c{x, y, Format::fixed(integerBits + 10, 10, s)};
    checkDivider(c, everyCombination({everyPattern(x), everyPattern(y)}));
    CoreHarness harness(divider(c.x, c.y, c.r), {c.x, c.y}, {c.r});
    EXPECT_EQ(tableGeneratorOf(harness.model()), nullptr);
  }
}

// ---------------------------------------------------------------- seeded pairs

struct SeededRow {
  const char* name;
  Config c;
};

void PrintTo(const SeededRow& r, std::ostream* os) { *os << r.name << ": " << describe(r.c); }

class NomoraFxPDivSeeded : public ::testing::TestWithParam<SeededRow> {};

// 100,000 seeded pairs with the extremes of both operands (zero, one unit,
// ±1 by way of the powers of two, the largest and most negative values,
// all ones).
TEST_P(NomoraFxPDivSeeded, SeededPairsWithTheExtremes) {
  const Config& c = GetParam().c;
  checkDivider(c, seededFixedVectors({c.x, c.y}, 100000, 62u + static_cast<unsigned>(c.r.w)));
}

INSTANTIATE_TEST_SUITE_P(
    Widths, NomoraFxPDivSeeded,
    ::testing::Values(
        SeededRow{"s16", {Format::fixed(16, 8, true), Format::fixed(16, 8, true), Format::fixed(24, 8, true)}},
        SeededRow{"u16", {Format::fixed(16, 0, false), Format::fixed(16, 0, false), Format::fixed(32, 16, false)}},
        SeededRow{"s24", {Format::fixed(24, 12, true), Format::fixed(24, 20, true), Format::fixed(40, 8, true)}},
        SeededRow{"u24", {Format::fixed(24, 4, false), Format::fixed(24, 4, false), Format::fixed(48, 24, false)}},
        SeededRow{"s32", {Format::fixed(32, 16, true), Format::fixed(32, 16, true), Format::fixed(48, 16, true)}},
        SeededRow{"ui32", {Format::fixed(32, 0, false), Format::fixed(32, 0, false), Format::fixed(64, 32, false)}}),
    [](const ::testing::TestParamInfo<SeededRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- named rows

// The edge cases: zero divisors by dividend sign and signedness, divisors
// whose magnitude is a power of two (the exact reciprocal, in both
// schemes), the most negative divisor, ±1 and the extremes of x. Rows
// marked exact are representable quotients and must come out exactly.
TEST(NomoraFxPDiv, EdgeCases) {
  struct Row {
    const char* name;
    Config c;
    long x, y;
    bool exact;
  };
  const Format s8 = Format::fixed(8, 0, true), u8 = Format::fixed(8, 0, false), s13 = Format::fixed(13, 0, true);
  const Format rs = Format::fixed(13, 4, true), ru = Format::fixed(12, 4, false), rp = Format::fixed(21, 12, true);
  const std::vector<Row> rows{
      {"5 / 0 signed: the largest value", {s8, s8, rs}, 5, 0, true},
      {"0 / 0 signed: the largest value", {s8, s8, rs}, 0, 0, true},
      {"-5 / 0 signed: the most negative value", {s8, s8, rs}, -5, 0, true},
      {"-128 / 0 signed", {s8, s8, rs}, -128, 0, true},
      {"7 / 0 unsigned: all ones", {u8, u8, ru}, 7, 0, true},
      {"0 / 0 unsigned: all ones", {u8, u8, ru}, 0, 0, true},
      {"100 / 4: the exact reciprocal of a power of two", {s8, s8, rs}, 100, 4, true},
      {"100 / -4", {s8, s8, rs}, 100, -4, true},
      {"-128 / -128: the most negative divisor", {s8, s8, rs}, -128, -128, true},
      {"-128 / 1", {s8, s8, rs}, -128, 1, true},
      {"-128 / -1", {s8, s8, rs}, -128, -1, true},
      {"127 / -1", {s8, s8, rs}, 127, -1, true},
      {"127 / -128", {s8, s8, rs}, 127, -128, false},
      {"127 / 3", {s8, s8, rs}, 127, 3, false},
      {"-1 / 127", {s8, s8, rs}, -1, 127, false},
      {"255 / 1 unsigned", {u8, u8, ru}, 255, 1, true},
      {"255 / 255 unsigned", {u8, u8, ru}, 255, 255, true},
      {"200 / 8 unsigned", {u8, u8, ru}, 200, 8, true},
      {"1 / 255 unsigned", {u8, u8, ru}, 1, 255, false},
      {"polynomial: 100 / 4", {s8, s13, rp}, 100, 4, true},
      {"polynomial: 100 / -4096, the most negative divisor", {s8, s13, rp}, 100, -4096, true},
      {"polynomial: -128 / -1", {s8, s13, rp}, -128, -1, true},
      {"polynomial: 127 / 4095", {s8, s13, rp}, 127, 4095, false},
      {"polynomial: -5 / 0", {s8, s13, rp}, -5, 0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Config& c = row.c;
    const std::vector<Pattern> v{fixedPatternOf(mpz_class(row.x), c.x), fixedPatternOf(mpz_class(row.y), c.y)};
    checkDivider(c, {v});
    CoreHarness harness(divider(c.x, c.y, c.r), {c.x, c.y}, {c.r});
    mqx::Evaluator& ev = harness.evaluator();
    ev.setInput(0, v[0].get());
    ev.setInput(1, v[1].get());
    ev.evaluate();
    const mpq_class error = errorInUnits(Pattern(ev.output(0)), c.r,
                                         clampedQuotient(mpq_class(row.x), mpq_class(row.y), c.r));
    if (row.exact) {
      EXPECT_EQ(error, 0);
    } else {
      EXPECT_LE(error, 1);
    }
  }
}

// ---------------------------------------------------------------- the built model

bool hasUnit(CModel& model, const std::string& name) {
  for (CFuncUnit* u : model.GetFuncUnits())
    if (u->GetName() == name) return true;
  return false;
}

// The polynomial scheme asks the coefficient-table unit for the request of
// the quotient's width, names its signals as the datapath's steps and ends
// with the bit select "fxpDiv_uid" and the creation id plus one.
TEST(NomoraFxPDiv, TheBuiltModelCarriesTheRequestAndTheNames) {
  struct Case {
    Config c;
    TabGenParams request;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases{
      {{Format::fixed(6, 2, true), Format::fixed(13, 4, true), Format::fixed(20, 10, true)},
       {19, 20, 2},
       {"msbY", "yPSE", "msbYU", "yPSEA", "yPS", "zCount", "normY", "normYNoLeadOne", "normYIsOneC2", "normYIsOne",
        "yIsZero", "yPPolyEval", "fxpInverseRes", "oneInvRes", "invResPostOneHandling2", "cWOut", "rShiftCount",
        "xPSX", "msbY0", "zMsbY0", "xPSXE", "prodXInvY", "rightShiftInput", "prodPostRightShift",
        "prodPostRightShiftPost", "prodPostRightShiftPostRnd", "prodPostRightShiftPostRndRange", "signX",
        "cstValOvfPos", "cstValOvfneg", "cstOvf", "resFinal"}},
      {{Format::fixed(8, 0, false), Format::fixed(8, 0, false), Format::fixed(8, 0, false)},
       {0, 0, 0},
       {"invResPostOneHandling", "allOnes", "invAllOnes", "addOp2", "cstValOvf", "resFinal"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(describe(k.c));
    CoreHarness harness(divider(k.c.x, k.c.y, k.c.r), {k.c.x, k.c.y}, {k.c.r});
    CModel& model = harness.model();
    const DMFxPTableGenerator* generator = tableGeneratorOf(model);
    if (k.request.degree == 0) {
      EXPECT_EQ(generator, nullptr);
    } else {
      ASSERT_NE(generator, nullptr);
      ASSERT_EQ(generator->m_params.size(), 1u);
      EXPECT_EQ(generator->m_params[0], k.request);
      EXPECT_TRUE(hasUnit(model, "invTabGen"));
      EXPECT_TRUE(hasUnit(model, "invPolyEval"));
    }
    for (const std::string& name : k.names) EXPECT_TRUE(hasUnit(model, "dut_" + name)) << name;
    int selects = 0;
    for (CFuncUnit* u : model.GetFuncUnits()) {
      const std::string& name = u->GetName();
      if (name.rfind("dut_fxpDiv_uid", 0) != 0 || name.find("_d") != std::string::npos) continue;
      ++selects;
      EXPECT_EQ(u->GetFuType(), CFuncUnit::FU_BITSELECT);
      const int id = std::stoi(name.substr(14));
      EXPECT_GT(id, 1);
      EXPECT_LE(id, static_cast<int>(model.getCreationId()));
    }
    EXPECT_EQ(selects, 1);
  }
  EXPECT_EQ(DMFxPDiv::getTableParams(10), (TabGenParams{11, 12, 1}));
  EXPECT_EQ(DMFxPDiv::getTableParams(18), (TabGenParams{18, 19, 2}));
}

// ---------------------------------------------------------------- refusals

TEST(NomoraFxPDiv, RefusesWhatItCannotServe) {
  struct Refusal {
    const char* what;
    Config c;
    const char* text;
  };
  const Format s8 = Format::fixed(8, 0, true), u32 = Format::fixed(32, 0, false);
  const std::vector<Refusal> refusals{
      {"an unsigned result of signed operands", {s8, s8, Format::fixed(12, 3, false)}, "(12,3,u)"},
      {"a signed result of unsigned operands",
       {Format::fixed(8, 0, false), Format::fixed(8, 0, false), Format::fixed(12, 3, true)},
       "(12,3,s)"},
      {"a floating-point result", {s8, s8, Format::ieee(8, 23)}, "not fixed point"},
      {"a quotient of one bit for a signed divider", {s8, Format::fixed(8, 8, true), Format::fixed(4, -16, true)},
       "fewer than 2 bits"},
      {"a reciprocal table beyond the cache's rows", {u32, Format::fixed(32, 0, false), Format::fixed(70, 38, false)},
       "\"inv1o1pX.cache\" holds no table for the request (70, 71, 7)"},
  };
  ::testing::internal::CaptureStdout();  // the cache reader reports what it misses
  for (const Refusal& r : refusals) {
    try {
      CoreHarness harness(divider(r.c.x, r.c.y, r.c.r), {r.c.x, r.c.y}, {r.c.r});
      ADD_FAILURE() << r.what << ": built";
    } catch (const OSRLAException& e) {
      EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED") << r.what;
      EXPECT_NE(e.getMessage().find(r.text), std::string::npos) << r.what << ": " << e.getMessage();
    }
  }
  ::testing::internal::GetCapturedStdout();
}

class NomoraFxPDivDeath : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(NomoraFxPDivDeath, MixedSignednessAndNonFixedInputsEndWithTheCoresTexts) {
  const Format s8 = Format::fixed(8, 0, true), u8 = Format::fixed(8, 0, false);
  EXPECT_EXIT({ CoreHarness harness(divider(s8, u8, s8), {s8, u8}, {s8}); }, ::testing::ExitedWithCode(100),
              "Mixed signed inputs are not supported in FXPDiv");
  EXPECT_EXIT({ CoreHarness harness(divider(u8, s8, s8), {u8, s8}, {s8}); }, ::testing::ExitedWithCode(100),
              "Mixed signed inputs are not supported in FXPDiv");
  EXPECT_EXIT(
      {
        CoreHarness harness(divider(s8, s8, s8), {Format::ieee(5, 2), s8}, {s8});
      },
      ::testing::ExitedWithCode(100), "DMFxPDiv: input format unsupported");
}

// ---------------------------------------------------------------- GHDL

TEST(NomoraFxPDivGhdl, SignedDirectTableAndUnsignedPolynomial) {
  const std::vector<Config> configs{
      {Format::fixed(12, 4, true), Format::fixed(12, 6, true), Format::fixed(24, 10, true)},
      {Format::fixed(16, 0, false), Format::fixed(16, 0, false), Format::fixed(32, 16, false)},
  };
  for (const Config& c : configs) {
    SCOPED_TRACE(describe(c));
    CoreHarness harness(divider(c.x, c.y, c.r), {c.x, c.y}, {c.r},
                        at300MHz(compared(Comparison::ClampedAbsolute(std::ldexp(1.0, -c.r.f)))));
    const mqx::testing::GhdlRun run = runFixedHarnessInGhdl(harness, 2000, 62);
    EXPECT_TRUE(run.passed()) << run.describe();
    EXPECT_GT(run.checked, 2000);
  }
}

} // namespace
