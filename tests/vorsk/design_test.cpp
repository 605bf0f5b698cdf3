// Designs, models, listeners and the model queries.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph_test_support.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"

using namespace vorsk;
using graph_test::GraphTest;
using graph_test::RecordingListener;

namespace {

using DesignTest = GraphTest;

TEST_F(DesignTest, DefaultDesignBelongsToTheCurrentContextAndStaysRoot) {
  Design design;
  EXPECT_EQ(design.getContext(), ctx);
  EXPECT_EQ(text(design.getName()), "root");
  design.setName(str("other"));
  EXPECT_EQ(text(design.getName()), "root");
  EXPECT_EQ(design.getName().get_ptr(), str("root").get_ptr());
}

TEST_F(DesignTest, ModelsWithOneNameAreCountedAndFoundByTheirTuple) {
  Design design(ctx);
  Model* first = Model::create(design, "m");
  Model* second = Model::create(design, str("m"));
  EXPECT_EQ(text(second->getName()), "(dupName 0 m)");
  EXPECT_EQ(design.getModel(str("m")), first);
  EXPECT_EQ(design.getModel(dup(0, "m")), second);
  EXPECT_EQ(design.getModel(str("absent")), nullptr);
  EXPECT_EQ(&second->getDesign(), &design);
  EXPECT_EQ(second->getContext(), ctx);

  Model* third = Model::create(design, "n");
  third->setName(str("m"));
  EXPECT_EQ(text(third->getName()), "(dupName 1 m)");
  EXPECT_EQ(childNames(design), (std::vector<std::string>{"(dupName 0 m)", "(dupName 1 m)", "m"}));
}

TEST_F(DesignTest, ListenersHearBirthsInRegistrationOrderAndTwiceWhenAddedTwice) {
  Design design(ctx);
  RecordingListener first, second;
  design.addDesignListener(&first);
  design.addDesignListener(&second);
  design.addDesignListener(&first);
  Model::create(design, "m");
  EXPECT_EQ(first.events, (std::vector<std::string>{"birth m", "birth m"}));
  EXPECT_EQ(second.events, (std::vector<std::string>{"birth m"}));

  design.removeDesignListener(&first);
  Model::create(design, "n");
  EXPECT_EQ(first.events.size(), 3u);
  design.removeDesignListener(&first);
  Model::create(design, "o");
  EXPECT_EQ(first.events.size(), 3u);
  EXPECT_EQ(second.events.size(), 3u);
  design.removeDesignListener(&second);
}

TEST_F(DesignTest, BirthIsAnnouncedBeforeTheNodeJoinsItsParent) {
  struct Probe : DesignListener {
    std::vector<bool> seenAmongSiblings;
    void notifyBirth(Node* node) override {
      seenAmongSiblings.push_back(node->getParent()->getChild(node->getName()) == node);
    }
  } probe;
  Design design(ctx);
  design.addDesignListener(&probe);
  Model* m = Model::create(design, "m");
  Block::create(*m, "b");
  EXPECT_EQ(probe.seenAmongSiblings, (std::vector<bool>{false, false}));
  design.removeDesignListener(&probe);
}

TEST_F(DesignTest, DestroyingADesignAnnouncesDeathsTopDown) {
  RecordingListener listener;
  {
    Design design(ctx);
    Model* m1 = Model::create(design, "m1");
    Model* m2 = Model::create(design, "m2");
    Block* b1 = Block::create(*m1, "b1");
    Block* b2 = Block::create(*m1, "b2");
    Block* b3 = Block::create(*m2, "b3");
    Wire::create(*b1, "w1");
    Wire* w2 = Wire::create(*b1, "w2");
    Wire::create(*b2, "w3");
    (*b3)[str("in")] = *w2;
    design.addDesignListener(&listener);
    design.process(Node::PF_NODE);
  }
  EXPECT_EQ(listener.events,
            (std::vector<std::string>{"dying m1", "dying m2", "dying root", "unprocessed design root", "dying b1",
                                      "dying b2", "dying w1", "dying w2", "dying w3", "dying b3"}));
}

TEST_F(DesignTest, DeletingAModelAnnouncesItsSubtreeOnce) {
  Design design(ctx);
  Model* m = Model::create(design, "m");
  Block* b = Block::create(*m, "b");
  Wire::create(*b, "w");
  Model* keep = Model::create(design, "keep");
  RecordingListener listener;
  design.addDesignListener(&listener);
  delete m;
  EXPECT_EQ(listener.events, (std::vector<std::string>{"dying b", "dying m", "dying w"}));
  EXPECT_EQ(design.size(), 1u);
  EXPECT_EQ(design.getModel(str("keep")), keep);
  design.removeDesignListener(&listener);
}

TEST_F(DesignTest, ModelDeletedThroughItsGeneratorBase) {
  Design design(ctx);
  GenericModel* generic = Model::create(design, "m");
  delete generic;
  EXPECT_EQ(design.size(), 0u);
}

TEST_F(DesignTest, RemovingAnUnregisteredListenerIsARestriction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ContextMgr scope;
        Design design;
        RecordingListener listener;
        design.removeDesignListener(&listener);
      },
      ::testing::ExitedWithCode(1), "mListeners.size\\(\\) == oldSize-1");
}

