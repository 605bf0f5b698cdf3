// The floor, ceiling, rint, round and fractional-part cores: their Function
// against the machine's float and double, their datapaths on the named edge
// cases with the exact bits, every encoding of the small formats and seeded
// vectors of the wide ones through the harness (each sweep a test case of
// its own, so CTest runs them in parallel), their refusals, and their VHDL
// in GHDL.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core_table.h"
#include "fp_test_kit.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/messages.h"
#include "nomora/fp/hw_fp_ceil.h"
#include "nomora/fp/hw_fp_floor.h"
#include "nomora/fp/hw_fp_frac.h"
#include "nomora/fp/hw_fp_rint.h"
#include "nomora/fp/hw_fp_round.h"

namespace {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::HarnessOptions;
using mqx::testing::SubnormalOperands;

// A one-operand integral core: its class, how to make it, the machine's
// function it computes on float and double, and the formats it serves.
struct IntegralCore {
  std::string name;
  std::function<DecomposeMathFunc*(int wE, int wF)> make;
  std::function<float(float)> onFloat;
  std::function<double(double)> onDouble;
  std::function<bool(int wE, int wF)> serves;
};

// bias + wF fits in the exponent field.
bool integralBoundFits(int wE, int wF) { return wF <= (1 << (wE - 1)); }

std::vector<IntegralCore> integralCores() {
  return {
      {"Floor", [](int e, int f) { return new DMFloatFloor(e, f); }, [](float x) { return std::floor(x); },
       [](double x) { return std::floor(x); }, integralBoundFits},
      {"Ceil", [](int e, int f) { return new DMFloatCeil(e, f); }, [](float x) { return std::ceil(x); },
       [](double x) { return std::ceil(x); }, integralBoundFits},
      // The default rounding mode: to nearest, ties to even.
      {"Rint", [](int e, int f) { return new DMFloatRint(e, f); }, [](float x) { return std::nearbyint(x); },
       [](double x) { return std::nearbyint(x); }, [](int e, int f) { return e >= 3 && integralBoundFits(e, f); }},
      {"Round", [](int e, int f) { return new DMFloatRound(e, f); }, [](float x) { return std::round(x); },
       [](double x) { return std::round(x); }, [](int e, int f) { return e >= 3 && integralBoundFits(e, f); }},
      // The fractional part of modf, with the sign of x; the smallest one,
      // 2^-wF, must be a normal number.
      {"Frac", [](int e, int f) { return new DMFloatFrac(e, f); },
       [](float x) {
         float whole;
         return std::modf(x, &whole);
       },
       [](double x) {
         double whole;
         return std::modf(x, &whole);
       },
       [](int e, int f) { return f <= (1 << (e - 1)) - 2; }},
  };
}

// ================================================================ Function against the machine

// The machine's function on float and double, subnormal operands read as
// zeros of their sign.
TEST(FPIntegralFunction, AsTheMachineOnFloatAndDouble) {
  for (const IntegralCore& c : integralCores()) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<DecomposeMathFunc> single(c.make(8, 23));
    const FunctionCall onSingle{{kSingle}, kSingle, false, false};
    for (float x : someFloats(20000, 31))
      ASSERT_TRUE(sameResult(c.onFloat(flushed(x)), onSingle(*single, {patternOf(x)}), kSingle)) << x;
    std::unique_ptr<DecomposeMathFunc> dbl(c.make(11, 52));
    const FunctionCall onDouble{{kDouble}, kDouble, false, false};
    for (double x : someDoubles(20000, 32))
      ASSERT_TRUE(sameResult(c.onDouble(flushed(x)), onDouble(*dbl, {patternOf(x)}), kDouble)) << x;
  }
}

// ================================================================ named edge cases of the datapaths

class FPIntegralRows : public ::testing::TestWithParam<SpecialRow> {};

TEST_P(FPIntegralRows, DatapathBits) { checkSpecialRow(GetParam()); }

