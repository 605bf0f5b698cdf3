// Ready signals: the check of their use and their replacement by constants.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "test_design.h"
#include "vorsk/block.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/passes/interfaces/readysignals.h"
#include "vorsk/wire.h"

namespace readysignals_test {

using vorsk::Block;
using vorsk::Model;
using vorsk::Wire;

// Builds small designs around ready blocks and runs the two passes on them, either the check with
// its findings or the decomposition that removes the blocks.
class ReadySignalsTest : public test_design::DesignTest {
protected:
  // A ready block with its output wire.
  Wire* readyWire(Model* m, const std::string& name) {
    return wire(block(m, name, &vorsk::A_READY_BLOCK), vorsk::A_PRIM_WIRE_OUT.getString());
  }
  Block* channelOut(Model* m, const std::string& name) { return block(m, name, &vorsk::A_CHANNEL_OUT_BLOCK); }

  // Runs the check (and the decomposition after it when asked) and hands
  // back the check's pass object, which the results keep alive.
  vorsk::CheckReadySignalsUsePass* check(vorsk::Design& d, bool thenDecompose = false) {
    // The scheduler is local, so the pass object has to be reached through the results after this
    // method returns.
    vorsk::PassScheduler scheduler;
    scheduler.requirePass(vorsk::CheckReadySignalsUsePass::sName);
    if (thenDecompose) scheduler.addPass(vorsk::DecomposeReadySignalsPass::sName);
    // This replaces the results of the previous call, so a pass pointer from an earlier check()
    // must not be used after a new one.
    mResults = scheduler.apply(d);
    auto* pass = mResults.getPass<vorsk::CheckReadySignalsUsePass>();
    // This doesn't stop the test, so null can be returned; callers that go on with the pointer
    // should assert it first.
    EXPECT_NE(pass, nullptr);
    return pass;
  }

  // Runs the decomposition on the fixture's own design without asking for the check, which shows
  // that it works alone.
  void decompose() {
    vorsk::PassScheduler scheduler;
    scheduler.addPass(vorsk::DecomposeReadySignalsPass::sName);
    scheduler.apply(design);
    EXPECT_THAT(test_design::crossModelProblems(design), ::testing::IsEmpty());
  }

  vorsk::PassResults mResults;
};

// The one correct use is exactly one reading port, and that on a channel-output block. The rows
// break this rule by the number of ports, by the reader's kind or by leaving out the wire.
TEST_F(ReadySignalsTest, UsesOfAReadyBlock) {
  struct Row {
    const char* name;
    // Builds the readers of the ready block's wire (null: a ready block
    // without its output wire).
    std::function<void(test_design::DesignBuilder&, Model*, Wire*)> readers;
    // False leaves out the output wire, and readers is then not called because there is no wire to
    // hand to it.
    bool withWire;
    bool wrong;
  };
  auto channelOutBlock = [](test_design::DesignBuilder& b, Model* m, const std::string& name) {
    return b.block(m, name, &vorsk::A_CHANNEL_OUT_BLOCK);
  };
  const std::vector<Row> rows = {
      {"one port of a channel-output block",
       [&](test_design::DesignBuilder& b, Model* m, Wire* w) { b.connect(w, channelOutBlock(b, m, "co"), "ready"); },
       true, false},
      {"two ports of two channel-output blocks",
       [&](test_design::DesignBuilder& b, Model* m, Wire* w) {
         // Either reader alone would be correct; the second one makes the use wrong.
         b.connect(w, channelOutBlock(b, m, "co1"), "ready");
         b.connect(w, channelOutBlock(b, m, "co2"), "ready");
       },
       true, true},
      {"two ports of one channel-output block",
       [&](test_design::DesignBuilder& b, Model* m, Wire* w) {
         // The same block read through two ports shows that ports are counted, not blocks.
         Block* co = channelOutBlock(b, m, "co");
         b.connect(w, co, "ready");
         b.connect(w, co, "other");
       },
       true, true},
      {"no port", [](test_design::DesignBuilder&, Model*, Wire*) {}, true, true},
      {"one port of another block",
       [](test_design::DesignBuilder& b, Model* m, Wire* w) {
         // The count is right here, so only the reader's kind can make this row wrong.
         b.connect(w, b.block(m, "sink", &vorsk::A_CHANNEL_IN_BLOCK), "ready");
       },
       true, true},
      {"no output wire", [](test_design::DesignBuilder&, Model*, Wire*) {}, false, true},
  };
  for (const Row& row : rows) {
    // Each row has a design of its own, so the block can be called "rdy" every time and no finding
    // carries over.
    vorsk::Design d(ctx);
    test_design::DesignBuilder b(d);
    Model* m = b.model("top");
    Block* ready = b.block(m, "rdy", &vorsk::A_READY_BLOCK);
    if (row.withWire) row.readers(b, m, b.wire(ready, vorsk::A_PRIM_WIRE_OUT.getString()));
    vorsk::CheckReadySignalsUsePass* pass = check(d);
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->isWronglyUsedReadyBlock(), row.wrong) << row.name;
    // The identifier is asked for only after a wrong use, since asking without one ends the
    // process, as the death test below shows.
    if (row.wrong) {
      EXPECT_EQ(pass->firstWronglyUsedReadyBlockHumanIdentifier(), "rdy") << row.name;
    }
    // Drops the results while the row's design still exists, so they don't outlive it.
    mResults = vorsk::PassResults();
  }

