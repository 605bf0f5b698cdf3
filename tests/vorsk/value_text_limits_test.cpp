// Kit value text from outside: a table of texts accepted (with what they
// print and how long that is) or refused (with which keyed error), the
// bound on the whole value a parse builds and on what printing it writes,
// the exponent limit applied to the value, and seeded mutations of a set of
// value texts that must each parse or fail cleanly, and print back to a
// text that parses to the same value.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../xmlinput/hostile_xml.h"
#include "kit_test_support.h"
#include "vorsk/corevalues.h"
#include "vorsk/log.h"
#include "vorsk/nodevalue.h"

// Named, not anonymous: the test programs compile their sources in unity
// batches, where helpers of the same name in other files would clash.
namespace value_text_limits {

using namespace vorsk;

constexpr long kLimit = TupleValue::kMaxParsedElements;
constexpr long kExponent = NumberValue::kMaxParsedExponent;
// What printing a parsed value may write at most: 21 bytes per unit.
constexpr std::size_t kMaxPrinted = 21 * static_cast<std::size_t>(kLimit) + 2;

// n copies of the text nested: each level is the one below repeated three
// times, which print writes out in full.
std::string tripled(const std::string& inner, int levels) {
  std::string text = inner;
  for (int i = 0; i < levels; ++i) text = "(" + text + " ^3)";
  return text;
}

class ValueTextLimitsTest : public vorsk_test::KitTest {
protected:
  struct Listener : ContextListener {
    void logMessage(int level, const std::string& id, const log::LogParams&) override {
      if (level == 2) errors.push_back(id);
    }
    std::vector<std::string> errors;
  } listener;

  ValueTextLimitsTest() {
    internal::registerValue(NodeValue::sMetaData, &NodeValue::parse);
    ctx->setListener(&listener);
  }
  ~ValueTextLimitsTest() override { ctx->setListener(nullptr); }

