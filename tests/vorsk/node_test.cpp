// Design nodes: names, parameters, processed-mark propagation.

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "graph_test_support.h"
#include "vorsk/key_constants.h"

using namespace vorsk;
using graph_test::GraphTest;
using graph_test::RecordingListener;

namespace {

// Fixture with one design and a listener that records, as text, what the design announces. Tests
// build a small tree of models, blocks and wires, clear the events caused by building it, make one
// change and compare names, marks or events. Marks are set with process and cleared again by
// changes.
class NodeTest : public GraphTest {
protected:
  Design design{ctx};
  RecordingListener listener;

  NodeTest() { design.addDesignListener(&listener); }
  // Runs before the members are destroyed. The listener is declared after the design and so dies
  // first; it has to be detached while both are still alive.
  ~NodeTest() override { design.removeDesignListener(&listener); }
};

TEST_F(NodeTest, DuplicateSiblingNamesBecomeCountedTuplesAndSortBeforeStrings) {
  Model* m = Model::create(design, "m");
  Block* a = Block::create(*m, "x");
  Block* b = Block::create(*m, "x");
  Block* c = Block::create(*m, "x");
  Block::create(*m, "a");

  EXPECT_EQ(text(a->getName()), "x");
  EXPECT_EQ(text(b->getName()), "(dupName 0 x)");
  EXPECT_EQ(text(c->getName()), "(dupName 1 x)");
  // The tuple is the real name, not just a display form: lookups need it, and the plain "x" still
  // finds the first block alone.
  EXPECT_EQ(m->getBlock(dup(0, "x")), b);
  EXPECT_EQ(m->getBlock(str("x")), a);
  // Tuples sort before strings; tuples of one length by their elements.
  EXPECT_EQ(childNames(*m), (std::vector<std::string>{"(dupName 0 x)", "(dupName 1 x)", "a", "x"}));
}

TEST_F(NodeTest, ClashingDuplicateNameCountsOnFromItsOwnNumber) {
  Model* m = Model::create(design, "m");
  Block::create(*m, dup(3, "x"));
  // The clash continues from the number in the name, 3 + 1 = 4, and keeps the base "x" instead of
  // wrapping the tuple in another one.
  Block* second = Block::create(*m, dup(3, "x"));
  EXPECT_EQ(text(second->getName()), "(dupName 4 x)");

  // A three-element tuple that is not a dupName tuple is wrapped whole.
  PureValueRef other(PureTupleValue::get(str("other"), num(1), str("x"), ctx));
  Block::create(*m, other);
  Block* wrapped = Block::create(*m, other);
  EXPECT_EQ(text(wrapped->getName()), "(dupName 0 (other 1 x))");
}

// The duplicate-name rule, followed by trying every number in turn: the
// name itself when free, else (dupName n base) with the first free n from 0,
// or from one past the number of a name that already has that form.
class ReferenceNames {
public:
  // start is 0 for a plain name and k + 1 for a requested (dupName k x). The loop ends because
  // only finitely many names are taken.
  std::string give(const std::string& base, int start, bool wanted, const std::string& wantedName) {
    if (wanted && !mTaken.count(wantedName)) return take(wantedName);
    for (int n = start;; ++n) {
      const std::string name = "(dupName " + std::to_string(n) + " " + base + ")";
      if (!mTaken.count(name)) return take(name);
    }
  }
  // Frees the name, so that its number can be handed out again.
  void drop(const std::string& name) { mTaken.erase(name); }

private:
  // Records and returns in one step; a name given out counts as taken from then on.
  std::string take(const std::string& name) {
    mTaken.insert(name);
    return name;
  }
  std::set<std::string> mTaken;
};

// Runs creations, deletions and renames on a model and on the reference side by side and compares
// each name given. The name requested is often taken already, and deletions leave gaps in the
// numbering that have to be filled again.
TEST_F(NodeTest, DuplicateNamesTakeTheFirstFreeNumberAlsoAfterDeletionsAndRenames) {
  Model* m = Model::create(design, "m");
  ReferenceNames reference;
  std::vector<Block*> blocks;
  unsigned seed = 12345;
  auto next = [&seed](unsigned bound) {
    // A fixed seed makes each run the same. Unsigned arithmetic wraps by definition, and the shift
    // discards the low bits, which repeat with short periods in a generator of this kind.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  // A requested name: the plain base, or one of the dupName forms.
  auto request = [&](int& start, std::string& text) {
    // Half the requests are for plain "x"; the rest ask for a number from 0 to 11, low enough to
    // collide often.
    const int pick = static_cast<int>(next(6));
    if (pick < 3) {
      start = 0;
      text = "x";
      return str("x");
    }
    const int k = static_cast<int>(next(12));
    start = k + 1;
    text = "(dupName " + std::to_string(k) + " x)";
    return dup(k, "x");
  };
  for (int step = 0; step < 600; ++step) {
    // Without blocks there is nothing to delete or rename, so the step creates one; this also
    // keeps next from being called with a bound of 0. Otherwise half the steps create, a quarter
    // delete and a quarter rename.
    const unsigned op = blocks.empty() ? 0 : next(4);
    if (op <= 1) {
      int start = 0;
      std::string wanted;
      PureValueRef name = request(start, wanted);
      Block* b = Block::create(*m, name);
      blocks.push_back(b);
      // An assertion rather than an expectation: after one mismatch the two sides hold different
      // names, and later comparisons would mean nothing.
      ASSERT_EQ(text(b->getName()), reference.give("x", start, true, wanted)) << "step " << step;
    } else if (op == 2) {
      const std::size_t i = next(static_cast<unsigned>(blocks.size()));
      // The name has to be read before the block is deleted.
      reference.drop(text(blocks[i]->getName()));
      delete blocks[i];
      blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      Block* b = blocks[next(static_cast<unsigned>(blocks.size()))];
      int start = 0;
      std::string wanted;
      PureValueRef name = request(start, wanted);
      // The block's own name is released first. A block renamed to the name it already has
      // therefore keeps it and does not count as its own duplicate.
      reference.drop(text(b->getName()));
      b->setName(name);
      ASSERT_EQ(text(b->getName()), reference.give("x", start, true, wanted)) << "step " << step;
    }
  }
  EXPECT_EQ(m->size(), blocks.size());
}

TEST_F(NodeTest, NamesOfMixedKindsIterateInValueOrder) {
  Model* m = Model::create(design, "m");
  // Created out of order, so the result cannot be creation order. 2 before 10 rules out comparison
  // as text, and "B" before "b" follows from the byte values.
  for (const PureValueRef& name : {str("b"), num(10), pair(str("k"), num(0)), num(2), str("B")})
    Block::create(*m, name);
  // Numbers by value, then tuples, then strings bytewise.
  EXPECT_EQ(childNames(*m), (std::vector<std::string>{"2", "10", "(k 0)", "B", "b"}));
}

TEST_F(NodeTest, EmptyNameBecomesInvalidNameAndStillGetsDuplicateRule) {
  Model* m = Model::create(design, "m");
  // An empty reference is accepted as a name and replaced before the duplicate rule applies, which
  // is why the second block gets number 0.
  Block* first = Block::create(*m, PureValueRef());
  Block* second = Block::create(*m, PureValueRef());
  EXPECT_EQ(text(first->getName()), "invalidName");
  EXPECT_EQ(text(second->getName()), "(dupName 0 invalidName)");
}

TEST_F(NodeTest, SetNameRekeysUnderTheDuplicateRuleWithoutParameterNotifications) {
  Model* m = Model::create(design, "m");
  Block* a = Block::create(*m, "a");
  Block* b = Block::create(*m, "b");
  // Gives the sibling a mark, so that a rename that announced changes to it would be heard. The
  // events of the setup are cleared afterwards.
  a->process(Node::PF_NODE);
  listener.clear();
  b->setName(str("a"));
  EXPECT_EQ(text(b->getName()), "(dupName 0 a)");
  EXPECT_EQ(m->getBlock(str("b")), nullptr);
  EXPECT_EQ(m->getBlock(dup(0, "a")), b);
  EXPECT_TRUE(listener.events.empty());
  // Renaming a frees "a", but b is not renumbered: names are settled when given, not when a
  // sibling leaves.
  a->setName(str("z"));
  EXPECT_EQ(childNames(*m), (std::vector<std::string>{"(dupName 0 a)", "z"}));
}

TEST_F(NodeTest, RootIsTheNodeWithoutParent) {
  Model* m = Model::create(design, "m");
  Block* b = Block::create(*m, "b");
  Wire* w = Wire::create(*b, "w");
  // The walk goes up through block and model to the design, which has no parent and is its own
  // root.
  EXPECT_EQ(w->getRoot(), &design);
  EXPECT_EQ(design.getRoot(), &design);
  EXPECT_EQ(design.getParent(), nullptr);
  EXPECT_EQ(w->getParent(), b);
}

TEST_F(NodeTest, GetChildWithEmptyNameIsNull) {
  Model::create(design, "m");
  EXPECT_EQ(design.getChild(PureValueRef()), nullptr);
  EXPECT_EQ(design.getChild(str("missing")), nullptr);
  EXPECT_NE(design.getChild(str("m")), nullptr);
}

TEST_F(NodeTest, SetParamStoresReplacesAndErases) {
  Model* m = Model::create(design, "m");
  Block* b = Block::create(*m, "b");
  b->setParam(str("k"), num(1));
  EXPECT_EQ(text(b->getParam(str("k"))), "1");
  b->setParam(str("k"), num(2));
  EXPECT_EQ(text(b->getParam(str("k"))), "2");
  EXPECT_EQ(b->param_size(), 1u);
  // An empty value is the way to remove a parameter; the entry goes away and the count returns to
  // 0.
  b->setParam(str("k"), ValueRefBase<Value>());
  EXPECT_FALSE(b->getParam(str("k")).valid());
  EXPECT_EQ(b->param_size(), 0u);
  EXPECT_FALSE(b->getParam(PureValueRef()).valid());
}

TEST_F(NodeTest, EmptyKeyChangesNothingAndNotifiesNobody) {
  Model* m = Model::create(design, "m");
  Block* b = Block::create(*m, "b");
  b->process(Node::PF_NODE);
  listener.clear();
  // The mark set above survives, as the last check shows: a call with an empty key does not count
  // as a change.
  b->setParam(PureValueRef(), num(1));
  EXPECT_EQ(b->param_size(), 0u);
  EXPECT_TRUE(listener.events.empty());
  EXPECT_EQ(b->getProcessFlags(), Node::PF_NODE);
}

TEST_F(NodeTest, EmptyValueOnAbsentKeyAndUnchangedValueStillNotify) {
  Model* m = Model::create(design, "m");
  Block* b = Block::create(*m, "b");
  b->setParam(str("k"), num(1));

  b->process(Node::PF_NODE);
  listener.clear();
  // Nothing is stored or removed, yet the call counts as a change and the marked block is
  // announced.
  b->setParam(str("absent"), ValueRefBase<Value>());
  EXPECT_EQ(listener.events, (std::vector<std::string>{"unprocessed block b"}));
  EXPECT_EQ(b->param_size(), 1u);

  // The announcement has cleared the mark, so the block must be marked again before another change
  // can be heard.
  b->process(Node::PF_NODE);
  listener.clear();
  b->setParam(str("k"), num(1));
  EXPECT_EQ(listener.events, (std::vector<std::string>{"unprocessed block b"}));
  EXPECT_EQ(b->getProcessFlags(), 0);
}

TEST_F(NodeTest, NodeParamRefCopiesValuesAndRemovesWhenSourceIsAbsent) {
  Model* m = Model::create(design, "m");
  Block* n = Block::create(*m, "n");
  Block* other = Block::create(*m, "other");
  other->setParam(str("k2"), str("v"));

  (*n)[str("k")] = (*other)[str("k2")];
  // The pointers are equal: the assignment passes on the same value object, not a copy of it.
  EXPECT_EQ(n->getParam(str("k")).get_ptr(), other->getParam(str("k2")).get_ptr());
  EXPECT_TRUE((*n)[str("k")].valid());

  (*n)[str("k")] = (*other)[str("none")];
  EXPECT_FALSE((*n)[str("k")].valid());
  EXPECT_EQ(n->param_size(), 0u);

  // Self-assignment keeps the value.
  (*n)[str("k")] = num(5);
  (*n)[str("k")] = (*n)[str("k")];
  EXPECT_EQ(text(n->getParam(str("k"))), "5");
}

TEST_F(NodeTest, NodeParamRefComparesWithKeyConstantsByIdentity) {
  Model* m = Model::create(design, "m");
  Block* b = Block::create(*m, "b");
  (*b)[A_BLOCK_TYPE] = A_MUX_BLOCK;
  EXPECT_TRUE((*b)[A_BLOCK_TYPE] == A_MUX_BLOCK);
  EXPECT_TRUE(A_MUX_BLOCK == (*b)[A_BLOCK_TYPE]);
  EXPECT_FALSE((*b)[A_BLOCK_TYPE] == A_SELECT_BLOCK);
  // A missing parameter equals no key constant, so this comparison needs no check for presence
  // beforehand.
  EXPECT_FALSE((*b)[str("absent")] == A_MUX_BLOCK);
}

TEST_F(NodeTest, NodeParamRefCastsLikeAHandle) {
  Model* m = Model::create(design, "m");
  Block* b = Block::create(*m, "b");
  (*b)[str("n")] = num(3);
  (*b)[str("ref")] = *m;
  EXPECT_EQ(dynamic_ref_cast<ValueRefBase<NumberValue>>((*b)[str("n")])->toInt(), 3);
  EXPECT_FALSE(dynamic_ref_cast<ValueRefBase<StringValue>>((*b)[str("n")]).valid());
  // A number made anew has the same address as the stored one, so equal values of this kind are
  // shared within the context.
  EXPECT_EQ(to_pure((*b)[str("n")]).get_ptr(), num(3).get_ptr());
  // A node value is not pure.
  EXPECT_FALSE(to_pure((*b)[str("ref")]).valid());
  EXPECT_EQ((*b)[str("ref")]->toString(), "[/m]");
  const Block& cb = *b;
  EXPECT_EQ(cb[str("n")].get_ptr(), b->getParam(str("n")).get_ptr());
}

TEST_F(NodeTest, ParamsFromNodeValuesAreFoundAsModelsAndWires) {
  Model* sub = Model::create(design, "sub");
  Model* m = Model::create(design, "m");
  Block* src = Block::create(*m, "src");
  Wire* w = Wire::create(*src, "w");
  Block* b = Block::create(*m, "b");
  (*b)[str("model")] = *sub;
  (*b)[str("in")] = *w;
  (*b)[str("text")] = str("x");

  EXPECT_EQ(getModelFromParam((*b)[str("model")]), sub);
  EXPECT_EQ(getWireFromParam((*b)[str("model")]), nullptr);
  EXPECT_EQ(getWireFromParam((*b)[str("in")]), w);
  EXPECT_EQ(getModelFromParam((*b)[str("text")]), nullptr);
  EXPECT_EQ(getModelFromParam((*b)[str("absent")]), nullptr);

  // Once the model is gone the value is unbound and names no model.
  delete sub;
  // The parameter still holds a valid value after the model's death. Whoever needs the model has
  // to test the returned pointer, since valid() alone does not tell.
  EXPECT_TRUE((*b)[str("model")].valid());
  EXPECT_EQ(getModelFromParam((*b)[str("model")]), nullptr);
}

TEST_F(NodeTest, ParametersIterateInKeyOrder) {
  Model* m = Model::create(design, "m");
  Block* b = Block::create(*m, "b");
  b->setParam(str("zeta"), num(1));
  // The numeric key is set between two strings but comes first, as with child names: order goes by
  // value, not by insertion.
  b->setParam(num(7), num(2));
  b->setParam(str("alpha"), num(3));
  std::vector<std::string> keys;
  for (auto it = b->param_begin(); it != b->param_end(); ++it) {
    auto entry = *it;
    keys.push_back(text(entry.first) + "=" + entry.second->toString());
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"7=2", "alpha=3", "zeta=1"}));

