// Domain points, the general domain handlers and the domain results.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain_test_support.h"
#include "vorsk/passes/types/domaininfer.h"

using namespace vorsk;

namespace {

// Builds the same small design for each test and checks domain points, the handlers that find
// related points, and the table of results. A point is a port or a wire together with a chain of
// blocks, and both parts count in equality, order and lookup. Handlers take one point and return
// others on the same block, which the tests turn into text so that content and order are compared
// together. Misuse that ends the process is checked in death tests.
class DomainPointTest : public domain_test::DomainTest {
protected:
  // Block b with input ports in0, in1, in2 (fed by src's wires s0..s2) and
  // output wires out0, out1; a second block c with one port only.
  DomainPointTest() {
    m = model("m");
    src = block(m, "src");
    b = block(m, "b");
    c = block(m, "c");
    for (int i = 0; i < 3; ++i) srcWires.push_back(wire(src, "s" + std::to_string(i)));
    // Keeps ports[i] fed by srcWires[i], so a test can set a port and its feeding wire side by
    // side and tell their entries apart.
    for (int i = 0; i < 3; ++i) ports.push_back(connect(srcWires[i], b, "in" + std::to_string(i)));
    out0 = wire(b, "out0");
    out1 = wire(b, "out1");
    // The wire is driven by b but the port belongs to c, so a point on this port shows which of
    // the two blocks block() returns.
    cPort = connect(out0, c, "only");
    // These blocks have no ports or wires and serve only as chain entries; their names appear as
    // "@r1" and "@r2" in described points.
    outer1 = block(m, "r1");
    outer2 = block(m, "r2");
  }

  // Keeps the order of the points, so comparisons also fix the handlers' output order. Wire out0
  // with chain {outer1} becomes "wire out0 @r1". Points must be valid: an invalid one is not a
  // wire, so it would reach port() and end the process.
  std::vector<std::string> describe(const std::vector<DomainPoint>& points) {
    std::vector<std::string> names;
    for (const DomainPoint& p : points) {
      std::string name = p.isWire() ? "wire " + text(p.wire().getName()) : "port " + text(p.port().getName());
      for (const Block* chainBlock : p.refChain()) name += " @" + text(chainBlock->getName());
      names.push_back(name);
    }
    return names;
  }

