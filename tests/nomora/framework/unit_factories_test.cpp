// The unit factories, each driven through the generation layer's protocol
// on a typed kit block by the factory the registry binds to the block's
// type: what each reads from the block and its record, which core it builds
// with which arguments, and how the unit's ports map to the block. One table
// per family of factories.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "all_cores.h"
#include "factory_support.h"
#include "mqx_common/messages.h"
#include "nomora/framework/unit_factories.h"
#include "vorsk/block.h"
#include "vorsk/generator_types.h"
#include "vorsk/key_constants.h"

namespace {

using nomora_test::FactoryBench;
using nomora_test::MapExpect;
using nomora_test::Pin;
using nomora_test::UnitExpect;
using nomora_test::doublePrecision;
using nomora_test::sfix;
using nomora_test::single;
using nomora_test::ufix;
using Param = std::pair<const vorsk::StaticString*, vorsk::PureValueRef>;

// One block run through its factory.
struct Case {
  // Label of the case. It goes into the scoped trace and to expectUnit, so it should tell the case
  // apart from its neighbours in a table.
  std::string what;
  // Used twice: the block is created with this type, and the same key selects the factory that
  // runs on it.
  const vorsk::StaticString* type;
  std::vector<Pin> ports;
  std::vector<Pin> wires;
  // Set on the block before the run. A parameter that is to count as absent is left out of this
  // list rather than given an empty value.
  std::vector<Param> params;
  UnitExpect expect;
  // Further checks of the record the unit was built from.
  std::function<void(const FuncUnitInfo&)> record = {};
  // State of the record before the factory sees it. A case puts unusual values here to show which
  // fields the run overwrites, which it keeps, and which ones end up as core arguments.
  FuncUnitInfo preset = FuncUnitInfo();
  // Without a value the float setting follows the block's ports; true or false forces it, whatever
  // the ports are.
  std::optional<bool> isFloat = std::nullopt;
  // With true, the method and integer parameters given in preset are the ones the core is built
  // from. Otherwise the layer fills them from the block's type and ports, and a preset such as
  // comparison kind 9 would not reach the core.
  bool keepPresetMethod = false;
};

// Runs every case on a block of its own and checks the unit.
void runCases(FactoryBench& bench, const std::vector<Case>& cases) {
  // Numbers the blocks b0, b1 and so on. The count starts again with each call, so names are
  // distinct within one table only.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vorsk::Block* b = bench.block("b" + std::to_string(n++), *c.type, c.ports, c.wires);
    for (const auto& [key, value] : c.params) b->setParam(*key, value);
    const mqx::testing::FactoryRun run = bench.run(*c.type, *b, c.preset, c.isFloat, c.keepPresetMethod);
    nomora_test::expectUnit(bench, run, c.expect, c.what);
    // Runs last because it looks at the record as the run left it, not at the preset. The test for
    // an empty function is needed, since calling an empty std::function throws.
    if (c.record) c.record(run.info);
  }
}

// Numbers the names from 0: pins("i", 3, t) gives i0, i1 and i2, all of the same type. A count of
// 0 gives an empty list.
std::vector<Pin> pins(const char* stem, int count, const vorsk::NumTypeSpec& type) {
  std::vector<Pin> all;
  for (int i = 0; i < count; ++i) all.push_back({stem + std::to_string(i), type});
  return all;
}

// The record's fixed-point types, as (width, fraction, signed).
void expectFixedTypes(const FuncUnitInfo& info, const std::vector<std::tuple<int, int, bool>>& formats) {
  // A fatal check, because the loop indexes info.fixedTypes by the length of formats and would
  // read past its end if the record held fewer. It leaves only this helper; the calling test goes
  // on.
  ASSERT_EQ(info.fixedTypes.size(), formats.size());
  for (std::size_t i = 0; i < formats.size(); ++i) {
    // The width is the whole word, so a pin of ufix(2, 14) is expected as width 16 with fraction
    // 14.
    EXPECT_EQ(info.fixedTypes[i]->width(), std::get<0>(formats[i])) << "type " << i;
    EXPECT_EQ(info.fixedTypes[i]->fraction(), std::get<1>(formats[i])) << "type " << i;
    EXPECT_EQ(info.fixedTypes[i]->sign(), std::get<2>(formats[i])) << "type " << i;
  }
}

// A record preset with the method and integer parameters.
FuncUnitInfo withIntParams(int method, std::vector<std::int32_t> intParams) {
  // Fields other than these two keep their defaults. Cases that use this helper also set
  // keepPresetMethod, so that the values survive until the core is built.
  FuncUnitInfo info;
  info.method = method;
  info.intParams = std::move(intParams);
  return info;
}

// Adapts a maker without arguments to the signature UnitExpect takes, for cores whose arguments
// don't depend on the record. Cores built on the record's fixed-point types can't use it, as those
// types exist only after the run; they take a lambda on the record instead. C must be written out
// when a lambda is passed, since it can't be deduced from one.
template <class C> std::function<DecomposeMathFunc*(const FuncUnitInfo&)> made(std::function<C*()> make) {
  // The maker is captured by value, so the returned function can outlive the argument it was made
  // from.
  return [make](const FuncUnitInfo&) { return make(); };
}

// ---------------------------------------------------------------- plain float factories

