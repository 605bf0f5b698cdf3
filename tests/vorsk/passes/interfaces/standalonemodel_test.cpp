// Standalone top-level models: a selected subsystem wrapped with a second
// instance of the slave fabric, fed from a top-level bus.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_design.h"
#include "vorsk/block.h"
#include "vorsk/passes/builtin_passes.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/passes/interfaces/standalonemodelpass.h"
#include "vorsk/wire.h"

namespace standalonemodel_test {

using vorsk::Block;
using vorsk::Model;

// Builds one small design with a fabric, a selected model and an internal root, lets the pass add
// wrappers to it, and turns a wrapper into text lines that can be compared as a whole.
class StandaloneModelTest : public test_design::TypeDesignTest {
protected:
  // Bus signals are named by a pair of interface and signal, so pn("readdata") is the name shown
  // as (bus readdata) in the expected lines.
  vorsk::PureValueRef pn(const std::string& signal) { return pv("(bus " + signal + ")"); }

  // fabric (slave fabric model, interface "bus"); root (internal root)
  // with the fabric block "fab" and the instance "subInst" of sub:
  //   src(s8.4) --d--> subInst.din; fab --fromFab--> subInst.fromFab;
  //   subInst --toFab--> fab.toFab; subInst --dout--> (nothing);
  //   s4(u4.0) --t--> fab.tieMe; s2(u2.0) --k--> fab.kept.
  // sub (selected) reads din and fromFab and drives toFab, dout and, when
  // exportsReadData, the bus read data and read-data-valid.
  void build(const vorsk::StaticString& fabricMode, bool exportsReadData, bool pipelined) {
    // The mark as decode-magic block stands on the fabric model here and again on its block in
    // root below. The pass needs both, as the test with a missing part shows.
    fabric = model("fabric");
    setParam(fabric, vorsk::A_IS_DECODE_MAGIC_BLOCK, vorsk::A_TRUE);
    setParam(fabric, vorsk::A_MERIDEL_MM_INTERFACE_NAME, str("bus"));
    setParam(fabric, vorsk::A_BUS_ACCESS_MODE, fabricMode);
    // Always true on the fabric, while root has its own setting from the pipelined argument. That
    // one decides whether the wrapper gets a waitrequest output.
    setParam(fabric, vorsk::A_BUS_USE_PIPELINED_READS, vorsk::A_TRUE);
    setParam(fabric, vorsk::A_BUS_ATBS_ENABLED, vorsk::A_FALSE);

    sub = model("sub");
    // The simulink path and the true setting on the next line are what make the pass select this
    // model; without either one it gets no wrapper.
    setParam(sub, vorsk::A_SIMULINK_PATH, str("root/sub"));
    setParam(sub, vorsk::A_BUS_DISABLE_INDIVIDUAL_ATB, vorsk::A_TRUE);
    setParam(sub, vorsk::A_MERIDEL_MM_INTERFACE_NAME, str("bus"));
    setParam(sub, vorsk::A_BUS_ACCESS_MODE, vorsk::A_BUS_ACCESS_READ);

    root = model("root");
    // The mode by which the pass recognises the root that instantiates the fabric; its settings
    // are the base of the wrapper's own.
    setParam(root, vorsk::A_SYNTH_OUTPUT_MODE, vorsk::A_SYNTH_OUTPUT_INTERNAL_ROOT);
    setParam(root, vorsk::A_BUS_USE_PIPELINED_READS, pipelined ? vorsk::A_TRUE : vorsk::A_FALSE);
    setParam(root, vorsk::A_SYNTH_CLOCK_NAME, str("clk"));
    Block* fab = modelBlock(root, "fab", fabric);
    setParam(fab, vorsk::A_IS_DECODE_MAGIC_BLOCK, vorsk::A_TRUE);
    Block* inst = modelBlock(root, "subInst", sub);
    // This is the only input of sub with a typed source, so in the wrapper only type_din carries a
    // type, s8.4.
    connect(wire(source(root, "src", "s8.4"), "d"), inst, "din");
    // fromFab and toFab run between the fabric and sub in both directions; the wrapper has to join
    // its two instances in the same way.
    connect(wire(fab, "fromFab"), inst, "fromFab");
    connect(wire(inst, "toFab"), fab, "toFab");
    // Nothing reads dout in root, yet the wrapper must still bring it out as an output.
    wire(inst, "dout");
    // tieMe and kept are fed by blocks outside sub, which the wrapper doesn't contain. It ties
    // these fabric inputs to 0 in the source's type, u4.0 and u2.0.
    connect(source(root, "s4", "u4.0", "t")->getWire(str("t")), fab, "tieMe");
    connect(source(root, "s2", "u2.0", "k")->getWire(str("k")), fab, "kept");
    // The name of this block turns up in the wrapper, whose bus-in block has the override file
    // name root_rootBusIn.
    block(root, "rootBusIn", &vorsk::A_BUS_IN_BLOCK);
    if (exportsReadData) {
      // The wires are put on the instance only, as that is where the wrapper's read-back choice
      // can see that sub exports read data.
      vorsk::Wire::create(*inst, pn("readdata"));
      vorsk::Wire::create(*inst, pn("readdatavalid"));
    }
  }

