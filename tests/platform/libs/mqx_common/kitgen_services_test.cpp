// Core models from kit models: scheduled-model handles and the context's
// queries, the generation services, the lifetime of the database, and the
// component description.

#include <filesystem>
#include <string>
#include <vector>

#include "kitgen_support.h"
#include "mqx_common/latency_modifier.h"
#include "mqx_common/modelgen_passes.h"
#include "mqx_common/modelgen_services.h"
#include "mqx_common/netlist.h"
#include "mqx_common/operator.h"
#include "mqx_common/schedule.h"
#include "vorsk/pass.h"

namespace kitgen_services {

using namespace kitgen;
using vorsk::Wire;

// A model of two inputs and two outputs with a pipelined product.
vorsk::Model* twoByTwo(KitBuilder& k, const std::string& name, bool root) {
  // The root flag decides whether a whole-design run takes this model up by itself:
  // performRemainingGeneration later skips the one made with false. The models made with false are
  // generated by passing them to generateModel directly.
  vorsk::Model* m = k.model(name, root);
  k.set(m, vorsk::A_SYNTH_CLOCK_FREQ, k.num(500.0));
  // The two numbers are integer and fraction bits, so sfix(10, 2) is a signed 12-bit input with
  // steps of a quarter and ufix(6, 0) is an unsigned 6-bit integer. The tests look the inputs up
  // by the names "a" and "b".
  Wire* a = k.input(m, "a", sfix(10, 2));
  Wire* b = k.input(m, "b", ufix(6, 0));
  k.output(m, "p", k.prim(m, "p", vorsk::A_MULT_BLOCK, {a, b}));
  // The sum shares both inputs with the product but needs less work. Since the two outputs are
  // expected at one common timestep, the schedule has to hold the sum back until the product is
  // ready.
  k.output(m, "s", k.prim(m, "s", vorsk::A_ADD_BLOCK, {a, b}));
  return m;
}

class KitHandles : public KitTest {};

TEST_F(KitHandles, AHandleDescribesTheGeneratedModel) {
  vorsk::Model* m = twoByTwo(*this, "pair", false);
  // The services record what they generate in this context, so the test can read one result in two
  // ways: through the returned handle and through the context's queries. The empty list passed to
  // generateModel means that no instance blocks lead to the model.
  vorsk::CModelGenContext context;
  vorsk::CModelGenServices services(context);
  const vorsk::ScheduledModelHandle handle = services.generateModel(*m, {});
  ASSERT_TRUE(handle.valid());
  CModel* core = context.getCModelDatabase().getCModel(m);
  ASSERT_NE(core, nullptr);
  // The order matters as well as the names, because the loop further down pairs the i-th name with
  // the i-th data port of the core model.
  EXPECT_EQ(handle.getInputNames(), (std::vector<PureValueRef>{str("a"), str("b")}));
  EXPECT_EQ(handle.getOutputNames(), (std::vector<PureValueRef>{str("p"), str("s")}));
  // A latency of zero would make the timestep comparisons below pass trivially, so the product
  // must really have been pipelined. Inputs are then expected at step 0 and both outputs at this
  // latency.
  const int latency = core->inputToOutputLatency(true);
  EXPECT_GT(latency, 0);
  for (const PureValueRef& name : handle.getInputNames()) EXPECT_EQ(handle.getInputTimestep(name), 0);
  for (const PureValueRef& name : handle.getOutputNames()) {
    EXPECT_EQ(handle.getOutputTimestep(name), latency);
    // The overall latency is compared with the latency to this one output, found through the unit
    // name the context reports. They agree only if the shorter path was padded to the length of
    // the longer one.
    EXPECT_EQ(handle.getOutputTimestep(name),
              core->inputToOutputLatency(true, context.getOutputCorrespondFuName(m, name)));
  }
  // The input type was declared, so it can be compared exactly. The type of "p" is derived from
  // the multiplication, so the test asks only that one exists.
  EXPECT_EQ(handle.getScheduledModelTypes().getInputPortType(str("a")), type(sfix(10, 2)));
  EXPECT_TRUE(handle.getScheduledModelTypes().getOutputPortType(str("p")).valid());

  // Every input and output names a unit and a port that carry the net of
  // the core model's port.
  const std::vector<CFuncUnit::Port*> inputs = core->GetInputDataPorts();
  const std::vector<CFuncUnit::Port*> outputs = core->GetOutputDataPorts();
  // Searches the units by name and then the ports on one side of the matching unit. The side is a
  // parameter because an input's unit drives its net from an out port, while an output's unit
  // receives its net on an in port. The result is nullptr when the unit or the port is not found,
  // which the assertions below turn into a failure.
  auto find = [&](const std::string& unitName, const std::string& portName, bool outPort) -> CFuncUnit::Port* {
    for (CFuncUnit* unit : core->GetFuncUnits())
      if (unit->GetName() == unitName)
        for (CFuncUnit::Port* p : outPort ? unit->getOutPorts() : unit->getInPorts())
          if (p->getName() == portName) return p;
    return nullptr;
  };
  for (std::size_t i = 0; i < 2; ++i) {
    const PureValueRef name = handle.getInputNames()[i];
    CFuncUnit::Port* p = find(context.getInputCorrespondFuName(m, name), context.getInputCorrespondPortName(m, name), true);
    ASSERT_NE(p, nullptr) << name;
    // The nets are compared, not the ports: the named port and the core model's data port may be
    // different objects, but they must sit on the same wire.
    EXPECT_EQ(p->GetNet(), inputs[i]->GetNet());
    const PureValueRef out = handle.getOutputNames()[i];
    CFuncUnit::Port* q = find(context.getOutputCorrespondFuName(m, out), context.getOutputCorrespondPortName(m, out), false);
    ASSERT_NE(q, nullptr) << out;
    EXPECT_EQ(q->GetNet(), outputs[i]->GetNet());
  }
  // Asking for a name the model does not have gives an empty string instead of an error. The three
  // queries after it do the same for "p", an ordinary multiplier block.
  EXPECT_EQ(context.getInputCorrespondFuName(m, str("nothing")), "");
  EXPECT_EQ(context.getIpFuCorrespondName(m, str("p")), "");
  EXPECT_EQ(context.getIpInputCorrespondName(m, str("p"), str("a")), "");
  EXPECT_EQ(context.getIpOutputCorrespondName(m, str("p"), str("q")), "");

  // The generation information finds the core model in its own database
  // only.
  const vorsk::ScheduledModelGenerationInfo info =
      vorsk::ScheduledModelGenerationInfo::fromValue(context.getCModelDatabase(), handle.getGenerationInfoValue());
  // The value from the handle is resolved against a database, so the same value gives this core
  // with the right database and nullptr with that of another context. An ordinary string in place
  // of the value, or an empty database handle, also ends in nullptr.
  EXPECT_EQ(info.getCModel(), core);
  vorsk::CModelGenContext other;
  EXPECT_EQ(vorsk::ScheduledModelGenerationInfo::fromValue(other.getCModelDatabase(), handle.getGenerationInfoValue())
                .getCModel(),
            nullptr);
  EXPECT_EQ(vorsk::ScheduledModelGenerationInfo::fromValue(context.getCModelDatabase(), str("mqxGenerationInfo"))
                .getCModel(),
            nullptr);
  EXPECT_EQ(vorsk::ScheduledModelGenerationInfo::fromValue(vorsk::CModelDatabaseHandle(), handle.getGenerationInfoValue())
                .getCModel(),
            nullptr);
}

// The product needs at least one cycle at this clock, so the adder behind it cannot sit in cycle
// 0. That gives the query key on the adder times worth checking, and the three delays behind the
// adder exercise the equivalence groups.
TEST_F(KitHandles, QueryTimesAndDelayGroupsOfADesignThatHasThem) {
  vorsk::Model* m = model("top");
  set(m, vorsk::A_SYNTH_CLOCK_FREQ, num(500.0));
  Wire* x = input(m, "x", sfix(10, 0));
  Wire* p = prim(m, "p", vorsk::A_MULT_BLOCK, {x, x});
  vorsk::Block* sum = block(m, "sum", vorsk::A_ADD_BLOCK);
  connect(x, sum, 0);
  connect(p, sum, 1);
  set(sum, vorsk::A_SCHEDULE_QUERY_KEY, str("theSum"));
  std::vector<Wire*> delayed;
  int n = 0;
  // The delays of 2 and 5 share the group "g" and the delay of 3 has no group. The group is
  // expected to raise its shorter member to the longest, and the ungrouped delay must keep its own
  // length.
  for (long length : {2L, 5L, 3L}) {
    vorsk::Block* d = block(m, "d" + std::to_string(n++), vorsk::A_DELAY_BLOCK);
    set(d, vorsk::A_DELAY_LENGTH, num(length));
    if (length != 3) set(d, vorsk::A_DELAY_EQUIV_GROUP, str("g"));
    connect(out(sum), d, 0);
    // The counter was already advanced when the block was named, so delay d0 feeds output y1, d1
    // feeds y2 and d2 feeds y3.
    output(m, "y" + std::to_string(n), out(d));
  }
  Generation g = generate(design);
  CModel* core = g.model(m);
  const auto times = g.context->getScheduleTimesForQueryKey(str("theSum"));
  ASSERT_TRUE(times.valid());
  // There is one entry per adder input, in order, followed by one for its output: index 0 is x,
  // index 1 is the product and index 2 is the sum.
  ASSERT_EQ(times->size(), 3u);
  auto cycle = [&](std::size_t i) { return dynamic_cast<const vorsk::NumberValue*>(times->maybeAt(i).get_ptr())->toInt(); };
  // Both inputs are read in the adder's cycle, after the product.
  EXPECT_EQ(cycle(0), cycle(1));
  // The raw input x is available in cycle 0, but the product is not. Both operands must be read
  // together, so x also has to wait until cycle 1 or later.
  EXPECT_GE(cycle(1), 1);
  EXPECT_GE(cycle(2), cycle(1));
  // The adder is found by its opcode in the generated netlist, independently of the query. The
  // start value of -1 is no valid cycle, so a netlist without an adder fails the comparison below.
  int adderCycle = -1;
  for (CFuncUnit* unit : core->GetFuncUnits())
    if (auto* op = dynamic_cast<COperator*>(unit); op && op->GetOpcode() == mqx::Opcode::Add) adderCycle = op->GetCycle();
  EXPECT_EQ(cycle(1), adderCycle);
  EXPECT_EQ(g.context->getScheduleTimesForQueryKey(str("other")).valid(), false);

  const vorsk::CModelGenContext::GroupDelayMap groups = g.context->getModelGroupDelayMap();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups.begin()->first, m);
  EXPECT_EQ(groups.begin()->second.size(), 1u);
  // The group's delay is the larger of its members' lengths, max(2, 5) = 5. The model has a single
  // entry because the delay of 3 names no group.
  EXPECT_EQ(groups.begin()->second.at(str("g")), 5);
  // KeepsCycle picks out the registers that stand for the design's own delays and leaves aside
  // those the schedule added, such as the ones that let x wait for the product. The lengths 2, 5
  // and 3 become 5, 5 and 3 stages.
  std::vector<int> stages;
  for (CFuncUnit* unit : core->GetFuncUnits())
    if (auto* op = dynamic_cast<COperator*>(unit); op && op->KeepsCycle()) stages.push_back(op->GetStages());
  EXPECT_EQ(stages, (std::vector<int>{5, 5, 3}));
}