// The factories that build a float core from the widths alone, with the
// further arguments each core takes, and their unit counts.
TEST(NomoraUnitFactories, PlainFloatFactoriesBuildTheirCoreAtTheBlocksWidths) {
  FactoryBench bench;
  struct Plain {
    const vorsk::StaticString* type;
    // Name of the core class the unit is expected to hold, checked besides the arguments given by
    // build.
    std::string core;
    std::function<DecomposeMathFunc*()> build;
    // Number of unit inputs expected, and also the number of ports the block is given. Rows that
    // say nothing have one input and one output.
    int inputs = 1;
    int outputs = 1;
  };
  const SubnormalSupport model = SUBNORM_FROM_MODEL;
  // The expected arguments are the 11 and 52 of the double-precision pins, so a core built at
  // single widths would not match. Three rows stand out: DMFloatAbs takes no widths at all, and
  // the minimum and maximum blocks share DMFloatMinMax and differ only in its third argument,
  // false for the minimum and true for the maximum.
  const std::vector<Plain> plain{
      {&vorsk::A_ASIN_BLOCK, "DMFloatArcSinX", [] { return new DMFloatArcSinX(11, 52); }},
      {&vorsk::A_ACOS_BLOCK, "DMFloatArcCosX", [] { return new DMFloatArcCosX(11, 52); }},
      {&vorsk::A_EXP_BLOCK, "DMFloatExpE", [] { return new DMFloatExpE(11, 52, true); }},
      {&vorsk::A_LOG_BLOCK, "DMFloatLoge", [] { return new DMFloatLoge(11, 52, true); }},
      {&vorsk::A_TAN_BLOCK, "DMFloatTanX", [=] { return new DMFloatTanX(11, 52, model); }},
      {&vorsk::A_ATAN_BLOCK, "DMFloatArcTanX", [] { return new DMFloatArcTanX(11, 52); }},
      {&vorsk::A_ILOGB_BLOCK, "DMFloatILogB", [] { return new DMFloatILogB(11, 52); }},
      {&vorsk::A_COT_BLOCK, "DMFloatCotX", [] { return new DMFloatCotX(11, 52); }},
      {&vorsk::A_TANPIX_BLOCK, "DMFloatTanPiX", [] { return new DMFloatTanPiX(11, 52); }},
      {&vorsk::A_COTPIX_BLOCK, "DMFloatCotPiX", [] { return new DMFloatCotPiX(11, 52); }},
      {&vorsk::A_ARCCOSPI_BLOCK, "DMFloatArcCosPi", [] { return new DMFloatArcCosPi(11, 52); }},
      {&vorsk::A_ARCSINPI_BLOCK, "DMFloatArcSinPi", [] { return new DMFloatArcSinPi(11, 52); }},
      {&vorsk::A_ARCTANPI_BLOCK, "DMFloatArcTanPi", [] { return new DMFloatArcTanPi(11, 52); }},
      {&vorsk::A_CUBEROOT_BLOCK, "DMFloatCbrt", [] { return new DMFloatCbrt(11, 52); }},
      {&vorsk::A_RINT_BLOCK, "DMFloatRint", [] { return new DMFloatRint(11, 52); }},
      {&vorsk::A_ROUND_BLOCK, "DMFloatRound", [] { return new DMFloatRound(11, 52); }},
      {&vorsk::A_FLOOR_BLOCK, "DMFloatFloor", [] { return new DMFloatFloor(11, 52); }},
      {&vorsk::A_CEIL_BLOCK, "DMFloatCeil", [] { return new DMFloatCeil(11, 52); }},
      {&vorsk::A_EXP2_BLOCK, "DMFloatExp2", [] { return new DMFloatExp2(11, 52); }},
      {&vorsk::A_EXP10_BLOCK, "DMFloatExp10", [] { return new DMFloatExp10(11, 52); }},
      {&vorsk::A_LOG2_BLOCK, "DMFloatLog2", [] { return new DMFloatLog2(11, 52); }},
      {&vorsk::A_LOG10_BLOCK, "DMFloatLog10", [] { return new DMFloatLog10(11, 52); }},
      {&vorsk::A_EXPM1_BLOCK, "DMFloatExpEM1", [] { return new DMFloatExpEM1(11, 52); }},
      {&vorsk::A_LOG1P_BLOCK, "DMFloatLoge1px", [=] { return new DMFloatLoge1px(11, 52, model); }},
      {&vorsk::A_FRAC_BLOCK, "DMFloatFrac", [] { return new DMFloatFrac(11, 52); }},
      {&vorsk::A_HYPOT_BLOCK, "DMFloatHypot", [] { return new DMFloatHypot(11, 52); }, 2},
      {&vorsk::A_HYPOT3D_BLOCK, "DMFloatHypot3d", [] { return new DMFloatHypot3d(11, 52); }, 3},
      {&vorsk::A_ARCTAN2_BLOCK, "DMFloatArcTan2", [=] { return new DMFloatArcTan2(11, 52, model); }, 2},
      {&vorsk::A_DIM_BLOCK, "DMFloatDim", [] { return new DMFloatDim(11, 52); }, 2},
      {&vorsk::A_SINCOSFUSED_BLOCK, "DMFloatSinCosX", [=] { return new DMFloatSinCosX(11, 52, model); }, 1, 2},
      {&vorsk::A_MOD_BLOCK, "DMFloatMod", [] { return new DMFloatMod(11, 52); }, 2},
      {&vorsk::A_MAGMIN_BLOCK, "DMFloatMagMin", [] { return new DMFloatMagMin(11, 52); }, 2},
      {&vorsk::A_MAGMAX_BLOCK, "DMFloatMagMax", [] { return new DMFloatMagMax(11, 52); }, 2},
      {&vorsk::A_POW_BLOCK, "DMFloatPow", [=] { return new DMFloatPow(11, 52, model); }, 2},
      {&vorsk::A_POWR_BLOCK, "DMFloatPowr", [=] { return new DMFloatPowr(11, 52, model); }, 2},
      {&vorsk::A_POWN_BLOCK, "DMFloatPown", [=] { return new DMFloatPown(11, 52, model); }, 2},
      {&vorsk::A_MULT_POW2_BLOCK, "DMFloatLdExp", [] { return new DMFloatLdExp(11, 52, 1, 8); }, 2},
      {&vorsk::A_ABS_BLOCK, "DMFloatAbs", [] { return new DMFloatAbs(); }},
      {&vorsk::A_MIN_BLOCK, "DMFloatMinMax", [] { return new DMFloatMinMax(11, 52, false, false); }, 2},
      {&vorsk::A_MAX_BLOCK, "DMFloatMinMax", [] { return new DMFloatMinMax(11, 52, true, false); }, 2},
  };
  std::vector<Case> cases;
  for (const Plain& p : plain) {
    // The same counts make the block's pins and the unit's expected inputs and outputs. A row for
    // two inputs and one output, such as the hypotenuse, gets ports i0 and i1 and wire o0.
    Case c{p.type->getString(), p.type, pins("i", p.inputs, doublePrecision()), pins("o", p.outputs, doublePrecision()),
           {}, UnitExpect{p.core, made(p.build), p.inputs, p.outputs}};
    // Parameters that other factories read change nothing here.
    c.params = {{&vorsk::A_FLOAT_ROUNDING, vorsk::A_FAITHFUL_ROUNDING}, {&vorsk::A_MATH_METHOD, bench.num(2)}};
    cases.push_back(c);
  }
  runCases(bench, cases);
}

// ---------------------------------------------------------------- float/fixed factories

// Square root, reciprocal and inverse square root: the float core when
// m_isFloat is set (from the block's first port or forced), else the
// fixed-point core of the first two fixed-point types with the interval flag
// and method of the block; the rounding choice always reaches the record.
TEST(NomoraUnitFactories, FloatFixedFactoriesFollowTheFloatSetting) {
  // Each case states the same three things: which of the two core families is chosen, the
  // arguments it gets, and what the record holds afterwards. The fixed-point expectations take
  // their types from the finished record, so the core and the reference share the same type
  // objects.
  FactoryBench bench;
  const vorsk::PureValueRef faithful(vorsk::A_FAITHFUL_ROUNDING), yes(vorsk::A_TRUE), no(vorsk::A_FALSE);
  const std::vector<Pin> floatIn{{"i0", single()}}, floatOut{{"out", single()}};
  const std::vector<Pin> fixedIn{{"i0", ufix(2, 14)}}, fixedOut{{"out", ufix(1, 15)}};
  // Input first, then output: ufix(2, 14) gives (16, 14) and ufix(1, 15) gives (16, 15). Both are
  // 16 bits wide, so only the fraction shows whether the order is right.
  auto fixedTypes = [](const FuncUnitInfo& info) { expectFixedTypes(info, {{16, 14, false}, {16, 15, false}}); };
  // Builds a record check that tests the rounding and then, if one is given, a further check. This
  // lets the fixed-point cases test rounding and types together.
  auto rounding = [](int expected, std::function<void(const FuncUnitInfo&)> more = {}) {
    return [expected, more](const FuncUnitInfo& info) {
      EXPECT_EQ(info.rounding, expected);
      if (more) more(info);
    };
  };
  const auto sqrt = &vorsk::A_SQRT_BLOCK;
  const auto recip = &vorsk::A_RECIPROCAL_BLOCK;
  const auto rsqrt = &vorsk::A_RECIP_SQRT_BLOCK;
  FuncUnitInfo presetMethod;
  // Differs from the 0 that the core gets in the forced fixed case, where neither block nor preset
  // names a method. A 1 in the core can therefore only come from this record.
  presetMethod.method = 1;
  // Widths 5 and 10 belong to neither the fixed-point ports of the case nor the 8 and 23 of the
  // other float cases. Finding them in the core shows that forcing float leaves the record's
  // widths in place.
  FuncUnitInfo presetWidths;
  presetWidths.wE = 5;
  presetWidths.wF = 10;
  // DMFloatInverseSqrt has no rounding argument, so there the choice shows in the record alone. In
  // the forced fixed case the fixed-point types come from the two ports, i0 giving (16, 14) and i1
  // giving (16, 15); the float wire adds none. The core then takes the second port's type where it
  // would otherwise take the output's.
  std::vector<Case> cases{
      // Float blocks.
      {"sqrt float", sqrt, floatIn, floatOut, {}, {"DMFloatSqrt", made<DMFloatSqrt>([] { return new DMFloatSqrt(8, 23, true); })},
       rounding(1)},
      {"sqrt float faithful", sqrt, floatIn, floatOut, {{&vorsk::A_FLOAT_ROUNDING, faithful}},
       {"DMFloatSqrt", made<DMFloatSqrt>([] { return new DMFloatSqrt(8, 23, false); })}, rounding(0)},
      {"reciprocal float", recip, floatIn, floatOut, {},
       {"DMFloatInverse", made<DMFloatInverse>([] { return new DMFloatInverse(8, 23, true, SUBNORM_FROM_MODEL); })},
       rounding(1)},
      {"reciprocal float faithful", recip, floatIn, floatOut, {{&vorsk::A_FLOAT_ROUNDING, faithful}},
       {"DMFloatInverse", made<DMFloatInverse>([] { return new DMFloatInverse(8, 23, false, SUBNORM_FROM_MODEL); })},
       rounding(0)},
      {"inverse sqrt float faithful", rsqrt, floatIn, floatOut, {{&vorsk::A_FLOAT_ROUNDING, faithful}},
       {"DMFloatInverseSqrt", made<DMFloatInverseSqrt>([] { return new DMFloatInverseSqrt(8, 23); })}, rounding(0)},
      // Forced float over fixed-point ports: the widths come from the record.
      {"sqrt forced float", sqrt, fixedIn, fixedOut, {},
       {"DMFloatSqrt", made<DMFloatSqrt>([] { return new DMFloatSqrt(5, 10, true); })}, rounding(1), presetWidths,
       true},
      // Fixed-point blocks: interval flag and method from the block, the
      // rounding choice in the record only.
      {"sqrt fixed", sqrt, fixedIn, fixedOut,
       {{&vorsk::A_MATH_INPUT_INTERVAL_1TO2, yes}, {&vorsk::A_MATH_METHOD, bench.num(2)},
        {&vorsk::A_FLOAT_ROUNDING, faithful}},
       {"DMFxPSQRT", [](const FuncUnitInfo& i) { return new DMFxPSQRT(i.fixedTypes[0], i.fixedTypes[1], true, 2); }},
       rounding(0, fixedTypes)},
      {"reciprocal fixed", recip, fixedIn, fixedOut,
       {{&vorsk::A_MATH_INPUT_INTERVAL_1TO2, yes}, {&vorsk::A_MATH_METHOD, bench.num(1)}},
       {"DMFxPReciprocal",
        [](const FuncUnitInfo& i) { return new DMFxPReciprocal(i.fixedTypes[0], i.fixedTypes[1], true, 1, 0); }},
       rounding(1, fixedTypes)},
      {"inverse sqrt fixed", rsqrt, fixedIn, fixedOut,
       {{&vorsk::A_MATH_INPUT_INTERVAL_1TO2, no}, {&vorsk::A_MATH_METHOD, bench.num(0)}},
       {"DMFxPInvSQRT",
        [](const FuncUnitInfo& i) { return new DMFxPInvSQRT(i.fixedTypes[0], i.fixedTypes[1], false, 0); }},
       rounding(1, fixedTypes)},
      // Forced fixed over a block whose float wire comes after the fixed
      // types.
      {"sqrt forced fixed", sqrt, {{"i0", ufix(2, 14)}, {"i1", ufix(1, 15)}}, floatOut, {},
       {"DMFxPSQRT", [](const FuncUnitInfo& i) { return new DMFxPSQRT(i.fixedTypes[0], i.fixedTypes[1], false, 0); }},
       fixedTypes, FuncUnitInfo(), false},
      // An interval flag other than "true" is false; without a method the
      // record's stays (a method that is not a whole number is refused,
      // UnreadableParametersAreRefusedNamingBlockAndParameter).
      {"interval flag as a number", sqrt, fixedIn, fixedOut,
       {{&vorsk::A_MATH_INPUT_INTERVAL_1TO2, bench.num(1)}},
       {"DMFxPSQRT", [](const FuncUnitInfo& i) { return new DMFxPSQRT(i.fixedTypes[0], i.fixedTypes[1], false, 1); }},
       fixedTypes, presetMethod},
      {"interval flag as other text, no method", recip, fixedIn, fixedOut,
       {{&vorsk::A_MATH_INPUT_INTERVAL_1TO2, bench.str("yes")}},
       {"DMFxPReciprocal",
        [](const FuncUnitInfo& i) { return new DMFxPReciprocal(i.fixedTypes[0], i.fixedTypes[1], false, 1, 0); }},
       fixedTypes, presetMethod},
  };
  runCases(bench, cases);
}