std::vector<SpecialRow> integralRows() {
  std::vector<SpecialRow> rows;
  const float inf = std::numeric_limits<float>::infinity();
  const float sub = std::numeric_limits<float>::denorm_min();
  const Pattern nanPayload = ieeePattern(8, 23, true, 255, 0x2AAAAA);
  auto add = [&](const std::string& core, std::function<DecomposeMathFunc*()> make, const std::string& name, Pattern x,
                 Pattern r) { rows.push_back({core + "_" + name, std::move(make), {kSingle}, kSingle, {x}, r, coreOptions(true, false)}); };
  auto floor = [] { return new DMFloatFloor(); };
  auto ceil = [] { return new DMFloatCeil(); };
  struct Case {
    const char* name;
    float x, floorR, ceilR;
  };
  const std::vector<Case> cases{
      // Magnitudes below one: a zero of the input's sign or a unit.
      {"p0_3", 0.3f, 0.0f, 1.0f},
      {"m0_3", -0.3f, -1.0f, -0.0f},
      {"p0", 0.0f, 0.0f, 0.0f},
      {"m0", -0.0f, -0.0f, -0.0f},
      // Units: unbiased exponent 0, no fraction bit kept.
      {"p1", 1.0f, 1.0f, 1.0f},
      {"m1", -1.0f, -1.0f, -1.0f},
      {"p1_5", 1.5f, 1.0f, 2.0f},
      {"m1_5", -1.5f, -2.0f, -1.0f},
      {"p1_plus_ulp", 1.0f + 0x1p-23f, 1.0f, 2.0f},
      // The unit increment, with its carry into the exponent at 3.5.
      {"p2_5", 2.5f, 2.0f, 3.0f},
      {"m2_5", -2.5f, -3.0f, -2.0f},
      {"p3_5", 3.5f, 3.0f, 4.0f},
      {"m3_5", -3.5f, -4.0f, -3.0f},
      {"p2", 2.0f, 2.0f, 2.0f},
      {"m2", -2.0f, -2.0f, -2.0f},
      // The largest non-integral magnitudes and the first integral ones.
      {"p2p23_minus_half", 0x1p23f - 0.5f, 0x1p23f - 1.0f, 0x1p23f},
      {"m2p23_minus_half", -(0x1p23f - 0.5f), -0x1p23f, -(0x1p23f - 1.0f)},
      {"p2p23", 0x1p23f, 0x1p23f, 0x1p23f},
      {"m2p23_plus_2", -(0x1p23f + 2.0f), -(0x1p23f + 2.0f), -(0x1p23f + 2.0f)},
      {"p2p100", 0x1p100f, 0x1p100f, 0x1p100f},
      {"pinf", inf, inf, inf},
      {"minf", -inf, -inf, -inf},
      // Subnormals read as zeros: floor of a negative subnormal is -0.
      {"psub", sub, 0.0f, 0.0f},
      {"msub", -sub, -0.0f, -0.0f},
  };
  for (const Case& c : cases) {
    add("Floor", floor, c.name, patternOf(c.x), patternOf(c.floorR));
    add("Ceil", ceil, c.name, patternOf(c.x), patternOf(c.ceilR));
  }
  // A NaN of either sign and any fraction gives the NaN of sign 0 and
  // fraction 1 (it once passed unchanged).
  add("Floor", floor, "NaN_payload", nanPayload, canonicalNaN(8, 23));
  add("Ceil", ceil, "NaN_payload", nanPayload, canonicalNaN(8, 23));
  // Rint and round: the ties, zeros of the input's sign, the carry into the
  // exponent from (1/2, 1) and at 3.5, magnitudes of at least 2^wF.
  auto rint = [] { return new DMFloatRint(); };
  auto round = [] { return new DMFloatRound(); };
  struct Nearest {
    const char* name;
    float x, rintR, roundR;
  };
  const std::vector<Nearest> nearest{
      {"p0_5", 0.5f, 0.0f, 1.0f},
      {"m0_5", -0.5f, -0.0f, -1.0f},
      {"p1_5", 1.5f, 2.0f, 2.0f},
      {"p2_5", 2.5f, 2.0f, 3.0f},
      {"m2_5", -2.5f, -2.0f, -3.0f},
      {"m0_3", -0.3f, -0.0f, -0.0f},
      {"p0_49", 0.49f, 0.0f, 0.0f},
      {"p0_75", 0.75f, 1.0f, 1.0f},
      {"m0_75", -0.75f, -1.0f, -1.0f},
      {"p3_5", 3.5f, 4.0f, 4.0f},
      {"p1_25", 1.25f, 1.0f, 1.0f},
      {"p1", 1.0f, 1.0f, 1.0f},
      {"p0", 0.0f, 0.0f, 0.0f},
      {"m0", -0.0f, -0.0f, -0.0f},
      {"p2p22_plus_half", 0x1p22f + 0.5f, 0x1p22f, 0x1p22f + 1.0f},
      {"p2p22_plus_1_5", 0x1p22f + 1.5f, 0x1p22f + 2.0f, 0x1p22f + 2.0f},
      {"p2p23_minus_half", 0x1p23f - 0.5f, 0x1p23f, 0x1p23f},
      {"m2p23_plus_2", -(0x1p23f + 2.0f), -(0x1p23f + 2.0f), -(0x1p23f + 2.0f)},
      {"p2p100", 0x1p100f, 0x1p100f, 0x1p100f},
      {"pinf", inf, inf, inf},
      {"minf", -inf, -inf, -inf},
      {"msub", -sub, -0.0f, -0.0f},
  };
  for (const Nearest& c : nearest) {
    add("Rint", rint, c.name, patternOf(c.x), patternOf(c.rintR));
    add("Round", round, c.name, patternOf(c.x), patternOf(c.roundR));
  }
  // A NaN gives the canonical NaN, sign 0.
  add("Rint", rint, "NaN_payload", nanPayload, canonicalNaN(8, 23));
  add("Round", round, "NaN_payload", nanPayload, canonicalNaN(8, 23));

  // Rint with an FPLib result (IEEE operand): the code, sign, exponent and
  // fraction bits; a magnitude of at least 2^wF keeps its fields under code 1.
  const Format sl = Format::fplib(8, 23);
  auto fplib = [](unsigned long code, bool negative, unsigned long exponent, long fraction) {
    mpz_class bits = code;
    bits <<= 1;
    bits += negative ? 1 : 0;
    bits <<= 8;
    bits += exponent;
    bits <<= 23;
    bits += fraction;
    Pattern p;
    mpz_set(p.get(), bits.get_mpz_t());
    return p;
  };
  struct FPLibCase {
    const char* name;
    Pattern x, r;
  };
  const std::vector<FPLibCase> fplibCases{
      {"p2_5", patternOf(2.5f), fplib(1, false, 128, 0)},
      {"m3_5", patternOf(-3.5f), fplib(1, true, 129, 0)},
      {"p0_75", patternOf(0.75f), fplib(1, false, 127, 0)},
      // Under the codes of zero and NaN the fields are the input's.
      {"m0_3", patternOf(-0.3f), fplib(0, true, 125, 0x19999A)},
      {"p2p23_plus_1", patternOf(0x1p23f + 1.0f), fplib(1, false, 150, 1)},
      {"m2p100_fields", ieeePattern(8, 23, true, 227, 0x123457), fplib(1, true, 227, 0x123457)},
      {"minf", patternOf(-inf), fplib(2, true, 255, 0)},
      {"NaN", nanPayload, fplib(3, false, 255, 0x2AAAAA)},
      {"p0", patternOf(0.0f), fplib(0, false, 0, 0)},
  };
  for (const FPLibCase& c : fplibCases) {
    SpecialRow row{"Rint_FPLib_" + std::string(c.name), rint, {kSingle}, sl, {c.x}, c.r, coreOptions(true, false)};
    rows.push_back(row);
  }

  // The fractional part: the sign of x, magnitudes below one unchanged,
  // integral and infinite values giving zeros of their sign, the full
  // normalising shift of 1 + 2^-wF.
  auto frac = [] { return new DMFloatFrac(); };
  struct FracCase {
    const char* name;
    float x, r;
  };
  const std::vector<FracCase> fracs{
      {"p2_75", 2.75f, 0.75f},          {"m2_75", -2.75f, -0.75f},      {"p0_3", 0.3f, 0.3f},
      {"m0_3", -0.3f, -0.3f},           {"p3", 3.0f, 0.0f},             {"m3", -3.0f, -0.0f},
      {"p1_plus_ulp", 1.0f + 0x1p-23f, 0x1p-23f},                       {"m1_plus_ulp", -(1.0f + 0x1p-23f), -0x1p-23f},
      {"p2p22_plus_half", 0x1p22f + 0.5f, 0.5f},                        {"m2p23", -0x1p23f, -0.0f},
      {"p2p100", 0x1p100f, 0.0f},       {"p0", 0.0f, 0.0f},             {"m0", -0.0f, -0.0f},
      {"pinf", inf, 0.0f},              {"minf", -inf, -0.0f},          {"msub", -sub, -0.0f},
      {"p1", 1.0f, 0.0f},               {"p1_5", 1.5f, 0.5f},           {"max", 0x1.fffffep127f, 0.0f},
  };
  for (const FracCase& c : fracs) add("Frac", frac, c.name, patternOf(c.x), patternOf(c.r));
  add("Frac", frac, "NaN_payload", nanPayload, canonicalNaN(8, 23));
  // FPLib results of regular values: code 1 above the IEEE bits.
  for (const FracCase& c : {FracCase{"p2_75", 2.75f, 0.75f}, FracCase{"m0_3", -0.3f, -0.3f},
                            FracCase{"m1_plus_ulp", -(1.0f + 0x1p-23f), -0x1p-23f}}) {
    const Pattern r = patternOf(c.r);
    rows.push_back({"Frac_FPLib_" + std::string(c.name), frac, {kSingle}, sl, {patternOf(c.x)},
                    fplib(1, std::signbit(c.r), fieldsOf(r, 8, 23).exponent, fieldsOf(r, 8, 23).fraction.get_si()),
                    coreOptions(true, false)});
  }

  // A double and a small format: the port decides the widths.
  rows.push_back({"Floor_double_m2_5", floor, {kDouble}, kDouble, {patternOf(-2.5)}, patternOf(-3.0), coreOptions(true, false)});
  rows.push_back({"Ceil_double_2_25", ceil, {kDouble}, kDouble, {patternOf(2.25)}, patternOf(3.0), coreOptions(true, false)});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, FPIntegralRows, ::testing::ValuesIn(integralRows()),
                         [](const ::testing::TestParamInfo<SpecialRow>& info) { return info.param.name; });

