// Elementary functions of the float references: rounding to integers, the
// Boost-based members with their errors, and every member wired to the
// right function.

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/math/policies/error_handling.hpp>
#include <gtest/gtest.h>

#include "simulation/var_float_ref.h"

namespace simulation {
namespace {

// Exercises the float references at three levels: a float cell, a double cell and an MPFR value of
// chosen widths. A test writes operands through getRef() or value(), calls a set member on a
// destination reference and compares what the destination then holds. Tables of member pointers
// let one loop drive the same function through several reference types. Where a member is expected
// to throw, the tests check the exception type and, for some, part of its text. References are
// built on types that must outlive them, and the fixture's temporary stacks exist for the whole
// test body.
class FloatRefFunctions : public ::testing::Test {
protected:
  // Deallocating first makes the allocation start afresh, whatever an earlier test left behind.
  void SetUp() override {
    deallocateTempVarStacks();
    allocateTempVarStacks();
  }
  // The references are locals of the test bodies, so they are destroyed before the stacks go away
  // here.
  void TearDown() override { deallocateTempVarStacks(); }

  // Comparing patterns separates -0.0 (0x80000000 as a float) from +0.0, which == treats as equal.
  static std::uint32_t bitsOf(float f) { return std::bit_cast<std::uint32_t>(f); }
  static std::uint64_t bitsOf(double d) { return std::bit_cast<std::uint64_t>(d); }

