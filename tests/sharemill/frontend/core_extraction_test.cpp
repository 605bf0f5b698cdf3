// Core extraction and pre-folding flattening: the core model that takes
// over the mark, what stays in the marked model, the parameters of both, the
// schedule-domain entries that follow the moved blocks, the rejections, and
// two oracles: the drivers of every leaf's inputs resolved across the
// hierarchy, and the generated design simulated cycle by cycle.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "hierarchy_oracle.h"
#include "preparation_support.h"
#include "sharemill/sharemill_exception.h"

namespace core_extraction {

using namespace prep_test;
using folder::SharemillException;
using kitgen::KitBuilder;
using vorsk::Block;
using vorsk::Model;
using vorsk::Wire;

// Extraction runs first and creates the core model; flattening then dissolves the instances inside
// it. Tests that look at parameters or rejections run the extraction alone.
const std::vector<std::string> kExtract = {"ExtractCoreForFoldingPass", "FlattenPreFoldingPass"};

class CoreExtraction : public kitgen::KitTest {
protected:

  // A marked subsystem: a constant and a product feeding a sum, an
  // instance of a model "inner" (a product of its two inputs), a delay, the
  // channel blocks and, behind the channel-out block, a negation.
  Model* folded(const std::string& name, bool root = true) {
    Model* m = markedModel(*this, name, root);
    // Two data signals enter: port 0 is multiplied by the gain and also feeds the inner instance,
    // port 1 goes to the sum.
    ChannelFrame frame = openFrame(*this, m, {sfix(8, 3), ufix(6, 2)});
    // Does not depend on the channel-in block, so it can reach the core only through the product
    // that reads it.
    Wire* gain = constant(m, "gain", num(1.25), sfix(4, 2));
    Wire* prod = prim(m, "prod", vorsk::A_MULT_BLOCK, {frame.data[0], gain});
    Wire* sum = prim(m, "sum", vorsk::A_ADD_BLOCK, {prod, frame.data[1]});
    // Looked up first, so a second marked subsystem in the same design shares the model instead of
    // creating it again.
    Model* inner = findModel(design, "inner");
    if (!inner) {
      inner = model("inner", false);
      Block* in = block(inner, "in", vorsk::A_INPUT_BLOCK);
      output(inner, "primWireOut", prim(inner, "square", vorsk::A_MULT_BLOCK, {wire(in, 0), wire(in, 1)}));
    }
    Wire* squared = kitgen::instance(*this, m, "innerInst", inner, {sum, frame.data[0]});
    // Puts state into the core, so a simulation also notices a lost or added cycle.
    Block* delay = block(m, "dly", vorsk::A_DELAY_BLOCK);
    set(delay, vorsk::A_DELAY_LENGTH, num(1L));
    connect(squared, delay, 0);
    // Output 0 is the delayed product and output 1 the sum, so the two paths through the core
    // differ in latency.
    closeFrame(*this, m, frame, {out(delay), sum});
    // Reads channel-out, so it lies outside the core and must stay in the marked model.
    connect(prim(m, "after", vorsk::A_NEG_BLOCK, {frame.channelOut->getWire(num(0L))}), frame.output, std::string("qneg"));
    return m;
  }

};

TEST_F(CoreExtraction, TheCoreMovesIntoACoreModelBehindAModelBlock) {
  Model* m = folded("fold");
  runPasses(design, kExtract);
  // The core model is named after the marked model, with "_coreOps" appended.
  Model* core = findModel(design, "fold_coreOps");
  ASSERT_NE(core, nullptr);
  // The marked model keeps its boundary, the channel blocks, and what lies
  // behind the channel-out block; the core is one model block.
  EXPECT_EQ(blockNames(*m), (std::vector<std::string>{"after", "chIn", "chOut", "coreOperations", "inBlock", "outBlock",
                                                      "pin_channel", "pin_valid", "pin_x0", "pin_x1"}));
  // Each entry reads "reader.port <- driver.wire", so "after.0 <- chOut.0" says that port 0 of
  // after is driven by output 0 of chOut.
  const std::vector<std::string> outer = connections(*m);
  for (const char* expected :
       {"chOut.0 <- coreOperations.0", "chOut.1 <- coreOperations.1", "chOut.portValid <- coreOperations.portValid",
        "chOut.portChannel <- coreOperations.portChannel", "coreOperations.0 <- chIn.0", "coreOperations.1 <- chIn.1",
        "coreOperations.wireValid <- chIn.wireValid", "coreOperations.wireChannel <- chIn.wireChannel",
        "after.0 <- chOut.0"})
    EXPECT_NE(std::find(outer.begin(), outer.end(), expected), outer.end()) << expected;
  // The inputs carry the names of the channel-in wires, wireValid and wireChannel, while the
  // outputs carry the names of the channel-out ports. The core's inputBlock and outputBlock use
  // the same two sets of names.
  EXPECT_EQ(paramList(*m->getBlock(str("coreOperations"))),
            (std::vector<std::string>{"0=wire:chIn.0", "1=wire:chIn.1", "blockType=modelBlock",
                                      "modelNode=model:fold_coreOps", "wireChannel=wire:chIn.wireChannel",
                                      "wireValid=wire:chIn.wireValid"}));
  // The core keeps its blocks' names; the constant came along through its
  // reader; the instance of "inner" was flattened into it.
  EXPECT_EQ(blockNames(*core), (std::vector<std::string>{"(inner square)", "dly", "gain", "inputBlock", "outputBlock",
                                                         "prod", "sum"}));
  // Checks selected connections only; the block list above is the exact one.
  const std::vector<std::string> inside = connections(*core);
  for (const char* expected : {"prod.0 <- inputBlock.0", "prod.1 <- gain.primWireOut", "sum.1 <- inputBlock.1",
                               "outputBlock.1 <- sum.primWireOut", "outputBlock.0 <- dly.primWireOut",
                               "outputBlock.portValid <- inputBlock.wireValid",
                               "outputBlock.portChannel <- inputBlock.wireChannel"})
    EXPECT_NE(std::find(inside.begin(), inside.end(), expected), inside.end()) << expected;
}

TEST_F(CoreExtraction, ParametersOfTheCoreAndTheMarkedModel) {
  Model* m = folded("fold");
  set(m, vorsk::A_FOLDING_IS_HIER_TOPLEVEL, vorsk::A_TRUE);
  set(m, vorsk::A_SYNTH_CLOCK_FREQ, num(250.0));
  set(m, vorsk::A_SIMULINK_PATH, str("lib/fold"));
  set(m, vorsk::A_SIMULINK_HAS_DEVICE_BLOCK, vorsk::A_TRUE);
  set(m, vorsk::A_SIMULINK_HAS_ENHPREC_BLOCK, vorsk::A_TRUE);
  // Without the flattening pass, so the lists show what extraction alone does to the parameters.
  runPasses(design, {"ExtractCoreForFoldingPass"});
  Model* core = findModel(design, "fold_coreOps");
  ASSERT_NE(core, nullptr);
  // The marked model gives up its mark, now false, and keeps its place as hierarchy top level and
  // its Simulink parameters.
  EXPECT_EQ(paramList(*m), (std::vector<std::string>{
                               "foldingIsHierToplevel=true", "foldingIsTopSubsystemToFold=false",
                               "simulinkHasDeviceBlock=true", "simulinkHasEnhprecBlock=true",
                               "simulinkPath=\"lib/fold\"", "synthClockFreq=250", "synthForceRoutingCoeff=1",
                               "synthOutputMode=synthOutputHDLRoot"}));
  // The core takes the mark over but not the top-level role, which is false here although the
  // marked model has it set. The clock frequency and routing coefficient are copied; the Simulink
  // parameters and the output mode are not.
  EXPECT_EQ(paramList(*core), (std::vector<std::string>{"foldingIsHierToplevel=false",
                                                        "foldingIsTopSubsystemToFold=true", "synthClockFreq=250",
                                                        "synthForceRoutingCoeff=1"}));
}

TEST_F(CoreExtraction, ScheduleDomainEntriesFollowTheMovedBlocks) {
  Model* m = folded("fold");
  // Builds an entry that names a block, a wire or port tag and a point; the block name decides
  // which model the entry ends up in.
  auto entry = [&](const char* blockName, const vorsk::StaticString& tag, long point) {
    return tuple({key(vorsk::A_SCHEDULE_DOMAIN_IGNORE), key(vorsk::A_SCHEDULE_DOMAIN_BEGIN),
                  tuple({str(blockName), key(tag), num(point)})});
  };
  set(m, vorsk::A_SYNTH_SCHEDULE_DOMAINS,
      tuple({entry("sum", vorsk::A_WIRE_TAG, 0), entry("after", vorsk::A_PORT_TAG, 0), str("malformed"),
             entry("prod", vorsk::A_PORT_TAG, 1)}));
  runPasses(design, {"ExtractCoreForFoldingPass"});
  Model* core = findModel(design, "fold_coreOps");
  ASSERT_NE(core, nullptr);
  // Only the entry for after, which stays outside the core, is left. The malformed element appears
  // in neither model.
  EXPECT_EQ(m->getParam(key(vorsk::A_SYNTH_SCHEDULE_DOMAINS))->toString(),
            "((scheduleDomainIgnore scheduleDomainBegin (after portTag 0)))");
  // Entries of moved blocks keep their relative order: sum came before prod in the original tuple.
  EXPECT_EQ(core->getParam(key(vorsk::A_SYNTH_SCHEDULE_DOMAINS))->toString(),
            "((scheduleDomainIgnore scheduleDomainBegin (sum wireTag 0)) "
            "(scheduleDomainIgnore scheduleDomainBegin (prod portTag 1)))");
}

// With no operation between the channel blocks, the core consists of its two boundary blocks, and
// data, valid and channel run straight through.
TEST_F(CoreExtraction, AChannelInWiredStraightToTheChannelOutPassesThroughTheCore) {
  Model* m = markedModel(*this, "straight");
  ChannelFrame frame = openFrame(*this, m, {sfix(5, 1)});
  closeFrame(*this, m, frame, {frame.data[0]});
  const Trace before = simulate(design, "straight");
  runPasses(design, kExtract);
  Model* core = findModel(design, "straight_coreOps");
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(blockNames(*core), (std::vector<std::string>{"inputBlock", "outputBlock"}));
  EXPECT_EQ(connections(*core),
            (std::vector<std::string>{"outputBlock.0 <- inputBlock.0", "outputBlock.portChannel <- inputBlock.wireChannel",
                                      "outputBlock.portValid <- inputBlock.wireValid"}));
  EXPECT_EQ(simulate(design, "straight"), before);
}

TEST_F(CoreExtraction, TwoMarkedModelsGetACoreModelEach) {
  folded("a");
  folded("b");
  runPasses(design, kExtract);
  std::vector<std::string> models;
  // Also shows that inner is still in the design after both of its instances have been flattened,
  // and that it was created only once.
  for (Model& model : design) models.push_back(model.getName()->toString());
  EXPECT_EQ(models, (std::vector<std::string>{"a", "a_coreOps", "b", "b_coreOps", "inner"}));
  for (const char* core : {"a_coreOps", "b_coreOps"})
    EXPECT_EQ(findModel(design, core)->getParam(key(vorsk::A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD))->toString(), "true");
}

TEST_F(CoreExtraction, BusModelsAndTypedFoldingKernelsStayInstances) {
  Model* m = markedModel(*this, "fold");
  ChannelFrame frame = openFrame(*this, m, {sfix(8, 0)});
  // Makes a model that passes its input 0 straight on. The optional extra block is connected to
  // nothing: its presence alone decides whether an instance is kept.
  auto component = [&](const std::string& name, const vorsk::StaticString* extra, bool kernel) {
    Model* c = model(name, false);
    if (kernel) set(c, vorsk::A_FOLDING_IS_FOLDING_KERNEL, vorsk::A_TRUE);
    Block* in = block(c, "in", vorsk::A_INPUT_BLOCK);
    if (extra) block(c, "extra", *extra);
    output(c, "primWireOut", wire(in, 0));
    return c;
  };
  // Stays an instance because its model contains a bus block, without any kernel mark.
  Wire* a = kitgen::instance(*this, m, "busInst", component("withBus", &vorsk::A_BUS_IN_BLOCK, false), {frame.data[0]});
  // Stays an instance because its model is marked as a kernel and contains a typed block, the
  // adder.
  Wire* c = kitgen::instance(*this, m, "kernelInst", component("typedKernel", &vorsk::A_ADD_BLOCK, true), {a});
  // A folding kernel without any typed block is flattened.
  Model* untyped = model("untypedKernel", false);
  set(untyped, vorsk::A_FOLDING_IS_FOLDING_KERNEL, vorsk::A_TRUE);
  // Created without a block type, so the kernel mark alone has to fail to protect this model.
  vorsk::Block::create(*untyped, "note");
  Block* bare = block(m, "bareInst", vorsk::A_MODEL_BLOCK);
  bare->setParam(key(vorsk::A_MODEL_NODE), *untyped);
  // Reading channel-in data is what makes this instance part of the core; nothing reads it in
  // turn.
  connect(frame.data[0], bare, 0);
  closeFrame(*this, m, frame, {c});
  runPasses(design, kExtract);
  Model* core = findModel(design, "fold_coreOps");
  ASSERT_NE(core, nullptr);
  // The dissolved instance's block appears under a tuple of model name and block name, while the
  // two instances that were kept have their own names.
  EXPECT_EQ(blockNames(*core),
            (std::vector<std::string>{"(untypedKernel note)", "busInst", "inputBlock", "kernelInst", "outputBlock"}));
}

TEST(CoreExtractionRejections, RejectedModelsAreLeftAsTheyWere) {
  // Each row adds its blocks to a freshly marked model and gives the message expected for it.
  struct Row {
    const char* what;
    std::function<void(KitBuilder&, Model*)> build;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"no channel-out", [](KitBuilder& k, Model* m) { k.block(m, "ci", vorsk::A_CHANNEL_IN_BLOCK); },
       "Channel In and/or Channel Out block missing."},
      {"no channel-in and two channel-outs",
       [](KitBuilder& k, Model* m) {
         // Two channel-outs without a channel-in report the missing block, so that check takes
         // precedence over the one for duplicates.
         k.block(m, "co1", vorsk::A_CHANNEL_OUT_BLOCK);
         k.block(m, "co2", vorsk::A_CHANNEL_OUT_BLOCK);
       },
       "Channel In and/or Channel Out block missing."},
      {"two channel-ins",
       [](KitBuilder& k, Model* m) {
         k.block(m, "ci1", vorsk::A_CHANNEL_IN_BLOCK);
         k.block(m, "ci2", vorsk::A_CHANNEL_IN_BLOCK);
         // With one channel-out present nothing is missing, so the second channel-in is what gets
         // reported.
         k.block(m, "co", vorsk::A_CHANNEL_OUT_BLOCK);
       },
       "Only one Channel In and Channel Out block allowed in a model for the Share Mill."},
      {"a channel-out fed from outside the core",
       [](KitBuilder& k, Model* m) {
         ChannelFrame frame = openFrame(k, m, {sfix(4, 0)});
         // Gives the channel-in block a reader, so the model has a core even though channel-out
         // takes nothing from it.
         k.prim(m, "used", vorsk::A_NEG_BLOCK, {frame.data[0]});
         closeFrame(k, m, frame, {k.constant(m, "alone", k.num(3L), sfix(4, 0))});
         // The channel-out block is not connected to the channel-in block.
         k.connect(k.constant(m, "v", k.num(1L), ufix(1, 0)), frame.channelOut, vorsk::A_PORT_VALID);
         // With data, valid and channel all driven by constants, no port of channel-out depends on
         // the channel-in block.
         k.connect(k.constant(m, "c", k.num(0L), ufix(8, 0)), frame.channelOut, vorsk::A_PORT_CHANNEL);
       },
       "The Channel Out block reads a signal that does not come from the blocks between the Channel In and "
       "Channel Out blocks."},
      {"a core block reading the channel-out block",
       [](KitBuilder& k, Model* m) {
         ChannelFrame frame = openFrame(k, m, {sfix(4, 0)});
         Block* loop = k.block(m, "loop", vorsk::A_ADD_BLOCK);
         k.connect(frame.data[0], loop, 0);
         closeFrame(k, m, frame, {k.out(loop)});
         // Closes a cycle: loop feeds channel-out, and channel-out feeds port 1 of loop.
         k.connect(k.wire(frame.channelOut, 0), loop, 1);
       },
       "The blocks between the Channel In and Channel Out blocks must not read the Channel Out block nor feed the "
       "Channel In block."},
      {"a core block feeding the channel-in block",
       [](KitBuilder& k, Model* m) {
         ChannelFrame frame = openFrame(k, m, {sfix(4, 0), sfix(4, 0)});
         Wire* negated = k.prim(m, "neg", vorsk::A_NEG_BLOCK, {frame.data[0]});
         closeFrame(k, m, frame, {negated});
         // Makes the negation, which reads data 0 of the channel-in block, drive input 1 of that
         // same block.
         k.connect(negated, frame.channelIn, 1);
       },
       "The blocks between the Channel In and Channel Out blocks must not read the Channel Out block nor feed the "
       "Channel In block."},
  };
  for (const Row& row : rows) {
    // A new builder for each row, so a rejected design cannot influence the next one.
    KitBuilder k;
    Model* m = markedModel(k, "m");
    row.build(k, m);
    const std::vector<std::string> blocksBefore = blockNames(*m);
    const std::vector<std::string> connectionsBefore = connections(*m);
    // If the pass does not throw, message stays empty and rejected stays null, and both
    // comparisons below fail.
    std::string message;
    const Model* rejected = nullptr;
    try {
      runPasses(k.design, {"ExtractCoreForFoldingPass"});
    } catch (const SharemillException& e) {
      // getMessage gives the bare text, without the prefix naming the model that getErrorMessage
      // adds.
      message = e.getMessage();
      rejected = e.getModel();
    }
    EXPECT_EQ(message, row.expected) << row.what;
    EXPECT_EQ(rejected, m) << row.what;
    // Together with the two comparisons below, this requires a rejection to come without leaving a
    // half-built core or moved blocks behind.
    EXPECT_EQ(findModel(k.design, "m_coreOps"), nullptr) << row.what;
    EXPECT_EQ(blockNames(*m), blocksBefore) << row.what;
    EXPECT_EQ(connections(*m), connectionsBefore) << row.what;
  }
}