// ================================================================ sweeps

class FPIntegralSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(FPIntegralSweep, DatapathEqualsFunction) { checkSweep(GetParam()); }

std::vector<Sweep> integralSweeps() {
  std::vector<Sweep> rows;
  for (const IntegralCore& c : integralCores()) {
    for (auto [wE, wF] : std::vector<std::pair<int, int>>{{3, 2}, {4, 3}, {5, 10}}) {
      const Format f = Format::ieee(wE, wF);
      rows.push_back({c.name + "_every_" + formatName(wE, wF), [make = c.make, wE = wE, wF = wF] { return make(wE, wF); },
                      {f}, {f}, coreOptions(true, false), [wE = wE, wF = wF] { return single(everyEncoding(wE, wF)); }});
    }
    for (const Format& f : {kSingle, kDouble})
      rows.push_back({c.name + "_seeded_" + formatName(f.wE, f.wF), [make = c.make, f] { return make(f.wE, f.wF); },
                      {f}, {f}, coreOptions(true, false), [f] { return seededVectors({f}, 100000, 600u + static_cast<unsigned>(f.wF)); }});
    // Fractions as wide as a 64-bit word and wider: the cores' mask tables
    // hold words of wF + 1 bits.
    for (const Format& f : {Format::ieee(15, 64), Format::ieee(15, 100)})
      rows.push_back({c.name + "_seeded_" + formatName(f.wE, f.wF), [make = c.make, f] { return make(f.wE, f.wF); },
                      {f}, {f}, coreOptions(true, false), [f] { return seededVectors({f}, 20000, 650u + static_cast<unsigned>(f.wF)); }});
  }
  // Rint with an FPLib result, of IEEE and of FPLib operands.
  auto rint = [](int wE, int wF) { return [wE, wF] { return new DMFloatRint(wE, wF); }; };
  for (auto [wE, wF] : std::vector<std::pair<int, int>>{{3, 2}, {4, 3}, {5, 10}}) {
    const Format ieee = Format::ieee(wE, wF), lib = Format::fplib(wE, wF);
    rows.push_back({"Rint_every_to_fplib_" + formatName(wE, wF), rint(wE, wF), {ieee}, {lib}, coreOptions(true, false),
                    [wE = wE, wF = wF] { return single(everyEncoding(wE, wF)); }});
    rows.push_back({"Rint_every_fplib_to_ieee_" + formatName(wE, wF), rint(wE, wF), {lib}, {ieee}, coreOptions(true, false),
                    [wE = wE, wF = wF] { return single(recodeToFPLib(everyEncoding(wE, wF), wE, wF)); }});
  }
  // The fractional part with an FPLib result.
  auto frac = [](int wE, int wF) { return [wE, wF] { return new DMFloatFrac(wE, wF); }; };
  for (auto [wE, wF] : std::vector<std::pair<int, int>>{{3, 2}, {4, 3}, {5, 10}})
    rows.push_back({"Frac_every_to_fplib_" + formatName(wE, wF), frac(wE, wF), {Format::ieee(wE, wF)},
                    {Format::fplib(wE, wF)}, coreOptions(true, false), [wE = wE, wF = wF] { return single(everyEncoding(wE, wF)); }});
  for (const Format& f : {kSingle, kDouble})
    rows.push_back({"Frac_seeded_to_fplib_" + formatName(f.wE, f.wF), frac(f.wE, f.wF), {f},
                    {Format::fplib(f.wE, f.wF)}, coreOptions(true, false),
                    [f] { return seededVectors({f}, 100000, 900u + static_cast<unsigned>(f.wF)); }});
  for (const Format& f : {kSingle, kDouble}) {
    const Format lib = Format::fplib(f.wE, f.wF);
    rows.push_back({"Rint_seeded_to_fplib_" + formatName(f.wE, f.wF), rint(f.wE, f.wF), {f}, {lib}, coreOptions(true, false),
                    [f] { return seededVectors({f}, 100000, 700u + static_cast<unsigned>(f.wF)); }});
    rows.push_back({"Rint_seeded_fplib_to_fplib_" + formatName(f.wE, f.wF), rint(f.wE, f.wF), {lib}, {lib},
                    coreOptions(true, false), [lib] { return seededVectors({lib}, 100000, 800u + static_cast<unsigned>(lib.wF)); }});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Sweeps, FPIntegralSweep, ::testing::ValuesIn(integralSweeps()),
                         [](const ::testing::TestParamInfo<Sweep>& info) { return info.param.name; });

// The FPLib exception codes and signs of the fractional part and the rint
// where the code decides: zero (integral and infinite operands, signed as
// the operand), infinity (rint), NaN (sign 0).
TEST(FPIntegralFPLib, CodesAndSigns) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* core;
    Pattern x;
    unsigned long code;
    bool negative;
  };
  const Pattern nan = ieeePattern(8, 23, true, 255, 0x2AAAAA);
  const std::vector<Case> cases{
      {"Frac", patternOf(-3.0f), 0, true},     {"Frac", patternOf(3.0f), 0, false}, {"Frac", patternOf(-inf), 0, true},
      {"Frac", patternOf(inf), 0, false},      {"Frac", patternOf(-0.0f), 0, true}, {"Frac", nan, 3, false},
      {"Frac", patternOf(-0x1p30f), 0, true},  {"Frac", patternOf(-2.5f), 1, true}, {"Rint", patternOf(-0.25f), 0, true},
      {"Rint", patternOf(-inf), 2, true},      {"Rint", nan, 3, false},             {"Rint", patternOf(-0.5f), 0, true},
      {"Rint", patternOf(-0x1p30f), 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.core) + " " + bitsText(c.x, 32));
    mqx::testing::CoreHarness harness(
        [&c]() -> DecomposeMathFunc* {
          if (std::string(c.core) == "Frac") return new DMFloatFrac();
          return new DMFloatRint();
        },
        {kSingle}, {Format::fplib(8, 23)}, coreOptions(true, false));
    mqx::Evaluator& ev = harness.evaluator();
    ev.setInput(0, c.x.get());
    ev.evaluate();
    const Pattern out(ev.output(0));
    EXPECT_EQ(mpz_tstbit(out.get(), 33) * 2 + mpz_tstbit(out.get(), 32), static_cast<int>(c.code));
    EXPECT_EQ(mpz_tstbit(out.get(), 31) != 0, c.negative);
    EXPECT_TRUE(harness.run({{c.x}}).passed());
  }
}

