// The unrollers of the stall enter and exit blocks, through the real
// aggregate, vector and complex unroll passes.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "test_aggunroll.h"
#include "test_design.h"
#include "test_unroll.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/miscblocks/stallvalid.h"
#include "vorsk/wire.h"

namespace stallboundaryunroll_test {

using vorsk::Block;
using vorsk::Model;
using vorsk::PureValueRef;
using vorsk::Wire;

class StallBoundaryUnrollTest : public test_design::UnrollDesignTest {
protected:
  StallBoundaryUnrollTest() { test_design::registerAggregateUnrollTestClasses(ctx, &unrolls); }

  PureValueRef lane(const vorsk::StaticString& key, int n) {
    return PureValueRef(vorsk::PureTupleValue::get(key, num(n), ctx));
  }
  // A stall enter or exit block (by `enter`) with its stall and valid
  // inputs driven by one-bit sources, a data input lane per type (an empty
  // text leaves the lane out) and a data output wire per output type, each
  // read by a sink that knows that type; the stall output is read by two
  // sinks, the valid output by none.
  Block* boundary(Model* m, const std::string& name, bool enter, const std::vector<std::string>& inTypes,
                  const std::vector<std::string>& outTypes) {
    Block* b = block(m, name, enter ? &vorsk::A_STALLENTER_BLOCK : &vorsk::A_STALLEXIT_BLOCK);
    const vorsk::StaticString& stallIn = enter ? vorsk::A_STALLENTER_PORT_STALL_FRONT : vorsk::A_STALLEXIT_PORT_STALL_FRONT;
    const vorsk::StaticString& validIn = enter ? vorsk::A_STALLENTER_PORT_VALID_BACK : vorsk::A_STALLEXIT_PORT_VALID_BACK;
    const vorsk::StaticString& stallOut = enter ? vorsk::A_STALLENTER_WIRE_STALL_BACK : vorsk::A_STALLEXIT_WIRE_STALL_BACK;
    const vorsk::StaticString& validOut = enter ? vorsk::A_STALLENTER_WIRE_VALID_FRONT : vorsk::A_STALLEXIT_WIRE_VALID_FRONT;
    const vorsk::StaticString& dataIn = enter ? vorsk::A_STALLENTER_PORTKEY_DATA_BACK : vorsk::A_STALLEXIT_PORTKEY_DATA_BACK;
    const vorsk::StaticString& dataOut = enter ? vorsk::A_STALLENTER_WIREKEY_DATA_FRONT : vorsk::A_STALLEXIT_WIREKEY_DATA_FRONT;
    connect(sourceWire(m, name + "_stall", "u1.0"), b, PureValueRef(stallIn));
    connect(sourceWire(m, name + "_valid", "u1.0"), b, PureValueRef(validIn));
    for (std::size_t n = 0; n < inTypes.size(); ++n)
      if (!inTypes[n].empty())
        connect(sourceWire(m, name + "_d" + std::to_string(n), inTypes[n]), b, lane(dataIn, static_cast<int>(n)));
    for (std::size_t n = 0; n < outTypes.size(); ++n) {
      if (outTypes[n].empty()) continue;
      Wire* w = Wire::create(*b, lane(dataOut, static_cast<int>(n)));
      w->setParam(str("mark"), str("lane" + std::to_string(n)));
      sink(m, name + "_r" + std::to_string(n), w, outTypes[n]);
    }
    Wire* stall = Wire::create(*b, PureValueRef(stallOut));
    sink(m, name + "_s1", stall, "u1.0");
    sink(m, name + "_s2", stall, "u1.0");
    Wire::create(*b, PureValueRef(validOut));
    return b;
  }