TEST_F(DesignTest, InputAndOutputBlocksAreTheFirstOfTheirTypeInNameOrder) {
  Design design(ctx);
  Model* m = Model::create(design, "m");
  Block* plain = Block::create(*m, "a");
  EXPECT_EQ(m->getInputBlock(), nullptr);
  EXPECT_EQ(m->getOutputBlock(), nullptr);

  Block* in2 = Block::create(*m, "in2");
  Block* in1 = Block::create(*m, "in1");
  Block* out = Block::create(*m, "out");
  (*in2)[A_BLOCK_TYPE] = A_INPUT_BLOCK;
  (*in1)[A_BLOCK_TYPE] = A_INPUT_BLOCK;
  (*out)[A_BLOCK_TYPE] = A_OUTPUT_BLOCK;
  (*plain)[A_BLOCK_TYPE] = str("inputBlockLike");
  EXPECT_EQ(m->getInputBlock(), in1);
  EXPECT_EQ(m->getOutputBlock(), out);
  const Model& cm = *m;
  EXPECT_EQ(cm.getInputBlock(), in1);
  EXPECT_EQ(cm.getOutputBlock(), out);
}

TEST_F(DesignTest, BlockByPrefixStripsUnrollerSuffixes) {
  Design design(ctx);
  Model* m = Model::create(design, "m");
  EXPECT_EQ(m->getBlockByPrefix(PureValueRef(), ValueRefBase<const Value>()), nullptr);

  Block* adder = Block::create(*m, pair(pair(str("add"), str("vunroll")), str("cunroll")));
  Block* mux = Block::create(*m, pair(str("mux"), str("aunroll")));
  Block* other = Block::create(*m, pair(str("add"), str("other")));
  (*adder)[A_BLOCK_TYPE] = A_ADD_BLOCK;
  (*mux)[A_BLOCK_TYPE] = A_MUX_BLOCK;
  (*other)[A_BLOCK_TYPE] = A_ADD_BLOCK;

  ValueRefBase<const Value> addType(A_ADD_BLOCK);
  ValueRefBase<const Value> sqrtType(A_SQRT_BLOCK);
  // Both empty: the first block in name order.
  EXPECT_EQ(m->getBlockByPrefix(PureValueRef(), ValueRefBase<const Value>()), &*m->begin());
  EXPECT_EQ(m->getBlockByPrefix(str("add"), ValueRefBase<const Value>()), adder);
  EXPECT_EQ(m->getBlockByPrefix(str("mux"), ValueRefBase<const Value>()), mux);
  EXPECT_EQ(m->getBlockByPrefix(str("mux"), addType), nullptr);
  EXPECT_EQ(m->getBlockByPrefix(PureValueRef(), sqrtType), nullptr);
  EXPECT_EQ(m->getBlockByPrefix(pair(str("add"), str("other")), addType), other);
  const Model& cm = *m;
  EXPECT_EQ(cm.getBlockByPrefix(str("add"), addType), adder);
}

