// Blocks, their classes and ports, the handler registry and the NONS link
// table.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "graph_test_support.h"
#include "vorsk/key_constants.h"

using namespace vorsk;
using graph_test::GraphTest;
using graph_test::RecordingListener;

namespace {

class BlockTest : public GraphTest {
protected:
  Design design{ctx};
  Model* m = Model::create(design, "m");
  Block* src = Block::create(*m, "src");
  Wire* w = Wire::create(*src, "w");
  Block* dst = Block::create(*m, "dst");

  static std::vector<std::string> portNames(const Block& block) {
    std::vector<std::string> names;
    for (const Port& port : block.ports()) names.push_back(port.getName()->toString());
    return names;
  }
  static std::vector<std::string> consumers(const Wire& wire) {
    std::vector<std::string> names;
    for (const Port& port : wire.ports())
      names.push_back(port.getBlock().getName()->toString() + "." + port.getName()->toString());
    return names;
  }
};

TEST_F(BlockTest, ClassFollowsTheBlockType) {
  BlockClass* untyped = ctx->getBlockClass(ValueRefBase<Value>());
  EXPECT_EQ(dst->getClass(), untyped);

  (*dst)[A_BLOCK_TYPE] = A_MUX_BLOCK;
  (*src)[A_BLOCK_TYPE] = A_MUX_BLOCK;
  BlockClass* mux = ctx->getBlockClass(ValueRefBase<Value>(A_MUX_BLOCK));
  EXPECT_EQ(dst->getClass(), mux);
  EXPECT_EQ(src->getClass(), mux);
  EXPECT_NE(mux, untyped);

  (*dst)[A_BLOCK_TYPE] = A_SELECT_BLOCK;
  EXPECT_EQ(dst->getClass(), ctx->getBlockClass(ValueRefBase<Value>(A_SELECT_BLOCK)));
  dst->setParam(A_BLOCK_TYPE, ValueRefBase<Value>());
  EXPECT_EQ(dst->getClass(), untyped);
}

TEST_F(BlockTest, LifeStatesFromNewbornToDying) {
  struct Probe : DesignListener {
    std::vector<std::pair<bool, bool>> states;  // (newBorn, dying) when heard of
    void notifyUnprocessed(Block* block) override { states.emplace_back(block->newBorn(), block->dying()); }
  } probe;
  design.addDesignListener(&probe);
  m->process(Node::PF_NEXT_CHILD);
  Block* b = Block::create(*m, "b");  // announced while its model registers it
  EXPECT_FALSE(b->newBorn());
  EXPECT_FALSE(b->dying());
  (*b)[str("in")] = *w;
  b->process(Node::PF_NODE);
  delete b;  // disconnecting its input is announced while it dies
  EXPECT_EQ(probe.states, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));
  design.removeDesignListener(&probe);
}

TEST_F(BlockTest, WireValuedParametersMakePortsAtTheEndOfTheWireList) {
  Block* other = Block::create(*m, "other");
  (*dst)[num(1)] = *w;
  (*other)[num(0)] = *w;
  (*dst)[num(0)] = *w;
  EXPECT_EQ(consumers(*w), (std::vector<std::string>{"dst.1", "other.0", "dst.0"}));
  EXPECT_EQ(portNames(*dst), (std::vector<std::string>{"0", "1"}));
  Port* port = dst->getPort(num(1));
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(&port->getBlock(), dst);
  EXPECT_EQ(&port->getWire(), w);
  EXPECT_EQ(text(port->getName()), "1");

  // The same wire again: a new port at the end of the list.
  (*dst)[num(1)] = *w;
  EXPECT_EQ(consumers(*w), (std::vector<std::string>{"other.0", "dst.0", "dst.1"}));

  // A number instead: the port goes.
  (*dst)[num(1)] = num(42);
  EXPECT_EQ(dst->getPort(num(1)), nullptr);
  EXPECT_EQ(consumers(*w), (std::vector<std::string>{"other.0", "dst.0"}));
  EXPECT_EQ(dst->getPortCount(), 1u);
  EXPECT_EQ(dst->param_size(), 2u);
}

