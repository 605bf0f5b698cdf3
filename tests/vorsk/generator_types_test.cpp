// Number formats of the generators, result formats of their operations and
// the integer width functions.

#include <gtest/gtest.h>

#include <mpfr.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "vorsk/bitwidth.h"
#include "vorsk/generator_types.h"

namespace {

using namespace vorsk;

// Expected values as plain numbers. The fraction may be negative, which puts the lowest bit above
// weight 1: {5, -3, false} is five bits whose lowest weighs 8.
struct Format {
  int width;
  int fraction;
  bool sign;
};

::testing::AssertionResult hasFormat(const FixedPoint* f, Format expected) {
  // Null has to be caught before the getters run, since FixedPoint::trunc can return it.
  if (!f) return ::testing::AssertionFailure() << "no format";
  if (f->width() == expected.width && f->fraction() == expected.fraction && f->sign() == expected.sign)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got width " << f->width() << " fraction " << f->fraction() << " sign "
                                       << f->sign() << ", expected width " << expected.width << " fraction "
                                       << expected.fraction << " sign " << expected.sign;
}

// The conversion rounds to 53 significant bits. The 64-bit case below therefore compares 2^64 with
// 2^64, because both the exact 2^64 - 1 and the literal 18446744073709551615.0 round up to it.
double mag(const FixedPoint& f) { return mpfr_get_d(f.magnitude(), MPFR_RNDN); }
double lsbWeight(const FixedPoint& f) { return mpfr_get_d(f.magnitudeLSB(), MPFR_RNDN); }

TEST(FixedPointTest, SubclassFormats) {
  struct Case {
    const char* name;
    std::unique_ptr<FixedPoint> format;
    Format expected;
  };
  // The constructor arguments count differently: Fraction(6, true) has six bits including the
  // sign, while SignedFraction(15) has fifteen fraction bits plus a sign, so its width is 16.
  Case cases[] = {
      {"Boolean", std::make_unique<Boolean>(), {1, 0, false}},
      {"Unsigned", std::make_unique<Unsigned>(8), {8, 0, false}},
      {"Signed", std::make_unique<Signed>(12), {12, 0, true}},
      {"BitVector", std::make_unique<BitVector>(5), {5, 0, false}},
      {"Fraction unsigned", std::make_unique<Fraction>(4, false), {4, 4, false}},
      {"Fraction signed", std::make_unique<Fraction>(6, true), {6, 6, true}},
      {"SignedFraction", std::make_unique<SignedFraction>(15), {16, 15, true}},
  };
  for (const Case& c : cases) EXPECT_TRUE(hasFormat(c.format.get(), c.expected)) << c.name;
}

TEST(FixedPointTest, MagnitudeAndLsbWeight) {
  struct Case {
    FixedPoint format;
    double magnitude;
    double lsb;
  };
  // A signed format expects 2^(width - fraction - 1), the size of its most negative value: 8/4
  // gives 2^3 = 8. An unsigned one expects its largest value, (2^width - 1) times the LSB weight:
  // width 4 with fraction -2 gives 15 * 4 = 60, and width 0 gives 0.
  const Case cases[] = {
      {FixedPoint(8, 4, true), 8.0, 1.0 / 16},
      {Unsigned(8), 255.0, 1.0},
      {Boolean(), 1.0, 1.0},
      {SignedFraction(15), 1.0, 1.0 / 32768},
      {FixedPoint(4, -2, false), 60.0, 4.0},
      {FixedPoint(0, 3, false), 0.0, 1.0 / 8},
      {FixedPoint(64, 0, false), 18446744073709551615.0, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mag(c.format), c.magnitude) << c.format.width() << "/" << c.format.fraction();
    EXPECT_EQ(lsbWeight(c.format), c.lsb) << c.format.width() << "/" << c.format.fraction();
  }
  // The magnitude is held at 100 bits: 2^100 - 1 is exact.
  FixedPoint wide(100, 0, false);
  // The reference has 200 bits so that it is exact itself. A magnitude held at 99 bits or fewer
  // would round to 2^100 and compare unequal, which a check through double could not show.
  mpfr_t expected;
  mpfr_init2(expected, 200);
  mpfr_set_ui_2exp(expected, 1, 100, MPFR_RNDN);
  mpfr_sub_ui(expected, expected, 1, MPFR_RNDN);
  EXPECT_EQ(mpfr_cmp(wide.magnitude(), expected), 0);
  mpfr_clear(expected);
}

TEST(FixedPointTest, SettersRecomputeTheMagnitudes) {
  FixedPoint f(8, 0, false);
  // Each setter must refresh the numbers from all three fields, not just its own: signed 8/0 gives
  // 2^7 = 128, width 10 gives 2^9 = 512, and fraction 3 gives 2^6 = 64 with an LSB weight of 1/8.
  f.sign(true);
  EXPECT_EQ(mag(f), 128.0);
  f.width(10);
  EXPECT_EQ(mag(f), 512.0);
  f.fraction(3);
  EXPECT_EQ(mag(f), 64.0);
  EXPECT_EQ(lsbWeight(f), 0.125);
  // Both are bit positions relative to the binary point: msb is width - fraction - 1 = 10 - 3 - 1,
  // the place of the sign bit here, and lsb is -fraction.
  EXPECT_EQ(f.msb(), 6);
  EXPECT_EQ(f.lsb(), -3);
}

TEST(FixedPointTest, NonPositiveWidthIsReportedAndSet) {
  FixedPoint f(8, 0, true);
  ::testing::internal::CaptureStdout();
  // A width of 0 only prints a message; the call returns and the value is stored, so code that
  // reads the width afterwards can still meet 0.
  f.width(0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Error in FixedPoint while setting new width. Signal width should be positive!");
  EXPECT_EQ(f.width(), 0);

  ::testing::internal::CaptureStdout();
  // Reading the captured text ended the first capture, hence a second one. Leaving the zero width
  // for a positive one must print nothing.
  f.width(3);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(FixedPointTest, CopiesOwnTheirNumbers) {
  auto original = std::make_unique<FixedPoint>(8, 4, true);
  FixedPoint copy(*original);
  FixedPoint fromPointer(original.get());
  FixedPoint assigned(1, 0, false);
  assigned = *original;
  // The original is changed first and destroyed second. A copy that shared its MPFR storage would
  // show the magnitude of fraction 0, which is 128, or read freed memory, instead of keeping 8.
  original->fraction(0);
  original.reset();
  for (const FixedPoint* f : {&copy, &fromPointer, &assigned}) {
    EXPECT_TRUE(hasFormat(f, {8, 4, true}));
    EXPECT_EQ(mag(*f), 8.0);
    EXPECT_EQ(lsbWeight(*f), 1.0 / 16);
  }
  // Through the base class, as generators release formats.
  std::unique_ptr<Type> viaBase = std::make_unique<Signed>(9);
  // The unique_ptr deletes a Signed through Type, which the language defines only when Type has a
  // virtual destructor.
  EXPECT_EQ(viaBase->width(), 9);
}

TEST(FixedPointTest, Equality) {
  // c, d and e each differ from a in exactly one field (sign, fraction, width), so a comparison
  // that ignored one of them would fail here.
  FixedPoint a(8, 4, true), b(8, 4, true), c(8, 4, false), d(8, 3, true), e(9, 4, true);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);
  EXPECT_TRUE(a != c);
  EXPECT_TRUE(a != d);
  EXPECT_TRUE(a != e);
  EXPECT_TRUE(FixedPoint::identic(&a, &b));
  EXPECT_FALSE(FixedPoint::identic(&a, &c));
  Signed s(8);
  FixedPoint t(8, 0, true);
  // Only the format counts, not the class: a Signed(8) is identical to a plain FixedPoint with the
  // same three values.
  EXPECT_TRUE(FixedPoint::identic(&s, &t));
}

// For two operands, a sum takes the larger count of integer bits without sign, one carry bit, a
// sign bit if either operand is signed, and the larger fraction. For u8 + s8 that is max(8, 7) + 1
// + 1 = 10, for u4 + s8 max(4, 7) + 1 + 1 = 9. The difference of two unsigned values needs the
// sign but no carry bit: u8 - u8 lies in -255..255, so 9 bits do.
TEST(FixedPointTest, ResultFormats) {
  Unsigned u8(8), u4(4);
  Signed s8(8), s4(4), s12(12);
  Fraction f4(4, false);
  FixedPoint sq(6, 2, true);  // 4 integer bits, 2 fraction bits
  struct Case {
    const char* name;
    // The operations return raw pointers that the caller must release; the case takes them over.
    std::unique_ptr<FixedPoint> result;
    Format expected;
  };
  // Products add widths and fractions: sq * sq is 6 + 6 bits with 2 + 2 fraction bits. With three
  // operands the growth depends on their sizes, not on their order: u8 + u8 + u8 reaches 765 and
  // needs 10 bits, whereas u8 + u4 + u4 reaches only 285 and fits in 9.
  Case cases[] = {
      {"u8 + s8", std::unique_ptr<FixedPoint>(FixedPoint::add(&u8, &s8)), {10, 0, true}},
      {"s8 + u8", std::unique_ptr<FixedPoint>(FixedPoint::add(&s8, &u8)), {10, 0, true}},
      {"s8 + s8", std::unique_ptr<FixedPoint>(FixedPoint::add(&s8, &s8)), {9, 0, true}},
      {"u8 + u8", std::unique_ptr<FixedPoint>(FixedPoint::add(&u8, &u8)), {9, 0, false}},
      {"u4 + s8: signed larger", std::unique_ptr<FixedPoint>(FixedPoint::add(&u4, &s8)), {9, 0, true}},
      {"u8 + s12", std::unique_ptr<FixedPoint>(FixedPoint::add(&u8, &s12)), {13, 0, true}},
      {"u8 + fraction", std::unique_ptr<FixedPoint>(FixedPoint::add(&u8, &f4)), {13, 4, false}},
      {"s8 + sq", std::unique_ptr<FixedPoint>(FixedPoint::add(&s8, &sq)), {11, 2, true}},
      {"u8 - u8", std::unique_ptr<FixedPoint>(FixedPoint::sub(&u8, &u8)), {9, 0, true}},
      {"u8 - s8", std::unique_ptr<FixedPoint>(FixedPoint::sub(&u8, &s8)), {10, 0, true}},
      {"s8 - s4", std::unique_ptr<FixedPoint>(FixedPoint::sub(&s8, &s4)), {9, 0, true}},
      {"s8 * f4", std::unique_ptr<FixedPoint>(FixedPoint::mul(&s8, &f4)), {12, 4, true}},
      {"u8 * u4", std::unique_ptr<FixedPoint>(FixedPoint::mul(&u8, &u4)), {12, 0, false}},
      {"sq * sq", std::unique_ptr<FixedPoint>(FixedPoint::mul(&sq, &sq)), {12, 4, true}},
      {"u8 + u8 + u8", std::unique_ptr<FixedPoint>(FixedPoint::add(&u8, &u8, &u8)), {10, 0, false}},
      {"s8 + s8 + s8", std::unique_ptr<FixedPoint>(FixedPoint::add(&s8, &s8, &s8)), {10, 0, true}},
      {"s8 + s4 + s4", std::unique_ptr<FixedPoint>(FixedPoint::add(&s8, &s4, &s4)), {9, 0, true}},
      {"s4 + s4 + s12", std::unique_ptr<FixedPoint>(FixedPoint::add(&s4, &s4, &s12)), {13, 0, true}},
      {"u8 + u4 + u4", std::unique_ptr<FixedPoint>(FixedPoint::add(&u8, &u4, &u4)), {9, 0, false}},
      // With a signed operand an unsigned one counts all its bits.
      {"u8 + s8 + s4", std::unique_ptr<FixedPoint>(FixedPoint::add(&u8, &s8, &s4)), {10, 0, true}},
      {"u8 + s4 + s4", std::unique_ptr<FixedPoint>(FixedPoint::add(&u8, &s4, &s4)), {10, 0, true}},
      {"s8 + f4 + sq", std::unique_ptr<FixedPoint>(FixedPoint::add(&s8, &f4, &sq)), {13, 4, true}},
  };
  for (const Case& c : cases) EXPECT_TRUE(hasFormat(c.result.get(), c.expected)) << c.name;
}

TEST(FixedPointTest, Truncation) {
  // The bits of x run from position 7, the sign, down to position -8; the cases below are read
  // against these two ends.
  FixedPoint x(16, 8, true);
  struct Case {
    FixedPoint::TruncType type;
    int n;
    Format expected;
  };
  // BIT drops n low bits, so 4 turns 16/8 into 12/4. POS keeps the bits from position n upwards:
  // -4 also gives 12/4, and 7 leaves only the sign bit. A position at or below the LSB, such as -8
  // or -10, changes nothing and does not widen the format.
  const Case cases[] = {
      {FixedPoint::BIT, 4, {12, 4, true}},
      {FixedPoint::BIT, 0, {16, 8, true}},
      {FixedPoint::POS, -4, {12, 4, true}},
      {FixedPoint::POS, -10, {16, 8, true}},
      {FixedPoint::POS, -8, {16, 8, true}},
      {FixedPoint::POS, 7, {1, -7, true}},
      {FixedPoint::POS, 0, {8, 0, true}},
  };
  for (const Case& c : cases) {
    // The result belongs to the caller even when nothing was cut off.
    std::unique_ptr<FixedPoint> r(FixedPoint::trunc(&x, c.type, c.n));
    EXPECT_TRUE(hasFormat(r.get(), c.expected)) << "type " << c.type << " n " << c.n;
  }
  Unsigned u(8);
  // Dropping bits of an integer makes the fraction negative: three of eight bits gone leaves 5
  // bits with a lowest weight of 2^3.
  std::unique_ptr<FixedPoint> r(FixedPoint::trunc(&u, FixedPoint::BIT, 3));
  EXPECT_TRUE(hasFormat(r.get(), {5, -3, false}));
}

TEST(FixedPointTest, UnknownTruncationTypeGivesNull) {
  FixedPoint x(16, 8, true);
  ::testing::internal::CaptureStdout();
  // An unknown type leads to a message on stdout and a null result, so the process goes on, unlike
  // with a position beyond the MSB, which ends it.
  FixedPoint* r = FixedPoint::trunc(&x, static_cast<FixedPoint::TruncType>(2), 3);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Error in fixed point polynomial evaluator, FixedPoint function, truncation method: trucation typebe one "
            "of POS or BIT!");
  EXPECT_EQ(r, nullptr);
}

TEST(FixedPointDeathTest, TruncationLeftOfTheMsbIsARestriction) {
  // In this style the child process runs the test binary anew instead of continuing from a bare
  // fork, which matters once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FixedPoint x(16, 8, true);
  // Position 8 is the first one beyond the MSB at 16 - 8 - 1 = 7, which the Truncation test still
  // accepts. The pattern is matched against the child's stderr, and its anchors leave no room for
  // other output.
  EXPECT_EXIT(FixedPoint::trunc(&x, FixedPoint::POS, 8), ::testing::ExitedWithCode(1),
              "^VORSK restriction: 'n < msb'\\. Error in FixedPoint trunc\\. The absolute truncation postition is "
              "left of MSB in .*trunc.* at src/vorsk/generator_types\\.cpp:[0-9]+\\.$");
}

TEST(FloatingPointTest, WidthsAndEquality) {
  FloatingPoint single(8, 23);
  // The same exponent and fraction sizes take 1 + 8 + 23 = 32 bits in the plain format and two
  // more, 34, in FPLib.
  FPLib lib(8, 23);
  EXPECT_EQ(single.width(), 32);
  EXPECT_EQ(lib.width(), 34);
  EXPECT_EQ(single.exp(), 8u);
  EXPECT_EQ(single.frac(), 23u);
  EXPECT_TRUE(single == FloatingPoint(8, 23));
  // Both formats are 32 bits wide, so equality has to compare exponent and fraction sizes rather
  // than the total width.
  EXPECT_TRUE(single != FloatingPoint(23, 8));
  EXPECT_EQ(FloatingPoint(11, 52).width(), 64);

  FloatingPoint copied(&single);
  FPLib libCopy(&lib);
  // It starts with other sizes so that the assignment has something to replace; a width of 34
  // afterwards shows that the sizes were taken over and the two extra bits kept.
  FPLib libAssigned(1, 1);
  libAssigned = lib;
  EXPECT_TRUE(copied == single);
  EXPECT_EQ(libCopy.width(), 34);
  EXPECT_EQ(libAssigned.width(), 34);
  // Through the base, the encoding decides the width.
  const Type& asType = lib;
  EXPECT_EQ(asType.width(), 34);
}

TEST(BitWidthTest, SignedWidths) {
  struct Case {
    std::int64_t n;
    unsigned expected;
  };
  // A non-negative number counts its significant bits without a sign bit, and 0 counts as one bit.
  // A negative one counts the bits of its absolute value plus a sign: -4 has 3 + 1 = 4. This is
  // not the shortest two's complement width, which would be 3 for -4.
  const Case cases[] = {
      {0, 1},  {1, 1},  {2, 2},  {3, 2},  {4, 3},   {255, 8},   {256, 9},
      {-1, 2}, {-2, 3}, {-3, 3}, {-4, 4}, {-5, 4},  {-128, 9},  {-129, 9},
      {std::numeric_limits<std::int32_t>::max(), 31},
  };
  // Every value in the table fits in 32 bits, so the narrowing cast keeps it and both overloads
  // must agree.
  for (const Case& c : cases) {
    EXPECT_EQ(::util::bitWidth(static_cast<std::int32_t>(c.n)), c.expected) << "32-bit " << c.n;
    EXPECT_EQ(::util::bitWidth(c.n), c.expected) << "64-bit " << c.n;
  }
  // The absolute value of the minimum does not fit in its own signed type: 2^31 takes 32 bits,
  // plus the sign 33, and likewise 65 for 64 bits.
  EXPECT_EQ(::util::bitWidth(std::numeric_limits<std::int32_t>::min()), 33u);
  EXPECT_EQ(::util::bitWidth(static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())), 33u);
  EXPECT_EQ(::util::bitWidth(std::numeric_limits<std::int64_t>::min()), 65u);
  EXPECT_EQ(::util::bitWidth(std::numeric_limits<std::int64_t>::max()), 63u);
  // Values beyond 32 bits show that the 64-bit overload does not cut its argument down: 2^40 has
  // 41 bits, and its negative one more for the sign.
  EXPECT_EQ(::util::bitWidth(std::int64_t{1} << 40), 41u);
  EXPECT_EQ(::util::bitWidth(-(std::int64_t{1} << 40)), 42u);
}