// ---------------------------------------------------------------- rounding

// readRoundingMode: 1 unless the block says "faithfulRounding"; the divider,
// inverse and square root take rounding == 1, the add/subtract unit
// (rounding == 0) == m_passFaithful.
TEST(NomoraUnitFactories, TheRoundingChoiceReachesEachRoundingCore) {
  FactoryBench bench;
  struct Choice {
    const char* what;
    // An invalid reference, as in the "absent" row, means that the parameter is not set on the
    // block at all.
    vorsk::PureValueRef value;
    int rounding;
  };
  // Only the faithful key yields 0. The last row matters because a number 0 looks like the
  // record's own code for faithful rounding, yet it has to give 1 like any other unknown value.
  const std::vector<Choice> choices{
      {"absent", vorsk::PureValueRef(), 1},
      {"correct", vorsk::A_CORRECT_ROUNDING, 1},
      {"faithful", vorsk::A_FAITHFUL_ROUNDING, 0},
      {"other text", bench.str("roundToZero"), 1},
      {"a number", bench.num(0), 1},
  };
  // The cast is to a reference, so it throws std::bad_cast if the registry binds another factory
  // class to this type. The reference is kept because the flag is changed further down, on the
  // same object that the bench runs.
  auto& addSub = dynamic_cast<CVarPrecIn2Out2RoundFactory<DMFloatFusedAddSub>&>(bench.factory(vorsk::A_ADDSUBFUSED_BLOCK));
  // The expectations in the loop are worked out for a set flag, so the test stops here if the
  // factory starts with another value.
  ASSERT_TRUE(addSub.m_passFaithful);
  std::vector<Case> cases;
  const std::vector<Pin> one = pins("i", 1, single()), two = pins("i", 2, single());
  for (const Choice& c : choices) {
    std::vector<Param> params;
    if (c.value.valid()) params.push_back({&vorsk::A_FLOAT_ROUNDING, c.value});
    // The record's number turned into the flag the cores take. The divider, inverse and square
    // root get it as it is; the add/subtract core gets the opposite.
    const bool correct = c.rounding == 1;
    // The value is copied into the lambda, as the check runs in runCases, after this pass of the
    // loop has ended.
    auto record = [rounding = c.rounding](const FuncUnitInfo& info) { EXPECT_EQ(info.rounding, rounding); };
    // A preset of 0 shows that the absent and unknown values set 1.
    FuncUnitInfo preset;
    preset.rounding = 0;
    cases.push_back({std::string("divider ") + c.what, &vorsk::A_DIVIDE_BLOCK, two, pins("o", 1, single()), params,
                     {"DMFloatDiv",
                      [correct](const FuncUnitInfo&) { return new DMFloatDiv(8, 23, correct, 0, SUBNORM_FROM_MODEL); }, 2},
                     record, preset});
    cases.push_back({std::string("inverse ") + c.what, &vorsk::A_RECIPROCAL_BLOCK, one, pins("o", 1, single()), params,
                     {"DMFloatInverse",
                      [correct](const FuncUnitInfo&) { return new DMFloatInverse(8, 23, correct, SUBNORM_FROM_MODEL); }},
                     record, preset});
    cases.push_back({std::string("square root ") + c.what, &vorsk::A_SQRT_BLOCK, one, pins("o", 1, single()), params,
                     {"DMFloatSqrt", [correct](const FuncUnitInfo&) { return new DMFloatSqrt(8, 23, correct); }},
                     record, preset});
    // With the flag set, faithful rounding gives (0 == 0) == true, which is true, and correct
    // rounding gives (1 == 0) == true, which is false. That is !correct in both cases.
    cases.push_back({std::string("add/subtract ") + c.what, &vorsk::A_ADDSUBFUSED_BLOCK, two, pins("o", 2, single()),
                     params,
                     {"DMFloatFusedAddSub",
                      [correct](const FuncUnitInfo&) { return new DMFloatFusedAddSub(8, 23, !correct); }, 2, 2},
                     record, preset});
  }
  runCases(bench, cases);

  // With m_passFaithful clear the add/subtract unit's flag reverses.
  addSub.m_passFaithful = false;
  // Now faithful rounding gives (0 == 0) == false, which is false, and correct rounding gives (1
  // == 0) == false, which is true: the two results swap.
  runCases(
      bench, {{"add/subtract reversed, faithful", &vorsk::A_ADDSUBFUSED_BLOCK, two, pins("o", 2, single()),
               {{&vorsk::A_FLOAT_ROUNDING, vorsk::A_FAITHFUL_ROUNDING}},
               {"DMFloatFusedAddSub", [](const FuncUnitInfo&) { return new DMFloatFusedAddSub(8, 23, false); }, 2, 2}},
              {"add/subtract reversed, correct", &vorsk::A_ADDSUBFUSED_BLOCK, two, pins("o", 2, single()), {},
               {"DMFloatFusedAddSub", [](const FuncUnitInfo&) { return new DMFloatFusedAddSub(8, 23, true); }, 2, 2}}});
  // The flag lives in the factory and not in the block or record, so it would carry over to later
  // runs on this bench if it were not set back.
  addSub.m_passFaithful = true;

  // The fixed-point divider of the three fixed-point types, the rounding
  // choice only in the record.
  runCases(bench, {{"divider fixed", &vorsk::A_DIVIDE_BLOCK, {{"i0", sfix(8, 8)}, {"i1", sfix(4, 8)}},
                    {{"out", sfix(12, 12)}}, {{&vorsk::A_FLOAT_ROUNDING, vorsk::A_FAITHFUL_ROUNDING}},
                    {"DMFxPDiv",
                     [](const FuncUnitInfo& i) {
                       // The order is that of the pins: both inputs, then the output.
                       return new DMFxPDiv(i.fixedTypes[0], i.fixedTypes[1], i.fixedTypes[2]);
                     },
                     2},
                    [](const FuncUnitInfo& info) {
                      // DMFxPDiv takes no rounding argument, so the record is the one place where
                      // the choice can be seen.
                      EXPECT_EQ(info.rounding, 0);
                      // Three different widths make a swap visible: sfix(8, 8) is 16 bits, sfix(4,
                      // 8) is 12 and sfix(12, 12) is 24.
                      expectFixedTypes(info, {{16, 8, true}, {12, 8, true}, {24, 12, true}});
                    }}});
}

