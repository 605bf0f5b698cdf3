// Single-entity models: built from port lists (kept as copies), with a
// replaced output list, an entity wired at Make (function-core units and
// arithmetic units, ports given only a width), valid and channel on and off,
// and stable resource figures; misuse ends with restrictions.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>

#include "mqx_common/evaluator.h"
#include "mqx_common/float_values.h"
#include "mqx_common/synth.h"
#include "mqx_common/units.h"
#include "mqx_test_cores.h"
#include "mqx_test_support.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace synth_test {

using mqx::Format;

// Walks the port data from the caller's lists into the input unit, which gathers every input, and
// the output units, one for each output, then replaces the outputs and checks that both views
// follow.
TEST(MqxSynthSingleEntity, InterfaceFromPortLists) {
  CModelOptions options(true);
  vorsk::FloatingPoint single(8, 23);
  vorsk::Unsigned select(1);
  vorsk::FixedPoint fixed(12, 4, true);
  PortSpecList inputs{{"a", &single}, {"b", &single}, {"s", &select}};
  PortSpecList outputs{{"q", &single}, {"r", &fixed}};
  CSynthSingleEntity model(&options, "topModel", inputs, outputs, WRAPPER_NONE);
  // The model keeps copies: later changes to the caller's lists do not reach
  // it.
  inputs[0].name = "changed";
  outputs.pop_back();
  ASSERT_EQ(model.getInputPorts().size(), 3u);
  EXPECT_EQ(model.getInputPorts()[0].name, "a");
  ASSERT_EQ(model.getOutputPorts().size(), 2u);
  CPortIn* in = model.GetInputUnit();
  // Five ports are valid, channel and one data port for each of a, b and s.
  ASSERT_EQ(in->countOutPorts(), 5);
  EXPECT_EQ(in->getOutPort(CPortIn::O_VALID)->getWidth(), 1);
  EXPECT_EQ(in->getOutPort(CPortIn::O_CHAN)->getWidth(), 8);
  EXPECT_EQ(in->getOutPort(CPortIn::O_DATA0)->getName(), "a");
  EXPECT_TRUE(in->getOutPort(CPortIn::O_DATA0)->isIEEE());
  // Data ports follow the order of the list, so offset 2 is s; Unsigned(1) arrives as one unsigned
  // bit without fraction.
  EXPECT_EQ(in->getOutPort(CPortIn::O_DATA0 + 2)->getFormat(), Format::fixed(1, 0, false));
  // The lookup gives the position among the data inputs, not the port index, which would be
  // O_DATA0 + 2.
  EXPECT_EQ(in->lookupComponent("s"), 2);
  ASSERT_EQ(model.GetOutputUnits().size(), 2u);
  EXPECT_EQ(model.GetOutputUnit(1)->getInPort(CPortOut::I_DATA0)->getFormat(), Format::fixed(12, 4, true));
  EXPECT_EQ(model.GetOutputUnit(1)->getInPort(CPortOut::I_DATA0)->getName(), "r");
  EXPECT_EQ(model.getWrapperType(), WRAPPER_NONE);
  // Replacing the output list replaces the output units.
  const int unitsBefore = static_cast<int>(model.GetFuncUnits().size());
  model.setOutputPorts({{"z", &fixed}});
  ASSERT_EQ(model.GetOutputUnits().size(), 1u);
  EXPECT_EQ(model.GetOutputPorts().size(), 1u);
  EXPECT_EQ(model.GetOutputUnit(0)->getInPort(CPortOut::I_DATA0)->getName(), "z");
  // Two output units leave and one arrives, so the total falls by exactly one; a stale unit left
  // behind would show up here.
  EXPECT_EQ(static_cast<int>(model.GetFuncUnits().size()), unitsBefore - 1);
  EXPECT_EQ(model.getOutputPorts()[0].name, "z");
  // A CSynth is a model.
  CSynth synth(&options, "dummyModel");
  EXPECT_EQ(synth.GetName(), "dummyModel");
  // Recorded settings.
  model.setSynthesisStyle(1);
  model.setIsFloatingPoint(true);
  model.setPropertyValue(synthProp::deviceLevel, 1);
  EXPECT_EQ(model.getSynthesisStyle(), 1);
  EXPECT_TRUE(model.getIsFloatingPoint());
  EXPECT_EQ(model.getPropertyValue(synthProp::deviceLevel), 1);
}

