// The design check before generation: a wrongly used ready block ends it
// with a keyed error before anything changes; otherwise the terminals go
// and the stall/valid signalling is checked.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "emitkit/vorsk_generation.h"
#include "mqx_common/message_catalogue.h"
#include "mqx_common/messages.h"
#include "test_design.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/wire.h"

namespace designcheck_test {

using ::testing::ElementsAre;
using namespace vorsk;

class DesignCheckTest : public test_design::DesignTest {
protected:
  // A terminal reading a new source.
  Block* terminal(Model* m, const std::string& name) {
    Block* t = block(m, name, &A_TERMINAL_BLOCK);
    connect(wire(block(m, name + "_src", "sourceBlock"), "out"), t, 0);
    return t;
  }
  bool hasTerminal(const Model* m) {
    for (const Block& b : *m)
      if (b.findParam(key(A_BLOCK_TYPE).get_ptr()) == key(A_TERMINAL_BLOCK).get_ptr()) return true;
    return false;
  }
};

TEST_F(DesignCheckTest, AWronglyUsedReadyBlockEndsTheCheckWithItsIdentifier) {
  Model* top = model("top");
  Block* ready = block(top, "ready", &A_READY_BLOCK);
  ready->setParam(key(A_SIMULINK_PATH), str("design/sub/Ready"));
  connect(wire(ready, "primWireOut"), block(top, "adder", &A_ADD_BLOCK), 0);
  terminal(top, "t");
  try {
    checkAndSanitizeDesign(design);
    FAIL() << "no error";
  } catch (const OSRLAException& e) {
    EXPECT_EQ(e.getId(), "READYBLOCK_INCORRECT_USE");
    EXPECT_EQ(e.getMessage(), mqx::formatMessage("READYBLOCK_INCORRECT_USE", {{"readyBlockHumanId", "design/sub/Ready"}}));
    EXPECT_EQ(e.getMessage().rfind("The ready block 'design/sub/Ready' is used wrongly", 0), 0u) << e.getMessage();
  }
  // The clean-up did not run.
  EXPECT_TRUE(hasTerminal(top));
}

TEST_F(DesignCheckTest, ACleanDesignLosesItsTerminalsAndIsCheckedForStallAndValid) {
  Model* top = model("top");
  Block* ready = block(top, "ready", &A_READY_BLOCK);
  connect(wire(ready, "primWireOut"), block(top, "co", &A_CHANNEL_OUT_BLOCK), "ready");
  terminal(top, "t1");
  Model* sub = model("sub");
  terminal(sub, "t2");
  // A delay between stall blocks, which the stall/valid check reports.
  Block* enter = block(sub, "a_enter", &A_STALLENTER_BLOCK);
  Wire* data = Wire::create(*enter, PureValueRef(PureTupleValue::get(key(A_STALLENTER_WIREKEY_DATA_FRONT), num(0), ctx)));
  wire(enter, "valid");
  wire(enter, "stall");
  Block* delay = block(sub, "b_delay", &A_DELAY_BLOCK);
  connect(data, delay, "in");
  Block* exit = block(sub, "c_exit", &A_STALLEXIT_BLOCK);
  connect(wire(delay, "out"), exit, PureValueRef(PureTupleValue::get(key(A_STALLEXIT_PORTKEY_DATA_BACK), num(0), ctx)));
  wire(exit, "out");

  checkAndSanitizeDesign(design);

  EXPECT_FALSE(hasTerminal(top));
  EXPECT_FALSE(hasTerminal(sub));
  EXPECT_THAT(listener.lines(), ElementsAre("STALLVALID_UNSUPPORTED_BLOCK{block=b_delay,blockType=delayBlock,model=sub}"));
}

} // namespace designcheck_test
