// The stall/valid check: regions between stall-enter and stall-exit blocks
// and the unsupported blocks in them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_design.h"
#include "vorsk/block.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/passes/decompose/sanitychecking.h"
#include "vorsk/wire.h"

namespace stallvalid_test {

using vorsk::Block;
using vorsk::Model;
using vorsk::Wire;

class StallValidTest : public test_design::DesignTest {
protected:
  // A stall-enter block with data wires (front, k) for k below dataCount,
  // and a valid and a stall wire.
  Block* stallEnter(Model* m, const std::string& name, int dataCount = 1) {
    Block* b = block(m, name, &vorsk::A_STALLENTER_BLOCK);
    for (int k = 0; k < dataCount; ++k) vorsk::Wire::create(*b, dataName(vorsk::A_STALLENTER_WIREKEY_DATA_FRONT, k));
    wire(b, "valid");
    wire(b, "stall");
    return b;
  }
  Wire* enterData(Block* enter, int k = 0) { return enter->getWire(dataName(vorsk::A_STALLENTER_WIREKEY_DATA_FRONT, k)); }
  Block* stallExit(Model* m, const std::string& name, Wire* data) {
    Block* b = block(m, name, &vorsk::A_STALLEXIT_BLOCK);
    if (data) connect(data, b, dataName(vorsk::A_STALLEXIT_PORTKEY_DATA_BACK, 0));
    wire(b, "out");
    return b;
  }
  // A block of the kind reading the wire (when given) on port "in", with
  // its output wire "out".
  Block* stage(Model* m, const std::string& name, const vorsk::StaticString* kind, Wire* in) {
    Block* b = block(m, name, kind);
    if (in) connect(in, b, "in");
    wire(b, "out");
    return b;
  }
  Wire* out(Block* b) { return b->getWire(str("out")); }
  vorsk::PureValueRef dataName(const vorsk::StaticString& tag, int k) {
    return vorsk::PureValueRef(vorsk::PureTupleValue::get(key(tag), num(k), ctx));
  }

