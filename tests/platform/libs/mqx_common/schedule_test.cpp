// Scheduling at Make: latency of chains with fixed stage counts, float stage
// counts, wrapper stages, forceCombinational, fixtures pinned at several
// frequencies with and without a device, the same registers on every make,
// latency constraints, split outputs, resource estimates, nested models and
// the hard floating-point queries.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/device.h"
#include "mqx_common/builders/internal/builder_support.h"
#include "mqx_common/builders.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/messages.h"
#include "mqx_common/operator.h"
#include "mqx_common/schedule.h"
#include "mqx_common/synth.h"
#include "mqx_common/units.h"
#include "mqx_test_support.h"
#include "util/feature_map.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace schedule_test {

using mqx::Format;

// The node driving a signal.
COperator* nodeOf(const vorsk::Signal* s) {
  // Goes from the signal to its net, then to the driving port and the unit that owns it. The
  // connection must be a CNet, since that cast is unchecked; a driver that is no COperator gives
  // null.
  return dynamic_cast<COperator*>(static_cast<CNet*>(s->getConnection())->GetDriver()->GetUnit());
}

// Registers of a made model: name, stages, width.
std::vector<std::string> registerList(CModel& model) {
  // Entries read like name:3x24 for three stages of 24 bits, with a suffix for registers that
  // scheduling did not insert. The list follows the order of the model's units, so comparing two
  // lists compares the order as well.
  std::vector<std::string> list;
  for (CFuncUnit* unit : model.GetFuncUnits())
    if (auto* op = dynamic_cast<COperator*>(unit); op && op->GetOpcode() == mqx::Opcode::Reg)
      list.push_back(op->GetName() + ":" + std::to_string(op->GetStages()) + "x" +
                     std::to_string(op->resultFormat(0).width()) + (op->IsInsertedRegister() ? "" : " explicit"));
  return list;
}

// Hard float nodes simulated without a device, with latencies 2 (add), 5
// (multiply) and 7 (multiply-add) from the options.
void setHardLatencies(CModelOptions& options) {
  // Simulation lets hard nodes be used with no device set, and the override makes the three
  // latencies below count. With the override off, the device's own figures are used instead.
  options.setOptionValue(floatOption::enableHardFP, 1);
  options.setOptionValue(floatOption::simulateHardFP, 1);
  options.setOptionValue(floatOption::overrideHardFPRegisters, 1);
  options.setOptionValue(floatOption::hardFPAddLatency, 2);
  options.setOptionValue(floatOption::hardFPMultLatency, 5);
  options.setOptionValue(floatOption::hardFPMultAddLatency, 7);
}

// The helper returns a value, so it cannot use a fatal assertion. A missing device is recorded as
// a failure and the null is still returned.
device::Device* tenthGeneration() {
  device::Device* d = device::deviceFactory.GetDevice("Helvane 10", "", "fast", "auto");
  EXPECT_NE(d, nullptr);
  return d;
}

// A chain of the float nodes add, mult and multadd on an input x and a
// second operand y, each with the hard flag as given.
struct FloatChain {
  // Each node takes the result of the one before: s = x + y, p = s * y, q = p * y + x. The nodes
  // thus lie on a single path and the model's latency must be the sum of their stages. The inputs
  // are used again further down, so they have to be delayed to match.
  FloatChain(CModelOptions& options, bool hard, const Format& f = Format::ieee(8, 23)) {
    model = std::make_unique<CModel>(&options, "chain");
    model->setLintMode(mqx::LintMode::Strict);
    std::unique_ptr<vorsk::Type> type(f.newType());
    vorsk::Signal* x = model->AddInputPort("x", type.get());
    vorsk::Signal* y = model->AddInputPort("y", type.get());
    vorsk::Signal* s = fpAdd(x, y, nullptr, "s", hard, true);
    vorsk::Signal* p = fpMul(s, y, nullptr, "p", hard, true);
    vorsk::Signal* q = fpMultAdd(p, y, x, nullptr, "q", hard, true);
    nodes = {nodeOf(s), nodeOf(p), nodeOf(q)};
    model->AddOutputPort("r", q);
  }
  // The body of a destructor runs before the members are destroyed, so the signals are cleared
  // while the model still exists.
  ~FloatChain() { SignalManager::clearCreatedSignals(); }
  // A name other than s or p is taken as q, so a misspelt name is not noticed.
  int stages(const char* name) {
    const std::string n(name);
    return nodes[n == "s" ? 0 : n == "p" ? 1 : 2]->GetStages();
  }
  int sumOfStages() { return stages("s") + stages("p") + stages("q"); }
  std::unique_ptr<CModel> model;
  std::vector<COperator*> nodes;
};