  // Runs the wrapper pass alone on the fixture's design and then checks that no connection crosses
  // a model border wrongly.
  void runPass() {
    vorsk::PassScheduler scheduler;
    scheduler.addPass(vorsk::StandaloneModelPass::sName);
    scheduler.apply(design);
    EXPECT_THAT(test_design::crossModelProblems(design), ::testing::IsEmpty());
  }

  // A wrapper is named by the pair (standaloneTopLevel <model name>). The result is null when
  // there is none, so tests also use it to show that a model was not wrapped.
  Model* wrapperOf(Model* m) {
    return dynamic_cast<Model*>(
        design.getChild(vorsk::PureValueRef(vorsk::PureTupleValue::get(str("standaloneTopLevel"), m->getName(), ctx))));
  }

  // Every block of the model with its type and the parameters asked for,
  // and every connection as "<block>.<port> <- <block>.<wire>".
  std::vector<std::string> connections(const Model& m) {
    // Expected lists are passed through lines() as well, which gives both sides of a comparison
    // the same form.
    std::vector<std::string> out;
    for (const Block& b : m) {
      const std::string name = b.getName()->toString();
      std::string line = "block " + name + " " + text(b.getParam(key(vorsk::A_BLOCK_TYPE)));
      for (const vorsk::StaticString* k : {&vorsk::A_CONST_VALUE, &vorsk::A_CONST_TYPE, &vorsk::A_TYPE_PIN_TYPE,
                                           &vorsk::A_MODEL_NODE, &vorsk::A_OVERRIDE_FILENAME,
                                           &vorsk::A_MERIDEL_MM_INTERFACE_NAME, &vorsk::A_BUS_ACCESS_MODE,
                                           &vorsk::A_BUS_USE_PIPELINED_READS, &vorsk::A_BUS_ATBS_ENABLED}) {
        vorsk::ValueRefBase<const vorsk::Value> v = b.getParam(key(*k));
        // Absent parameters leave no trace in the line, so an expected line also states which of
        // these parameters a block doesn't have.
        if (!v.valid()) continue;
        // Types are shown in short form such as s8.4. A model reference is shown only as "model",
        // so the text doesn't tell which model is instantiated.
        const std::string shown = k == &vorsk::A_CONST_TYPE || k == &vorsk::A_TYPE_PIN_TYPE
                                      ? test_design::typeText(vorsk::to_pure(v))
                                  : k == &vorsk::A_MODEL_NODE ? "model" : v->toString();
        line += " " + k->getString() + "=" + shown;
      }
      out.push_back(line);
      for (const vorsk::Port& p : b.ports())
        out.push_back(name + "." + p.getName()->toString() + " <- " + p.getWire().getBlock().getName()->toString() +
                      "." + p.getWire().getName()->toString());
      // Wires without readers get a line of their own. An expected list without such lines
      // therefore demands that each wire in the wrapper is read.
      for (const vorsk::Wire& w : b)
        if (w.port_size() == 0) out.push_back(name + "." + w.getName()->toString() + " -> (nothing)");
    }
    return test_design::lines(out);
  }