TEST(NomoraUnitFactories, ReadRoundingModeResetsTheRecordToCorrectRounding) {
  FactoryBench bench;
  // No ports or wires are needed, because the function is called directly and works on the block's
  // parameters alone.
  vorsk::Block* b = bench.block("r", vorsk::A_SQRT_BLOCK, {}, {});
  FuncUnitInfo info;
  // Starts from 0 so that the expected 1 proves a write. If an absent parameter left the field
  // alone, 0 would remain.
  info.rounding = 0;
  readRoundingMode(info, *b);
  EXPECT_EQ(info.rounding, 1);
  b->setParam(vorsk::A_FLOAT_ROUNDING, vorsk::A_FAITHFUL_ROUNDING);
  readRoundingMode(info, *b);
  EXPECT_EQ(info.rounding, 0);
  // The text made anew is the same interned value as the key constant's.
  b->setParam(vorsk::A_FLOAT_ROUNDING, bench.str("faithfulRounding"));
  // The step before left 0 here. Without this reset the next check would pass even if the new text
  // were not recognised.
  info.rounding = 1;
  readRoundingMode(info, *b);
  EXPECT_EQ(info.rounding, 0);
  b->setParam(vorsk::A_FLOAT_ROUNDING, vorsk::A_CORRECT_ROUNDING);
  // The record still holds the 0 of the step before, so a 1 afterwards shows that the key for
  // correct rounding is written too.
  readRoundingMode(info, *b);
  EXPECT_EQ(info.rounding, 1);
}

// ---------------------------------------------------------------- trigonometric range reduction

// sin x and cos x are built without argument reduction exactly when the
// block's "trigRangeReduction" is "false"; setupParam appends the choice to
// intParams and create reads element 0.
TEST(NomoraUnitFactories, RangeReductionFollowsTheFirstElementOfIntParams) {
  FactoryBench bench;
  struct Choice {
    const char* what;
    vorsk::PureValueRef value;
    // The elements of intParams before the run; the member after it holds the elements expected
    // afterwards. Since the choice is appended, the second list is the first with one element
    // more.
    std::vector<std::int32_t> preset;
    std::vector<std::int32_t> intParams;
  };
  // Only the key for false gives 0; a text such as "off" or the number 0 keeps the reduction. In
  // the last two rows the old element wins: {1} becomes {1, 0} and the core still reduces, while
  // {0} becomes {0, 1} and the core still does not.
  const std::vector<Choice> choices{
      {"absent", vorsk::PureValueRef(), {}, {1}},
      {"false", vorsk::A_FALSE, {}, {0}},
      {"true", vorsk::A_TRUE, {}, {1}},
      {"other text", bench.str("off"), {}, {1}},
      {"a number", bench.num(0), {}, {1}},
      // A record that passed setupParam before: element 0 counts.
      {"false after a reduced pass", vorsk::A_FALSE, {1}, {1, 0}},
      {"absent after an unreduced pass", vorsk::PureValueRef(), {0}, {0, 1}},
  };
  std::vector<Case> cases;
  for (const Choice& c : choices) {
    std::vector<Param> params;
    if (c.value.valid()) params.push_back({&vorsk::A_TRIG_RANGE_REDUCTION, c.value});
    FuncUnitInfo preset;
    preset.intParams = c.preset;
    // Taken from the front of the expected list and not from the parameter, because these disagree
    // when the record already held an element. The sense is reversed as well: a stored 0 means
    // true for the core's flag.
    const bool unreduced = c.intParams.front() == 0;
    auto record = [expected = c.intParams](const FuncUnitInfo& info) { EXPECT_EQ(info.intParams, expected); };
    cases.push_back({std::string("sin ") + c.what, &vorsk::A_SIN_BLOCK, pins("i", 1, single()), pins("o", 1, single()),
                     params,
                     {"DMFloatSinX", [unreduced](const FuncUnitInfo&) { return new DMFloatSinX(8, 23, unreduced, false); }},
                     record, preset});
    cases.push_back({std::string("cos ") + c.what, &vorsk::A_COS_BLOCK, pins("i", 1, single()), pins("o", 1, single()),
                     params,
                     {"DMFloatCosX", [unreduced](const FuncUnitInfo&) { return new DMFloatCosX(8, 23, unreduced, false); }},
                     record, preset});
  }
  runCases(bench, cases);

  // setupParam run twice on one record: two elements, the first counts.
  vorsk::Block* b = bench.block("twice", vorsk::A_SIN_BLOCK, pins("i", 1, single()), pins("o", 1, single()));
  b->setParam(vorsk::A_TRIG_RANGE_REDUCTION, vorsk::A_FALSE);
  auto& sin = bench.factory(vorsk::A_SIN_BLOCK);
  FuncUnitInfo info;
  // The factory's methods are called one by one here, without the bench's run, so the widths for
  // the core are written into the record by hand.
  info.wE = 8;
  info.wF = 23;
  // Comes before setupParam and create, as in the protocol. The factory gets its block here; the
  // restriction at the end of the file names a block path that create is not given.
  sin.initParam(*b, false);
  sin.setupParam(info, *b);
  // Changing the parameter between the passes makes the two appended elements differ, so the list
  // shows their order: 0 from the first pass, then 1.
  b->setParam(vorsk::A_TRIG_RANGE_REDUCTION, vorsk::A_TRUE);
  sin.setupParam(info, *b);
  EXPECT_EQ(info.intParams, (std::vector<std::int32_t>{0, 1}));
  CMathFunc* unit = sin.create(&bench.model, "twice", info);
  // Fatal, because the next line dereferences the result of the same cast.
  ASSERT_NE(dynamic_cast<DMFloatSinX*>(unit->GetCore()), nullptr);
  // True although the block's parameter now says "true": create looks at element 0, the 0 of the
  // first pass, and not at the block or the last element.
  EXPECT_TRUE(dynamic_cast<DMFloatSinX*>(unit->GetCore())->m_noRangeReduction);
}

// ---------------------------------------------------------------- sin/cos(pi x)

