/*
 * Checks how values are shared, counted and freed through their handles, and how they are ordered,
 * parsed and printed. Most tests take the context of KitTest, where equal values are one object
 * for as long as a handle holds it. The handle tests that need a value outside any context use
 * LooseValue. The text tests drive the stream helpers directly and also check what is left in the
 * stream, since values are read one after another from the same stream. The parse functions are
 * registered without naming a context, so the last test has to put back what it changes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "kit_test_support.h"
#include "vorsk/context_impl.h"
#include "vorsk/corevalues.h"
#include "vorsk/value.h"

namespace {

using namespace vorsk;
using vorsk_test::ImpureTestValue;
using vorsk_test::KitTest;

TEST_F(KitTest, EqualValuesAreOneObjectWhileAHandleLives) {
  internal::ContextImpl* impl = ctx->getImpl();
  // The context may already hold values of its own, so the counts below are relative to this one.
  std::size_t before = impl->internedCount();
  ValueRefBase<StringValue> a = StringValue::get("shared", ctx);
  ValueRefBase<StringValue> b = StringValue::get("shared", ctx);
  EXPECT_EQ(a.get_ptr(), b.get_ptr());
  EXPECT_EQ(a->getRefCount(), 2);
  EXPECT_EQ(impl->internedCount(), before + 1);
  // A raw pointer counts no reference, so it does not keep the value interned once both handles
  // are gone.
  const Value* first = a.get_ptr();
  a = ValueRefBase<StringValue>();
  EXPECT_EQ(b->getRefCount(), 1);
  b = ValueRefBase<StringValue>();
  EXPECT_EQ(impl->internedCount(), before);
  EXPECT_FALSE(impl->isInterned(first));
  // Made anew after the last handle went.
  ValueRefBase<StringValue> c = StringValue::get("shared", ctx);
  EXPECT_EQ(c->getRefCount(), 1);
  EXPECT_TRUE(impl->isInterned(c.get_ptr()));
  EXPECT_EQ(impl->internedCount(), before + 1);
}

TEST_F(KitTest, HandlesCountCopiesMovesSwapsAndSelfAssignment) {
  ValueRefBase<Value> a = NumberValue::get(7, ctx);
  ValueRefBase<Value> b = StringValue::get("x", ctx);
  const Value* seven = a.get_ptr();
  const Value* x = b.get_ptr();
  {
    ValueRefBase<Value> copy(a);
    EXPECT_EQ(seven->getRefCount(), 2);
    // A move hands the reference over without counting: a and moved hold the value, and copy is
    // left empty.
    ValueRefBase<Value> moved(std::move(copy));
    EXPECT_FALSE(copy.valid());
    EXPECT_EQ(seven->getRefCount(), 2);
  }
  EXPECT_EQ(seven->getRefCount(), 1);
  // Swapping exchanges the pointers only, so both counts stay at 1.
  a.swap(b);
  EXPECT_EQ(a.get_ptr(), x);
  EXPECT_EQ(seven->getRefCount(), 1);
  ValueRefBase<Value>& alias = a;
  // The count is 1 here, so an assignment that released the old value before it took the new one
  // would free the value it is about to hold.
  a = alias;
  EXPECT_EQ(x->getRefCount(), 1);
  EXPECT_TRUE(a.valid());
  // A handle to const is a further owner with a reference of its own, and it compares equal by the
  // object it holds.
  ValueRefBase<const Value> constRef = a;
  EXPECT_EQ(x->getRefCount(), 2);
  EXPECT_TRUE(constRef == a);
  EXPECT_FALSE(constRef == b);
}

// A value outside any context, made by hand so that its count can be wrong.
class LooseValue : public PureValue {
public:
  // Shared by the whole process, so a test compares it with the number it saw at its start.
  static inline int sDestroyed = 0;
  LooseValue() : PureValue(nullptr) {}
  ~LooseValue() override { ++sDestroyed; }
  const ValueMetaData& getMetaData() const override { return StringValue::sMetaData; }
  bool deepBefore(const Value*) const override { return false; }
  void print(std::ostream& os) const override { os << "loose"; }
  bool before(const Value*) const override { return false; }
  Value* createOnHeap() override { return new LooseValue(); }
};

TEST(ValueRefDeathTest, ReleasingAReferenceThatWasNeverCountedIsARestriction) {
  // This style runs the test binary again for the child process instead of only forking. The bytes
  // of the pointer are copied into an empty handle, so the count is still 0 when the handle is
  // destroyed and the release trips the check. The pattern is anchored at its start, so any output
  // before the message fails the test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Static, so still reachable when the restriction ends the process
        // (a leak checker would otherwise add its report to the output).
        static Value* loose = new LooseValue();
        ValueRefBase<Value> forged;  // holds the value without having counted it
        std::memcpy(static_cast<void*>(&forged), &loose, sizeof loose);
      },
      ::testing::ExitedWithCode(1),
      "^VORSK restriction: 'mRefCount > 0'\\.  in void vorsk::Value::dropReference\\(\\) const at "
      "src/vorsk/value\\.cpp:[0-9]+\\.$");
}

TEST(ValueRef, ValueWithoutContextIsFreedByItsLastHandle) {
  Value* loose = new LooseValue();
  int destroyed = LooseValue::sDestroyed;
  {
    // Wrapping the raw pointer counts a reference, and the copy counts a second one. Giving up the
    // first handle therefore destroys nothing; the end of the block, where b goes, does.
    ValueRefBase<Value> a(FromPtr<Value>{loose});
    ValueRefBase<Value> b = a;
    EXPECT_EQ(loose->getRefCount(), 2);
    a = ValueRefBase<Value>();
    EXPECT_EQ(LooseValue::sDestroyed, destroyed);
  }
  EXPECT_EQ(LooseValue::sDestroyed, destroyed + 1);
}

TEST_F(KitTest, PureValueRefHoldsOnlyPureValues) {
  ValueRefBase<Value> impure = ImpureTestValue::get(1, ctx);
  ValueRefBase<Value> str = StringValue::get("name", ctx);
  // Purity reaches into the members: one impure element makes the whole tuple impure. A
  // PureValueRef made from such a value is simply empty, so the caller has to test it with valid.
  ValueRefBase<Value> impureTuple = TupleValue::get(str, impure, ctx);
  ValueRefBase<Value> pureTuple = TupleValue::get(str, NumberValue::get(1, ctx), ctx);

  EXPECT_FALSE(PureValueRef(impure).valid());
  EXPECT_FALSE(PureValueRef(impureTuple).valid());
  EXPECT_EQ(PureValueRef(str).get_ptr(), str.get_ptr());
  EXPECT_EQ(PureValueRef(pureTuple).get_ptr(), pureTuple.get_ptr());
  // Starting from a raw pointer does not bypass the check.
  EXPECT_FALSE(PureValueRef(FromPtr<Value>(impure.get_ptr())).valid());

  // Pure by type: no check needed, same object.
  ValueRefBase<StringValue> typed = StringValue::get("name", ctx);
  int count = str->getRefCount();
  PureValueRef fromTyped = typed;
  EXPECT_TRUE(fromTyped == str);
  // The conversion shares the interned object and adds exactly one reference.
  EXPECT_EQ(str->getRefCount(), count + 1);

  EXPECT_FALSE(to_pure(ValueRefBase<const Value>(impure)).valid());
  EXPECT_TRUE(to_pure(ValueRefBase<const Value>(str)).valid());
}

TEST_F(KitTest, CastsBetweenHandles) {
  ValueRefBase<Value> number = NumberValue::get(3, ctx);
  ValueRefBase<Value> tuple = parse("(a 1)");
  ValueRefBase<Value> empty;

  // A static cast needs a handle that holds something; the death test below shows what an empty
  // one does. A dynamic cast accepts an empty handle, and it answers a wrong kind with an empty
  // handle too.
  EXPECT_EQ(static_ref_cast<ValueRefBase<NumberValue>>(number)->toInt(), 3);
  EXPECT_TRUE(static_ref_cast<ValueRefBase<TupleValue>>(tuple).valid());
  EXPECT_TRUE(static_ref_cast<ValueRefBase<PureTupleValue>>(tuple).valid());
  EXPECT_EQ(static_ref_cast<PureValueRef>(tuple).get_ptr(), tuple.get_ptr());

  EXPECT_FALSE(dynamic_ref_cast<ValueRefBase<StringValue>>(number).valid());
  EXPECT_FALSE(dynamic_ref_cast<ValueRefBase<NumberValue>>(empty).valid());
  EXPECT_TRUE(dynamic_ref_cast<ValueRefBase<NumberValue>>(number).valid());
  ValueRefBase<const Value> constNumber = number;
  ValueRefBase<const NumberValue> constCast = dynamic_ref_cast<ValueRefBase<const NumberValue>>(constNumber);
  EXPECT_EQ(constCast.get_ptr(), number.get_ptr());
  PureValueRef pure = tuple;
  EXPECT_TRUE(dynamic_ref_cast<ValueRefBase<TupleValue>>(pure).valid());
  EXPECT_FALSE(dynamic_ref_cast<ValueRefBase<StringValue>>(pure).valid());
}

TEST(ValueRefDeathTest, StaticCastOfAnEmptyHandleIsARestriction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(static_ref_cast<PureValueRef>(ValueRefBase<Value>()), ::testing::ExitedWithCode(1),
              "^VORSK restriction: 'p\\.get_ptr\\(\\)'");
}

TEST_F(KitTest, DeepValueCmpOrdersKindsByClassNameAndSameObjectsAsEqual) {
  // node-like < number < pure tuple < string < impure tuple
  ValueRefBase<Value> ordered[] = {
      ImpureTestValue::get(5, ctx),
      NumberValue::get(100, ctx),
      parse("(z)"),
      StringValue::get("a", ctx),
      TupleValue::get(ImpureTestValue::get(1, ctx), ctx),
  };
  // Across kinds the content does not count: the number 100 stands before the tuple and the string
  // whatever they hold. Each pair is checked in both directions, as a sorted container needs a
  // strict order.
  DeepValueCmp less;
  for (std::size_t i = 0; i < std::size(ordered); ++i) {
    EXPECT_FALSE(less(ordered[i], ordered[i])) << i;
    ValueRefBase<Value> same = ordered[i];
    EXPECT_FALSE(less(ordered[i], same)) << i;
    for (std::size_t j = i + 1; j < std::size(ordered); ++j) {
      EXPECT_TRUE(less(ordered[i], ordered[j])) << i << " " << j;
      EXPECT_FALSE(less(ordered[j], ordered[i])) << i << " " << j;
    }
  }
  // Two empty handles count as equal and may be compared.
  EXPECT_FALSE(less(ValueRefBase<Value>(), ValueRefBase<Value>()));
}

TEST_F(KitTest, DeepValueCmpWithinKindsComparesContent) {
  DeepValueCmp less;
  EXPECT_TRUE(less(parse("-5"), parse("2")));
  EXPECT_TRUE(less(parse("abc"), parse("abd")));
  EXPECT_TRUE(less(parse("ab"), parse("abc")));
  // Tuples decide at the first differing element, by content; then by size.
  EXPECT_TRUE(less(parse("(1 b)"), parse("(2 a)")));
  EXPECT_TRUE(less(parse("(1 (a 2))"), parse("(1 (a 3))")));
  EXPECT_TRUE(less(parse("(1 2)"), parse("(1 2 0)")));
  // The first elements decide before the size does: 9 is greater than 1, so the shorter tuple is
  // not the lesser one.
  EXPECT_FALSE(less(parse("(9)"), parse("(1 2)")));
  // A std::map keyed with it iterates in content order.
  std::map<ValueRefBase<Value>, int, DeepValueCmp> byContent;
  // Numbers are ordered by value, so 2 comes before 10, where their texts would sort the other way
  // round.
  for (const char* t : {"zeta", "alpha", "10", "2", "(b)", "(a c)"}) byContent[parse(t)] = 0;
  std::string order;
  for (const auto& [key, unused] : byContent) order += text(key) + ";";
  EXPECT_EQ(order, "2;10;(a c);(b);alpha;zeta;");
}

TEST_F(KitTest, ParseDispatchesOnTheFirstNonBlankCharacter) {
  EXPECT_EQ(roundTrip("   42"), "42");
  EXPECT_EQ(roundTrip("\t\n abc def"), "abc");
  EXPECT_EQ(roundTrip(" \"quoted text\" rest"), "\"quoted text\"");
  EXPECT_EQ(roundTrip("(x)"), "(x)");
  EXPECT_EQ(roundTrip("-1"), "-1");

  // None of these begins with a character that starts a value. A lone point or underscore does not
  // count as the start of a number or a name.
  for (const char* bad : {"", "   ", "  ]x", " *", "_a", "#1", ".5", ")"}) {
    std::istringstream is(bad);
    ValueRefBase<Value> v = Value::parse(is, ctx);
    EXPECT_FALSE(v.valid()) << bad;
    EXPECT_TRUE(is.fail()) << bad;
    // Only the leading blanks are consumed.
    is.clear();
    // Reads the characters straight from the buffer without skipping blanks, so the comparison is
    // exact.
    std::string rest((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
    std::string expected(bad);
    // For input of blanks only, find_first_not_of returns npos and the whole text is expected to
    // be consumed.
    expected.erase(0, expected.find_first_not_of(' ') == std::string::npos ? expected.size()
                                                                              : expected.find_first_not_of(' '));
    EXPECT_EQ(rest, expected) << bad;
  }
}

TEST_F(KitTest, ParseLeavesTheRestOfTheStreamForTheNextValue) {
  std::istringstream is("abc 12 (x y) \"q\"");
  std::string seen;
  // The end of the input gives an invalid value, which ends the loop.
  while (true) {
    ValueRefBase<Value> v = Value::parse(is, ctx);
    if (!v.valid()) break;
    seen += text(v) + "|";
  }
  // The quoted q is printed without quotes because it reads back as a plain name; the text with a
  // blank in the test above keeps them.
  EXPECT_EQ(seen, "abc|12|(x y)|q|");
}

TEST(ValueText, DelimitedTextEscapesTheDelimiterAndBackslash) {
  std::ostringstream os;
  // Writes the closing delimiter but not the opening one, so the caller has to put that out first.
  os << ReadWriteWithDelim('"', std::string("a\"b"));
  EXPECT_EQ(os.str(), "a\\\"b\"");
  std::ostringstream both;
  // Only the delimiter in use is escaped: with a square bracket as delimiter, the double quote
  // stays as it is.
  both << ReadWriteWithDelim(']', std::string("x]\\y\""));
  EXPECT_EQ(both.str(), "x\\]\\\\y\"]");

  struct Case {
    const char* input;
    char delimiter;
    bool ok;
    const char* text;
    const char* rest;
  } cases[] = {
      {"a\\\"b\" tail", '"', true, "a\"b", " tail"},
      {"x\\]\\\\y]", ']', true, "x]\\y", ""},
      {"  lead\"", '"', true, "  lead", ""},
      {"\"", '"', true, "", ""},
      {"a\\qb\"", '"', false, "", ""},
      {"no end", '"', false, "", ""},
      {"ends in backslash\\", '"', false, "", ""},
  };
  for (const Case& c : cases) {
    std::istringstream is(c.input);
    // The target is to be set only after the closing delimiter was found. An unknown escape such
    // as \q, a missing end or a final backslash fails the stream and leaves the old text in place.
    std::string target = "unchanged";
    is >> ReadWriteWithDelim(c.delimiter, &target);
    EXPECT_EQ(!is.fail(), c.ok) << c.input;
    if (c.ok) {
      EXPECT_EQ(target, c.text) << c.input;
      std::string rest((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
      EXPECT_EQ(rest, c.rest) << c.input;
    } else {
      EXPECT_EQ(target, "unchanged") << c.input;
    }
  }
}

TEST(ValueText, LiteralsAndIdentifiers) {
  {
    std::istringstream is("   (rest");
    // Skips the blanks, then takes just the literal, so the next character read is the r.
    readLiteral(is, "(");
    EXPECT_FALSE(is.fail());
    EXPECT_EQ(is.get(), 'r');
  }
  {
    std::istringstream is(" *INVALX");
    readLiteral(is, "*INVALID*");
    EXPECT_TRUE(is.fail());
  }
  {
    std::istringstream is("   ");
    // Even an empty literal skips blanks first, and running into the end there counts as a
    // failure.
    readLiteral(is, "");
    EXPECT_TRUE(is.fail());  // end of input
  }
  {
    std::istringstream is("  ab_9c-d");
    std::string id;
    // Digits and underscores are accepted after the first letter. The character that ends the name
    // stays in the stream for the next reader.
    readIdentifier(is, id);
    EXPECT_EQ(id, "ab_9c");
    EXPECT_EQ(is.get(), '-');
  }
  {
    std::istringstream is("word");
    std::string id;
    readIdentifier(is, id);
    EXPECT_EQ(id, "word");
    EXPECT_FALSE(is.fail());  // end of input ends the identifier
  }
  {
    std::istringstream is(" 9abc");
    // A name cannot begin with a digit, so nothing is read, but the old text is still cleared.
    std::string id = "old";
    readIdentifier(is, id);
    EXPECT_EQ(id, "");
    EXPECT_EQ(is.get(), '9');
  }
}

TEST(ValueParse, RegisteringAPrefixAgainReplacesItsFunctionAndLongerPrefixesWin) {
  ContextMgr scope;
  // The registration outlives this test, so the prefix and the meta data given to it have static
  // storage.
  static const char* const kLonger[] = {"ab"};
  static const ValueMetaData kLongerMeta = {kLonger, 1};
  static int longerCalls = 0;
  int callsBefore = longerCalls;
  internal::registerValue(kLongerMeta, [](Context* c, std::istream& is) {
    // The counter is static, so the lambda needs no capture and can still use it after the test
    // has returned.
    ++longerCalls;
    std::string id;
    readIdentifier(is, id);
    return ValueRefBase<Value>(StringValue::get("long:" + id, c));
  });
  // Both a and ab match the start of abc, and the longer prefix wins. The prefix is not consumed
  // beforehand: the function reads the full name abc. The colon it adds is why the result prints
  // in quotes.
  EXPECT_EQ(Value::parse("abc", scope.context())->toString(), "\"long:abc\"");
  EXPECT_EQ(Value::parse("axe", scope.context())->toString(), "axe");  // only "a" matches
  EXPECT_EQ(longerCalls, callsBefore + 1);
  // Unregister by pointing the longer prefix at the failing parse function.
  internal::registerValue(kLongerMeta, &internal::parseValueReturnInvalid);
  // A failing function for the longer prefix ends the parse; there is no second try with the
  // shorter a.
  EXPECT_FALSE(Value::parse("abc", scope.context()).valid());
  // Restore: "a" stays the string kind's; the longer prefix keeps a function
  // that fails, so give it the string parser back.
  internal::registerValue(kLongerMeta, &StringValue::parse);
  EXPECT_EQ(Value::parse("abc", scope.context())->toString(), "abc");
}

} // namespace
