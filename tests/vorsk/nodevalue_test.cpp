// Node values: binding, paths, text form, survival of the node's deletion.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "graph_test_support.h"

using namespace vorsk;
using graph_test::GraphTest;

namespace {

// Each test starts from a design with the model "top" and, inside it, the block "b1". Members are
// initialised in declaration order and each is passed to the next, so they must not be reordered.
class NodeValueTest : public GraphTest {
protected:
  Design design{ctx};
  Model* top = Model::create(design, "top");
  Block* b1 = Block::create(*top, "b1");
};

TEST_F(NodeValueTest, OneBoundValuePerNodeWhileReferenced) {
  ValueRefBase<NodeValue> first = NodeValue::get(b1);
  ValueRefBase<NodeValue> second = b1->value();
  EXPECT_EQ(first.get_ptr(), second.get_ptr());
  EXPECT_EQ(first->getNode(), b1);
  EXPECT_EQ(first->getContext(), nullptr);
  // The two handles make up the whole count, so the node's own link to its value is not counted. A
  // counted link would keep the value alive as long as the node.
  EXPECT_EQ(first->getRefCount(), 2);

  // When the last handle goes the node forgets its value; the next request
  // makes a new, equally bound one.
  first = ValueRefBase<NodeValue>();
  second = ValueRefBase<NodeValue>();
  ValueRefBase<NodeValue> third = b1->value();
  // The new value is checked by its node and its count, not by comparing addresses with the old
  // one, since freed memory may be handed out again at the same address.
  EXPECT_EQ(third->getNode(), b1);
  EXPECT_EQ(third->getRefCount(), 1);
  const Node* constNode = b1;
  EXPECT_EQ(constNode->value().get_ptr(), third.get_ptr());
}

TEST_F(NodeValueTest, PrintsThePathOfTheNode) {
  Wire* w = Wire::create(*b1, "out");
  Block* spaced = Block::create(*top, "with blank");
  // The name is the five characters a]b\c. Quoting it as a string doubles the backslash, and the
  // bracket form then escapes "]" and each backslash again, so one backslash in the name becomes
  // four in the text.
  Block* bracket = Block::create(*top, "a]b\\c");
  Block* numbered = Block::create(*top, num(3));
  Block* tupled = Block::create(*top, pair(str("k"), num(1)));

  EXPECT_EQ(text(b1->value()), "[/top/b1]");
  EXPECT_EQ(text(w->value()), "[/top/b1/out]");
  EXPECT_EQ(text(spaced->value()), "[/top/\"with blank\"]");
  // "]" and the backslash are escaped inside the brackets.
  EXPECT_EQ(text(bracket->value()), "[/top/\"a\\]b\\\\\\\\c\"]");
  EXPECT_EQ(text(numbered->value()), "[/top/3]");
  EXPECT_EQ(text(tupled->value()), "[/top/(k 1)]");
  // The design is the root and adds no name of its own, so its path is empty.
  EXPECT_EQ(text(design.value()), "[]");
  EXPECT_EQ(design.value()->getPath(), "");
}

TEST_F(NodeValueTest, BoundValueFollowsRenames) {
  ValueRefBase<NodeValue> v = b1->value();
  b1->setName(str("renamed"));
  EXPECT_EQ(v->getPath(), "/top/renamed");
  // Renaming a parent shows as well, so the path is worked out from the node's present ancestors
  // and not kept from the time the handle was taken.
  top->setName(str("outer"));
  EXPECT_EQ(v->getPath(), "/outer/renamed");
}

TEST_F(NodeValueTest, ParsesToInternedUnboundValues) {
  ValueRefBase<Value> a = parse("[/top/b1]");
  // Leading blanks are skipped and reading stops after "]". Both texts therefore give one path,
  // and interning makes that one object.
  ValueRefBase<Value> b = parse("  [/top/b1] trailing");
  ASSERT_TRUE(a.valid());
  EXPECT_EQ(a.get_ptr(), b.get_ptr());
  const NodeValue* nv = dynamic_cast<const NodeValue*>(a.get_ptr());
  ASSERT_NE(nv, nullptr);
  EXPECT_EQ(nv->getNode(), nullptr);
  // An unbound value has a context and no node, the reverse of a bound one.
  EXPECT_EQ(nv->getContext(), ctx);
  EXPECT_EQ(nv->getPath(), "/top/b1");
  EXPECT_EQ(NodeValue::get("/top/b1", ctx).get_ptr(), a.get_ptr());
  EXPECT_EQ(text(a), "[/top/b1]");
  // Escapes round-trip.
  EXPECT_EQ(dynamic_cast<const NodeValue*>(parse("[/\"a\\]b\"]").get_ptr())->getPath(), "/\"a]b\"");
}

TEST_F(NodeValueTest, MalformedTextFailsToParse) {
  // In turn: no closing bracket, a backslash before a character that takes no escape, and nothing
  // after the opening bracket.
  for (const char* bad : {"[/top/b1", "[/a\\x]", "["}) {
    std::istringstream is(bad);
    EXPECT_FALSE(Value::parse(is, ctx).valid()) << bad;
    EXPECT_TRUE(is.fail()) << bad;
  }
}

TEST_F(NodeValueTest, ResolvesPathsAgainstTheDesign) {
  Wire* w = Wire::create(*b1, "out");
  Block* tupled = Block::create(*top, pair(str("k"), num(1)));
  struct Case {
    const char* path;
    const Node* node;  // null: does not resolve
  };
  // Blanks around slashes and names are skipped, so " / top / b1 " reaches b1. A leftover word, a
  // trailing slash, a step below a wire and a bracketed name find no node.
  const Case cases[] = {
      {"", &design},         {"/top", top},        {"/top/b1", b1},       {"/top/b1/out", w},
      {" / top / b1 ", b1},  {"/top/(k 1)", tupled}, {"/missing", nullptr}, {"/top/b1/out/deeper", nullptr},
      {"/top junk", nullptr}, {"/top/", nullptr},   {"/[/x]", nullptr},
  };
  for (const Case& c : cases) {
    ValueRefBase<Value> resolved = NodeValue::get(c.path, ctx)->resolve(&design);
    if (!c.node) {
      EXPECT_FALSE(resolved.valid()) << c.path;
      continue;
    }
    ASSERT_TRUE(resolved.valid()) << c.path;
    EXPECT_EQ(static_cast<const NodeValue*>(resolved.get_ptr())->getNode(), c.node) << c.path;
    // Resolving hands out the node's own bound value, the one value() returns, and not an equal
    // copy.
    EXPECT_EQ(resolved.get_ptr(), c.node->value().get_ptr()) << c.path;
  }
  // The text [] names the design itself.
  EXPECT_EQ(parse("[]")->resolve(&design).get_ptr(), design.value().get_ptr());
  // A bound value resolves to itself.
  ValueRefBase<NodeValue> bound = b1->value();
  EXPECT_EQ(bound->resolve(&design).get_ptr(), bound.get_ptr());
}

TEST_F(NodeValueTest, SurvivesItsNodeAndResolvesByTheLastPath) {
  Block* holder = Block::create(*top, "holder");
  (*holder)[str("ref")] = *b1;
  ValueRefBase<Value> held = holder->getParam(str("ref"));
  // Deletion unbinds the held value but leaves the object to its handles. It keeps the last path
  // as text and has neither node nor context, unlike a parsed value, which has a context.
  delete b1;

  const NodeValue* nv = dynamic_cast<const NodeValue*>(held.get_ptr());
  ASSERT_NE(nv, nullptr);
  EXPECT_EQ(nv->getNode(), nullptr);
  EXPECT_EQ(nv->getContext(), nullptr);
  EXPECT_EQ(text(held), "[/top/b1]");
  // The path names nothing at this point, so resolving fails until a node with that name exists
  // again.
  EXPECT_FALSE(held->resolve(&design).valid());

  // A new node under the old path is found by it.
  Block* again = Block::create(*top, "b1");
  ValueRefBase<Value> resolved = held->resolve(&design);
  ASSERT_TRUE(resolved.valid());
  EXPECT_EQ(static_cast<const NodeValue*>(resolved.get_ptr())->getNode(), again);
  EXPECT_EQ(text(holder->getParam(str("ref"))), "[/top/b1]");
}

TEST_F(NodeValueTest, TuplesHoldingNodeValuesAreImpureAndResolveElementwise) {
  ValueRefBase<TupleValue> tuple = TupleValue::get(str("x"), NodeValue::get("/top/b1", ctx), ctx);
  ASSERT_TRUE(tuple.valid());
  EXPECT_FALSE(PureValueRef(ValueRefBase<Value>(tuple)).valid());
  EXPECT_FALSE(PureValueRef(ValueRefBase<Value>(b1->value())).valid());
  ValueRefBase<Value> resolved = tuple->resolve(&design);
  ASSERT_TRUE(resolved.valid());
  EXPECT_EQ(text(resolved), "(x [/top/b1])");
  // Bound and unbound values print alike, so the text cannot show that the element was resolved.
  // The pointer comparison does.
  EXPECT_EQ(static_cast<const TupleValue*>(resolved.get_ptr())->at(1).get_ptr(), b1->value().get_ptr());
}

TEST_F(NodeValueTest, UnboundValuesOrderByPathAndSortFirstAmongKinds) {
  ValueRefBase<Value> a = NodeValue::get("/a", ctx);
  ValueRefBase<Value> b = NodeValue::get("/b", ctx);
  DeepValueCmp cmp;
  EXPECT_TRUE(cmp(a, b));
  EXPECT_FALSE(cmp(b, a));
  // A value must not sort before itself, or the comparison could not serve as the order of a
  // sorted container.
  EXPECT_FALSE(cmp(a, a));
  EXPECT_TRUE(cmp(a, ValueRefBase<Value>(num(0))));
}

} // namespace
