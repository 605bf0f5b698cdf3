// The special-case vectors keep to the run's options: the list of special
// values of a format without infinities (-genInf 0), NaN (-genNaN 0),
// values of the other sign (-positiveStimuli, -negativeStimuli) and, with
// -expRange, numbers of other exponents, the range's ends added; and every
// operator of the README's runs writes such vectors: no floating-point input
// of a special-case line is an infinity or NaN, or outside the range.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "classic_flow_test_support.h"
#include "cmd_tools/fpc_vectors.h"
#include "cmd_tools/stimulus_generators.h"
#include "mqx_common/float_values.h"
#include "readme_runs.h"

namespace {

using arithforge_flow_test::ReadRun;

// The values as text: "+0", "-0", "inf", "-inf", "nan" or the number with
// 9 significant digits.
std::string textOf(mpfr_srcptr v) {
  if (mpfr_zero_p(v)) return mpfr_signbit(v) ? "-0" : "+0";
  char* text = nullptr;
  if (mpfr_asprintf(&text, "%.9Rg", v) < 0 || !text) return "?";
  std::string out(text);
  mpfr_free_str(text);
  return out;
}

std::vector<std::string> texts(const std::vector<mpfr_ptr>& values) {
  std::vector<std::string> out;
  for (mpfr_srcptr v : values) out.push_back(textOf(v));
  return out;
}

// The texts of doubles as textOf writes them.
std::vector<std::string> texts(const std::vector<double>& values) {
  std::vector<std::string> out;
  mpfr_t v;
  mpfr_init2(v, 53);
  for (double d : values) {
    mpfr_set_d(v, d, MPFR_RNDN);
    out.push_back(textOf(v));
  }
  mpfr_clear(v);
  return out;
}

std::vector<std::string> allowed(const TestingOptions& t, unsigned wE = 8, unsigned wF = 23) {
  mqx::MPFRExponentRange range;
  range.setWidest();
  const vorsk::FloatingPoint format(wE, wF);
  std::vector<mpfr_ptr> values = allowedSpecialValues(format, t);
  std::vector<std::string> out = texts(values);
  for (mpfr_ptr v : values) NumValue::releaseMPFR(v);
  return out;
}

TEST(SpecialValueList, WithoutOptionsTheThirteenValues) {
  TestingOptions t;
  mqx::MPFRExponentRange range;
  range.setWidest();
  const vorsk::FloatingPoint single(8, 23);
  std::vector<mpfr_ptr> expected;
  for (int d = 0; d < 13; ++d) expected.push_back(specialFloatingPointValue(single, d));
  EXPECT_EQ(allowed(t), texts(expected));
  for (mpfr_ptr v : expected) NumValue::releaseMPFR(v);
  t.subnormals = true;
  EXPECT_EQ(allowed(t).size(), 15u);
}

TEST(SpecialValueList, KeepsToTheOptions) {
  const double inf = HUGE_VAL, nan = NAN, pi = 3.1415920257568359375, big = 0x1p122;
  const double largest = 0x1.fffffep0, above = 0x1.000002p0;
  struct Row {
    const char* name;
    std::function<void(TestingOptions&)> set;
    std::vector<double> values;
  };
  const std::vector<Row> rows = {
      {"no infinities", [](TestingOptions& t) { t.genInf = false; },
       {0.0, -0.0, pi, -pi, nan, 1, -1, big, -big, largest, above}},
      {"no NaN", [](TestingOptions& t) { t.genNaN = false; },
       {0.0, -0.0, pi, -pi, inf, -inf, 1, -1, big, -big, largest, above}},
      {"positive", [](TestingOptions& t) { t.positiveStimuli = true; }, {0.0, pi, inf, nan, 1, big, largest, above}},
      {"negative", [](TestingOptions& t) { t.negativeStimuli = true; }, {-0.0, -pi, -inf, nan, -1, -big}},
      // The range's ends added: 2^-6 and (2 - 2^-23) 2, with their signs.
      {"an exponent range",
       [](TestingOptions& t) {
         t.genInf = t.genNaN = false;
         t.expMin = -6;
         t.expMax = 1;
       },
       {0.0, -0.0, pi, -pi, 1, -1, largest, above, 0x1p-6, 0x1.fffffep1, -0x1p-6, -0x1.fffffep1}},
      // Below one: only the zero of the list, then the ends.
      {"a range of small numbers with infinities",
       [](TestingOptions& t) {
         t.expMin = -126;
         t.expMax = -8;
         t.positiveStimuli = true;
       },
       {0.0, inf, nan, 0x1p-126, 0x1.fffffep-8}},
      // An end the list holds is not listed twice.
      {"a range ending at 1",
       [](TestingOptions& t) {
         t.genInf = t.genNaN = false;
         t.expMin = 0;
         t.expMax = 0;
       },
       {0.0, -0.0, 1, -1, largest, above, -largest}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestingOptions t;
    row.set(t);
    EXPECT_EQ(allowed(t), texts(row.values));
  }
}

TEST(SpecialValueList, FPCNumbersKeepToTheOptions) {
  const nomora::FPCLayout layout = fpcLayoutOf(vorsk::FloatingPoint(10, 23));
  TestingOptions t;
  std::vector<int> every(kFPCSpecialValueCount);
  for (int d = 0; d < kFPCSpecialValueCount; ++d) every[static_cast<std::size_t>(d)] = d;
  EXPECT_EQ(allowedFPCSpecialValues(layout, t), every);
  t.genInf = t.genNaN = false;
  for (int d : allowedFPCSpecialValues(layout, t)) {
    mpfr_ptr x = specialFPCValue(layout, d);
    EXPECT_TRUE(mpfr_number_p(x)) << d;
    NumValue::releaseMPFR(x);
  }
  EXPECT_EQ(allowedFPCSpecialValues(layout, t).size(), static_cast<std::size_t>(kFPCSpecialValueCount - 3));
  t.negativeStimuli = true;
  for (int d : allowedFPCSpecialValues(layout, t)) {
    mpfr_ptr x = specialFPCValue(layout, d);
    EXPECT_NE(mpfr_signbit(x), 0) << d;
    NumValue::releaseMPFR(x);
  }
}

// The FPC list under each option alone: its entries are +0, -0, +inf, -inf,
// NaN, +1, -1, the largest IEEE number, -(1 + 2^-wF) 2^(1 - bias), 1.5 at
// biased exponent 0, -1.5 at 2^wEi - 1, 1 + 2^-wF, the largest drawn
// exponent's largest number, minus the smallest drawn exponent's 1, pi and
// -(2 - 2^-wF); NaN is kept whatever the sign options say.
TEST(SpecialValueList, FPCListUnderEachOption) {
  const nomora::FPCLayout layout = fpcLayoutOf(vorsk::FloatingPoint(10, 23));
  struct Row {
    const char* name;
    std::function<void(TestingOptions&)> set;
    std::vector<int> entries;
  };
  const std::vector<Row> rows = {
      {"no infinities", [](TestingOptions& t) { t.genInf = false; }, {0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"no NaN", [](TestingOptions& t) { t.genNaN = false; }, {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"positive", [](TestingOptions& t) { t.positiveStimuli = true; }, {0, 2, 4, 5, 7, 9, 11, 12, 14}},
      {"negative", [](TestingOptions& t) { t.negativeStimuli = true; }, {1, 3, 4, 6, 8, 10, 13, 15}},
      {"negative numbers",
       [](TestingOptions& t) {
         t.negativeStimuli = true;
         t.genInf = t.genNaN = false;
       },
       {1, 6, 8, 10, 13, 15}},
  };
  for (const Row& row : rows) {
    TestingOptions t;
    row.set(t);
    EXPECT_EQ(allowedFPCSpecialValues(layout, t), row.entries) << row.name;
  }
}

// The special-case vectors of a one-input operator through the program: the
// stimulus lines hold the list in its order, single-precision patterns
// written down here (NaN with fraction 1), 13 of them, 15 with -subnormals
// 1 (the smallest subnormal numbers last), fewer under the options; and
// the codes of an FPC number's list under the options that drop a class.
class SpecialCaseLines : public arithforge_flow_test::ClassicFlowTest {};

TEST_F(SpecialCaseLines, TheListAsTheStimulusFileHoldsIt) {
  auto bits = [](float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return static_cast<unsigned long>(u);
  };
  const unsigned long zero = 0, negZero = 0x80000000ul, nan = 0x7f800001ul, inf = 0x7f800000ul;
  const unsigned long pi = bits(3.141592f), one = bits(1.0f), big = bits(0x1p122f), largest = bits(0x1.fffffep0f),
                      above = bits(0x1.000002p0f), tiny = 1, sign = 0x80000000ul;
  struct Row {
    std::vector<std::string> options;
    std::vector<unsigned long> patterns;
  };
  const std::vector<Row> rows = {
      {{},
       {zero, negZero, pi, pi | sign, inf, inf | sign, nan, one, one | sign, big, big | sign, largest, above}},
      {{"-subnormals", "1"},
       {zero, negZero, pi, pi | sign, inf, inf | sign, nan, one, one | sign, big, big | sign, largest, above, tiny,
        tiny | sign}},
      {{"-genInf", "0", "-negativeStimuli"}, {negZero, pi | sign, nan, one | sign, big | sign}},
      {{"-genNaN", "0", "-positiveStimuli"}, {zero, pi, inf, one, big, largest, above}},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = {"-noFileGenerate", "-testbench", "1", "-specialCaseTests"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.insert(args.end(), {"FPAbs", "8", "23"});
    SCOPED_TRACE(args.size() > 4 ? args[4] : "no option");
    ReadRun r;
    ASSERT_EQ(arithforge_flow_test::runLine(r, args), 0) << r.printed;
    std::vector<unsigned long> patterns;
    for (const std::vector<mpz_class>& line :
         arithforge_flow_test::dataLines((m_directory / "topModel/topModel_xIn.stm").string())) {
      ASSERT_EQ(line.size(), 1u);
      patterns.push_back(line[0].get_ui());
    }
    EXPECT_EQ(patterns, row.patterns);
    std::filesystem::remove_all(m_directory / "topModel");
  }
  // An FPC number's codes (regular 0, NaN 1, zero 2, infinity 4) under
  // -genNaN 0 and -genInf 0 alone.
  for (const auto& [option, codes] : {std::pair<std::string, std::set<unsigned long>>{"-genNaN", {0, 2, 4}},
                                      std::pair<std::string, std::set<unsigned long>>{"-genInf", {0, 1, 2}}}) {
    SCOPED_TRACE(option);
    ReadRun r;
    ASSERT_EQ(arithforge_flow_test::runLine(r, {"-noFileGenerate", "-testbench", "1", "-specialCaseTests", option, "0",
                                                "FPCIEEEToFP", "10", "23"}),
              0)
        << r.printed;
    std::set<unsigned long> seen;
    for (const std::vector<mpz_class>& line :
         arithforge_flow_test::dataLines((m_directory / "topModel/topModel_xIn.stm").string())) {
      ASSERT_EQ(line.size(), 2u);
      seen.insert(line[1].get_ui());
    }
    EXPECT_EQ(seen, codes);
    std::filesystem::remove_all(m_directory / "topModel");
  }
}

// ---------------------------------------------------------------- every operator

class SpecialCaseVectors : public arithforge_flow_test::ClassicFlowTest,
                           public ::testing::WithParamInterface<arithforge_flow_test::ReadmeCase> {};

// The README's runs with floating-point inputs: their special-case vectors
// with -genInf 0 -genNaN 0 and an exponent range (without the range where
// the operator has FPC ports, which refuse ranges: no infinity or NaN, and
// no such code of an FPC number), the subnormal option their run gives
// kept.
TEST_P(SpecialCaseVectors, KeepToTheRunsOptions) {
  const arithforge_flow_test::ReadmeCase& c = GetParam();
  const long eMin = -3, eMax = 2;
  std::vector<std::string> args = {"-noFileGenerate", "-testbench", "1", "-specialCaseTests", "-genInf", "0",
                                   "-genNaN", "0"};
  const bool subnormals = std::find(c.options.begin(), c.options.end(), "-subnormals") != c.options.end();
  if (subnormals) args.insert(args.end(), {"-subnormals", "1"});
  const std::string& name = c.op.front();
  const bool fpc = name == "FPToFPCIEEE" || name == "FPCIEEEToFP" || name == "FPCIEEEALU";
  if (!fpc) args.insert(args.end(), {"-expRange", std::to_string(eMin), std::to_string(eMax)});
  args.insert(args.end(), c.op.begin(), c.op.end());
  ReadRun r;
  ASSERT_EQ(arithforge_flow_test::runLine(r, args), 0) << r.printed;
  const PortSpecList& inputs = r.run->inputs;
  const TestingOptions& t = r.run->testing;
  const std::vector<std::vector<mpz_class>> lines =
      arithforge_flow_test::dataLines((m_directory / "topModel/topModel_xIn.stm").string());
  ASSERT_FALSE(lines.empty());
  mqx::MPFRExponentRange range;
  range.setWidest();
  int checked = 0;
  for (const std::vector<mpz_class>& line : lines) {
    ASSERT_EQ(line.size(), inputs.size());
    for (std::size_t p = 0; p < inputs.size(); ++p) {
      if (fpcCodeAt(t.fpcInputs, p)) {
        ++checked;
        // Codes: 1 NaN, 4 infinity.
        EXPECT_TRUE(line[p] != 1 && line[p] != 4) << "input " << inputs[p].name << " code " << line[p].get_str();
        continue;
      }
      const vorsk::FloatingPoint* fp = inputs[p].asFloatingPoint();
      if (!fp || fpcNumberAt(t.fpcInputs, p)) continue;
      ++checked;
      const int wE = static_cast<int>(fp->exp()), wF = static_cast<int>(fp->frac());
      const long field = mpz_class((line[p] >> wF) & ((mpz_class(1) << wE) - 1)).get_si();
      const std::string where = "input " + inputs[p].name + " pattern 0x" + line[p].get_str(16);
      ASSERT_NE(field, (1L << wE) - 1) << where << ": an infinity or NaN";
      if (fpc || field == 0) continue;  // a zero (or a subnormal number, below the range)
      const long e = field - ((1L << (wE - 1)) - 1);
      EXPECT_GE(e, eMin) << where;
      EXPECT_LE(e, eMax) << where;
    }
  }
  EXPECT_GT(checked, 0);
  std::filesystem::remove_all(m_directory / "topModel");
}

// Those with special-case vectors: the multiply-accumulators take random
// ones only.
std::vector<arithforge_flow_test::ReadmeCase> floatingPointRuns() {
  std::vector<arithforge_flow_test::ReadmeCase> runs;
  for (const arithforge_flow_test::ReadmeCase& c : arithforge_flow_test::readmeRuns())
    if (!c.randomOnly && c.op.front() != "FPMultAcc" && c.op.front() != "FPAccHard") runs.push_back(c);
  return runs;
}

INSTANTIATE_TEST_SUITE_P(Operators, SpecialCaseVectors, ::testing::ValuesIn(floatingPointRuns()),
                         [](const ::testing::TestParamInfo<arithforge_flow_test::ReadmeCase>& info) {
                           return info.param.op.front() + "_" + std::to_string(info.index);
                         });

} // namespace