  std::vector<std::string> region(Model* m) {
    std::vector<std::string> names;
    for (const Block* b : vorsk::sv_region_extraction::collectRegionBlocks(*m)) names.push_back(b->getName()->toString());
    return names;
  }
  std::vector<std::string> check() {
    listener.clear();
    vorsk::PassScheduler scheduler;
    scheduler.addPass(vorsk::StallValidCheckPass::sName);
    scheduler.apply(design);
    return test_design::lines(listener.lines());
  }
};

TEST_F(StallValidTest, UnsupportedBlocksBetweenStallBlocksAreReportedOnce) {
  Model* top = model("top");
  Block* enter = stallEnter(top, "a_enter");
  Block* delay = stage(top, "b_delay", &vorsk::A_DELAY_BLOCK, enterData(enter));
  Block* fifo = stage(top, "c_fifo", &vorsk::A_FIFO_BLOCK, out(delay));
  Block* exit = stallExit(top, "d_exit", out(fifo));
  // Reached from inside the region, though not between the stall blocks.
  Block* loop = stage(top, "e_loop", &vorsk::A_LOOP_BLOCK, out(fifo));
  stage(top, "f_forloop", &vorsk::A_FOR_LOOP_BLOCK, out(loop));
  stage(top, "g_register", &vorsk::A_REGISTER_BLOCK, out(loop));
  // Not in the region: upstream of the stall-enter block, behind its valid
  // and stall wires, downstream of the stall-exit block.
  connect(out(stage(top, "u_upstream", &vorsk::A_DELAY_BLOCK, nullptr)), enter, "in");
  stage(top, "v_valid", &vorsk::A_DELAY_BLOCK, enter->getWire(str("valid")));
  stage(top, "w_stall", &vorsk::A_REGISTER_BLOCK, enter->getWire(str("stall")));
  stage(top, "x_downstream", &vorsk::A_DELAY_BLOCK, out(exit));
  // A block of a supported kind stays silent.
  stage(top, "h_plain", &vorsk::A_CONST_BLOCK, out(loop));

  EXPECT_EQ(region(top), (std::vector<std::string>{"a_enter", "b_delay", "c_fifo", "d_exit", "e_loop", "f_forloop",
                                                   "g_register", "h_plain"}));
  EXPECT_EQ(check(), test_design::lines({
                         "STALLVALID_UNSUPPORTED_BLOCK{block=b_delay,blockType=delayBlock,model=top}",
                         "STALLVALID_UNSUPPORTED_BLOCK{block=c_fifo,blockType=fifoBlock,model=top}",
                         "STALLVALID_UNSUPPORTED_BLOCK{block=e_loop,blockType=loopBlock,model=top}",
                         "STALLVALID_UNSUPPORTED_BLOCK{block=f_forloop,blockType=forLoopBlock,model=top}",
                         "STALLVALID_UNSUPPORTED_BLOCK{block=g_register,blockType=registerBlock,model=top}",
                     }));
}

TEST_F(StallValidTest, AModelWithoutStallBlocksHasNoRegion) {
  Model* top = model("top");
  stage(top, "d", &vorsk::A_DELAY_BLOCK, out(stage(top, "r", &vorsk::A_REGISTER_BLOCK, nullptr)));
  EXPECT_THAT(region(top), ::testing::IsEmpty());
  EXPECT_THAT(check(), ::testing::IsEmpty());
}

TEST_F(StallValidTest, SubModelsOfTheSameModeAreEnteredOthersPassed) {
  Model* top = model("top");
  Model* same = model("S");
  Model* other = model("O");
  setParam(other, vorsk::A_SYNTH_CIRCUIT_TIMED, vorsk::A_TRUE);

  // S (same mode as top): its register and a stall-enter block inside it.
  Block* sIn = inputBlock(same, "in", {"i"});
  Block* sreg = stage(same, "sreg", &vorsk::A_REGISTER_BLOCK, sIn->getWire(str("i")));
  stallEnter(same, "senter");
  connect(out(sreg), dynamic_cast<Block*>(same->getChild(str("senter"))), "in");
  connect(out(sreg), outputBlock(same, "out"), "o");
  // O (another mode): nothing inside is reached.
  Block* oIn = inputBlock(other, "in", {"i"});
  connect(out(stage(other, "oreg", &vorsk::A_REGISTER_BLOCK, oIn->getWire(str("i")))), outputBlock(other, "out"), "o");

  Block* enter = stallEnter(top, "enter", 3);
  Block* sub = modelBlock(top, "sub", same);
  connect(enterData(enter, 0), sub, "i");
  stage(top, "after_sub", &vorsk::A_DELAY_BLOCK, wire(sub, "o"));
  Block* pass = modelBlock(top, "pass", other);
  connect(enterData(enter, 1), pass, "i");
  stage(top, "after_pass", &vorsk::A_DELAY_BLOCK, wire(pass, "o"));
  // A model block without a model is reported and then passed.
  Block* orphan = modelBlock(top, "orphan", nullptr);
  connect(enterData(enter, 2), orphan, "i");
  stage(top, "after_orphan", &vorsk::A_DELAY_BLOCK, wire(orphan, "o"));

  EXPECT_EQ(check(),
            test_design::lines({
                "STALLVALID_ENTEROREXIT_DIFFERENT_MODEL{block=senter,model=S,topModel=top}",
                "STALLVALID_MODEL_BLOCK_WITHOUT_MODEL{block=orphan,model=top,topModel=top}",
                "STALLVALID_UNSUPPORTED_BLOCK{block=after_orphan,blockType=delayBlock,model=top}",
                "STALLVALID_UNSUPPORTED_BLOCK{block=after_pass,blockType=delayBlock,model=top}",
                "STALLVALID_UNSUPPORTED_BLOCK{block=sreg,blockType=registerBlock,model=top}",
            }));
  // S examined on its own: the stall-enter block is its own, nothing else
  // lies behind its (unconnected) data wire.
  EXPECT_EQ(region(same), (std::vector<std::string>{"senter"}));

  // With "false" written out, S still has the mode of top.
  setParam(same, vorsk::A_SYNTH_CIRCUIT_TIMED, vorsk::A_FALSE);
  EXPECT_THAT(check(), ::testing::Contains("STALLVALID_UNSUPPORTED_BLOCK{block=sreg,blockType=registerBlock,model=top}"));
  // In another mode S is passed: its register is out of top's region and
  // the delay behind its instance is in it.
  setParam(same, vorsk::A_SYNTH_CIRCUIT_TIMED, vorsk::A_TRUE);
  EXPECT_EQ(check(),
            test_design::lines({
                "STALLVALID_MODEL_BLOCK_WITHOUT_MODEL{block=orphan,model=top,topModel=top}",
                "STALLVALID_UNSUPPORTED_BLOCK{block=after_orphan,blockType=delayBlock,model=top}",
                "STALLVALID_UNSUPPORTED_BLOCK{block=after_pass,blockType=delayBlock,model=top}",
                "STALLVALID_UNSUPPORTED_BLOCK{block=after_sub,blockType=delayBlock,model=top}",
            }));
}

TEST_F(StallValidTest, AStallExitInASubModelIsReportedAsInADifferentModel) {
  Model* top = model("top");
  Model* sub = model("sub");
  Block* in = inputBlock(sub, "in", {"i"});
  stallExit(sub, "sexit", in->getWire(str("i")));
  Block* enter = stallEnter(top, "enter");
  connect(enterData(enter), modelBlock(top, "inst", sub), "i");
  EXPECT_EQ(check(), test_design::lines({"STALLVALID_ENTEROREXIT_DIFFERENT_MODEL{block=sexit,model=sub,topModel=top}"}));
}

} // namespace stallvalid_test