TEST(BitWidthTest, UnsignedAndAddressWidths) {
  const std::pair<std::uint32_t, unsigned> unsignedCases[] = {
      {0, 1}, {1, 1}, {2, 2}, {7, 3}, {8, 4}, {0xFFFFFFFFu, 32}, {0x80000000u, 32}};
  for (auto [n, expected] : unsignedCases) EXPECT_EQ(::util::bitWidthU(n), expected) << n;

  // The width needed to address n entries, so it follows the highest index n - 1: 1024 entries
  // need 10 bits, 1025 need 11. A single entry still gets one bit. For 0 the expected 32 is what n
  // - 1 gives when it wraps to 0xFFFFFFFF.
  const std::pair<std::uint32_t, unsigned> addrCases[] = {{0, 32},   {1, 1},    {2, 1},     {3, 2},    {4, 2},
                                                          {5, 3},    {8, 3},    {256, 8},   {257, 9},  {1024, 10},
                                                          {1025, 11}, {0x80000000u, 31}, {0xFFFFFFFFu, 32}};
  for (auto [n, expected] : addrCases) EXPECT_EQ(::util::addrWidth(n), expected) << n;
  // Checked while compiling, so the build breaks if either function stops being constexpr.
  static_assert(::util::addrWidth(1024) == 10 && ::util::bitWidth(-4) == 4, "usable in constant expressions");
}

} // namespace