TEST_F(BlockTest, OnlyValuesBoundToWiresMakePorts) {
  Model* sub = Model::create(design, "sub");
  (*dst)[str("model")] = *sub;
  (*dst)[str("block")] = *src;
  dst->setParam(str("path"), NodeValue::get("/m/src/w", ctx));
  dst->setParam(str("tuple"), TupleValue::get(ValueRefBase<Value>(w->value()), ctx));
  (*dst)[str("text")] = str("w");
  EXPECT_EQ(dst->getPortCount(), 0u);
  EXPECT_EQ(dst->port_size(), 0u);
  EXPECT_EQ(dst->param_size(), 5u);
  EXPECT_EQ(dst->getPort(PureValueRef()), nullptr);
  EXPECT_EQ(w->port_size(), 0u);
}

TEST_F(BlockTest, DeletingADrivingBlockRemovesItsConsumersPortsAndParameters) {
  Wire* w2 = Wire::create(*src, "w2");
  Block* other = Block::create(*m, "other");
  (*dst)[num(0)] = *w;
  (*dst)[num(1)] = *w2;
  (*dst)[str("keep")] = num(1);
  (*other)[num(0)] = *w2;
  (*src)[num(0)] = *w;  // the block reads its own wire

  RecordingListener listener;
  design.addDesignListener(&listener);
  delete src;
  design.removeDesignListener(&listener);

  EXPECT_EQ(dst->getPortCount(), 0u);
  EXPECT_EQ(dst->param_size(), 1u);
  EXPECT_TRUE(dst->getParam(str("keep")).valid());
  EXPECT_EQ(other->getPortCount(), 0u);
  EXPECT_EQ(other->param_size(), 0u);
  EXPECT_EQ(m->getBlock(str("src")), nullptr);
  EXPECT_EQ(listener.events, (std::vector<std::string>{"dying w", "dying w2", "dying src"}));
}

TEST_F(BlockTest, DeletingAConsumingBlockKeepsTheWireThatFedIt) {
  Block* other = Block::create(*m, "other");
  (*dst)[num(0)] = *w;
  (*other)[num(0)] = *w;
  delete dst;
  EXPECT_EQ(consumers(*w), (std::vector<std::string>{"other.0"}));
  EXPECT_EQ(src->getWire(str("w")), w);
  EXPECT_EQ(src->getWireCount(), 1u);
}

TEST_F(BlockTest, WiresIterateInNameOrder) {
  Wire::create(*dst, num(1));
  Wire::create(*dst, "a");
  Wire::create(*dst, num(0));
  std::vector<std::string> names;
  for (Wire& wire : *dst) names.push_back(text(wire.getName()));
  EXPECT_EQ(names, (std::vector<std::string>{"0", "1", "a"}));
  EXPECT_EQ(dst->getWire(str("missing")), nullptr);
}

// ---------------------------------------------------------------- block classes

// A handler that counts the destructions of its objects.
struct CountingHandler : BlockHandler {
  static int destroyed;
  ~CountingHandler() override { ++destroyed; }
};
int CountingHandler::destroyed = 0;

struct OtherKind : BlockHandler {};

TEST_F(BlockTest, ClassesLookUpHandlersByKindAndShareCopiedOnes) {
  BlockClass* kit = ctx->getBlockClass(ValueRefBase<Value>(A_ADD_BLOCK));
  BlockClass* nons = ctx->getBlockClass(ValueRefBase<Value>(U_ADD_BLOCK));
  EXPECT_EQ(kit->lookupHandler(typeid(CountingHandler)), nullptr);

  CountingHandler::destroyed = 0;
  const CountingHandler* handler = new CountingHandler();
  kit->registerHandler(typeid(CountingHandler), handler, true);
  EXPECT_EQ(kit->lookupHandler(typeid(CountingHandler)), handler);
  EXPECT_EQ(kit->lookup<CountingHandler>(), handler);
  EXPECT_EQ(kit->lookupHandler(typeid(OtherKind)), nullptr);

  nons->copyHandlersFrom({&typeid(CountingHandler), &typeid(OtherKind)}, *kit);
  EXPECT_EQ(nons->lookupHandler(typeid(CountingHandler)), handler);
  EXPECT_EQ(nons->lookupHandler(typeid(OtherKind)), nullptr);

  (*dst)[A_BLOCK_TYPE] = U_ADD_BLOCK;
  EXPECT_EQ(dst->getHandler<CountingHandler>(), handler);
  EXPECT_EQ(CountingHandler::destroyed, 0);
}

