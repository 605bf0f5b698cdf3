// The precision adjustment pass (output precisions stated as a fraction)
// and the tier preparation pass (tier blocks between the boundary of a
// schedule tier and its contents).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_design.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/passes/decompose/precisionadjustmentpass.h"
#include "vorsk/passes/decompose/preparetierpass.h"
#include "vorsk/wire.h"

namespace precisiontier_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace vorsk;

// Builds small designs in memory, runs a single pass over the whole design and checks the outcome
// by reading the blocks back. The precision tests compare the output precision parameter as text,
// while the tier tests follow a port back to the block and wire that feed it. The tier fixture
// inherits the run step and adds makers for marked models, readers and sources. Models, blocks and
// connections must be complete before the run, and the tier blocks can be looked up only after it,
// because the pass creates them.
class PrecisionTest : public test_design::DesignTest {
protected:
  void run(const std::string& pass) {
    PassScheduler scheduler;
    scheduler.addPass(pass);
    scheduler.apply(design);
  }
  // A block without the parameter reads as "<empty>", so an unset precision can be compared like
  // any other text.
  std::string precisionOf(const Block* b) { return text(b->getParam(key(A_OUTPUT_PRECISION))); }
};

// ---------------------------------------------------------------- precision adjustment

TEST_F(PrecisionTest, MultiElementPrecisionsBecomeFractionSettings) {
  struct Row {
    std::string before, after;
  };
  // From two elements on, the second is kept under the head fractionSpecified: "(a (b c) d)" keeps
  // (b c) and loses both a and d. A one-element tuple, a number and a plain text have no second
  // element and stay as they are.
  const std::vector<Row> rows{
      {"(typeSpecified 12)", "(fractionSpecified 12)"},
      {"(fractionSpecified 12)", "(fractionSpecified 12)"},
      {"(a (b c) d)", "(fractionSpecified (b c))"},
      {"(only)", "(only)"},
      {"7", "7"},
      {"text", "text"},
  };
  Model* top = model("top");
  std::vector<Block*> blocks;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    blocks.push_back(block(top, "b" + std::to_string(i), "anyBlock"));
    blocks.back()->setParam(key(A_OUTPUT_PRECISION), pv(rows[i].before));
  }
  // Has no precision at all; the pass must not add one.
  Block* none = block(top, "none", "anyBlock");
  run(PrecisionAdjustmentPass::sName);
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(precisionOf(blocks[i]), rows[i].after) << rows[i].before;
  EXPECT_EQ(precisionOf(none), "<empty>");
}

// What counts is the whole chain of references up to the top, not just the model's own. The model
// "below" is instantiated once, but its parent is instantiated twice, so its precision stays too.
TEST_F(PrecisionTest, PrecisionsBelowAModelInstantiatedTwiceStay) {
  Model* top = model("top");
  Model* twice = model("twice");
  Model* below = model("below");
  modelBlock(top, "i1", twice);
  modelBlock(top, "i2", twice);
  modelBlock(twice, "b", below);
  Model* once = model("once");
  modelBlock(top, "o", once);
  std::vector<Block*> blocks;
  // The order of this list fixes the indices checked below: 0 is top, 1 twice, 2 below, 3 once.
  for (Model* m : {top, twice, below, once}) {
    blocks.push_back(block(m, "p", "anyBlock"));
    blocks.back()->setParam(key(A_OUTPUT_PRECISION), pv("(typeSpecified 4)"));
  }
  run(PrecisionAdjustmentPass::sName);
  EXPECT_EQ(precisionOf(blocks[0]), "(fractionSpecified 4)");
  EXPECT_EQ(precisionOf(blocks[1]), "(typeSpecified 4)");
  EXPECT_EQ(precisionOf(blocks[2]), "(typeSpecified 4)");
  EXPECT_EQ(precisionOf(blocks[3]), "(fractionSpecified 4)");
}

// ---------------------------------------------------------------- tier preparation

class TierTest : public PrecisionTest {
protected:
  // A null mark leaves the parameter unset, which is a different case from a mark that is set to
  // something other than "true".
  Model* tier(const std::string& name, const char* mark = "true") {
    Model* m = model(name);
    if (mark) m->setParam(key(A_SYNTH_SCHEDULE_TIER), str(mark));
    return m;
  }
  // Without a type the reader is an ordinary "userBlock", the kind whose input is expected to be
  // rerouted. Readers attach to the wire in call order, which matters where the first reader
  // decides.
  Block* reader(Model* m, const std::string& name, Wire* in, const StaticString* type = nullptr) {
    Block* b = type ? block(m, name, type) : block(m, name, "userBlock");
    connect(in, b, "in");
    return b;
  }
  Wire* source(Model* m, const std::string& name, const StaticString* type = nullptr) {
    return wire(type ? block(m, name, type) : block(m, name, "userBlock"), "out");
  }
  // "block.wire" feeding the port.
  std::string feeds(Block* b, const std::string& port) {
    // A missing port gives "unconnected" instead of a null dereference, so a wrong result shows up
    // as a failed comparison.
    Port* p = b->getPort(str(port));
    return p ? text(p->getWire().getBlock().getName()) + "." + text(p->getWire().getName()) : "unconnected";
  }
  // The ports of a tier block are keyed by number, so they need this overload; the text version
  // looks up a string key.
  std::string feeds(Block* b, int port) {
    Port* p = b->getPort(num(port));
    return p ? text(p->getWire().getBlock().getName()) + "." + text(p->getWire().getName()) : "unconnected";
  }
};