TEST(MqxSchedule, LatencyOfAChainIsTheSumOfItsStages) {
  // Hard nodes with latencies from the options.
  {
    CModelOptions options(true);
    options.clockFrequencyMHz = 300;
    setHardLatencies(options);
    FloatChain chain(options, true);
    // With the override on, the stages are fixed numbers whatever the clock, and the total is 2 +
    // 5 + 7 = 14.
    chain.model->Make();
    EXPECT_EQ(chain.stages("s"), 2);
    EXPECT_EQ(chain.stages("p"), 5);
    EXPECT_EQ(chain.stages("q"), 7);
    EXPECT_EQ(chain.model->inputToOutputLatency(true), 14);
    // Without the override the hard blocks of the device give the counts.
    options.setOptionValue(floatOption::overrideHardFPRegisters, 0);
    // The options are changed after the first Make and the same model is made again. The new
    // counts show that a make reads the options afresh and keeps no stage counts from before.
    options.setDevice(tenthGeneration());
    chain.model->Make();
    EXPECT_EQ(chain.stages("s"), options.getDevice()->GetSPAddLatency());
    EXPECT_EQ(chain.stages("p"), options.getDevice()->GetSPMultLatency());
    EXPECT_EQ(chain.stages("q"), options.getDevice()->GetSPMultAddLatency());
    EXPECT_EQ(chain.model->inputToOutputLatency(true), chain.sumOfStages());
  }
  // Soft nodes: their stage counts as the layer reports them, at several
  // frequencies; more stages at higher frequencies.
  int previous = 0;
  // The frequencies must rise, because each sum is compared with the one before. The periods are
  // 20, 5 and about 2.2 ns.
  for (double mhz : {50.0, 200.0, 450.0}) {
    CModelOptions options(true);
    options.clockFrequencyMHz = mhz;
    FloatChain chain(options, false);
    chain.model->Make();
    for (const char* name : {"s", "p", "q"}) EXPECT_GE(chain.stages(name), 1) << name;
    EXPECT_EQ(chain.model->inputToOutputLatency(true), chain.sumOfStages()) << mhz;
    EXPECT_GE(chain.sumOfStages(), previous);
    previous = chain.sumOfStages();
    // The soft stage count is the lowering's critical path over the period.
    const COperator* q = chain.nodes[2];
    // Recomputes the count on its own for the last node, with the default delays because no device
    // is set here.
    const auto [stages, delay] = mqx::floatNodeStages(*q, mqx::DelayModel(nullptr), 1000.0 / mhz);
    EXPECT_EQ(q->GetStages(), stages);
    EXPECT_DOUBLE_EQ(q->GetDelay(), delay);
    // The small subtraction keeps a delay that fills whole periods from being rounded up by
    // floating-point noise. With a period of 5, a delay of 10 gives 2 stages and one of 10.1 gives
    // 3.
    EXPECT_EQ(stages, static_cast<int>(std::ceil(delay / (1000.0 / mhz) - 1e-9)));
  }
  // Each of the three nodes has at least one stage, so 3 is the floor. More than that at 450 MHz
  // shows that the clock really adds stages.
  EXPECT_GT(previous, 3);
  // forceCombinational: no stage anywhere.
  {
    CModelOptions options(true);
    // At this frequency the same chain needs registers, as the loop above showed, so the zeros
    // below come from the option and not from a slow clock.
    options.clockFrequencyMHz = 450;
    options.setOptionValue(synthOption::forceCombinational, 1);
    FloatChain chain(options, false);
    chain.model->Make();
    EXPECT_EQ(chain.sumOfStages(), 0);
    EXPECT_EQ(chain.model->inputToOutputLatency(true), 0);
    EXPECT_TRUE(registerList(*chain.model).empty());
  }
}