// The core generator's flow on an adder: the entity wired at Make, its
// latency and resources reported, its datapath equal to its Function.
TEST(MqxSynthSingleEntity, AdderEntityAsTheCoreGeneratorBuildsIt) {
  CModelOptions options(true);
  options.clockFrequencyMHz = 300;
  vorsk::FloatingPoint single(8, 23);
  // Each pass builds its own model and unit, since the valid and channel setting has to be in
  // place before Make.
  for (bool validAndChannel : {true, false}) {
    CSynthSingleEntity model(&options, "topModel", {{"a", &single}, {"b", &single}}, {{"q", &single}}, WRAPPER_NONE);
    model.setSynthesisStyle(1);
    auto* unit = new CFloatAdd(&model, "fpAddTest", 8, 23, 2, true, 0, 0, false, false);
    // The port formats are set by hand to match the model's port types before the unit becomes the
    // entity.
    unit->getInPort(CFloatAdd::I_X)->setIEEE(8, 23);
    unit->getInPort(CFloatAdd::I_Y)->setIEEE(8, 23);
    unit->getOutPort(CFloatAdd::O_R)->setIEEE(8, 23);
    model.setIsFloatingPoint(true);
    model.setHasValidAndChannel(validAndChannel);
    unit->setSTMFileBaseName("topModel");
    unit->setIsSTMEnabled(true);
    model.setEntity(unit);
    model.setPropertyValue(synthProp::deviceLevel, 1);
    model.Make();
    EXPECT_EQ(model.getEntity(), unit);
    EXPECT_EQ(unit->getSTMFileBaseName(), "topModel");
    EXPECT_TRUE(unit->getIsSTMEnabled());
    EXPECT_TRUE(unit->IsExpanded());
    const int latency = model.inputToOutputLatency(true);
    EXPECT_GE(latency, 1);
    // The unit's time step equals the whole model latency, so with WRAPPER_NONE nothing adds a
    // cycle around the entity.
    EXPECT_EQ(unit->get_tStep(), latency);
    // Valid and channel reach the output unit only when asked for.
    CPortOut* out = model.GetOutputUnit(0);
    EXPECT_EQ(out->getInPort(CPortOut::I_VALID)->GetNet() != nullptr, validAndChannel);
    const osrla_api::ResourceUsage usage = model.GetResourceUsage();
    // Index 0 counts LUTs and index 1 DSPs, as the resource table in the next test names them;
    // this adder must use logic and no DSP.
    EXPECT_GT(usage.get(0), 0);
    EXPECT_EQ(usage.get(1), 0);
    EXPECT_EQ(usage.get(3), 0);
    // Ties away from zero, as the unit says.
    mqx::Evaluator ev(model);
    // Singles near 1.5 are 2^-23 apart, so adding 2^-24 lands exactly halfway. Away from zero
    // gives 0x3fc00001, while ties to even would give 0x3fc00000.
    ev.setInput(0, 0x3fc00000L);  // 1.5
    ev.setInput(1, 0x33800000L);  // 2^-24
    ev.evaluate();
    EXPECT_EQ(mpz_get_ui(ev.output(0)), 0x3fc00001ul);
    // The created signals are static state of SignalManager, so they are cleared before the next
    // pass builds another model.
    SignalManager::clearCreatedSignals();
  }
}