  // Assigning through the iterated handle sets the parameter.
  (*b->param_begin()).second = num(9);
  // The first entry in key order is 7, so that is the parameter the assignment has changed.
  EXPECT_EQ(text(b->getParam(num(7))), "9");

  const Block& cb = *b;
  std::vector<std::string> constKeys;
  for (auto it = cb.param_begin(); it != cb.param_end(); ++it) constKeys.push_back(text(it->first));
  EXPECT_EQ(constKeys, (std::vector<std::string>{"7", "alpha", "zeta"}));
}

// One change, the marks set before it, and what the listener hears.
struct PropagationCase {
  const char* name;
  // Sums of mark bits. Judging by the cases, 1 is cleared by a change to the node itself, 2 by a
  // new child, 4 by a new grandchild or the death of a child, and 8 by a change below the node.
  int designFlags, modelFlags, blockFlags, wireFlags;
  enum Action { SetBlockParam, SetWireParam, AddWire, AddBlock, DeleteBlock, DeleteWire } action;
  // Only the "unprocessed" events, in the order heard: from the changed node upwards.
  std::vector<std::string> expected;
  // The marks left on design, model and block once the change is through. The wire has no entry,
  // as it may have been deleted.
  int designAfter, modelAfter, blockAfter;
};

// GoogleTest finds this by overload and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const PropagationCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter to an existing fixture, so the design and the listener are
// those of NodeTest.
class PropagationTest : public NodeTest, public ::testing::WithParamInterface<PropagationCase> {};