  // The printed text of an accepted value parses back to the very same
  // (interned) value.
  void expectRoundTrip(const ValueRefBase<Value>& value, const std::string& source) {
    const std::string printed = value->toString();
    EXPECT_LE(printed.size(), kMaxPrinted) << source.substr(0, 200);
    std::istringstream again(printed);
    const ValueRefBase<Value> back = Value::parse(again, ctx);
    ASSERT_TRUE(back.valid()) << source.substr(0, 200) << " printed " << printed.substr(0, 200);
    EXPECT_EQ(back.get_ptr(), value.get_ptr()) << source.substr(0, 200) << " printed " << printed.substr(0, 200);
    EXPECT_TRUE(listener.errors.empty());
  }
};

TEST_F(ValueTextLimitsTest, TextsAreAcceptedWithTheirPrintOrRefusedWithTheirKeyedError) {
  const std::string longString(100000, 'x'); // an identifier: printed bare
  struct Case {
    std::string label;
    std::string text;
    std::size_t printedLength; // 0: refused
    const char* error;         // the keyed error of a refusal
  } cases[] = {
      {"runs", "(a b b b b c)", 10, nullptr},
      {"repeats in nested tuples that pass the limit together",
       "((a ^" + std::to_string(kLimit / 2) + ") ^" + std::to_string(kLimit / 2 + 1) + ")", 0,
       "VALUE_TUPLE_REPEAT_OUT_OF_RANGE"},
      {"repeats of many nested tuples",
       tripled("(a ^" + std::to_string(kLimit / 4) + ")", 3), 0, "VALUE_TUPLE_REPEAT_OUT_OF_RANGE"},
      {"equal tuples built again and again",
       "(" + [] {
         std::string many;
         for (int i = 0; i < 5; ++i) many += "(a ^" + std::to_string(kLimit / 4) + ") ";
         return many;
       }() + ")",
       0, "VALUE_TUPLE_REPEAT_OUT_OF_RANGE"},
      // Ten levels print 3^11 - 2 bytes; fourteen, 71 bytes of text, would
      // print 43 MB, and every level more three times as much.
      {"tripled ten levels", tripled("a", 10), 177145, nullptr},
      {"tripled fourteen levels", tripled("a", 14), 0, "VALUE_TUPLE_REPEAT_OUT_OF_RANGE"},
      // A nested tuple of 1000 slots counts 3^k times at k levels: 3^7 fit
      // the limit, 3^8 do not.
      {"thousand slots tripled seven levels", tripled("(a ^1000)", 7), 2187 * 11 - 2, nullptr},
      {"thousand slots tripled eight levels", tripled("(a ^1000)", 8), 0, "VALUE_TUPLE_REPEAT_OUT_OF_RANGE"},
      {"tripled thirty levels", tripled("a", 30), 0, "VALUE_TUPLE_REPEAT_OUT_OF_RANGE"},
      // A repeat inside a repeat multiplies: the value holds the inner
      // tuple's elements once for every slot of the outer one, however
      // print shortens it.
      {"a repeat inside a repeat within the limit", "((a ^1000) ^1000)", 17, nullptr},
      {"a repeat inside a repeat past the limit", "((a ^2048) ^2048)", 0, "VALUE_TUPLE_REPEAT_OUT_OF_RANGE"},
      {"repeats three deep past the limit", "(((a ^200) ^200) ^200)", 0, "VALUE_TUPLE_REPEAT_OUT_OF_RANGE"},
      {"a long scalar repeated within the limit", "(" + longString + " ^100)", 100007, nullptr},
      {"a long scalar repeated past the limit", "(" + longString + " ^1000)", 0, "VALUE_TUPLE_REPEAT_OUT_OF_RANGE"},
      // A long scalar counts for its length wherever print writes it.
      {"long string tripled three levels", tripled(longString, 3), 27 * 100002 - 2, nullptr},
      {"long string tripled six levels", tripled(longString, 6), 0, "VALUE_TUPLE_REPEAT_OUT_OF_RANGE"},
      {"nesting at the limit", std::string(TupleValue::kMaxParseDepth, '(') +
                                   std::string(TupleValue::kMaxParseDepth, ')'),
       2 * TupleValue::kMaxParseDepth, nullptr},
      {"nesting past the limit", std::string(100000, '('), 0, "VALUE_TUPLE_NESTING_TOO_DEEP"},
      // The exponent limit is on the value, however it is written.
      {"largest binary exponent", "0x1p+" + std::to_string(kExponent), 13, nullptr},
      {"largest binary exponent, other digits", "0x21p+" + std::to_string(kExponent - 5), 16, nullptr},
      {"past the largest, written within", "0x21p+" + std::to_string(kExponent), 0,
       "VALUE_NUMBER_EXPONENT_OUT_OF_RANGE"},
      {"past the largest, as printed", "0x2.1p+" + std::to_string(kExponent + 4), 0,
       "VALUE_NUMBER_EXPONENT_OUT_OF_RANGE"},
      {"smallest binary exponent written beyond", "0x0.1p-" + std::to_string(kExponent - 4), 13, nullptr},
      {"below the smallest", "0x0.1p-" + std::to_string(kExponent), 0, "VALUE_NUMBER_EXPONENT_OUT_OF_RANGE"},
      {"zero with any exponent", "0x0p+99999999999999999999999", 1, nullptr},
      {"decimal beyond the exponent limit", std::string(5100000, '9'), 0, "VALUE_NUMBER_EXPONENT_OUT_OF_RANGE"},
      {"repeat count beyond a long", "(a ^99999999999999999999999)", 0, nullptr},
      {"no element before a repeat", "(^2)", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    listener.errors.clear();
    std::istringstream is(c.text);
    const ValueRefBase<Value> value = Value::parse(is, ctx);
    if (c.printedLength == 0) {
      EXPECT_FALSE(value.valid());
      EXPECT_TRUE(is.fail());
      if (c.error != nullptr) {
        EXPECT_EQ(listener.errors, std::vector<std::string>{c.error});
      } else {
        EXPECT_TRUE(listener.errors.empty());
      }
      continue;
    }
    ASSERT_TRUE(value.valid());
    EXPECT_TRUE(listener.errors.empty());
    EXPECT_EQ(value->toString().size(), c.printedLength);
    expectRoundTrip(value, c.text);
  }
}

// A budget shared by many parses: each tuple value costs its expanded
// elements, a value past what is left is refused without a keyed error (the
// budget's owner reports it), a value past its own limit keeps its keyed
// error, and scalars cost nothing.
TEST_F(ValueTextLimitsTest, ASharedBudgetBoundsManyValues) {
  EXPECT_EQ(ParsedElementBudget::current(), nullptr);
  {
    ParsedElementBudget budget(100);
    EXPECT_EQ(ParsedElementBudget::current(), &budget);
    ASSERT_TRUE(parse("(a ^40)").valid());
    ASSERT_TRUE(parse("((b c) ^5)").valid());  // 5 slots and 5 times 2 elements
    ASSERT_TRUE(parse(std::string(1000, 'x')).valid());
    EXPECT_EQ(budget.used(), 55u);
    EXPECT_FALSE(budget.exceeded());
    // The same value again costs again: each parse builds it anew.
    ASSERT_TRUE(parse("(a ^40)").valid());
    EXPECT_EQ(budget.remaining(), 5u);
    listener.errors.clear();
    EXPECT_FALSE(parse("(a b c d e f)").valid());
    EXPECT_TRUE(budget.exceeded());
    EXPECT_TRUE(listener.errors.empty());
    EXPECT_EQ(budget.used(), 95u);
    // A nested budget counts alone while it lives.
    {
      ParsedElementBudget inner(1000);
      EXPECT_EQ(ParsedElementBudget::current(), &inner);
      EXPECT_TRUE(parse("(a ^500)").valid());
      EXPECT_EQ(inner.used(), 500u);
      // Past a value's own limit the value's keyed error stays.
      EXPECT_FALSE(parse("(a ^" + std::to_string(kLimit + 1) + ")").valid());
      EXPECT_EQ(listener.errors, std::vector<std::string>{"VALUE_TUPLE_REPEAT_OUT_OF_RANGE"});
      EXPECT_FALSE(inner.exceeded());
    }
    EXPECT_EQ(ParsedElementBudget::current(), &budget);
    EXPECT_EQ(budget.used(), 95u);
  }
  EXPECT_EQ(ParsedElementBudget::current(), nullptr);
  listener.errors.clear();
  EXPECT_TRUE(parse("(a ^500)").valid());
  EXPECT_TRUE(listener.errors.empty());
}

TEST_F(ValueTextLimitsTest, ExponentEdgesPrintAsTheyRead) {
  const std::string e = std::to_string(kExponent);
  const std::string below = std::to_string(kExponent - 4);
  struct Case {
    std::string text;
    std::string printed;
  } cases[] = {
      {"0x1p+" + e, "0x1p+" + e},
      {"0x8p+" + std::to_string(kExponent - 3), "0x1p+" + e},
      {"0xFp+" + std::to_string(kExponent - 3), "0x1.ep+" + e},
      {"0x21p+" + std::to_string(kExponent - 5), "0x1.08p+" + e},
      {"0x21p+" + std::to_string(kExponent - 8), "0x2.1p+" + below},
      {"-0x1p-" + e, "-0x1p-" + e},
      {"0x0.1p-" + below, "0x1p-" + e},
      {"0x0.0000001p-" + std::to_string(kExponent - 28), "0x1p-" + e},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ValueRefBase<Value> value = parse(c.text);
    ASSERT_TRUE(value.valid());
    EXPECT_EQ(value->toString(), c.printed);
    expectRoundTrip(value, c.text);
  }
}

// Seeded mutations of value texts of every kind: each parses or fails with
// no more than its keyed errors, and every value accepted prints to a text
// that parses back to the same value.
TEST_F(ValueTextLimitsTest, MutatedTextsParseOrFailAndRoundTrip) {
  const std::vector<std::string> seeds = {
      "42",
      "-2147483649",
      "0x1.8p+1",
      "-0xA.bcp+4",
      "0x.8p+0",
      "+inf",
      "-INF",
      "+nan",
      "identifier_1",
      "\"quoted \\\" and \\\\ text\"",
      "\"  leading blanks\"",
      "[/top/\"odd name\"/x]",
      "(a b b b b c)",
      "((1 2) (1 2) (1 2) (1 2) ^3)",
      "(*INVALID* *INVALID* x ^4)",
      "(((a ^3) ^3) ^5 \"s t\" -0x1p-9 [/p])",
      "(0x1p+16777216 0x1p-16777216 12345678901234567890)",
      "(\"\" () (()) ((a b) ^2))",
  };
  hostile_xml::Mutator mutator(7);
  int accepted = 0;
  int refused = 0;
  for (int i = 0; i < 5000; ++i) {
    const std::string& seed = seeds[mutator.below(seeds.size())];
    const std::string text = mutator.mutate(seed);
    SCOPED_TRACE("mutation " + std::to_string(i) + ": " + text);
    listener.errors.clear();
    std::istringstream is(text);
    const ValueRefBase<Value> value = Value::parse(is, ctx);
    if (!value.valid()) {
      ++refused;
      continue;
    }
    ++accepted;
    EXPECT_FALSE(is.fail());
    expectRoundTrip(value, text);
  }
  EXPECT_GT(accepted, 1000);
  EXPECT_GT(refused, 100);
}

} // namespace value_text_limits