// Resource figures of fixed fixtures stay as pinned: an adder, a multiplier
// and a fused multiply-add at (8,23) with the default table at 300 MHz.
TEST(MqxSynthSingleEntity, ResourceFiguresAreStable) {
  // One pinned fixture: a factory that builds the unit in a given model, its number of operands,
  // and the exact LUT and DSP counts expected.
  struct Row {
    const char* what;
    std::function<CFuncUnit*(CModel*)> unit;
    int inputs;
    int luts, dsps;
  };
  const std::vector<Row> rows{
      {"adder", [](CModel* m) { return new CFloatAdd(m, "u", 8, 23, 2, false, 1, 0, false, false); }, 2, 157, 0},
      {"multiplier", [](CModel* m) { return new CFloatMult(m, "u", 8, 23, 1, true, false); }, 2, 112, 4},
      {"multiply-add", [](CModel* m) { return new CFloatMultAdd(m, "u", 8, 23, 1, false, false); }, 3, 295, 4},
  };
  vorsk::FloatingPoint single(8, 23);
  for (const Row& row : rows) {
    CModelOptions options(true);
    options.clockFrequencyMHz = 300;
    PortSpecList inputs;
    // Names the operands x0, x1 and so on; the count has to match the unit, so the multiply-add
    // gets three ports.
    for (int i = 0; i < row.inputs; ++i) inputs.push_back({"x" + std::to_string(i), &single});
    CSynthSingleEntity model(&options, "res", inputs, {{"q", &single}}, WRAPPER_NONE);
    model.setEntity(row.unit(&model));
    model.Make();
    const osrla_api::ResourceUsage first = model.GetResourceUsage();
    EXPECT_EQ(first.get(0), row.luts) << row.what;
    EXPECT_EQ(first.get(1), row.dsps) << row.what;
    EXPECT_EQ(first.get(2), 0) << row.what;
    // A second Make on the same model must leave the figures as they were, so usage is not added
    // up again; the first figures are held in a local for the comparison.
    model.Make();
    EXPECT_EQ(model.GetResourceUsage(), first) << row.what;
    SignalManager::clearCreatedSignals();
  }
}

// A function core wrapped in a CMathFunc as the entity, and a shifter whose
// ports were given only widths: they take the sign of the model ports.
TEST(MqxSynthSingleEntity, FunctionCoreAndWidthOnlyPorts) {
  // Covers two ways of giving port formats: complete ones on a function core, checked against
  // exact rational arithmetic, and bare widths on a shifter, checked for the sign they pick up.
  CModelOptions options(true);
  options.clockFrequencyMHz = 200;
  {
    vorsk::FixedPoint a(4, 2, true), b(3, 1, false), c(5, 3, true), q(9, 2, true);
    CSynthSingleEntity model(&options, "core", {{"a", &a}, {"b", &b}, {"c", &c}}, {{"q", &q}}, WRAPPER_INPUTS);
    auto* unit = new CMathFunc(&model, "maddTest", new mqx_test::TestMultiplyAddCore(), true);
    // The argument order differs from vorsk::FixedPoint: here the sign comes first, then width and
    // fraction bits, so (true, 4, 2) matches a(4, 2, true).
    unit->getInPort(0)->setFixedPoint(true, 4, 2);
    unit->getInPort(1)->setFixedPoint(false, 3, 1);
    unit->getInPort(2)->setFixedPoint(true, 5, 3);
    unit->getOutPort(0)->setFixedPoint(true, 9, 2);
    model.setEntity(unit);
    model.Make();
    EXPECT_TRUE(unit->IsExpanded());
    mqx::Evaluator ev(model);
    // Runs through all 16 patterns of a and all 8 of b, with c held at one value. Patterns from 8
    // up are the negative values of a.
    for (long x = 0; x < 16; ++x)
      for (long y = 0; y < 8; ++y) {
        ev.setInput(0, x);
        ev.setInput(1, y);
        // As a signed 5-bit pattern with three fraction bits, 21 reads as (21 - 32) / 8 = -1.375,
        // so the sum is often negative and floor differs from truncation.
        ev.setInput(2, 21L);
        ev.evaluate();
        // floor(a * b + c) on the output's grid of quarters.
        const mpq_class expected = mqx_test::valueOf(mpz_class(x).get_mpz_t(), Format::fixed(4, 2, true)) *
                                       mqx_test::valueOf(mpz_class(y).get_mpz_t(), Format::fixed(3, 1, false)) +
                                   mqx_test::valueOf(mpz_class(21).get_mpz_t(), Format::fixed(5, 3, true));
        // The helper returns a count of quarters, hence the division by 4. For x = 1 and y = 2 the
        // exact sum is 0.25 - 1.375 = -1.125, which floors to -5 quarters, or -1.25.
        mpq_class floored(mqx_test::floorOnGrid(expected, 2), 4);
        // GMP compares rationals correctly just in lowest terms, and a count such as 2 over 4 is
        // not reduced by the constructor.
        floored.canonicalize();
        ASSERT_EQ(mqx_test::valueOf(ev.output(0), Format::fixed(9, 2, true)), floored);
      }
    // The input wrapper's stage.
    EXPECT_GE(model.inputToOutputLatency(true), 1);
  }
  {
    vorsk::FixedPoint data(12, 0, true);
    vorsk::Unsigned amount(4);
    CSynthSingleEntity model(&options, "shift", {{"a", &data}, {"s", &amount}}, {{"q", &data}}, WRAPPER_NONE);
    // The mode 0 selects a right shift; whether it is arithmetic or logical depends on the sign of
    // the data port, which is still open here.
    auto* unit = new CBarrelShift(&model, "rightShiftTest", 0, 16, 2);
    unit->getInPort(CBarrelShift::I_A)->setFxPWidth(12);
    unit->getInPort(CBarrelShift::I_B)->setFxPWidth(4);
    unit->getOutPort(CBarrelShift::O_Q)->setFxPWidth(12);
    unit->getOutPort(CBarrelShift::O_Q)->registerOutput = true;
    // Has to be checked before setEntity and Make, after which the ports have taken a sign.
    EXPECT_TRUE(unit->getInPort(CBarrelShift::I_A)->IsWidthOnly());
    model.setEntity(unit);
    model.Make();
    EXPECT_TRUE(unit->getInPort(CBarrelShift::I_A)->isSigned());
    EXPECT_TRUE(unit->getOutPort(CBarrelShift::O_Q)->isSigned());
    EXPECT_FALSE(unit->getInPort(CBarrelShift::I_B)->isSigned());
    mqx::Evaluator ev(model);
    // A logical shift would read the pattern as 4096 - 1000 = 3096 and give 387, so the expected
    // negative result proves that the sign was taken over.
    ev.setInput(0, -1000L);
    ev.setInput(1, 3L);
    ev.evaluate();
    // floor(-1000 / 8) = -125, arithmetically.
    EXPECT_EQ(mqx_test::valueOf(ev.output(0), Format::fixed(12, 0, true)), -125);
  }
  SignalManager::clearCreatedSignals();
}