// The fixed-point sin(pi x) and cos(pi x): table width min(fraction bits of
// the input - 2, 10), the record's wA not consulted.
TEST(NomoraUnitFactories, SinCosPiTableWidthsFollowTheInputsFraction) {
  FactoryBench bench;
  struct Width {
    int fraction;
    int w;
  };
  std::vector<Case> cases;
  FuncUnitInfo presetWA;
  // The 7 equals none of the expected table widths 6, 9 and 10, so a core that took its width from
  // the record would not match.
  presetWA.wA = 7;
  // Fractions 8 and 11 lie below the cap: 8 - 2 = 6 and 11 - 2 = 9. At 12 the difference is
  // exactly 10, and at 16 it would be 14, which is cut to 10.
  for (const Width& width : std::vector<Width>{{8, 6}, {11, 9}, {12, 10}, {16, 10}})
    for (const auto& [type, select] :
         {std::pair{&vorsk::A_SINPIX_BLOCK, 1}, std::pair{&vorsk::A_COSPIX_BLOCK, 2}}) {
      // Copied into plain variables because a structured binding can't be captured by a lambda
      // before C++20. The select value becomes the core's last argument: 1 for sin, 2 for cos; the
      // fused unit of the next test passes 0 there.
      const int w = width.w, k = select;
      cases.push_back({type->getString() + " fraction " + std::to_string(width.fraction), type,
                       {{"i0", ufix(0, width.fraction)}}, {{"out", sfix(2, 16)}}, {},
                       {"DMFxPSinCosPiX",
                        [w, k](const FuncUnitInfo& i) { return new DMFxPSinCosPiX(i.fixedTypes[0], i.fixedTypes[1], w, k); }},
                       [fraction = width.fraction](const FuncUnitInfo& info) {
                         // An input of ufix(0, n) has no integer bits, so its width equals its
                         // fraction. The output sfix(2, 16) is 18 bits wide.
                         expectFixedTypes(info, {{fraction, fraction, false}, {18, 16, true}});
                         // The preset must still be there afterwards: the computed table width
                         // goes to the core and is not written back, unlike in the fused unit.
                         EXPECT_EQ(info.wA, 7);
                       },
                       presetWA});
    }
  // In the float form the core takes the block's widths alone, with no table width or select
  // value. One case is single and the other double precision, to show that the widths follow the
  // pins.
  cases.push_back({"sinPiX float", &vorsk::A_SINPIX_BLOCK, pins("i", 1, single()), pins("o", 1, single()), {},
                   {"DMFloatSinPiX", made<DMFloatSinPiX>([] { return new DMFloatSinPiX(8, 23); })}});
  cases.push_back({"cosPiX float", &vorsk::A_COSPIX_BLOCK, pins("i", 1, doublePrecision()),
                   pins("o", 1, doublePrecision()), {},
                   {"DMFloatCosPiX", made<DMFloatCosPiX>([] { return new DMFloatCosPiX(11, 52); })}});
  runCases(bench, cases);
}

// The fused sin/cos(pi x): "sincospiwa" when it is a number, else the
// record's wA, and when that is 0 or below the default (10 above 12 fraction
// bits of the input, else 6) written back into the record.
TEST(NomoraUnitFactories, FusedSinCosPiTakesOrDefaultsItsTableWidth) {
  FactoryBench bench;
  struct Width {
    const char* what;
    int fraction;
    // Left invalid to keep the parameter off the block, which is a different case from a parameter
    // of 0.
    vorsk::PureValueRef sincospiwa;
    int preset;
    // Expected in two places at once: as the core's table width and in the record after the run.
    int wA;
  };
  // A parameter that is present replaces the preset even when it is unusable itself. In the row
  // "zero", 0 overwrites the preset 7 and then becomes 10, since 16 fraction bits are above 12; in
  // the row "negative", -3 becomes 6, since 8 are not. The rows with 12 and 13 bits stand on
  // either side of that limit. A real such as 7.0 counts as a number because it is whole.
  const std::vector<Width> widths{
      {"absent, 12 fraction bits", 12, vorsk::PureValueRef(), 0, 6},
      {"absent, 13 fraction bits", 13, vorsk::PureValueRef(), 0, 10},
      {"absent, 8 fraction bits", 8, vorsk::PureValueRef(), 0, 6},
      {"absent, a preset width", 16, vorsk::PureValueRef(), 5, 5},
      {"given", 16, bench.num(8), 0, 8},
      {"given over a preset", 8, bench.num(9), 5, 9},
      {"given as a real", 8, bench.real(7.0), 0, 7},
      {"zero", 16, bench.num(0), 7, 10},
      {"negative", 8, bench.num(-3), 7, 6},
  };
  std::vector<Case> cases;
  for (const Width& width : widths) {
    std::vector<Param> params;
    if (width.sincospiwa.valid()) params.push_back({&vorsk::A_MATH_SINCOSPI_WA, width.sincospiwa});
    FuncUnitInfo preset;
    preset.wA = width.preset;
    const int wA = width.wA;
    // Both outputs have the same format and the core takes a single output type, fixedTypes[1].
    // The 0 as last argument asks for both functions.
    cases.push_back({width.what, &vorsk::A_SINCOSPIXFUSED_BLOCK, {{"i0", ufix(0, width.fraction)}},
                     {{"o0", sfix(2, 14)}, {"o1", sfix(2, 14)}}, params,
                     {"DMFxPSinCosPiX",
                      [wA](const FuncUnitInfo& i) { return new DMFxPSinCosPiX(i.fixedTypes[0], i.fixedTypes[1], wA, 0); },
                      1, 2},
                     [wA](const FuncUnitInfo& info) { EXPECT_EQ(info.wA, wA); }, preset});
  }
  // The parameter is read into the record before the float or fixed choice matters, so wA becomes
  // 8 although the float core has no use for it.
  cases.push_back({"float", &vorsk::A_SINCOSPIXFUSED_BLOCK, pins("i", 1, single()), pins("o", 2, single()),
                   {{&vorsk::A_MATH_SINCOSPI_WA, bench.num(8)}},
                   {"DMFloatSinCosPiX", made<DMFloatSinCosPiX>([] { return new DMFloatSinCosPiX(8, 23); }), 1, 2},
                   [](const FuncUnitInfo& info) { EXPECT_EQ(info.wA, 8); }});
  // The default belongs to the fixed-point form. Here wA has to stay 0 and must not turn into 6 or
  // 10.
  cases.push_back({"float leaves wA unset", &vorsk::A_SINCOSPIXFUSED_BLOCK, pins("i", 1, single()),
                   pins("o", 2, single()), {},
                   {"DMFloatSinCosPiX", made<DMFloatSinCosPiX>([] { return new DMFloatSinCosPiX(8, 23); }), 1, 2},
                   [](const FuncUnitInfo& info) { EXPECT_EQ(info.wA, 0); }});
  runCases(bench, cases);
}

// ---------------------------------------------------------------- comparisons and casts

// The comparison kind is the record's method: the four comparison blocks as
// the layer fills it, the other kinds through a preset.
TEST(NomoraUnitFactories, ComparisonsTakeTheirKindFromTheMethod) {
  FactoryBench bench;
  std::vector<Case> cases;
  // Pairs each block type with the number the layer puts into the record's method. The record
  // check below tests that number apart from the core's argument.
  for (const auto& [type, kind] : {std::pair{&vorsk::A_CMP_LT_BLOCK, -2}, std::pair{&vorsk::A_CMP_GE_BLOCK, 1},
                                   std::pair{&vorsk::A_CMP_EQ_BLOCK, 0}, std::pair{&vorsk::A_CMP_NE_BLOCK, 3}}) {
    const int k = kind;
    cases.push_back({type->getString(), type, pins("i", 2, single()), {{"out", ufix(1, 0)}}, {},
                     {"DMFloatCompare", [k](const FuncUnitInfo&) { return new DMFloatCompare(8, 23, k); }, 2},
                     [k](const FuncUnitInfo& info) { EXPECT_EQ(info.method, k); }});
  }
  // None of these kinds is the -2 that the layer gives a less-than block, so the presets must be
  // kept for them to arrive. The 9 shows that the factory passes the number on as it is, without
  // checking its range.
  for (int kind : {-1, 2, 9})
    cases.push_back({"preset kind " + std::to_string(kind), &vorsk::A_CMP_LT_BLOCK, pins("i", 2, doublePrecision()),
                     {{"out", ufix(1, 0)}}, {},
                     {"DMFloatCompare", [kind](const FuncUnitInfo&) { return new DMFloatCompare(11, 52, kind); }, 2},
                     {}, withIntParams(kind, {}), std::nullopt, true});
  runCases(bench, cases);
}