// Wrapper stages add one cycle each on top of the entity's latency.
TEST(MqxSchedule, WrapperStagesCountInTheLatency) {
  const Format f = Format::ieee(8, 23);
  std::unique_ptr<vorsk::Type> type(f.newType());
  int base = -1;
  // The unwrapped case has to come first, since it sets the base that the others are measured
  // against.
  for (WrapperTypeEnum wrapper : {WRAPPER_NONE, WRAPPER_INPUTS, WRAPPER_OUTPUTS, WRAPPER_BOTH}) {
    CModelOptions options(true);
    options.clockFrequencyMHz = 300;
    CSynthSingleEntity model(&options, "wrapped", {{"a", type.get()}, {"b", type.get()}}, {{"q", type.get()}}, wrapper);
    auto* adder = new CFloatAdd(&model, "adder", 8, 23, 2, false, 1, 0, false, false);
    model.setEntity(adder);
    model.Make();
    const int latency = model.inputToOutputLatency(true);
    if (wrapper == WRAPPER_NONE) base = latency;
    // The wrapper value is read as two bits, each worth one cycle, so wrapping both sides gives 1
    // + 1 = 2 extra cycles.
    const int extra = (wrapper & 1) + ((wrapper & 2) >> 1);
    EXPECT_EQ(latency, base + extra) << wrapper;
    // The reported latency must also agree with the schedule itself, as the distance in time steps
    // between the input and the output unit.
    EXPECT_EQ(model.GetOutputUnit(0)->get_tStep() - model.GetInputUnit()->get_tStep(), latency);
    SignalManager::clearCreatedSignals();
  }
  EXPECT_GE(base, 1);
}

// ---------------------------------------------------------------- pinned fixtures

// A fixed-point datapath: products, sums, a memory table and a shift.
std::unique_ptr<CModel> fixedFixture(CModelOptions& options) {
  // Computes ((a * b + a) + table[c]) >> (low four bits of c). The input c takes part twice, as
  // the table address and as the shift amount, so its second use has to wait for the sums.
  auto model = std::make_unique<CModel>(&options, "fixture");
  std::unique_ptr<vorsk::Type> t24(Format::fixed(24, 10, true).newType()), t8(Format::fixed(8, 0, false).newType());
  vorsk::Signal* a = model->AddInputPort("a", t24.get());
  vorsk::Signal* b = model->AddInputPort("b", t24.get());
  vorsk::Signal* c = model->AddInputPort("c", t8.get());
  vorsk::Signal* p = mult(a, b, nullptr, "p");
  vorsk::Signal* s = add(p, a, nullptr, "s");
  std::vector<std::int64_t> entries;
  // There is one entry for each value of the 8-bit address, so no read falls outside the table.
  // The entries stay below 251 and fit easily into the 16-bit word.
  for (int i = 0; i < 256; ++i) entries.push_back((i * 37) % 251);
  vorsk::Unsigned u16(16);
  vorsk::Signal* t = table(c, entries, &u16, nullptr, "t");
  vorsk::Signal* u = add(s, t, nullptr, "u");
  // Only bits 3 to 0 of c are used, so the shift amount runs from 0 to 15.
  vorsk::Signal* v = rightShiftNoSticky(u, range(c, 3, 0), 4, nullptr, "v");
  model->AddOutputPort("y", v);
  return model;
}

TEST(MqxSchedule, FixturesPinnedAtSeveralFrequencies) {
  struct Row {
    const char* fixture;
    double mhz;
    bool device;
    int latency;
  };
  // Within each combination of fixture and device the rows must go from low to high frequency,
  // because the check against the previous latency relies on that order.
  const std::vector<Row> rows{
      {"fixed", 100, false, 2},  {"fixed", 300, false, 4},  {"fixed", 600, false, 8},
      {"fixed", 100, true, 2},   {"fixed", 300, true, 3},   {"fixed", 600, true, 6},
      {"float", 100, false, 4},  {"float", 300, false, 12}, {"float", 600, false, 23},
      {"float", 100, true, 4},   {"float", 300, true, 10},  {"float", 600, true, 19},
  };
  // Pinned values: the default delay table and the device's data give these
  // latencies; a change to either shows here. Higher frequencies never give
  // fewer cycles.
  std::map<std::string, int> previous;
  for (const Row& row : rows) {
    // Runs with and without a device are kept apart, since the device's figures are lower and
    // would break the comparison across the two.
    const std::string series = std::string(row.fixture) + (row.device ? " device" : "");
    CModelOptions options(true);
    options.clockFrequencyMHz = row.mhz;
    if (row.device) options.setDevice(tenthGeneration());
    int latency = -1;
    if (std::string(row.fixture) == "fixed") {
      std::unique_ptr<CModel> model = fixedFixture(options);
      model->Make();
      latency = model->inputToOutputLatency(true);
    } else {
      FloatChain chain(options, false);
      chain.model->Make();
      latency = chain.model->inputToOutputLatency(true);
    }
    EXPECT_EQ(latency, row.latency) << row.fixture << " at " << row.mhz << " MHz" << (row.device ? " on the device" : "");
    // The first row of a series finds no entry, and the map then supplies 0, which any real
    // latency satisfies.
    EXPECT_GE(latency, previous[series]) << series;
    previous[series] = latency;
    SignalManager::clearCreatedSignals();
  }
}

