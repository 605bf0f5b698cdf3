// Connection traces: the visiting order forwards and backwards, entering and
// leaving models, the four keep answers, accumulation until reset, the
// trace of scheduled subsystems and IP blocks, recursive models and chains
// too long for a recursive walk.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_design.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/util.h"

namespace connectiontrace_test {

using vorsk::Block;
using vorsk::Model;
using vorsk::Port;
using vorsk::Wire;
using vorsk::util::ConnectionTrace;
using Strings = std::vector<std::string>;

class ConnectionTraceTest : public test_design::DesignTest {
protected:
  // Top: src drives s, read by the model blocks mbA and mbB (both
  // instantiating Sub) at port "in"; their wires "out" feed sinkA and sinkB.
  // Sub: inb (input block) drives "in", read by mid; mid drives "o", read by
  // outb (output block) at port "out".
  void buildTwoInstances() {
    top = model("Top");
    sub = model("Sub");
    src = block(top, "src");
    Wire* s = wire(src, "s");
    mbA = modelBlock(top, "mbA", sub);
    mbB = modelBlock(top, "mbB", sub);
    connect(s, mbA, "in");
    connect(s, mbB, "in");
    connect(wire(mbA, "out"), block(top, "sinkA"), "in");
    connect(wire(mbB, "out"), block(top, "sinkB"), "in");
    Block* inb = inputBlock(sub, "inb", {"in"});
    Block* mid = block(sub, "mid");
    connect(inb->getWire(str("in")), mid, "in");
    connect(wire(mid, "o"), outputBlock(sub, "outb"), "out");
  }

  vorsk::ModelTreePass& tree() {
    if (!run.tree) run = test_design::runTypePasses(design);
    return *run.tree;
  }