TEST(BlockClassOwnership, ReplacedHandlersAreNeitherLeakedNorDeletedWhenNotOwned) {
  CountingHandler::destroyed = 0;
  CountingHandler unowned;  // lives on the stack: the class must never delete it
  {
    ContextMgr scope;
    BlockClass* cls = scope.context()->getBlockClass(ValueRefBase<Value>());

    cls->registerHandler(typeid(CountingHandler), new CountingHandler(), true);
    // Replacing the owned handler frees it at once.
    cls->registerHandler(typeid(CountingHandler), new CountingHandler(), true);
    EXPECT_EQ(CountingHandler::destroyed, 1);
    // Replacing it by one the class does not own frees it too, and the
    // unowned one is not deleted with the class.
    cls->registerHandler(typeid(CountingHandler), &unowned, false);
    EXPECT_EQ(CountingHandler::destroyed, 2);
    EXPECT_EQ(cls->lookupHandler(typeid(CountingHandler)), &unowned);
    // Registering the same object again changes nothing.
    cls->registerHandler(typeid(CountingHandler), &unowned, false);
    EXPECT_EQ(CountingHandler::destroyed, 2);
  }
  EXPECT_EQ(CountingHandler::destroyed, 2);

  {
    ContextMgr scope;
    BlockClass* cls = scope.context()->getBlockClass(ValueRefBase<Value>());
    cls->registerHandler(typeid(CountingHandler), new CountingHandler(), true);
  }
  // The owned handler dies with its class (and so with the context).
  EXPECT_EQ(CountingHandler::destroyed, 3);
}

// ---------------------------------------------------------------- linker

struct RecordingLinker : Linker {
  std::vector<std::pair<std::string, std::string>> rows;
  std::vector<bool> interned;
  void link(ValueRefBase<Value> nonsType, ValueRefBase<Value> kitType) override {
    rows.emplace_back(nonsType->toString(), kitType->toString());
    interned.push_back(nonsType.get_ptr() == static_cast<Value*>(StringValue::get(nonsType->toString(),
                                                                                   ContextMgr::get()).get_ptr()));
  }
};

TEST_F(BlockTest, LinkAllWalksTheTableInOrderNonsTypeFirst) {
  RecordingLinker linker;
  linker.linkAll();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"registerNONSBlock", "registerBlock"},   {"addNONSBlock", "addBlock"},
      {"subNONSBlock", "subBlock"},             {"andNONSBlock", "andBlock"},
      {"orNONSBlock", "orBlock"},               {"notNONSBlock", "notBlock"},
      {"xorNONSBlock", "xorBlock"},             {"nandNONSBlock", "nandBlock"},
      {"norNONSBlock", "norBlock"},             {"xnorNONSBlock", "xnorBlock"},
      {"andReduceNONSBlock", "andReduceBlock"}, {"orReduceNONSBlock", "orReduceBlock"},
      {"xorReduceNONSBlock", "xorReduceBlock"}, {"nandReduceNONSBlock", "nandReduceBlock"},
      {"norReduceNONSBlock", "norReduceBlock"}, {"xnorReduceNONSBlock", "xnorReduceBlock"},
      {"castNONSBlock", "castBlock"},           {"cmpEQNONSBlock", "cmpEqBlock"},
      {"cmpNENONSBlock", "cmpNEBlock"},         {"cmpLTNONSBlock", "cmpLTBlock"},
      {"cmpGENONSBlock", "cmpGEBlock"},         {"muxNONSBlock", "muxBlock"},
      {"bitSelectNONSBlock", "bitSelectBlock"}, {"bitJoinNONSBlock", "bitJoinBlock"},
  };
  EXPECT_EQ(linker.rows, expected);
  EXPECT_EQ(linker.interned, std::vector<bool>(24, true));
}

} // namespace