TEST(MqxSchedule, MakingAgainGivesTheSameRegistersAndLatency) {
  CModelOptions options(true);
  options.clockFrequencyMHz = 400;
  std::unique_ptr<CModel> first = fixedFixture(options);
  first->Make();
  // The result of the first make is the yardstick: registers, latency and the counts of units and
  // nets.
  const std::vector<std::string> registers = registerList(*first);
  const int latency = first->inputToOutputLatency(true);
  const int units = static_cast<int>(first->GetFuncUnits().size());
  const int nets = static_cast<int>(first->GetNets().size());
  // An empty list would make the comparisons below pass without testing anything.
  ASSERT_FALSE(registers.empty());
  // If a make left its inserted registers in place, units and nets would grow with each round and
  // the delays could be counted twice. Three rounds also catch a change that builds up slowly.
  for (int again = 0; again < 3; ++again) {
    first->Make();
    EXPECT_EQ(registerList(*first), registers);
    EXPECT_EQ(first->inputToOutputLatency(true), latency);
    EXPECT_EQ(static_cast<int>(first->GetFuncUnits().size()), units);
    EXPECT_EQ(static_cast<int>(first->GetNets().size()), nets);
  }
  // A model built anew and made once must match the one made four times, so the result depends on
  // the design and not on its history.
  std::unique_ptr<CModel> second = fixedFixture(options);
  second->Make();
  EXPECT_EQ(registerList(*second), registers);
  EXPECT_EQ(second->inputToOutputLatency(true), latency);
  // The made model still computes the fixture's values.
  mqx::Evaluator ev(*first);
  // The numbers are raw patterns. For c = 0x35 the table is read at 53, where 53 * 37 = 1961
  // leaves 204 modulo 251, and the low four bits shift the sum right by 5.
  ev.setInput(0, 1000L);
  ev.setInput(1, -3000L);
  ev.setInput(2, 0x35L);
  ev.evaluate();
  mqx::Evaluator ev2(*second);
  ev2.setInput(0, 1000L);
  ev2.setInput(1, -3000L);
  ev2.setInput(2, 0x35L);
  ev2.evaluate();
  // Compares the model made four times with the one made once. Equal outputs show that making
  // again has not disturbed the function.
  EXPECT_EQ(mpz_cmp(ev.output(0), ev2.output(0)), 0);
  SignalManager::clearCreatedSignals();
}

// ---------------------------------------------------------------- latency constraints

