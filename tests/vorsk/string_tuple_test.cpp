/*
 * Checks how string and tuple values are created, printed, parsed, ordered and iterated. Most
 * checks lean on interning: within the fixture's context equal content is one object, so comparing
 * get_ptr() is a full test of equality, and a text round trip has to lead back to the very same
 * pointer. Tuples come in two kinds, chosen by their elements: the pure kind when the elements are
 * pure at every depth, the general kind otherwise. Parse failures show as an empty reference, and
 * some also print an error to stderr, which is captured where it matters.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit_test_support.h"
#include "vorsk/corevalues.h"

namespace {

using namespace vorsk;
using vorsk_test::ImpureTestValue;
using vorsk_test::KitTest;

// The cases that print bare start with a letter and go on with letters, digits or underscores. A
// leading digit or underscore, a blank or a byte above 127 brings quotes. Inside the quotes the
// quote and the backslash are escaped, while the tab and the high bytes stand as they are.
TEST_F(KitTest, StringTextIsBareForIdentifiersAndQuotedOtherwise) {
  struct Case {
    std::string text;
    std::string printed;
  } cases[] = {
      {"abc", "abc"},
      {"A_1_b", "A_1_b"},
      {"with blank", "\"with blank\""},
      {"1abc", "\"1abc\""},
      {"_x", "\"_x\""},
      {"", "\"\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"  two leading blanks", "\"  two leading blanks\""},
      {"tab\tin", "\"tab\tin\""},
      {"trailing ", "\"trailing \""},
  };
  for (const Case& c : cases) {
    ValueRefBase<StringValue> s = StringValue::get(c.text, ctx);
    EXPECT_EQ(s->toString(), c.printed) << c.text;
    EXPECT_EQ(s->getString(), c.text);
    // The text form reads back to the very same value, leading blanks
    // included.
    EXPECT_EQ(parse(c.printed).get_ptr(), s.get_ptr()) << c.printed;
  }
}

TEST_F(KitTest, StringParseFailures) {
  // In turn: no closing quote, an unknown escape, and input that ends right after a backslash.
  for (const char* bad : {"\"unterminated", "\"bad \\q escape\"", "\"ends \\"}) {
    // Parsing goes through a stream here, and not through the fixture's parse(), so that the fail
    // state can be checked as well as the empty result.
    std::istringstream is(bad);
    EXPECT_FALSE(Value::parse(is, ctx).valid()) << bad;
    EXPECT_TRUE(is.fail()) << bad;
  }
}

TEST_F(KitTest, StringOrderIsByteWiseUnsigned) {
  DeepValueCmp less;
  EXPECT_TRUE(less(StringValue::get("Z", ctx), StringValue::get("a", ctx)));
  // A string that is the beginning of another comes before it, even when the next byte is 0x80,
  // which would be negative as a signed char.
  EXPECT_TRUE(less(StringValue::get("a", ctx), StringValue::get("a\x80", ctx)));
  EXPECT_TRUE(less(StringValue::get("z", ctx), StringValue::get("\xc3\xa9", ctx)));  // high bytes last
  EXPECT_TRUE(less(StringValue::get("", ctx), StringValue::get("a", ctx)));
}

TEST_F(KitTest, TupleKindFollowsThePurityOfItsElements) {
  ValueRefBase<Value> a = StringValue::get("a", ctx);
  ValueRefBase<Value> one = NumberValue::get(1, ctx);
  ValueRefBase<Value> node = ImpureTestValue::get(1, ctx);

  ValueRefBase<TupleValue> pure = TupleValue::get(a, one, ctx);
  // The references all have the static type TupleValue, so typeid on the object itself is needed
  // to tell which kind get() made.
  EXPECT_EQ(typeid(*pure.get_ptr()), typeid(PureTupleValue));
  ValueRefBase<TupleValue> nested = TupleValue::get(a, pure, ctx);
  EXPECT_EQ(typeid(*nested.get_ptr()), typeid(PureTupleValue));
  ValueRefBase<TupleValue> impure = TupleValue::get(a, node, ctx);
  EXPECT_EQ(typeid(*impure.get_ptr()), typeid(TupleValue));
  // Impurity at any depth.
  ValueRefBase<TupleValue> deep = TupleValue::get(one, impure, ctx);
  EXPECT_EQ(typeid(*deep.get_ptr()), typeid(TupleValue));
  // Turning an impure value into a pure reference gives an empty reference and no error.
  EXPECT_FALSE(PureValueRef(ValueRefBase<Value>(deep)).valid());

  // An empty element makes the general factory return an empty reference. PureTupleValue::get
  // accepts such elements, as the test on empty elements shows.
  EXPECT_FALSE(TupleValue::get(a, ValueRefBase<Value>(), one, ctx).valid());
  EXPECT_EQ(TupleValue::get(ctx).get_ptr(), PureTupleValue::get(ctx).get_ptr());
  EXPECT_EQ(TupleValue::get(ctx).get_ptr(), parse("()").get_ptr());

  // Equal content, same object; the const form too.
  EXPECT_EQ(TupleValue::get(TupleValue::Elements{a, one}, ctx).get_ptr(), pure.get_ptr());
  std::vector<ValueRefBase<const Value>> constElements{a, one};
  EXPECT_EQ(TupleValue::get(constElements, ctx).get_ptr(), pure.get_ptr());
  EXPECT_EQ(PureTupleValue::get(PureValueRef(a), PureValueRef(one), ctx).get_ptr(), pure.get_ptr());
  EXPECT_EQ(parse("(a 1)").get_ptr(), pure.get_ptr());
  EXPECT_EQ(TupleValue::get(a, one, a, one, a, ctx)->toString(), "(a 1 a 1 a)");
}

TEST_F(KitTest, TupleTextCompressesRunsOfFourOrMore) {
  ValueRefBase<Value> one = NumberValue::get(1, ctx);
  ValueRefBase<Value> two = NumberValue::get(2, ctx);
  ValueRefBase<Value> three = NumberValue::get(3, ctx);
  // The number after ^ is the length of the whole run and not the extra repeats: "2 ^4" stands for
  // four elements, so this tuple has 1 + 4 + 1 = 6.
  EXPECT_EQ(TupleValue::get(TupleValue::Elements{one, two, two, two, two, three}, ctx)->toString(), "(1 2 ^4 3)");
  ValueRefBase<Value> a = StringValue::get("a", ctx);
  EXPECT_EQ(TupleValue::get(TupleValue::Elements{a, a, a}, ctx)->toString(), "(a a a)");
  EXPECT_EQ(TupleValue::get(TupleValue::Elements{a, a}, ctx)->toString(), "(a a)");
  EXPECT_EQ(TupleValue::get(TupleValue::Elements{a, a, a, a}, ctx)->toString(), "(a ^4)");
  EXPECT_EQ(TupleValue::get(TupleValue::Elements(10, a), ctx)->toString(), "(a ^10)");
  // Runs are counted afresh after a different element, so the first a does not join the four at
  // the end.
  EXPECT_EQ(TupleValue::get(TupleValue::Elements{a, one, one, one, one, one, a, a, a, a}, ctx)->toString(), "(a 1 ^5 a ^4)");
}

TEST_F(KitTest, TupleParsing) {
  // The size is the count after expansion. A run may be written for fewer than four elements, but
  // "^ 3" is printed in full. No blank is needed between elements: "1a" reads as 1 and a. The
  // hexadecimal -0x1.8p+1 is -1.5 * 2 = -3. The failing inputs have a count of zero, below zero,
  // not numeric or too large, no element before the ^, or no proper closing bracket.
  struct Case {
    const char* input;
    const char* printed;  // nullptr: parse fails
    std::size_t size;
  } cases[] = {
      {"(a b b b b c)", "(a b ^4 c)", 6},
      {"(1 2 ^4 3)", "(1 2 ^4 3)", 6},
      {"( a  ^ 3 )", "(a a a)", 3},
      {"(a ^1)", "(a)", 1},
      {"(1a)", "(1 a)", 2},
      {"((a) (1 (2 \"x y\")) ())", "((a) (1 (2 \"x y\")) ())", 3},
      {"()", "()", 0},
      {"(-0x1.8p+1 +inf)", "(-3 +inf)", 2},
      {"(a ^0)", nullptr, 0},
      {"(a ^-2)", nullptr, 0},
      {"(^2)", nullptr, 0},
      {"(a ^x)", nullptr, 0},
      {"(a b", nullptr, 0},
      {"(a ]", nullptr, 0},
      {"(a ^99999999999999999999999)", nullptr, 0},
  };
  for (const Case& c : cases) {
    ValueRefBase<Value> v = parse(c.input);
    if (!c.printed) {
      EXPECT_FALSE(v.valid()) << c.input;
      continue;
    }
    ASSERT_TRUE(v.valid()) << c.input;
    EXPECT_EQ(v->toString(), c.printed) << c.input;
    EXPECT_EQ(static_ref_cast<ValueRefBase<TupleValue>>(v)->size(), c.size) << c.input;
  }
}

TEST_F(KitTest, TupleParsingBoundsRepeatCountsAndNesting) {
  ::testing::internal::CaptureStderr();
  std::string huge = "(a ^" + std::to_string(TupleValue::kMaxParsedElements + 1) + ")";
  EXPECT_FALSE(parse(huge).valid());
  // One bracket more than allowed, opened and closed evenly, so that the depth is the only thing
  // wrong with the text.
  std::string deep(TupleValue::kMaxParseDepth + 1, '(');
  deep += std::string(TupleValue::kMaxParseDepth + 1, ')');
  EXPECT_FALSE(parse(deep).valid());
  // One capture covers both failures. It ends here, before the inputs at the limits are parsed.
  std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("VORSK Error: VALUE_TUPLE_REPEAT_OUT_OF_RANGE:"), std::string::npos) << printed;
  EXPECT_NE(printed.find("VORSK Error: VALUE_TUPLE_NESTING_TOO_DEEP:"), std::string::npos) << printed;
  // Right at the limits both are accepted.
  std::string limit = "(a ^" + std::to_string(TupleValue::kMaxParsedElements) + ")";
  ValueRefBase<Value> big = parse(limit);
  ASSERT_TRUE(big.valid());
  EXPECT_EQ(static_ref_cast<ValueRefBase<TupleValue>>(big)->size(),
            static_cast<std::size_t>(TupleValue::kMaxParsedElements));
  std::string nested(TupleValue::kMaxParseDepth, '(');
  nested += std::string(TupleValue::kMaxParseDepth, ')');
  EXPECT_TRUE(parse(nested).valid());
}

TEST_F(KitTest, EmptyElementsOfPureTuplesRoundTrip) {
  PureValueRef a = StringValue::get("a", ctx);
  ValueRefBase<PureTupleValue> withHole = PureTupleValue::get(a, PureValueRef(), ctx);
  ASSERT_TRUE(withHole.valid());
  EXPECT_EQ(withHole->size(), 2u);
  EXPECT_EQ(withHole->toString(), "(a *INVALID*)");
  EXPECT_EQ(parse("(a *INVALID*)").get_ptr(), withHole.get_ptr());
  ValueRefBase<PureTupleValue> holes = PureTupleValue::get({PureValueRef(), PureValueRef(), PureValueRef(),
                                                            PureValueRef()}, ctx);
  EXPECT_EQ(holes->toString(), "(*INVALID* ^4)");
  EXPECT_EQ(parse("(*INVALID* ^4)").get_ptr(), holes.get_ptr());
  // The marker has to match as a whole word: a longer or a shorter one does not parse.
  EXPECT_FALSE(parse("(*INVALIDX)").valid());
  EXPECT_FALSE(parse("(*)").valid());
  // An empty element and a position past the end look the same through maybeAt, so size() is
  // needed to tell them apart.
  EXPECT_FALSE(withHole->maybeAt(1).valid());
  // The qualified name calls the base class version, which has to agree with the one of the pure
  // tuple.
  EXPECT_FALSE(withHole->TupleValue::maybeAt(1).valid());
}

TEST_F(KitTest, TupleOrderings) {
  DeepValueCmp less;
  EXPECT_TRUE(less(parse("(a z)"), parse("(b)")));  // the first position decides before the size
  EXPECT_TRUE(less(parse("(a)"), parse("(a b)")));  // then the size
  EXPECT_TRUE(less(parse("(1 a)"), parse("(1 b)")));
  // The second positions, x against 0, would decide the other way round, so this also shows that
  // they are not consulted once the first ones differ.
  EXPECT_TRUE(less(parse("(1 x)"), parse("(a 0)")));  // number before string
  PureValueRef a = StringValue::get("a", ctx);
  ValueRefBase<Value> hole = PureTupleValue::get(PureValueRef(), a, ctx);
  ValueRefBase<Value> full = PureTupleValue::get(a, a, ctx);
  EXPECT_TRUE(less(hole, full));  // an empty element comes first
  EXPECT_FALSE(less(full, hole));
  // Interning tells tuples of the same content apart from different ones.
  EXPECT_NE(parse("(a 1)").get_ptr(), parse("(1 a)").get_ptr());
  EXPECT_EQ(parse("((a))").get_ptr(), parse(" ( ( a ) ) ").get_ptr());
}

TEST_F(KitTest, TupleAccessAndIteration) {
  ValueRefBase<Value> v = parse("(x 2 (y))");
  ValueRefBase<PureTupleValue> pure = static_ref_cast<ValueRefBase<PureTupleValue>>(v);
  EXPECT_EQ(pure->at(0).get_ptr(), StringValue::get("x", ctx).get_ptr());
  EXPECT_THROW(pure->at(3), std::out_of_range);
  EXPECT_FALSE(pure->maybeAt(3).valid());
  EXPECT_EQ(pure->maybeAt(1)->toString(), "2");
  ValueRefBase<TupleValue> tuple = pure;
  EXPECT_THROW(tuple->at(3), std::out_of_range);
  EXPECT_EQ(tuple->at(2)->toString(), "(y)");
  std::string seen;
  for (PureValueRef element : *pure) seen += element->toString() + ";";
  EXPECT_EQ(seen, "x;2;(y);");
  seen.clear();
  const TupleValue& constTuple = *tuple;
  for (ValueRefBase<const Value> element : constTuple) seen += element->toString() + ";";
  EXPECT_EQ(seen, "x;2;(y);");
  // A pure tuple resolves to itself.
  EXPECT_EQ(tuple->resolve(nullptr).get_ptr(), tuple.get_ptr());
}

TEST_F(KitTest, PureTupleFromAMapHoldsKeyValuePairsInMapOrder) {
  std::map<PureValueRef, PureValueRef> entries;
  PureValueRef k1 = StringValue::get("k1", ctx);
  PureValueRef k2 = StringValue::get("k2", ctx);
  entries[k1] = NumberValue::get(1, ctx);
  entries[k2] = StringValue::get("v", ctx);
  ValueRefBase<PureTupleValue> t = PureTupleValue::get(entries, ctx);
  ASSERT_EQ(t->size(), 2u);
  // The expected text is built by walking the same map, so the test does not depend on which of
  // the two keys the map puts first.
  std::string expected = "(";
  bool first = true;
  for (const auto& [key, value] : entries) {
    if (!first) expected += " ";
    first = false;
    expected += "(" + key->toString() + " " + value->toString() + ")";
  }
  expected += ")";
  EXPECT_EQ(t->toString(), expected);
}

} // namespace