TEST_P(PropagationTest, AnnouncesMarkedNodesAndClearsTheirBits) {
  const PropagationCase& c = GetParam();
  Model* m = Model::create(design, "m");
  Block* b = Block::create(*m, "b");
  // A second block to delete, so that b is still there for the checks at the end.
  Block* victim = Block::create(*m, "victim");
  Wire* w = Wire::create(*b, "w");
  // Marks are set after the whole tree exists, since creating nodes would already clear some of
  // them.
  design.process(c.designFlags);
  m->process(c.modelFlags);
  b->process(c.blockFlags);
  w->process(c.wireFlags);
  listener.clear();

  switch (c.action) {
  case PropagationCase::SetBlockParam: b->setParam(str("k"), num(1)); break;
  case PropagationCase::SetWireParam: w->setParam(str("k"), num(1)); break;
  case PropagationCase::AddWire: Wire::create(*b, "w2"); break;
  case PropagationCase::AddBlock: Block::create(*m, "c"); break;
  case PropagationCase::DeleteBlock: delete victim; break;
  case PropagationCase::DeleteWire: delete w; break;
  }

  // Births and deaths are recorded too; they are left out, as the cases only concern the
  // announcements of marks.
  std::vector<std::string> announced;
  for (const std::string& e : listener.events)
    if (e.rfind("unprocessed", 0) == 0) announced.push_back(e);
  EXPECT_EQ(announced, c.expected);
  EXPECT_EQ(design.getProcessFlags(), c.designAfter);
  EXPECT_EQ(m->getProcessFlags(), c.modelAfter);
  EXPECT_EQ(b->getProcessFlags(), c.blockAfter);
}