TEST(NomoraUnitFactories, CastsFollowTheirMethod) {
  FactoryBench bench;
  // What intParams means depends on the method. For method 1 it holds width, fraction and sign, so
  // sfix(4, 12) becomes 16, 12, 1; for the float-to-float form it holds the target's two widths,
  // and further elements such as the 99 are ignored. The preset rows differ from their output pins
  // on purpose: {20, 4, 0} against sfix(4, 12), and {5, 10} against double precision, which shows
  // that the core follows the record and not the wire.
  const std::vector<Case> cases{
      {"fixed to float", &vorsk::A_CAST_BLOCK, {{"i0", sfix(8, 0)}}, {{"out", single()}}, {},
       {"DMFxPToFP", made<DMFxPToFP>([] { return new DMFxPToFP(8, 23); })},
       [](const FuncUnitInfo& info) { EXPECT_EQ(info.method, 0); }},
      {"float to fixed", &vorsk::A_CAST_BLOCK, {{"i0", single()}}, {{"out", sfix(4, 12)}}, {},
       {"DMFPToFxP", made<DMFPToFxP>([] { return new DMFPToFxP(8, 23, 16, 12, 1, 1); })},
       [](const FuncUnitInfo& info) { EXPECT_EQ(info.method, 1); }},
      {"float to float", &vorsk::A_CAST_BLOCK, {{"i0", single()}}, {{"out", doublePrecision()}}, {},
       {"DMFPIEEEToFPIEEE", made<DMFPIEEEToFPIEEE>([] { return new DMFPIEEEToFPIEEE(8, 23, 11, 52); })},
       [](const FuncUnitInfo& info) { EXPECT_EQ(info.method, 2); }},
      // Methods the layer does not give: any value other than 0 and 1 is the
      // float-to-float conversion.
      {"method 5", &vorsk::A_CAST_BLOCK, {{"i0", single()}}, {{"out", doublePrecision()}}, {},
       {"DMFPIEEEToFPIEEE", made<DMFPIEEEToFPIEEE>([] { return new DMFPIEEEToFPIEEE(8, 23, 5, 10); })}, {},
       withIntParams(5, {5, 10}), std::nullopt, true},
      {"method -1", &vorsk::A_CAST_BLOCK, {{"i0", single()}}, {{"out", doublePrecision()}}, {},
       {"DMFPIEEEToFPIEEE", made<DMFPIEEEToFPIEEE>([] { return new DMFPIEEEToFPIEEE(8, 23, 11, 52); })}, {},
       withIntParams(-1, {11, 52, 99}), std::nullopt, true},
      {"method 1 preset", &vorsk::A_CAST_BLOCK, {{"i0", single()}}, {{"out", sfix(4, 12)}}, {},
       {"DMFPToFxP", made<DMFPToFxP>([] { return new DMFPToFxP(8, 23, 20, 4, 0, 1); })}, {}, withIntParams(1, {20, 4, 0}),
       std::nullopt, true},
      {"method 0 preset reads no parameter", &vorsk::A_CAST_BLOCK, {{"i0", sfix(8, 0)}}, {{"out", doublePrecision()}},
       {}, {"DMFxPToFP", made<DMFxPToFP>([] { return new DMFxPToFP(11, 52); })}, {}, withIntParams(0, {}), std::nullopt, true},
  };
  runCases(bench, cases);
}

// ---------------------------------------------------------------- adder trees and scalar products

// One unit input per block port; method above 0 selects the FPC form with
// method as its normalisation period, else the IEEE form.
TEST(NomoraUnitFactories, AdderTreesAndScalarProductsCountTheBlocksPorts) {
  FactoryBench bench;
  // The first integer parameter is the number of inputs and the second is handed on to the core.
  // With method 4 and {3, 2} the FPC tree gets 3, 2, 4; with method -1 and {3, 1} the IEEE tree
  // gets 3, 1 and no period. Since -1 selects the IEEE form just as 0 does, the test is for a
  // method above 0 and not for one that is not 0.
  const std::vector<Case> cases{
      {"adder tree of 3", &vorsk::A_ADD_BLOCK, pins("i", 3, single()), pins("o", 1, single()), {},
       {"DMFloatFPCIEEEAdderTree", made<DMFloatFPCIEEEAdderTree>([] { return new DMFloatFPCIEEEAdderTree(8, 23, 3, 0); }),
        3}},
      {"adder tree of 5", &vorsk::A_ADD_BLOCK, pins("i", 5, doublePrecision()), pins("o", 1, doublePrecision()), {},
       {"DMFloatFPCIEEEAdderTree",
        made<DMFloatFPCIEEEAdderTree>([] { return new DMFloatFPCIEEEAdderTree(11, 52, 5, 0); }), 5}},
      {"FPC adder tree", &vorsk::A_ADD_BLOCK, pins("i", 3, single()), pins("o", 1, single()), {},
       {"DMFloatFPCAdderTree", made<DMFloatFPCAdderTree>([] { return new DMFloatFPCAdderTree(8, 23, 3, 2, 4); }), 3},
       {}, withIntParams(4, {3, 2}), std::nullopt, true},
      {"adder tree, negative method", &vorsk::A_ADD_BLOCK, pins("i", 3, single()), pins("o", 1, single()), {},
       {"DMFloatFPCIEEEAdderTree", made<DMFloatFPCIEEEAdderTree>([] { return new DMFloatFPCIEEEAdderTree(8, 23, 3, 1); }),
        3},
       {}, withIntParams(-1, {3, 1}), std::nullopt, true},
      {"scalar product of 4", &vorsk::A_SCALAR_PRODUCT_BLOCK, pins("i", 4, single()), pins("o", 1, single()), {},
       {"DMFloatFPCIEEEDotProduct",
        made<DMFloatFPCIEEEDotProduct>([] { return new DMFloatFPCIEEEDotProduct(8, 23, 4, 0); }), 4}},
      {"FPC scalar product", &vorsk::A_SCALAR_PRODUCT_BLOCK, pins("i", 6, single()), pins("o", 1, single()), {},
       {"DMFloatFPCDotProduct", made<DMFloatFPCDotProduct>([] { return new DMFloatFPCDotProduct(8, 23, 6, 1, 2); }), 6},
       {}, withIntParams(2, {6, 1}), std::nullopt, true},
  };
  runCases(bench, cases);
  // m_numPorts is state of the factory, which serves one block after another, so it holds the
  // count of the last block run: 3 from the case with the negative method, although a tree of 5
  // came earlier. Reordering the cases changes this number.
  auto& tree = dynamic_cast<CVarAdderTreeFactory&>(bench.factory(vorsk::A_ADD_BLOCK));
  EXPECT_EQ(tree.m_numPorts, 3u);
  auto& product = dynamic_cast<CVarScalarProductFactory&>(bench.factory(vorsk::A_SCALAR_PRODUCT_BLOCK));
  // Again the last block of this type, the FPC product with 6 ports, and not the earlier one with
  // 4.
  EXPECT_EQ(product.m_numPorts, 6u);
}

// ---------------------------------------------------------------- select and multi-function units

