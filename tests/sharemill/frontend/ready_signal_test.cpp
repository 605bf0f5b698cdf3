// The ready-signal passes: Ready blocks elided with the idle state and the
// ready ports recorded, and the ready outputs followed to the channel-out
// blocks they reach.

#include <string>
#include <vector>

#include "preparation_support.h"
#include "sharemill/sharemill_exception.h"
#include "test_design.h"

namespace ready_signal {

using namespace prep_test;
using folder::SharemillException;
using vorsk::Block;
using vorsk::Model;
using vorsk::Wire;

class ReadySignals : public kitgen::KitTest {
protected:
  std::string param(const vorsk::Node* node, const vorsk::StaticString& k) {
    const auto value = node->getParam(key(k));
    return value.valid() ? value->toString() : "<none>";
  }
  // A marked model "sub" with a data path and a Ready block feeding its
  // output "rdy".
  Model* subsystem() {
    Model* sub = markedModel(*this, "sub", false);
    output(sub, "y", prim(sub, "neg", vorsk::A_NEG_BLOCK, {input(sub, "x", sfix(4, 0))}));
    output(sub, "rdy", out(block(sub, "ready", vorsk::A_READY_BLOCK)));
    return sub;
  }
};

TEST_F(ReadySignals, ASubsystemWithoutReadyBlocksHasNoIdleState) {
  Model* m = markedModel(*this, "m");
  output(m, "y", input(m, "x", sfix(3, 0)));
  Model* other = model("other");
  output(other, "r", out(block(other, "ready", vorsk::A_READY_BLOCK)));
  runPasses(design, {"ElideReadyBlocksPass", "FlagReadyOnChannelOutPass"});
  EXPECT_EQ(param(m, vorsk::A_FOLDING_HAS_IDLE_STATE), "false");
  EXPECT_EQ(param(m->getBlock(str("out")), vorsk::A_OUTPUT_READY_PORT_NAME), "<none>");
  // A model that is not marked keeps its Ready block and gets no setting.
  EXPECT_NE(other->getBlock(str("ready")), nullptr);
  EXPECT_EQ(param(other, vorsk::A_FOLDING_HAS_IDLE_STATE), "<none>");
}

TEST_F(ReadySignals, TheReadyBlockGoesAndItsPortIsRecorded) {
  Model* sub = subsystem();
  runPasses(design, {"ElideReadyBlocksPass"});
  EXPECT_EQ(sub->getBlock(str("ready")), nullptr);
  EXPECT_EQ(param(sub, vorsk::A_FOLDING_HAS_IDLE_STATE), "true");
  EXPECT_EQ(param(sub->getBlock(str("out")), vorsk::A_OUTPUT_READY_PORT_NAME), "rdy");
}

TEST_F(ReadySignals, AReadyBlockUsedOtherwiseRejectsTheModel) {
  struct Row {
    const char* what;
    std::function<void(ReadySignals&, Model*, Block*)> wire;
  };
  const std::vector<Row> rows = {
      {"two ports", [](ReadySignals& t, Model* m, Block* r) {
         t.output(m, "r1", t.out(r));
         t.output(m, "r2", t.out(r));
       }},
      {"a port of another block", [](ReadySignals& t, Model* m, Block* r) {
         t.output(m, "n", t.prim(m, "not", vorsk::A_NOT_BLOCK, {t.out(r)}));
       }},
      {"nothing", [](ReadySignals& t, Model*, Block* r) { t.out(r); }},
      {"no output wire", [](ReadySignals&, Model*, Block*) {}},
  };
  int n = 0;
  for (const Row& row : rows) {
    Model* m = markedModel(*this, "m" + std::to_string(n++));
    output(m, "fine", out(block(m, "good", vorsk::A_READY_BLOCK)));
    row.wire(*this, m, block(m, "ready", vorsk::A_READY_BLOCK));
    const std::string before = test_design::designXml(design);
    std::string message;
    try {
      runPasses(design, {"ElideReadyBlocksPass"});
    } catch (const SharemillException& e) {
      message = e.getErrorMessage();
    }
    EXPECT_EQ(message, "Error during ALU Folding of model \"" + m->getName()->toString() +
                           "\": The Ready block \"ready\" must feed exactly one port of an output block.")
        << row.what;
    EXPECT_EQ(test_design::designXml(design), before) << row.what;
    set(m, vorsk::A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD, vorsk::A_FALSE);
  }
}

TEST_F(ReadySignals, ReadyOutputsAreFollowedToTheChannelOutBlocks) {
  Model* sub = subsystem();
  Model* mid = model("mid", false);
  Model* top = model("top");
  Wire* x = input(top, "x", sfix(4, 0));
  auto channelOut = [&](const std::string& name) { return block(top, name, vorsk::A_CHANNEL_OUT_BLOCK); };
  // Instance a: through a block of one input and one output.
  Block* a = instanceOf(*this, top, "a", sub);
  connect(x, a, std::string("x"));
  Block* viaBuffer = channelOut("coBuffered");
  connect(prim(top, "buffer", vorsk::A_NOT_BLOCK, {wire(a, "rdy")}), viaBuffer, vorsk::A_PORT_VALID);
  // Instance b: straight into a channel-out port, and through a block of
  // two inputs that stops the walk.
  Block* b = instanceOf(*this, top, "b", sub);
  connect(x, b, std::string("x"));
  Wire* bReady = wire(b, "rdy");
  Block* straight = channelOut("coStraight");
  connect(bReady, straight, 0);
  Block* stopped = channelOut("coStopped");
  connect(prim(top, "and", vorsk::A_AND_BLOCK, {bReady, x}), stopped, 0);
  // A further level up, through the output block of another model.
  Block* deep = instanceOf(*this, mid, "deep", sub);
  connect(input(mid, "x", sfix(4, 0)), deep, std::string("x"));
  output(mid, "r", wire(deep, "rdy"));
  Block* midInstance = instanceOf(*this, top, "midInst", mid);
  connect(x, midInstance, std::string("x"));
  Block* upper = channelOut("coUpper");
  connect(wire(midInstance, "r"), upper, 1);
  // An instance whose ready output nothing reads has no such wire.
  connect(x, instanceOf(*this, top, "unused", sub), std::string("x"));

  runPasses(design, {"ElideReadyBlocksPass", "FlagReadyOnChannelOutPass"});
  EXPECT_EQ(param(viaBuffer, vorsk::A_CHANNEL_OUT_READY_PORT_NAME), "portValid");
  EXPECT_EQ(param(straight, vorsk::A_CHANNEL_OUT_READY_PORT_NAME), "0");
  EXPECT_EQ(param(stopped, vorsk::A_CHANNEL_OUT_READY_PORT_NAME), "<none>");
  EXPECT_EQ(param(upper, vorsk::A_CHANNEL_OUT_READY_PORT_NAME), "1");
  EXPECT_EQ(param(mid->getBlock(str("out")), vorsk::A_OUTPUT_READY_PORT_NAME), "<none>");
}

} // namespace ready_signal
