// The core harness on test cores: every comparison, port kind and subnormal
// reading, skips, a wrong core reported with its first failing input, and the
// exponent range restored after a throwing Function.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mqx_common/testing/core_harness.h"
#include "mqx_test_cores.h"
#include "mqx_test_support.h"

namespace {

using namespace mqx_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;
using mqx::testing::SubnormalOperands;

HarnessOptions withComparison(Comparison comparison, mpfr_rnd_t rounding = MPFR_RNDN) {
  HarnessOptions options;
  options.comparisons = {comparison};
  options.rounding = rounding;
  return options;
}

TEST(MqxHarness, FixedPointCoreExactAndFaithful) {
  const std::vector<Format> in{Format::fixed(4, 2, true), Format::fixed(3, 1, false), Format::fixed(5, 3, true)};
  const std::vector<Format> out{Format::fixed(9, 2, true)};
  for (Comparison comparison : {Comparison::Exact(), Comparison::Faithful(), Comparison::Ulps(0)}) {
    CoreHarness harness([] { return new TestMultiplyAddCore(); }, in, out, withComparison(comparison, MPFR_RNDD));
    const HarnessReport report = harness.runExhaustive();
    EXPECT_TRUE(report.passed()) << report.describe();
    EXPECT_EQ(report.checked, 4096u);
    EXPECT_EQ(report.skipped, 0u);
    EXPECT_TRUE(report.findings.empty());
  }
  // Random vectors of wide formats.
  CoreHarness wide([] { return new TestMultiplyAddCore(); },
                   {Format::fixed(70, 30, true), Format::fixed(40, 45, false), Format::fixed(90, 60, true)},
                   {Format::fixed(120, 50, true)}, withComparison(Comparison::Exact(), MPFR_RNDD));
  const HarnessReport wideReport = wide.runRandom(2000, 11);
  EXPECT_TRUE(wideReport.passed()) << wideReport.describe();
  EXPECT_EQ(wideReport.checked, 2000u);

  // A wrong core is reported with its first failing input and both patterns.
  CoreHarness wrong([] { return new TestMultiplyAddCore(true); }, in, out, withComparison(Comparison::Exact(), MPFR_RNDD));
  const HarnessReport report = wrong.runExhaustive();
  ASSERT_FALSE(report.passed());
  EXPECT_EQ(report.failure->vectorIndex, 0u);
  EXPECT_EQ(report.failure->output, 0);
  EXPECT_EQ(mpz_get_si(report.failure->datapath), 1);
  ASSERT_EQ(report.failure->expected.size(), 1u);
  EXPECT_EQ(mpz_get_si(report.failure->expected[0]), 0);
  EXPECT_NE(report.describe().find("output 0 is 000000001, expected 000000000"), std::string::npos)
      << report.describe();
}

// The mean core rounds some halves up and some down: faithful, not exact,
// one unit from the nearest and within 0.5 of the exact mean.
TEST(MqxHarness, ComparisonsTellFaithfulFromExact) {
  const std::vector<Format> in{Format::fixed(3, 0, false), Format::fixed(3, 0, false)};
  const std::vector<Format> out{Format::fixed(3, 0, false)};
  auto run = [&](Comparison comparison, mpfr_rnd_t rounding) {
    CoreHarness harness([] { return new TestMeanCore(); }, in, out, withComparison(comparison, rounding));
    return harness.runExhaustive();
  };
  EXPECT_TRUE(run(Comparison::Faithful(), MPFR_RNDN).passed());
  EXPECT_TRUE(run(Comparison::Ulps(1), MPFR_RNDD).passed());
  EXPECT_TRUE(run(Comparison::Absolute(0.5), MPFR_RNDN).passed());
  const HarnessReport tight = run(Comparison::Absolute(0.25), MPFR_RNDN);
  EXPECT_FALSE(tight.passed());
  const HarnessReport exact = run(Comparison::Exact(), MPFR_RNDD);
  ASSERT_FALSE(exact.passed());
  // Vector 1 is a = 1, b = 0: the mean 0.5 is rounded up by the datapath.
  EXPECT_EQ(exact.failure->vectorIndex, 1u);
  EXPECT_EQ(mpz_get_si(exact.failure->inputs[0]), 1);
  EXPECT_EQ(mpz_get_si(exact.failure->datapath), 1);
  EXPECT_EQ(mpz_get_si(exact.failure->expected[0]), 0);
}

// A floating-point core: NaN matches any NaN, and subnormal operands reach
// Function as values or as zeros.
TEST(MqxHarness, FloatingPointCoreAndSubnormalReadings) {
  const std::vector<Format> ports{Format::ieee(3, 2)};
  HarnessOptions values = withComparison(Comparison::Exact());
  values.subnormals = true;
  values.subnormalOperands = SubnormalOperands::AsValues;
  CoreHarness negate([] { return new TestNegateCore(); }, ports, ports, values);
  const HarnessReport report = negate.runExhaustive();
  EXPECT_TRUE(report.passed()) << report.describe();
  EXPECT_EQ(report.checked, 64u);

  // Read as zeros, the subnormal 0 000 01 makes Function give -0 while the
  // datapath flips the sign of the pattern: the first failure.
  HarnessOptions zeros = withComparison(Comparison::Exact());
  zeros.subnormalOperands = SubnormalOperands::AsZeros;
  CoreHarness flushing([] { return new TestNegateCore(); }, ports, ports, zeros);
  const HarnessReport flushed = flushing.runExhaustive();
  ASSERT_FALSE(flushed.passed());
  EXPECT_EQ(flushed.failure->vectorIndex, 1u);
  EXPECT_EQ(mpz_get_si(flushed.failure->datapath), 0b100001);
  EXPECT_EQ(mpz_get_si(flushed.failure->expected[0]), 0b100000);

  // A core off by one unit in the last place: Ulps(1) accepts it on finite
  // values, Exact does not.
  std::vector<std::vector<simulation::MPZ>> finite;
  for (long r = 0; r < 64; ++r)
    if (((r >> 2) & 7) != 7) finite.push_back({simulation::MPZ(r)});
  values.comparisons = {Comparison::Ulps(1)};
  CoreHarness nearly([] { return new TestNegateCore(true); }, ports, ports, values);
  EXPECT_TRUE(nearly.run(finite).passed());
  values.comparisons = {Comparison::Exact()};
  CoreHarness strict([] { return new TestNegateCore(true); }, ports, ports, values);
  const HarnessReport wrong = strict.run(finite);
  ASSERT_FALSE(wrong.passed());
  EXPECT_EQ(wrong.failure->vectorIndex, 0u);

  // Absolute comparisons on floats.
  values.comparisons = {Comparison::Absolute(0.0)};
  CoreHarness absolute([] { return new TestNegateCore(); }, ports, ports, values);
  EXPECT_TRUE(absolute.runExhaustive().passed());
}

// One vector through the pattern core: the datapath gives `got`, Function
// the value of `reference` times the factor.
struct PatternRow {
  const char* what;
  Format format;
  bool subnormals;
  double factor;
  long got, reference;
  Comparison comparison;
  bool passes;
};

void checkPatternRows(const std::vector<PatternRow>& rows) {
  for (const PatternRow& row : rows) {
    HarnessOptions options = withComparison(row.comparison);
    options.subnormals = row.subnormals;
    options.subnormalOperands = row.subnormals ? SubnormalOperands::AsValues : SubnormalOperands::AsZeros;
    const double factor = row.factor;
    CoreHarness harness([factor] { return new TestPatternCore(factor); }, {row.format, row.format}, {row.format},
                        options);
    const HarnessReport report = harness.run({{simulation::MPZ(row.got), simulation::MPZ(row.reference)}});
    EXPECT_EQ(report.checked, 1u) << row.what;
    EXPECT_EQ(report.passed(), row.passes) << row.what << ": " << report.describe();
  }
}

// Ulps(k) counts steps in the format's order of values: an infinity is one
// step past the largest finite value, wherever its fields point (FPLib),
// and both zeros are one point. IEEE (4,3): 0x77 is the largest finite
// value 240, 0x76 and 0x75 the two below it, 0x78 the infinity; FPLib puts
// the code (1 regular, 2 infinity, 0 zero) above the sign.
TEST(MqxHarness, UlpsCountInfinityAsOneStepAndBothZerosAsOnePoint) {
  const Format ieee = Format::ieee(4, 3), fplib = Format::fplib(4, 3);
  checkPatternRows({
      {"largest finite for infinity, Ulps(1)", ieee, false, 1.0, 0x77, 0x78, Comparison::Ulps(1), true},
      {"largest finite for infinity, Ulps(0)", ieee, false, 1.0, 0x77, 0x78, Comparison::Ulps(0), false},
      {"largest finite for infinity, Exact", ieee, false, 1.0, 0x77, 0x78, Comparison::Exact(), false},
      {"infinity for two steps below it, Ulps(1)", ieee, false, 1.0, 0x78, 0x76, Comparison::Ulps(1), false},
      {"infinity for two steps below it, Ulps(2)", ieee, false, 1.0, 0x78, 0x76, Comparison::Ulps(2), true},
      {"infinity for three steps below it, Ulps(2)", ieee, false, 1.0, 0x78, 0x75, Comparison::Ulps(2), false},
      {"negative largest finite for -infinity", ieee, false, 1.0, 0xF7, 0xF8, Comparison::Ulps(1), true},
      {"-infinity for two steps above it", ieee, false, 1.0, 0xF8, 0xF6, Comparison::Ulps(1), false},
      // 120 steps from +0 up to the infinity, as many down to -infinity.
      {"infinity for -infinity, Ulps(239)", ieee, false, 1.0, 0x78, 0xF8, Comparison::Ulps(239), false},
      {"infinity for -infinity, Ulps(240)", ieee, false, 1.0, 0x78, 0xF8, Comparison::Ulps(240), true},
      {"FPLib largest finite for infinity", fplib, false, 1.0, 0x177, 0x278, Comparison::Ulps(1), true},
      {"FPLib largest finite for infinity, Exact", fplib, false, 1.0, 0x177, 0x278, Comparison::Exact(), false},
      {"FPLib infinity without fields for two below", fplib, false, 1.0, 0x200, 0x176, Comparison::Ulps(1), false},
      {"FPLib infinity without fields for two below, Ulps(2)", fplib, false, 1.0, 0x200, 0x176, Comparison::Ulps(2),
       true},
      {"+0 for -0, Ulps(0)", ieee, false, 1.0, 0x00, 0x80, Comparison::Ulps(0), true},
      {"-0 for +0, Ulps(0)", ieee, false, 1.0, 0x80, 0x00, Comparison::Ulps(0), true},
      {"+0 for -0, Exact: zeros keep their sign", ieee, false, 1.0, 0x00, 0x80, Comparison::Exact(), false},
      {"smallest subnormal for -0", ieee, true, 1.0, 0x01, 0x80, Comparison::Ulps(1), true},
      {"smallest subnormal for its negative, Ulps(1)", ieee, true, 1.0, 0x01, 0x81, Comparison::Ulps(1), false},
      {"smallest subnormal for its negative, Ulps(2)", ieee, true, 1.0, 0x01, 0x81, Comparison::Ulps(2), true},
      {"FPLib zero with fields for -0", fplib, false, 1.0, 0x033, 0x080, Comparison::Ulps(0), true},
      {"one step off a normal value", ieee, false, 1.0, 0x3B, 0x3A, Comparison::Ulps(1), true},
      {"two steps off across a binade", ieee, false, 1.0, 0x37, 0x39, Comparison::Ulps(1), false},
  });
}

// Faithful on a floating-point output: the two values of the format around
// the exact result pass, a value one step further in either direction
// fails. The factor 1 + 2^-6 puts the exact result just above the
// reference; IEEE (4,3): 0x3A is 1.25, 0x08 the smallest normal number
// 2^-6 (0x01 to 0x07 its subnormals).
TEST(MqxHarness, FaithfulFloatingPointOutputsTakeEitherNeighbour) {
  const Format ieee = Format::ieee(4, 3), fplib = Format::fplib(4, 3);
  const double above = 1.0 + std::ldexp(1.0, -6);
  const Comparison faithful = Comparison::Faithful();
  checkPatternRows({
      {"1.25+: 1.25", ieee, false, above, 0x3A, 0x3A, faithful, true},
      {"1.25+: 1.375", ieee, false, above, 0x3B, 0x3A, faithful, true},
      {"1.25+: 1.125", ieee, false, above, 0x39, 0x3A, faithful, false},
      {"1.25+: 1.5", ieee, false, above, 0x3C, 0x3A, faithful, false},
      {"-1.25-: -1.25", ieee, false, above, 0xBA, 0xBA, faithful, true},
      {"-1.25-: -1.375", ieee, false, above, 0xBB, 0xBA, faithful, true},
      {"-1.25-: -1.125", ieee, false, above, 0xB9, 0xBA, faithful, false},
      {"-1.25-: -1.5", ieee, false, above, 0xBC, 0xBA, faithful, false},
      {"exact 1.25: 1.25", ieee, false, 1.0, 0x3A, 0x3A, faithful, true},
      {"exact 1.25: 1.375", ieee, false, 1.0, 0x3B, 0x3A, faithful, false},
      {"FPLib 1.25+: 1.375", fplib, false, above, 0x13B, 0x13A, faithful, true},
      {"FPLib 1.25+: 1.125", fplib, false, above, 0x139, 0x13A, faithful, false},
      // Past the largest finite value: that value or the infinity.
      {"240+: 240", ieee, false, above, 0x77, 0x77, faithful, true},
      {"240+: infinity", ieee, false, above, 0x78, 0x77, faithful, true},
      {"240+: 224", ieee, false, above, 0x76, 0x77, faithful, false},
      {"-240-: -infinity", ieee, false, above, 0xF8, 0xF7, faithful, true},
      // Without subnormals, 0.75 * 2^-6 lies between +0 and 2^-6.
      {"tiny, no subnormals: +0", ieee, false, 0.75, 0x00, 0x08, faithful, true},
      {"tiny, no subnormals: smallest normal", ieee, false, 0.75, 0x08, 0x08, faithful, true},
      {"tiny, no subnormals: one above", ieee, false, 0.75, 0x09, 0x08, faithful, false},
      {"-tiny, no subnormals: -smallest normal", ieee, false, 0.75, 0x88, 0x88, faithful, true},
      {"-tiny, no subnormals: -0", ieee, false, 0.75, 0x80, 0x88, faithful, true},
      // With subnormals, 0.7 * 2^-6 = 5.6 * 2^-9: the subnormals 5 and 6.
      {"tiny, subnormals: 5", ieee, true, 0.7, 0x05, 0x08, faithful, true},
      {"tiny, subnormals: 6", ieee, true, 0.7, 0x06, 0x08, faithful, true},
      {"tiny, subnormals: 4", ieee, true, 0.7, 0x04, 0x08, faithful, false},
      {"tiny, subnormals: 7", ieee, true, 0.7, 0x07, 0x08, faithful, false},
  });
}

// A NaN against a number fails in every mode, either way round; a NaN
// matches any NaN.
TEST(MqxHarness, NaNAgainstANumberFailsInEveryMode) {
  const Format ieee = Format::ieee(4, 3), fplib = Format::fplib(4, 3);
  std::vector<PatternRow> rows;
  for (Comparison comparison : {Comparison::Exact(), Comparison::Faithful(), Comparison::Ulps(1000),
                                Comparison::Absolute(1e9)}) {
    rows.push_back({"NaN for 1", ieee, false, 1.0, 0x79, 0x38, comparison, false});
    rows.push_back({"1 for NaN", ieee, false, 1.0, 0x38, 0x7A, comparison, false});
    rows.push_back({"infinity for NaN", ieee, false, 1.0, 0x78, 0x7F, comparison, false});
    rows.push_back({"NaN for NaN", ieee, false, 1.0, 0x79, 0xFF, comparison, true});
    rows.push_back({"FPLib NaN for 1", fplib, false, 1.0, 0x300, 0x138, comparison, false});
    rows.push_back({"FPLib 1 for NaN", fplib, false, 1.0, 0x138, 0x3FF, comparison, false});
    rows.push_back({"FPLib NaN for NaN", fplib, false, 1.0, 0x3FF, 0x300, comparison, true});
    // On a fixed-point output a NaN from Function (a NaN factor) has no
    // value to match.
    rows.push_back({"fixed 3 for NaN", Format::fixed(4, 0, false), false, std::nan(""), 3, 3, comparison, false});
    rows.push_back({"fixed 3 for 3", Format::fixed(4, 0, false), false, 1.0, 3, 3, comparison, true});
  }
  checkPatternRows(rows);
}

// The clamped absolute comparison of fixed-point outputs holds a saturating
// core to the end of the output's range where Function's result lies beyond
// it, an infinity to the end of its sign; a NaN from Function fails. The
// format (4,1,s) spans -4 to 3.5 in steps of 0.5; a factor of 4 puts the
// reference outside it.
TEST(MqxHarness, ClampedAbsoluteHoldsSaturatedResultsToTheRangeEnds) {
  const Format fx = Format::fixed(4, 1, true);
  const double inf = std::numeric_limits<double>::infinity();
  const Comparison half = Comparison::ClampedAbsolute(0.5), none = Comparison::ClampedAbsolute(0.0);
  checkPatternRows({
      {"3.5 for 14: the clamped reference", fx, false, 4.0, 7, 7, none, true},
      {"3.5 for 14, unclamped: 10.5 off", fx, false, 4.0, 7, 7, Comparison::Absolute(0.5), false},
      {"3 for 14: within half a unit of 3.5", fx, false, 4.0, 6, 7, half, true},
      {"2.5 for 14: one unit beyond the bound", fx, false, 4.0, 5, 7, half, false},
      {"-4 for -14", fx, false, 4.0, 8, 9, none, true},
      {"-3.5 for -14, no tolerance", fx, false, 4.0, 9, 9, none, false},
      {"3.5 for +infinity", fx, false, inf, 7, 2, none, true},
      {"3 for +infinity, no tolerance", fx, false, inf, 6, 2, none, false},
      {"-4 for -infinity", fx, false, inf, 8, 9, none, true},
      {"3.5 for -infinity", fx, false, inf, 7, 9, Comparison::ClampedAbsolute(7.0), false},
      {"1.5 for 1.5 inside the range", fx, false, 1.0, 3, 3, none, true},
      {"2 for 1.5 inside the range", fx, false, 1.0, 4, 3, none, false},
      {"1.5 for NaN", fx, false, std::nan(""), 3, 3, Comparison::ClampedAbsolute(1e9), false},
  });
}

// Without a lint setting the harness throws on a width finding (at Make,
// while it is built) and counts the others.
TEST(MqxHarness, DefaultLintModeIsStructural) {
  EXPECT_EQ(HarnessOptions().lintMode, mqx::LintMode::Structural);
  const std::vector<Format> port{Format::fixed(3, 0, false)};
  CoreHarness tables([] { return new TestLintCore(TestLintCore::TablePastEnd); }, port, port);
  const HarnessReport report = tables.runExhaustive();
  EXPECT_TRUE(report.passed()) << report.describe();
  EXPECT_EQ(report.checked, 8u);
  EXPECT_EQ(report.findings.count(mqx::LintKind::TableAddress), 3u);
  try {
    CoreHarness width([] { return new TestLintCore(TestLintCore::WidthFault); }, port, port);
    ADD_FAILURE() << "no LintError";
  } catch (const mqx::LintError& error) {
    EXPECT_EQ(error.kind(), mqx::LintKind::Width);
  }
  SignalManager::clearCreatedSignals();
}

// Results Function marks as giving no value are skipped and counted.
TEST(MqxHarness, SkippedResults) {
  const std::vector<Format> ports{Format::ieee(3, 2)};
  HarnessOptions options = withComparison(Comparison::Exact());
  options.subnormals = true;
  options.subnormalOperands = SubnormalOperands::AsValues;
  CoreHarness strict([] { return new TestNegateCore(false, true); }, ports, ports, options);
  const HarnessReport refused = strict.runExhaustive();
  ASSERT_FALSE(refused.passed());
  EXPECT_EQ(refused.failure->output, -1);
  EXPECT_NE(refused.failure->text.find("results without a value"), std::string::npos);
  options.allowedSkips = 2;
  CoreHarness lenient([] { return new TestNegateCore(false, true); }, ports, ports, options);
  const HarnessReport accepted = lenient.runExhaustive();
  EXPECT_TRUE(accepted.passed()) << accepted.describe();
  EXPECT_EQ(accepted.skipped, 2u);  // +0 and -0
}

// MPFR's exponent range is restored when Function throws, and set for the
// output format while it runs.
TEST(MqxHarness, ExponentRangeRestoredAfterAThrow) {
  const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
  mpfr_set_emin(-5000);
  mpfr_set_emax(6000);
  {
    const std::vector<Format> ports{Format::ieee(4, 3)};
    CoreHarness throwing([] { return new TestNegateCore(false, false, true); }, ports, ports);
    EXPECT_THROW(throwing.runRandom(3, 1), std::runtime_error);
    EXPECT_EQ(mpfr_get_emin(), -5000);
    EXPECT_EQ(mpfr_get_emax(), 6000);
    HarnessOptions options;
    options.subnormals = true;
    options.subnormalOperands = SubnormalOperands::AsValues;
    CoreHarness normal([] { return new TestNegateCore(); }, ports, ports, options);
    const HarnessReport report = normal.runRandom(50, 2);
    EXPECT_TRUE(report.passed()) << report.describe();
    EXPECT_EQ(mpfr_get_emin(), -5000);
    EXPECT_EQ(mpfr_get_emax(), 6000);
  }
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
}

// A copy of an FPLib operand that leaves garbage (all ones) in the exponent
// and fraction under the codes of zero and infinity, as several cores leave
// computed bits there. The wrong variants flip the sign of those results or
// report a zero as an infinity.
class TestFPLibGarbageCore : public DMUnaryFunc {
public:
  enum Variant { GARBAGE, WRONG_SIGN, WRONG_CODE };
  explicit TestFPLibGarbageCore(Variant variant) : m_variant(variant) {}
  int getTypeId() const override { return classId.getId(); }
  bool decompose(CMathFunc* unit) override {
    CFuncUnit::Port* px = unit->getInPort(0);
    const int wE = px->getWE(), wF = px->getWF();
    CModel* model = unit->GetModel();
    vorsk::Signal* x = buildFPSignal(model, px->disconnectAndGetOldNet(), false, wE, wF, "x", unit->GetName());
    vorsk::Signal* code = range(x, wE + wF + 2, wE + wF + 1, nullptr, "code");
    vorsk::Signal* codeHigh = of(code, 1, "codeHigh");
    vorsk::Signal* codeLow = of(code, 0, "codeLow");
    // Codes 0 and 2: the low code bit is clear.
    vorsk::Signal* special = inv(codeLow, nullptr, "special");
    vorsk::Signal* fields = range(x, wE + wF - 1, 0, nullptr, "fields");
    vorsk::Unsigned fieldType(wE + wF);
    vorsk::Signal* ones = constant(model, &fieldType, "1" + std::string(static_cast<std::size_t>(wE + wF - 1), '1'), "ones");
    vorsk::Signal* body = mux(fields, ones, special, nullptr, "body");
    vorsk::Signal* signBit = sign(x, "signX");
    if (m_variant == WRONG_SIGN) signBit = Xor(signBit, special, nullptr, "wrongSign");
    if (m_variant == WRONG_CODE) {
      vorsk::Signal* isZero = And(special, inv(codeHigh, nullptr, "notHigh"), nullptr, "isZero");
      code = conc(Or(codeHigh, isZero, nullptr, "wrongHigh"), codeLow, "wrongCode");
    }
    vorsk::FPLib type(wE, wF);
    vorsk::Signal* r = conc(code, signBit, body, "r", &type);
    bindOutput(unit, 0, r, "copyR_uid%d");
    return true;
  }
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t>, bool) override {
    mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
    mpfr_set(r, in[0].fp, MPFR_RNDN);
    out.emplace_back(r);
  }
  static inline DMFUniqueId classId;

private:
  Variant m_variant;
};