// Marks 2, 4 and 8 on block, model and design show the distance: one new wire is a child, a
// grandchild and a deeper change in turn and clears all three. Any mark is enough for an
// announcement, even one the change does not clear: the design with 4 is announced and still has 4
// afterwards. Case names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, PropagationTest,
    ::testing::Values(
        PropagationCase{"BlockParamClearsBlockNode", 0, 0, 1, 0, PropagationCase::SetBlockParam,
                        {"unprocessed block b"}, 0, 0, 0},
        // An unmarked node is passed over; the parent hears the change as 8
        // and keeps its other bits.
        PropagationCase{"UnmarkedBlockNotifiesOnlyParent", 0, 1 | 8, 0, 0, PropagationCase::SetBlockParam,
                        {"unprocessed model m"}, 0, 1, 0},
        PropagationCase{"SubtreeMarkReachesTheDesign", 8, 0, 0, 0, PropagationCase::SetBlockParam,
                        {"unprocessed design root"}, 0, 0, 0},
        PropagationCase{"ChildrenAndGrandchildrenOnWireCreation", 8, 4, 2, 0, PropagationCase::AddWire,
                        {"unprocessed block b", "unprocessed model m", "unprocessed design root"}, 0, 0, 0},
        // Grandchild marks of the design are not touched by a new wire,
        // three levels down.
        PropagationCase{"GrandchildMarkOnlyOneLevelUp", 4, 0, 0, 0, PropagationCase::AddWire,
                        {"unprocessed design root"}, 4, 0, 0},
        PropagationCase{"BlockAdditionClearsModelChildrenAndDesignGrandchildren", 4 | 16, 2 | 16 | 32, 0, 0,
                        PropagationCase::AddBlock, {"unprocessed block c", "unprocessed model m",
                                                    "unprocessed design root"}, 16, 32, 0},
        // Marks on a wire shape the walk but never announce the wire.
        PropagationCase{"WireMarksAreClearedSilently", 0, 0, 0, 1, PropagationCase::SetWireParam, {}, 0, 0, 0},
        PropagationCase{"WireParamReachesBlockAsSubtree", 0, 0, 8 | 1, 0, PropagationCase::SetWireParam,
                        {"unprocessed block b"}, 0, 0, 1},
        PropagationCase{"BlockDeathClearsModelGrandchildren", 0, 4 | 1, 0, 0, PropagationCase::DeleteBlock,
                        {"unprocessed model m"}, 0, 1, 0},
        // A child's death reaches the parent as a change below it: the
        // parent's own children mark stays.
        PropagationCase{"WireDeathReachesBlockAsSubtree", 0, 0, 2 | 8, 0, PropagationCase::DeleteWire,
                        {"unprocessed block b"}, 0, 0, 2}),
    [](const ::testing::TestParamInfo<PropagationCase>& info) { return std::string(info.param.name); });

