// Floating-point format conversion: every encoding of the small formats into
// each of them and single precision, seeded single and double values
// against the exact value rounded once (ties away, flushed) and the
// machine's conversions, the named edge cases, the bit copy of equal
// formats, the restrictions and the VHDL in GHDL.

#include <gtest/gtest.h>

#include "fxp_testkit.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/netlist.h"
#include "nomora/fxp/hw_ieee_to_ieee.h"

namespace {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;
using mqx::testing::SubnormalOperands;

// Exponent and fraction widths, those ending in i for the input and those in o for the output.
struct Pair {
  int wEi, wFi, wEo, wFo;
};

std::string describe(const Pair& p) {
  return "(" + std::to_string(p.wEi) + "," + std::to_string(p.wFi) + ") to (" + std::to_string(p.wEo) + "," +
         std::to_string(p.wFo) + ")";
}

// This core takes its widths in the constructor, so the port formats given to the harness must be
// built from the same Pair. The lambda copies p and can outlive the caller's.
CoreHarness::CoreFactory converter(const Pair& p) {
  return [p] {
    return new DMFPIEEEToFPIEEE(static_cast<unsigned>(p.wEi), static_cast<unsigned>(p.wFi),
                                static_cast<unsigned>(p.wEo), static_cast<unsigned>(p.wFo));
  };
}

// Both the harness options and the reference branch on this, so they always agree on when
// subnormals and NaN payloads pass unchanged.
bool equalFormats(const Pair& p) { return p.wEi == p.wEo && p.wFi == p.wFo; }

// Narrowing Faithful to Function, widening Exact, equal formats Exact with
// subnormal patterns passed (and packed) as values.
HarnessOptions optionsOf(const Pair& p) {
  HarnessOptions options;
  // Both widths must be at least as large for each value to be representable: (4,3) to (5,10) is
  // Exact, while (5,10) to (4,3) is Faithful, as is a pair that grows in one width and shrinks in
  // the other.
  const bool widening = p.wEo >= p.wEi && p.wFo >= p.wFi;
  options.comparisons = {widening ? Comparison::Exact() : Comparison::Faithful()};
  if (equalFormats(p)) {
    options.subnormals = true;
    options.subnormalOperands = SubnormalOperands::AsValues;
  }
  return options;
}

// The reference: equal formats copy the bits; otherwise a NaN gives the NaN
// of fraction 1 with its sign, an infinity keeps its sign, and the value
// (a subnormal read as a zero) is rounded once with ties away and flushed.
Pattern reference(const Pattern& x, const Pair& p) {
  // This comes first because the steps below would flush a subnormal and replace a NaN payload.
  if (equalFormats(p)) return x;
  const Fields f = fieldsOf(x, p.wEi, p.wFi);
  // NaN and infinity are settled before valueOf, since neither has a rational value. The exponent
  // field is all ones, 15 for a 4-bit exponent.
  if (isNaN(x, p.wEi, p.wFi)) return ieeePattern(p.wEo, p.wFo, f.negative, (1ul << p.wEo) - 1, mpz_class(1));
  if (isInf(x, p.wEi, p.wFi)) return infinity(p.wEo, p.wFo, f.negative);
  // The sign travels beside the value because a rational zero has none; this is how -0 and a
  // negative underflow keep theirs.
  return roundRationalAway(valueOf(x, p.wEi, p.wFi, false), f.negative, p.wEo, p.wFo);
}

// Runs the harness's own comparison first, then evaluates each input again and demands the
// reference bit for bit, which is stricter than Faithful for a narrowing pair.
void checkConversion(const Pair& p, const std::vector<Pattern>& xs) {
  SCOPED_TRACE(describe(p));
  CoreHarness harness(converter(p), {Format::ieee(p.wEi, p.wFi)}, {Format::ieee(p.wEo, p.wFo)}, optionsOf(p));
  const HarnessReport report = harness.run(single(xs));
  ASSERT_TRUE(report.passed()) << report.describe();
  mqx::Evaluator& ev = harness.evaluator();
  const int wo = 1 + p.wEo + p.wFo;
  for (const Pattern& x : xs) {
    ev.setInput(0, x.get());
    ev.evaluate();
    const Pattern want = reference(x, p);
    ASSERT_EQ(mpz_class(ev.output(0)), mpz_class(want.get()))
        << bitsText(x, 1 + p.wEi + p.wFi) << ": " << bitsText(Pattern(ev.output(0)), wo) << " for "
        << bitsText(want, wo);
  }
}

// ---------------------------------------------------------------- every encoding

class NomoraIEEEToIEEEEvery : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(NomoraIEEEToIEEEEvery, EveryEncodingIntoEachFormat) {
  const auto [wEi, wFi] = GetParam();
  const std::vector<Pattern> encodings = everyEncoding(wEi, wFi);
  // Each source format is also among the targets, so the bit copy of equal formats is covered
  // along with narrowing and widening. (5,10) alone brings 65,536 encodings to each target.
  for (auto [wEo, wFo] : {std::pair{3, 2}, std::pair{4, 3}, std::pair{5, 10}, std::pair{8, 23}})
    checkConversion({wEi, wFi, wEo, wFo}, encodings);
}
INSTANTIATE_TEST_SUITE_P(Formats, NomoraIEEEToIEEEEvery,
                         ::testing::Values(std::pair{3, 2}, std::pair{4, 3}, std::pair{5, 10}),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& info) {
                           return "from_" + std::to_string(info.param.first) + "_" +
                                  std::to_string(info.param.second);
                         });

