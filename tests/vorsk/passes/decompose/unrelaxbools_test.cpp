// Restoring strict Booleans: the Boolean control ports of the primitive
// blocks that accept relaxed Booleans, and the pass that puts one-bit casts
// in front of them.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "test_design.h"
#include "test_unroll.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/passes/decompose/unrelaxboolspass.h"
#include "vorsk/wire.h"

namespace unrelaxbools_test {

using test_design::structureLines;
using vorsk::Block;
using vorsk::Model;

class UnrelaxBoolsTest : public test_design::TypeDesignTest {
protected:
  // Runs the pass alone (its declarations bring in the type passes).
  vorsk::PassResults runUnrelax() {
    vorsk::PassScheduler scheduler;
    scheduler.addPass(vorsk::UnrelaxBoolsPass::sName);
    return scheduler.apply(design);
  }
  // "cast <u1.0 type>" when a converting unrelax cast fed by the source
  // drives the port, "source" when the source still does, else what does.
  std::string driverOf(Block* b, const std::string& port, const std::string& sourceName) {
    vorsk::Port* p = b->getPort(nameValue(port));
    if (!p) return "unconnected";
    Block& driver = p->getWire().getBlock();
    const std::string driverName = driver.getName()->toString();
    if (driverName == sourceName) return "source";
    if (driverName.find("unrelaxBoolCast") == std::string::npos) return "other " + driverName;
    vorsk::Port* in = driver.getPort(num(0));
    if (!in || in->getWire().getBlock().getName()->toString() != sourceName) return "cast from elsewhere";
    if (driver.getParam(key(vorsk::A_BLOCK_TYPE)).get_ptr() != key(vorsk::A_CAST_BLOCK).get_ptr() ||
        driver.getParam(key(vorsk::A_CAST_MODE)).get_ptr() != key(vorsk::A_CAST_MODE_CONVERT).get_ptr())
      return "cast of another kind";
    return "cast " + test_design::typeText(driver.getParam(key(vorsk::A_CAST_OUTPUT_TYPE)));
  }
};

TEST_F(UnrelaxBoolsTest, HandlersAnswerForTheirControlPortsOnly) {
  auto handlerOf = [&](const vorsk::StaticString& type) {
    return ctx->getBlockClass(type.get(ctx))->lookup<vorsk::UnrelaxBoolsHandler>();
  };
  auto name = [&](const std::string& text) { return nameValue(text); };
  struct Case {
    const vorsk::StaticString* type;
    std::string port;
    bool expected;
  };
  const std::vector<Case> cases{
      {&vorsk::A_DUAL_MEM_BLOCK, "dualMemPortWrite1En", true},
      {&vorsk::A_DUAL_MEM_BLOCK, "dualMemPortWrite2En", true},
      {&vorsk::A_DUAL_MEM_BLOCK, "dualMemPortData1", false},
      {&vorsk::A_DUAL_MEM_BLOCK, "dualMemPortAddr1", false},
      {&vorsk::A_COUNTER_BLOCK, "portEnable", true},
      {&vorsk::A_SEQUENCE_BLOCK, "portEnable", true},
      {&vorsk::A_COUNTER_BLOCK, "ldCounterPortEnable", false},
      {&vorsk::A_LD_COUNTER_BLOCK, "ldCounterPortEnable", true},
      {&vorsk::A_LD_COUNTER_BLOCK, "ldCounterPortLoad", true},
      {&vorsk::A_LD_COUNTER_BLOCK, "portEnable", false},
      {&vorsk::A_FIFO_BLOCK, "fifoPortWriteEn", true},
      {&vorsk::A_FIFO_BLOCK, "fifoPortReadAck", true},
      {&vorsk::A_FIFO_BLOCK, "fifoPortFlush", true},
      {&vorsk::A_FIFO_BLOCK, "fifoPortData", false},
      {&vorsk::A_SELECT_BLOCK, "(selectPortkeyCtrl 0)", true},
      {&vorsk::A_SELECT_BLOCK, "(selectPortkeyCtrl x)", true},
      {&vorsk::A_SELECT_BLOCK, "selectPortkeyCtrl", false},
      {&vorsk::A_SELECT_BLOCK, "(selectPortkeyCtrl 0 1)", false},
      {&vorsk::A_SELECT_BLOCK, "(selectPortkeyData 0)", false},
      {&vorsk::A_SELECT_BLOCK, "0", false},
  };
  for (const Case& c : cases) {
    const vorsk::UnrelaxBoolsHandler* handler = handlerOf(*c.type);
    ASSERT_NE(handler, nullptr) << c.type->getString();
    EXPECT_EQ(handler->isBoolPort(name(c.port)), c.expected) << c.type->getString() << " " << c.port;
  }
  // A name with the text of a key but not its interned value is no match:
  // names compare by identity, and a different text never matches.
  EXPECT_FALSE(handlerOf(vorsk::A_FIFO_BLOCK)->isBoolPort(vorsk::StringValue::get("fifoPortWriteEN", ctx)));
  // Blocks that take strict Booleans only have no handler.
  EXPECT_EQ(handlerOf(vorsk::A_ADD_BLOCK), nullptr);
}

TEST_F(UnrelaxBoolsTest, CastsGoInFrontOfWideBooleanControlPortsOnly) {
  struct Input {
    std::string port, type, expected;
  };
  struct Case {
    const vorsk::StaticString* blockType;
    std::vector<Input> inputs;
  };
  const std::string none = "source";
  const std::vector<Case> cases{
      {&vorsk::A_FIFO_BLOCK,
       {{"fifoPortWriteEn", "u4.0", "cast u1.0"},
        {"fifoPortReadAck", "u1.0", none},
        {"fifoPortFlush", "s2.0", "cast u1.0"},
        {"fifoPortData", "u8.0", none}}},
      // Only the widths count: signed one-bit needs no cast.
      {&vorsk::A_COUNTER_BLOCK, {{"portEnable", "s1.0", none}}},
      {&vorsk::A_COUNTER_BLOCK, {{"portEnable", "u1.1", "cast u1.0"}}},
      {&vorsk::A_SEQUENCE_BLOCK, {{"portEnable", "u0.1", "cast u1.0"}}},
      {&vorsk::A_LD_COUNTER_BLOCK,
       {{"ldCounterPortEnable", "u2.0", "cast u1.0"}, {"ldCounterPortLoad", "s3.2", "cast u1.0"}}},
      {&vorsk::A_DUAL_MEM_BLOCK,
       {{"dualMemPortWrite1En", "u4.0", "cast u1.0"},
        {"dualMemPortWrite2En", "u1.0", none},
        {"dualMemPortData1", "u8.0", none},
        {"dualMemPortData2", "s1.3", none}}},
      {&vorsk::A_SELECT_BLOCK, {{"(selectPortkeyCtrl 0)", "u3.0", "cast u1.0"}, {"(selectPortkeyData 0)", "u8.0", none}}},
      // Floating-point and complex control inputs are not asked about; a
      // vector of flags keeps its shape.
      {&vorsk::A_FIFO_BLOCK,
       {{"fifoPortWriteEn", "f23.8", none}, {"fifoPortReadAck", "cu4.0", none}, {"fifoPortFlush", "v2:u2.0", "cast v2:u1.0"}}},
  };
  Model* top = model("top");
  std::vector<Block*> blocks;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Block* b = block(top, "b" + std::to_string(i), cases[i].blockType);
    setParam(b, vorsk::A_PRIM_RELAX_BOOLS, vorsk::A_TRUE);
    for (std::size_t k = 0; k < cases[i].inputs.size(); ++k)
      connect(sourceWire(top, "b" + std::to_string(i) + "s" + std::to_string(k), cases[i].inputs[k].type), b,
              nameValue(cases[i].inputs[k].port));
    blocks.push_back(b);
  }
  // Run alone: its declarations bring in the type and model-tree passes it
  // reads (the casts need the types).
  runUnrelax();
  int casts = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    for (std::size_t k = 0; k < cases[i].inputs.size(); ++k) {
      const Input& in = cases[i].inputs[k];
      EXPECT_EQ(driverOf(blocks[i], in.port, "b" + std::to_string(i) + "s" + std::to_string(k)), in.expected)
          << in.port;
      if (in.expected != none) ++casts;
    }
    EXPECT_FALSE(blocks[i]->getParam(key(vorsk::A_PRIM_RELAX_BOOLS)).valid());
  }
  int castBlocks = 0;
  for (const Block& b : *top)
    if (b.getName()->toString().find("unrelaxBoolCast") != std::string::npos) ++castBlocks;
  EXPECT_EQ(castBlocks, casts);
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();

  // A second application finds no flag and changes nothing.
  const std::vector<std::string> before = structureLines(*top);
  runUnrelax();
  EXPECT_EQ(structureLines(*top), before);
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