  // No ready block at all: nothing wrong.
  vorsk::Design empty(ctx);
  test_design::DesignBuilder(empty).model("top");
  EXPECT_FALSE(check(empty)->isWronglyUsedReadyBlock());
  mResults = vorsk::PassResults();
}

TEST_F(ReadySignalsTest, TheFirstWrongUseInDesignAndBlockOrderIsNamed) {
  // Models in design order, blocks in model order: "a" before "b", "r1"
  // (correct) before "r2" (wrong) before "r3" (wrong).
  Model* a = model("a");
  Model* b = model("b");
  // "r0" is wrongly used too and is created before the blocks of "a", so a search by order of
  // block creation would name it instead of "r2".
  readyWire(b, "r0");
  connect(readyWire(a, "r1"), channelOut(a, "co"), "ready");
  Wire* second = readyWire(a, "r2");
  readyWire(a, "r3");
  EXPECT_EQ(check(design)->firstWronglyUsedReadyBlockHumanIdentifier(), "r2");

  // Its simulink path is preferred to its name, and the path's text is
  // given as it is, slashes and blanks included.
  second->getBlock().setParam(key(vorsk::A_SIMULINK_PATH), str("top/sub system/r2"));
  EXPECT_EQ(check(design)->firstWronglyUsedReadyBlockHumanIdentifier(), "top/sub system/r2");

  // The text outlives the block: the decomposition deletes every ready block.
  vorsk::CheckReadySignalsUsePass* pass = check(design, true);
  // Proves that the decomposition ran in the same schedule, after which the pass may no longer
  // depend on the block.
  EXPECT_EQ(a->getChild(str("r2")), nullptr);
  EXPECT_TRUE(pass->isWronglyUsedReadyBlock());
  EXPECT_EQ(pass->firstWronglyUsedReadyBlockHumanIdentifier(), "top/sub system/r2");

  // A later run of the same object over the design, now without ready
  // blocks, forgets the earlier finding.
  vorsk::PassContext::PassMap passes;
  vorsk::PassContext::PassParamMap params;
  vorsk::PassContext context(design, passes, params, nullptr);
  pass->apply(context);
  EXPECT_FALSE(pass->isWronglyUsedReadyBlock());
}