// ---------------------------------------------------------------- oracles

TEST_F(CoreExtraction, EveryLeafInputResolvesToTheSameDriverBeforeAndAfter) {
  Model* top = model("top");
  // Not a root here, so the subsystem is reached through an instance in top and the passes add a
  // level below that instance.
  Model* m = folded("fold", false);
  Wire* x = input(top, "x", sfix(8, 3));
  Block* instance = block(top, "foldInst", vorsk::A_MODEL_BLOCK);
  instance->setParam(key(vorsk::A_MODEL_NODE), *m);
  // One wire drives all four inputs, because this test compares connections and not values.
  for (const char* port : {"valid", "channel", "x0", "x1"}) connect(x, instance, std::string(port));
  for (const char* port : {"valid", "channel", "q0", "q1", "qneg"}) output(top, port, wire(instance, port));
  // Tagged before the first resolution, because the passes move and rename leaves: square, for
  // one, ends up as "(inner square)".
  hierarchy_oracle::tagLeaves(design);
  const std::vector<const Model*> roots{top};
  const std::vector<std::string> before = hierarchy_oracle::HierarchyResolver(design, roots).connectivity();
  runPasses(design, kExtract);
  ASSERT_NE(findModel(design, "fold_coreOps"), nullptr);
  EXPECT_EQ(hierarchy_oracle::HierarchyResolver(design, roots).connectivity(), before);
  // Two empty lists would compare equal, so this makes sure the resolver found something.
  EXPECT_FALSE(before.empty());
}

TEST_F(CoreExtraction, TheGeneratedDesignBehavesAsBefore) {
  folded("fold");
  // The trace has to be taken now, as the passes rewrite the design in place.
  const Trace before = simulate(design, "fold", 60);
  // Fatal, since an empty trace would make the comparison at the end meaningless.
  ASSERT_FALSE(before.empty());
  runPasses(design, kExtract);

  EXPECT_EQ(simulate(design, "fold", 60), before);
}

} // namespace core_extraction