TEST(NomoraUnitFactories, SelectAndMultiFunctionUnitsNameTheirPortsAndWires) {
  FactoryBench bench;
  // Both stand for a port without a name. They are kept apart because the multi-function units
  // return 0 as the second half of the pair for such ports, while the select units do not.
  const MapExpect byIndex, byIndexZero{nullptr, 0};
  // The third port carries the selection. It is fixed-point on a float block, so the core's widths
  // have to come from the first port.
  const std::vector<Pin> selectPorts{{"i0", single()}, {"i1", single()}, {"i2", ufix(3, 0)}};
  // Three operands, then a one-bit port and the opcode. Only the last two are looked up by name,
  // so their places in this list must agree with the port maps expected below.
  const std::vector<Pin> mfuncFloat{
      {"i0", single()}, {"i1", single()}, {"i2", single()}, {"i3", ufix(1, 0)}, {"i4", ufix(5, 0)}};
  const std::vector<Pin> mfuncFixed{
      {"i0", sfix(16, 0)}, {"i1", sfix(16, 0)}, {"i2", sfix(16, 0)}, {"i3", ufix(1, 0)}, {"i4", ufix(5, 0)}};
  // The fixed-point unit gets its width from intParams. The layer stores 16 for sfix(16, 0); the
  // preset {24, 3} on the same pins gives a core of 24, so the record decides and its second
  // element is not read.
  const std::vector<Case> cases{
      {"min/max with select", &vorsk::A_MINMAX_BLOCK, selectPorts, pins("o", 1, single()), {},
       {"DMFloatFusedMinMax", made<DMFloatFusedMinMax>([] { return new DMFloatFusedMinMax(8, 23, false); }), 3, 1,
        {byIndex, byIndex, {&vorsk::A_MINMAX_PORT_SELECT, -1}}}},
      {"compare with select", &vorsk::A_COMPARECTRL_BLOCK, selectPorts, pins("o", 1, ufix(1, 0)), {},
       {"DMFloatCompareFused", made<DMFloatCompareFused>([] { return new DMFloatCompareFused(8, 23); }), 3, 1,
        {byIndex, byIndex, {&vorsk::A_COMPARE_PORT_SELECT, -1}}}},
      {"float multi-function", &vorsk::A_FLOAT_MFUNC_BLOCK, mfuncFloat, {{"o0", single()}, {"o1", ufix(1, 0)}}, {},
       {"DMFloatFusedMultiFunction",
        made<DMFloatFusedMultiFunction>([] { return new DMFloatFusedMultiFunction(8, 23); }), 5, 2,
        {byIndexZero, byIndexZero, byIndexZero, {&vorsk::A_FLOAT_MFUNC_PORT_S, -1},
         {&vorsk::A_FLOAT_MFUNC_PORT_OPCODE, -1}},
        {{&vorsk::A_FLOAT_MFUNC_WIRE_OUT}, {&vorsk::A_FLOAT_MFUNC_WIRE_FLAG}}}},
      {"fixed multi-function", &vorsk::A_FIXED_MFUNC_BLOCK, mfuncFixed, {{"o0", sfix(16, 0)}, {"o1", ufix(1, 0)}}, {},
       {"DMFxPFusedMultiFunction", made<DMFxPFusedMultiFunction>([] { return new DMFxPFusedMultiFunction(16); }), 5,
        2,
        {byIndexZero, byIndexZero, byIndexZero, {&vorsk::A_FIXED_MFUNC_PORT_S, -1},
         {&vorsk::A_FIXED_MFUNC_PORT_OPCODE, -1}},
        {{&vorsk::A_FIXED_MFUNC_WIRE_OUT}, {&vorsk::A_FIXED_MFUNC_WIRE_FLAG}}},
       [](const FuncUnitInfo& info) { EXPECT_EQ(info.intParams, std::vector<std::int32_t>{16}); }},
      {"fixed multi-function, preset width", &vorsk::A_FIXED_MFUNC_BLOCK, mfuncFixed,
       {{"o0", sfix(16, 0)}, {"o1", ufix(1, 0)}}, {},
       {"DMFxPFusedMultiFunction", made<DMFxPFusedMultiFunction>([] { return new DMFxPFusedMultiFunction(24); }), 5,
        2,
        {byIndexZero, byIndexZero, byIndexZero, {&vorsk::A_FIXED_MFUNC_PORT_S, -1},
         {&vorsk::A_FIXED_MFUNC_PORT_OPCODE, -1}},
        {{&vorsk::A_FIXED_MFUNC_WIRE_OUT}, {&vorsk::A_FIXED_MFUNC_WIRE_FLAG}}},
       {}, withIntParams(0, {24, 3}), std::nullopt, true},
  };
  runCases(bench, cases);

  // Indexes past the unit's: no port name, every output but 0 the flag wire.
  auto& minMax = bench.factory(vorsk::A_MINMAX_BLOCK);
  // The unit's ports are 0 to 2, so 3 is the first index past them. The key is tested for validity
  // and not compared, as there is no value in it.
  EXPECT_FALSE(minMax.portMap(3).first.valid());
  EXPECT_EQ(minMax.portMap(-1).second, -1);
  auto& floatMFunc = bench.factory(vorsk::A_FLOAT_MFUNC_BLOCK);
  EXPECT_FALSE(floatMFunc.portMap(7).first.valid());
  EXPECT_EQ(floatMFunc.portMap(7).second, 0);
  // Output 0 is the result. An index of 5, or of -1 on the fixed-point unit, therefore gives the
  // flag wire instead of an error.
  EXPECT_TRUE(floatMFunc.wireMap(5) == vorsk::A_FLOAT_MFUNC_WIRE_FLAG);
  EXPECT_TRUE(bench.factory(vorsk::A_FIXED_MFUNC_BLOCK).wireMap(-1) == vorsk::A_FIXED_MFUNC_WIRE_FLAG);

  // Each returned key holds one count on its value, released with it.
  const vorsk::Value* select = vorsk::A_MINMAX_PORT_SELECT.get_ptr();
  const vorsk::Value* out = vorsk::A_FLOAT_MFUNC_WIRE_OUT.get_ptr();
  // Taken before the calls and compared as differences, because the key constants and other
  // holders already have counts on these values.
  const std::int32_t selectCount = select->getRefCount(), outCount = out->getRefCount();
  {
    // Port 2 is the select port. Two results are held at the same time, so the count must rise by
    // one for each of them.
    const auto first = minMax.portMap(2);
    const auto second = minMax.portMap(2);
    const auto wire = floatMFunc.wireMap(0);
    EXPECT_EQ(select->getRefCount(), selectCount + 2);
    EXPECT_EQ(out->getRefCount(), outCount + 1);
  }
  // The results were destroyed at the end of the block above. A higher count here would mean that
  // a reference was not given back, a lower one that it was given back twice.
  EXPECT_EQ(select->getRefCount(), selectCount);
  EXPECT_EQ(out->getRefCount(), outCount);
}

// ---------------------------------------------------------------- unreadable parameters

// A parameter the factory reads as a whole number but that is something
// else (a text, a tuple, a number with a fraction, NaN, a number past 32
// bits) is refused with a keyed error naming the factory, the block, the
// parameter and its value, never read as absent, truncated or saturated.
TEST(NomoraUnitFactories, UnreadableParametersAreRefusedNamingBlockAndParameter) {
  FactoryBench bench;
  struct Unreadable {
    const char* what;
    const vorsk::StaticString* type;
    std::vector<Pin> ports;
    std::vector<Pin> wires;
    const vorsk::StaticString* key;
    vorsk::PureValueRef value;
    // Class name of the factory as it appears in the message. One class serves the three
    // float/fixed types, so their rows share a name.
    std::string factory;
  };
  const std::vector<Pin> fixedIn{{"i0", ufix(2, 14)}}, fixedOut{{"out", ufix(1, 15)}};
  const std::vector<Pin> floatIn{{"i0", single()}}, floatOut{{"out", single()}};
  const std::vector<Pin> sinCosIn{{"i0", ufix(0, 12)}}, sinCosOut{{"o0", sfix(2, 14)}, {"o1", sfix(2, 14)}};
  // 4294967296 is 2 to the power of 32: a whole number, but its low 32 bits are all 0, so a
  // truncating read would take it for method 0. The row with 6.5 would likewise pass for 6, and
  // the text "8" for the number it spells.
  const std::vector<Unreadable> table{
      {"method as a text", &vorsk::A_SQRT_BLOCK, fixedIn, fixedOut, &vorsk::A_MATH_METHOD, bench.str("2"),
       "CVarMathFlFiFactory"},
      {"method with a fraction", &vorsk::A_RECIPROCAL_BLOCK, fixedIn, fixedOut, &vorsk::A_MATH_METHOD,
       bench.real(1.5), "CVarMathFlFiFactory"},
      {"method past 32 bits", &vorsk::A_RECIP_SQRT_BLOCK, fixedIn, fixedOut, &vorsk::A_MATH_METHOD,
       bench.real(4294967296.0), "CVarMathFlFiFactory"},
      // The float core reads no method, but the block's is still unreadable.
      {"method as a tuple on a float block", &vorsk::A_SQRT_BLOCK, floatIn, floatOut, &vorsk::A_MATH_METHOD,
       vorsk::PureTupleValue::get({bench.num(1)}, bench.ctx), "CVarMathFlFiFactory"},
      {"table width as a text", &vorsk::A_SINCOSPIXFUSED_BLOCK, sinCosIn, sinCosOut, &vorsk::A_MATH_SINCOSPI_WA,
       bench.str("8"), "CVarMathSinCosPiFlFiFactory"},
      {"table width with a fraction", &vorsk::A_SINCOSPIXFUSED_BLOCK, sinCosIn, sinCosOut,
       &vorsk::A_MATH_SINCOSPI_WA, bench.real(6.5), "CVarMathSinCosPiFlFiFactory"},
      {"table width NaN", &vorsk::A_SINCOSPIXFUSED_BLOCK, sinCosIn, sinCosOut, &vorsk::A_MATH_SINCOSPI_WA,
       bench.real(std::numeric_limits<double>::quiet_NaN()), "CVarMathSinCosPiFlFiFactory"},
      {"table width infinite", &vorsk::A_SINCOSPIXFUSED_BLOCK, sinCosIn, sinCosOut, &vorsk::A_MATH_SINCOSPI_WA,
       bench.real(-std::numeric_limits<double>::infinity()), "CVarMathSinCosPiFlFiFactory"},
  };
  int n = 0;
  for (const Unreadable& u : table) {
    SCOPED_TRACE(u.what);
    // Kept in a variable because the expected message contains the block's path, for example
    // '/top/bad0' for the first row.
    const std::string name = "bad" + std::to_string(n++);
    vorsk::Block* b = bench.block(name, *u.type, u.ports, u.wires);
    b->setParam(*u.key, u.value);
    try {
      bench.run(*u.type, *b);
      // Reached only when the run returns normally. The failure is not fatal, so the remaining
      // rows are still tried; an exception of another type is not caught here and ends the test.
      ADD_FAILURE() << "not refused";
    } catch (const OSRLAException& e) {
      EXPECT_EQ(e.getId(), "NOMORA_BLOCK_PARAMETER_UNREADABLE");
      // Compared as a whole and not by parts. The value is printed by its own toString, so the
      // expectation does not depend on how a real, a text or a tuple is written.
      EXPECT_EQ(e.getMessage(), "The unit factory " + u.factory + " cannot read block '/top/" + name +
                                    "': its parameter '" + u.key->getString() + "' = " + u.value->toString() +
                                    " is not a whole number of 32 bits.");
    }
  }
  // The widest whole numbers are read as they are.
  vorsk::Block* b = bench.block("widest", vorsk::A_SQRT_BLOCK, fixedIn, fixedOut);
  // The lowest 32-bit integer, given as a real. A double holds it exactly, so it must be accepted,
  // while fractions and larger numbers are refused.
  b->setParam(vorsk::A_MATH_METHOD, bench.real(-2147483648.0));
  FuncUnitInfo info;
  nomora::readFloatFixedParams(info, *b);
  EXPECT_EQ(info.method, std::numeric_limits<std::int32_t>::min());
  // This block has no such parameter. Absence gives an empty optional and no error, which lets a
  // caller keep its own value or default.
  EXPECT_EQ(nomora::readIntParam("test", *b, vorsk::A_MATH_SINCOSPI_WA), std::nullopt);
}

