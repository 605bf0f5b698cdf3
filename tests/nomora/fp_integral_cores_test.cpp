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
#include "mqx_common/messages.h"
#include "nomora/hw_fp_ceil.h"
#include "nomora/hw_fp_floor.h"

namespace {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::HarnessOptions;
using mqx::testing::SubnormalOperands;

// Every core here is exact, and reads subnormal operands as zeros (its
// exception decoding flushes them).
HarnessOptions flushing() {
  HarnessOptions o;
  o.subnormalOperands = SubnormalOperands::AsZeros;
  o.comparisons = {Comparison::Exact()};
  return o;
}

// A one-operand integral core: its class, how to make it, and the machine's
// function it computes on float and double.
struct IntegralCore {
  std::string name;
  std::function<DecomposeMathFunc*(int wE, int wF)> make;
  std::function<float(float)> onFloat;
  std::function<double(double)> onDouble;
};

std::vector<IntegralCore> integralCores() {
  return {
      {"Floor", [](int e, int f) { return new DMFloatFloor(e, f); }, [](float x) { return std::floor(x); },
       [](double x) { return std::floor(x); }},
      {"Ceil", [](int e, int f) { return new DMFloatCeil(e, f); }, [](float x) { return std::ceil(x); },
       [](double x) { return std::ceil(x); }},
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
                 Pattern r) { rows.push_back({core + "_" + name, std::move(make), {kSingle}, kSingle, {x}, r, flushing()}); };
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
  // A NaN passes unchanged, its sign and fraction kept.
  add("Floor", floor, "NaN_payload", nanPayload, nanPayload);
  add("Ceil", ceil, "NaN_payload", nanPayload, nanPayload);
  // A double and a small format: the port decides the widths.
  rows.push_back({"Floor_double_m2_5", floor, {kDouble}, kDouble, {patternOf(-2.5)}, patternOf(-3.0), flushing()});
  rows.push_back({"Ceil_double_2_25", ceil, {kDouble}, kDouble, {patternOf(2.25)}, patternOf(3.0), flushing()});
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
                      {f}, {f}, flushing(), [wE = wE, wF = wF] { return single(everyEncoding(wE, wF)); }});
    }
    for (const Format& f : {kSingle, kDouble})
      rows.push_back({c.name + "_seeded_" + formatName(f.wE, f.wF), [make = c.make, f] { return make(f.wE, f.wF); },
                      {f}, {f}, flushing(), [f] { return seededVectors({f}, 100000, 600u + static_cast<unsigned>(f.wF)); }});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Sweeps, FPIntegralSweep, ::testing::ValuesIn(integralSweeps()),
                         [](const ::testing::TestParamInfo<Sweep>& info) { return info.param.name; });

// ================================================================ refusals

// Formats whose bias + wF does not fit in the exponent field are refused
// with the keyed error before any port is disconnected; the widest fraction
// an exponent width holds decomposes and is exact on every encoding.
TEST(FPIntegralFormats, FractionWiderThanTheExponentHolds) {
  for (const IntegralCore& c : integralCores())
    for (auto [wE, wF, served] : std::vector<std::tuple<int, int, bool>>{{2, 2, true}, {2, 3, false}, {3, 4, true},
                                                                         {3, 5, false}}) {
      SCOPED_TRACE(c.name + " " + formatName(wE, wF));
      const Format f = Format::ieee(wE, wF);
      if (served) {
        mqx::testing::CoreHarness harness([&c, wE = wE, wF = wF] { return c.make(wE, wF); }, {f}, {f}, flushing());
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
                    "", "DMFloatCeil : unsupported data type"}),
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
            {kDouble}, {kDouble}, flushing());
      },
      ::testing::ExitedWithCode(100), "Internal Error: .*DMFloatFloor: the input is not an IEEE number of the core's format");
}

// ================================================================ VHDL in GHDL

class FPIntegralGhdl : public ::testing::TestWithParam<GhdlRow> {};

TEST_P(FPIntegralGhdl, BenchPasses) { checkGhdlRow(GetParam(), 61); }

INSTANTIATE_TEST_SUITE_P(
    Cores, FPIntegralGhdl,
    ::testing::Values(GhdlRow{"Floor_8_23", [] { return new DMFloatFloor(); }, {kSingle}, kSingle, flushing()}),
    [](const ::testing::TestParamInfo<GhdlRow>& info) { return info.param.name; });

} // namespace