  Model* m;
  Block *src, *b, *c, *outer1, *outer2;
  std::vector<Wire*> srcWires;
  std::vector<Port*> ports;
  Wire *out0, *out1;
  Port* cPort;
};

TEST_F(DomainPointTest, KindsAndAccessors) {
  const DomainPoint none;
  EXPECT_FALSE(none.valid());
  EXPECT_FALSE(none.isPort());
  EXPECT_FALSE(none.isWire());
  EXPECT_TRUE(none.refChain().empty());

  const RefChain chain{outer1, outer2};
  const DomainPoint wirePoint(*out0, chain);
  EXPECT_TRUE(wirePoint.valid());
  EXPECT_TRUE(wirePoint.isWire());
  EXPECT_FALSE(wirePoint.isPort());
  EXPECT_EQ(&wirePoint.wire(), out0);
  EXPECT_EQ(&wirePoint.block(), b);  // the driving block
  EXPECT_EQ(wirePoint.refChain(), chain);

  const DomainPoint portPoint(*cPort, {});
  EXPECT_TRUE(portPoint.isPort());
  EXPECT_EQ(&portPoint.port(), cPort);
  EXPECT_EQ(&portPoint.block(), c);  // the owning block, not the driver of its wire

  DomainPoint copy = wirePoint;
  EXPECT_EQ(copy, wirePoint);
  // The assignment replaces a wire with a two-block chain by a port with an empty chain, so kind,
  // node and chain must all change together.
  copy = portPoint;
  EXPECT_EQ(copy, portPoint);
  EXPECT_NE(copy, wirePoint);
}

TEST_F(DomainPointTest, AccessorsOfTheWrongKindAreRestrictions) {
  // In this style the child process runs the test again from its start, so the fixture and the
  // points are rebuilt there before the failing call.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const DomainPoint none;
  const DomainPoint portPoint(*cPort, {});
  const DomainPoint wirePoint(*out0, {});
  // The pattern fixes the failed condition and the source file but accepts any line number, so
  // moving code within that file does not break the test.
  EXPECT_EXIT(none.block(), ::testing::ExitedWithCode(1), "^VORSK restriction: 'valid\\(\\)'.* at src/vorsk/domaininfer\\.cpp:[0-9]+\\.$");
  EXPECT_EXIT(portPoint.wire(), ::testing::ExitedWithCode(1), "^VORSK restriction: 'isWire\\(\\)'");
  EXPECT_EXIT(wirePoint.port(), ::testing::ExitedWithCode(1), "^VORSK restriction: 'isPort\\(\\)'");
}

TEST_F(DomainPointTest, EqualityComparesNodeAndWholeChain) {
  const DomainPoint a(*ports[0], {outer1});
  EXPECT_EQ(a, DomainPoint(*ports[0], {outer1}));
  EXPECT_NE(a, DomainPoint(*ports[0], {outer2}));
  EXPECT_NE(a, DomainPoint(*ports[0], {}));
  // {outer1} is a prefix of {outer1, outer2}; comparing only the common part would wrongly call
  // these points equal.
  EXPECT_NE(a, DomainPoint(*ports[0], {outer1, outer2}));
  EXPECT_NE(a, DomainPoint(*ports[1], {outer1}));
  EXPECT_NE(DomainPoint(), a);
  EXPECT_EQ(DomainPoint(), DomainPoint());
}

TEST_F(DomainPointTest, OrderPutsPortsBeforeWiresAndShorterChainsFirst) {
  const DomainPoint port(*ports[0], {});
  const DomainPoint wire(*out0, {});
  EXPECT_TRUE(DomainPoint() < port);
  EXPECT_TRUE(port < wire);
  EXPECT_FALSE(wire < port);
  EXPECT_TRUE(DomainPoint(*out1, {outer1}) < DomainPoint(*out1, {outer1, outer2}));  // a proper prefix first
  const DomainPoint empty(*ports[0], {});
  const DomainPoint one(*ports[0], {outer1});
  const DomainPoint two(*ports[0], {outer2});
  EXPECT_TRUE(empty < one);
  EXPECT_FALSE(one < empty);
  // Block addresses differ between runs, so neither direction can be expected by itself. Unequal
  // booleans mean that exactly one of the two holds.
  EXPECT_NE(one < two, two < one);  // by block address, one way or the other
  EXPECT_FALSE(one < DomainPoint(*ports[0], {outer1}));  // equal is not less

  // Every pair of distinct points is ordered exactly one way.
  const std::vector<DomainPoint> all{DomainPoint(),          port,  wire, one, two, DomainPoint(*out1, {outer1}),
                                     DomainPoint(*ports[1], {}), DomainPoint(*cPort, {outer1, outer2})};
  // The eight points differ from one another, so of the 64 pairs the 8 that match a point with
  // itself take the first branch and the other 56 the second.
  for (const DomainPoint& x : all)
    for (const DomainPoint& y : all) {
      if (x == y)
        EXPECT_FALSE(x < y);
      else
        EXPECT_NE(x < y, y < x);
    }
}

// The starting point is left out of its own result, and its chain is carried over unchanged to
// each point returned: in1 under r1 yields in0 and in2, also under r1.
TEST_F(DomainPointTest, DefaultHandlerJoinsEveryOtherWireThenPort) {
  const DefaultDomainPropagationHandler handler;
  const RefChain chain{outer1};
  // From a port of a block with two wires and three ports.
  EXPECT_EQ(describe(handler.propagateFromPoint(DomainPoint(*ports[1], chain))),
            (std::vector<std::string>{"wire out0 @r1", "wire out1 @r1", "port in0 @r1", "port in2 @r1"}));
  // From a wire: the other wire, then all ports.
  EXPECT_EQ(describe(handler.propagateFromPoint(DomainPoint(*out1, {}))),
            (std::vector<std::string>{"wire out0", "port in0", "port in1", "port in2"}));
  // The only port of a block without wires.
  EXPECT_TRUE(handler.propagateFromPoint(DomainPoint(*cPort, {})).empty());
  // An invalid point gives an empty list, although asking it for its block would end the process;
  // a handler has to test validity before it looks at the block.
  EXPECT_TRUE(handler.propagateFromPoint(DomainPoint()).empty());
}

TEST_F(DomainPointTest, PassthroughHandlerJoinsSameNamedPortAndWire) {
  Block* t = block(m, "t");
  // The feeding wire is called s0, so the match for port x can only come from the wire x that t
  // itself drives.
  Port* x = connect(srcWires[0], t, "x");
  Port* y = connect(srcWires[1], t, "y");
  Wire* xOut = wire(t, "x");
  Wire* z = wire(t, "z");
  (void)y;
  const PassthroughDomainHandler handler;
  EXPECT_EQ(describe(handler.propagateFromPoint(DomainPoint(*x, {outer2}))), (std::vector<std::string>{"wire x @r2"}));
  EXPECT_EQ(describe(handler.propagateFromPoint(DomainPoint(*xOut, {}))), (std::vector<std::string>{"port x"}));
  EXPECT_TRUE(handler.propagateFromPoint(DomainPoint(*y, {})).empty());  // no wire named y
  EXPECT_TRUE(handler.propagateFromPoint(DomainPoint(*z, {})).empty());  // no port named z
  EXPECT_TRUE(handler.propagateFromPoint(DomainPoint()).empty());
}

TEST_F(DomainPointTest, IndependentHandlerAndStaticDomainsGiveNothing) {
  const IndependentPortsDomainHandler independent;
  const PassthroughDomainHandler passthrough;
  const DefaultDomainPropagationHandler fallback;
  EXPECT_TRUE(independent.propagateFromPoint(DomainPoint(*ports[0], {})).empty());
  EXPECT_TRUE(independent.propagateFromPoint(DomainPoint(*out0, {})).empty());
  EXPECT_TRUE(independent.propagateFromPoint(DomainPoint()).empty());
  // Calling through the base class checks that each handler gives no static domains, with or
  // without a chain.
  for (const DomainPropagationHandler* handler :
       std::vector<const DomainPropagationHandler*>{&independent, &passthrough, &fallback}) {
    EXPECT_TRUE(handler->inferStatic(*b, {}).empty());
    EXPECT_TRUE(handler->inferStatic(*b, {outer1}).empty());
  }
}

// ---------------------------------------------------------------- results

TEST_F(DomainPointTest, ResultsAreExactPerNodeAndChain) {
  DomainAnalysisInfo info;
  const PureValueRef d1 = str("d1");
  const PureValueRef d2 = str("d2");
  EXPECT_FALSE(info.getDomain(*ports[0], {}).valid());
  EXPECT_FALSE(info.getDomain(*out0, {}).valid());
  // Reading with an invalid point is allowed and finds nothing, whereas setting with one ends the
  // process.
  EXPECT_FALSE(info.getDomain(DomainPoint()).valid());

  info.setDomain(*ports[0], {outer1}, d1);
  EXPECT_EQ(info.getDomain(*ports[0], {outer1}), d1);
  EXPECT_EQ(info.getDomain(DomainPoint(*ports[0], {outer1})), d1);
  // Lookup needs the exact chain: an entry under {outer1} is not found through another chain, an
  // empty one or a longer one.
  EXPECT_FALSE(info.getDomain(*ports[0], {outer2}).valid());
  EXPECT_FALSE(info.getDomain(*ports[0], {}).valid());
  EXPECT_FALSE(info.getDomain(*ports[0], {outer1, outer2}).valid());

  // The wire that feeds a port has its own entry.
  EXPECT_FALSE(info.getDomain(*srcWires[0], {outer1}).valid());
  // Set through a point and read by wire and chain, the reverse of the port case above, so both
  // forms must reach the same entry.
  info.setDomain(DomainPoint(*srcWires[0], {outer1}), d2);
  EXPECT_EQ(info.getDomain(*srcWires[0], {outer1}), d2);
  EXPECT_EQ(info.getDomain(*ports[0], {outer1}), d1);

  // The last setting wins; an empty domain reads like none.
  const DomainAnalysisInfo before = info;
  info.setDomain(*ports[0], {outer1}, d2);
  EXPECT_EQ(info.getDomain(*ports[0], {outer1}), d2);
  info.setDomain(DomainPoint(*srcWires[0], {outer1}), PureValueRef());
  EXPECT_FALSE(info.getDomain(*srcWires[0], {outer1}).valid());

  // The copy made before does not see the later settings.
  EXPECT_EQ(before.getDomain(*ports[0], {outer1}), d1);
  EXPECT_EQ(before.getDomain(*srcWires[0], {outer1}), d2);

  DomainAnalysisInfo assigned;
  assigned = before;
  const DomainAnalysisInfo& self = assigned;
  // Assigning through the reference makes this a self-assignment; an implementation that cleared
  // its target before copying would lose d1 here.
  assigned = self;
  EXPECT_EQ(assigned.getDomain(*ports[0], {outer1}), d1);
}

TEST_F(DomainPointTest, SettingAnInvalidPointIsARestriction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  DomainAnalysisInfo info;
  // The domain passed is a real value, so the point alone causes the exit, and the message names
  // the check on the setter's own argument.
  EXPECT_EXIT(info.setDomain(DomainPoint(), str("d")), ::testing::ExitedWithCode(1),
              "^VORSK restriction: 'domainPoint.valid\\(\\)'");
}

} // namespace
