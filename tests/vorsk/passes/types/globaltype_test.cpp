// The global type pass: views per chain of model blocks, types crossing
// model boundaries, recursive models, restrictions, freezing and thawing,
// invalidation through the pass results, and a stable resolution of
// conflicts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "graph_test_support.h"
#include "test_design.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/key_constants.h"
#include "vorsk/nons.h"
#include "vorsk/passes/types/typeinferpass.h"

using namespace vorsk;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace globaltype_test {

using test_design::lines;
using test_design::typeText;
using Chain = std::vector<const Block*>;

class GlobalTypeTest : public test_design::TypeDesignTest {
protected:
  // A model whose input "x" passes through "p" to its output "y".
  Model* passModel(const std::string& name) {
    Model* m = model(name);
    Block* in = inputBlock(m, "in", {"x"});
    Block* p = block(m, "p", test_design::kPassBlock);
    connect(in->getWire(str("x")), p, "in");
    connect(wire(p, "out"), outputBlock(m, "out"), "y");
    return m;
  }

  // In the top model: a source of the type feeding a model block of the
  // model, whose output feeds a pass block.
  Block* instance(Model* top, const std::string& suffix, Model* referred, const std::string& shortType) {
    Block* src = source(top, "src" + suffix, shortType);
    Block* ref = modelBlock(top, "m" + suffix, referred);
    connect(src->getWire(str("out")), ref, "x");
    Block* after = block(top, "after" + suffix, test_design::kPassBlock);
    connect(wire(ref, "y"), after, "in");
    wire(after, "out");
    return ref;
  }

  // inner (a pass model) referenced from top by m1, fed s8.4, and by m2,
  // fed u1.0.
  struct TwoInstances {
    Model* inner;
    Model* top;
    Block* m1;
    Block* m2;
  };
  TwoInstances twoInstances() {
    TwoInstances t;
    t.inner = passModel("inner");
    t.top = model("top");
    t.m1 = instance(t.top, "1", t.inner, "s8.4");
    t.m2 = instance(t.top, "2", t.inner, "u1.0");
    return t;
  }

  std::string typeOf(test_design::TypeRun& run, Model* m, const std::string& dotted, const Chain& chain = {}) {
    const std::size_t dot = dotted.find('.');
    Block* b = m->getBlock(str(dotted.substr(0, dot)));
    PureValueRef name = str(dotted.substr(dot + 1));
    if (b->getPort(name)) return typeText(run.types->getType(b->getPort(name), chain));
    return typeText(run.types->getType(b->getWire(name), chain));
  }
};

// ---------------------------------------------------------------- hierarchy

TEST_F(GlobalTypeTest, AModelReferencedTwiceIsTypedPerChainAndAloneAsARoot) {
  auto [inner, top, m1, m2] = twoInstances();

  test_design::TypeRun run = runTypePasses();
  EXPECT_EQ(typeLines(*run.types, *inner, {m1}),
            lines({"wire in.x s8.4", "port p.in s8.4", "wire p.out s8.4", "port out.y s8.4"}));
  EXPECT_EQ(typeLines(*run.types, *inner, {m2}),
            lines({"wire in.x u1.0", "port p.in u1.0", "wire p.out u1.0", "port out.y u1.0"}));
  // As a root, nothing comes in from outside.
  EXPECT_EQ(typeLines(*run.types, *inner), lines({"wire in.x -", "port p.in -", "wire p.out -", "port out.y -"}));
  // The types come out to the referencing blocks' wires, and the parent is
  // run again: the blocks after the model blocks pass them on.
  EXPECT_EQ(typeLines(*run.types, *top),
            lines({"wire src1.out s8.4", "port m1.x s8.4", "wire m1.y s8.4", "port after1.in s8.4",
                   "wire after1.out s8.4", "wire src2.out u1.0", "port m2.x u1.0", "wire m2.y u1.0",
                   "port after2.in u1.0", "wire after2.out u1.0"}));
  // The boundary copies carry their stamps: forward into the input block,
  // backward into the referencing block's ports, forward into its wires.
  internal::GlobalTypeImpl& impl = run.types->getImpl();
  EXPECT_EQ(impl.getModelTypeInfo(*inner->getBlock(str("in")), {m1}).require(inner->getBlock(str("in"))).wireStamp(str("x")),
            internal::BlockTypeInfo::STAMP_FORWARD);
  EXPECT_EQ(impl.getModelTypeInfo(*m1, {}).require(m1).wireStamp(str("y")), internal::BlockTypeInfo::STAMP_FORWARD);
  EXPECT_THAT(listener.messages, IsEmpty());
}

TEST_F(GlobalTypeTest, TypesLeaveAModelThroughBothBoundaries) {
  // Inside: the input's wire feeds a sink that knows its port type; a
  // source inside feeds the output.
  Model* inner = model("inner");
  Block* in = inputBlock(inner, "in", {"x"});
  Block* snk = block(inner, "snk", test_design::kSourceBlock);
  snk->setParam(str(test_design::kSourcePortTypeParam), type("u1.0"));
  connect(in->getWire(str("x")), snk, "in");
  Block* src = source(inner, "src", "s4.0");
  connect(src->getWire(str("out")), outputBlock(inner, "out"), "y");
  Model* top = model("top");
  Block* drv = block(top, "drv", test_design::kNoneBlock);
  Block* m = modelBlock(top, "m", inner);
  connect(wire(drv, "d"), m, "x");
  connect(wire(m, "y"), block(top, "c", test_design::kNoneBlock), "in");

  test_design::TypeRun run = runTypePasses();
  EXPECT_EQ(typeLines(*run.types, *top),
            lines({"wire drv.d u1.0", "port m.x u1.0", "wire m.y s4.0", "port c.in s4.0"}));
  EXPECT_EQ(typeLines(*run.types, *inner, {m}),
            lines({"wire in.x u1.0", "port snk.in u1.0", "wire src.out s4.0", "port out.y s4.0"}));
}

TEST_F(GlobalTypeTest, AModelWithoutInputAndOutputBlocksExchangesNothing) {
  Model* inner = model("inner");
  Block* src = source(inner, "src", "s8.4");
  connect(src->getWire(str("out")), block(inner, "n", test_design::kNoneBlock), "in");
  Model* top = model("top");
  Block* outside = source(top, "outside", "u1.0");
  Block* m = modelBlock(top, "m", inner);
  connect(outside->getWire(str("out")), m, "x");
  connect(wire(m, "y"), block(top, "c", test_design::kNoneBlock), "in");

  test_design::TypeRun run = runTypePasses();
  EXPECT_EQ(typeLines(*run.types, *top),
            lines({"wire outside.out u1.0", "port m.x u1.0", "wire m.y -", "port c.in -"}));
  EXPECT_EQ(typeLines(*run.types, *inner, {m}), lines({"wire src.out s8.4", "port n.in s8.4"}));
}

TEST_F(GlobalTypeTest, AChainMustFollowTheModelBlocksOfTheDesign) {
  Model* inner = passModel("inner");
  Model* top = model("top");
  Block* m1 = instance(top, "1", inner, "s8.4");
  Block* after = top->getBlock(str("after1"));
  test_design::TypeRun run = runTypePasses();
  Port* innerPort = portOf(inner, "p.in");
  EXPECT_EQ(graph_test::restrictionOf([&] { run.types->getType(innerPort, {after}); }),
            "linkPtr->mChainMap.end() != it");
  EXPECT_EQ(graph_test::restrictionOf([&] { run.types->getType(innerPort, {m1, m1}); }),
            "linkPtr->mChainMap.end() != it");
  // A chain that leads to another model than the queried block's.
  EXPECT_EQ(graph_test::restrictionOf([&] { run.types->getType(portOf(top, "after1.in"), {m1}); }),
            "mBlockMap.end() != it");
  EXPECT_EQ(typeText(run.types->getType(innerPort, {m1})), "s8.4");
}

// A model that instantiates itself, directly or through another model, is
// reported once and not entered again; inference ends.
TEST_F(GlobalTypeTest, RecursiveModelsAreReportedOnceAndInferenceEnds) {
  Model* loop = model("loop");
  source(loop, "src", "s8.4");
  Block* self = modelBlock(loop, "self", loop);
  connect(loop->getBlock(str("src"))->getWire(str("out")), self, "x");
  Model* a = model("a");
  Model* b = model("b");
  Block* toB = modelBlock(a, "toB", b);
  modelBlock(b, "toA", a);
  source(b, "inB", "u1.0");

  test_design::TypeRun run = runTypePasses();
  EXPECT_EQ(typeLines(*run.types, *loop), lines({"wire src.out s8.4", "port self.x s8.4"}));
  EXPECT_EQ(typeLines(*run.types, *loop), lines({"wire src.out s8.4", "port self.x s8.4"}));
  EXPECT_EQ(typeLines(*run.types, *b, {toB}), lines({"wire inB.out u1.0"}));
  EXPECT_THAT(listener.lines(),
              ElementsAre("RECURSIVE_MODEL_REFERENCE{blockName=self,modelName=loop,referredModel=loop}",
                          "RECURSIVE_MODEL_REFERENCE{blockName=toA,modelName=b,referredModel=a}"));
  EXPECT_EQ(listener.messages[0].level, 2);
  // The cycle is not followed: there is no view through it.
  EXPECT_EQ(graph_test::restrictionOf([&] { typeLines(*run.types, *loop, {self}); }),
            "linkPtr->mChainMap.end() != it");
}

// Conflicting types that reach one wire from two instances resolve in the
// order of the design's blocks, whatever order the design was built in.
TEST_F(GlobalTypeTest, ConflictsResolveTheSameWayWhateverTheBuildOrder) {
  // Two instances, each typing its input from inside, share one driving
  // wire: the instance whose block comes first in the model wins. Both
  // designs are alive at once, so that their blocks lie in memory in the
  // order they were made.
  auto build = [&](Design& d, bool reversed) {
    test_design::DesignBuilder b(d);
    std::vector<std::string> order = {"m1", "m2"};
    if (reversed) order = {"m2", "m1"};
    Model* top = b.model("top");
    std::map<std::string, Model*> inner;
    for (const std::string& n : order) {
      Model* m = b.model("inner_" + n);
      Block* in = b.inputBlock(m, "in", {"x"});
      Block* snk = b.block(m, "snk", test_design::kSourceBlock);
      snk->setParam(str(test_design::kSourcePortTypeParam), type(n == "m1" ? "s8.4" : "u1.0"));
      b.connect(in->getWire(str("x")), snk, "in");
      inner[n] = m;
    }
    Block* drv = b.block(top, "drv", test_design::kNoneBlock);
    b.wire(drv, "d");
    for (const std::string& n : order) b.connect(drv->getWire(str("d")), b.modelBlock(top, n, inner[n]), "x");
    return top;
  };
  Design forwardDesign(ctx), backwardDesign(ctx);
  Model* forwardTop = build(forwardDesign, false);
  Model* backwardTop = build(backwardDesign, true);
  test_design::TypeRun forwardRun = test_design::runTypePasses(forwardDesign);
  test_design::TypeRun backwardRun = test_design::runTypePasses(backwardDesign);
  const std::vector<std::string> expected = lines({"wire drv.d s8.4", "port m1.x s8.4", "port m2.x u1.0"});
  EXPECT_EQ(typeLines(*forwardRun.types, *forwardTop), expected);
  EXPECT_EQ(typeLines(*backwardRun.types, *backwardTop), expected);
}

// The kit's NONS twins share the type handlers of their kit classes.
TEST_F(GlobalTypeTest, NonsTwinsAreTypedByTheirKitClassesHandlers) {
  struct ForwardFirstPort : TypeInferHandler2 {
    void inferForward(TypeInferAPI2& api) const override {
      NameEnumerator ports = api.getPortNames();
      PureValueRef t = ports.next() ? api.getPortType(ports.get()) : PureValueRef();
      NameEnumerator wires = api.getWireNames();
      while (wires.next()) api.setWireType(wires.get(), t);
    }
  };
  ctx->getBlockClass(A_ADD_BLOCK)->registerOwned<TypeInferHandler2>(new ForwardFirstPort());
  linkNONSHandlers(*ctx);
  Model* top = model("top");
  Block* src = source(top, "src", "s8.4");
  Block* twin = block(top, "twin", &U_ADD_BLOCK);
  connect(src->getWire(str("out")), twin, "0");
  wire(twin, "primWireOut");
  test_design::TypeRun run = runTypePasses();
  EXPECT_EQ(typeOf(run, top, "twin.primWireOut"), "s8.4");
}

// ---------------------------------------------------------------- freezing

TEST_F(GlobalTypeTest, FrozenQueriesAnswerFromTheViewsBuiltBeforeTheEdits) {
  Model* top = model("top");
  Block* src = source(top, "src", "s8.4");
  Block* p = block(top, "p", test_design::kPassBlock);
  connect(src->getWire(str("out")), p, "in");
  Block* c = block(top, "c", test_design::kNoneBlock);
  connect(wire(p, "out"), c, "in");
  test_design::TypeRun run = runTypePasses();
  EXPECT_EQ(typeOf(run, top, "p.out"), "s8.4");

  run.types->freeze(false);
  src->setParam(str(test_design::kSourceTypeParam), type("u1.0"));
  delete c;
  calls.clear();
  EXPECT_EQ(typeOf(run, top, "p.out"), "s8.4");
  EXPECT_EQ(typeOf(run, top, "src.out"), "s8.4");
  EXPECT_THAT(calls, IsEmpty());

  // The model changed while frozen: thawing discards every view.
  run.types->thaw();
  EXPECT_EQ(typeOf(run, top, "p.out"), "u1.0");
  EXPECT_THAT(calls, ElementsAre("inferStatic p", "inferStatic src", "inferForward src", "inferBackward src",
                                 "inferStatic p", "inferForward p", "inferBackward p"));

  // Without a change, thawing keeps the views.
  run.types->freeze(true);
  run.types->thaw();
  calls.clear();
  EXPECT_EQ(typeOf(run, top, "p.out"), "u1.0");
  EXPECT_THAT(calls, IsEmpty());
}

TEST_F(GlobalTypeTest, TrackingInfersChangedBlocksAgainAndDropsDeletedOnes) {
  Model* top = model("top");
  Block* src = source(top, "src", "s8.4");
  Block* c = block(top, "c", test_design::kNoneBlock);
  connect(src->getWire(str("out")), c, "in");
  Block* d = block(top, "d", test_design::kRecordBlock);
  Block* p = block(top, "p", test_design::kPassBlock);
  connect(wire(d, "w"), p, "in");
  wire(p, "out");
  test_design::TypeRun run = runTypePasses();
  EXPECT_EQ(typeOf(run, top, "c.in"), "s8.4");
  internal::ModelTypeInfo& view = run.types->getImpl().getModelTypeInfo(*src, {});
  EXPECT_EQ(view.mBlockMap.size(), 4u);

  run.types->freeze(true);
  src->setParam(str(test_design::kSourceTypeParam), type("u1.0"));
  delete d;  // p loses its port
  calls.clear();
  // c never adopted a type: the changed source's new type reaches it.
  EXPECT_EQ(typeOf(run, top, "c.in"), "u1.0");
  EXPECT_EQ(typeOf(run, top, "src.out"), "u1.0");
  // Only the changed blocks were inferred again: p, without ports now, gets
  // forward at once.
  EXPECT_THAT(calls, ElementsAre("inferStatic src", "inferForward src", "inferBackward src", "inferStatic p",
                                 "inferForward p"));
  EXPECT_EQ(&run.types->getImpl().getModelTypeInfo(*src, {}), &view);
  EXPECT_EQ(view.mBlockMap.size(), 3u);
  EXPECT_THAT(view.mDirty, IsEmpty());

  run.types->thaw();
  calls.clear();
  EXPECT_EQ(typeOf(run, top, "c.in"), "u1.0");
  EXPECT_EQ(calls.size(), 5u) << "every block inferred afresh";
}

TEST_F(GlobalTypeTest, TrackingKeepsTheFirstViewOfAModelWhateverTheChain) {
  auto [inner, top, m1, m2] = twoInstances();
  test_design::TypeRun run = runTypePasses();
  run.types->freeze(true);
  EXPECT_EQ(typeOf(run, inner, "p.out", {m2}), "u1.0");
  EXPECT_EQ(typeOf(run, inner, "p.out", {m1}), "u1.0");
  run.types->thaw();
  EXPECT_EQ(typeOf(run, inner, "p.out", {m1}), "s8.4");
}

// A changed model block is inferred again and its model exchanges its
// boundary types once more.
TEST_F(GlobalTypeTest, TrackingAChangedModelBlockExchangesItsBoundaryAgain) {
  Model* inner = passModel("inner");
  Model* top = model("top");
  Block* m1 = instance(top, "1", inner, "s8.4");
  test_design::TypeRun run = runTypePasses();
  const std::vector<std::string> before = typeLines(*run.types, *top);
  run.types->freeze(true);
  m1->setParam(str("note"), str("edited"));
  calls.clear();
  EXPECT_EQ(typeLines(*run.types, *top), before);
  // Bringing m1's wire up to date from the port it drives queues m1 once
  // more, as any type set on that port would.
  EXPECT_THAT(calls, ElementsAre("inferTypes m1", "inferTypes m1", "inferTypes in", "inferTypes out"));
  EXPECT_EQ(typeOf(run, inner, "p.in", {m1}), "s8.4");
  run.types->thaw();
  EXPECT_THAT(listener.messages, IsEmpty());
}

// A model deleted while frozen with tracking is not visited again, though
// a model block still refers to it.
TEST_F(GlobalTypeTest, TrackingPassesOverAModelDeletedWhileFrozen) {
  Model* gone = passModel("gone");
  Model* first = passModel("first");
  Model* second = passModel("second");
  Model* top = model("top");
  instance(top, "1", gone, "s8.4");
  Block* bare = modelBlock(top, "bare", first);
  test_design::TypeRun run = runTypePasses();
  EXPECT_EQ(typeOf(run, top, "after1.out"), "s8.4");
  run.types->freeze(true);
  delete gone;
  bare->setParam(key(A_MODEL_NODE), *second);
  // The re-pointed model block gets a new child and no types change in top,
  // so every child of top is queued, the one of the deleted model among
  // them.
  EXPECT_EQ(typeOf(run, second, "p.out", {bare}), "-");
  EXPECT_EQ(typeOf(run, top, "after1.out"), "s8.4");
  run.types->thaw();
  EXPECT_EQ(typeOf(run, second, "p.out", {bare}), "-");
  EXPECT_EQ(typeOf(run, top, "m1.y"), "-");
  EXPECT_EQ(typeOf(run, top, "after1.in"), "-");
}

TEST_F(GlobalTypeTest, FreezingTwiceOrThawingUnfrozenEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  GlobalTypePass pass;
  pass.freeze(false);
  EXPECT_EXIT(pass.freeze(true), ::testing::ExitedWithCode(1), "VORSK restriction: '!mFrozen'");
  pass.thaw();
  EXPECT_EXIT(pass.thaw(), ::testing::ExitedWithCode(1), "VORSK restriction: 'mFrozen'");
}

// ---------------------------------------------------------------- through the scheduler

TEST_F(GlobalTypeTest, EditsAfterApplyReachThePassWhileItsResultsLive) {
  Model* top = model("top");
  Block* src = source(top, "src", "s8.4");
  connect(src->getWire(str("out")), block(top, "c", test_design::kNoneBlock), "in");
  test_design::TypeRun run = runTypePasses();
  EXPECT_EQ(typeOf(run, top, "c.in"), "s8.4");

  src->setParam(str(test_design::kSourceTypeParam), type("u1.0"));
  calls.clear();
  EXPECT_EQ(typeOf(run, top, "c.in"), "u1.0");
  EXPECT_THAT(calls, ElementsAre("inferStatic src", "inferForward src", "inferBackward src"));

  // A copy of the handle keeps the pass told.
  PassResults copy = run.results;
  run.results = PassResults();
  src->setParam(str(test_design::kSourceTypeParam), type("s2.0"));
  EXPECT_EQ(typeText(run.types->getType(portOf(top, "c.in"))), "s2.0");

  // With the last handle gone the pass is gone: edits reach nothing.
  copy = PassResults();
  calls.clear();
  src->setParam(str(test_design::kSourceTypeParam), type("u3.0"));
  delete top->getBlock(str("c"));
  EXPECT_THAT(calls, IsEmpty());
  EXPECT_THAT(listener.messages, IsEmpty());
}

} // namespace globaltype_test
