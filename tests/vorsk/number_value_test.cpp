/*
 * Checks number values from text, machine types and GMP integers through to printing, ordering and
 * conversion back. Most tests walk a table of cases, parse each text into a value and compare one
 * query with the expected result. Numbers are interned, so equality is often checked by comparing
 * pointers. Scales are powers of two throughout: converting out multiplies by 2 to the scale, and
 * building from a scaled integer divides by it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "kit_test_support.h"
#include "vorsk/corevalues.h"

namespace {

using namespace vorsk;
using vorsk_test::KitTest;

class NumberTest : public KitTest {
protected:
  // Goes through the general value parser and then narrows the result, so the text must be read as
  // a number. The table tests check valid() before they use the handle.
  ValueRefBase<NumberValue> number(const std::string& t) {
    return dynamic_ref_cast<ValueRefBase<NumberValue>>(parse(t));
  }
  // Returns the number times 2^scale, rounded to an integer, in decimal: 1.5 with scale 4 gives
  // "24".
  std::string scaled(const ValueRefBase<NumberValue>& n, int scale) {
    mpz_t z;
    mpz_init(z);
    n->toScaledMPZ(z, scale);
    // With a null buffer GMP allocates the string itself, so it has to go back through GMP's own
    // free function, which may not be the C library's.
    char* s = mpz_get_str(nullptr, 10, z);
    std::string out(s);
    void (*freeFn)(void*, size_t);
    mp_get_memory_functions(nullptr, nullptr, &freeFn);
    // GMP's free function also takes the block size, which is the text length plus the closing
    // zero byte. The text has been copied by now.
    freeFn(s, out.size() + 1);
    mpz_clear(z);
    return out;
  }
};

TEST_F(NumberTest, TextFormsReadAndPrint) {
  // Integers that fit an int print in decimal. Other finite numbers print in hex with one digit
  // before the point and an exponent that is a multiple of 4, so 2147483648 is 8 times 2^28,
  // "0x8p+28".
  struct Case {
    const char* input;
    const char* printed;
  } cases[] = {
      {"42", "42"},
      {"-7", "-7"},
      {"+5", "5"},
      {"-0", "0"},
      {"0", "0"},
      {"2147483647", "2147483647"},
      {"-2147483648", "-2147483648"},
      {"2147483648", "0x8p+28"},
      {"-2147483649", "-0x8.0000001p+28"},
      {"-0x1.8p+1", "-3"},
      {"0x.8p+0", "0x8p-4"},
      {"0x1.8p+0", "0x1.8p+0"},
      {"0x1.8", "0x1.8p+0"},
      {"0xff", "255"},
      {"0XFFp-4", "0xF.fp+0"},
      {"-0xab.cp+0", "-0xA.bcp+4"},
      {"0x1p-1000", "0x1p-1000"},
      {"0x3p+100", "0x3p+100"},
      {"123456789012345678901234567890", "0x1.8ee90ff6c373e0ee4e3f0ad2p+96"},
      {"+INF", "+inf"},
      {"-Inf", "-inf"},
      {"+nan", "+nan"},
      {"+NaN", "+nan"},
  };
  for (const Case& c : cases) {
    ValueRefBase<NumberValue> n = number(c.input);
    ASSERT_TRUE(n.valid()) << c.input;
    EXPECT_EQ(n->toString(), c.printed) << c.input;
    // The printed form reads back to the same interned value.
    EXPECT_EQ(parse(c.printed).get_ptr(), n.get_ptr()) << c.input;
  }
}

TEST_F(NumberTest, ParseStopsWhereTheNumberEnds) {
  // Decimal input has neither fraction nor exponent, so "12.5" stops at the point. A hex exponent
  // needs its sign, so "0x1p3" fails with "3" still unread. After a plus sign the hex prefix is
  // not taken: "+0x1" reads as 0 and leaves "x1".
  struct Case {
    const char* input;
    const char* value;  // nullptr: parse fails
    const char* rest;
  } cases[] = {
      {"12.5", "12", ".5"},
      {"1e5", "1", "e5"},
      {"0x1.8p+1)", "3", ")"},
      {"0x10g", "16", "g"},
      {"7 8", "7", " 8"},
      {"+0x1", "0", "x1"},
      {"-0x", nullptr, ""},
      {"0x", nullptr, ""},
      {"0x.", nullptr, ""},
      {"0x1.", nullptr, ""},
      {"0x.p+1", nullptr, ""},
      {"0x1p3", nullptr, "3"},
      {"0x1p+", nullptr, ""},
      {"-", nullptr, ""},
      {"+", nullptr, ""},
      {"-nan", nullptr, ""},
      {"+infinity", nullptr, ""},
      {"+in)", nullptr, ")"},
  };
  for (const Case& c : cases) {
    std::istringstream is(c.input);
    ValueRefBase<Value> v = Value::parse(is, ctx);
    if (c.value) {
      ASSERT_TRUE(v.valid()) << c.input;
      EXPECT_EQ(v->toString(), c.value) << c.input;
      EXPECT_FALSE(is.fail()) << c.input;
    } else {
      EXPECT_FALSE(v.valid()) << c.input;
      EXPECT_TRUE(is.fail()) << c.input;
      is.clear();
    }
    // A stream buffer iterator does not skip blanks, so the rest of "7 8" keeps its leading blank.
    std::string rest((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rest, c.rest) << c.input;
  }
  // A word without a sign is a string.
  EXPECT_EQ(typeid(*parse("inf").get_ptr()), typeid(StringValue));
}

TEST_F(NumberTest, OutOfRangeExponentIsRejectedWithADiagnostic) {
  std::string limit = std::to_string(NumberValue::kMaxParsedExponent);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(parse("0x1p+" + std::to_string(NumberValue::kMaxParsedExponent + 1)).valid());
  // This exponent is too long for a 64-bit integer, so it has to be refused and not wrapped into a
  // small one.
  EXPECT_FALSE(parse("0x1p-99999999999999999999999999").valid());
  std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("VORSK Error: VALUE_NUMBER_EXPONENT_OUT_OF_RANGE: limit='" + limit + "'"),
            std::string::npos)
      << printed;
  // The limit itself is accepted and exact.
  ValueRefBase<NumberValue> edge = number("0x1p-" + limit);
  ASSERT_TRUE(edge.valid());
  EXPECT_EQ(edge->toString(), "0x1p-" + limit);
  // The number is a single bit at position -limit. Fraction bits reach down to it and integer bits
  // are negative, so the two widths add up to 1.
  EXPECT_EQ(edge->getBitWidths(), std::make_pair(1 - static_cast<int>(NumberValue::kMaxParsedExponent),
                                                 static_cast<int>(NumberValue::kMaxParsedExponent)));
}

TEST_F(NumberTest, EqualNumbersAreOneValueWhateverTheirPrecision) {
  ValueRefBase<NumberValue> fromInt = NumberValue::get(3, ctx);
  mpf_t wide;
  // The 1024 bits of precision must not take part in identity: 3 held in a wide variable is still
  // the value 3.
  mpf_init2(wide, 1024);
  mpf_set_ui(wide, 3);
  EXPECT_EQ(NumberValue::get(wide, ctx).get_ptr(), fromInt.get_ptr());
  mpf_clear(wide);
  EXPECT_EQ(NumberValue::get(3.0, ctx).get_ptr(), fromInt.get_ptr());
  EXPECT_EQ(number("0x3").get_ptr(), fromInt.get_ptr());
  // 0.75 times 4 is 3. The next line gets there as 12 divided by 2^2.
  EXPECT_EQ(number("0x.cp+2").get_ptr(), fromInt.get_ptr());
  EXPECT_EQ(NumberValue::fromInt64(12, 2, ctx).get_ptr(), fromInt.get_ptr());
  mpz_t z;
  mpz_init_set_ui(z, 3);
  EXPECT_EQ(NumberValue::get(z, ctx).get_ptr(), fromInt.get_ptr());
  mpz_clear(z);
}

TEST_F(NumberTest, OrderingPutsSpecialsAfterOrdinaryNumbers) {
  DeepValueCmp less;
  // The specials come after every finite number here, so -inf sorts above 2^200, and NaN has a
  // fixed place between the infinities.
  const char* ascending[] = {"-0x1p+200", "-3", "0", "0x1p-60", "1", "0x1p+200", "-inf", "+nan", "+inf"};
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_TRUE(less(parse(ascending[i]), parse(ascending[i + 1]))) << ascending[i];
    EXPECT_FALSE(less(parse(ascending[i + 1]), parse(ascending[i]))) << ascending[i];
  }
}

TEST_F(NumberTest, DoublesAndSpecialValues) {
  double inf = std::numeric_limits<double>::infinity();
  ValueRefBase<NumberValue> plus = NumberValue::get(inf, ctx);
  ValueRefBase<NumberValue> minus = NumberValue::get(-inf, ctx);
  ValueRefBase<NumberValue> nan = NumberValue::get(std::nan(""), ctx);
  EXPECT_TRUE(plus->isSpecial());
  EXPECT_EQ(plus.get_ptr(), number("+inf").get_ptr());
  EXPECT_EQ(minus.get_ptr(), number("-INF").get_ptr());
  // NaN is interned like other numbers, so the pointers match although a NaN double does not even
  // equal itself. That is also why the conversion back is checked with isnan.
  EXPECT_EQ(nan.get_ptr(), number("+nan").get_ptr());
  EXPECT_EQ(plus->toDouble(), inf);
  EXPECT_EQ(minus->toDouble(), -inf);
  EXPECT_TRUE(std::isnan(nan->toDouble()));
  // An infinity converts to just its sign as an int and is not clamped to INT_MAX or INT_MIN.
  EXPECT_EQ(plus->toInt(), 1);
  EXPECT_EQ(minus->toInt(), -1);
  EXPECT_TRUE(minus->isNegative());
  EXPECT_FALSE(plus->isNegative());
  EXPECT_FALSE(plus->isInteger());
  EXPECT_FALSE(plus->isInt());

  double tiny = std::numeric_limits<double>::denorm_min();
  ValueRefBase<NumberValue> sub = NumberValue::get(tiny, ctx);
  EXPECT_FALSE(sub->isSpecial());
  // The smallest subnormal double is 2^-1074, printed as 4 times 2^-1076 to keep the exponent a
  // multiple of 4.
  EXPECT_EQ(sub->toString(), "0x4p-1076");
  EXPECT_EQ(sub->toDouble(), tiny);
  for (double d : {0.1, -1.0 / 3.0, 1e300, -2.5, 0.0}) {
    ValueRefBase<NumberValue> n = NumberValue::get(d, ctx);
    // Exact comparison is right here: the value holds the double's own binary number, so 0.1 comes
    // back bit for bit.
    EXPECT_EQ(n->toDouble(), d) << d;
    EXPECT_EQ(parse(n->toString()).get_ptr(), n.get_ptr()) << d;
  }
}

TEST_F(NumberTest, IntegerQueries) {
  // toInt cuts the fraction off towards zero, so 2.5 gives 2 and -2.5 gives -2, and clamps finite
  // numbers outside the int range. 2147483648 is an integer but not an int, and becomes INT_MAX.
  struct Case {
    const char* text;
    bool integer, isInt;
    int toInt;
  } cases[] = {
      {"5", true, true, 5},
      {"-2147483648", true, true, INT_MIN},
      {"2147483648", true, false, INT_MAX},
      {"-0x1p+40", true, false, INT_MIN},
      {"0x2.8p+0", false, false, 2},
      {"-0x2.8p+0", false, false, -2},
  };
  for (const Case& c : cases) {
    ValueRefBase<NumberValue> n = number(c.text);
    ASSERT_TRUE(n.valid()) << c.text;
    EXPECT_EQ(n->isInteger(), c.integer) << c.text;
    EXPECT_EQ(n->isInt(), c.isInt) << c.text;
    EXPECT_EQ(n->toInt(), c.toInt) << c.text;
  }
}

TEST_F(NumberTest, ScaledConversionsRoundHalvesAwayFromZero) {
  // A negative scale divides: 5 with scale -1 is 2.5 and rounds to 3. For 2^-1000 scale 999 leaves
  // one half, which rounds up to 1, and scale 998 a quarter, which drops to 0.
  struct Case {
    const char* text;
    int scale;
    const char* result;
  } cases[] = {
      {"0x2.8p+0", 0, "3"},    // 2.5
      {"-0x2.8p+0", 0, "-3"},  // -2.5
      {"0x2.4p+0", 0, "2"},    // 2.25
      {"-0x2.cp+0", 0, "-3"},  // -2.75
      {"0x1.8p+0", 4, "24"},
      {"-0x1.8p+0", 1, "-3"},
      {"5", -1, "3"},  // 2.5 rounds to 3
      {"-5", -1, "-3"},
      {"6", -2, "2"},  // 1.5
      {"0x1p-1000", 1000, "1"},
      {"0x1p-1000", 999, "1"},  // 0.5
      {"0x1p-1000", 998, "0"},  // 0.25
      {"123456789012345678901234567890", 0, "123456789012345678901234567890"},
  };
  for (const Case& c : cases) {
    ValueRefBase<NumberValue> n = number(c.text);
    ASSERT_TRUE(n.valid()) << c.text;
    EXPECT_EQ(scaled(n, c.scale), c.result) << c.text << " scale " << c.scale;
  }
  EXPECT_EQ(number("0x1.8p+0")->toInt64(4), 24);
  EXPECT_EQ(number("-0x1.8p+0")->toInt64(2), -6);
  // -8 times 2^60 is -2^63, the lowest value an int64 can hold.
  EXPECT_EQ(number("-0x8p+60")->toInt64(0), INT64_MIN);
  EXPECT_EQ(number("0x7fffffffffffffff")->toInt64(0), INT64_MAX);
}

TEST_F(NumberTest, MakersFromMachineAndLibraryIntegers) {
  EXPECT_EQ(NumberValue::fromInt64(-3, 1, ctx)->toString(), "-0x1.8p+0");
  EXPECT_EQ(NumberValue::fromInt64(INT64_MIN, 0, ctx)->toString(), "-0x8p+60");
  EXPECT_EQ(NumberValue::fromInt64(-1, 64, ctx)->toString(), "-0x1p-64");
  EXPECT_EQ(NumberValue::fromUInt64(UINT64_MAX, 0, ctx)->toString(), "0xF.fffffffffffffffp+60");
  EXPECT_EQ(NumberValue::fromUInt64(UINT64_MAX, 0, ctx)->toInt64(0), -1);  // low 64 bits
  mpz_t z;
  mpz_init_set_str(z, "-123456789abcdef0123456789", 16);
  ValueRefBase<NumberValue> big = NumberValue::fromMPZ(z, 200, ctx);
  // The integer has 25 hex digits, so its leading digit stands at 2^96. Dividing by 2^200 moves
  // that to 2^-104.
  EXPECT_EQ(big->toString(), "-0x1.23456789abcdef0123456789p-104");
  mpz_t back;
  mpz_init(back);
  big->toScaledMPZ(back, 200);
  EXPECT_EQ(mpz_cmp(back, z), 0);
  EXPECT_EQ(NumberValue::get(z, ctx)->toString(), "-0x1.23456789abcdef0123456789p+96");
  // mpz_clears takes a variable argument list and needs the null pointer to mark its end.
  mpz_clears(z, back, nullptr);
}

TEST_F(NumberTest, BitWidths) {
  // Trailing zero bits make the fraction width negative: 4 is binary 100, with 3 integer bits and
  // -2 fraction bits. A negative number needs one integer bit more than its magnitude, so -4 has
  // 4, and -256 has 9 plus 1.
  struct Case {
    const char* text;
    int integerBits, fractionBits;
  } cases[] = {
      {"0x5.8p+0", 3, 1},  // 5.5
      {"4", 3, -2},
      {"0", 1, 0},
      {"-1", 2, 0},
      {"-4", 4, -2},
      {"1", 1, 0},
      {"-0x8p-4", 1, 1},  // -0.5
      {"0x8p-4", 0, 1},   // 0.5
      {"255", 8, 0},
      {"-256", 10, -8},
  };
  for (const Case& c : cases) {
    ValueRefBase<NumberValue> n = number(c.text);
    ASSERT_TRUE(n.valid()) << c.text;
    EXPECT_EQ(n->getBitWidths(), std::make_pair(c.integerBits, c.fractionBits)) << c.text;
  }
}

TEST_F(NumberTest, UpscaledIntegerInMinimalAndFullForm) {
  mpz_t m;
  mpz_init(m);
  ValueRefBase<NumberValue> n = number("0x5.8p+0");  // 5.5 = 11 / 2
  // The result f and the integer m satisfy number = m / 2^f. In the minimal form m has no trailing
  // zero bits, so an even integer gives a negative f: -8 is -1 with f = -3, as checked below.
  EXPECT_EQ(n->toUpscaledMPZ(m, true), 1);
  EXPECT_EQ(mpz_get_si(m), 11);
  // The full form is the number times 2^P for its precision P.
  int full = n->toUpscaledMPZ(m, false);
  EXPECT_GE(full, 64);
  // m is 5.5 times 2^full, so dividing by 2^(full - 1) leaves 5.5 times 2, which is 11.
  mpz_tdiv_q_2exp(m, m, full - 1);
  EXPECT_EQ(mpz_get_si(m), 11);
  EXPECT_EQ(number("-8")->toUpscaledMPZ(m, true), -3);
  EXPECT_EQ(mpz_get_si(m), -1);
  // Zero gives 0 for both the integer and the exponent, even in the full form.
  EXPECT_EQ(number("0")->toUpscaledMPZ(m, false), 0);
  EXPECT_EQ(mpz_sgn(m), 0);
  // Bits far below the precision are kept, not truncated away.
  ValueRefBase<NumberValue> tiny = number("0x3p-1000");
  int f = tiny->toUpscaledMPZ(m, false);
  EXPECT_GE(f, 1000);
  // m is 3 times 2^(f - 1000) here, so this shift brings back the 3. Had the low bits been cut
  // off, it would give 0.
  mpz_tdiv_q_2exp(m, m, f - 1000);
  EXPECT_EQ(mpz_get_si(m), 3);
  // The integer may be left out with a null pointer when just the exponent is wanted.
  EXPECT_EQ(tiny->toUpscaledMPZ(nullptr, true), 1000);
  mpz_clear(m);
}

} // namespace