TEST(MqxSchedule, LatencyConstraints) {
  // Builds a new chain for each call, so no constraint or schedule carries over. A negative
  // relation means no constraint, and the pointer, where given, receives how often the period was
  // lengthened.
  auto latencyWith = [](int relation, int limit, int* scalings = nullptr) {
    CModelOptions options(true);
    options.clockFrequencyMHz = 450;
    FloatChain chain(options, false);
    if (relation >= 0) {
      ModelSchedulerConstraints& c = chain.model->GetSchedulerConstraints();
      c.setConstraintRelation(relation);
      c.setConstraintLimit(limit);
      c.constrainInputOutput(true, true);
    }
    chain.model->Make();
    if (scalings) *scalings = chain.model->GetSchedule()->periodScalings;
    return chain.model->inputToOutputLatency(true);
  };
  const int natural = latencyWith(-1, 0);
  // The rows below go down to natural - 3. A natural latency above 4 keeps these limits at 2 or
  // more, so they remain bounds with some meaning.
  ASSERT_GT(natural, 4);
  int scalings = -1;
  // Equality above the natural latency pads to exactly the limit, without
  // touching the period.
  EXPECT_EQ(latencyWith(ModelSchedulerConstraints::EQ, natural + 6, &scalings), natural + 6);
  // Zero scalings show that the extra cycles are pure padding.
  EXPECT_EQ(scalings, 0);
  // Below it the period is lengthened until it fits, then padded.
  EXPECT_EQ(latencyWith(ModelSchedulerConstraints::EQ, natural - 2, &scalings), natural - 2);
  EXPECT_GT(scalings, 0);
  struct Row {
    int relation;
    int limit;
    std::function<bool(int)> holds;
  };
  // A bound that already holds must leave the natural latency alone, and a lower bound is met with
  // as few cycles as possible. With a natural latency of 10, GE 14 gives 14, GT 14 gives 15 and GE
  // 7 stays at 10. Upper bounds below the natural value are checked only as bounds, since
  // lengthening the period may overshoot.
  const std::vector<Row> rows{
      {ModelSchedulerConstraints::LT, natural - 1, [&](int l) { return l < natural - 1; }},
      {ModelSchedulerConstraints::LT, natural + 3, [&](int l) { return l == natural; }},
      {ModelSchedulerConstraints::LE, natural - 2, [&](int l) { return l <= natural - 2; }},
      {ModelSchedulerConstraints::LE, natural, [&](int l) { return l == natural; }},
      {ModelSchedulerConstraints::GE, natural + 4, [&](int l) { return l == natural + 4; }},
      {ModelSchedulerConstraints::GE, natural - 3, [&](int l) { return l == natural; }},
      {ModelSchedulerConstraints::GT, natural + 4, [&](int l) { return l == natural + 5; }},
      {ModelSchedulerConstraints::GT, natural - 3, [&](int l) { return l == natural; }},
  };
  for (const Row& row : rows) {
    const int l = latencyWith(row.relation, row.limit);
    EXPECT_TRUE(row.holds(l)) << "relation " << row.relation << " limit " << row.limit << ": L = " << l;
  }
  // constrainInputOutput(false, false) switches the constraint off.
  {
    CModelOptions options(true);
    options.clockFrequencyMHz = 450;
    FloatChain chain(options, false);
    chain.model->GetSchedulerConstraints().setConstraintRelation(ModelSchedulerConstraints::EQ);
    // A limit above the natural latency would be met by padding, so an unchanged result proves
    // that the constraint was ignored.
    chain.model->GetSchedulerConstraints().setConstraintLimit(natural + 9);
    chain.model->GetSchedulerConstraints().constrainInputOutput(false, false);
    chain.model->Make();
    EXPECT_EQ(chain.model->inputToOutputLatency(true), natural);
  }
}

TEST(MqxSchedule, AnUnmeetableBoundIsAKeyedError) {
  struct Row {
    int relation;
    int limit;
    const char* text;
  };
  // Hard nodes have fixed stages that a longer period cannot reduce, so 2 + 5 + 7 = 14 is the
  // least possible. The strict bound of 14 misses by a single cycle and must fail as well.
  for (const Row& row : {Row{ModelSchedulerConstraints::LE, 5, "L <= 5: its latency cannot go below 14 cycles"},
                         Row{ModelSchedulerConstraints::LT, 14, "L < 14: its latency cannot go below 14 cycles"},
                         Row{ModelSchedulerConstraints::EQ, 0, "L == 0: its latency cannot go below 14 cycles"}}) {
    CModelOptions options(true);
    options.clockFrequencyMHz = 300;
    setHardLatencies(options);
    FloatChain chain(options, true);
    chain.model->GetSchedulerConstraints().setConstraintRelation(row.relation);
    chain.model->GetSchedulerConstraints().setConstraintLimit(row.limit);
    try {
      chain.model->Make();
      ADD_FAILURE() << "no error for " << row.text;
    } catch (const OSRLAException& e) {
      // The error is known by its key, and its text must name both the bound that was asked for
      // and the latency that can be reached.
      EXPECT_EQ(e.getId(), "MQX_LATENCY_CONSTRAINT");
      EXPECT_NE(e.getMessage().find(row.text), std::string::npos) << e.getMessage();
    }
  }
  // Without pipelining an upper bound below an explicit register's stages
  // cannot be met either, and the error ends the make (no endless loop).
  CModelOptions options(true);
  options.setOptionValue(synthOption::forceCombinational, 1);
  CModel model(&options, "explicit");
  std::unique_ptr<vorsk::Type> u8(Format::fixed(8, 0, false).newType());
  vorsk::Signal* x = model.AddInputPort("x", u8.get());
  // These three stages belong to the design and were not inserted by scheduling, so
  // forceCombinational does not remove them.
  COperator* reg = mqx::detail::explicitRegister(&model, static_cast<CNet*>(x->getConnection()), 3, nullptr, "delay");
  model.AddOutputPort("y", new vorsk::Signal(&model, reg->GetResultNet(0), model.newType(Format::fixed(8, 0, false)),
                                             "y", "delay"));
  model.GetSchedulerConstraints().setConstraintRelation(ModelSchedulerConstraints::LE);
  model.GetSchedulerConstraints().setConstraintLimit(1);
  EXPECT_THROW(model.Make(), OSRLAException);
  // The same model is made again after the failed attempt. With the limit at exactly the
  // register's 3 stages it succeeds, so an error does not leave the model unusable.
  model.GetSchedulerConstraints().setConstraintLimit(3);
  model.Make();
  EXPECT_EQ(model.inputToOutputLatency(true), 3);
  SignalManager::clearCreatedSignals();
}

