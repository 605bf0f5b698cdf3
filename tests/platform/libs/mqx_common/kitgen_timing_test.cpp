// Core models from kit models: options from the kit's parameters, the
// schedule of unscheduled models and ignored schedule domains, and the
// schedule constraints between query points.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "device/device.h"
#include "kitgen_support.h"
#include "mqx_common/kit_generator.h"
#include "mqx_common/netlist.h"
#include "mqx_common/operator.h"
#include "mqx_common/options.h"
#include "mqx_common/schedule.h"

namespace kitgen_timing {

using namespace kitgen;
using vorsk::Wire;

// ---------------------------------------------------------------- options

class KitOptions : public KitTest {};

// Every row is tried twice on its own model: before its parameter is set the predicate must fail,
// afterwards it must hold. A default that happened to equal the expected value would therefore be
// caught instead of passing unnoticed.
TEST_F(KitOptions, EachKitParameterSetsItsOption) {
  struct Row {
    const char* what;
    std::function<void(vorsk::Model*)> set;
    std::function<bool(const CModelOptions&)> holds;
  };
  // Most rows write to the model they are given, but the generateLanguage row ignores it and
  // writes to the shared design. That setting stays in force for the models made later, so another
  // language row placed after it would find Verilog already set in its first check.
  const std::vector<Row> rows = {
      {"synthClockFreq", [&](vorsk::Model* m) { set(m, vorsk::A_SYNTH_CLOCK_FREQ, num(312.5)); },
       [](const CModelOptions& o) { return o.clockFrequencyMHz == 312.5; }},
      {"device", [&](vorsk::Model* m) {
         set(m, vorsk::A_SYNTH_DEVICE_FAMILY, str("Helvane IV"));
         set(m, vorsk::A_SYNTH_DEVICE_SPEED_GRADE, str("fast"));
       },
       [](const CModelOptions& o) { return o.getDevice() && o.getDevice()->GetFamilyText() == "Helvane IV"; }},
      {"synthDeviceEnableHardFP", [&](vorsk::Model* m) { set(m, vorsk::A_SYNTH_DEVICE_ENABLE_HARDFP, vorsk::A_TRUE); },
       [](const CModelOptions& o) { return o.getOptionValue(floatOption::enableHardFP) == 1; }},
      {"synthCombinatorial", [&](vorsk::Model* m) { set(m, vorsk::A_SYNTH_COMBINATORIAL, vorsk::A_TRUE); },
       [](const CModelOptions& o) { return o.getOptionValue(synthOption::forceCombinational) == 1; }},
      {"synthATBUnitRigurousTesting",
       [&](vorsk::Model* m) { set(m, vorsk::A_SYNTH_ATB_UNIT_RIGUROUS_TESTING, vorsk::A_TRUE); },
       [](const CModelOptions& o) { return o.getOptionValue(synthOption::rigorousTesting) == 1; }},
      {"synthATBSubnormals", [&](vorsk::Model* m) { set(m, vorsk::A_SYNTH_ATB_SUBNORMALS, vorsk::A_TRUE); },
       [](const CModelOptions& o) { return o.getOptionValue(floatOption::subnormals) == 1; }},
      {"synthATBUnitULPValues one", [&](vorsk::Model* m) { set(m, vorsk::A_SYNTH_ATB_UNIT_ULP_VALUES, num(0.5)); },
       [](const CModelOptions& o) { return o.errors == std::vector<float>{0.5f}; }},
      {"synthATBUnitULPValues tuple",
       [&](vorsk::Model* m) { set(m, vorsk::A_SYNTH_ATB_UNIT_ULP_VALUES, tuple({num(1L), num(2L)})); },
       [](const CModelOptions& o) { return o.errors == std::vector<float>{1.0f, 2.0f}; }},
      {"synthATBSTMFileMode binary",
       [&](vorsk::Model* m) { set(m, vorsk::A_SYNTH_ATB_STM_FILE_MODE, vorsk::A_SYNTH_ATB_STM_FILE_MODE_BINARY); },
       [](const CModelOptions& o) { return o.stimulusBase2; }},
      {"synthATBSTMFileMode decimal",
       [&](vorsk::Model* m) { set(m, vorsk::A_SYNTH_ATB_STM_FILE_MODE, vorsk::A_SYNTH_ATB_STM_FILE_MODE_DECIMAL); },
       [](const CModelOptions& o) { return !o.stimulusBase2; }},
      {"generateLanguage", [&](vorsk::Model*) { set(&design, vorsk::A_GENERATE_LANGUAGE, str("Verilog")); },
       [](const CModelOptions& o) { return o.getLanguage() == LANGUAGE_VERILOG; }},
  };
  int n = 0;
  for (const Row& row : rows) {
    // A fresh model per row (m0, m1, ...) keeps a parameter set by one row from making a later
    // row's predicate hold early.
    vorsk::Model* m = model("m" + std::to_string(n++));
    const std::unique_ptr<CModelOptions> plain = mqx::kitModelOptions(*m, nullptr);
    // The decimal row is exempt because stimulusBase2 is already false without the parameter. A
    // new row whose expected value is the default needs the same exemption.
    EXPECT_FALSE(row.holds(*plain) && std::string(row.what) != "synthATBSTMFileMode decimal") << row.what;
    row.set(m);
    std::string directory;
    const std::unique_ptr<CModelOptions> options = mqx::kitModelOptions(*m, &directory);
    EXPECT_TRUE(row.holds(*options)) << row.what;
    EXPECT_TRUE(options->getCreateFlatFileStructure());
    // The output directory comes back through the pointer argument, while the calls that don't
    // need it pass null. No row sets a path, so the fixture's temporary directory has to come back
    // for each of them.
    EXPECT_EQ(directory, dir.path());
  }
  // Without a device family: no device.
  vorsk::Model* m = model("plain");
  EXPECT_EQ(mqx::kitModelOptions(*m, nullptr)->getDevice(), nullptr);
  // Values no schedule can take are refused.
  set(m, vorsk::A_SYNTH_CLOCK_FREQ, num(-5.0));
  EXPECT_EQ(errorOf([&] { mqx::kitModelOptions(*m, nullptr); }),
            "Model 'plain' has the parameter 'synthClockFreq' = -5, which cannot be generated.");
  set(m, vorsk::A_SYNTH_CLOCK_FREQ, num(100.0));
  set(m, vorsk::A_SYNTH_LATENCY_CONSTRAINT_MODE, vorsk::A_SYNTH_LATENCY_CONSTRAINT_EQ);
  set(m, vorsk::A_SYNTH_LATENCY_CONSTRAINT_VALUE, num(2147483647L));
  // This value is refused when the constraint is applied to a core model, not when the options are
  // read, hence the bare target here. The options are declared first because the model holds a
  // pointer to them and must be destroyed before them.
  CModelOptions options(true);
  CModel target(&options, "target");
  EXPECT_EQ(errorOf([&] { mqx::applyKitLatencyConstraint(target, *m); }),
            "Model 'plain' has the parameter 'synthLConstraintValue' = 2147483647, which cannot be generated.");
}

TEST_F(KitOptions, TheLatencyConstraintAndTheLanguageReachTheCoreModel) {
  vorsk::Model* m = model("top");
  set(m, vorsk::A_SYNTH_CLOCK_FREQ, num(100.0));
  set(m, vorsk::A_SYNTH_LATENCY_CONSTRAINT_MODE, vorsk::A_SYNTH_LATENCY_CONSTRAINT_EQ);
  set(m, vorsk::A_SYNTH_LATENCY_CONSTRAINT_VALUE, num(5L));
  Wire* x = input(m, "x", sfix(8, 0));
  // Both ports of the multiplier read the same wire, so the design is a square with one input and
  // a single path to constrain.
  output(m, "y", prim(m, "sq", vorsk::A_MULT_BLOCK, {x, x}));
  Generation g = generate(design);
  CModel* core = g.model(m);
  EXPECT_EQ(core->GetSchedulerConstraints().getConstraintRelation(), ModelSchedulerConstraints::EQ);
  EXPECT_EQ(core->GetSchedulerConstraints().getConstraintLimit(), 5);
  // The two checks above show that the constraint was stored; this one shows that the schedule
  // obeys it, with exactly 5 cycles from input to output.
  EXPECT_EQ(core->inputToOutputLatency(true), 5);
  // Without a device the default delay table times the nodes.
  EXPECT_EQ(core->GetDevice(), nullptr);
  // A delay model built without a device is the yardstick for the node delays. The operands are
  // sfix(8, 0), 8 + 0 = 8 bits each, so the multiplier is looked up as 8 by 8.
  const mqx::DelayModel defaults(nullptr);
  for (CFuncUnit* unit : core->GetFuncUnits())
    if (auto* op = dynamic_cast<COperator*>(unit); op && op->GetOpcode() == mqx::Opcode::Mul) {
      EXPECT_DOUBLE_EQ(op->GetDelay(), defaults.multiplier(8, 8));
    }

  // Another language is refused when the files are written.
  KitBuilder verilog;
  // A second builder has its own context and design, so the Verilog setting leaves the fixture's
  // design alone. Its values must come from its own str and type helpers, since they belong to
  // that context, and it needs the output path set by hand.
  verilog.set(&verilog.design, vorsk::A_GENERATE_LANGUAGE, verilog.str("Verilog"));
  verilog.set(&verilog.design, vorsk::A_GENERATE_OUTPUT_PATH, verilog.str(dir.path()));
  vorsk::Model* v = verilog.model("v");
  verilog.output(v, "y", verilog.input(v, "x", sfix(4, 0)));
  EXPECT_NE(errorOf([&] { generate(verilog.design); }).find("Verilog files cannot be generated"), std::string::npos);
}

// ---------------------------------------------------------------- unscheduled parts

int insertedRegisters(const CModel& model) {
  int n = 0;
  // Counts the registers that scheduling added, not the explicit delays of the design. It looks at
  // the model's own units and does not descend into nested models, so a caller has to ask for each
  // model separately.
  for (const CFuncUnit* unit : model.GetFuncUnits())
    if (auto* op = dynamic_cast<const COperator*>(unit); op && op->IsInsertedRegister()) ++n;
  return n;
}

// A chain of multiplications that a fast clock pipelines.
Wire* productChain(KitBuilder& k, vorsk::Model* m, const std::string& prefix, Wire* x, int length) {
  // Each stage multiplies the running value by x and casts it back to sfix(12, 0). Without the
  // cast a 12 by 12 bit product could need 24 bits and the next one 36, and the stages would no
  // longer have similar delays. With prefix "own" and length 3 the blocks are own0, owncut0, own1
  // and so on; tests find units by that prefix. A length of 0 returns x itself.
  Wire* p = x;
  for (int i = 0; i < length; ++i) {
    Wire* q = k.prim(m, prefix + std::to_string(i), vorsk::A_MULT_BLOCK, {p, x});
    vorsk::Block* cut = k.block(m, prefix + "cut" + std::to_string(i), vorsk::A_CAST_BLOCK);
    k.set(cut, vorsk::A_CAST_OUTPUT_TYPE, k.type(sfix(12, 0)));
    k.connect(q, cut, 0);
    p = k.out(cut);
  }
  return p;
}

class KitSchedule : public KitTest {};

// The same three-stage chain is built twice, once in the unscheduled top and once in a scheduled
// nested model, both under a 600 MHz request on the top. The difference in registers then comes
// from the schedule mode and not from the logic.
TEST_F(KitSchedule, AnUnscheduledModelKeepsItsNestedScheduledModelPipelined) {
  vorsk::Model* top = model("top");
  set(top, vorsk::A_SYNTH_CLOCK_FREQ, num(600.0));
  set(top, vorsk::A_SYNTH_CIRCUIT_TIMED, vorsk::A_SYNTH_NO_SCHEDULE_NO_SHUFFLE);
  vorsk::Model* inner = model("inner", false);
  Wire* x = input(top, "x", sfix(12, 0));
  // The top's own chain, with an explicit delay.
  vorsk::Block* delay = block(top, "delay", vorsk::A_DELAY_BLOCK);
  set(delay, vorsk::A_DELAY_LENGTH, num(2L));
  connect(productChain(*this, top, "own", x, 3), delay, 0);
  output(top, "own", out(delay));
  // The nested model: the same chain, scheduled.
  Wire* ix = wire(block(inner, "in", vorsk::A_INPUT_BLOCK), 0);
  // The nested model is written to fit an instance: its input wire has number 0 like the
  // instance's first port, and its output port carries the name of the primary output wire.
  output(inner, "primWireOut", productChain(*this, inner, "deep", ix, 3));
  output(top, "nested", instance(*this, top, "sub", inner, {x}));
  Generation g = generate(design);
  CModel* core = g.model(top);
  ASSERT_NE(core, nullptr);
  // The delay block of length 2 does not disturb the zero, because its registers belong to the
  // design and are not marked as inserted.
  EXPECT_EQ(insertedRegisters(*core), 0) << "the unscheduled model gets only its explicit registers";
  CModel* nested = nullptr;
  // The nested core model is reached through the unit that wraps it. The top has one instance, so
  // the loop can meet just one.
  for (CFuncUnit* unit : core->GetFuncUnits())
    if (auto* parent = dynamic_cast<CModelUnit*>(unit)) nested = parent->GetNestedModel();
  ASSERT_NE(nested, nullptr);
  EXPECT_GT(insertedRegisters(*nested), 0) << "the nested scheduled model is pipelined";
  // The wrapper of the scheduled model and the input ports are left out; every other unit of the
  // top must carry the unscheduled mark.
  for (CFuncUnit* unit : core->GetFuncUnits())
    if (!dynamic_cast<CModelUnit*>(unit) && !dynamic_cast<CPortIn*>(unit)) {
      EXPECT_TRUE(unit->IsUnscheduled()) << unit->GetName();
    }
  // The unscheduled output is not padded: it keeps its own cycle (0: the
  // design's delay counts as behaviour); the nested output its pipeline.
  const std::string ownUnit = g.context->getOutputCorrespondFuName(top, str("own"));
  const std::string nestedUnit = g.context->getOutputCorrespondFuName(top, str("nested"));
  EXPECT_EQ(core->inputToOutputLatency(true, ownUnit), 0);
  EXPECT_GT(core->inputToOutputLatency(true, nestedUnit), 0);
}

TEST_F(KitSchedule, AnIgnoredScheduleDomainPathGetsNoRegisters) {
  vorsk::Model* top = model("top");
  set(top, vorsk::A_SYNTH_CLOCK_FREQ, num(600.0));
  Wire* x = input(top, "x", sfix(12, 0));
  Wire* y = input(top, "y", sfix(12, 0));
  // The ignored path lies between a signal-in and a signal-out block.
  vorsk::Block* into = block(top, "into", vorsk::A_SIGNAL_IN_BLOCK);
  connect(y, into, 0);
  // The domain begins at this output wire and ends at the input port of "outof", so the chain
  // between them is what the scheduler must leave alone. The chain "piped" is the control: same
  // length and width, but outside the domain.
  Wire* ignoredIn = wire(into, 0);
  vorsk::Block* outOf = block(top, "outof", vorsk::A_SIGNAL_OUT_BLOCK);
  connect(productChain(*this, top, "free", ignoredIn, 3), outOf, 0);
  output(top, "ignored", wire(outOf, 0));
  output(top, "piped", productChain(*this, top, "piped", x, 3));
  set(top, vorsk::A_SYNTH_SCHEDULE_DOMAINS,
      tuple({tuple({key(vorsk::A_SCHEDULE_DOMAIN_IGNORE), key(vorsk::A_SCHEDULE_DOMAIN_BEGIN),
                    tuple({str("into"), key(vorsk::A_WIRE_TAG), num(0L)})}),
             tuple({key(vorsk::A_SCHEDULE_DOMAIN_IGNORE), key(vorsk::A_SCHEDULE_DOMAIN_END),
                    tuple({str("outof"), key(vorsk::A_PORT_TAG), num(0L)})})}));
  Generation g = generate(design);
  CModel* core = g.model(top);
  ASSERT_NE(core, nullptr);
  // The path's own nodes are unscheduled and all in the cycle of the input
  // (no register inside); the other path spreads over several cycles.
  int freeNodes = 0;
  std::set<int> pipedCycles;
  for (CFuncUnit* unit : core->GetFuncUnits()) {
    auto* op = dynamic_cast<COperator*>(unit);
    // Inserted registers are skipped so that the count and the cycles describe the design's own
    // operators. A register inside the ignored path still shows, because an operator behind it
    // would sit in cycle 1 or later.
    if (!op || op->IsInsertedRegister()) continue;
    if (unit->GetName().find("free") != std::string::npos) {
      ++freeNodes;
      EXPECT_TRUE(unit->IsUnscheduled()) << unit->GetName();
      EXPECT_EQ(op->GetCycle(), 0) << unit->GetName();
    }
    if (unit->GetName().find("piped") != std::string::npos) pipedCycles.insert(op->GetCycle());
  }
  // Units are picked by name, so without this check a change of naming would let the loop pass
  // with nothing examined.
  EXPECT_GT(freeNodes, 0);
  EXPECT_GT(pipedCycles.size(), 2u) << "the other path is pipelined";
  // Past the domain's end the value is scheduled again: aligned with the
  // other output.
  EXPECT_EQ(core->inputToOutputLatency(true, g.context->getOutputCorrespondFuName(top, str("ignored"))),
            core->inputToOutputLatency(true, g.context->getOutputCorrespondFuName(top, str("piped"))));
}

// ---------------------------------------------------------------- schedule constraints

// A model with a query point before and after a product chain: a signal-in
// block "a" and a signal-out block "b" carrying query keys; the constraint
// relates b's input port to a's output wire.
class KitConstraints : public KitTest {
protected:
  // The constraint reads: cycle of the second point minus cycle of the first, compared with the
  // limit. With GE and 9, b's port must come at least 9 cycles after a's wire. Reversed swaps the
  // points, asking that a come after b although b depends on a.
  vorsk::Model* build(const vorsk::StaticString& relation, long limit, bool reversed = false) {
    vorsk::Model* m = model("top");
    set(m, vorsk::A_SYNTH_CLOCK_FREQ, num(600.0));
    Wire* x = input(m, "x", sfix(12, 0));
    vorsk::Block* a = block(m, "a", vorsk::A_SIGNAL_IN_BLOCK);
    connect(x, a, 0);
    vorsk::Block* b = block(m, "b", vorsk::A_SIGNAL_OUT_BLOCK);
    connect(productChain(*this, m, "p", wire(a, 0), 2), b, 0);
    output(m, "y", wire(b, 0));
    set(a, vorsk::A_SCHEDULE_QUERY_KEY, str("qa"));
    set(b, vorsk::A_SCHEDULE_QUERY_KEY, str("qb"));
    // A point is a block name, a tag for wire or port, its number, and the model it lies in. The
    // text of these tuples reappears in the error messages that the tests below compare.
    const PureValueRef modelRef = tuple({key(vorsk::A_MODEL_TAG), str("top")});
    const PureValueRef first = tuple({str("a"), key(vorsk::A_WIRE_TAG), num(0L), modelRef});
    const PureValueRef second = tuple({str("b"), key(vorsk::A_PORT_TAG), num(0L), modelRef});
    set(m, vorsk::A_SYNTH_SCHEDULE_CONSTRAINTS,
        tuple({tuple({reversed ? second : first, reversed ? first : second, key(relation), num(limit)})}));
    return m;
  }
  // Cycle of b's input port minus that of a's output wire.
  int distance(const Generation& g) {
    // Needs a design made by build, which sets both query keys, and a finished generation. Taking
    // a's output and b's input leaves any cycles spent inside the two signal blocks out of the
    // result.
    const auto qa = g.context->getScheduleTimesForQueryKey(str("qa"));
    const auto qb = g.context->getScheduleTimesForQueryKey(str("qb"));
    EXPECT_TRUE(qa.valid() && qb.valid());
    // a: (input port, output wire); b: (input port, output wire).
    const auto cycle = [](const vorsk::ValueRefBase<vorsk::PureTupleValue>& t, std::size_t i) {
      return dynamic_cast<const vorsk::NumberValue*>(t->maybeAt(i).get_ptr())->toInt();
    };
    return cycle(qb, 0) - cycle(qa, 1);
  }
};

TEST_F(KitConstraints, TheNaturalDistanceIsSeveralCycles) {
  // A bound of 0 asks nothing, as b can never precede the value it reads. The result is the
  // unforced distance, and its being at least 2 is what makes the upper bounds of 1 below a real
  // demand.
  build(vorsk::A_SYNTH_LATENCY_CONSTRAINT_GE, 0);
  EXPECT_GE(distance(generate(design)), 2);
}

TEST_F(KitConstraints, ALowerBoundDelaysTheLaterPoint) {
  build(vorsk::A_SYNTH_LATENCY_CONSTRAINT_GE, 9);
  Generation g = generate(design);
  // Exactly 9, not merely 9 or more: the scheduler adds no more delay than the bound asks for. The
  // zero scalings show that it did so with registers, keeping the clock period.
  EXPECT_EQ(distance(g), 9);
  EXPECT_EQ(g.model(design.getModel(str("top")))->GetSchedule()->periodScalings, 0);
}

TEST_F(KitConstraints, AStrictLowerBoundDelaysOneMore) {
  build(vorsk::A_SYNTH_LATENCY_CONSTRAINT_GT, 9);
  // More than 9 cycles means at least 10 on whole cycles, and the smallest such distance is
  // chosen.
  EXPECT_EQ(distance(generate(design)), 10);
}

TEST_F(KitConstraints, AnEqualityIsMetExactly) {
  build(vorsk::A_SYNTH_LATENCY_CONSTRAINT_EQ, 7);
  EXPECT_EQ(distance(generate(design)), 7);
}

TEST_F(KitConstraints, ALinkIsMetAsEqualCycles) {
  build(vorsk::A_SYNTH_SCHEDULE_LINK, 6);
  // A link behaves like an equality: neither 5 nor 7 would do.
  EXPECT_EQ(distance(generate(design)), 6);
}

TEST_F(KitConstraints, AnUpperBoundLengthensThePeriod) {
  build(vorsk::A_SYNTH_LATENCY_CONSTRAINT_LE, 1);
  Generation g = generate(design);
  EXPECT_LE(distance(g), 1);
  // Registers can only add distance, so an upper bound under the natural one is met by stretching
  // the period until more logic fits into a cycle. The scaling count records that this happened.
  EXPECT_GT(g.model(design.getModel(str("top")))->GetSchedule()->periodScalings, 0);
}

TEST_F(KitConstraints, AStrictUpperBoundLengthensThePeriodFurther) {
  build(vorsk::A_SYNTH_LATENCY_CONSTRAINT_LT, 1);
  // Less than 1 leaves 0 as the largest distance, and b cannot come before a, so both
  // multiplications must share one cycle.
  EXPECT_EQ(distance(generate(design)), 0);
}

TEST_F(KitConstraints, AnUnmeetableLowerBoundNamesBothPoints) {
  // The first point comes after the second: delaying the second delays both.
  build(vorsk::A_SYNTH_LATENCY_CONSTRAINT_GE, 1, true);
  // Here a's wire would have to come at least 1 cycle after b's port, which depends on it. No
  // delay or longer period changes that order, so generation must end with an error instead of
  // retrying without end.
  const std::string message = errorOf([&] { generate(design); });
  EXPECT_NE(message.find("cannot meet the schedule constraint"), std::string::npos) << message;
  EXPECT_NE(message.find("(b portTag 0 (modelTag top))"), std::string::npos) << message;
  EXPECT_NE(message.find("(a wireTag 0 (modelTag top))"), std::string::npos) << message;
}

TEST_F(KitConstraints, AnAbsurdLowerBoundIsRefusedNotBuilt) {
  // A limit from a design file far beyond any schedule.
  build(vorsk::A_SYNTH_LATENCY_CONSTRAINT_GT, 2147483647L);
  // More than 2147483647 means at least 2147483648, one past the range of a 32-bit int, so the
  // step from strict to inclusive must not wrap to a negative bound that any schedule meets.
  EXPECT_NE(errorOf([&] { generate(design); }).find("cannot meet the schedule constraint"), std::string::npos);
}

TEST_F(KitConstraints, AnUnmeetableUpperBoundNamesBothPoints) {
  // Less than 0 would need b at least one cycle before a. Even an unlimited period only brings the
  // distance down to 0. The message quotes the relation as the design gave it, "< 0", not as an
  // inclusive bound.
  build(vorsk::A_SYNTH_LATENCY_CONSTRAINT_LT, 0);
  const std::string message = errorOf([&] { generate(design); });
  EXPECT_NE(message.find("cannot meet the schedule constraint from '(a wireTag 0 (modelTag top))' to "
                         "'(b portTag 0 (modelTag top))' (< 0)"),
            std::string::npos)
      << message;
}

TEST_F(KitConstraints, APointThatNamesNothingIsRefused) {
  // build supplies the design and its own valid constraint; the parameter is then set again, so
  // this has to come after the call. The model reference and the second point stay valid, leaving
  // the block name "nowhere" as the one cause of the error.
  vorsk::Model* m = build(vorsk::A_SYNTH_LATENCY_CONSTRAINT_GE, 1);
  const PureValueRef modelRef = tuple({key(vorsk::A_MODEL_TAG), str("top")});
  set(m, vorsk::A_SYNTH_SCHEDULE_CONSTRAINTS,
      tuple({tuple({tuple({str("nowhere"), key(vorsk::A_WIRE_TAG), num(0L), modelRef}),
                    tuple({str("b"), key(vorsk::A_PORT_TAG), num(0L), modelRef}),
                    key(vorsk::A_SYNTH_LATENCY_CONSTRAINT_GE), num(1L)})}));
  EXPECT_EQ(errorOf([&] { generate(design); }),
            "Model 'top': the schedule constraint point (nowhere wireTag 0 (modelTag top)) names no port or wire of "
            "the generated models.");
}

} // namespace kitgen_timing
