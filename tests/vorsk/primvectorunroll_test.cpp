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
#include "vorsk/passes/unrolling/unrollaggpass.h"
#include "vorsk/passes/unrolling/unrollvectorpass.h"
#include "vorsk/wire.h"

namespace primvectorunroll_test {

using test_design::PrimBlockCase;
using test_design::structureLines;
using vorsk::Block;
using vorsk::Model;

// Builds small models around one block each, lets the unroll passes rewrite the shared design in
// place, and reads the result back as text. The Model pointers obtained while building stay in use
// afterwards: driver names what feeds an input, and linesStarting and hasBlock search the printed
// structure and the block names. Most tests go through runPasses, which has to come after the
// models are built and before the first check. Others call an unroller directly, to reach its
// notifier or to feed it arguments of their own choosing. An empty listener at the end shows that
// the rewriting reported no message.
class PrimVectorUnrollTest : public test_design::UnrollDesignTest {
protected:
  // One call works on the whole design of the fixture, so every model built earlier in the test is
  // processed together.
  void runPasses(const std::vector<std::string>& passes) { test_design::runUnrollPasses(design, passes); }
};

// The substitute is named after the old block with "_vunroll" appended, and the block that takes a
// vector input apart is "(name vup)". A second unpack block in the same model would clash with
// that name and is wrapped as "(dupName 0 (name vup))".
TEST_F(PrimVectorUnrollTest, ReductionsAndTheScalarProductBecomeOneScalarBlock) {
  struct Case {
    std::string name;
    PrimBlockCase block;
    // Compared as a prefix of the printed block line, so settings printed behind the type do not
    // disturb the check.
    std::string substituteType;
    // Driver of each substitute input, in input order.
    std::vector<std::string> inputs;
  };
  // The drivers listed for bj supply just the number of inputs, four; the loop below checks their
  // order by structure instead of by name.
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
  // The case name serves as both model name and block name, which is why the substitute can later
  // be looked up from c.name alone.
  for (const Case& c : cases) models.push_back(build(c.name, c.name, c.block));
  runPasses({"UnrollVectorPass"});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const Model& m = *models[i];
    const std::string sub = c.name + "_vunroll";
    // The space after the name keeps out blocks whose names merely begin with the same text.
    const std::vector<std::string> blockLine = linesStarting(m, "block " + sub + " ");
    // Fatal on purpose: front() on an empty vector would be undefined behaviour.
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
      // Cutting the last two characters, ".0" or ".1", leaves the name of the unpack block. Inputs
      // 0 and 1 must share one block and inputs 2 and 3 another, which gives the element order
      // (0,0), (0,1), (1,0), (1,1).
      EXPECT_EQ(inputs[0].substr(inputs[0].size() - 2), ".0");
      EXPECT_EQ(inputs[1].substr(inputs[1].size() - 2), ".1");
      EXPECT_EQ(inputs[0].substr(0, inputs[0].size() - 2), inputs[1].substr(0, inputs[1].size() - 2));
      EXPECT_EQ(inputs[2].substr(0, inputs[2].size() - 2), inputs[3].substr(0, inputs[3].size() - 2));
      EXPECT_NE(inputs[0].substr(0, inputs[0].size() - 2), inputs[2].substr(0, inputs[2].size() - 2));
    } else {
      EXPECT_EQ(inputs, c.inputs);
    }
    // One past the last expected input: for three elements, inputs 0 to 2 are driven and input 3
    // must answer "-", the text for no driver.
    EXPECT_EQ(driver(m, sub + "." + std::to_string(c.inputs.size())), "-");
    EXPECT_EQ(driver(m, "primWireOut_rd.in"), sub + ".primWireOut");
    EXPECT_FALSE(hasBlock(m, c.name));
  }
  // The reduction's settings go with it.
  EXPECT_NE(linesStarting(*models[0], "block add1_vunroll addBlock addNoGrowth=false").size(), 0u);
  // The streamed text is evaluated only when the expectation fails, so front() is not reached
  // while the list is empty.
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