class MqxSynthRestrictions : public ::testing::Test {
protected:
  // The threadsafe style runs the test binary again for each exit check, so the child does not
  // inherit the state of threads forked midway.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Each body runs in a child process that must end with code 100 and a message matching the
// pattern, so the parent test carries on to the next case.
TEST_F(MqxSynthRestrictions, MisuseIsNamed) {
  EXPECT_EXIT(
      [] {
        CModelOptions options(true);
        // The constructor alone must end the process: a port without a type is refused before any
        // entity is set.
        CSynthSingleEntity model(&options, "untyped", {{"a", nullptr}}, {}, WRAPPER_NONE);
      }(),
      ::testing::ExitedWithCode(100), "Internal Error: .*port 'a' of model 'untyped' has no fixed-point");
  EXPECT_EXIT(
      [] {
        CModelOptions options(true);
        vorsk::Unsigned u(4);
        CSynthSingleEntity one(&options, "one", {{"a", &u}}, {{"q", &u}}, WRAPPER_NONE);
        CSynthSingleEntity two(&options, "two", {{"a", &u}}, {{"q", &u}}, WRAPPER_NONE);
        // Both models have identical ports, so the one thing wrong is that the unit was created in
        // two and handed to one.
        one.setEntity(new CFloatAbs(&two, "abs"));
      }(),
      ::testing::ExitedWithCode(100), "Internal Error: .*the entity of model 'one' must be a unit of it");
  EXPECT_EXIT(
      [] {
        CModelOptions options(true);
        vorsk::Unsigned u(4);
        // The cast forces a value that the constructor must refuse, and the message repeats the
        // number.
        CSynthSingleEntity model(&options, "wrapped", {{"a", &u}}, {{"q", &u}}, static_cast<WrapperTypeEnum>(5));
      }(),
      ::testing::ExitedWithCode(100), "Internal Error: .*has the wrapper kind 5");
}

} // namespace synth_test