TEST_F(UnrelaxBoolsTest, FlaggedBlocksWithoutHandlerOrTrueFlagAreLeftAlone) {
  Model* top = model("top");
  // An adder has no Boolean control ports to unrelax: warned, flag kept.
  Block* add = block(top, "add", &vorsk::A_ADD_BLOCK);
  setParam(add, vorsk::A_PRIM_RELAX_BOOLS, vorsk::A_TRUE);
  connect(sourceWire(top, "a", "u4.0"), add, 0);
  // A counter whose flag is not the value "true" is not relaxed.
  Block* counter = block(top, "counter", &vorsk::A_COUNTER_BLOCK);
  setParam(counter, vorsk::A_PRIM_RELAX_BOOLS, str("yes"));
  connect(sourceWire(top, "e", "u4.0"), counter, "portEnable");
  // A flag that is the text "true" but a number is no flag either.
  Block* fifo = block(top, "fifo", &vorsk::A_FIFO_BLOCK);
  setParam(fifo, vorsk::A_PRIM_RELAX_BOOLS, num(1));
  connect(sourceWire(top, "w", "u4.0"), fifo, "fifoPortWriteEn");
  const std::vector<std::string> before = structureLines(*top);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    listener.clear();
    runUnrelax();
    EXPECT_EQ(listener.lines(), (std::vector<std::string>{"MISSING_UNRELAX_BOOLS_HANDLER{block=[/top/add]}"}));
    EXPECT_EQ(structureLines(*top), before);
  }
}

TEST_F(UnrelaxBoolsTest, AModelUsedTwiceIsUnrelaxedWithTheEmptyChain) {
  Model* top = model("top");
  Model* sub = model("sub");
  Block* in = inputBlock(sub, "in", {"e"});
  Block* counter = block(sub, "counter", &vorsk::A_COUNTER_BLOCK);
  setParam(counter, vorsk::A_PRIM_RELAX_BOOLS, vorsk::A_TRUE);
  connect(wire(in, "e"), counter, "portEnable");
  wire(counter, "primWireOut");
  for (const char* name : {"m1", "m2"}) {
    Block* mb = modelBlock(top, name, sub);
    connect(sourceWire(top, std::string(name) + "src", "u3.0"), mb, "e");
  }
  runUnrelax();
  // The input's type is not known under the empty chain: no cast, but the
  // flag is cleared all the same.
  EXPECT_FALSE(counter->getParam(key(vorsk::A_PRIM_RELAX_BOOLS)).valid());
  EXPECT_TRUE(listener.messages.empty());
}

} // namespace unrelaxbools_test