// Sets up the unroller by hand instead of running the pass, so that a recording notifier can be
// put in before any element is moved.
TEST_F(PrimVectorUnrollTest, TheNotifierHearsWhereEachElementWent) {
  Model* m = build("n", "add1", {"", &vorsk::A_ADD_REDUCE_BLOCK, {}, {{"0", "v2:s8.0"}}, {"primWireOut"}, {}});
  Model* l = build("l", "lp", {"", &vorsk::A_LOOP_BLOCK, {}, {{"loopPortLimit", "v2:u4.0"}, {"loopPortGo", "u1.0"}},
                               {"loopWireValue"}, {}});
  // The type passes come first because BlockUnrollerImpl reads the types they worked out.
  test_design::TypeRun run = runTypePasses();
  // Each list is written in sorted order to match the sorted reports. A vector port appears once
  // per element, while a scalar one such as loopPortGo appears once.
  const std::vector<std::vector<std::string>> expected{
      {"port add1.0 -> add1_vunroll.0", "port add1.0 -> add1_vunroll.1",
       "wire add1.primWireOut -> add1_vunroll.primWireOut"},
      {"port lp.loopPortGo -> (lp vunroll).loopPortGo", "port lp.loopPortLimit -> (lp vunroll).(loopPortLimit 0)",
       "port lp.loopPortLimit -> (lp vunroll).(loopPortLimit 1)",
       "wire lp.loopWireValue -> (lp vunroll).(loopWireValue 0)",
       "wire lp.loopWireValue -> (lp vunroll).(loopWireValue 1)"}};
  std::size_t n = 0;
  for (Block* b : {blockNamed(*m, "add1"), blockNamed(*l, "lp")}) {
    // createUnroller hands over a raw pointer that the caller owns; the shared pointer takes it at
    // once and is then shared with the implementation below.
    std::shared_ptr<vorsk::VectorUnroller> unroller(b->getHandler<vorsk::VectorUnrollHandler>()->createUnroller(*b));
    test_design::RecordingUnrollerNotifier notifier;
    // Set before unroll, or the moves would go unrecorded. The unroller gets a plain address, so
    // the notifier must stay alive while it works.
    unroller->setUnrollerNotifier(&notifier);
    vorsk::internal_vector::BlockUnrollerImpl impl(*b, {}, *run.types, unroller);
    impl.unroll(*run.types);
    // Sorted in a copy, so the test fixes which moves are reported but not their order.
    std::vector<std::string> reports = notifier.reports;
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports, expected[n++]);
  }
}