// ---------------------------------------------------------------- seeded values

// Double to single: the machine's conversion agrees on normal results that
// are no ties; single to double: exactly the machine's.
TEST(NomoraIEEEToIEEE, SeededDoublesToSingles) {
  const Pair p{11, 52, 8, 23};
  std::vector<Pattern> xs;
  for (const std::vector<Pattern>& v : seededVectors({Format::ieee(11, 52)}, 100000, 105)) xs.push_back(v[0]);
  // Doubles near the single range, where the conversion is no overflow or
  // underflow.
  std::mt19937_64 random(105);
  for (int i = 0; i < 100000; ++i) {
    // The exponent field runs from 883 to 1152, or -140 to 129 without the bias. Single precision
    // is normal from -126 to 127, so 254 of the 270 values land there and the rest go just past
    // both ends.
    const unsigned long exponent = 1023 - 140 + random() % 270;
    // Dropping 12 of 64 random bits leaves the 52 of the fraction field.
    xs.push_back(ieeePattern(11, 52, (random() & 1) != 0, exponent, mpz_class(static_cast<unsigned long>(random() >> 12))));
  }
  checkConversion(p, xs);
  std::size_t compared = 0;
  for (const Pattern& x : xs) {
    const Pattern want = reference(x, p);
    // These have no counterpart to compare: the machine keeps NaN payloads, and zeros and
    // infinities give no finite value for the tie check.
    if (isNaN(x, 11, 52) || isZero(want, 8, 23) || isInf(want, 8, 23) || isSubnormal(x, 11, 52)) continue;
    const float machine = static_cast<float>(doubleOf(x));
    // The machine keeps subnormal singles where the reference flushes.
    if (!std::isnormal(machine)) continue;
    if (bitsOf(machine) == mpz_get_ui(want.get())) {
      ++compared;
      continue;
    }
    const mpq_class v = valueOf(x, 11, 52, true);
    // A double has 29 fraction bits more than a single, so a tie needs those to be a one followed
    // by 28 zeros. Only then are both results equally far from the exact value.
    ASSERT_EQ(abs(v - mpq_class(machine)), abs(v - valueOf(want, 8, 23, true))) << doubleOf(x) << ": no tie";
  }
  // Most of the 100,000 doubles near the single range must have been compared and found equal, or
  // the skips above would hollow out the test.
  EXPECT_GT(compared, 90000u);
}

