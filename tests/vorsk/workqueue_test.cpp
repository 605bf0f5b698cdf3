// The block work queue: sweep, revisits, duplicates and deletion.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph_test_support.h"
#include "vorsk/workqueue.h"

using namespace vorsk;
using graph_test::GraphTest;

namespace {

class WorkQueueTest : public GraphTest {
protected:
  Design design{ctx};
  Model* m = Model::create(design, "m");

  Block* add(const std::string& name) { return Block::create(*m, name); }

  // Runs the queue to its end, calling visit on each block handed out, and
  // returns the names in visiting order.
  template <class Q, class F> std::vector<std::string> drain(Q& queue, F visit) {
    std::vector<std::string> names;
    while (queue.next()) {
      names.push_back(text(queue.block().getName()));
      visit(queue);
    }
    return names;
  }
};

TEST_F(WorkQueueTest, EmptyModelHasNothingToHandOut) {
  WorkQueue queue(*m);
  EXPECT_FALSE(queue.next());
  EXPECT_FALSE(queue.next());
}

TEST_F(WorkQueueTest, SweepPassesOverEveryBlockInNameOrderOnce) {
  for (const char* name : {"d", "b", "a", "c"}) add(name);
  ConstWorkQueue queue(static_cast<const Model&>(*m));
  EXPECT_EQ(drain(queue, [](ConstWorkQueue&) {}), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(WorkQueueTest, PushesDuringTheSweepQueueOnlyBlocksAlreadyPassed) {
  Block* a = add("a");
  add("b");
  Block* c = add("c");
  add("d");
  Block* e = add("e");
  WorkQueue queue(*m);
  // Before the first block nothing needs to wait: the sweep reaches all.
  queue.push(*e);
  std::vector<std::string> order = drain(queue, [&](WorkQueue& q) {
    if (&q.block() == c) {
      q.push(*a);  // passed: comes back after the sweep
      q.push(*e);  // ahead: the sweep reaches it once
      q.push(*c);  // the current block itself: not queued
    }
  });
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "d", "e", "a"}));
}

TEST_F(WorkQueueTest, ABlockWaitsAtMostOnce) {
  Block* a = add("a");
  Block* b = add("b");
  add("z");
  WorkQueue queue(*m);
  int visitsOfZ = 0;
  std::vector<std::string> order = drain(queue, [&](WorkQueue& q) {
    if (text(q.block().getName()) != "z") return;
    if (++visitsOfZ > 1) return;
    for (int i = 0; i < 3; ++i) q.push(*b);
    q.push(*a);
    q.push(*b);
  });
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "z", "b", "a"}));
}

TEST_F(WorkQueueTest, QueueWithoutModelHandsOutPushedBlocksInPushOrder) {
  Block* a = add("a");
  Block* b = add("b");
  Block* c = add("c");
  WorkQueue queue;
  queue.push(*c);
  queue.push(*a);
  queue.push(*c);
  queue.push(*b);
  std::vector<std::string> order = drain(queue, [&](WorkQueue& q) {
    // A block handed out may wait again.
    if (&q.block() == c && q.block().getParam(str("seen")).valid() == false) {
      q.block().setParam(str("seen"), num(1));
      q.push(*c);
    }
  });
  EXPECT_EQ(order, (std::vector<std::string>{"c", "a", "b", "c"}));
}

TEST_F(WorkQueueTest, DeleteCurrentLetsTheSweepContinue) {
  add("a");
  add("b");
  add("c");
  WorkQueue queue(*m);
  std::vector<std::string> order = drain(queue, [](WorkQueue& q) {
    if (text(q.block().getName()) == "b") q.deleteCurrent();
  });
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(m->getBlock(str("b")), nullptr);
  EXPECT_EQ(m->size(), 2u);
  // Without a current block deleting does nothing.
  queue.deleteCurrent();
  EXPECT_EQ(m->size(), 2u);
}

TEST_F(WorkQueueTest, DeadBlockStyleRemovalRevisitsDrivers) {
  // src -> mid -> sink; sink feeds nothing, so all three go, and mid and src
  // are revisited after the sweep passed them.
  Block* src = add("a_src");
  Block* mid = add("b_mid");
  Block* sink = add("c_sink");
  (*mid)[num(0)] = *Wire::create(*src, "w");
  (*sink)[num(0)] = *Wire::create(*mid, "w");
  WorkQueue queue(*m);
  std::vector<std::string> order = drain(queue, [](WorkQueue& q) {
    Block& block = q.block();
    for (const Wire& wire : block)
      if (wire.port_size()) return;  // still feeds something
    for (Port& port : block.ports())
      if (&port.getWire().getBlock() != &block) q.push(port.getWire().getBlock());
    q.deleteCurrent();
  });
  EXPECT_EQ(order, (std::vector<std::string>{"a_src", "b_mid", "c_sink", "b_mid", "a_src"}));
  EXPECT_EQ(m->size(), 0u);
}

TEST_F(WorkQueueTest, BlocksAddedAheadOfTheCursorAreSwept) {
  add("a");
  add("c");
  WorkQueue queue(*m);
  std::vector<std::string> order = drain(queue, [&](WorkQueue& q) {
    if (text(q.block().getName()) == "a") {
      add("d");
      // The cursor already stands at c: a block sorting before it is not
      // reached by the sweep.
      add("b");
    }
  });
  EXPECT_EQ(order, (std::vector<std::string>{"a", "c", "d"}));
}

TEST_F(WorkQueueTest, CurrentBlockIsRequired) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ContextMgr scope;
        Design design;
        Model* model = Model::create(design, "m");
        WorkQueue queue(*model);
        queue.block();
      },
      ::testing::ExitedWithCode(1), "VORSK restriction: 'mCurr'.*src/vorsk/workqueue.h:38\\.");
  // After the queue ran out there is no current block either.
  std::string restriction = graph_test::restrictionOf([&] {
    add("a");
    WorkQueue queue(*m);
    while (queue.next()) {
    }
    queue.block();
  });
  EXPECT_EQ(restriction, "mCurr");
}

} // namespace