// The loop stays one block. Its limit and the three counter wires are split by dimension under
// names such as "(loopPortLimit 1)", whereas go, enable and valid concern the loop as a whole and
// keep their plain names.
TEST_F(PrimVectorUnrollTest, TheLoopGetsALimitAndCountersPerDimension) {
  Model* m = build("l", "b", {"", &vorsk::A_LOOP_BLOCK, {},
                              {{"loopPortLimit", "v2:u4.0"}, {"loopPortGo", "u1.0"}, {"loopPortEnable", "u1.0"}},
                              {"loopWireValue", "loopWireFirstIter", "loopWireLastIter", "loopWireValid"}, {}});
  runPasses({"UnrollVectorPass"});
  EXPECT_TRUE(hasBlock(*m, "(b vunroll)"));
  EXPECT_EQ(driver(*m, "(b vunroll).(loopPortLimit 0)"), "(b vup).0");
  EXPECT_EQ(driver(*m, "(b vunroll).(loopPortLimit 1)"), "(b vup).1");
  // Source blocks are numbered by position in the input list, so b_in1 feeds the second entry,
  // loopPortGo.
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

// A limit without a vector is a loop of one dimension, so it must get the indexed names with index
// 0 and not the plain port and wire names.
TEST_F(PrimVectorUnrollTest, ALoopLimitAttachedAsAScalarIsDimensionZero) {
  Model* m = model("top");
  Block* b = block(m, "b", &vorsk::A_LOOP_BLOCK);
  vorsk::Wire* limit = sourceWire(m, "limit", "u4.0");
  connect(limit, b, "loopPortLimit");
  vorsk::Wire* value = wire(b, "loopWireValue");
  Block* reader = block(m, "rd", test_design::kSourceBlock);
  connect(value, reader, "in");
  vorsk::internal::LoopVecUnroller unroller(*b);
  // The order matters: preAttach, then the ports and wires, then postAttach, after which the
  // connections are checked. An empty VectorDecorSpec stands for a value without vector
  // dimensions, and the empty index list goes with it.
  unroller.preAttach(vorsk::VectorDecorSpec());
  unroller.attachPort(*b->getPort(str("loopPortLimit")), vorsk::VectorDecorSpec(), {}, *limit);
  vorsk::MaybePort target(*reader, str("in"));
  unroller.attachWire(*value, vorsk::VectorDecorSpec(), {}, target);
  unroller.postAttach();
  EXPECT_EQ(driver(*m, "(b vunroll).(loopPortLimit 0)"), "limit.out");
  EXPECT_EQ(driver(*m, "rd.in"), "(b vunroll).(loopWireValue 0)");
}

// The group size is the channel count divided by the element count, rounded up: 6 over 4 gives 2.
// Old output n therefore belongs to group n / 2 at position n % 2, and three groups are enough for
// six outputs.
TEST_F(PrimVectorUnrollTest, TheDemultiplexerServesConsecutiveGroupsOfOutputs) {
  // Six channels over four data elements: two outputs per group, group 3
  // is never made and its data element drives nothing.
  Model* m = build("d", "b", {"", &vorsk::A_DEMUX_BLOCK, {{"demuxChannelCount", "6"}},
                              {{"demuxPortData", "v4:s8.0"}, {"portChannel", "u3.0"}, {"portValid", "u1.0"}},
                              {"0", "1", "2", "3", "4", "5"}, {}});
  runPasses({"UnrollVectorPass"});
  for (int g = 0; g < 3; ++g) {
    const std::string group = "(b vunroll " + std::to_string(g) + ")";
    // Comparing the whole line also shows that demuxChannelCount=6 is not carried over to a group,
    // which serves just two channels.
    EXPECT_EQ(linesStarting(*m, "block " + group + " "), std::vector<std::string>{"block " + group + " demuxBlock"});
    EXPECT_EQ(driver(*m, group + ".demuxPortData"), "(b vup)." + std::to_string(g));
    // Channel and valid are scalars, so every group reads the same driver; only the data element
    // differs between groups.
    EXPECT_EQ(driver(*m, group + ".portChannel"), "b_in1.out");
    EXPECT_EQ(driver(*m, group + ".portValid"), "b_in2.out");
    // Output 5, for example, is reached with g = 2 and k = 1 and must come from "(b vunroll 2).1".
    for (int k = 0; k < 2; ++k)
      EXPECT_EQ(driver(*m, "\"" + std::to_string(2 * g + k) + "_rd\".in"), group + "." + std::to_string(k));
  }
  EXPECT_FALSE(hasBlock(*m, "(b vunroll 3)"));
  for (const std::string& line : structureLines(*m)) EXPECT_EQ(line.find("<- (b vup).3"), std::string::npos) << line;
  EXPECT_FALSE(hasBlock(*m, "b"));
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
}

// The rule behind the table: take the channel count if it is positive, else the numbered outputs,
// divide by the elements rounding up, and return at least 1. With 0 channels, 6 outputs and 3
// elements that is 6 / 3 = 2. Zero elements give 1 without any division.
TEST_F(PrimVectorUnrollTest, TheDemultiplexerGroupSizeNeverDividesByZero) {
  using vorsk::internal::DemuxVectorUnroller;
  struct Case {
    // 64-bit fields, since rounding up by adding elements - 1 to INT32_MAX would leave the 32-bit
    // range.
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
  // Four outputs over two elements make groups of two, so output 3 is position 1 of group 1 and
  // output 1 is position 1 of group 0.
  EXPECT_EQ(driver(*m, "\"3_rd\".in"), "(b vunroll 1).1");
  EXPECT_EQ(driver(*m, "\"1_rd\".in"), "(b vunroll 0).1");
}

// The table holds four rows, so the block becomes four copies "(b 0)" to "(b 3)", each with a
// table of its own.
TEST_F(PrimVectorUnrollTest, TheLookupTableRecordsItsScalarTypeBeforeTheCopies) {
  Model* m = build("t", "b", {"", &vorsk::A_LUT_BLOCK, {{"lutData", "(vectorRollTag (1 2) (3 4) (5 6) (7 200))"}},
                              {{"0", "u1.0"}}, {"primWireOut"}, {}});
  runPasses({"UnrollVectorPass"});
  for (int k = 0; k < 4; ++k) {
    const std::vector<std::string> copy = linesStarting(*m, "block (b " + std::to_string(k) + ") lutBlock");
    ASSERT_EQ(copy.size(), 1u) << k;
    // The type has to come from the whole table. The value 200 in the last row needs 8 unsigned
    // bits, while the row (1 2) taken alone would fit in 2, and the copies would then disagree on
    // their output type.
    EXPECT_NE(copy.front().find("lutType=(typeUFixed 8 0)"), std::string::npos) << copy.front();
  }
  EXPECT_FALSE(hasBlock(*m, "b"));
}

TEST_F(PrimVectorUnrollTest, BlocksWithoutVectorsAreLeftAloneAndAggregatesHaveTheirHandlers) {
  Model* m = model("top");
  build("s", "add1", {"", &vorsk::A_ADD_REDUCE_BLOCK, {}, {{"0", "s8.0"}}, {"primWireOut"}, {}});
  build("d", "b", {"", &vorsk::A_DEMUX_BLOCK, {{"demuxChannelCount", "2"}}, {{"demuxPortData", "s8.0"}, {"portValid", "u1.0"}},
                   {"0", "1"}, {}});
  // Both snapshots are taken after building and before the pass, so any rewriting at all shows up
  // as a difference.
  const std::vector<std::string> before = structureLines(*design.getModel(str("s")));
  const std::vector<std::string> demuxBefore = structureLines(*design.getModel(str("d")));
  runPasses({"UnrollVectorPass"});
  EXPECT_EQ(structureLines(*design.getModel(str("s"))), before);
  EXPECT_EQ(structureLines(*design.getModel(str("d"))), demuxBefore);
  // These blocks are added after the pass has run; they are asked for their handler and are not
  // unrolled.
  for (const vorsk::StaticString* type : {&vorsk::A_DELAY_BLOCK, &vorsk::A_REGISTER_BLOCK, &vorsk::A_MUX_BLOCK}) {
    Block* b = block(m, type->getString(), type);
    const vorsk::AggregateUnrollHandler* handler = b->getHandler<vorsk::AggregateUnrollHandler>();
    ASSERT_NE(handler, nullptr) << type->getString();
    // The created unroller belongs to the caller, hence the unique pointer.
    std::unique_ptr<vorsk::AggregateUnroller> unroller(handler->createUnroller(*b));
    EXPECT_NE(dynamic_cast<vorsk::SimplePrimAggregateUnroller*>(unroller.get()), nullptr) << type->getString();
  }
}

// ---------------------------------------------------------------- boundaries

TEST_F(PrimVectorUnrollTest, BoundaryVectorsBecomeConsecutiveScalarPortsAndWires) {
  // Port 0 a vector of 3, port 1 a scalar, port 2 a 2-by-2 vector: inputs
  // 0-2, 3 and 4-7; the wires likewise.
  Model* m = build("m", "b", {"", &vorsk::A_SIGNAL_IN_BLOCK, {{"setting", "7"}},
                              {{"0", "v3:s8.0"}, {"1", "u4.0"}, {"2", "v2:v2:s8.0"}}, {"0", "1", "2"}, {}});
  Block* b = design.getModel(str("m"))->getBlock(str("b"));
  // Marks the scalar wire so that it can be recognised after its number changes from 1 to 3.
  b->getWire(num(1))->setParam(str("wireTag"), str("one"));
  runPasses({"UnrollVectorPass"});
  const std::string sub = "(b vunroll)";
  EXPECT_EQ(linesStarting(*m, "block " + sub + " "), std::vector<std::string>{"block " + sub + " signalInBlock setting=7"});
  EXPECT_EQ(driver(*m, sub + ".0"), "(b vup).0");
  EXPECT_EQ(driver(*m, sub + ".2"), "(b vup).2");
  EXPECT_EQ(driver(*m, sub + ".3"), "b_in1.out");
  // The 2-by-2 port: element (outer k, inner j) of its source, taken apart
  // by an outer and then an inner unpack block, drives input 4 + j + 2k.
  Block* substitute = blockNamed(*m, sub);
  ASSERT_NE(substitute, nullptr);
  for (int e = 0; e < 4; ++e) {
    const vorsk::Port* piece = substitute->getPort(num(4 + e));
    ASSERT_NE(piece, nullptr) << e;
    const vorsk::Wire& inner = piece->getWire();
    const Block& innerUnpack = inner.getBlock();
    ASSERT_EQ(text(innerUnpack.getParam(vorsk::A_BLOCK_TYPE)), "vectorUnpackBlock") << e;
    // One step up the chain: the input of the inner unpack block is driven by a wire of the outer
    // one, whose number is the outer index.
    const vorsk::Wire& outer = innerUnpack.getPort(vorsk::PureValueRef(vorsk::A_VUNPACK_PORT_IN))->getWire();
    EXPECT_EQ(driver(*m, text(outer.getBlock().getName()) + ".vectorUnpackPortIn"), "b_in2.out") << e;
    // With e = j + 2k, piece 6 has e = 2: inner index 0 and outer index 1.
    EXPECT_EQ(text(inner.getName()), std::to_string(e % 2)) << "inner index of piece " << e;
    EXPECT_EQ(text(outer.getName()), std::to_string(e / 2)) << "outer index of piece " << e;
  }
  // Its reader reads an outer pack block of inner pack blocks: inner port j
  // of outer port k reads wire 4 + j + 2k.
  const vorsk::Port* read = blockNamed(*m, "\"2_rd\"")->getPort(str("in"));
  ASSERT_NE(read, nullptr);
  const Block& outerPack = read->getWire().getBlock();
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j) {
      const Block& innerPack = outerPack.getPort(num(k))->getWire().getBlock();
      EXPECT_EQ(text(innerPack.getParam(vorsk::A_BLOCK_TYPE)), "vectorPackBlock");
      const vorsk::Wire& piece = innerPack.getPort(num(j))->getWire();
      // Compared by address, so the piece must come from the substitute itself and not from a
      // block that merely looks the same.
      EXPECT_EQ(&piece.getBlock(), substitute);
      EXPECT_EQ(text(piece.getName()), std::to_string(4 + j + 2 * k)) << "outer " << k << ", inner " << j;
    }
  // The pieces add up to 3 + 1 + 4 = 8, numbered 0 to 7, so input 8 must have no driver.
  EXPECT_EQ(driver(*m, sub + ".8"), "-");
  std::vector<std::string> wires = linesStarting(*m, "wire " + sub + ".");
  EXPECT_EQ(wires.size(), 8u);
  // The scalar wire 1 became wire 3, with the old wire's parameters; its
  // reader follows it.
  EXPECT_EQ(driver(*m, "\"1_rd\".in"), sub + ".3");
  EXPECT_EQ(text(substitute->getWire(num(3))->getParam(str("wireTag"))), "one");
  // Wire 0 came from a vector whose wire had no tag; this shows that the tag of old wire 1 did not
  // spread to it.
  EXPECT_EQ(text(substitute->getWire(num(0))->getParam(str("wireTag"))), "<empty>");
  EXPECT_FALSE(hasBlock(*m, "b"));
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}


TEST_F(PrimVectorUnrollTest, BoundaryAggregatesAndComplexValuesAreNumberedByTheirPieces) {
  // Aggregate: wire 0 of three leaves and wire 1 a scalar become wires 0-2
  // and 3.
  Model* agg = build("agg", "b", {"", &vorsk::A_SIGNAL_OUT_BLOCK, {},
                                  {{"0", "a(s8.0,a(u4.0,s2.0))"}, {"1", "u4.0"}}, {"0", "1"}, {}});
  blockNamed(*agg, "b")->getWire(num(1))->setParam(str("wireTag"), str("one"));
  // Complex: wires 0 (complex), 1 (real) and 2 (complex) become 0-1, 2 and
  // 3-4; a named input beside them keeps its name and driver.
  Model* cx = build("cx", "b", {"", &vorsk::A_CHANNEL_IN_BLOCK, {},
                                {{"0", "cs8.0"}, {"1", "s8.0"}, {"2", "cs8.0"}, {"portValid", "u1.0"}},
                                {"0", "1", "2", "wireValid"}, {}});
  // One call serves both models: agg holds no complex value and cx no aggregate, so each is
  // rewritten by one of the passes and gets a single suffix, aunroll or cunroll.
  runPasses({"UnrollAggregatePass", "UnrollComplexPass"});

  const std::string a = "(b aunroll)";
  EXPECT_EQ(linesStarting(*agg, "wire " + a + "."), (std::vector<std::string>{"wire " + a + ".0", "wire " + a + ".1",
                                                                              "wire " + a + ".2", "wire " + a + ".3"}));
  EXPECT_EQ(driver(*agg, a + ".3"), "b_in1.out");
  EXPECT_EQ(driver(*agg, "\"1_rd\".in"), a + ".3");
  EXPECT_EQ(text(blockNamed(*agg, a)->getWire(num(3))->getParam(str("wireTag"))), "one");
  // The names of the unpack blocks for the nested aggregate are left open; each leaf just has to
  // be driven.
  for (int k = 0; k < 3; ++k) EXPECT_NE(driver(*agg, a + "." + std::to_string(k)), "-") << k;
  EXPECT_FALSE(hasBlock(*agg, "b"));

  const std::string c = "(b cunroll)";
  EXPECT_EQ(driver(*cx, c + ".0"), "(b cunpack).complexUnpackWireReal");
  EXPECT_EQ(driver(*cx, c + ".1"), "(b cunpack).complexUnpackWireImag");
  EXPECT_EQ(driver(*cx, c + ".2"), "b_in1.out");
  // Old input 2 starts at number 3, after two pieces for input 0 and one for input 1. Its unpack
  // block gets the dupName form because input 0 already took "(b cunpack)".
  EXPECT_EQ(driver(*cx, c + ".3"), "(dupName 0 (b cunpack)).complexUnpackWireReal");
  EXPECT_EQ(driver(*cx, c + ".4"), "(dupName 0 (b cunpack)).complexUnpackWireImag");
  EXPECT_EQ(driver(*cx, c + ".portValid"), "b_in3.out");
  EXPECT_EQ(driver(*cx, "wireValid_rd.in"), c + ".wireValid");
  // The real wire 1 takes one number and only its real side.
  EXPECT_EQ(driver(*cx, "\"1_rd\".in"), c + ".2");
  EXPECT_EQ(driver(*cx, "(b cpack).complexPackPortReal"), c + ".0");
  EXPECT_EQ(driver(*cx, "(b cpack).complexPackPortImag"), c + ".1");
  // Five numbered wires and the named one.
  EXPECT_EQ(linesStarting(*cx, "wire " + c + ".").size(), 6u);
  EXPECT_FALSE(hasBlock(*cx, "b"));
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

TEST_F(PrimVectorUnrollTest, BoundaryNumbersWithGapsNegativeOrHugeStayWithinTheCreatedPieces) {
  // Ports and wires 2 and -1 and a huge number, with gaps between them:
  // pieces are numbered in the order of the old numbers, densely.
  Model* m = model("m");
  Block* b = block(m, "b", &vorsk::A_SIGNAL_IN_BLOCK);
  // By ascending old number, -1 gives pieces 0 and 1, 2 gives piece 2, and 1000000000 gives pieces
  // 3 to 5. Storage indexed by the old number would need a negative index and a billion entries.
  const std::vector<std::pair<int, std::string>> inputs{{-1, "v2:s8.0"}, {2, "u4.0"}, {1000000000, "v3:s8.0"}};
  for (const auto& [number, shortType] : inputs) {
    connect(sourceWire(m, "in" + std::to_string(number), shortType), b, number);
    Block* rd = block(m, "rd" + std::to_string(number), test_design::kSourceBlock);
    connect(wire(b, number), rd, "in");
  }
  runPasses({"UnrollVectorPass"});
  const std::string sub = "(b vunroll)";
  Block* substitute = blockNamed(*m, sub);
  ASSERT_NE(substitute, nullptr);
  // 2 + 1 + 3 pieces; the gaps between the old numbers add nothing.
  EXPECT_EQ(substitute->getWireCount(), 6u);
  EXPECT_EQ(substitute->getPortCount(), 6u);
  EXPECT_EQ(driver(*m, sub + ".2"), "in2.out");
  for (int k : {0, 1, 3, 4, 5}) EXPECT_NE(driver(*m, sub + "." + std::to_string(k)), "-") << k;
  EXPECT_EQ(driver(*m, "rd2.in"), sub + ".2");
  // The vectors' readers read pack blocks fed by the right pieces.
  int packInputs = 0;
  // Pack blocks are recognised by the "vp)" at the end of their names. The part before the arrow
  // is the input and the part after it the driver, which must begin with the substitute's name.
  for (const std::string& line : structureLines(*m)) {
    const std::string port = line.substr(0, line.find(" <- "));
    if (line.compare(0, 5, "conn ") != 0 || port.find("vp)") == std::string::npos) continue;
    ++packInputs;
    EXPECT_EQ(line.substr(line.find(" <- ") + 4, sub.size()), sub) << line;
  }
  // Two inputs for the vector of 2 and three for the vector of 3. Without this count the loop
  // would also pass if no pack block had been made.
  EXPECT_EQ(packInputs, 5);
  EXPECT_FALSE(hasBlock(*m, "b"));
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();

  // On the unroller alone: a numbered wire whose number never had a count
  // recorded selects nothing past the created wires.
  Model* n = model("n");
  Block* c = block(n, "c", &vorsk::A_SIGNAL_OUT_BLOCK);
  vorsk::Wire* w0 = wire(c, 0);
  vorsk::Wire* w5 = wire(c, 5);
  Block* rd = block(n, "rd", test_design::kSourceBlock);
  connect(w5, rd, "in");
  vorsk::internal::PrimBoundaryVectorUnroller unroller(*c);
  // Wire counts are recorded before preAttach, and here just for w0, with two elements. Nothing is
  // recorded for w5, which is attached below all the same.
  unroller.originalWire(*w0, vorsk::VectorDecorSpec(2));
  unroller.preAttach(vorsk::VectorDecorSpec());
  vorsk::MaybePort target(*rd, str("in"));
  unroller.attachWire(*w5, vorsk::VectorDecorSpec(2), {1}, target);
  unroller.postAttach();
  // The reader's port is gone altogether: no piece exists for wire 5, and it must not end up on
  // one of the pieces of wire 0.
  EXPECT_EQ(rd->getPort(str("in")), nullptr);
}

// With no vector or aggregate at the boundary there is nothing to renumber, so the printed
// structure must match line for line, including the block's own name.
TEST_F(PrimVectorUnrollTest, AllScalarBoundariesAreLeftAlone) {
  Model* m = build("m", "b", {"", &vorsk::A_SIGNAL_IN_BLOCK, {}, {{"0", "s8.0"}, {"1", "u4.0"}}, {"0", "1"}, {}});
  const std::vector<std::string> before = structureLines(*m);
  runPasses({"UnrollAggregatePass", "UnrollVectorPass"});
  EXPECT_EQ(structureLines(*m), before);
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
}

} // namespace primvectorunroll_test