  test_design::TypeRun run = {};
  Model *top = nullptr, *sub = nullptr;
  Block *src = nullptr, *mbA = nullptr, *mbB = nullptr;
};

// Without a model tree, model blocks are ordinary blocks: the walk goes
// through them on their own wires.
TEST_F(ConnectionTraceTest, WithoutAModelTreeModelBlocksAreOrdinaryBlocks) {
  buildTwoInstances();
  test_design::RecordingTrace trace;
  trace.traceForward(*wireOf(top, "src.s"));
  EXPECT_EQ(trace.questions, (Strings{"wire src.s @-", "port mbA.in @-", "block mbA @-", "wire mbA.out @-",
                                      "port sinkA.in @-", "block sinkA @-", "port mbB.in @-", "block mbB @-",
                                      "wire mbB.out @-", "port sinkB.in @-", "block sinkB @-"}));

  test_design::RecordingTrace back;
  back.traceBackward(*portOf(sub, "outb.out"));
  EXPECT_EQ(back.questions, (Strings{"port outb.out @-", "wire mid.o @-", "block mid @-", "port mid.in @-",
                                     "wire inb.in @-", "block inb @-"}));
}

// With a model tree the walk enters each instance at its model block, which
// is offered to keep under the outer chain, and leaves through the output
// block to the model block it came through.
TEST_F(ConnectionTraceTest, WithAModelTreeTheWalkEntersAndLeavesEachInstance) {
  buildTwoInstances();
  test_design::RecordingTrace trace(tree());
  trace.traceForward(*wireOf(top, "src.s"));
  EXPECT_EQ(trace.questions,
            (Strings{"wire src.s @-", "port mbA.in @-", "block mbA @-", "wire inb.in @mbA", "port mid.in @mbA",
                     "block mid @mbA", "wire mid.o @mbA", "port outb.out @mbA", "wire mbA.out @-",
                     "port sinkA.in @-", "block sinkA @-", "port mbB.in @-", "block mbB @-", "wire inb.in @mbB",
                     "port mid.in @mbB", "block mid @mbB", "wire mid.o @mbB", "port outb.out @mbB",
                     "wire mbB.out @-", "port sinkB.in @-", "block sinkB @-"}));

  // Backwards: in at the output block, out at the input block, to the same
  // model block.
  test_design::RecordingTrace back(tree());
  back.traceBackward(*portOf(top, "sinkB.in"));
  EXPECT_EQ(back.questions, (Strings{"port sinkB.in @-", "wire mbB.out @-", "block mbB @-", "port outb.out @mbB",
                                     "wire mid.o @mbB", "block mid @mbB", "port mid.in @mbB", "wire inb.in @mbB",
                                     "port mbB.in @-", "wire src.s @-", "block src @-"}));
}

// Leaving a model with an empty chain continues at every model block that
// refers to it; with a chain, only at the chain's last entry.
TEST_F(ConnectionTraceTest, LeavingAModelFollowsTheChainOrEveryReference) {
  buildTwoInstances();
  test_design::RecordingTrace trace(tree());
  trace.traceForward(*wireOf(sub, "mid.o"));
  EXPECT_EQ(trace.questions, (Strings{"wire mid.o @-", "port outb.out @-", "wire mbA.out @-", "port sinkA.in @-",
                                      "block sinkA @-", "wire mbB.out @-", "port sinkB.in @-", "block sinkB @-"}));

  const vorsk::util::RefChain throughB{mbB};
  trace.reset();
  trace.questions.clear();
  trace.startRefChain(throughB);
  trace.traceForward(*wireOf(sub, "mid.o"));
  EXPECT_EQ(trace.questions, (Strings{"wire mid.o @mbB", "port outb.out @mbB", "wire mbB.out @-",
                                      "port sinkB.in @-", "block sinkB @-"}));

  // Backwards out of the input block.
  trace.reset();
  trace.questions.clear();
  trace.traceBackward(*portOf(sub, "mid.in"));
  EXPECT_EQ(trace.questions, (Strings{"port mid.in @-", "wire inb.in @-", "port mbA.in @-", "wire src.s @-",
                                      "block src @-", "port mbB.in @-"}));
  trace.reset();
  trace.questions.clear();
  trace.startRefChain(throughB);
  trace.traceBackward(*portOf(sub, "mid.in"));
  EXPECT_EQ(trace.questions,
            (Strings{"port mid.in @mbB", "wire inb.in @mbB", "port mbB.in @-", "wire src.s @-", "block src @-"}));
}

// What each keep answer records and whether the walk goes on, for a block, a
// port and a wire in the middle of a chain a -> b -> c.
TEST_F(ConnectionTraceTest, KeepAnswersDecideWhatIsRecordedAndWhereTheWalkStops) {
  Model* m = model("m");
  std::vector<Block*> chain = blockChain(m, "b", 3, {});
  struct Case {
    const char* element;
    ConnectionTrace::KeepResult answer;
    Strings kept;          // of the element's kind
    bool reachesTheEnd;    // block b2 is asked about
  };
  const Case cases[] = {
      {"b1", ConnectionTrace::SKIP_AND_CONTINUE, {}, true},
      {"b1", ConnectionTrace::SKIP_AND_STOP, {}, false},
      {"b1", ConnectionTrace::KEEP_AND_CONTINUE, {"b1"}, true},
      {"b1", ConnectionTrace::KEEP_AND_STOP, {"b1"}, false},
      {"b1.in", ConnectionTrace::SKIP_AND_STOP, {}, false},
      {"b1.in", ConnectionTrace::KEEP_AND_CONTINUE, {"b1.in"}, true},
      {"b1.out", ConnectionTrace::KEEP_AND_STOP, {"b1.out"}, false},
      {"b1.out", ConnectionTrace::SKIP_AND_CONTINUE, {}, true},
  };
  for (const Case& c : cases) {
    test_design::RecordingTrace trace;
    trace.answers[c.element] = c.answer;
    trace.traceForward(*chain[0]);
    const std::string element = c.element;
    const Strings kept = element.find(".in") != std::string::npos    ? trace.keptPorts()
                         : element.find(".out") != std::string::npos ? trace.keptWires()
                                                                      : trace.keptBlocks();
    EXPECT_EQ(kept, c.kept) << element << " " << c.answer;
    const bool reached = std::find(trace.questions.begin(), trace.questions.end(), "block b2 @-") != trace.questions.end();
    EXPECT_EQ(reached, c.reachesTheEnd) << element << " " << c.answer;
    // Nothing of another kind is recorded.
    EXPECT_EQ(trace.keptPorts().size() + trace.keptWires().size() + trace.keptBlocks().size(), c.kept.size());
  }
}

// Results and visits accumulate across calls until reset; an element seen
// under another chain is visited and recorded again.
TEST_F(ConnectionTraceTest, ResultsAccumulateUntilResetAndCountOncePerChain) {
  buildTwoInstances();
  test_design::RecordingTrace trace(tree());
  trace.answers["mid"] = ConnectionTrace::KEEP_AND_CONTINUE;
  trace.answers["mid.in"] = ConnectionTrace::KEEP_AND_CONTINUE;
  trace.answers["sinkA"] = ConnectionTrace::KEEP_AND_STOP;
  const Wire& s = *wireOf(top, "src.s");
  trace.traceForward(s);
  EXPECT_EQ(trace.keptBlocks(), (Strings{"mid", "sinkA", "mid"}));
  EXPECT_EQ(trace.keptPorts(), (Strings{"mid.in", "mid.in"}));
  EXPECT_EQ(trace.block_size(), 3u);
  EXPECT_EQ(trace.port_size(), 2u);
  EXPECT_EQ(trace.wire_size(), 0u);

  // The same start again: nothing new is asked or recorded.
  const std::size_t questions = trace.questions.size();
  trace.traceForward(s);
  EXPECT_EQ(trace.questions.size(), questions);
  EXPECT_EQ(trace.block_size(), 3u);
  // A start inside, seen already under mbA but not under the empty chain.
  trace.traceForward(*sub->getBlock(str("mid")));
  EXPECT_EQ(trace.keptBlocks(), (Strings{"mid", "sinkA", "mid", "mid"}));

  // Non-const iteration hands back the design's own elements.
  std::vector<Block*> blocks;
  for (auto it = trace.block_begin(); it != trace.block_end(); ++it) blocks.push_back(&*it);
  EXPECT_EQ(blocks[1], top->getBlock(str("sinkA")));

  trace.reset();
  EXPECT_EQ(trace.block_size(), 0u);
  EXPECT_EQ(trace.port_size(), 0u);
  trace.questions.clear();
  trace.traceForward(s);
  EXPECT_EQ(trace.keptBlocks(), (Strings{"mid", "sinkA", "mid"}));
  EXPECT_EQ(trace.questions.size(), questions);
}

// A model block is offered to keep each time the walk enters it (once per
// port it enters through), under the outer chain; nested model blocks are
// offered under the chain of the instance that holds them.
TEST_F(ConnectionTraceTest, ModelBlocksAreOfferedAtEveryEntryUnderTheOuterChain) {
  Model* t = model("T");
  Model* mid = model("Mid");
  Model* leaf = model("Leaf");
  Wire* s = wire(block(t, "src"), "s");
  Block* mb = modelBlock(t, "mb", mid);
  connect(s, mb, "a");
  connect(s, mb, "b");
  Block* midIn = inputBlock(mid, "in", {"a", "b"});
  Block* inner = modelBlock(mid, "inner", leaf);
  connect(midIn->getWire(str("a")), inner, "x");
  inputBlock(leaf, "lin", {"x"});

  test_design::RecordingTrace trace(tree());
  trace.answers["mb"] = ConnectionTrace::KEEP_AND_CONTINUE;
  trace.answers["inner"] = ConnectionTrace::KEEP_AND_CONTINUE;
  trace.traceForward(*s);
  EXPECT_EQ(trace.questions, (Strings{"wire src.s @-", "port mb.a @-", "block mb @-", "wire in.a @mb",
                                      "port inner.x @mb", "block inner @mb", "wire lin.x @mb/inner", "port mb.b @-",
                                      "block mb @-", "wire in.b @mb"}));
  EXPECT_EQ(trace.keptBlocks(), (Strings{"mb", "inner", "mb"}));
}

// From a point, the scheduled model blocks and IP blocks reached through
// wires, zero-length delays and unscheduled models; a block reached through
// two ports is listed twice.
TEST_F(ConnectionTraceTest, ScheduledSubsystemsAndIPBlocksAreFoundThroughDelaysAndUnscheduledModels) {
  Model* t = model("T");
  Model* unscheduled = model("U");
  Model* scheduled = model("S");
  setParam(unscheduled, vorsk::A_SYNTH_CIRCUIT_TIMED, vorsk::A_SYNTH_NO_SCHEDULE_NO_SHUFFLE);
  Wire* s = wire(block(t, "src"), "s");
  // src -> d0 (length 0) -> mbU (unscheduled: entered) holding fir and mbS.
  Block* d0 = block(t, "d0", &vorsk::A_DELAY_BLOCK);
  setParam(d0, vorsk::A_DELAY_LENGTH, num(0));
  connect(s, d0, "in");
  Block* mbU = modelBlock(t, "mbU", unscheduled);
  connect(wire(d0, "out"), mbU, "in");
  Block* uin = inputBlock(unscheduled, "uin", {"in"});
  connect(uin->getWire(str("in")), block(unscheduled, "fir", &vorsk::A_FIR_BLOCK), "in");
  connect(uin->getWire(str("in")), modelBlock(unscheduled, "mbS", scheduled), "in");
  // src -> d1 (length 1): stops there, unrecorded.
  Block* d1 = block(t, "d1", &vorsk::A_DELAY_BLOCK);
  setParam(d1, vorsk::A_DELAY_LENGTH, num(1));
  connect(s, d1, "in");
  connect(wire(d1, "out"), modelBlock(t, "behindDelay", scheduled), "in");
  // A delay without a number length stops as well.
  Block* dx = block(t, "dx", &vorsk::A_DELAY_BLOCK);
  connect(s, dx, "in");
  connect(wire(dx, "out"), block(t, "nco", &vorsk::A_NCO_BLOCK), "in");
  // src -> plain: stops; src -> cic directly; src -> twice (scheduled)
  // through two ports.
  connect(wire(block(t, "plain"), "o"), block(t, "cicBehindPlain", &vorsk::A_CIC_BLOCK), "in");
  connect(s, t->getBlock(str("plain")), "in");
  connect(s, block(t, "cic", &vorsk::A_CIC_BLOCK), "in");
  Block* twice = modelBlock(t, "twice", scheduled);
  connect(s, twice, "a");
  connect(s, twice, "b");
  // A model block whose model is missing is no scheduled subsystem.
  connect(s, modelBlock(t, "noModel", nullptr), "in");

  vorsk::util::ConnectedToScheduledSubSystem trace(tree());
  trace.traceForward(*s);
  Strings kept;
  for (auto it = trace.block_begin(); it != trace.block_end(); ++it) kept.push_back(test_design::elementName(*it));
  EXPECT_EQ(kept, (Strings{"fir", "mbS", "cic", "twice", "twice"}));
  EXPECT_EQ(trace.port_size(), 0u);
  EXPECT_EQ(trace.wire_size(), 0u);
}

// A model that instantiates itself, directly or through another model, is
// reported once and not entered again, so the walk ends.
TEST_F(ConnectionTraceTest, RecursiveModelsAreReportedAndNotEnteredAgain) {
  Model* t = model("T");
  Model* r = model("R");
  Model* p = model("P");
  Model* q = model("Q");
  Wire* s = wire(block(t, "src"), "s");
  connect(s, modelBlock(t, "toR", r), "in");
  connect(s, modelBlock(t, "toP", p), "in");
  // R refers to itself.
  Block* rin = inputBlock(r, "rin", {"in"});
  connect(rin->getWire(str("in")), modelBlock(r, "self", r), "in");
  // P refers to Q, which refers back to P.
  Block* pin = inputBlock(p, "pin", {"in"});
  connect(pin->getWire(str("in")), modelBlock(p, "toQ", q), "in");
  Block* qin = inputBlock(q, "qin", {"in"});
  connect(qin->getWire(str("in")), modelBlock(q, "backToP", p), "in");

  test_design::RecordingTrace trace(tree());
  trace.traceForward(*s);
  EXPECT_EQ(trace.questions,
            (Strings{"wire src.s @-", "port toR.in @-", "block toR @-", "wire rin.in @toR", "port self.in @toR",
                     "block self @toR", "port toP.in @-", "block toP @-", "wire pin.in @toP", "port toQ.in @toP",
                     "block toQ @toP", "wire qin.in @toP/toQ", "port backToP.in @toP/toQ",
                     "block backToP @toP/toQ"}));
  EXPECT_EQ(listener.lines(),
            (Strings{"RECURSIVE_MODEL_REFERENCE{blockName=self,modelName=R,referredModel=R}",
                     "RECURSIVE_MODEL_REFERENCE{blockName=backToP,modelName=Q,referredModel=P}"}));
}

// Counts the blocks it is asked about and records them all.
class BlockCountingTrace : public ConnectionTrace {
public:
  KeepResult keep(const Block&, const vorsk::util::RefChain&) override { return KEEP_AND_CONTINUE; }
};

// The walk keeps a recursion's order without using the call stack: a chain
// of 100,000 blocks is walked both ways.
TEST_F(ConnectionTraceTest, LongChainsAreWalkedWithoutRecursion) {
  Model* m = model("m");
  const std::size_t length = 100000;
  std::vector<Block*> chain = blockChain(m, "c", length, {});
  BlockCountingTrace forward;
  forward.traceForward(*chain.front());
  ASSERT_EQ(forward.block_size(), length);
  EXPECT_EQ(&*forward.block_begin(), chain.front());
  EXPECT_EQ(&*(forward.block_end() - 1), chain.back());

  BlockCountingTrace backward;
  backward.traceBackward(*chain.back());
  ASSERT_EQ(backward.block_size(), length);
  EXPECT_EQ(&*backward.block_begin(), chain.back());
  EXPECT_EQ(&*(backward.block_end() - 1), chain.front());
}

} // namespace connectiontrace_test