  // Borrowed pointers to static type objects; the fixture does not own them.
  const VarType* singleType = &SysSingleType::builtIn;
  const VarType* doubleType = &SysDoubleType::builtIn;
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// --- rounding to integers ---------------------------------------------------

TEST_F(FloatRefFunctions, SingleAndDoubleRoundingToIntegers) {
  // Expected rint (ties to even, zero results +0), round (ties away from
  // zero), trunc, floor and ceil; "x" marks that round throws.
  struct Case {
    // For -0.5 the table expects +0 from rint but -0.0 from trunc and ceil, so the sign of a zero
    // result depends on the member.
    double a, rint, round, trunc, floor, ceil;
  } cases[] = {
      {2.5, 2, 3, 2, 2, 3},
      {3.5, 4, 4, 3, 3, 4},
      {-2.5, -2, -3, -2, -3, -2},
      {-2.75, -3, -3, -2, -3, -2},
      {1.5, 2, 2, 1, 1, 2},
      {0.5, 0, 1, 0, 0, 1},
      {-0.5, 0, -1, -0.0, -1, -0.0},
      {-0.375, 0, 0, -0.0, -1, -0.0},
      {0.49999997019767761, 0, 0, 0, 0, 1}, // 1/2 - ulp of a float
      {8388609.0, 8388609.0, 8388609.0, 8388609.0, 8388609.0, 8388609.0},    // odd, 2^23 + 1
      {-8388609.0, -8388609.0, -8388609.0, -8388609.0, -8388609.0, -8388609.0},
      {8388607.5, 8388608.0, 8388608.0, 8388607.0, 8388607.0, 8388608.0},
      {8388606.5, 8388606.0, 8388607.0, 8388606.0, 8388606.0, 8388607.0},
  };
  SingleRef a(singleType), r(singleType);
  DoubleRef da(doubleType), dr(doubleType);
  for (const Case& c : cases) {
    a.getRef() = static_cast<float>(c.a);
    // Both widths share one row of expected values, which is valid only if the input survives the
    // cast to float unchanged.
    ASSERT_EQ(static_cast<double>(a.getRef()), c.a);
    da.getRef() = c.a;
    // The index in this array and in doubles must name the same function: 0 rint, 1 round, 2
    // trunc, 3 floor, 4 ceil. A failure message prints only that index.
    const std::pair<void (SingleRef::*)(const SingleRef&), double> singles[] = {
        {&SingleRef::setRint, c.rint}, {&SingleRef::setRound, c.round}, {&SingleRef::setTrunc, c.trunc},
        {&SingleRef::setFloor, c.floor}, {&SingleRef::setCeil, c.ceil}};
    const std::pair<void (DoubleRef::*)(const DoubleRef&), double> doubles[] = {
        {&DoubleRef::setRint, c.rint}, {&DoubleRef::setRound, c.round}, {&DoubleRef::setTrunc, c.trunc},
        {&DoubleRef::setFloor, c.floor}, {&DoubleRef::setCeil, c.ceil}};
    // The bound must match the length of both arrays.
    for (int i = 0; i < 5; ++i) {
      (r.*singles[i].first)(a);
      // The cast loses nothing, since the largest expected magnitude, 8388609, is below 2^24.
      EXPECT_EQ(bitsOf(r.getRef()), bitsOf(static_cast<float>(singles[i].second))) << "single " << i << " " << c.a;
      (dr.*doubles[i].first)(da);
      EXPECT_EQ(bitsOf(dr.getRef()), bitsOf(doubles[i].second)) << "double " << i << " " << c.a;
    }
  }
  // Doubles at the ends of the fraction width.
  const struct {
    // 0.49999999999999994 is the largest double below 1/2; adding 0.5 and flooring would wrongly
    // give 1. 4503599627370497 is 2^52 + 1, where doubles have no fraction bits left.
    // 4503599627370495.5 is a tie between an odd integer and 2^52, so rint goes up, while
    // 4503599627370494.5 goes down to the even 4503599627370494.
    double a, rint;
  } wide[] = {{0.49999999999999994, 0}, {4503599627370497.0, 4503599627370497.0},
              {-4503599627370497.0, -4503599627370497.0}, {4503599627370495.5, 4503599627370496.0},
              {4503599627370494.5, 4503599627370494.0}};
  for (const auto& c : wide) {
    da.getRef() = c.a;
    dr.setRint(da);
    EXPECT_EQ(dr.getRef(), c.rint) << c.a;
    dr.setRound(da);
    // round differs from rint on ties: 4503599627370494.5 becomes 4503599627370495 here. The value
    // just under 1/2 has its result written out instead of relying on std::round.
    EXPECT_EQ(dr.getRef(), c.a == 0.49999999999999994 ? 0.0 : std::round(c.a)) << c.a;
  }
}

// trunc and rint hand infinities and NaN through, whereas round throws for them in both built-in
// widths.
TEST_F(FloatRefFunctions, RoundingOfInfinitiesAndNaN) {
  SingleRef a(singleType), r(singleType);
  DoubleRef da(doubleType), dr(doubleType);
  for (double x : {kInf, -kInf}) {
    a.getRef() = static_cast<float>(x);
    da.getRef() = x;
    r.setTrunc(a);
    EXPECT_EQ(r.getRef(), static_cast<float>(x));
    r.setRint(a);
    EXPECT_EQ(r.getRef(), static_cast<float>(x));
    dr.setTrunc(da);
    EXPECT_EQ(dr.getRef(), x);
    dr.setRint(da);
    EXPECT_EQ(dr.getRef(), x);
    EXPECT_THROW(r.setRound(a), boost::math::rounding_error);
    EXPECT_THROW(dr.setRound(da), boost::math::rounding_error);
  }
  a.setNaN();
  r.setTrunc(a);
  EXPECT_TRUE(r.isNaN());
  r.setRint(a);
  EXPECT_TRUE(r.isNaN());
  EXPECT_THROW(r.setRound(a), boost::math::rounding_error);
  // EXPECT_THROW swallows the exception, so a second call is needed to read its message. This
  // block alone would pass if nothing were thrown; the check before it covers that.
  try {
    r.setRound(a);
  } catch (const boost::math::rounding_error& e) {
    EXPECT_NE(std::string(e.what()).find("can not be represented in the target integer type"), std::string::npos)
        << e.what();
  }
}

TEST_F(FloatRefFunctions, VarFloatRoundingRoundsToTheDestinationPrecision) {
  // A fraction width of 40 gives 41 significant bits, counting the leading one.
  VarFloatType wide("wide", 11, 40, false);
  VarFloatType narrow("narrow", 8, 2, false); // 3 bits
  VarFloatRef a(&wide), r(&wide), n(&narrow);
  struct Case {
    // Unlike the built-in forms, rint of -0.5 is expected to keep the sign and give -0.0.
    double a, rint, round, trunc, floor, ceil;
  } cases[] = {
      {-2.5, -2, -3, -2, -3, -2}, {2.5, 2, 3, 2, 2, 3}, {-0.5, -0.0, -1, -0.0, -1, -0.0}, {3.5, 4, 4, 3, 3, 4},
  };
  for (const Case& c : cases) {
    mpfr_set_d(a.value(), c.a, MPFR_RNDN);
    const std::pair<void (VarFloatRef::*)(const VarFloatRef&), double> ops[] = {
        {&VarFloatRef::setRint, c.rint}, {&VarFloatRef::setRound, c.round}, {&VarFloatRef::setTrunc, c.trunc},
        {&VarFloatRef::setFloor, c.floor}, {&VarFloatRef::setCeil, c.ceil}};
    for (int i = 0; i < 5; ++i) {
      (r.*ops[i].first)(a);
      EXPECT_EQ(bitsOf(mpfr_get_d(r.value(), MPFR_RNDN)), bitsOf(ops[i].second)) << i << " " << c.a;
    }
  }
  // 9.4 at 3 bits: the representable integers nearby are 8 and 10.
  mpfr_set_d(a.value(), 9.4, MPFR_RNDN);
  // Between 8 and 16 the 3-bit values are 2 apart, and 9.4 is nearest to 10. Rounding to the
  // integer 9 first would create a tie between 8 and 10 and end at 8, so this result shows that
  // only one rounding takes place.
  n.setRint(a);
  EXPECT_EQ(mpfr_get_d(n.value(), MPFR_RNDN), 10.0);
  n.setFloor(a);
  EXPECT_EQ(mpfr_get_d(n.value(), MPFR_RNDN), 8.0);
  n.setTrunc(a);
  EXPECT_EQ(mpfr_get_d(n.value(), MPFR_RNDN), 8.0);
  n.setCeil(a);
  EXPECT_EQ(mpfr_get_d(n.value(), MPFR_RNDN), 10.0);
  // 13 lies halfway between the 3-bit integers 12 and 14: round goes away
  // from zero, rint to the even significand.
  mpfr_set_d(a.value(), 13.0, MPFR_RNDN);
  // 13 is already an integer, so any change comes from the destination's precision alone: 12 is
  // 110 and 14 is 111 in binary, times 2.
  n.setRound(a);
  EXPECT_EQ(mpfr_get_d(n.value(), MPFR_RNDN), 14.0);
  n.setRint(a);
  EXPECT_EQ(mpfr_get_d(n.value(), MPFR_RNDN), 12.0);
  mpfr_set_d(a.value(), -13.0, MPFR_RNDN);
  n.setRound(a);
  EXPECT_EQ(mpfr_get_d(n.value(), MPFR_RNDN), -14.0);
  // Infinities and NaN pass through without an error.
  a.setInf(true);
  r.setRound(a);
  EXPECT_TRUE(r.isInf() && r.getSignBit());
  a.setNaN();
  r.setRint(a);
  EXPECT_TRUE(r.isNaN());
}

// --- Boost-based members and their errors ------------------------------------

TEST_F(FloatRefFunctions, Expm1OverflowsWhereExpGivesInfinity) {
  SingleRef a(singleType), r(singleType);
  a.getRef() = 100.0f;
  r.setExp(a);
  EXPECT_TRUE(r.isInf());
  // A marker value that would reveal a store made before the exception.
  r.getRef() = 7.0f;
  EXPECT_THROW(r.setExpm1(a), std::overflow_error);
  try {
    r.setExpm1(a);
  } catch (const std::overflow_error& e) {
    EXPECT_NE(std::string(e.what()).find("numeric overflow"), std::string::npos) << e.what();
  }
  EXPECT_EQ(r.getRef(), 7.0f); // nothing stored
  a.getRef() = 88.0f;           // e^88 - 1 is still a float
  r.setExpm1(a);
  EXPECT_FALSE(r.isInf());
  // Near e^88, about 1.65e38, an absolute tolerance means little, so the ratio is compared. The
  // missing -1 is far below the float spacing there.
  EXPECT_NEAR(r.getRef() / std::exp(88.0f), 1.0f, 1e-6f);
  a.getRef() = 89.0f; // beyond the float range
  EXPECT_THROW(r.setExpm1(a), std::overflow_error);
  a.getRef() = -200.0f;
  r.setExpm1(a);
  EXPECT_EQ(r.getRef(), -1.0f);
  a.getRef() = 1e-10f; // exp(a) - 1 would lose everything
  r.setExpm1(a);
  EXPECT_NEAR(r.getRef(), 1e-10f, 1e-16f);

  DoubleRef d(doubleType), dr(doubleType);
  d.getRef() = 709.0;
  // The limit lies below that of the result type: e^709 is about 8.2e307 and would still fit in a
  // double, yet 709 is expected to throw and 708 is not.
  EXPECT_THROW(dr.setExpm1(d), std::overflow_error);
  d.getRef() = 708.0;
  dr.setExpm1(d);
  EXPECT_NEAR(dr.getRef() / std::exp(708.0), 1.0, 1e-15);
  d.getRef() = -800.0;
  dr.setExpm1(d);
  EXPECT_EQ(dr.getRef(), -1.0);
  d.getRef() = 1e-300;
  dr.setExpm1(d);
  EXPECT_EQ(dr.getRef(), 1e-300);
  d.getRef() = 0.25; // the rational approximation
  dr.setExpm1(d);
  EXPECT_NEAR(dr.getRef(), std::expm1(0.25), 2e-16);
  d.getRef() = kNaN;
  dr.setExpm1(d);
  EXPECT_TRUE(dr.isNaN());
}

TEST_F(FloatRefFunctions, Log1pErrorsAndAccuracy) {
  DoubleRef d(doubleType), dr(doubleType);
  d.getRef() = -1.0;
  // The pole at -1 is reported as overflow, while arguments below it are domain errors.
  EXPECT_THROW(dr.setLog1p(d), std::overflow_error);
  try {
    dr.setLog1p(d);
  } catch (const std::overflow_error& e) {
    EXPECT_NE(std::string(e.what()).find("numeric overflow"), std::string::npos) << e.what();
  }
  d.getRef() = -2.0;
  EXPECT_THROW(dr.setLog1p(d), std::domain_error);
  try {
    dr.setLog1p(d);
  } catch (const std::domain_error& e) {
    EXPECT_NE(std::string(e.what()).find("log1p(x) requires x > -1"), std::string::npos) << e.what();
  }
  struct Case {
    double a;
  } cases[] = {{1e-20}, {1e-10}, {-0.3}, {0.7}, {3.0}, {1e300}};
  for (const Case& c : cases) {
    d.getRef() = c.a;
    dr.setLog1p(d);
    // The tolerance scales with the result. For 1e-20 it is about 6e-36, so a result of 0, as
    // log(1 + x) would give, fails.
    EXPECT_NEAR(dr.getRef(), std::log1p(c.a), 6e-16 * std::fabs(std::log1p(c.a))) << c.a;
  }
  SingleRef s(singleType), sr(singleType);
  s.getRef() = -1.0f;
  EXPECT_THROW(sr.setLog1p(s), std::overflow_error);
  s.getRef() = -1.5f;
  EXPECT_THROW(sr.setLog1p(s), std::domain_error);
  s.getRef() = 1e-10f;
  sr.setLog1p(s);
  // The expected value is computed in double and rounded once to float, and must match exactly.
  EXPECT_EQ(sr.getRef(), static_cast<float>(std::log1p(static_cast<double>(1e-10f))));
  s.setNaN();
  sr.setLog1p(s);
  EXPECT_TRUE(sr.isNaN());
}

TEST_F(FloatRefFunctions, HypotAvoidsIntermediateOverflowAndMapsInfinity) {
  DoubleRef a(doubleType), b(doubleType), r(doubleType);
  struct Case {
    // An infinite operand wins even over NaN, and its sign is dropped.
    double a, b, expected;
  } cases[] = {{kInf, 1, kInf}, {1, -kInf, kInf}, {-kInf, kNaN, kInf}, {3, 4, 5}, {-3, 4, 5}, {1, 1e-20, 1},
               {0, 0, 0}};
  for (const Case& c : cases) {
    a.getRef() = c.a;
    b.getRef() = c.b;
    r.setHypot(a, b);
    EXPECT_EQ(r.getRef(), c.expected) << c.a << " " << c.b;
  }
  // Squaring 1e300 would overflow a double, though the result, about 1.41e300, fits.
  a.getRef() = 1e300;
  b.getRef() = 1e300;
  r.setHypot(a, b);
  EXPECT_TRUE(std::isfinite(r.getRef()));
  EXPECT_NEAR(r.getRef() / 1e300, std::sqrt(2.0), 1e-15);
  a.getRef() = kNaN;
  b.getRef() = 1;
  r.setHypot(a, b);
  EXPECT_TRUE(r.isNaN());

  SingleRef sa(singleType), sb(singleType), sr(singleType);
  // The float counterpart: the square overflows, but the result of about 2.83e38 is below the
  // float maximum of about 3.4e38.
  sa.getRef() = 2e38f;
  sb.getRef() = 2e38f;
  sr.setHypot(sa, sb);
  EXPECT_TRUE(std::isfinite(sr.getRef()));
  EXPECT_NEAR(sr.getRef() / 2e38f, std::sqrt(2.0f), 1e-6f);
  sa.getRef() = 3.0f;
  sb.setInf(true);
  sr.setHypot(sa, sb);
  EXPECT_TRUE(sr.isInf() && !sr.getSignBit());
  // The single form works in float: y <= x * 2^-23 gives x.
  sa.getRef() = 1.0f;
  sb.getRef() = std::ldexp(1.0f, -23);
  sr.setHypot(sa, sb);
  EXPECT_EQ(sr.getRef(), 1.0f);
}

TEST_F(FloatRefFunctions, Cbrt) {
  const struct {
    double a, expected;
  } cases[] = {{27, 3}, {-8, -2}, {0.125, 0.5}, {1000, 10}, {0, 0}, {kInf, kInf}};
  SingleRef s(singleType), sr(singleType);
  DoubleRef d(doubleType), dr(doubleType);
  for (const auto& c : cases) {
    s.getRef() = static_cast<float>(c.a);
    d.getRef() = c.a;
    sr.setCbrt(s);
    dr.setCbrt(d);
    // The float form is evaluated in double and rounded once; the double
    // form's iteration may end one unit in the last place away.
    EXPECT_EQ(sr.getRef(), static_cast<float>(c.expected)) << c.a;
    // Infinity minus infinity is NaN, so an infinite result is compared for equality instead. For
    // an expected 0 the tolerance is 0 as well, which demands an exact zero.
    if (std::isfinite(c.expected))
      EXPECT_NEAR(dr.getRef(), c.expected, std::ldexp(std::fabs(c.expected), -52)) << c.a;
    else
      EXPECT_EQ(dr.getRef(), c.expected);
  }
  s.getRef() = -0.0f;
  sr.setCbrt(s);
  EXPECT_EQ(bitsOf(sr.getRef()), 0x80000000u);
  d.getRef() = 2.0;
  dr.setCbrt(d);
  EXPECT_NEAR(dr.getRef(), std::cbrt(2.0), 3e-16);
}

// --- every member wired to its function ----------------------------------------

// Unary and binary members with arguments whose results are known exactly
// or to within a few units in the last place.
struct FunctionCase {
  // A row is either unary or binary: three of the six member pointers are set and the other three
  // are null. A unary row carries b = 0, which no call receives.
  const char* name;
  double a, b, expected;
  void (SingleRef::*single)(const SingleRef&);
  void (DoubleRef::*dbl)(const DoubleRef&);
  void (VarFloatRef::*var)(const VarFloatRef&);
  void (SingleRef::*single2)(const SingleRef&, const SingleRef&);
  void (DoubleRef::*dbl2)(const DoubleRef&, const DoubleRef&);
  void (VarFloatRef::*var2)(const VarFloatRef&, const VarFloatRef&);
};

// The initializers follow the field order of FunctionCase, so reordering the fields breaks both
// macros. fn must exist under the same name in all three reference classes.
#define UNARY(fn, a, expected) {#fn, a, 0, expected, &SingleRef::fn, &DoubleRef::fn, &VarFloatRef::fn, nullptr, nullptr, nullptr}
#define BINARY(fn, a, b, expected) {#fn, a, b, expected, nullptr, nullptr, nullptr, &SingleRef::fn, &DoubleRef::fn, &VarFloatRef::fn}

TEST_F(FloatRefFunctions, EveryMemberComputesItsFunction) {
  const double pi = M_PI;
  const FunctionCase cases[] = {
      UNARY(setSqrt, 2.25, 1.5),
      UNARY(setSqrt, 2, std::sqrt(2.0)),
      UNARY(setCbrt, 0.001, 0.1),
      UNARY(setLog, std::exp(2.0), 2),
      UNARY(setLog2, 0.125, -3),
      UNARY(setLog2, 10, 3.321928094887362),
      UNARY(setLog10, 1000, 3),
      UNARY(setLog1p, 1.5, std::log(2.5)),
      UNARY(setExp, 1, std::exp(1.0)),
      UNARY(setExp2, 10, 1024),
      UNARY(setExp2, -1.5, 0.35355339059327373),
      UNARY(setExp10, 2, 100),
      UNARY(setExpm1, 1, std::exp(1.0) - 1),
      UNARY(setSin, pi / 6, 0.5),
      UNARY(setCos, pi / 3, 0.5),
      UNARY(setTan, pi / 4, 1),
      UNARY(setCot, pi / 4, 1),
      UNARY(setCot, 0.25, 1 / std::tan(0.25)),
      UNARY(setASin, 0.5, pi / 6),
      UNARY(setACos, 0.5, pi / 3),
      UNARY(setATan, 1, pi / 4),
      BINARY(setATan2, 1, -1, 3 * pi / 4),
      BINARY(setATan2, -1, 0, -pi / 2),
      BINARY(setHypot, 5, 12, 13),
      BINARY(setPow, 2, 10, 1024),
      BINARY(setPow, 9, 0.5, 3),
      BINARY(setPow, 10, -2, 0.01),
  };
  // 52 fraction bits give the 53-bit precision of a double, so the arguments used here convert
  // exactly.
  VarFloatType wide("wide", 11, 52, false);
  SingleRef sa(singleType), sb(singleType), sr(singleType);
  DoubleRef da(doubleType), db(doubleType), dr(doubleType);
  VarFloatRef va(&wide), vb(&wide), vr(&wide);
  for (const FunctionCase& c : cases) {
    sa.getRef() = static_cast<float>(c.a);
    sb.getRef() = static_cast<float>(c.b);
    da.getRef() = c.a;
    db.getRef() = c.b;
    mpfr_set_d(va.value(), c.a, MPFR_RNDN);
    mpfr_set_d(vb.value(), c.b, MPFR_RNDN);
    // One pointer decides for the whole row, as the macros set the three unary members together.
    if (c.single) {
      (sr.*c.single)(sa);
      (dr.*c.dbl)(da);
      (vr.*c.var)(va);
    } else {
      (sr.*c.single2)(sa, sb);
      (dr.*c.dbl2)(da, db);
      (vr.*c.var2)(va, vb);
    }
    // The single result is the function of the rounded argument, hence
    // the looser bound.
    EXPECT_NEAR(sr.getRef(), c.expected, 2e-6 * std::max(1.0, std::fabs(c.expected))) << c.name << " " << c.a;
    EXPECT_NEAR(dr.getRef(), c.expected, 4e-15 * std::max(1.0, std::fabs(c.expected))) << c.name << " " << c.a;
    // The bound is ten times tighter than for double, leaving room mainly for the rounding of the
    // argument and of the expected value.
    EXPECT_NEAR(mpfr_get_d(vr.value(), MPFR_RNDN), c.expected, 4e-16 * std::max(1.0, std::fabs(c.expected)))
        << c.name << " " << c.a;
  }
}

TEST_F(FloatRefFunctions, VarFloatOnlyMembersAndCorrectRounding) {
  VarFloatType wide("wide", 11, 52, false);
  VarFloatRef a(&wide), r(&wide);
  mpfr_set_d(a.value(), 0.25, MPFR_RNDN);
  r.setRecipSqrt(a);
  EXPECT_EQ(mpfr_get_d(r.value(), MPFR_RNDN), 2.0);
  mpfr_set_d(a.value(), 3.0, MPFR_RNDN);
  r.setPown(a, 4);
  EXPECT_EQ(mpfr_get_d(r.value(), MPFR_RNDN), 81.0);
  // A negative exponent gives the reciprocal, rounded the same way as the double division 1.0 /
  // 3.0.
  r.setPown(a, -1);
  EXPECT_EQ(mpfr_get_d(r.value(), MPFR_RNDN), 1.0 / 3.0);
  // At 53 bits the correctly rounded results equal the double ones that
  // are correctly rounded too.
  mpfr_set_d(a.value(), 2.0, MPFR_RNDN);
  r.setSqrt(a);
  EXPECT_EQ(mpfr_get_d(r.value(), MPFR_RNDN), std::sqrt(2.0));
  mpfr_set_ui(a.value(), 1, MPFR_RNDN);
  VarFloatRef b(&wide);
  mpfr_set_ui(b.value(), 1, MPFR_RNDN);
  r.setATan2(a, b);
  EXPECT_EQ(mpfr_get_d(r.value(), MPFR_RNDN), M_PI / 4);
  // At 11 bits (wF = 10) every result is rounded to 11 bits.
  VarFloatType half("half", 5, 10, false);
  VarFloatRef h(&half);
  // The destination's type sets the precision, not the operand's: a has 53 bits and still holds 1
  // here.
  h.setSqrt(a);
  EXPECT_EQ(mpfr_get_d(h.value(), MPFR_RNDN), 1.0);
  mpfr_set_d(a.value(), 2.0, MPFR_RNDN);
  h.setSqrt(a);
  // Between 1 and 2 the step is 1/1024; sqrt(2) * 1024 is about 1448.15, so the result is
  // 1448/1024.
  EXPECT_EQ(mpfr_get_d(h.value(), MPFR_RNDN), 1.4140625); // sqrt(2) at 11 bits
  h.setExp(a);
  // e^2 is about 7.38906 and the step between 4 and 8 is 1/256, so 1891.6 steps round to 1892/256.
  EXPECT_EQ(mpfr_get_d(h.value(), MPFR_RNDN), 7.390625);
  // Specials follow MPFR: sqrt(-1) is NaN, log(0) is -inf.
  mpfr_set_si(a.value(), -1, MPFR_RNDN);
  h.setSqrt(a);
  EXPECT_TRUE(h.isNaN());
  a.setZero();
  h.setLog(a);
  EXPECT_TRUE(h.isInf() && h.getSignBit());
}

TEST_F(FloatRefFunctions, FloatMembersFollowIeeeForSpecialsAndDoNotFlush) {
  SingleRef a(singleType), b(singleType), r(singleType);
  a.getRef() = -1.0f;
  r.setSqrt(a);
  EXPECT_TRUE(r.isNaN());
  a.getRef() = 0.0f;
  r.setLog(a);
  EXPECT_TRUE(r.isInf() && r.getSignBit());
  a.getRef() = 100.0f;
  r.setExp(a);
  EXPECT_TRUE(r.isInf());
  // A subnormal result stays subnormal even while the switch is on.
  const bool saved = IEEE_Single::subnormalsToZero;
  // The switch outlives this test, so its earlier value is saved above and put back at the end.
  // The EXPECT checks in between do not leave the function on failure, so the restoring call is
  // still reached.
  VarFloatPacker::flushSubnormalsToZero(true);
  a.getRef() = std::ldexp(1.0f, -70);
  b.getRef() = std::ldexp(1.0f, -70);
  r.setMult(a, b);
  // 2^-140 lies between the smallest subnormal float, 2^-149, and the smallest normal one, 2^-126.
  EXPECT_EQ(r.getRef(), std::ldexp(1.0f, -140));
  a.getRef() = -100.0f;
  r.setExp(a);
  // e^-100 is about 3.7e-44, also in the subnormal range, so the result must be above zero and
  // below min().
  EXPECT_GT(r.getRef(), 0.0f);
  EXPECT_LT(r.getRef(), std::numeric_limits<float>::min());
  VarFloatPacker::flushSubnormalsToZero(saved);
}

} // namespace
} // namespace simulation