TEST(NomoraIEEEToIEEE, SeededSinglesToDoubles) {
  const Pair p{8, 23, 11, 52};
  std::vector<Pattern> xs;
  for (const std::vector<Pattern>& v : seededVectors({Format::ieee(8, 23)}, 100000, 106)) xs.push_back(v[0]);
  checkConversion(p, xs);
  for (const Pattern& x : xs) {
    // The machine converts a subnormal single to its value while the core reads it as zero, and a
    // NaN keeps its payload only in the machine. Infinities stay in, as both sides give the
    // infinity of the same sign.
    if (isNaN(x, 8, 23) || isSubnormal(x, 8, 23)) continue;
    // No tie is allowed for here: widening is exact, so the bits must match outright.
    ASSERT_EQ(mpz_class(reference(x, p).get()), mpz_class(patternOf(static_cast<double>(floatOf(x))).get()));
  }
}

// ---------------------------------------------------------------- named rows

TEST(NomoraIEEEToIEEE, EdgeCases) {
  struct Row {
    const char* name;
    Pair p;
    bool negative;
    // The raw, biased field of the input: 15 + 7 in (5,10) stands for 2^7.
    unsigned long exponent;
    long fraction;
    const char* bits;  // sign, exponent, fraction of the result
  };
  // In (5,10) the fraction counts 1/1024ths. 0x040 gives 1.0625, midway between 1 and 1.125 in
  // (4,3), and goes up; 0x03f stays just below and goes down. 0x3f0 gives 1.984375, which rounds
  // to 2 and adds one to the exponent; at 2^7 that same carry reaches the all-ones exponent, so
  // the result is infinity.
  const std::vector<Row> rows{
      {"a rounding carry into the exponent", {5, 10, 4, 3}, false, 15, 0x3f0, "0 1000 000"},
      {"the largest value rounding up to infinity", {5, 10, 4, 3}, false, 15 + 7, 0x3f0, "0 1111 000"},
      {"the largest value kept", {5, 10, 4, 3}, true, 15 + 7, 0x380, "1 1110 111"},
      {"a tie rounds away", {5, 10, 4, 3}, false, 15, 0x040, "0 0111 001"},
      {"below the tie rounds down", {5, 10, 4, 3}, false, 15, 0x03f, "0 0111 000"},
      {"overflow of the exponent", {5, 10, 4, 3}, true, 15 + 8, 0, "1 1111 000"},
      {"underflow to a zero of the sign", {5, 10, 4, 3}, true, 15 - 8, 0x3ff, "1 0000 000"},
      {"the smallest normal kept", {5, 10, 4, 3}, false, 15 - 6, 0, "0 0001 000"},
      {"just below the smallest normal rounds up to it", {5, 10, 4, 3}, false, 15 - 7, 0x3ff, "0 0001 000"},
      {"a subnormal input flushes", {5, 10, 8, 23}, true, 0, 5, "1 00000000 00000000000000000000000"},
      {"NaN keeps its sign, fraction 1", {5, 10, 4, 3}, true, 31, 0x155, "1 1111 001"},
      {"NaN widened, fraction 1", {4, 3, 8, 23}, false, 15, 6, "0 11111111 00000000000000000000001"},
      {"-infinity", {4, 3, 3, 2}, true, 15, 0, "1 111 00"},
      {"-0", {4, 3, 5, 10}, true, 0, 0, "1 00000 0000000000"},
      {"equal formats copy a NaN payload", {4, 3, 4, 3}, true, 15, 5, "1 1111 101"},
      {"equal formats copy a subnormal", {4, 3, 4, 3}, false, 0, 3, "0 0000 011"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Pattern x = ieeePattern(row.p.wEi, row.p.wFi, row.negative, row.exponent, mpz_class(row.fraction));
    checkConversion(row.p, {x});
    // The second harness only lends its evaluator for the comparison with the written bits, so it
    // needs no comparison options.
    CoreHarness harness(converter(row.p), {Format::ieee(row.p.wEi, row.p.wFi)},
                        {Format::ieee(row.p.wEo, row.p.wFo)});
    harness.evaluator().setInput(0, x.get());
    harness.evaluator().evaluate();
    std::string text;
    for (const char* c = row.bits; *c != 0; ++c)
      if (*c != ' ') text += *c;
    EXPECT_EQ(bitsText(Pattern(harness.evaluator().output(0)), 1 + row.p.wEo + row.p.wFo), text);
  }
}

// Equal formats build the bit select "outR_uid" and nothing else.
TEST(NomoraIEEEToIEEE, EqualFormatsBuildOnlyTheBitSelect) {
  const Pair p{8, 23, 8, 23};
  // The harness is bypassed here because the test looks at the units that the core adds, not at
  // its results.
  OneUnitModel m(converter(p)(), Format::ieee(8, 23), {Format::ieee(8, 23)});
  // Counted before Expand, so that units already in the model are not taken for ones the core
  // built.
  const std::size_t before = m.model->GetFuncUnits().size();
  m.unit->Expand();
  std::vector<std::string> added;
  for (std::size_t k = before; k < m.model->GetFuncUnits().size(); ++k)
    added.push_back(m.model->GetFuncUnits()[k]->GetName());
  // An ASSERT, as the lines below index the first element.
  ASSERT_EQ(added.size(), 1u);
  // Searching backwards from position 0 tests for a prefix; the rest of the name after uid is left
  // open.
  EXPECT_EQ(added[0].rfind("dut_outR_uid", 0), 0u) << added[0];
  CBitSelect* select = m.select(added[0]);
  ASSERT_NE(select, nullptr);
  // Bits 31 down to 0 are the whole word, so the select changes nothing.
  EXPECT_EQ(select->GetHi(), 31);
  EXPECT_EQ(select->GetLo(), 0);
  EXPECT_EQ(select->getOutPort(CBitSelect::O_DATA0)->getFormat(), Format::ieee(8, 23));
  EXPECT_EQ(m.outputs[0]->GetWidth(), 32);
  // The structure is checked above; this confirms that special patterns come through the copy
  // unchanged.
  checkConversion(p, allSpecialPatterns(8, 23));
}

class NomoraIEEEToIEEEDeath : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(NomoraIEEEToIEEEDeath, FPLibPortsEndWithTheCoresTexts) {
  // The widths of the ports agree with the core's in both cases below, so only the FPLib kind can
  // be what is refused.
  const Pair p{8, 23, 11, 52};
  EXPECT_EXIT({ CoreHarness harness(converter(p), {Format::fplib(8, 23)}, {Format::ieee(11, 52)}); },
              ::testing::ExitedWithCode(100), "DMFPIEEEToFPIEEE: input format unsupported");
  EXPECT_EXIT({ CoreHarness harness(converter(p), {Format::ieee(8, 23)}, {Format::fplib(11, 52)}); },
              ::testing::ExitedWithCode(100), "DMFPIEEEToFPIEEE: output unsupported");
}

TEST(NomoraIEEEToIEEEGhdl, DoubleToSingle) {
  const Pair p{11, 52, 8, 23};
  // Doubles into singles is a narrowing pair, so optionsOf selects the Faithful comparison for the
  // simulation.
  CoreHarness harness(converter(p), {Format::ieee(11, 52)}, {Format::ieee(8, 23)}, at300MHz(optionsOf(p)));
  const mqx::testing::GhdlRun run = runHarnessInGhdl(harness, 2000, 105);
  EXPECT_TRUE(run.passed()) << run.describe();
  EXPECT_GT(run.checked, 2000);
}

} // namespace