// ================================================================ refusals

// Formats whose bias + wF does not fit in the exponent field (for rint and
// round also a 2-bit exponent, whose bias - 2 would wrap; for the
// fractional part a smallest fractional part 2^-wF below the smallest
// normal number) are refused with the keyed error before any port is
// disconnected; the formats at the edge that are served decompose and are
// exact on every encoding.
TEST(FPIntegralFormats, FractionWiderThanTheExponentHolds) {
  for (const IntegralCore& c : integralCores())
    for (auto [wE, wF] : std::vector<std::pair<int, int>>{{2, 1}, {2, 2}, {2, 3}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {4, 6}, {4, 7}}) {
      SCOPED_TRACE(c.name + " " + formatName(wE, wF));
      const Format f = Format::ieee(wE, wF);
      const bool served = c.serves(wE, wF);
      if (served) {
        mqx::testing::CoreHarness harness([&c, wE = wE, wF = wF] { return c.make(wE, wF); }, {f}, {f}, coreOptions(true, false));
        const mqx::testing::HarnessReport report = harness.run(single(everyEncoding(wE, wF)));
        EXPECT_TRUE(report.passed()) << report.describe();
        continue;
      }
      UnitModel m({f}, {f});
      m.add(c.make(8, 23));
      try {
        m.model->Make();
        ADD_FAILURE() << "Make returned";
      } catch (const OSRLAException& e) {
        EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED");
        EXPECT_NE(e.getMessage().find("DMFloat" + c.name), std::string::npos) << e.getMessage();
        EXPECT_NE(e.getMessage().find("(wE=" + std::to_string(wE) + ", wF=" + std::to_string(wF) + ")"),
                  std::string::npos)
            << e.getMessage();
      }
      const auto [connected, all] = m.connectedPorts();
      EXPECT_EQ(connected, all);
    }
}

