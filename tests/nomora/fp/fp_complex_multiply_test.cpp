// The complex multiplier: Function against its six steps replayed with the
// rational reference, the choice of architecture, the wrapper's unit and
// names, the datapaths on named rows and sweeps through the harness (each
// sweep a test case of its own, so CTest runs them in parallel), the
// refusals, and the VHDL of both architectures in GHDL.

#include <gtest/gtest.h>

#include <boost/format.hpp>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>

#include "device/device.h"
#include "fp_test_kit.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/operator.h"
#include "mqx_common/units.h"
#include "nomora/fp/hw_fp_complex_multiply.h"

namespace {

using namespace nomora_test;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::SubnormalOperands;

// The soft architecture's multipliers read subnormal operands as values.
HarnessOptions softOptions() {
  HarnessOptions o = coreOptions(true, false);
  o.subnormalOperands = SubnormalOperands::AsValues;
  o.comparisons = {mqx::testing::Comparison::Exact(), mqx::testing::Comparison::Exact()};
  return o;
}

// A model whose device has hard single-precision multiply-add blocks, with
// hard floating point enabled (or not); the float nodes flush subnormal
// operands.
HarnessOptions hardOptions(bool enabled = true, std::function<device::Device*()> device = hardMultAddDevice) {
  HarnessOptions o = coreOptions(true, false);
  o.deviceLookup = std::move(device);
  if (enabled) o.optionValues = {{&floatOption::enableHardFP, 1}};
  o.comparisons = {mqx::testing::Comparison::Exact(), mqx::testing::Comparison::Exact()};
  return o;
}

// ================================================================ Function against its steps

// The six steps on exact rationals: each product rounded into the format
// (onto the subnormal grid as the soft multipliers do, or to wF + 1 bits as
// the hard scalar products do) and then flushed below the smallest normal
// number, the difference and the sum rounded once without subnormals;
// zeros signed as IEEE arithmetic signs them. Nothing when a step meets an
// infinity or a NaN (the rows check those).
struct Parts {
  Pattern real, imag;
};
std::optional<Parts> replay(const std::vector<Pattern>& v, int wE, int wF, bool hard) {
  for (const Pattern& p : v)
    if (isNaN(p, wE, wF) || isInf(p, wE, wF)) return std::nullopt;
  std::vector<mpq_class> x;
  std::vector<bool> negative;
  for (const Pattern& p : v) {
    bool negZero = false;
    x.push_back(valueOf(p, wE, wF, !hard, &negZero));
    negative.push_back(x.back() < 0 || negZero);
  }
  struct Rounded {
    mpq_class value;
    bool negative;
  };
  auto product = [&](int i, int j) -> std::optional<Rounded> {
    Pattern p = roundRational(x[i] * x[j], negative[i] != negative[j], wE, wF, !hard);
    if (isInf(p, wE, wF)) return std::nullopt;
    if (isSubnormal(p, wE, wF)) p = ieeePattern(wE, wF, fieldsOf(p, wE, wF).negative, 0, 0);
    bool negZero = false;
    const mpq_class value = valueOf(p, wE, wF, false, &negZero);
    return Rounded{value, value < 0 || negZero};
  };
  const auto ac = product(0, 2), bd = product(1, 3), ad = product(0, 3), bc = product(1, 2);
  if (!ac || !bd || !ad || !bc) return std::nullopt;
  // An exact zero difference is +0 unless -0 - (+0); an exact zero sum +0
  // unless both terms are -0.
  const mpq_class re = ac->value - bd->value, im = ad->value + bc->value;
  return Parts{roundRational(re, ac->negative && !bd->negative, wE, wF, false),
               roundRational(im, ad->negative && bc->negative, wE, wF, false)};
}

TEST(FPComplexFunction, ReplaysItsSixSteps) {
  for (auto [wE, wF] : std::vector<std::pair<int, int>>{{3, 2}, {5, 10}, {8, 23}, {11, 52}}) {
    SCOPED_TRACE(formatName(wE, wF));
    DMFloatComplexMultiply core(static_cast<unsigned>(wE), static_cast<unsigned>(wF));
    const Format f = Format::ieee(wE, wF);
    const FunctionCall call{{f, f, f, f}, f, false, true, {f}};
    std::size_t compared = 0;
    for (const std::vector<Pattern>& v : seededVectors({f, f, f, f}, 20000, 91u + static_cast<unsigned>(wF))) {
      const std::optional<Parts> expected = replay(v, wE, wF, false);
      if (!expected) continue;
      const FunctionResults got = call.results(core, v);
      ASSERT_EQ(bitsText(got.bits[0], f.width()), bitsText(expected->real, f.width())) << "real";
      ASSERT_EQ(bitsText(got.bits[1], f.width()), bitsText(expected->imag, f.width())) << "imaginary";
      ++compared;
    }
    EXPECT_GT(compared, 5000u);
  }
}

// A product within half a subnormal spacing below the smallest normal number
// becomes that number, as the soft multiplier rounds it, not zero.
TEST(FPComplexFunction, ProductJustBelowTheSmallestNormalRoundsUpToIt) {
  DMFloatComplexMultiply core(3, 2);
  const Format f = Format::ieee(3, 2);
  const FunctionCall call{{f, f, f, f}, f, false, true, {f}};
  // 0.875 * 0.25 = 0.21875: three subnormal spacings and a half, a tie to
  // the even smallest normal number 0.25.
  const Pattern a = ieeePattern(3, 2, false, 2, 3), c = ieeePattern(3, 2, false, 1, 0), zero = ieeePattern(3, 2, false, 0, 0);
  const FunctionResults got = call.results(core, {a, zero, c, zero});
  EXPECT_EQ(bitsText(got.bits[0], 6), bitsText(ieeePattern(3, 2, false, 1, 0), 6));
  EXPECT_EQ(bitsText(got.bits[1], 6), bitsText(zero, 6));
}

// ================================================================ the architecture

// The scalar-product units, and the kernel's own float nodes (those of the
// four multipliers, the subtracter and the adder, named after their
// signals; a scalar product's nodes carry its unit's name).
struct Counts {
  int scalarProducts = 0, muls = 0, subs = 0, adds = 0;
};

Counts countUnits(CModel& model) {
  Counts n;
  for (CFuncUnit* u : model.GetFuncUnits()) {
    if (dynamic_cast<CFP_ScalarProduct*>(u)) ++n.scalarProducts;
    auto* node = dynamic_cast<COperator*>(u);
    if (!node) continue;
    const std::string& name = node->GetName();
    const bool product = name == "dut_ac" || name == "dut_bd" || name == "dut_ad" || name == "dut_bc";
    n.muls += product && node->GetOpcode() == mqx::Opcode::FloatMul;
    n.subs += name == "dut_rReal" && node->GetOpcode() == mqx::Opcode::FloatSub;
    n.adds += name == "dut_rImag" && node->GetOpcode() == mqx::Opcode::FloatAdd;
  }
  return n;
}

// Hard on a single-precision model with both conditions: two scalar
// products, no multiplier; soft without either condition and for every
// other format: four multipliers, one subtracter, one adder.
TEST(FPComplexArchitecture, ChoiceTable) {
  struct Row {
    const char* what;
    int wE, wF;
    HarnessOptions options;
    bool hard;
  };
  const std::vector<Row> rows{
      {"single, hard device, hard floating point", 8, 23, hardOptions(), true},
      {"single, hard floating point off", 8, 23, hardOptions(false), false},
      {"single, device without hard multiply-add", 8, 23,
       hardOptions(true, deviceWithoutHardMultAdd), false},
      {"single, no device", 8, 23, softOptions(), false},
      {"double, hard device, hard floating point", 11, 52, hardOptions(), false},
      {"(8,22), hard device, hard floating point", 8, 22, hardOptions(), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const Format f = Format::ieee(r.wE, r.wF);
    CoreHarness harness([] { return new DMFloatComplexMultiply(); }, {f, f, f, f}, {f, f}, r.options);
    const Counts n = countUnits(harness.model());
    EXPECT_EQ(n.scalarProducts, r.hard ? 2 : 0);
    EXPECT_EQ(n.muls, r.hard ? 0 : 4);
    EXPECT_EQ(n.subs, r.hard ? 0 : 1);
    EXPECT_EQ(n.adds, r.hard ? 0 : 1);
  }
}

// The unit answers five inputs and two outputs; the real part's bit select
// takes the creation id after the kernel, the imaginary part's the next.
TEST(FPComplexArchitecture, UnitAndBitSelects) {
  DMFloatComplexMultiply core;
  EXPECT_EQ(core.countInputs(), 5);
  EXPECT_EQ(core.countOutputs(), 2);
  const Format f = Format::ieee(5, 10);
  UnitModel m({f, f, f, f}, {f, f});
  KernelLog log = std::make_shared<std::vector<KernelCall>>();
  m.add(new Recorded<DMFloatComplexMultiply>(log, 8u, 23u));
  m.model->Make();
  ASSERT_EQ(log->size(), 1u);
  EXPECT_TRUE(log->front().enable);
  EXPECT_TRUE(log->front().options.empty());
  const int id = log->front().creationId;
  const CBitSelect* real = findBitSelect(*m.model, "dut_" + boost::str(boost::format("rReal_uid%d") % (id + 1)));
  const CBitSelect* imag = findBitSelect(*m.model, "dut_" + boost::str(boost::format("rImag_uid%d") % (id + 2)));
  ASSERT_NE(real, nullptr);
  ASSERT_NE(imag, nullptr);
  EXPECT_EQ(real->GetCreationIndex(), id + 1);
  EXPECT_EQ(imag->GetCreationIndex(), id + 2);
  for (const CBitSelect* s : {real, imag}) {
    EXPECT_EQ(s->GetHi(), 15);
    EXPECT_EQ(s->GetLo(), 0);
    EXPECT_EQ(s->getOutPort(CBitSelect::O_DATA0)->getFormat(), f);
  }
}

// ================================================================ datapaths

class FPComplexRows : public ::testing::TestWithParam<SpecialRow> {};

TEST_P(FPComplexRows, DatapathBits) { checkSpecialRow(GetParam()); }

std::vector<SpecialRow> complexRows() {
  const float inf = std::numeric_limits<float>::infinity();
  const float maxf = std::numeric_limits<float>::max();
  const float minNormal = std::numeric_limits<float>::min();
  const float sub = std::numeric_limits<float>::denorm_min();
  const float belowOne = std::nextafter(1.0f, 0.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float a, b, c, d, re, im;
  };
  // Rows for both architectures, where they agree.
  const std::vector<Case> common{
      {"1p2i_3p4i", 1.0f, 2.0f, 3.0f, 4.0f, -5.0f, 10.0f},
      {"i_i", 0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 0.0f},
      {"m1_m1", -1.0f, 0.0f, -1.0f, 0.0f, 1.0f, -0.0f},
      {"zeros_signed", -0.0f, -0.0f, 0.0f, 0.0f, 0.0f, -0.0f},
      {"product_overflow", maxf, 0.0f, 2.0f, 0.0f, inf, 0.0f},
      {"inf_minus_inf", inf, inf, 1.0f, 1.0f, nan, inf},
      {"inf_times_zero", inf, 0.0f, 0.0f, 1.0f, nan, inf},
      {"NaN", nan, 1.0f, 1.0f, 1.0f, nan, nan},
      {"cancellation_below_normal", 0x1p-63f * 1.5f, 0x1p-63f, 0x1p-63f, 0x1p-63f * 1.5f, 0.0f, 0x1p-126f * 3.25f},
  };
  std::vector<SpecialRow> rows;
  auto pattern = [](float v) { return std::isnan(v) ? canonicalNaN(8, 23) : patternOf(v); };
  auto add = [&](const std::string& name, const Case& c, HarnessOptions options) {
    rows.push_back({name, [] { return new DMFloatComplexMultiply(); }, {kSingle, kSingle, kSingle, kSingle}, kSingle,
                    {patternOf(c.a), patternOf(c.b), patternOf(c.c), patternOf(c.d)}, pattern(c.re), options,
                    {kSingle}, {pattern(c.im)}});
  };
  for (const Case& c : common) {
    add(std::string("Soft_") + c.name, c, softOptions());
    add(std::string("Hard_") + c.name, c, hardOptions());
  }
  // The product (1 - 2^-24) 2^-126 lies half a subnormal spacing below the
  // smallest normal number: the soft multiplier rounds it up to that
  // number, the hard scalar product rounds it to 24 bits and flushes it.
  add("Soft_product_rounds_up_to_smallest_normal", {"", minNormal, 0.0f, belowOne, 0.0f, minNormal, 0.0f},
      softOptions());
  add("Hard_product_flushed", {"", minNormal, 0.0f, belowOne, 0.0f, 0.0f, 0.0f}, hardOptions());
  // Subnormal operands: values for the soft multipliers (a product of
  // 2^-149 and 2^30 is normal), zeros for the hard scalar products.
  add("Soft_subnormal_operand", {"", sub, 0.0f, 0x1p30f, 0.0f, 0x1p-119f, 0.0f}, softOptions());
  add("Hard_subnormal_operand", {"", sub, 0.0f, 0x1p30f, 0.0f, 0.0f, 0.0f}, hardOptions());
  // At (3,2): 0.875 * 0.25 = 0.21875 ties to the smallest normal number 0.25.
  const Format t = Format::ieee(3, 2);
  const Pattern z = ieeePattern(3, 2, false, 0, 0);
  rows.push_back({"Soft_3_2_product_ties_to_smallest_normal", [] { return new DMFloatComplexMultiply(); }, {t, t, t, t},
                  t, {ieeePattern(3, 2, false, 2, 3), z, ieeePattern(3, 2, false, 1, 0), z},
                  ieeePattern(3, 2, false, 1, 0), softOptions(), {t}, {z}});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, FPComplexRows, ::testing::ValuesIn(complexRows()),
                         [](const ::testing::TestParamInfo<SpecialRow>& info) { return info.param.name; });

// The hard datapath replays its steps with products rounded to 24 bits;
// on operands whose products and sums stay normal it gives the soft
// datapath's bits.
TEST(FPComplexHard, ReplaysItsStepsAndMatchesTheSoftOneWhereNormal) {
  const Format f = kSingle;
  CoreHarness hard([] { return new DMFloatComplexMultiply(); }, {f, f, f, f}, {f, f}, hardOptions());
  CoreHarness soft([] { return new DMFloatComplexMultiply(); }, {f, f, f, f}, {f, f}, softOptions());
  std::mt19937 random(97);
  std::uniform_real_distribution<float> mantissa(-2.0f, 2.0f);
  std::size_t compared = 0;
  for (const std::vector<Pattern>& v : seededVectors({f, f, f, f}, 20000, 98)) {
    const std::optional<Parts> expected = replay(v, 8, 23, true);
    if (!expected) continue;
    mqx::Evaluator& ev = hard.evaluator();
    for (int i = 0; i < 4; ++i) ev.setInput(i, v[static_cast<std::size_t>(i)].get());
    ev.evaluate();
    ASSERT_EQ(bitsText(Pattern(ev.output(0)), 32), bitsText(expected->real, 32));
    ASSERT_EQ(bitsText(Pattern(ev.output(1)), 32), bitsText(expected->imag, 32));
    ++compared;
  }
  EXPECT_GT(compared, 10000u);
  Vectors normal;
  for (int n = 0; n < 20000; ++n) {
    std::vector<Pattern> v;
    for (int i = 0; i < 4; ++i) v.push_back(patternOf(std::ldexp(mantissa(random), static_cast<int>(random() % 60) - 30)));
    normal.push_back(v);
  }
  for (const std::vector<Pattern>& v : normal) {
    mqx::Evaluator& h = hard.evaluator();
    mqx::Evaluator& s = soft.evaluator();
    for (int i = 0; i < 4; ++i) {
      h.setInput(i, v[static_cast<std::size_t>(i)].get());
      s.setInput(i, v[static_cast<std::size_t>(i)].get());
    }
    h.evaluate();
    s.evaluate();
    ASSERT_EQ(mpz_cmp(h.output(0), s.output(0)), 0);
    ASSERT_EQ(mpz_cmp(h.output(1), s.output(1)), 0);
  }
}

class FPComplexSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(FPComplexSweep, DatapathEqualsFunction) { checkSweep(GetParam()); }

// Every combination of four operands at (3,1): 2^20 vectors in eight blocks
// of a.
std::function<Vectors()> everyCombination(int block) {
  return [block] {
    const std::vector<Pattern> all = everyEncoding(3, 1);
    Vectors out;
    for (std::size_t a = static_cast<std::size_t>(block) * 4; a < static_cast<std::size_t>(block + 1) * 4; ++a)
      for (const Pattern& b : all)
        for (const Pattern& c : all)
          for (const Pattern& d : all) out.push_back({all[a], b, c, d});
    return out;
  };
}

std::vector<Sweep> complexSweeps() {
  std::vector<Sweep> rows;
  auto core = [] { return new DMFloatComplexMultiply(); };
  const Format t = Format::ieee(3, 1);
  for (int block = 0; block < 8; ++block)
    rows.push_back({"Soft_every_3_1_block" + std::to_string(block), core, {t, t, t, t}, {t, t}, softOptions(),
                    everyCombination(block)});
  for (const Format& f : {kHalf, kSingle, kDouble})
    rows.push_back({"Soft_seeded_" + formatName(f.wE, f.wF), core, {f, f, f, f}, {f, f}, softOptions(),
                    [f] { return seededVectors({f, f, f, f}, 100000, 1300u + static_cast<unsigned>(f.wF)); }});
  rows.push_back({"Hard_seeded_8_23", core, {kSingle, kSingle, kSingle, kSingle}, {kSingle, kSingle}, hardOptions(),
                  [] { return seededVectors({kSingle, kSingle, kSingle, kSingle}, 100000, 1400u); }});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Sweeps, FPComplexSweep, ::testing::ValuesIn(complexSweeps()),
                         [](const ::testing::TestParamInfo<Sweep>& info) { return info.param.name; });

// ================================================================ refusals and VHDL

INSTANTIATE_TEST_SUITE_P(
    ComplexWrappers, FPFrameRestrictions,
    ::testing::Values(
        Restriction{"Complex FPLib port", {kSingle, Format::fplib(8, 23), kSingle, kSingle}, {kSingle, kSingle},
                    [] { return new DMFloatComplexMultiply(); }, "",
                    "DMFloatComplexMultiply: input format unsupported"},
        Restriction{"Complex two formats", {kSingle, kSingle, kSingle, kDouble}, {kSingle, kSingle},
                    [] { return new DMFloatComplexMultiply(); },
                    "portB.getWE() == m_wE && portB.getWF() == m_wF && portC.getWE() == m_wE && portC.getWF() == m_wF "
                    "&& portD.getWE() == m_wE && portD.getWF() == m_wF",
                    ""}),
    restrictionName);

class FPComplexGhdl : public ::testing::TestWithParam<GhdlRow> {};

TEST_P(FPComplexGhdl, BenchPasses) { checkGhdlRow(GetParam(), 101); }

INSTANTIATE_TEST_SUITE_P(
    Architectures, FPComplexGhdl,
    ::testing::Values(GhdlRow{"Soft_5_10", [] { return new DMFloatComplexMultiply(); }, {kHalf, kHalf, kHalf, kHalf},
                              kHalf, softOptions(), {kHalf}},
                      GhdlRow{"Hard_8_23", [] { return new DMFloatComplexMultiply(); },
                              {kSingle, kSingle, kSingle, kSingle}, kSingle, hardOptions(), {kSingle}}),
    [](const ::testing::TestParamInfo<GhdlRow>& info) { return info.param.name; });

} // namespace