TEST_F(KitHandles, NoQueryTimesOrDelayGroupsWithoutThem) {
  twoByTwo(*this, "plain", true);
  Generation g = generate(design);
  EXPECT_TRUE(g.context->getModelGroupDelayMap().empty());
  // "p" is the name of a block and of an output here, but no block carries it as a schedule query
  // key, so the lookup must come back invalid.
  EXPECT_FALSE(g.context->getScheduleTimesForQueryKey(str("p")).valid());
}

// ---------------------------------------------------------------- services

class KitServices : public KitTest {};

// The copy lives in a second design and is what really gets generated, while callers may still
// hold the original. The redirect has to be in place before generateModel runs, so that the result
// is recorded under both nodes.
TEST_F(KitServices, ARedirectRecordsUnderBothModels) {
  vorsk::Model* original = twoByTwo(*this, "orig", false);
  vorsk::Design scratch(ctx);
  vorsk::Model* top = vorsk::Model::create(scratch, "fake_root");
  vorsk::Model* copy = vorsk::Model::create(scratch, "orig");
  // The copy's content: built by the same function in the scratch design.
  {
    // The copy only passes its input through to an output. It keeps the input name "a" of the
    // original, which is the name the correspondence queries at the end use for both models.
    KitBuilder& k = *this;
    k.set(copy, vorsk::A_SYNTH_CLOCK_FREQ, num(500.0));
    vorsk::Block* in = vorsk::Block::create(*copy, "in");
    k.set(in, vorsk::A_BLOCK_TYPE, vorsk::A_INPUT_BLOCK);
    Wire* a = vorsk::Wire::create(*in, str("a"));
    vorsk::Block* pin = vorsk::Block::create(*copy, "pin");
    // A type pin gives the wire its type. Generation refuses an input wire that has none.
    k.set(pin, vorsk::A_BLOCK_TYPE, vorsk::A_TYPE_PIN_BLOCK);
    k.set(pin, vorsk::A_TYPE_PIN_TYPE, type(sfix(10, 2)));
    k.connect(a, pin, 0);
    vorsk::Block* out = vorsk::Block::create(*copy, "out");
    k.set(out, vorsk::A_BLOCK_TYPE, vorsk::A_OUTPUT_BLOCK);
    k.connect(a, out, std::string("a2"));
  }
  // This block instantiates the copy inside the scratch root. It is handed to generateModel as the
  // path of instances that leads to the model.
  vorsk::Block* instanceBlock = vorsk::Block::create(*top, "modelBlock");
  set(instanceBlock, vorsk::A_BLOCK_TYPE, vorsk::A_MODEL_BLOCK);
  instanceBlock->setParam(key(vorsk::A_MODEL_NODE), *copy);

  vorsk::CModelGenContext context;
  vorsk::CModelGenServices services(context);
  services.setModelRedirect(original, copy);
  const vorsk::ScheduledModelHandle handle = services.generateModel(*copy, {instanceBlock});
  ASSERT_TRUE(handle.valid());
  const vorsk::CModelDatabaseHandle database = context.getCModelDatabase();
  ASSERT_NE(database.getCModel(copy), nullptr);
  // Both nodes must lead to the very same core model, not to two equal ones. The assertion before
  // this line rules out that two null pointers are what compares equal.
  EXPECT_EQ(database.getCModel(original), database.getCModel(copy));
  EXPECT_EQ(vorsk::ScheduledModelGenerationInfo::fromValue(database, handle.getGenerationInfoValue()).getCModel(),
            database.getCModel(copy));
  EXPECT_EQ(context.getInputCorrespondPortName(original, str("a")), context.getInputCorrespondPortName(copy, str("a")));
  // Two empty strings would also satisfy the comparison above, so the name itself must be
  // non-empty.
  EXPECT_FALSE(context.getInputCorrespondPortName(original, str("a")).empty());
  // Nothing was written.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The database grows from one core model to two and then to three as roots are added to the same
// design between runs. At each step the test checks that earlier entries are left alone and that
// files appear only with the matching options.
TEST_F(KitServices, RemainingGenerationMakesOnlyWhatIsMissingAndWritesOnlyWhenAsked) {
  vorsk::Model* first = twoByTwo(*this, "first", true);
  vorsk::CModelGenContext context;
  runGenerationPass(design, context);
  ASSERT_EQ(context.database().size(), 1u);
  CModel* firstCore = context.getCModelDatabase().getCModel(first);
  const std::string firstFile = dir.file("first.vhd");
  ASSERT_TRUE(std::filesystem::exists(firstFile));
  // With the file removed the directory is empty, so a later run that wrote anything there,
  // including this model once more, would show up.
  std::filesystem::remove(firstFile);

  vorsk::Model* second = twoByTwo(*this, "second", true);
  // This model is no root and nothing instantiates it, so the size of 2 expected below counts
  // "first" and "second" but not this one.
  twoByTwo(*this, "notRoot", false);
  vorsk::CModelGenServices quiet(context);
  quiet.performRemainingGeneration(design);
  EXPECT_EQ(context.database().size(), 2u);
  EXPECT_EQ(context.getCModelDatabase().getCModel(first), firstCore) << "generated once";
  EXPECT_NE(context.getCModelDatabase().getCModel(second), nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "no files by default";
  // A second call finds nothing missing, so it must leave the count at 2.
  quiet.performRemainingGeneration(design);
  EXPECT_EQ(context.database().size(), 2u);

  vorsk::Model* third = twoByTwo(*this, "third", true);
  TempDir elsewhere;
  vorsk::HDLGenOptions options;
  options.generateHDL = true;
  options.generateTestBenches = true;
  options.outputDirectory = elsewhere.path();
  // These services share the context, and with it the database, with the quiet ones; only the
  // options differ. "first" and "second" are therefore already known here, and "third" is the one
  // model left to make.
  vorsk::CModelGenServices writing(context, options);
  writing.performRemainingGeneration(design);
  EXPECT_NE(context.getCModelDatabase().getCModel(third), nullptr);
  EXPECT_TRUE(std::filesystem::exists(elsewhere.file("third.vhd")));
  EXPECT_TRUE(std::filesystem::exists(elsewhere.file("third_tb.vhd")));
  // Writing is tied to generating: "second" was made by the quiet services, so turning files on
  // afterwards does not produce its VHDL.
  EXPECT_FALSE(std::filesystem::exists(elsewhere.file("second.vhd")));
}

TEST_F(KitServices, GeneratingTheSameDesignTwiceGivesTheSameBytes) {
  vorsk::Model* m = twoByTwo(*this, "same", true);
  // This input is 70 bits wide, 40 integer and 30 fraction bits. Its product with a delayed copy
  // of itself adds a wide multiplier and a delay to the text being compared.
  Wire* x = input(m, "x", sfix(40, 30));
  vorsk::Block* d = block(m, "d", vorsk::A_DELAY_BLOCK);
  set(d, vorsk::A_DELAY_LENGTH, num(3L));
  connect(x, d, 0);
  output(m, "z", prim(m, "z", vorsk::A_MULT_BLOCK, {out(d), x}));
  generate(design);
  const std::string first = readFile(dir.file("same.vhd"));
  // The second run goes to a directory of its own, so the first file is not overwritten and the
  // comparison is between two separately written files.
  TempDir again;
  set(&design, vorsk::A_GENERATE_OUTPUT_PATH, str(again.path()));
  generate(design);
  const std::string second = readFile(again.file("same.vhd"));
  // Two empty strings would compare equal, so the first text must have content.
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, second);
}

// ---------------------------------------------------------------- lifetime

class KitLifetime : public KitTest {};

TEST_F(KitLifetime, AHandleOutlivesItsContextAndTheCoreModelsGoOnce) {
  // The count of live nets is taken before anything is generated. It stands in for the lifetime of
  // the core models: it must rise while one exists and return to this value after the last handle
  // lets go.
  const std::size_t before = CNet::liveCount();
  vorsk::Model* m = twoByTwo(*this, "top", true);
  vorsk::CModelDatabaseHandle handle;
  {
    vorsk::CModelGenContext context;
    // The handle is declared outside this scope, so it still refers to the database after the
    // context has been destroyed at the closing brace.
    handle = runGenerationPass(design, context);
  }
  CModel* core = handle.getCModel(m);
  ASSERT_NE(core, nullptr);
  EXPECT_GT(core->inputToOutputLatency(true), 0);
  EXPECT_GT(CNet::liveCount(), before);
  vorsk::CModelDatabaseHandle copy = handle;
  // Releasing drops the share of this one handle. It finds nothing afterwards, while the copy
  // still returns the same core and the core still answers queries.
  handle.releaseCModels();
  EXPECT_EQ(handle.getCModel(m), nullptr);
  EXPECT_EQ(copy.getCModel(m), core) << "the other handle keeps working";
  EXPECT_GT(core->inputToOutputLatency(true), 0);
  // This is the last handle, so the core model and its nets go here. The pointer core must not be
  // used after this line.
  copy.releaseCModels();
  EXPECT_EQ(CNet::liveCount(), before);
}

TEST_F(KitLifetime, AnEntryGoesWithItsNodeAndTheGenerationInformationStays) {
  vorsk::Model* m = twoByTwo(*this, "dying", false);
  vorsk::CModelGenContext context;
  vorsk::CModelGenServices services(context);
  const vorsk::ScheduledModelHandle handle = services.generateModel(*m, {});
  const vorsk::CModelDatabaseHandle database = context.getCModelDatabase();
  CModel* core = database.getCModel(m);
  ASSERT_NE(core, nullptr);
  // Deleting the node removes the entry that was looked up by node, but not the core model. The
  // generation information taken earlier does not go through the node, so it still finds the core.
  delete m;
  EXPECT_EQ(database.getCModel(m), nullptr);
  EXPECT_EQ(context.getInputCorrespondPortName(m, str("a")), "");
  EXPECT_EQ(vorsk::ScheduledModelGenerationInfo::fromValue(database, handle.getGenerationInfoValue()).getCModel(), core);
  // A model made now is no generated model, wherever it lives.
  vorsk::Model* fresh = model("fresh", false);
  // The new model may be given the memory address of the deleted one. An entry left behind under
  // the old address would then be found for the wrong model.
  EXPECT_EQ(database.getCModel(fresh), nullptr);
}

TEST_F(KitLifetime, ADatabaseOutlivesTheDesignItWatches) {
  vorsk::CModelDatabaseHandle handle;
  const vorsk::Model* seen = nullptr;
  {
    // This builder owns a separate design that ends with the scope. Its output path is pointed at
    // the test's own directory, so the generated files are cleaned up with it.
    KitBuilder other;
    other.set(&other.design, vorsk::A_GENERATE_OUTPUT_PATH, other.str(dir.path()));
    vorsk::Model* m = twoByTwo(other, "gone", true);
    seen = m;
    // Declared after the builder, the context is destroyed before the design is. From then on the
    // handle outside the scope is what keeps the database alive while the design's nodes
    // disappear.
    vorsk::CModelGenContext context;
    handle = runGenerationPass(other.design, context);
    EXPECT_NE(handle.getCModel(m), nullptr);
  }
  // The design died first; the database forgot its nodes and keeps working.
  EXPECT_EQ(handle.getCModel(seen), nullptr);
  // Forgetting a node does not drop its core model: the count stays at 1 and the model can still
  // be reached by index.
  EXPECT_EQ(handle.database()->size(), 1u);
  EXPECT_NE(handle.database()->at(0), nullptr);
}

// ---------------------------------------------------------------- component descriptions

class KitComponent : public KitTest {};

TEST_F(KitComponent, TheDescriptionOfAModelWithAConduit) {
  vorsk::Model* m = model("top");
  Wire* valid = input(m, "valid", ufix(1, 0));
  Wire* channel = input(m, "channel", ufix(8, 0));
  // Six integer and two fraction bits give the 8-bit data input in the expected text.
  Wire* x = input(m, "x", sfix(6, 2));
  vorsk::Block* xIn = block(m, "xIn", vorsk::A_CHANNEL_IN_BLOCK);
  connect(valid, xIn, vorsk::A_PORT_VALID);
  connect(channel, xIn, vorsk::A_PORT_CHANNEL);
  connect(x, xIn, 0);
  vorsk::Block* xOut = block(m, "xOut", vorsk::A_CHANNEL_OUT_BLOCK);
  connect(keyWire(xIn, vorsk::A_WIRE_VALID), xOut, vorsk::A_PORT_VALID);
  connect(keyWire(xIn, vorsk::A_WIRE_CHANNEL), xOut, vorsk::A_PORT_CHANNEL);
  // Negation needs one more bit, since the negative of the most negative 8-bit value does not fit
  // in 8 bits. That is why y is listed with 9 bits where x has 8.
  connect(prim(m, "neg", vorsk::A_NEG_BLOCK, {wire(xIn, 0)}), xOut, 0);
  output(m, "valid", keyWire(xOut, vorsk::A_WIRE_VALID));
  output(m, "channel", keyWire(xOut, vorsk::A_WIRE_CHANNEL));
  output(m, "y", wire(xOut, 0));
  // A model that asks for no description.
  vorsk::Model* silent = twoByTwo(*this, "silent", true);
  set(silent, vorsk::A_GENERATE_HWTCL, vorsk::A_FALSE);

  vorsk::CModelGenContext context;
  runGenerationPass(design, context);
  // These passes read the core models recorded in the context, so they run after the generation
  // pass and with the same context.
  runWithContext(design, context, {"ConduitSetupPass", vorsk::HwTclGenPass::sName});

  EXPECT_FALSE(std::filesystem::exists(dir.file("silent_component.tcl")));
  // The whole file is compared, so the order of the interfaces counts too: clock and reset first,
  // then the inputs, then the outputs. The valid and channel wires exist on both sides under the
  // same names, and the ports keep them apart as xv and xc against qv and qc.
  const std::string expected =
      "# This is the hw.tcl file for 'top'\n"
      "# Generated by Pendric Ostrel Advanced \n"
      "\n"
      "package require -exact vexa 1.0\n"
      "\n"
      "# module top\n"
      "set_module_property NAME top\n"
      "set_module_property VERSION 1.0\n"
      "set_module_property TOP_LEVEL_HDL_FILE top.vhd\n"
      "set_module_property TOP_LEVEL_HDL_MODULE top\n"
      "\n"
      "# filesets\n"
      "add_fileset synth FABRIX_SYNTH generate_synth\n"
      "\n"
      "proc generate_synth {entity_name} {\n"
      "\tadd_fileset_file \"top.vhd\" VHDL PATH \"top.vhd\"\n"
      "}\n"
      "\n"
      "# interfaces\n"
      "# Interface clk\n"
      "add_interface clk clock end\n"
      "add_interface_port clk clk clk Input 1\n"
      "\n"
      "# Interface areset\n"
      "add_interface areset reset end\n"
      "set_interface_property areset associatedClock clk\n"
      "add_interface_port areset areset reset Input 1\n"
      "\n"
      "# Interface exp_xc\n"
      "add_interface exp_xc conduit end\n"
      "set_interface_property exp_xc associatedClock clk\n"
      "add_interface_port exp_xc xc channel Input 8\n"
      "\n"
      "# Interface exp_xv\n"
      "add_interface exp_xv conduit end\n"
      "set_interface_property exp_xv associatedClock clk\n"
      "add_interface_port exp_xv xv valid Input 1\n"
      "\n"
      "# Interface exp_x\n"
      "add_interface exp_x conduit end\n"
      "set_interface_property exp_x associatedClock clk\n"
      "add_interface_port exp_x x data Input 8\n"
      "\n"
      "# Interface exp_qc\n"
      "add_interface exp_qc conduit end\n"
      "set_interface_property exp_qc associatedClock clk\n"
      "add_interface_port exp_qc qc channel Output 8\n"
      "\n"
      "# Interface exp_qv\n"
      "add_interface exp_qv conduit end\n"
      "set_interface_property exp_qv associatedClock clk\n"
      "add_interface_port exp_qv qv valid Output 1\n"
      "\n"
      "# Interface exp_y\n"
      "add_interface exp_y conduit end\n"
      "set_interface_property exp_y associatedClock clk\n"
      "add_interface_port exp_y y data Output 9\n";
  EXPECT_EQ(readFile(dir.file("top_component.tcl")), expected);
}

TEST_F(KitComponent, APassWithoutAContextIsARestriction) {
  // The kit's context belongs to this thread: the child reruns the test.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // In this style the death test starts the test program again and runs this test from its
  // beginning, so the setup here is repeated in the child. The flag is global to the process,
  // which is why the old value is saved first and put back at the end.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  twoByTwo(*this, "top", true);
  // The scheduler finds passes by name, so the pass has to be registered before requirePass can
  // ask for it.
  vorsk::internal::registerPass(vorsk::CModelGenPass::sName, &vorsk::CModelGenPass::create,
                                &vorsk::CModelGenPass::__get_param_settings());
  EXPECT_DEATH(
      {
        vorsk::PassScheduler scheduler;
        scheduler.requirePass(vorsk::CModelGenPass::sName);
        scheduler.apply(design);
      },
      "CModelGenPass: the run has no generation context");
  GTEST_FLAG_SET(death_test_style, style);
}

// ---------------------------------------------------------------- latency-constraint modifiers

// A modifier that doubles latencies marked "doubled".
class DoublingModifier : public LatencyConstraintModifier {
public:
  // A new latency also clears the mark, so a mark applies to one latency and does not carry over
  // to the next.
  void resetLatency(int latency) override {
    m_latency = latency;
    m_doubled = false;
  }
  // A mark that is not a string, or is a different string, is ignored and leaves an earlier mark
  // in place.
  void markLatency(vorsk::PureValueRef mark) override {
    const auto* text = dynamic_cast<const vorsk::StringValue*>(mark.get_ptr());
    if (text && text->text() == "doubled") m_doubled = true;
  }
  int scaledLatency() override { return m_doubled ? 2 * m_latency : m_latency; }
  bool affectsClock() override { return m_doubled; }
  scheduler::ConstraintClosure* closure() override { return nullptr; }

private:
  int m_latency = 0;
  bool m_doubled = false;
};

TEST_F(KitComponent, ALatencyConstraintModifierIsCalledThroughItsBase) {
  DoublingModifier doubling;
  // The calls go through the base class, so the values checked below show that the overrides are
  // reached by virtual dispatch.
  LatencyConstraintModifier& modifier = doubling;
  modifier.resetLatency(3);
  EXPECT_EQ(modifier.scaledLatency(), 3);
  modifier.markLatency(str("doubled"));
  EXPECT_EQ(modifier.scaledLatency(), 6);
  EXPECT_TRUE(modifier.affectsClock());
  EXPECT_EQ(modifier.closure(), nullptr);
  // Had the earlier mark survived the reset, the result would be 8 instead of 4.
  modifier.resetLatency(4);
  EXPECT_EQ(modifier.scaledLatency(), 4);
  EXPECT_FALSE(modifier.affectsClock());
}

} // namespace kitgen_services