class MqxScheduleRestrictions : public ::testing::Test {
protected:
  // In this style the test binary is started afresh for the child process instead of continuing
  // from a fork, which is more dependable when threads may exist.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The clock period is 1000 / MHz, so zero has no period and a negative frequency gives a negative
// one. The make must end with a message that names the model.
TEST_F(MqxScheduleRestrictions, ClockFrequencyOfZeroOrBelowIsARestriction) {
  for (double mhz : {0.0, -50.0}) {
    EXPECT_EXIT(
        [mhz] {
          CModelOptions options(true);
          options.clockFrequencyMHz = mhz;
          FloatChain chain(options, false);
          chain.model->Make();
        }(),
        ::testing::ExitedWithCode(100), "Internal Error: .*model 'chain' has the clock frequency .* MHz");
  }
}

// ---------------------------------------------------------------- outputs

TEST(MqxSchedule, SplitOutputsKeepTheirOwnLatency) {
  const Format f = Format::ieee(8, 23);
  std::unique_ptr<vorsk::Type> type(f.newType());
  for (int split : {0, 1}) {
    CModelOptions options(true);
    options.clockFrequencyMHz = 300;
    options.setOptionValue(CSynthSingleEntity::optionSplitOutputPorts, split);
    CSynthSingleEntity model(&options, "split", {{"a", type.get()}, {"b", type.get()}},
                             {{"same", type.get()}, {"sum", type.get()}, {"product", type.get()}}, WRAPPER_NONE);
    // The outputs lie at different depths: same is the input a itself, sum is one node away and
    // product is two. Their own latencies are therefore all different.
    vorsk::Signal* a = model.GetInputSignal(0);
    vorsk::Signal* b = model.GetInputSignal(1);
    vorsk::Signal* s = fpAdd(a, b, nullptr, "sum");
    vorsk::Signal* p = fpMul(s, b, nullptr, "product");
    model.SetOutputSignal(0, a);
    model.SetOutputSignal(1, s);
    model.SetOutputSignal(2, p);
    model.Make();
    const int sum = nodeOf(s)->GetStages();
    const int product = nodeOf(p)->GetStages();
    const int input = model.GetInputUnit()->get_tStep();
    std::vector<int> steps;
    // The steps are taken relative to the input unit, so they can be compared with the nodes'
    // stage counts directly.
    for (int k = 0; k < 3; ++k) steps.push_back(model.GetOutputUnit(k)->get_tStep() - input);
    if (split) {
      // Each output leaves as soon as its value is ready. If the adder had 4 stages and the
      // multiplier 3, the steps would be 0, 4 and 7.
      EXPECT_EQ(steps, (std::vector<int>{0, sum, sum + product}));
      EXPECT_EQ(model.inputToOutputLatency(true, "same"), 0);
      EXPECT_EQ(model.inputToOutputLatency(true, "sum"), sum);
    } else {
      // Without the split, the faster outputs wait for the slowest one. The round brackets after
      // the vector type matter: they make three equal entries, where braces would make a list of
      // two numbers.
      EXPECT_EQ(steps, (std::vector<int>(3, sum + product)));
      EXPECT_EQ(model.inputToOutputLatency(true, "same"), sum + product);
    }
    // The latency asked for without a port name is that of the slowest output, so it is the same
    // in both modes.
    EXPECT_EQ(model.inputToOutputLatency(true), sum + product);
    EXPECT_EQ(model.inputToOutputLatency(true, "product"), sum + product);
    // An unknown output name gives -1, and so does a model that has not been made. Callers can
    // tell both from a true latency of 0.
    EXPECT_EQ(model.inputToOutputLatency(true, "nothing"), -1);
    SignalManager::clearCreatedSignals();
  }
  CModelOptions options(true);
  CModel unmade(&options, "unmade");
  EXPECT_EQ(unmade.inputToOutputLatency(true), -1);
}

// ---------------------------------------------------------------- resources

TEST(MqxSchedule, ResourceEstimatesOfFixtures) {
  struct Row {
    const char* what;
    bool device;
    bool combinational;
    int luts, dsps, blocks, bits;
  };
  // Pinned figures for the delay table and the device. The table has 256 words of 16 bits, hence
  // 4096 memory bits; in the combinational case it uses no memory block and both of its memory
  // counts are 0.
  const std::vector<Row> rows{
      {"default table", false, false, 219, 4, 1, 4096},
      {"device", true, false, 173, 1, 1, 4096},
      {"combinational ROM", false, true, 83, 4, 0, 0},
  };
  for (const Row& row : rows) {
    CModelOptions options(true);
    options.clockFrequencyMHz = 300;
    if (row.device) options.setDevice(tenthGeneration());
    if (row.combinational) options.setOptionValue(synthOption::forceCombinational, 1);
    std::unique_ptr<CModel> model = fixedFixture(options);
    model->Make();
    // The figures are read by index: 0 for luts, 1 for dsps, 2 for blocks and 3 for bits.
    const osrla_api::ResourceUsage usage = model->GetResourceUsage();
    EXPECT_EQ(usage.get(0), row.luts) << row.what;
    EXPECT_EQ(usage.get(1), row.dsps) << row.what;
    EXPECT_EQ(usage.get(2), row.blocks) << row.what;
    EXPECT_EQ(usage.get(3), row.bits) << row.what;
    // The memory table is counted in bits (256 words of 16 bits) and
    // blocks; the model's figures are its units' sum.
    osrla_api::ResourceUsage sum;
    for (CFuncUnit* unit : model->GetFuncUnits()) sum += unit->GetResourceUsage();
    EXPECT_EQ(sum, usage);
    EXPECT_EQ(usage.get(7), 0);
    SignalManager::clearCreatedSignals();
  }
  // A hard float node is one DSP block.
  CModelOptions options(true);
  options.setOptionValue(floatOption::enableHardFP, 1);
  options.setOptionValue(floatOption::simulateHardFP, 1);
  FloatChain chain(options, true);
  chain.model->Make();
  // The chain has three hard nodes at one block each.
  EXPECT_EQ(chain.model->GetResourceUsage().get(1), 3);
}

// ---------------------------------------------------------------- nested models

// A nested model, built by hand, is scheduled and evaluated in place of the
// unit that holds it.
TEST(MqxSchedule, NestedModelInPlaceOfItsUnit) {
  // The inner model adds and the outer one multiplies, so the latency, the resources and the
  // values each need a share from both levels.
  CModelOptions options(true);
  options.clockFrequencyMHz = 300;
  const Format f = Format::ieee(5, 10);
  std::unique_ptr<vorsk::Type> type(f.newType());
  auto* inner = new CModel(&options, "inner");
  vorsk::Signal* ix = inner->AddInputPort("ix", type.get());
  vorsk::Signal* iy = inner->AddInputPort("iy", type.get());
  vorsk::Signal* isum = fpAdd(ix, iy, nullptr, "isum", false, true);
  inner->AddOutputPort("isum", isum);
  CModel outer(&options, "outer");
  outer.setLintMode(mqx::LintMode::Strict);
  vorsk::Signal* x = outer.AddInputPort("x", type.get());
  vorsk::Signal* y = outer.AddInputPort("y", type.get());
  auto* holder = new CModelUnit(&outer, "holder", inner);
  EXPECT_EQ(holder->GetFuType(), CFuncUnit::FU_MODEL);
  // The holder's ports follow the order in which the inner model's ports were added: port 0 is ix
  // and port 1 is iy.
  holder->getInPort(0)->Connect(static_cast<CNet*>(x->getConnection()));
  holder->getInPort(1)->Connect(static_cast<CNet*>(y->getConnection()));
  // The holder is no builder call and returns no signal, so its output net is made by hand. It is
  // wrapped in a signal below so that the multiplier can take it like any other operand.
  auto* sumNet = new CNet(&outer);
  holder->getOutPort(0)->Connect(sumNet);
  // Called once the inputs and the output net are all connected, and before the net is handed on.
  holder->PropagateClocksAndWidths(nullptr);
  auto* sum = new vorsk::Signal(&outer, sumNet, outer.newType(f), "sum", "holder");
  vorsk::Signal* r = fpMul(sum, x, nullptr, "r", false, true);
  outer.AddOutputPort("r", r);
  outer.Make();
  const int innerStages = nodeOf(isum)->GetStages();
  const int outerStages = nodeOf(r)->GetStages();
  EXPECT_GE(innerStages, 1);
  // The stages inside the nested model count in full. Treating the holder as a unit without delay
  // would give the multiplier's stages alone.
  EXPECT_EQ(outer.inputToOutputLatency(true), innerStages + outerStages);
  EXPECT_EQ(holder->GetResourceUsage(), inner->GetResourceUsage());
  EXPECT_GT(holder->GetResourceUsage().get(0), 0);
  // (x + y) * x, through the nested node, combinationally and cycle by
  // cycle.
  mqx::Evaluator ev(outer);
  // The same function without nesting serves as the reference, so the expected values do not
  // depend on how nested models are handled.
  mqx_test::TestModel flat("flat", mqx::LintMode::Strict);
  vorsk::Signal* fx = flat.input("x", f);
  vorsk::Signal* fy = flat.input("y", f);
  flat.output("r", fpMul(fpAdd(fx, fy, nullptr, "s", false, true), fx, nullptr, "r", false, true));
  mqx::Evaluator& reference = flat.make();
  const int latency = outer.inputToOutputLatency(true);
  // The cycle-by-cycle run starts from the reset state, before the first clock of the loop below.
  outer.Reset();
  std::vector<mpz_class> expected;
  for (long i = 0; i < 300; ++i) {
    // The format has 1 + 5 + 10 = 16 bits, so taking the value modulo 65536 gives valid patterns
    // of any kind, not just ordinary numbers. The first pair is 0 and 12345.
    const long xv = (i * 7919) % 65536, yv = (i * 104729 + 12345) % 65536;
    ev.setInput(0, xv);
    ev.setInput(1, yv);
    ev.evaluate();
    reference.setInput(0, xv);
    reference.setInput(1, yv);
    reference.evaluate();
    ASSERT_EQ(mpz_cmp(ev.output(0), reference.output(0)), 0) << i;
    // Stored under the index of its inputs, because the clocked run delivers the same result only
    // some cycles later.
    expected.emplace_back(reference.output(0));
    outer.GetInputPorts()[0]->setValue(CPortIn::O_DATA0, xv);
    outer.GetInputPorts()[1]->setValue(CPortIn::O_DATA0, yv);
    outer.Execute();
    // The pipeline takes a new input pair on each Execute. With a latency of 3, the result of pair
    // 0 is read after the call with i = 3; before that the output belongs to no input pair and is
    // not compared.
    if (i >= latency) {
      ASSERT_EQ(mpz_class(outer.GetOutputPorts()[0]->getValue(CPortOut::I_DATA0)),
                expected[static_cast<std::size_t>(i - latency)])
          << i;
    }
  }
  SignalManager::clearCreatedSignals();
}

// ---------------------------------------------------------------- hard floating point

TEST(MqxSchedule, HardFloatingPointQueries) {
  // The feature switch is shared by the whole process, so its value is kept in order to put it
  // back after the test.
  const bool before = util::GetFeatureBooleanWithDefault("UseHardFloatingPoint", true);
  CModelOptions options(true);
  CModel model(&options, "hard");
  EXPECT_FALSE(deviceSupportsSPMultAdd(&model));
  EXPECT_FALSE(hardFPEnabledOnModel(&model));
  options.setOptionValue(floatOption::enableHardFP, 1);
  // Enabling alone is not enough: the model also needs a device with hard blocks or the simulation
  // option.
  EXPECT_FALSE(hardFPEnabledOnModel(&model));
  options.setOptionValue(floatOption::simulateHardFP, 1);
  EXPECT_TRUE(hardFPEnabledOnModel(&model));
  // Simulation is turned off first, so the answers below rest on the device alone.
  options.setOptionValue(floatOption::simulateHardFP, 0);
  options.setDevice(tenthGeneration());
  EXPECT_TRUE(deviceSupportsSPMultAdd(&model));
  EXPECT_TRUE(hardFPEnabledOnModel(&model));
  // The feature switch overrules both the device and the model's own option, and hard floating
  // point is reported as off.
  util::SetFeatureBoolean("UseHardFloatingPoint", false);
  EXPECT_FALSE(deviceSupportsSPMultAdd(&model));
  EXPECT_FALSE(hardFPEnabledOnModel(&model));
  // Back to what it was (an undefined feature reads as on).
  util::SetFeatureBoolean("UseHardFloatingPoint", before);
  EXPECT_EQ(util::GetFeatureBooleanWithDefault("UseHardFloatingPoint", true), before);
  // A device without this support gives false, so the earlier positive answer depends on the kind
  // of device and not merely on having one.
  options.setDevice(device::deviceFactory.GetDevice("Helvane IV", "", "fast", "auto"));
  EXPECT_FALSE(deviceSupportsSPMultAdd(&model));
}

} // namespace schedule_test