TEST_F(NodeTest, NextChildMarkAnnouncesOnlyTheFirstNewBlock) {
  Model* m = Model::create(design, "m");
  // The first new block uses up the mark. The second one is born with no mark left on the model,
  // so only its birth is recorded.
  m->process(Node::PF_NEXT_CHILD);
  listener.clear();
  Block* first = Block::create(*m, "first");
  Block::create(*m, "second");
  EXPECT_EQ(listener.events,
            (std::vector<std::string>{"birth first", "unprocessed block first", "birth second"}));
  EXPECT_EQ(m->getProcessFlags(), 0);
  EXPECT_EQ(first->getProcessFlags(), 0);
}

// A pass that re-arms the model whenever it hears of a new block.
class RearmingListener : public RecordingListener {
public:
  // Must be set before the first announcement arrives, as it is used without a check.
  Model* model = nullptr;
  void notifyUnprocessed(Block* block) override {
    RecordingListener::notifyUnprocessed(block);
    // Sets the mark while the change that used it up is still being announced. The final check
    // shows that it is not cleared again on the way out.
    model->process(Node::PF_NEXT_CHILD);
  }
};

TEST_F(NodeTest, RearmedNextChildMarkAnnouncesEveryNewBlock) {
  Model* m = Model::create(design, "m");
  RearmingListener rearming;
  rearming.model = m;
  design.addDesignListener(&rearming);
  m->process(Node::PF_NEXT_CHILD);
  Block::create(*m, "first");
  Block::create(*m, "second");
  std::vector<std::string> blocks;
  for (const std::string& e : rearming.events)
    if (e.rfind("unprocessed block", 0) == 0) blocks.push_back(e);
  EXPECT_EQ(blocks, (std::vector<std::string>{"unprocessed block first", "unprocessed block second"}));
  EXPECT_EQ(m->getProcessFlags(), Node::PF_NEXT_CHILD);
  // The listener is local and dies before the design of the fixture, so it has to be detached
  // here.
  design.removeDesignListener(&rearming);
}

TEST(LegaliseString, ReplacesIllegalCharactersOnly) {
  struct Case {
    std::string in, out;
  };
  // The rows probe the limits of the legal range: '!' and '~' stay, while the space just below and
  // 0x7f just above are replaced. Each illegal byte becomes one underscore, so the length is kept.
  // The last row passes its length explicitly, because a string built from the bare literal would
  // end at the zero byte.
  const Case cases[] = {
      {"a b/c'd\"e", "a_b_c_d_e"},
      {"Legal-Name_1.2!~", "Legal-Name_1.2!~"},
      {"", ""},
      {std::string("tab\there\nnl"), "tab_here_nl"},
      {std::string("\x7f\x80\xff", 3), "___"},
      {std::string("a\0b", 3), "a_b"},
  };
  for (const Case& c : cases) EXPECT_EQ(Node::legaliseString(c.in), c.out) << c.in;
}

} // namespace