  // "block.wire" of the wire that drives the port, "-" when none.
  std::string driver(Block* b, const PureValueRef& port) {
    const vorsk::Port* p = b ? b->getPort(port) : nullptr;
    if (!p) return "-";
    return text(p->getWire().getBlock().getName()) + "." + text(p->getWire().getName());
  }
  std::string driver(Model* m, const std::string& blockName, const std::string& port) {
    return driver(findBlock(m, blockName), str(port));
  }
  Block* findBlock(Model* m, const std::string& name) {
    for (Block& b : *m)
      if (text(b.getName()) == name || text(b.getName()) == "\"" + name + "\"") return &b;
    return nullptr;
  }
  std::vector<std::string> wireNames(Block* b) {
    std::vector<std::string> names;
    for (const Wire& w : *b) names.push_back(text(w.getName()));
    return test_design::lines(names);
  }
};

TEST_F(StallBoundaryUnrollTest, AggregateLaneOfAStallExitBecomesThreeLanes) {
  Model* top = model("top");
  boundary(top, "ex", false, {"s8.0", "a(s4.0,s5.0,s6.0)", "s9.0"}, {"s8.0", "a(s4.0,s5.0,s6.0)", "s9.0"});
  test_design::runUnrollPasses(design, {"UnrollAggregatePass"});

  EXPECT_EQ(findBlock(top, "ex"), nullptr);
  Block* nb = findBlock(top, "ex_aunroll");
  ASSERT_NE(nb, nullptr);
  EXPECT_EQ(text(nb->getParam(vorsk::A_BLOCK_TYPE)), "stallexitBlock");
  const vorsk::StaticString& in = vorsk::A_STALLEXIT_PORTKEY_DATA_BACK;
  const vorsk::StaticString& out = vorsk::A_STALLEXIT_WIREKEY_DATA_FRONT;
  // Inputs: lane 0 and old lane 2 directly, old lane 1 through an unpack block.
  EXPECT_EQ(driver(nb, lane(in, 0)), "ex_d0.out");
  EXPECT_EQ(driver(nb, lane(in, 4)), "ex_d2.out");
  for (int k = 1; k <= 3; ++k) {
    const std::string d = driver(nb, lane(in, k));
    EXPECT_NE(d, "-") << k;
    EXPECT_NE(d.find("aunpack"), std::string::npos) << d;
  }
  EXPECT_EQ(driver(nb, PureValueRef(vorsk::A_STALLEXIT_PORT_STALL_FRONT)), "ex_stall.out");
  EXPECT_EQ(driver(nb, PureValueRef(vorsk::A_STALLEXIT_PORT_VALID_BACK)), "ex_valid.out");

  // Outputs: wires 0 to 4, the readers of old lane 2 on wire 4, old lane 1
  // rebuilt by a pack block from wires 1 to 3; one shared stall wire and no
  // valid wire, since nothing read it.
  const std::string nbName = text(nb->getName());
  EXPECT_EQ(wireNames(nb), test_design::lines({"(stallexitWirekeyDataFront 0)", "(stallexitWirekeyDataFront 1)",
                                               "(stallexitWirekeyDataFront 2)", "(stallexitWirekeyDataFront 3)",
                                               "(stallexitWirekeyDataFront 4)", "stallexitWireStallBack"}));
  EXPECT_EQ(driver(top, "ex_r0", "in"), nbName + ".(stallexitWirekeyDataFront 0)");
  EXPECT_EQ(driver(top, "ex_r2", "in"), nbName + ".(stallexitWirekeyDataFront 4)");
  // Old lane 1's reader reads a pack block of new lanes 1 to 3, leaf order.
  const vorsk::Port* r1 = findBlock(top, "ex_r1")->getPort(str("in"));
  ASSERT_NE(r1, nullptr);
  Block& pack = const_cast<Block&>(r1->getWire().getBlock());
  EXPECT_EQ(text(pack.getParam(vorsk::A_BLOCK_TYPE)), "aggregatePackBlock");
  for (int leaf = 0; leaf < 3; ++leaf)
    EXPECT_EQ(driver(&pack, num(leaf)), nbName + ".(stallexitWirekeyDataFront " + std::to_string(leaf + 1) + ")");
  EXPECT_EQ(driver(top, "ex_s1", "in"), nbName + ".stallexitWireStallBack");
  EXPECT_EQ(driver(top, "ex_s2", "in"), nbName + ".stallexitWireStallBack");
  // Each element wire carries the parameters of its old wire.
  const std::vector<std::string> marks = {"lane0", "lane1", "lane1", "lane1", "lane2"};
  for (int k = 0; k < 5; ++k) {
    const Wire* w = nb->getWire(lane(out, k));
    ASSERT_NE(w, nullptr) << k;
    EXPECT_EQ(text(w->getParam(str("mark"))), marks[static_cast<std::size_t>(k)]) << k;
    EXPECT_EQ(w->port_size(), 1u) << k;
  }
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

TEST_F(StallBoundaryUnrollTest, ComplexLanesSplitRealBeforeImaginary) {
  Model* top = model("top");
  boundary(top, "en", true, {"cs8.0", "s4.0"}, {"cs8.0", "s4.0"});
  test_design::runUnrollPasses(design, {"UnrollComplexPass"});
  Block* nb = findBlock(top, "en_cunroll");
  ASSERT_NE(nb, nullptr);
  EXPECT_EQ(findBlock(top, "en"), nullptr);
  const vorsk::StaticString& in = vorsk::A_STALLENTER_PORTKEY_DATA_BACK;
  EXPECT_EQ(driver(nb, lane(in, 0)), "(en cunpack).complexUnpackWireReal");
  EXPECT_EQ(driver(nb, lane(in, 1)), "(en cunpack).complexUnpackWireImag");
  EXPECT_EQ(driver(nb, lane(in, 2)), "en_d1.out");
  const std::string nbName = text(nb->getName());
  EXPECT_EQ(driver(top, "en_r1", "in"), nbName + ".(stallenterWirekeyDataFront 2)");
  // The reader of the complex lane reads a pack block of new lanes 0 and 1.
  const vorsk::Port* r0 = findBlock(top, "en_r0")->getPort(str("in"));
  ASSERT_NE(r0, nullptr);
  Block& pack = const_cast<Block&>(r0->getWire().getBlock());
  EXPECT_EQ(text(pack.getParam(vorsk::A_BLOCK_TYPE)), "complexPackBlock");
  EXPECT_EQ(driver(&pack, PureValueRef(vorsk::A_CPACK_PORT_REAL)), nbName + ".(stallenterWirekeyDataFront 0)");
  EXPECT_EQ(driver(&pack, PureValueRef(vorsk::A_CPACK_PORT_IMAG)), nbName + ".(stallenterWirekeyDataFront 1)");
  EXPECT_EQ(wireNames(nb), test_design::lines({"(stallenterWirekeyDataFront 0)", "(stallenterWirekeyDataFront 1)",
                                               "(stallenterWirekeyDataFront 2)", "stallenterWireStallBack"}));
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

TEST_F(StallBoundaryUnrollTest, VectorLanesAreNumberedByTheWidthsBeforeThem) {
  // Input lanes of 4, 1 and 6 elements give new lanes 0-3, 4 and 5-10.
  Model* top = model("top");
  boundary(top, "en", true, {"v4:s8.0", "u2.0", "v6:s3.0"}, {"v4:s8.0", "u2.0", "v6:s3.0"});
  test_design::runUnrollPasses(design, {"UnrollVectorPass"});
  Block* nb = findBlock(top, "en_vunroll");
  ASSERT_NE(nb, nullptr);
  EXPECT_EQ(findBlock(top, "en"), nullptr);
  const vorsk::StaticString& in = vorsk::A_STALLENTER_PORTKEY_DATA_BACK;
  // Element e of an old lane comes from wire e of the unpack block that the
  // pass puts on that lane's source.
  auto unpackOf = [&](int k, int element, const std::string& source) {
    const vorsk::Port* p = nb->getPort(lane(in, k));
    if (!p) return false;
    Block& unpack = const_cast<Block&>(p->getWire().getBlock());
    const vorsk::Port* unpackIn = unpack.ports().begin() != unpack.ports().end() ? &*unpack.ports().begin() : nullptr;
    return text(p->getWire().getName()) == std::to_string(element) && unpackIn &&
           text(unpackIn->getWire().getBlock().getName()) == source;
  };
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(unpackOf(k, k, "en_d0")) << k;
  EXPECT_EQ(driver(nb, lane(in, 4)), "en_d1.out");
  for (int k = 5; k < 11; ++k) EXPECT_TRUE(unpackOf(k, k - 5, "en_d2")) << k;
  const std::string nbName = text(nb->getName());
  EXPECT_EQ(driver(top, "en_r1", "in"), nbName + ".(stallenterWirekeyDataFront 4)");
  Block& pack = const_cast<Block&>(findBlock(top, "en_r2")->getPort(str("in"))->getWire().getBlock());
  for (int e = 0; e < 6; ++e)
    EXPECT_EQ(driver(&pack, num(e)), nbName + ".(stallenterWirekeyDataFront " + std::to_string(e + 5) + ")") << e;
  EXPECT_EQ(nb->getWireCount(), 12u);  // eleven data lanes and the shared stall wire
  EXPECT_EQ(driver(top, "en_s2", "in"), nbName + ".stallenterWireStallBack");
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

TEST_F(StallBoundaryUnrollTest, BlocksWithoutCompoundLanesAreUntouched) {
  Model* top = model("top");
  boundary(top, "en", true, {"s8.0", "u4.0"}, {"s8.0", "u4.0"});
  const std::vector<std::string> before = test_design::structureLines(*top);
  test_design::runUnrollPasses(design, {"UnrollAggregatePass", "UnrollVectorPass", "UnrollComplexPass"});
  EXPECT_EQ(test_design::structureLines(*top), before);
}

TEST_F(StallBoundaryUnrollTest, AGapInTheOutputLanesKeepsOneSlot) {
  // Output lanes 0 (two leaves) and 2 (scalar), lane 1 missing; the input
  // side has the same lanes. Old lane 2 becomes lane 3 on both sides.
  Model* top = model("top");
  boundary(top, "ex", false, {"a(s4.0,s5.0)", "", "s9.0"}, {"a(s4.0,s5.0)", "", "s9.0"});
  test_design::runUnrollPasses(design, {"UnrollAggregatePass"});
  Block* nb = findBlock(top, "ex_aunroll");
  ASSERT_NE(nb, nullptr);
  EXPECT_EQ(driver(nb, lane(vorsk::A_STALLEXIT_PORTKEY_DATA_BACK, 3)), "ex_d2.out");
  EXPECT_EQ(driver(top, "ex_r2", "in"), text(nb->getName()) + ".(stallexitWirekeyDataFront 3)");
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

class StallBoundaryUnrollDeathTest : public StallBoundaryUnrollTest {};

TEST_F(StallBoundaryUnrollDeathTest, ADataPortNamedByAPlainKeyIsARestriction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Model* top = model("top");
  Block* b = boundary(top, "en", true, {"a(s4.0,s5.0)"}, {"a(s4.0,s5.0)"});
  connect(sourceWire(top, "plain_src", "s3.0"), b, "plain");
  EXPECT_DEATH(test_design::runUnrollPasses(design, {"UnrollAggregatePass"}), "t.valid\\(\\) && t->size\\(\\) == 2");
}

TEST_F(StallBoundaryUnrollDeathTest, OnlyStallEnterAndExitBlocksAreUnrolled) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Model* top = model("top");
  Block* other = block(top, "other", &vorsk::A_STALLREG_BLOCK);
  EXPECT_DEATH(vorsk::internal::StallBoundaryComplexUnroller unroller(*other),
               "blockType == A_STALLENTER_BLOCK \\|\\| blockType == A_STALLEXIT_BLOCK");
}

} // namespace stallboundaryunroll_test