TEST_F(ReadySignalsTest, DecompositionReplacesEachReadyBlockByAConstantOne) {
  Model* top = model("top");
  Wire* rdy = readyWire(top, "rdy");
  Block* co = channelOut(top, "co");
  Block* other = block(top, "other");
  connect(rdy, co, "ready");
  // A channel-output block and an untyped one both read the wire. The decomposition has to move
  // both readers, although the check would call this use wrong.
  connect(rdy, other, "in");
  // A ready block without its output wire is replaced all the same.
  block(top, "bare", &vorsk::A_READY_BLOCK);
  Block* keep = block(top, "keep");
  connect(wire(keep, "out"), co, "data");

  decompose();

  EXPECT_EQ(top->getChild(str("rdy")), nullptr);
  EXPECT_EQ(top->getChild(str("bare")), nullptr);
  // The replacement is named after the ready block with "_constOne" added, so "rdy" becomes
  // "rdy_constOne".
  auto* one = dynamic_cast<Block*>(top->getChild(str("rdy_constOne")));
  ASSERT_NE(one, nullptr);
  EXPECT_TRUE(one->getParam(key(vorsk::A_BLOCK_TYPE)) == vorsk::A_CONST_BLOCK);
  EXPECT_EQ(text(one->getParam(key(vorsk::A_CONST_VALUE))), "1");
  EXPECT_EQ(test_design::typeText(vorsk::to_pure(one->getParam(key(vorsk::A_CONST_TYPE)))), "u1.0");
  Wire* out = one->getWire(key(vorsk::A_PRIM_WIRE_OUT));
  ASSERT_NE(out, nullptr);
  // Comparing wire addresses shows that the readers hang on the new constant's wire, not merely on
  // one of the same name.
  EXPECT_EQ(&co->getPort(str("ready"))->getWire(), out);
  EXPECT_EQ(&other->getPort(str("in"))->getWire(), out);
  EXPECT_EQ(&co->getPort(str("data"))->getWire(), keep->getWire(str("out")));

  auto* bareOne = dynamic_cast<Block*>(top->getChild(str("bare_constOne")));
  ASSERT_NE(bareOne, nullptr);
  // The constant gets its output wire even where the ready block had none, and nothing reads it.
  EXPECT_EQ(bareOne->getWire(key(vorsk::A_PRIM_WIRE_OUT))->port_size(), 0u);
  // Two ready blocks went and two constants came, beside "co", "other" and "keep".
  EXPECT_EQ(top->size(), 5u);
}

TEST_F(ReadySignalsTest, DecompositionLeavesADesignWithoutReadyBlocksAsItWas) {
  Model* top = model("top");
  connect(wire(block(top, "src"), "out"), channelOut(top, "co"), "data");
  // The whole design is compared as text, so a change anywhere in what the XML shows would be
  // noticed.
  const std::string before = test_design::designXml(design);
  decompose();
  EXPECT_EQ(test_design::designXml(design), before);
}

TEST(ReadySignalsDeathTest, TheIdentifierNeedsARunThatFoundAWrongUse) {
  // The style is a global flag, so it is saved here and put back at the end for the tests that
  // follow. "threadsafe" runs the death statement in a freshly started test process.
  const std::string oldStyle = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  {
    vorsk::CheckReadySignalsUsePass fresh;
    // Before any run the answer is already true, so a true answer means a wrong use only once the
    // pass has run.
    EXPECT_TRUE(fresh.isWronglyUsedReadyBlock());
    EXPECT_EXIT(fresh.firstWronglyUsedReadyBlockHumanIdentifier(), ::testing::ExitedWithCode(1),
                "VORSK restriction: 'm_passHasBeenRun'.* at src/vorsk/readysignals\\.cpp:[0-9]+\\.$");
  }
  {
    // The context is declared before the design and the results, so it is destroyed after them.
    vorsk::ContextMgr scope;
    vorsk::Design d(scope.context());
    test_design::DesignBuilder(d).model("top");
    vorsk::PassScheduler scheduler;
    scheduler.requirePass(vorsk::CheckReadySignalsUsePass::sName);
    vorsk::PassResults results = scheduler.apply(d);
    auto* pass = results.getPass<vorsk::CheckReadySignalsUsePass>();
    ASSERT_NE(pass, nullptr);
    EXPECT_FALSE(pass->isWronglyUsedReadyBlock());
    // Here the run did take place, so the other condition stops the process: there is no wrong use
    // to name. The pattern leaves the source line open.
    EXPECT_EXIT(pass->firstWronglyUsedReadyBlockHumanIdentifier(), ::testing::ExitedWithCode(1),
                "VORSK restriction: 'isWronglyUsedReadyBlock\\(\\)'.* at src/vorsk/readysignals\\.cpp:[0-9]+\\.$");
  }
  GTEST_FLAG_SET(death_test_style, oldStyle);
}

} // namespace readysignals_test