INSTANTIATE_TEST_SUITE_P(
    IntegralWrappers, FPFrameRestrictions,
    ::testing::Values(
        Restriction{"Floor FPLib port", {Format::fplib(8, 23)}, {kSingle}, [] { return new DMFloatFloor(); }, "",
                    "DMFloatFloor : unsupported data type"},
        Restriction{"Ceil FPLib port", {Format::fplib(8, 23)}, {kSingle}, [] { return new DMFloatCeil(); }, "",
                    "DMFloatCeil : unsupported data type"},
        Restriction{"Ceil fixed-point port", {Format::fixed(32, 0, false)}, {kSingle}, [] { return new DMFloatCeil(); },
                    "", "DMFloatCeil : unsupported data type"},
        Restriction{"Rint fixed-point port", {Format::fixed(32, 0, false)}, {kSingle}, [] { return new DMFloatRint(); },
                    "", "DMFloatRint : unsupported data type"},
        Restriction{"Round FPLib port", {Format::fplib(8, 23)}, {kSingle}, [] { return new DMFloatRound(); }, "",
                    "DMFloatRound : unsupported data type"},
        Restriction{"Frac FPLib port", {Format::fplib(8, 23)}, {kSingle}, [] { return new DMFloatFrac(); }, "",
                    "DMFloatFrac : unsupported data type"}),
    restrictionName);

