// Wires, ports and connections.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph_test_support.h"

using namespace vorsk;
using graph_test::GraphTest;

namespace {

// Fixture with one block, src, that drives two wires, and three blocks x, y and z that have no
// inputs until a test connects them. The members build on each other in declaration order: the
// design first, then the model, then the blocks and wires, so they must not be reordered.
class WireTest : public GraphTest {
protected:
  Design design{ctx};
  Model* m = Model::create(design, "m");
  Block* src = Block::create(*m, "src");
  Wire* a = Wire::create(*src, "a");
  Wire* b = Wire::create(*src, "b");
  Block* x = Block::create(*m, "x");
  Block* y = Block::create(*m, "y");
  Block* z = Block::create(*m, "z");

  // Walks the wire's own port list without sorting, so the result shows the order in which the
  // wire holds its consumers. Port 5 of block x gives "x.5".
  static std::vector<std::string> consumers(const Wire& wire) {
    std::vector<std::string> names;
    for (auto it = wire.port_begin(); it != wire.port_end(); ++it)
      names.push_back(it->getBlock().getName()->toString() + "." + it->getName()->toString());
    return names;
  }
};

TEST_F(WireTest, PortsListInConnectionOrderWhateverTheirNames) {
  EXPECT_EQ(a->port_size(), 0u);
  // The connection order z, x, y differs from the order by block name, so a list sorted by name
  // would fail here.
  MaybePort(*z, num(0)).setWire(*a);
  MaybePort(*x, num(5)).setWire(*a);
  MaybePort(*y, str("c")).setWire(a);
  EXPECT_EQ(consumers(*a), (std::vector<std::string>{"z.0", "x.5", "y.c"}));
  EXPECT_EQ(a->port_size(), 3u);
  EXPECT_EQ(&a->getBlock(), src);
  EXPECT_EQ(a->getContext(), ctx);
}

TEST_F(WireTest, SetWireMovesOrRenewsTheConnection) {
  MaybePort in(*x, num(0));
  MaybePort other(*y, num(0));
  in.setWire(*a);
  other.setWire(*a);
  ASSERT_NE(in.getPort(), nullptr);
  EXPECT_EQ(&in.getPort()->getWire(), a);

  // To another wire: the old one loses the port.
  in.setWire(*b);
  EXPECT_EQ(consumers(*a), (std::vector<std::string>{"y.0"}));
  EXPECT_EQ(consumers(*b), (std::vector<std::string>{"x.0"}));
  EXPECT_EQ(&in.getPort()->getWire(), b);

  // To the wire it reads: a new port at the end.
  in.setWire(*a);
  EXPECT_EQ(consumers(*a), (std::vector<std::string>{"y.0", "x.0"}));
  // This input already reads a, so its connection is made anew and goes to the end: y.0, x.0
  // becomes x.0, y.0.
  other.setWire(*a);
  EXPECT_EQ(consumers(*a), (std::vector<std::string>{"x.0", "y.0"}));
  EXPECT_EQ(consumers(*b), std::vector<std::string>{});

  // Null disconnects; the input stays nameable.
  in.setWire(nullptr);
  EXPECT_EQ(in.getPort(), nullptr);
  EXPECT_TRUE(in.valid());
  EXPECT_FALSE(x->getParam(num(0)).valid());
  other.clearWire();
  EXPECT_EQ(a->port_size(), 0u);
  EXPECT_EQ(y->param_size(), 0u);
}

TEST_F(WireTest, MaybePortNamesAnInputBeyondItsPort) {
  MaybePort none;
  EXPECT_FALSE(none.valid());

  (*x)[str("in")] = *a;
  MaybePort fromPort(*x->getPort(str("in")));
  EXPECT_TRUE(fromPort.valid());
  EXPECT_EQ(&fromPort.getBlock(), x);
  // The port goes away here, but the object keeps the block and the input name, which is enough
  // for the later setWire to make a port again.
  fromPort.clearWire();
  EXPECT_EQ(fromPort.getPort(), nullptr);
  EXPECT_EQ(text(fromPort.getName()), "in");
  fromPort.setWire(*b);
  EXPECT_EQ(consumers(*b), (std::vector<std::string>{"x.in"}));
  const MaybePort copy = fromPort;
  EXPECT_EQ(&copy.getPort()->getWire(), b);
}

TEST_F(WireTest, ReplaceMovesConsumersInOrderAfterTheOthersOwn) {
  (*x)[num(0)] = *a;
  (*z)[num(0)] = *a;
  (*y)[num(1)] = *a;
  (*y)[num(0)] = *b;
  // b already holds y.0, so the three consumers of a line up behind it in their old order. Block y
  // reads both wires, through different inputs.
  a->replace(*b);
  EXPECT_EQ(a->port_size(), 0u);
  EXPECT_EQ(consumers(*b), (std::vector<std::string>{"y.0", "x.0", "z.0", "y.1"}));
  // The parameter of each moved input must now be the value of b; comparing pointers works because
  // equal values are interned.
  for (Block* consumer : {x, z})
    EXPECT_EQ(consumer->getParam(num(0)).get_ptr(), b->value().get_ptr());
  EXPECT_EQ(y->getParam(num(1)).get_ptr(), b->value().get_ptr());
  // The replaced wire stays in the design.
  EXPECT_EQ(src->getWire(str("a")), a);
}

TEST_F(WireTest, ReplaceNotifiesEveryConsumer) {
  (*x)[num(0)] = *a;
  (*z)[num(0)] = *a;
  x->process(Node::PF_NODE);
  z->process(Node::PF_NODE);
  // Attached only after both blocks were processed, so the events recorded come from replace
  // alone.
  graph_test::RecordingListener listener;
  design.addDesignListener(&listener);
  a->replace(*b);
  // The listener is local to the test while the design lives on in the fixture, so it must be
  // removed before the test returns.
  design.removeDesignListener(&listener);
  EXPECT_EQ(listener.events, (std::vector<std::string>{"unprocessed block x", "unprocessed block z"}));
}

TEST_F(WireTest, ReplacingAWireByItselfChangesNothing) {
  (*x)[num(0)] = *a;
  (*y)[num(0)] = *a;
  // The list being emptied is also the one being filled here.
  a->replace(*a);
  EXPECT_EQ(consumers(*a), (std::vector<std::string>{"x.0", "y.0"}));
}

TEST_F(WireTest, DeletingAWireDisconnectsItsConsumersAndLeavesItsPath) {
  (*x)[num(0)] = *a;
  (*y)[str("ref")] = NodeValue::get("/m/src/a", ctx);
  // Taken before the delete, because a dangles afterwards. The value then has no node but still
  // gives its path.
  ValueRefBase<NodeValue> kept = a->value();
  delete a;
  EXPECT_EQ(x->getPortCount(), 0u);
  EXPECT_EQ(x->param_size(), 0u);
  EXPECT_EQ(src->getWireCount(), 1u);
  EXPECT_EQ(kept->getNode(), nullptr);
  EXPECT_EQ(kept->getPath(), "/m/src/a");
  // A parameter set to the path as a value stays, while x loses both its port and its parameter.
  EXPECT_TRUE(y->getParam(str("ref")).valid());
}

TEST_F(WireTest, WireDeletedThroughItsGeneratorBase) {
  (*x)[num(0)] = *a;
  GenericConnection* generic = a;
  // Needs a virtual destructor in the base; without it the wire would not be taken out of its
  // block and its consumers.
  delete generic;
  EXPECT_EQ(src->getWire(str("a")), nullptr);
  EXPECT_EQ(x->getPortCount(), 0u);
}

TEST_F(WireTest, WiresOfOneBlockWithOneNameAreCounted) {
  Wire* again = Wire::create(*src, "a");
  // The first duplicate gets count 0, and the earlier wire keeps the plain name.
  EXPECT_EQ(text(again->getName()), "(dupName 0 a)");
  EXPECT_EQ(src->getWire(dup(0, "a")), again);
  // A renamed wire keeps its consumers.
  (*x)[num(0)] = *again;
  again->setName(str("c"));
  EXPECT_EQ(src->getWire(str("c")), again);
  EXPECT_EQ(consumers(*again), (std::vector<std::string>{"x.0"}));
  // The parameter follows the rename, so it shows the new path without being set again.
  EXPECT_EQ(text(x->getParam(num(0))), "[/m/src/c]");
}

} // namespace