// ---------------------------------------------------------------- records too short for the core

struct ShortRecord {
  std::string what;
  const vorsk::StaticString* type;
  std::vector<Pin> ports;
  std::vector<Pin> wires;
  // In the fixed-type cases this is a plain record, and the ports make it too short; in the other
  // cases its integer parameters are already fewer than the core reads.
  FuncUnitInfo preset;
  std::optional<bool> isFloat;
  // Must be true for the cases with short integer parameters. Otherwise the layer would fill in a
  // full list from the block and the restriction would not occur.
  bool keepPresetMethod;
  // The text of the restriction (no pattern characters but the path's).
  std::string text;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of ShortRecord. Parameters are then shown by their label.
void PrintTo(const ShortRecord& r, std::ostream* os) { *os << r.what; }

class NomoraShortRecords : public ::testing::TestWithParam<ShortRecord> {
protected:
  // In this style the child process starts the test program anew and runs only up to the death
  // test, instead of going on from a fork of the parent. It must be set before EXPECT_EXIT is
  // reached, hence in SetUp.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A record with fewer fixed-point types or integer parameters than the core
// reads ends with a restriction naming the factory and the block, never a
// read past the vector.
TEST_P(NomoraShortRecords, EndWithARestrictionNamingFactoryAndBlock) {
  const ShortRecord& r = GetParam();
  // A restriction ends the process with code 100, so it can't be caught like the keyed errors
  // above. The bench and block are made inside the statement, which means that they exist in the
  // child alone. The text is matched as a pattern against the child's error output, with .*
  // covering whatever stands between the prefix and the factory's name.
  EXPECT_EXIT(
      {
        FactoryBench bench;
        vorsk::Block* b = bench.block("short", *r.type, r.ports, r.wires);
        bench.run(*r.type, *b, r.preset, r.isFloat, r.keepPresetMethod);
      },
      ::testing::ExitedWithCode(100), "Internal Error: .*" + r.text);
}

// The first four cases force fixed-point on blocks with float pins, and a float pin adds no
// fixed-point type: the divider has two fixed inputs and a float output, so it ends up with 2 of
// 3. The other cases keep a preset list that is too short for the chosen method. The scalar
// product uses method 3 with an empty list, so the FPC form is covered as well.
INSTANTIATE_TEST_SUITE_P(
    Factories, NomoraShortRecords,
    ::testing::Values(
        ShortRecord{"square root with one fixed-point type", &vorsk::A_SQRT_BLOCK, {{"i0", ufix(2, 14)}},
                    {{"out", single()}}, FuncUnitInfo(), false, false,
                    "CVarMathFlFiFactory: block '/top/short' has 1 fixed-point types, the core needs 2"},
        ShortRecord{"fixed-point divider with two", &vorsk::A_DIVIDE_BLOCK, {{"i0", sfix(8, 8)}, {"i1", sfix(4, 8)}},
                    {{"out", single()}}, FuncUnitInfo(), false, false,
                    "CVarDivideFactory: block '/top/short' has 2 fixed-point types, the core needs 3"},
        ShortRecord{"sin(pi x) with none", &vorsk::A_SINPIX_BLOCK, {{"i0", single()}}, {{"out", single()}},
                    FuncUnitInfo(), false, false,
                    "CVarFlFiSinCosFactory: block '/top/short' has 0 fixed-point types, the core needs 2"},
        ShortRecord{"fused sin/cos(pi x) with one", &vorsk::A_SINCOSPIXFUSED_BLOCK, {{"i0", ufix(0, 12)}},
                    {{"o0", single()}, {"o1", single()}}, FuncUnitInfo(), false, false,
                    "CVarMathSinCosPiFlFiFactory: block '/top/short' has 1 fixed-point types, the core needs 2"},
        ShortRecord{"float-to-fixed cast with two parameters", &vorsk::A_CAST_BLOCK, {{"i0", single()}},
                    {{"out", sfix(4, 12)}}, withIntParams(1, {16, 12}), std::nullopt, true,
                    "CVarCastFactory: block '/top/short' has 2 integer parameters, the core needs 3"},
        ShortRecord{"float-to-float cast with one", &vorsk::A_CAST_BLOCK, {{"i0", single()}},
                    {{"out", doublePrecision()}}, withIntParams(2, {11}), std::nullopt, true,
                    "CVarCastFactory: block '/top/short' has 1 integer parameters, the core needs 2"},
        ShortRecord{"adder tree with one", &vorsk::A_ADD_BLOCK, {{"i0", single()}, {"i1", single()}},
                    {{"out", single()}}, withIntParams(0, {2}), std::nullopt, true,
                    "CVarAdderTreeFactory: block '/top/short' has 1 integer parameters, the core needs 2"},
        ShortRecord{"scalar product with none", &vorsk::A_SCALAR_PRODUCT_BLOCK, {{"i0", single()}, {"i1", single()}},
                    {{"out", single()}}, withIntParams(3, {}), std::nullopt, true,
                    "CVarScalarProductFactory: block '/top/short' has 0 integer parameters, the core needs 2"},
        ShortRecord{"fixed multi-function with none", &vorsk::A_FIXED_MFUNC_BLOCK, {{"i0", sfix(16, 0)}},
                    {{"out", sfix(16, 0)}}, withIntParams(0, {}), std::nullopt, true,
                    "CVarFusedMfuncFixedFactory: block '/top/short' has 0 integer parameters, the core needs 1"}));

// The trigonometric factory's create without its setupParam.
TEST(NomoraShortRecordsDeath, TrigonometricCreateWithoutSetupParam) {
  // Set here again because this is a plain test without the fixture whose SetUp does it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Since initParam has run, the factory can name '/top/bare'. The element that create reads is
  // appended by setupParam, which is left out here, so intParams is still empty when create looks
  // for element 0.
  EXPECT_EXIT(
      {
        FactoryBench bench;
        vorsk::Block* b = bench.block("bare", vorsk::A_COS_BLOCK, pins("i", 1, single()), pins("o", 1, single()));
        auto& cos = bench.factory(vorsk::A_COS_BLOCK);
        cos.initParam(*b, false);
        FuncUnitInfo info;
        cos.create(&bench.model, "bare", info);
      },
      ::testing::ExitedWithCode(100),
      "Internal Error: .*CVarTrigFuncFactory: block '/top/bare' has 0 integer parameters, the core needs 1");
}

} // namespace