TEST_F(TierTest, ModelsNotMarkedTrueAreLeftAlone) {
  // The cast gives the list one element type; a bare nullptr beside string literals would not
  // deduce.
  for (const char* mark : {static_cast<const char*>(nullptr), "false", "yes"}) {
    Model* m = tier(std::string("m") + (mark ? mark : "none"), mark);
    Block* in = inputBlock(m, "input", {"a"});
    reader(m, "r", in->getWire(str("a")));
    connect(source(m, "s"), outputBlock(m, "output"), "y");
  }
  // Taken after all three models are built, so one run and one comparison cover every mark, and
  // any change to the design would show.
  const std::string before = test_design::designXml(design);
  run(PrepareTierPass::sName);
  EXPECT_EQ(test_design::designXml(design), before);
}

TEST_F(TierTest, InputWiresGoThroughOneTierInBlockInTheOrderMet) {
  Model* m = tier("m");
  Block* in = inputBlock(m, "input", {"a", "b", "c", "d", "e"});
  Block* ra = reader(m, "ra", in->getWire(str("a")));
  Block* rb = reader(m, "rb", in->getWire(str("b")));
  // c's first reader is a signal input: left, with its other reader.
  Block* sc = reader(m, "sc", in->getWire(str("c")), &A_SIGNAL_IN_BLOCK);
  Block* rc = reader(m, "rc", in->getWire(str("c")));
  // d has no reader; e's first reader is an ordinary block: moved whole.
  Block* re = reader(m, "re", in->getWire(str("e")));
  Block* ce = reader(m, "ce", in->getWire(str("e")), &A_CHANNEL_IN_BLOCK);
  run(PrepareTierPass::sName);
  Block* t = m->getBlock(str("tierIn"));
  // Stops the test here, since the lines below dereference the block.
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(text(t->getParam(key(A_BLOCK_TYPE))), "signalInBlock");
  EXPECT_EQ(feeds(t, 0), "input.a");
  EXPECT_EQ(feeds(t, 1), "input.b");
  EXPECT_EQ(feeds(t, 2), "input.e");
  // Indices count the wires moved, not the wires of the input block: c and d take none, so e gets
  // 2 rather than 4.
  EXPECT_EQ(t->getWireCount(), 3u);
  EXPECT_EQ(feeds(ra, "in"), "tierIn.0");
  EXPECT_EQ(feeds(rb, "in"), "tierIn.1");
  EXPECT_EQ(feeds(re, "in"), "tierIn.2");
  EXPECT_EQ(feeds(ce, "in"), "tierIn.2");
  EXPECT_EQ(feeds(sc, "in"), "input.c");
  EXPECT_EQ(feeds(rc, "in"), "input.c");
  EXPECT_EQ(in->getWire(str("a"))->port_size(), 1u);  // the tier block alone
}

TEST_F(TierTest, AnInputBlockWhoseWiresAllReachSignalOrChannelInputsGetsNoTierBlock) {
  Model* m = tier("m");
  // The third wire has no reader, and that alone must not cause a tier block either.
  Block* in = inputBlock(m, "input", {"a", "b", "unread"});
  reader(m, "s", in->getWire(str("a")), &A_SIGNAL_IN_BLOCK);
  reader(m, "c", in->getWire(str("b")), &A_CHANNEL_IN_BLOCK);
  run(PrepareTierPass::sName);
  EXPECT_EQ(m->getBlock(str("tierIn")), nullptr);
}

TEST_F(TierTest, OutputPortsNotFedBySignalOrChannelOutputsGoThroughATierOutBlock) {
  Model* m = tier("m");
  Block* out = outputBlock(m, "output");
  connect(source(m, "so", &A_SIGNAL_OUT_BLOCK), out, "a");
  Wire* sum = source(m, "adder");
  connect(sum, out, "b");
  connect(source(m, "co", &A_CHANNEL_OUT_BLOCK), out, "c");
  connect(source(m, "other"), out, "d");
  run(PrepareTierPass::sName);
  Block* t = m->getBlock(str("tierOut"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(text(t->getParam(key(A_BLOCK_TYPE))), "signalOutBlock");
  EXPECT_EQ(feeds(out, "a"), "so.out");
  // Ports a and c keep their direct feeds and use up no index, so b gets 0 and d gets 1.
  EXPECT_EQ(feeds(out, "b"), "tierOut.0");
  EXPECT_EQ(feeds(out, "c"), "co.out");
  EXPECT_EQ(feeds(out, "d"), "tierOut.1");
  EXPECT_EQ(feeds(t, 0), "adder.out");
  EXPECT_EQ(feeds(t, 1), "other.out");
}

TEST_F(TierTest, TwoInputBlocksGetTwoTierBlocks) {
  Model* m = tier("m");
  Block* first = inputBlock(m, "in1", {"a"});
  Block* second = inputBlock(m, "in2", {"a"});
  Block* r1 = reader(m, "r1", first->getWire(str("a")));
  Block* r2 = reader(m, "r2", second->getWire(str("a")));
  run(PrepareTierPass::sName);
  EXPECT_EQ(feeds(r1, "in"), "tierIn.0");
  // The name tierIn is already taken by the block for in1, so the second one gets a dupName tuple
  // as its name. Its wire numbering starts again at 0.
  EXPECT_EQ(feeds(r2, "in"), "(dupName 0 tierIn).0");
  EXPECT_EQ(feeds(m->getBlock(pv("(dupName 0 tierIn)")), 0), "in2.a");
  EXPECT_THAT(test_design::crossModelProblems(design), IsEmpty());
}

} // namespace precisiontier_test
