// The core harness on test cores: every comparison, port kind and subnormal
// reading, skips, a wrong core reported with its first failing input, and the
// exponent range restored after a throwing Function.

#include <gtest/gtest.h>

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