  // The design owns the models, and these pointers are only good until they are deleted; build()
  // sets all three again.
  Model* fabric = nullptr;
  Model* sub = nullptr;
  Model* root = nullptr;
};

// Uses the fullest case, so that bus feeds, read-back, tie-offs and type pins all appear in one
// wrapper.
TEST_F(StandaloneModelTest, OneFullWrapperBlockByBlock) {
  // Read-write fabric, sub exporting read data, pipelined reads.
  build(vorsk::A_BUS_ACCESS_READ_WRITE, true, true);
  runPass();
  Model* w = wrapperOf(sub);
  ASSERT_NE(w, nullptr);
  // On the way in, each bus signal goes from input through busIn and then one unscheduled block
  // per instance and signal. On the way out, bus_selector chooses between the fabric (index 0) and
  // sub (index 1) by their readdatavalid and falls back to bus_zero. The waitrequest output is a
  // constant 0. Each ordinary signal of sub and each of its two exported read signals gets a type
  // pin, but the bus inputs do not.
  EXPECT_EQ(connections(*w),
            test_design::lines({
                "\"type_(bus readdata)\".0 <- sub.(bus readdata)",
                "\"type_(bus readdatavalid)\".0 <- sub.(bus readdatavalid)",
                "(fabric (bus address) unsched).(bus address) <- busIn.(bus address)",
                "(fabric (bus write) unsched).(bus write) <- busIn.(bus write)",
                "(fabric (bus writedata) unsched).(bus writedata) <- busIn.(bus writedata)",
                "(sub (bus address) unsched).(bus address) <- busIn.(bus address)",
                "(sub (bus write) unsched).(bus write) <- busIn.(bus write)",
                "(sub (bus writedata) unsched).(bus writedata) <- busIn.(bus writedata)",
                "block \"type_(bus readdata)\" typePinBlock",
                "block \"type_(bus readdatavalid)\" typePinBlock",
                "block ((standaloneTopLevel sub) waitreq) constBlock constValue=0",
                "block (fabric (bus address) unsched) unschedBlock",
                "block (fabric (bus write) unsched) unschedBlock",
                "block (fabric (bus writedata) unsched) unschedBlock",
                "block (kept gnd) constBlock constValue=0 constType=u2.0",
                "block (sub (bus address) unsched) unschedBlock",
                "block (sub (bus write) unsched) unschedBlock",
                "block (sub (bus writedata) unsched) unschedBlock",
                "block (tieMe gnd) constBlock constValue=0 constType=u4.0",
                "block busIn busInBlock overrideFileName=root_rootBusIn meridelMMInterfaceName=bus busATBSEnabled=false",
                "block busOut busOutBlock meridelMMInterfaceName=bus",
                "block bus_selector selectBlock",
                "block bus_zero constBlock constValue=0",
                "block fabric modelBlock modelNode=model meridelMMInterfaceName=bus busAccessMode=busAccessReadWrite "
                "busUsePipelinedReads=true",
                "block input inputBlock",
                "block output outputBlock",
                "block sub modelBlock modelNode=model meridelMMInterfaceName=bus busAccessMode=busAccessRead",
                "block type_din typePinBlock typePinType=s8.4",
                "block type_dout typePinBlock",
                "block type_fromFab typePinBlock",
                "block type_toFab typePinBlock",
                "busIn.(bus address) <- input.(bus address)",
                "busIn.(bus write) <- input.(bus write)",
                "busIn.(bus writedata) <- input.(bus writedata)",
                "busOut.(bus readdata) <- bus_selector.primWireOut",
                "busOut.(bus readdatavalid) <- bus_selector.selectWireValid",
                "busOut.(bus waitrequest) <- ((standaloneTopLevel sub) waitreq).primWireOut",
                "bus_selector.(selectPortkeyCtrl 0) <- fabric.(bus readdatavalid)",
                "bus_selector.(selectPortkeyCtrl 1) <- sub.(bus readdatavalid)",
                "bus_selector.(selectPortkeyData 0) <- fabric.(bus readdata)",
                "bus_selector.(selectPortkeyData 1) <- sub.(bus readdata)",
                "bus_selector.selectPortDefaultData <- bus_zero.primWireOut",
                "fabric.(bus address) <- (fabric (bus address) unsched).(bus address)",
                "fabric.(bus write) <- (fabric (bus write) unsched).(bus write)",
                "fabric.(bus writedata) <- (fabric (bus writedata) unsched).(bus writedata)",
                "fabric.kept <- (kept gnd).primWireOut",
                "fabric.tieMe <- (tieMe gnd).primWireOut",
                "fabric.toFab <- sub.toFab",
                "output.(bus readdata) <- busOut.(bus readdata)",
                "output.(bus readdatavalid) <- busOut.(bus readdatavalid)",
                "output.(bus waitrequest) <- busOut.(bus waitrequest)",
                "output.dout <- sub.dout",
                "sub.(bus address) <- (sub (bus address) unsched).(bus address)",
                "sub.(bus write) <- (sub (bus write) unsched).(bus write)",
                "sub.(bus writedata) <- (sub (bus writedata) unsched).(bus writedata)",
                "sub.din <- input.din",
                "sub.fromFab <- fabric.fromFab",
                "type_din.0 <- input.din",
                "type_dout.0 <- sub.dout",
                "type_fromFab.0 <- fabric.fromFab",
                "type_toFab.0 <- sub.toFab",
            }));
  // The wrapper's own settings over a copy of the internal root's.
  EXPECT_TRUE(w->getParam(key(vorsk::A_SYNTH_OUTPUT_MODE)) == vorsk::A_SYNTH_OUTPUT_STANDALONE_ROOT);
  // These settings belong to the wrapper itself, whereas the clock name checked at the end comes
  // over from root.
  EXPECT_TRUE(w->getParam(key(vorsk::A_SYNTH_CIRCUIT_TIMED)) == vorsk::A_TRUE);
  EXPECT_TRUE(w->getParam(key(vorsk::A_GENERATE_HWTCL)) == vorsk::A_FALSE);
  EXPECT_EQ(text(w->getParam(key(vorsk::A_SIMULINK_PATH))), "standaloneTopLevel_sub");
  // The file is named after the wrapped model but the entity after root. The pointers are
  // compared, so it must be the very same name value, not a text that looks alike.
  EXPECT_EQ(w->getParam(key(vorsk::A_OVERRIDE_FILENAME)).get_ptr(), sub->getName().get_ptr());
  EXPECT_EQ(w->getParam(key(vorsk::A_OVERRIDE_ENTITYNAME)).get_ptr(), root->getName().get_ptr());
  EXPECT_EQ(text(w->getParam(key(vorsk::A_SYNTH_CLOCK_NAME))), "clk");
  // Nothing that was there changed: the wrapper is the only new model.
  EXPECT_EQ(design.size(), 4u);
}

// Two questions decide the read-back: whether the fabric can be read, and whether sub exports read
// data. Both yes gives a selector, one yes gives a plain stage from that side, and both no gives
// no read-back outputs. Each combination is tried with and without a writable fabric.
TEST_F(StandaloneModelTest, ReadBackCasesWithAndWithoutAWritableFabric) {
  struct Row {
    const vorsk::StaticString* mode;  // null: the fabric has no access mode
    bool exportsReadData;
    std::vector<std::string> expected;  // bus lines of the wrapper
  };
  // This block without a signal in its name is the read-back stage; the ones with a signal in
  // their name feed the bus inputs.
  const std::string fabUnsched = "block (fabric unsched) unschedBlock";
  const std::vector<std::string> toOutput = {"output.(bus readdata) <- busOut.(bus readdata)",
                                             "output.(bus readdatavalid) <- busOut.(bus readdatavalid)"};
  const std::vector<std::string> viaStage = {"busOut.(bus readdata) <- (fabric unsched).(bus readdata)",
                                             "busOut.(bus readdatavalid) <- (fabric unsched).(bus readdatavalid)"};
  // Puts a row's groups together and through lines(), as connections() does, so the groups can be
  // listed by meaning.
  auto join = [](std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return test_design::lines(all);
  };
  // The address is fed in every row. The read signal is fed only where the fabric alone answers
  // reads, and the write signals only where its mode allows writing.
  const std::vector<std::string> addr = {"block (fabric (bus address) unsched) unschedBlock"};
  const std::vector<std::string> read = {"block (fabric (bus read) unsched) unschedBlock"};
  const std::vector<std::string> write = {"block (fabric (bus write) unsched) unschedBlock",
                                          "block (fabric (bus writedata) unsched) unschedBlock"};
  // Expected only in rows where sub exports read data, and then whatever the fabric's mode is.
  const std::vector<std::string> subFeeds = {"block (sub (bus address) unsched) unschedBlock",
                                             "block (sub (bus write) unsched) unschedBlock",
                                             "block (sub (bus writedata) unsched) unschedBlock"};
  // The stage has the same name in both cases; only the source of its two signals differs, the
  // fabric here and sub in the next group.
  const std::vector<std::string> fromFabric = {"(fabric unsched).(bus readdata) <- fabric.(bus readdata)",
                                               "(fabric unsched).(bus readdatavalid) <- fabric.(bus readdatavalid)"};
  const std::vector<std::string> fromSub = {"(fabric unsched).(bus readdata) <- sub.(bus readdata)",
                                            "(fabric unsched).(bus readdatavalid) <- sub.(bus readdatavalid)"};
  const std::vector<std::string> selector = {"block bus_selector selectBlock",
                                             "busOut.(bus readdata) <- bus_selector.primWireOut",
                                             "busOut.(bus readdatavalid) <- bus_selector.selectWireValid"};
  const std::vector<Row> rows = {
      // Readable fabric, sub exports read data: the selector.
      {&vorsk::A_BUS_ACCESS_READ, true, join({addr, subFeeds, selector, toOutput})},
      {&vorsk::A_BUS_ACCESS_READ_WRITE, true, join({addr, write, subFeeds, selector, toOutput})},
      // Not readable, sub exports read data: the stage reads sub.
      {&vorsk::A_BUS_ACCESS_WRITE, true, join({addr, write, subFeeds, {fabUnsched}, fromSub, viaStage, toOutput})},
      {nullptr, true, join({addr, subFeeds, {fabUnsched}, fromSub, viaStage, toOutput})},
      // Readable, sub exports nothing: the fabric reads on its own.
      {&vorsk::A_BUS_ACCESS_READ, false, join({addr, read, {fabUnsched}, fromFabric, viaStage, toOutput})},
      {&vorsk::A_BUS_ACCESS_READ_WRITE, false,
       join({addr, read, write, {fabUnsched}, fromFabric, viaStage, toOutput})},
      // Neither: no read-back at all.
      {&vorsk::A_BUS_ACCESS_WRITE, false, join({addr, write})},
      {nullptr, false, join({addr})},
  };
  for (const Row& row : rows) {
    const std::string what = (row.mode ? row.mode->getString() : std::string("no mode")) +
                             (row.exportsReadData ? " exporting read data" : "");
    std::vector<Model*> previous;
    // The models are collected before they are deleted, because deleting one while walking the
    // design would break the iteration. They have to go since build() makes models of the same
    // names again.
    for (Model& m : design) previous.push_back(&m);
    for (Model* m : previous) delete m;
    // build() needs some mode, so a row without one starts as readable and loses the mode on the
    // next line. Reads are not pipelined here, which is why no row expects a waitrequest line.
    build(row.mode ? *row.mode : vorsk::A_BUS_ACCESS_READ, row.exportsReadData, false);
    if (!row.mode) setParam(fabric, vorsk::A_BUS_ACCESS_MODE, vorsk::PureValueRef());
    runPass();
    Model* w = wrapperOf(sub);
    ASSERT_NE(w, nullptr) << what;
    std::vector<std::string> bus;
    // Only lines with these beginnings are kept; a find from position 0 that returns 0 is a prefix
    // test. Other parts of the wrapper are covered by the full comparison above and would only
    // repeat in each row.
    for (const std::string& l : connections(*w))
      if (l.rfind("block (fabric", 0) == 0 || l.rfind("block (sub", 0) == 0 || l.rfind("block bus_selector", 0) == 0 ||
          l.rfind("(fabric unsched)", 0) == 0 || l.rfind("busOut.", 0) == 0 || l.rfind("output.(bus", 0) == 0)
        bus.push_back(l);
    EXPECT_EQ(bus, row.expected) << what;
  }
}

// Puts two models that qualify among several that each miss one condition, and counts the wrappers
// that result.
TEST_F(StandaloneModelTest, SelectionAndDesignsLeftUnchanged) {
  build(vorsk::A_BUS_ACCESS_READ_WRITE, false, false);
  // A second selected model (instantiated nowhere) and models that are not
  // selected.
  Model* other = model("other");
  setParam(other, vorsk::A_SIMULINK_PATH, str("root/other"));
  setParam(other, vorsk::A_BUS_DISABLE_INDIVIDUAL_ATB, vorsk::A_TRUE);
  struct Unselected {
    const char* name;
    bool path;
    const vorsk::StaticString* outputMode;
    const vorsk::StaticString* disableAtb;
  };
  // In order: no simulink path, already a standalone root, the setting false, and the setting
  // given as the text "True" instead of the constant. Each row differs from a selected model in
  // that one respect.
  for (const Unselected& u : {Unselected{"noPath", false, nullptr, &vorsk::A_TRUE},
                              Unselected{"standalone", true, &vorsk::A_SYNTH_OUTPUT_STANDALONE_ROOT, &vorsk::A_TRUE},
                              Unselected{"atbFalse", true, nullptr, &vorsk::A_FALSE},
                              Unselected{"atbText", true, nullptr, nullptr}}) {
    Model* m = model(u.name);
    if (u.path) setParam(m, vorsk::A_SIMULINK_PATH, str(u.name));
    if (u.outputMode) setParam(m, vorsk::A_SYNTH_OUTPUT_MODE, *u.outputMode);
    // A null entry stands for the text value, not for a missing setting.
    if (u.disableAtb) setParam(m, vorsk::A_BUS_DISABLE_INDIVIDUAL_ATB, *u.disableAtb);
    else setParam(m, vorsk::A_BUS_DISABLE_INDIVIDUAL_ATB, str("True"));
  }
  // The internal root itself is never selected.
  setParam(root, vorsk::A_SIMULINK_PATH, str("root"));
  // The root now meets the same two conditions as sub, so only its output mode keeps it from being
  // wrapped.
  setParam(root, vorsk::A_BUS_DISABLE_INDIVIDUAL_ATB, vorsk::A_TRUE);
  const std::size_t before = design.size();
  runPass();
  // One wrapper each for sub and other, and none for the four rows or the root.
  EXPECT_EQ(design.size(), before + 2);
  ASSERT_NE(wrapperOf(sub), nullptr);
  ASSERT_NE(wrapperOf(other), nullptr);
  // Each wrapper has its own fabric block, and no wrapper was wrapped.
  EXPECT_NE(wrapperOf(other)->getChild(str("fabric")), nullptr);
  // A wrapper has a simulink path of its own, so it could be taken for a candidate if the pass
  // also walked over the models it adds.
  EXPECT_EQ(wrapperOf(wrapperOf(sub)), nullptr);
}

TEST_F(StandaloneModelTest, NoFabricNoRootOrNoFabricBlockLeavesTheDesign) {
  // Each round starts from a design that would get a wrapper and takes away one thing: the fabric
  // model's mark, the internal root's mode, or the mark on the fabric block inside root.
  for (int missing = 0; missing < 3; ++missing) {
    std::vector<Model*> previous;
    for (Model& m : design) previous.push_back(&m);
    for (Model* m : previous) delete m;
    build(vorsk::A_BUS_ACCESS_READ_WRITE, true, true);
    if (missing == 0) setParam(fabric, vorsk::A_IS_DECODE_MAGIC_BLOCK, vorsk::A_FALSE);
    if (missing == 1) setParam(root, vorsk::A_SYNTH_OUTPUT_MODE, vorsk::A_SYNTH_OUTPUT_HDL_ROOT);
    // The model keeps its mark here, so this round shows that a marked model is not enough without
    // a marked instance of it.
    if (missing == 2) root->getChild(str("fab"))->setParam(key(vorsk::A_IS_DECODE_MAGIC_BLOCK), vorsk::PureValueRef());
    // Taken after the part was removed, so the comparison covers only what the pass does.
    const std::string before = test_design::designXml(design);
    runPass();
    EXPECT_EQ(test_design::designXml(design), before) << missing;
  }
}

// Two instances of root give two paths down to subInst. The type pins are then left out, but the
// wrapper itself is still made.
TEST_F(StandaloneModelTest, AnInstanceWithoutAUniqueChainGetsNoTypePins) {
  build(vorsk::A_BUS_ACCESS_READ_WRITE, false, false);
  // root is instantiated twice, so subInst's chain is not unique.
  Model* top = model("top");
  modelBlock(top, "r1", root);
  modelBlock(top, "r2", root);
  runPass();
  Model* w = wrapperOf(sub);
  ASSERT_NE(w, nullptr);
  for (const Block& b : *w) EXPECT_FALSE(b.getParam(key(vorsk::A_BLOCK_TYPE)) == vorsk::A_TYPE_PIN_BLOCK) << text(b.getName());
  // Guards against a pass that avoids type pins by leaving the wrapper empty.
  EXPECT_NE(w->getChild(str("sub")), nullptr);
}

// Nothing here marks a fabric or selects P by hand, so the wrapper can only appear if the earlier
// passes prepare the design in the way StandaloneModelPass expects.
TEST_F(StandaloneModelTest, EndToEndAfterTheDecodeMagicWiring) {
  // top (internal root, interface "bus") instantiates P, which holds a
  // register the bus writes and reads, read back through P's output.
  Model* top = model("top");
  setParam(top, vorsk::A_SYNTH_OUTPUT_MODE, vorsk::A_SYNTH_OUTPUT_INTERNAL_ROOT);
  setParam(top, vorsk::A_MERIDEL_MM_INTERFACE_NAME, str("bus"));
  Model* p = model("P");
  setParam(p, vorsk::A_SIMULINK_PATH, str("top/P"));
  Block* out = outputBlock(p, "out");
  Block* r1 = block(p, "R1", &vorsk::A_MM_REGISTER_BLOCK);
  setParam(r1, vorsk::A_MM_REGISTER_TYPE, vorsk::A_MM_REGISTER_TYPE_INPUT);
  setParam(r1, vorsk::A_BUS_ACCESS_MODE, vorsk::A_BUS_ACCESS_READ_WRITE);
  // The register sits at address 1 and fills bits 7 to 0, which matches its eight-bit type u8.0
  // below.
  setParam(r1, vorsk::A_BUS_BASE_ADDR, num(1));
  setParam(r1, vorsk::A_MM_REGISTER_MSB, num(7));
  setParam(r1, vorsk::A_MM_REGISTER_LSB, num(0));
  setParam(r1, vorsk::A_MM_REGISTER_OUTPUT_TYPE, type("u8.0"));
  connect(wire(r1, "MDMMregisterWireData"), out, "r1");
  connect(wire(modelBlock(top, "pInst", p), "r1"), outputBlock(top, "out"), "r1");

  vorsk::PassScheduler scheduler;
  // The bus passes in the order of the pre-generation schedule.
  for (const char* pass : {"BusModelSetupPass", "DecodeMagicBusWiringPass", "BusModelSetupPass", "BusWiringPass",
                           "StandaloneModelPass"})
    scheduler.addPass(pass);
  scheduler.apply(design);
  EXPECT_THAT(test_design::crossModelProblems(design), ::testing::IsEmpty());

  // The decode-magic wiring selected P; its wrapper instantiates P and the
  // slave fabric, whose every input port is driven inside the wrapper.
  Model* w = wrapperOf(p);
  ASSERT_NE(w, nullptr);
  // The fabric was made by a pass and its name is not known here, so it is found by its mark.
  Model* fabricModel = nullptr;
  for (Model& m : design)
    if (m.getParam(key(vorsk::A_IS_DECODE_MAGIC_BLOCK)) == vorsk::A_TRUE) fabricModel = &m;
  ASSERT_NE(fabricModel, nullptr);
  // Inside a wrapper the instances are named after their models, which is how both blocks are
  // found.
  auto* mb = dynamic_cast<Block*>(w->getChild(p->getName()));
  auto* fb = dynamic_cast<Block*>(w->getChild(fabricModel->getName()));
  ASSERT_NE(mb, nullptr);
  ASSERT_NE(fb, nullptr);
  // Checks the identity of the instantiated models, which the text form used in the other tests
  // can't show.
  EXPECT_EQ(vorsk::getModelFromParam((*mb)[key(vorsk::A_MODEL_NODE)]), p);
  EXPECT_EQ(vorsk::getModelFromParam((*fb)[key(vorsk::A_MODEL_NODE)]), fabricModel);
  // The wires of a model's input block are its inputs, and an instance has a port of the same name
  // for each one that is connected. A missing port would be a fabric input left open.
  const Block* fabricIn = fabricModel->getInputBlock();
  ASSERT_NE(fabricIn, nullptr);
  for (const vorsk::Wire& input : *fabricIn)
    EXPECT_NE(fb->getPort(input.getName()), nullptr) << "fabric input " << input.getName()->toString();
  // A port wired to a block of another model, for example one left in top, would make the wrapper
  // unusable on its own.
  for (const Block& b : *w)
    for (const vorsk::Port& port : b.ports()) EXPECT_EQ(&port.getWire().getBlock().getModel(), w);
  EXPECT_EQ(wrapperOf(w), nullptr);
}

} // namespace standalonemodel_test