// The floor's kernel builds on the widths it holds: an input of another
// format is refused naming the core, never sliced with the wrong widths.
TEST(FPIntegralKernels, FloorKernelChecksItsInputAgainstItsWidths) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        mqx::testing::CoreHarness harness(
            builderUnit({kDouble},
                        [](const std::vector<vorsk::Signal*>& x) {
                          DMFloatFloor core(8, 23);
                          std::vector<vorsk::Signal*> os;
                          vorsk::FunctionGenerationOptions options;
                          core.decomposeKernel(os, x, nullptr, options);
                        }),
            {kDouble}, {kDouble}, coreOptions(true, false));
      },
      ::testing::ExitedWithCode(100), "Internal Error: .*DMFloatFloor: the input is not an IEEE number of the core's format");
}

// ================================================================ VHDL in GHDL

class FPIntegralGhdl : public ::testing::TestWithParam<GhdlRow> {};

TEST_P(FPIntegralGhdl, BenchPasses) { checkGhdlRow(GetParam(), 61); }

INSTANTIATE_TEST_SUITE_P(
    Cores, FPIntegralGhdl,
    ::testing::Values(GhdlRow{"Floor_8_23", [] { return new DMFloatFloor(); }, {kSingle}, kSingle, coreOptions(true, false)},
                      GhdlRow{"Rint_to_fplib_8_23", [] { return new DMFloatRint(); }, {kSingle}, Format::fplib(8, 23),
                              coreOptions(true, false)}),
    [](const ::testing::TestParamInfo<GhdlRow>& info) { return info.param.name; });

} // namespace