TEST_F(DesignTest, PreUnrolledPrefixStripsOnlyUnrollerPairs) {
  struct Case {
    const char* name;
    const char* prefix;
  };
  const Case cases[] = {
      {"x", "x"},
      {"(x vunroll)", "x"},
      {"(((x aunroll) cunroll) vunroll)", "x"},
      {"((x 1) cunroll)", "(x 1)"},
      {"(x other)", "(x other)"},
      {"(x vunroll extra)", "(x vunroll extra)"},
      {"(x \"vunroll \")", "(x \"vunroll \")"},
      {"(x 3)", "(x 3)"},
      {"(vunroll x)", "(vunroll x)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text(vorsk::util::getPreUnrolledPrefix(PureValueRef(parse(c.name)))), c.prefix) << c.name;
  EXPECT_FALSE(vorsk::util::getPreUnrolledPrefix(PureValueRef()).valid());
  PureValueRef plain = str("plain");
  EXPECT_EQ(vorsk::util::getPreUnrolledPrefix(plain).get_ptr(), plain.get_ptr());
}

TEST_F(DesignTest, ScheduleQueriesReadTheTimingParameters) {
  Design design(ctx);
  Model* m = Model::create(design, "m");
  struct Case {
    const char* timed;     // null: parameter absent
    const char* optimize;  // null: parameter absent
    bool scheduled, notOptimizedNotScheduled;
  };
  const Case cases[] = {
      {nullptr, nullptr, true, false},
      {"false", nullptr, true, false},
      {"synthScheduled", "false", true, false},
      {"synthNoScheduleNoShuffle", "false", false, true},
      {"synthNoScheduleNoShuffle", "true", false, false},
      {"synthNoScheduleNoShuffle", nullptr, false, false},
      {"somethingElse", "false", false, false},
  };
  for (const Case& c : cases) {
    m->setParam(A_SYNTH_CIRCUIT_TIMED, c.timed ? ValueRefBase<Value>(str(c.timed)) : ValueRefBase<Value>());
    m->setParam(A_SYNTH_OPTIMIZE, c.optimize ? ValueRefBase<Value>(str(c.optimize)) : ValueRefBase<Value>());
    const Model& cm = *m;
    EXPECT_EQ(vorsk::util::isScheduledModel(cm), c.scheduled) << (c.timed ? c.timed : "absent");
    EXPECT_EQ(vorsk::util::isNotOptimizedNotScheduledModel(cm), c.notOptimizedNotScheduled)
        << (c.timed ? c.timed : "absent") << " " << (c.optimize ? c.optimize : "absent");
  }
}

TEST_F(DesignTest, IPBlocksAreKnownByTheirBlockType) {
  Design design(ctx);
  Model* m = Model::create(design, "m");
  Block* b = Block::create(*m, "b");
  struct Case {
    const char* type;  // null: parameter absent
    bool ip;
  };
  const Case cases[] = {
      {"cicBlock", true},   {"firBlock", true},   {"scaleBlock", true}, {"mixerBlock", true},
      {"ncoBlock", true},   {nullptr, false},     {"delayBlock", false}, {"modelBlock", false},
      {"FirBlock", false},  {"firBlock ", false},
  };
  for (const Case& c : cases) {
    b->setParam(A_BLOCK_TYPE, c.type ? ValueRefBase<Value>(str(c.type)) : ValueRefBase<Value>());
    EXPECT_EQ(vorsk::util::isIPBlock(*b), c.ip) << (c.type ? c.type : "absent");
  }
  // A type that is no string value but prints like one is no IP block.
  b->setParam(A_BLOCK_TYPE, parse("(firBlock)"));
  EXPECT_FALSE(vorsk::util::isIPBlock(*b));
}

TEST_F(DesignTest, ParseNameGivesTheLastStringOfATupleOrTheTextForm) {
  struct Case {
    const char* name;
    const char* parsed;
  };
  const Case cases[] = {
      {"n", "n"},
      {"(n vunroll)", "vunroll"},
      {"((n vunroll) cunroll)", "cunroll"},
      {"(a b \"c d\")", "c d"},
      {"\"two words\"", "\"two words\""},
      {"(n 3)", "(n 3)"},
      {"()", "()"},
      {"7", "7"},
      {"(n (x y))", "(n (x y))"},
  };
  for (const Case& c : cases) EXPECT_EQ(vorsk::util::parseName(PureValueRef(parse(c.name))), c.parsed) << c.name;
}

} // namespace
