// Vector unrolling of the primitive blocks whose vector form is not one
// copy per element, through the vector unroll pass, and the boundary
// unrollers of the signal and channel blocks through all three passes.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "test_design.h"
#include "test_unroll.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/primblocks/boundaryunrollers.h"
#include "vorsk/primblocks/vectorunrollers.h"
#include "vorsk/unrollaggpass.h"
#include "vorsk/unrollvectorpass.h"
#include "vorsk/wire.h"

namespace primvectorunroll_test {

using test_design::PrimBlockCase;
using test_design::structureLines;
using vorsk::Block;
using vorsk::Model;

class PrimVectorUnrollTest : public test_design::UnrollDesignTest {
protected:
  // The case's block in a model of its own, its inputs driven by sources,
  // each listed wire read by a block "<wire>_rd".
  Model* build(const std::string& modelName, const std::string& blockName, const PrimBlockCase& c) {
    Model* m = model(modelName);
    Block* b = primBlock(m, blockName, c);
    for (const std::string& w : c.wires) {
      Block* rd = block(m, w + "_rd", test_design::kSourceBlock);
      connect(b->getWire(nameValue(w)), rd, "in");
    }
    return m;
  }
  void runPasses(const std::vector<std::string>& passes) { test_design::runUnrollPasses(design, passes); }
  static std::vector<std::string> linesStarting(const Model& m, const std::string& prefix) {
    std::vector<std::string> result;
    for (const std::string& line : structureLines(m))
      if (line.compare(0, prefix.size(), prefix) == 0) result.push_back(line);
    return result;
  }
  static std::string driver(const Model& m, const std::string& blockDotPort) {
    const std::vector<std::string> found = linesStarting(m, "conn " + blockDotPort + " <- ");
    return found.empty() ? "-" : found.front().substr(("conn " + blockDotPort + " <- ").size());
  }
  static bool hasBlock(const Model& m, const std::string& name) {
    return !linesStarting(m, "block " + name + " ").empty();
  }
  static void dump(const Model& m) {
    for (const std::string& l : structureLines(m)) std::cout << l << "\n";
  }
};

TEST_F(PrimVectorUnrollTest, ReductionsAndTheScalarProductBecomeOneScalarBlock) {
  struct Case {
    std::string name;
    PrimBlockCase block;
    std::string substituteType;
    // Driver of each substitute input, in input order.
    std::vector<std::string> inputs;
  };
  const std::vector<Case> cases{
      {"add1",
       {"", &vorsk::A_ADD_REDUCE_BLOCK, {{"addNoGrowth", "false"}}, {{"0", "v3:s8.0"}}, {"primWireOut"}, {}},
       "addBlock",
       {"(add1 vup).0", "(add1 vup).1", "(add1 vup).2"}},
      // A 2-by-2 vector in flat order, the innermost index fastest.
      {"bj",
       {"", &vorsk::A_BIT_JOIN_REDUCE_BLOCK, {}, {{"0", "v2:v2:u1.0"}}, {"primWireOut"}, {}},
       "bitJoinBlock",
       {"(bj_in0 0 vup).0", "(bj_in0 0 vup).1", "(bj_in0 1 vup).0", "(bj_in0 1 vup).1"}},
      // Interleaved pairs a0 b0 a1 b1 a2 b2.
      {"sp",
       {"", &vorsk::A_SCALAR_PRODUCT_BLOCK, {}, {{"0", "v3:s8.0"}, {"1", "v3:s8.0"}}, {"primWireOut"}, {}},
       "scalarProductBlock",
       {"(sp vup).0", "(dupName 0 (sp vup)).0", "(sp vup).1", "(dupName 0 (sp vup)).1", "(sp vup).2",
        "(dupName 0 (sp vup)).2"}},
  };
  std::vector<Model*> models;
  for (const Case& c : cases) models.push_back(build(c.name, c.name, c.block));
  runPasses({"UnrollVectorPass"});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const Model& m = *models[i];
    const std::string sub = c.name + "_vunroll";
    const std::vector<std::string> blockLine = linesStarting(m, "block " + sub + " ");
    ASSERT_EQ(blockLine.size(), 1u);
    EXPECT_EQ(blockLine.front().substr(0, ("block " + sub + " " + c.substituteType).size()),
              "block " + sub + " " + c.substituteType);
    std::vector<std::string> inputs;
    for (std::size_t k = 0; k < c.inputs.size(); ++k) inputs.push_back(driver(m, sub + "." + std::to_string(k)));
    if (c.name == "bj") {
      // The unpack tree's inner blocks are named by the model; only the
      // order of the leaves matters here.
      ASSERT_EQ(inputs.size(), 4u);
      EXPECT_NE(inputs[0], inputs[1]);
      EXPECT_EQ(inputs[0].substr(inputs[0].size() - 2), ".0");
      EXPECT_EQ(inputs[1].substr(inputs[1].size() - 2), ".1");
      EXPECT_EQ(inputs[0].substr(0, inputs[0].size() - 2), inputs[1].substr(0, inputs[1].size() - 2));
      EXPECT_EQ(inputs[2].substr(0, inputs[2].size() - 2), inputs[3].substr(0, inputs[3].size() - 2));
      EXPECT_NE(inputs[0].substr(0, inputs[0].size() - 2), inputs[2].substr(0, inputs[2].size() - 2));
    } else {
      EXPECT_EQ(inputs, c.inputs);
    }
    EXPECT_EQ(driver(m, sub + "." + std::to_string(c.inputs.size())), "-");
    EXPECT_EQ(driver(m, "primWireOut_rd.in"), sub + ".primWireOut");
    EXPECT_FALSE(hasBlock(m, c.name));
  }
  // The reduction's settings go with it.
  EXPECT_NE(linesStarting(*models[0], "block add1_vunroll addBlock addNoGrowth=false").size(), 0u);
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

TEST_F(PrimVectorUnrollTest, TheLoopGetsALimitAndCountersPerDimension) {
  Model* m = build("l", "b", {"", &vorsk::A_LOOP_BLOCK, {},
                              {{"loopPortLimit", "v2:u4.0"}, {"loopPortGo", "u1.0"}, {"loopPortEnable", "u1.0"}},
                              {"loopWireValue", "loopWireFirstIter", "loopWireLastIter", "loopWireValid"}, {}});
  runPasses({"UnrollVectorPass"});
  EXPECT_TRUE(hasBlock(*m, "(b vunroll)"));
  EXPECT_EQ(driver(*m, "(b vunroll).(loopPortLimit 0)"), "(b vup).0");
  EXPECT_EQ(driver(*m, "(b vunroll).(loopPortLimit 1)"), "(b vup).1");
  EXPECT_EQ(driver(*m, "(b vunroll).loopPortGo"), "b_in1.out");
  EXPECT_EQ(driver(*m, "(b vunroll).loopPortEnable"), "b_in2.out");
  EXPECT_EQ(driver(*m, "loopWireValid_rd.in"), "(b vunroll).loopWireValid");
  for (const char* counter : {"loopWireValue", "loopWireFirstIter", "loopWireLastIter"})
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(linesStarting(*m, "wire (b vunroll).(" + std::string(counter) + " " + std::to_string(i) + ")").size(), 1u)
          << counter << " " << i;
  EXPECT_FALSE(hasBlock(*m, "b"));
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
}

TEST_F(PrimVectorUnrollTest, ALoopLimitAttachedAsAScalarIsDimensionZero) {
  Model* m = model("top");
  Block* b = block(m, "b", &vorsk::A_LOOP_BLOCK);
  vorsk::Wire* limit = sourceWire(m, "limit", "u4.0");
  connect(limit, b, "loopPortLimit");
  vorsk::Wire* value = wire(b, "loopWireValue");
  Block* reader = block(m, "rd", test_design::kSourceBlock);
  connect(value, reader, "in");
  vorsk::internal::LoopVecUnroller unroller(*b);
  unroller.preAttach(vorsk::VectorDecorSpec());
  unroller.attachPort(*b->getPort(str("loopPortLimit")), vorsk::VectorDecorSpec(), {}, *limit);
  vorsk::MaybePort target(*reader, str("in"));
  unroller.attachWire(*value, vorsk::VectorDecorSpec(), {}, target);
  unroller.postAttach();
  EXPECT_EQ(driver(*m, "(b vunroll).(loopPortLimit 0)"), "limit.out");
  EXPECT_EQ(driver(*m, "rd.in"), "(b vunroll).(loopWireValue 0)");
}

TEST_F(PrimVectorUnrollTest, TheDemultiplexerServesConsecutiveGroupsOfOutputs) {
  // Six channels over four data elements: two outputs per group, group 3
  // is never made and its data element drives nothing.
  Model* m = build("d", "b", {"", &vorsk::A_DEMUX_BLOCK, {{"demuxChannelCount", "6"}},
                              {{"demuxPortData", "v4:s8.0"}, {"portChannel", "u3.0"}, {"portValid", "u1.0"}},
                              {"0", "1", "2", "3", "4", "5"}, {}});
  runPasses({"UnrollVectorPass"});
  for (int g = 0; g < 3; ++g) {
    const std::string group = "(b vunroll " + std::to_string(g) + ")";
    EXPECT_EQ(linesStarting(*m, "block " + group + " "), std::vector<std::string>{"block " + group + " demuxBlock"});
    EXPECT_EQ(driver(*m, group + ".demuxPortData"), "(b vup)." + std::to_string(g));
    EXPECT_EQ(driver(*m, group + ".portChannel"), "b_in1.out");
    EXPECT_EQ(driver(*m, group + ".portValid"), "b_in2.out");
    for (int k = 0; k < 2; ++k)
      EXPECT_EQ(driver(*m, "\"" + std::to_string(2 * g + k) + "_rd\".in"), group + "." + std::to_string(k));
  }
  EXPECT_FALSE(hasBlock(*m, "(b vunroll 3)"));
  for (const std::string& line : structureLines(*m)) EXPECT_EQ(line.find("<- (b vup).3"), std::string::npos) << line;
  EXPECT_FALSE(hasBlock(*m, "b"));
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
}

TEST_F(PrimVectorUnrollTest, TheDemultiplexerGroupSizeNeverDividesByZero) {
  using vorsk::internal::DemuxVectorUnroller;
  struct Case {
    std::int64_t channels, numbered, elements, expected;
  };
  const std::vector<Case> cases{
      {8, 8, 4, 2},        {6, 6, 4, 2}, {1, 1, 4, 1},
      // No usable channel count: the numbered outputs stand in.
      {0, 6, 3, 2},        {-5, 6, 3, 2}, {0, 0, 3, 1},
      // No data elements (no data port): one output per group.
      {6, 6, 0, 1},
      // The largest counts do not overflow.
      {INT32_MAX, 4, 1, INT32_MAX}, {INT32_MAX, 4, INT32_MAX, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DemuxVectorUnroller::groupSize(c.channels, c.numbered, c.elements), c.expected)
        << c.channels << " " << c.numbered << " " << c.elements;
  // Through the pass, without a channel count: four numbered outputs over
  // two data elements.
  Model* m = build("d", "b", {"", &vorsk::A_DEMUX_BLOCK, {},
                              {{"demuxPortData", "v2:s8.0"}, {"portValid", "u1.0"}}, {"0", "1", "2", "3"}, {}});
  runPasses({"UnrollVectorPass"});
  EXPECT_EQ(driver(*m, "\"3_rd\".in"), "(b vunroll 1).1");
  EXPECT_EQ(driver(*m, "\"1_rd\".in"), "(b vunroll 0).1");
}

TEST_F(PrimVectorUnrollTest, TheLookupTableRecordsItsScalarTypeBeforeTheCopies) {
  Model* m = build("t", "b", {"", &vorsk::A_LUT_BLOCK, {{"lutData", "(vectorRollTag (1 2) (3 4) (5 6) (7 200))"}},
                              {{"0", "u1.0"}}, {"primWireOut"}, {}});
  runPasses({"UnrollVectorPass"});
  for (int k = 0; k < 4; ++k) {
    const std::vector<std::string> copy = linesStarting(*m, "block (b " + std::to_string(k) + ") lutBlock");
    ASSERT_EQ(copy.size(), 1u) << k;
    EXPECT_NE(copy.front().find("lutType=(typeUFixed 8 0)"), std::string::npos) << copy.front();
  }
  EXPECT_FALSE(hasBlock(*m, "b"));
}

TEST_F(PrimVectorUnrollTest, BlocksWithoutVectorsAreLeftAloneAndAggregatesHaveTheirHandlers) {
  Model* m = model("top");
  build("s", "add1", {"", &vorsk::A_ADD_REDUCE_BLOCK, {}, {{"0", "s8.0"}}, {"primWireOut"}, {}});
  build("d", "b", {"", &vorsk::A_DEMUX_BLOCK, {{"demuxChannelCount", "2"}}, {{"demuxPortData", "s8.0"}, {"portValid", "u1.0"}},
                   {"0", "1"}, {}});
  const std::vector<std::string> before = structureLines(*design.getModel(str("s")));
  const std::vector<std::string> demuxBefore = structureLines(*design.getModel(str("d")));
  runPasses({"UnrollVectorPass"});
  EXPECT_EQ(structureLines(*design.getModel(str("s"))), before);
  EXPECT_EQ(structureLines(*design.getModel(str("d"))), demuxBefore);
  for (const vorsk::StaticString* type : {&vorsk::A_DELAY_BLOCK, &vorsk::A_REGISTER_BLOCK, &vorsk::A_MUX_BLOCK}) {
    Block* b = block(m, type->getString(), type);
    const vorsk::AggregateUnrollHandler* handler = b->getHandler<vorsk::AggregateUnrollHandler>();
    ASSERT_NE(handler, nullptr) << type->getString();
    std::unique_ptr<vorsk::AggregateUnroller> unroller(handler->createUnroller(*b));
    EXPECT_NE(dynamic_cast<vorsk::SimplePrimAggregateUnroller*>(unroller.get()), nullptr) << type->getString();
  }
}

} // namespace primvectorunroll_test