// FPLib results compare by their code, the sign under the codes of zero and
// infinity, and exponent and fraction only under the code of a regular
// number, in every comparison mode.
TEST(MqxHarness, FPLibResultsCompareByCode) {
  const Format f = Format::fplib(4, 3);
  // Zeros and infinities of both signs with several field contents, regular
  // numbers (exponent field neither 0 nor all ones) and NaNs.
  std::vector<std::vector<simulation::MPZ>> vectors;
  for (unsigned code : {0u, 2u, 1u, 3u})
    for (unsigned s : {0u, 1u})
      for (unsigned fields : {0x00u, 0x2Bu, 0x7Fu, 0x41u}) {
        if (code == 1 && ((fields >> 3) == 0 || (fields >> 3) == 15)) continue;
        vectors.push_back({simulation::MPZ(static_cast<simulation::SINT>((code << 8) | (s << 7) | fields))});
      }
  for (Comparison comparison :
       {Comparison::Exact(), Comparison::Faithful(), Comparison::Ulps(0), Comparison::Absolute(0.0)}) {
    CoreHarness garbage([] { return new TestFPLibGarbageCore(TestFPLibGarbageCore::GARBAGE); }, {f}, {f},
                        withComparison(comparison));
    const HarnessReport accepted = garbage.run(vectors);
    EXPECT_TRUE(accepted.passed()) << accepted.describe();
    EXPECT_EQ(accepted.checked, vectors.size());
    for (auto variant : {TestFPLibGarbageCore::WRONG_SIGN, TestFPLibGarbageCore::WRONG_CODE}) {
      CoreHarness wrong([variant] { return new TestFPLibGarbageCore(variant); }, {f}, {f}, withComparison(comparison));
      const HarnessReport report = wrong.run(vectors);
      // Ulps and Absolute read both zeros as one point; a wrong sign of an
      // infinity still fails there.
      EXPECT_FALSE(report.passed()) << "variant " << variant << ": " << report.describe();
    }
  }
}

} // namespace
