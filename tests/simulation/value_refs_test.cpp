// Value references: binding, stacks, tests, fixed-point arithmetic, range
// handling, conversions between the four kinds, vectors and matrices.

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recording_handler.h"
#include "simulation/var_float_ref.h"

namespace simulation {
namespace {

// Each test starts with a fresh temporary-variable context and ends without
// one; the subnormal switches are restored.
class ValueRefs : public ::testing::Test {
protected:
  // Deallocating before allocating keeps temporaries and stack entries from earlier code out of
  // this test, which matters because several tests expect fresh values or empty stacks.
  void SetUp() override {
    deallocateTempVarStacks();
    allocateTempVarStacks();
    // The switch is static state shared by the whole process, so its value is saved here and put
    // back in TearDown. Otherwise a test that changes it would affect the tests run after it.
    savedFlush = VarFloatPacker::subnormalsToZero;
  }
  void TearDown() override {
    VarFloatPacker::flushSubnormalsToZero(savedFlush);
    deallocateTempVarStacks();
  }

  // Renders an integer in decimal so that values wider than a long can be compared and shown in
  // failure messages.
  static std::string text(mpz_srcptr z) {
    char* s = mpz_get_str(nullptr, 10, z);
    std::string out(s);
    // With a null buffer, mpz_get_str allocates through GMP's own allocator, so the string has to
    // go back through GMP's matching free function. That function takes the block size, which is
    // the text length plus one for the terminator.
    void (*freeFn)(void*, size_t) = nullptr;
    mp_get_memory_functions(nullptr, nullptr, &freeFn);
    freeFn(s, out.size() + 1);
    return out;
  }
  // The ASSERT returns from this helper and not from the calling test, so after a malformed
  // literal the test is marked failed but keeps running.
  static void setText(mpz_ptr z, const char* s) { ASSERT_EQ(mpz_set_str(z, s, 10), 0) << s; }
  // Comparing bit patterns tells -0 from +0 and one NaN from another, which == on floating-point
  // values cannot do.
  static std::uint32_t bitsOf(float f) { return std::bit_cast<std::uint32_t>(f); }
  static std::uint64_t bitsOf(double d) { return std::bit_cast<std::uint64_t>(d); }

  const VarType* fixedType = &WideFixedType::legacy;
  const VarType* singleType = &SysSingleType::builtIn;
  const VarType* doubleType = &SysDoubleType::builtIn;
  bool savedFlush = true;
};

// --- construction, temporaries and binding ----------------------------------

TEST_F(ValueRefs, ReferencesBuiltAfterAResetGetTheSameTemporariesWithTheirOldValues) {
  // The arguments used here are a name, 8 exponent bits and 36 fraction bits.
  VarFloatType t36("t36", 8, 36, false);
  FixedRef a(fixedType), b(fixedType);
  SingleRef s(singleType);
  VarFloatRef v(&t36);
  EXPECT_NE(a.getRef(), b.getRef());
  a.setValue(11);
  b.setValue(-22);
  s.getRef() = 2.5f;
  v.setPi();
  // The reset makes the temporaries available again without clearing them. References built
  // afterwards get them in construction order, so a2 shares storage with a, and a write through
  // one shows in the other.
  resetAvailabilityTempVariables();
  FixedRef a2(fixedType), b2(fixedType);
  SingleRef s2(singleType);
  VarFloatRef v2(&t36);
  EXPECT_EQ(a2.getRef(), a.getRef());
  EXPECT_EQ(b2.getRef(), b.getRef());
  EXPECT_EQ(a2.compare(11), 0);
  EXPECT_EQ(b2.compare(-22), 0);
  EXPECT_EQ(&s2.getRef(), &s.getRef());
  EXPECT_EQ(s2.getRef(), 2.5f);
  EXPECT_EQ(v2.getRef(), v.getRef());
  // The precision is the 36 fraction bits plus one leading significand bit.
  EXPECT_EQ(mpfr_get_prec(v2.value()), 37);
  // A fresh integer is 0 and a fresh MPFR value NaN.
  FixedRef fresh(fixedType);
  // The earlier references used two integers and one MPFR value, and a2, b2 and v2 have taken
  // those again. This reference and the one before it therefore get new storage.
  VarFloatRef freshV(&t36);
  EXPECT_TRUE(fresh.isZero());
  EXPECT_TRUE(freshV.isNaN());
}

TEST_F(ValueRefs, FixedRefBoundToAPortChangesItAtOnceFloatRefsOnlyOnWrite) {
  WideTypedFormat port;
  mpz_set_si(port.m_value, 5);
  FixedRef a(fixedType), b(fixedType), f(fixedType);
  a.setValue(3);
  b.setValue(4);
  f.bindIO(&port);
  EXPECT_EQ(f.getIO(), &port);
  // The sum 3 + 4 lands directly in the port's integer, because binding the port made it the
  // storage of f. No write() is needed.
  f.setAdd(a, b);
  EXPECT_EQ(mpz_get_si(port.m_value), 7);
  f.bindReset();
  EXPECT_EQ(f.getIO(), nullptr);
  // After bindReset the reference is back on its own temporary, so 100 goes there and the port
  // keeps 7.
  f.setValue(100);
  EXPECT_EQ(mpz_get_si(port.m_value), 7);

  WideTypedFormat sp;
  sp.setVarType(singleType);
  // A port of a float type holds the IEEE bit pattern as an integer, so 1.0f is stored as
  // 0x3f800000 and not as 1.
  mpz_set_ui(sp.m_value, bitsOf(1.0f));
  SingleRef x(singleType), y(singleType);
  x.bindIO(&sp);
  x.read();
  EXPECT_EQ(x.getRef(), 1.0f);
  y.getRef() = 0.5f;
  // x is both operand and destination: 1.0 + 0.5 gives 1.5 in the reference's own float, which
  // write() then packs into the port.
  x.setAdd(x, y);
  EXPECT_EQ(mpz_get_ui(sp.m_value), bitsOf(1.0f)); // unchanged until write
  x.write();
  EXPECT_EQ(mpz_get_ui(sp.m_value), bitsOf(1.5f));
  EXPECT_EQ(sp.getVarType(), singleType);

  WideTypedFormat dp;
  dp.setVarType(doubleType);
  DoubleRef d(doubleType);
  d.bindIO(&dp);
  d.getRef() = -0.25;
  // The port still holds its initial zero, since assigning to the reference does not touch it.
  EXPECT_EQ(mpz_sgn(dp.m_value), 0);
  d.write();
  // mpz_get_ui ignores the sign of the integer. The check passes because the pattern of -0.25,
  // with bit 63 set, is stored as a magnitude and not as a negative number.
  EXPECT_EQ(mpz_get_ui(dp.m_value), bitsOf(-0.25));
  // 9.0 is a marker that read() has to overwrite with the -0.25 still held by the port.
  d.getRef() = 9.0;
  d.read();
  EXPECT_EQ(d.getRef(), -0.25);
}

TEST_F(ValueRefs, VarFloatRefReadsAndWritesThroughThePackerOfItsWidths) {
  VarFloatType half("half", 5, 10, false);
  VarFloatType singleShaped("single", 8, 23, false);
  VarFloatRef h(&half), s(&singleShaped), d(doubleType);
  // The packer follows the exponent and fraction widths. A custom type with widths 8 and 23 gets
  // the same packer as a single, while 5 and 10 fall back to the default one.
  EXPECT_EQ(h.getPacker(), &varFloatPackerDefault);
  EXPECT_EQ(s.getPacker(), &vfPackerSingle);
  EXPECT_EQ(d.getPacker(), &vfPackerDouble);

  WideTypedFormat hp;
  hp.setVarType(&half);
  h.bindIO(&hp);
  h.setOne();
  h.write();
  // 1.0 has exponent field 15, the bias for 5 exponent bits, above 10 zero fraction bits: 15 *
  // 1024 = 15360. In the next value, 0xC000, the sign bit is set and the field is 16, which gives
  // -2^1.
  EXPECT_EQ(mpz_get_ui(hp.m_value), 15360u);
  mpz_set_ui(hp.m_value, 0xC000u); // -2
  h.read();
  EXPECT_EQ(mpfr_get_d(h.value(), MPFR_RNDN), -2.0);

  WideTypedFormat sp;
  sp.setVarType(&singleShaped);
  s.bindIO(&sp);
  // The type has 23 fraction bits, so its MPFR value has 24 bits of precision and rounding 0.1 to
  // it gives the same value as 0.1f.
  mpfr_set_d(s.value(), 0.1, MPFR_RNDN); // rounded to 24 bits
  s.write();
  EXPECT_EQ(mpz_get_ui(sp.m_value), bitsOf(0.1f));
}

TEST_F(ValueRefs, BindBindResetAndBindingToAnotherReference) {
  MPZ outside(SINT{42});
  FixedRef f(fixedType), g(fixedType);
  mpz_ptr own = f.getRef();
  // Binding makes f work in the storage of outside without copying it, so outside has to outlive
  // the binding.
  f.bind(outside);
  EXPECT_EQ(f.compare(42), 0);
  f.setValue(43);
  EXPECT_EQ(mpz_get_si(outside.value), 43);
  // g takes the storage that f uses at this moment, which is outside and not f's own temporary.
  g.bind(f);
  EXPECT_EQ(g.getRef(), outside.value);
  f.bindReset();
  EXPECT_EQ(f.getRef(), own);

  float storage = 1.25f;
  SingleRef s(singleType);
  s.bind(&storage);
  // Source and destination are the same reference here, and the result goes straight into the
  // bound float.
  s.setNeg(s);
  EXPECT_EQ(storage, -1.25f);

  VarFloatType t("t", 8, 30, false);
  // The precision is 31 to match the type's 30 fraction bits plus the leading bit.
  MPFR m(31);
  VarFloatRef v(&t), w(&t);
  v.bind(&m);
  v.setOne();
  w.bind(v);
  EXPECT_EQ(mpfr_cmp_ui(m.value, 1), 0);
  EXPECT_EQ(w.getRef(), &m);
}

TEST_F(ValueRefs, ConstructionWithTheWrongRepresentationIsReported) {
  // While this handler is in place a failed restriction is recorded and execution goes on, so
  // several bad constructions can be checked in one test.
  testing::RecordingHandler handler;
  VarFloatType custom("c", 6, 9, false);
  { FixedRef f(singleType); }
  { SingleRef s(doubleType); }
  { DoubleRef d(&custom); }
  { VarFloatRef v(fixedType); }
  { FixedRef::Array2D a(doubleType, 1, 1); }
  { VarFloatRef::Array2D a(fixedType, 1, 1); }
  // The entries follow the order of the constructions above. VarFloatRef accepts three
  // representations and so fails with a longer condition than the other kinds.
  const std::vector<std::string> expected = {
      "vType->getImpl() == TR_MPZ", "vType->getImpl() == TR_SP", "vType->getImpl() == TR_DP",
      "tRep == TR_SP || tRep == TR_DP || tRep == TR_MPFR", "vType->getImpl() == TR_MPZ",
      "tRep == TR_SP || tRep == TR_DP || tRep == TR_MPFR"};
  // This has to be an ASSERT, because the loop below indexes both lists with the same counter.
  ASSERT_EQ(handler.reports.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(handler.reports[i].expression, expected[i]) << i;
    EXPECT_EQ(handler.reports[i].file, "src/simulation/amath_dataimpl") << i;
  }
}

TEST_F(ValueRefs, WrongRepresentationEndsTheProcessWithTheDefaultHandler) {
  // The threadsafe style runs the test binary again for the child process, so the statement does
  // not depend on the state of threads in a forked copy.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The parentheses and dots of the message are escaped because the expected text is a regular
  // expression. The default handler prints the restriction to stderr and exits with code 1.
  EXPECT_EXIT({ SingleRef s(fixedType); }, ::testing::ExitedWithCode(1),
              "^Simulation restriction: 'vType->getImpl\\(\\) == TR_SP'\\..* at src/simulation/amath_dataimpl:");
}

TEST_F(ValueRefs, ReadWithoutABoundPortIsReportedAndChangesNothing) {
  testing::RecordingHandler handler;
  SingleRef s(singleType);
  s.getRef() = 3.0f;
  // read() and write() on the single and read() on the MPFR reference each report once, which
  // makes the three reports counted below.
  s.read();
  s.write();
  VarFloatRef v(singleType);
  v.read();
  ASSERT_EQ(handler.reports.size(), 3u);
  EXPECT_EQ(s.getRef(), 3.0f);
}

// --- stacks -------------------------------------------------------------------

TEST_F(ValueRefs, FixedStackPushPopAndBindStackRebinds) {
  FixedRef f(fixedType);
  // Popping an empty stack returns -1 and leaves the value as it is.
  EXPECT_EQ(f.pop(), -1);
  f.setValue(1);
  f.push();
  f.setValue(2);
  f.push();
  // The stack now holds 1 below 2, and 99 exists only in the reference. That makes it visible
  // whether a later call changed the binding or the value.
  f.setValue(99);
  // Index 0 is the top of the stack, so with two entries 0 and 1 are valid, and both 2 and -1 are
  // refused.
  EXPECT_EQ(f.bindStack(2), -1);
  EXPECT_EQ(f.bindStack(-1), -1);
  EXPECT_EQ(f.compare(99), 0); // unchanged binding
  mpz_ptr own = f.getRef();
  ASSERT_EQ(f.bindStack(1), 0); // the slot holding 1
  EXPECT_EQ(f.compare(1), 0);
  f.setValue(5); // writes into the stack slot
  f.bindReset();
  EXPECT_EQ(f.getRef(), own);
  // With true the top entry is dropped without being copied, so f still holds 99. The next pop
  // delivers 5, the value written into the slot while f was bound to it.
  EXPECT_EQ(f.pop(true), 0); // discards 2
  EXPECT_EQ(f.compare(99), 0);
  EXPECT_EQ(f.pop(), 0);
  EXPECT_EQ(f.compare(5), 0);
  EXPECT_EQ(f.pop(), -1);
  EXPECT_EQ(f.compare(5), 0);
}

TEST_F(ValueRefs, FloatStacksCopyAndVarFloatBindStackKeepsItsBinding) {
  SingleRef s(singleType);
  DoubleRef d(doubleType);
  s.getRef() = 1.5f;
  s.push();
  d.getRef() = -2.5;
  d.push();
  // Both values are cleared so that 1.5 and -2.5 can only come back from the stacks.
  s.getRef() = 0.0f;
  d.getRef() = 0.0;
  // For a single, bindStack makes the reference point into the stack, as it does for the fixed
  // kind.
  ASSERT_EQ(s.bindStack(0), 0);
  EXPECT_EQ(s.getRef(), 1.5f);
  EXPECT_EQ(d.pop(), 0);
  EXPECT_EQ(d.getRef(), -2.5);
  EXPECT_EQ(d.pop(), -1);

  // The two types differ in exponent width but share fraction width 36, and the fraction width
  // selects the stack.
  VarFloatType a("a", 8, 36, false), b("b", 11, 36, false);
  VarFloatRef x(&a), y(&b);
  mpfr_set_d(x.value(), 0.75, MPFR_RNDN);
  x.push(); // the stack is shared by every type of fraction width 36
  MPFR* yStorage = y.getRef();
  // For this kind bindStack copies the stack entry into the reference's own storage, so the
  // pointer stays the same and only the value changes.
  ASSERT_EQ(y.bindStack(0), 0);
  EXPECT_EQ(y.getRef(), yStorage);
  EXPECT_EQ(mpfr_get_d(y.value(), MPFR_RNDN), 0.75);
  // Since y holds a copy, storing 3 does not reach the stack slot, and the pop below still finds
  // 0.75.
  mpfr_set_ui(y.value(), 3, MPFR_RNDN);
  EXPECT_EQ(y.pop(), 0);
  EXPECT_EQ(mpfr_get_d(y.value(), MPFR_RNDN), 0.75);
  // y.pop() already removed the one shared entry, so x finds the stack empty.
  EXPECT_EQ(x.pop(), -1);
  EXPECT_EQ(x.bindStack(0), -1);
  x.push();
  // The reset discards pushed entries, so the value pushed just before can no longer be popped.
  resetLocalStacks();
  EXPECT_EQ(x.pop(), -1);
}

// --- tests and constants --------------------------------------------------

TEST_F(ValueRefs, FixedTests) {
  FixedRef a(fixedType), b(fixedType);
  a.setValue(-3);
  b.setValue(4);
  EXPECT_TRUE(a.lessThan(b));
  EXPECT_TRUE(a.lessEqual(b));
  EXPECT_FALSE(a.greaterThan(b));
  EXPECT_FALSE(a.greaterEqual(b));
  EXPECT_FALSE(a.isEqual(b));
  EXPECT_TRUE(a.lessEqual(a) && a.greaterEqual(a) && a.isEqual(a));
  EXPECT_EQ(a.getSgn(), -1);
  EXPECT_EQ(b.getSgn(), 1);
  EXPECT_LT(a.compare(-2), 0);
  EXPECT_GT(b.compare(-100), 0);
  EXPECT_EQ(a.compare(-3), 0);
  // -3 = ...11101: every bit above 1 set.
  EXPECT_TRUE(a.testBit(0));
  EXPECT_FALSE(a.testBit(1));
  EXPECT_TRUE(a.testBit(2));
  // Integers behave as two's complement with endless sign extension. A bit far above the stored
  // digits therefore reads as 1 for -3 and as 0 for 4.
  EXPECT_TRUE(a.testBit(100000));
  EXPECT_FALSE(b.testBit(100000));
  a.setZero();
  EXPECT_TRUE(a.isZero());
  EXPECT_EQ(a.getSgn(), 0);
  a.setOne();
  EXPECT_EQ(a.compare(1), 0);
  // Setting bit 70 of 1 gives 2^70 + 1, and clearing bit 0 then leaves 2^70.
  a.setBit(70, true);
  EXPECT_TRUE(a.testBit(70));
  a.setBit(0, false);
  EXPECT_EQ(text(a.getRef()), "1180591620717411303424");
}

TEST_F(ValueRefs, FixedGetSignedAndUnsignedInt) {
  struct Case {
    const char* value;
    int signedInt;
    unsigned unsignedInt;
  } cases[] = {
      {"-5", -5, 5u},
      {"2147483647", 2147483647, 2147483647u},
      {"-2147483648", INT_MIN, 2147483648u},
      {"4294967303", 7, 7u},   // 2^32 + 7: wrapped to 32 bits
      {"-4294967303", -7, 7u}, // low 32 bits of the magnitude
  };
  // getUnsignedInt returns the low 32 bits of the magnitude, not of the two's complement form: -5
  // gives 5 and not 4294967291. getSignedInt puts the sign back on.
  FixedRef f(fixedType);
  for (const Case& c : cases) {
    setText(f.getRef(), c.value);
    EXPECT_EQ(f.getSignedInt(), c.signedInt) << c.value;
    EXPECT_EQ(f.getUnsignedInt(), c.unsignedInt) << c.value;
  }
}

TEST_F(ValueRefs, FloatTestsAndNaNRules) {
  SingleRef s(singleType), nan(singleType), one(singleType);
  nan.setNaN();
  one.setOne();
  EXPECT_TRUE(nan.isNaN());
  EXPECT_FALSE(nan.isInf());
  EXPECT_FALSE(nan.isZero());
  EXPECT_EQ(nan.getSgn(), 0);
  EXPECT_FALSE(nan.getSignBit());
  // Ordered comparisons with NaN are false, and NaN is not even equal to itself.
  EXPECT_FALSE(nan.lessThan(one) || nan.lessEqual(one) || nan.greaterThan(one) || nan.greaterEqual(one) ||
               nan.isEqual(nan));
  s.getRef() = -0.0f;
  EXPECT_TRUE(s.isZero());
  // A single reports no sign bit for -0, while the MPFR kind further down does report it for a
  // negative zero.
  EXPECT_FALSE(s.getSignBit());
  EXPECT_EQ(s.getSgn(), 0);
  s.setInf(true);
  EXPECT_TRUE(s.isInf());
  EXPECT_EQ(s.getSgn(), -1);
  EXPECT_TRUE(s.getSignBit());
  EXPECT_TRUE(s.lessThan(one));

  DoubleRef d(doubleType), dn(doubleType);
  dn.setNaN();
  d.setInf(false);
  EXPECT_TRUE(dn.isNaN());
  EXPECT_FALSE(dn.isZero());
  EXPECT_TRUE(d.isInf());
  EXPECT_EQ(d.getSgn(), 1);
  EXPECT_FALSE(d.isEqual(dn));

  VarFloatRef v(singleType), w(singleType);
  v.setNaN();
  w.setOne();
  // The flag is cleared first so that the check after isZero() proves that this very call raised
  // it.
  mpfr_clear_erangeflag();
  EXPECT_TRUE(v.isZero()); // MPFR's comparison with 0 calls NaN equal
  EXPECT_TRUE(mpfr_erangeflag_p());
  // isHalf(1) matches 0.5, isHalf(-1) matches -0.5, and 0 also accepts 0.5. NaN passes all three
  // for the same reason it passes isZero(), so callers have to test isNaN() first.
  EXPECT_TRUE(v.isHalf(0));
  EXPECT_TRUE(v.isHalf(1));
  EXPECT_TRUE(v.isHalf(-1));
  EXPECT_EQ(v.getSgn(), 0);
  // Unlike isZero() and isHalf(), the comparisons between two references do treat NaN as
  // unordered.
  EXPECT_FALSE(v.lessThan(w) || v.greaterEqual(w) || v.isEqual(v));
  v.setZero(true);
  EXPECT_TRUE(v.getSignBit());
  EXPECT_TRUE(v.isZero());
  v.setZero(false);
  EXPECT_FALSE(v.getSignBit());
  mpfr_set_d(v.value(), 0.5, MPFR_RNDN);
  EXPECT_TRUE(v.isHalf(1));
  EXPECT_TRUE(v.isHalf(0));
  EXPECT_FALSE(v.isHalf(-1));
  mpfr_set_d(v.value(), -0.5, MPFR_RNDN);
  EXPECT_TRUE(v.isHalf(-1));
  EXPECT_FALSE(v.isHalf(1));
  v.setInf(true);
  EXPECT_TRUE(v.isInf());
  EXPECT_TRUE(v.getSignBit());
  EXPECT_TRUE(v.lessThan(w));
}

TEST_F(ValueRefs, ILogBAndFracLength) {
  struct Case {
    double x;
    int e;
  } cases[] = {
      {1.0, 0}, {0.75, -1}, {-8.0, 3}, {0.0, INT_MIN}, {std::nan(""), INT_MIN},
      {INFINITY, INT_MAX}, {-INFINITY, INT_MAX},
  };
  // The exponent is that of a significand in [1, 2): 0.75 = 1.5 * 2^-1 gives -1, and the sign of
  // -8 is ignored. Zero and NaN share INT_MIN, so that result alone does not tell them apart.
  SingleRef s(singleType);
  DoubleRef d(doubleType);
  VarFloatType t("t", 11, 52, false);
  VarFloatRef v(&t);
  for (const Case& c : cases) {
    s.getRef() = static_cast<float>(c.x);
    d.getRef() = c.x;
    mpfr_set_d(v.value(), c.x, MPFR_RNDN);
    EXPECT_EQ(s.getILogB(), c.e) << c.x;
    EXPECT_EQ(d.getILogB(), c.e) << c.x;
    EXPECT_EQ(v.getILogB(), c.e) << c.x;
  }
  // Subnormals count with their true exponent.
  s.getRef() = std::ldexp(1.0f, -149);
  // 3 * 2^-1070 equals 1.5 * 2^-1069, hence the expected -1069.
  d.getRef() = std::ldexp(3.0, -1070);
  EXPECT_EQ(s.getILogB(), -149);
  EXPECT_EQ(d.getILogB(), -1069);
  // MPFR: the exponent after rounding to a double, so 2 - 2^-60 reports 1.
  VarFloatType wide("wide", 11, 70, false);
  VarFloatRef x(&wide);
  mpfr_set_ui_2exp(x.value(), 1, 1, MPFR_RNDN);
  // This is the largest 71-bit value below 2. Converted to a double it rounds up to 2.0, so the
  // exponent is 1 although the value itself lies in [1, 2).
  mpfr_nextbelow(x.value());
  EXPECT_EQ(x.getILogB(), 1);
  // fracLength: precision - exponent.
  mpfr_set_d(x.value(), 0.75, MPFR_RNDN); // precision 71, exponent 0
  EXPECT_EQ(x.fracLength(), 71);
  mpfr_set_d(x.value(), 6.0, MPFR_RNDN);
  // MPFR keeps significands in [1/2, 1), so 6 = 0.75 * 2^3 has exponent 3 and 71 - 3 = 68.
  // Infinity and zero have no such exponent and give 0.
  EXPECT_EQ(x.fracLength(), 68);
  x.setInf(false);
  EXPECT_EQ(x.fracLength(), 0);
  x.setZero();
  EXPECT_EQ(x.fracLength(), 0);
}

TEST_F(ValueRefs, ConstantsPi) {
  SingleRef s(singleType);
  DoubleRef d(doubleType);
  s.setPi();
  d.setPi();
  // The bits are those of the float nearest to pi. The double below is likewise the nearest one
  // and equals M_PI.
  EXPECT_EQ(bitsOf(s.getRef()), 1078530011u);
  EXPECT_EQ(bitsOf(d.getRef()), 4614256656552045848u);
  EXPECT_EQ(d.getRef(), M_PI);
  VarFloatRef v(doubleType);
  v.setPi();
  EXPECT_EQ(mpfr_get_d(v.value(), MPFR_RNDN), M_PI);
  VarFloatType narrow("n", 8, 4, false);
  VarFloatRef n(&narrow);
  n.setPi();
  // With 5 significant bits, values between 2 and 4 are 1/8 apart, and 3.125 is nearer to pi than
  // 3.25.
  EXPECT_EQ(mpfr_get_d(n.value(), MPFR_RNDN), 3.125); // pi at 5 bits
  s.setNaN();
  d.setNaN();
  EXPECT_TRUE(std::isnan(s.getRef()) && std::isnan(d.getRef()));
}

// --- fixed-point arithmetic ---------------------------------------------------

TEST_F(ValueRefs, FixedArithmeticWithNegativeOperands) {
  enum Op { ADD, SUB, MULT, DIV, MOD, DIM, AND, OR, XOR };
  struct Case {
    Op op;
    long a, b, expected;
  } cases[] = {
      {ADD, -7, 2, -5},  {SUB, -7, 2, -9},  {MULT, -7, 3, -21}, {DIV, -7, 2, -4},  {DIV, 7, -2, -4},
      {DIV, -7, -2, 3},  {DIV, 7, 2, 3},    {MOD, -7, 2, 1},    {MOD, 7, -2, 1},   {MOD, -7, -2, 1},
      {MOD, -8, 4, 0},   {DIM, 3, 5, 0},    {DIM, 5, 3, 2},     {DIM, -3, -5, 2},  {AND, -4, 7, 4},
      {OR, -8, 3, -5},   {XOR, -1, 5, -6},
  };
  // Division rounds down, so -7 / 2 gives -4, while the remainder is not negative even for a
  // negative divisor: 7 mod -2 is 1. With a negative divisor, quotient * divisor + remainder need
  // not give back the dividend: here -4 * -2 + 1 = 9.
  FixedRef a(fixedType), b(fixedType), r(fixedType);
  for (const Case& c : cases) {
    mpz_set_si(a.getRef(), c.a);
    mpz_set_si(b.getRef(), c.b);
    switch (c.op) {
    case ADD: r.setAdd(a, b); break;
    case SUB: r.setSub(a, b); break;
    case MULT: r.setMult(a, b); break;
    case DIV: r.setDiv(a, b); break;
    case MOD: r.setMod(a, b); break;
    // The difference is cut off at zero: 3 - 5 gives 0, while -3 - (-5) gives 2.
    case DIM: r.setDim(a, b); break;
    // The bit operations work on the sign-extended two's complement form: -4 is ...11100, and
    // ANDed with 7 it leaves 4.
    case AND: r.setAnd(a, b); break;
    case OR: r.setOr(a, b); break;
    case XOR: r.setXor(a, b); break;
    }
    EXPECT_EQ(r.compare(c.expected), 0) << c.op << " " << c.a << " " << c.b << " gave " << text(r.getRef());
  }
  // The destination may be an operand.
  a.setValue(6);
  // Results must not be written before both operands are read, and squaring in place checks that.
  a.setMult(a, a);
  EXPECT_EQ(a.compare(36), 0);
  a.setAdd(a, 4ul);
  EXPECT_EQ(a.compare(40), 0);
  a.setSub(a, 50ul);
  EXPECT_EQ(a.compare(-10), 0);
  // The complement of a is -a - 1, so -10 becomes 9.
  a.setNot(a);
  EXPECT_EQ(a.compare(9), 0);
  a.setNeg(a);
  EXPECT_EQ(a.compare(-9), 0);
  a.setAbs(a);
  EXPECT_EQ(a.compare(9), 0);
}

TEST_F(ValueRefs, FixedShiftsMasksAndUpperBits) {
  struct Case {
    long a;
    int n;
    long ldexp, maskLower, upper;
  } cases[] = {
      {5, 3, 40, 5, -3},
      {-7, -1, -4, 0, 0}, // n only used for ldexp here
      {-1, 4, -16, 15, -1},
      {-7, 2, -28, 1, -3},
      {12, -2, 3, 0, 0},
      {-13, -2, -4, 0, 0},
  };
  FixedRef a(fixedType), r(fixedType);
  for (const Case& c : cases) {
    mpz_set_si(a.getRef(), c.a);
    // A negative count shifts right and rounds down: -7 * 2^-1 = -3.5 becomes -4, and -13 / 4 also
    // becomes -4.
    r.setLdExp(a, c.n);
    EXPECT_EQ(r.compare(c.ldexp), 0) << "ldexp " << c.a << " " << c.n;
    // The mask functions take an unsigned count, so a negative n would turn into a huge one.
    if (c.n >= 0) {
      r.maskLower(a, static_cast<unsigned>(c.n));
      EXPECT_EQ(r.compare(c.maskLower), 0) << "maskLower " << c.a << " " << c.n;
      // Bits below n are kept and the others become 1. For 5 with n = 3 the low bits 101 stay,
      // which gives ...11101 = -3.
      r.setUpper(a, static_cast<unsigned>(c.n));
      EXPECT_EQ(r.compare(c.upper), 0) << "setUpper " << c.a << " " << c.n;
    }
  }
  // Wide values: setUpper keeps the low bits and sets all higher ones.
  setText(a.getRef(), "1267650600228229401496703205375"); // 2^100 - 1
  // The low 80 bits of 2^100 - 1 are all ones, so once the higher bits are set too, nothing but
  // ones is left, which is -1.
  r.setUpper(a, 80);
  EXPECT_EQ(text(r.getRef()), "-1");
  r.maskLower(a, 80);
  EXPECT_EQ(text(r.getRef()), "1208925819614629174706175"); // 2^80 - 1
}

TEST_F(ValueRefs, FixedDivisionByZeroIsReportedAndLeavesTheValue) {
  testing::RecordingHandler handler;
  FixedRef a(fixedType), z(fixedType), r(fixedType);
  a.setValue(7);
  z.setZero();
  // 123 is neither the quotient nor the remainder, so it shows that the failed operations did not
  // write to r.
  r.setValue(123);
  r.setDiv(a, z);
  r.setMod(a, z);
  ASSERT_EQ(handler.reports.size(), 2u);
  EXPECT_EQ(handler.reports[0].message, "Fixed-point division by zero.");
  EXPECT_EQ(r.compare(123), 0);
}

TEST_F(ValueRefs, FixedScaleDoubleRoundsHalfAwayFromZeroExactly) {
  struct Case {
    const char* a;
    double k;
    const char* expected;
  } cases[] = {
      {"5", 0.5, "3"},
      {"-5", 0.5, "-3"},
      {"3", 0.5, "2"},
      {"3", 0.1, "0"},   // 0.30000000000000004
      {"7", -0.25, "-2"}, // -1.75
      {"10", 0.25, "3"},  // 2.5 away from zero
      {"-10", 0.25, "-3"},
      {"123", 0.0, "0"},
      {"1", 1e20, "100000000000000000000"},
      // Wide values keep their low bits.
      {"1267650600228229401496703205377", 1.0, "1267650600228229401496703205377"}, // 2^100 + 1
      {"1267650600228229401496703205377", 0.5, "633825300114114700748351602689"},  // 2^99 + 1/2 -> up
      {"-1267650600228229401496703205377", 0.5, "-633825300114114700748351602689"},
  };
  // The product is formed exactly from the double's true value and rounded once, with halves going
  // away from zero: 5 * 0.5 = 2.5 gives 3 and -5 * 0.5 gives -3. 2^100 + 1 needs 101 bits, so
  // passing it through a 53-bit double would lose the final 1.
  FixedRef a(fixedType), r(fixedType);
  for (const Case& c : cases) {
    setText(a.getRef(), c.a);
    r.setScaleDouble(a, c.k);
    EXPECT_EQ(text(r.getRef()), c.expected) << c.a << " * " << c.k;
  }
  // The handler is installed only after the table has run. A restriction failing inside the table
  // would still reach the default handler and end the process.
  testing::RecordingHandler handler;
  r.setValue(9);
  // A factor that is not finite has no integer result, so it is reported and r keeps its 9.
  r.setScaleDouble(a, INFINITY);
  r.setScaleDouble(a, std::nan(""));
  EXPECT_EQ(handler.reports.size(), 2u);
  EXPECT_EQ(r.compare(9), 0);
}

// --- range handling -----------------------------------------------------------

TEST_F(ValueRefs, SaturateReturnsItsCodeAndWritesTheBoundPort) {
  struct Case {
    int width;
    const char* value;
    int code;
    const char* port; // nullptr: nothing written
  } cases[] = {
      {8, "256", 1, "255"},
      {8, "255", 0, nullptr},
      {8, "0", 0, nullptr},
      {8, "-1", -1, "0"},
      {-8, "128", 1, "127"},
      {-8, "127", 0, nullptr},
      {-8, "-128", 0, nullptr},
      {-8, "-129", -1, "-128"},
      {-1, "1", 1, "0"},
      {-1, "-1", 0, nullptr},
      {-1, "-2", -1, "-1"},
      {1, "2", 1, "1"},
      // Set bits far above the width, also at and beyond index 65535.
      {8, "2^65535", 1, "255"},
      {8, "2^70000", 1, "255"},
      {-8, "-2^70000", -1, "-128"},
      {-8, "-2^65535-1", -1, "-128"},
      {-70000, "2^69999", 1, "2^69999-1"},
      {-70000, "-2^69999", 0, nullptr},
      {-70000, "-2^69999-1", -1, "-2^69999"},
  };
  // "2^k", "-2^k", "2^k-1", "-2^k-1" or a decimal.
  auto parse = [](mpz_ptr z, const std::string& s) {
    // The caret separates the two notations, and without one the text is read as a plain decimal.
    const auto caret = s.find('^');
    if (caret == std::string::npos) {
      ASSERT_EQ(mpz_set_str(z, s.c_str(), 10), 0);
      return;
    }
    const bool negative = s[0] == '-';
    // The search starts at the caret so that a leading minus is not taken for the trailing "-1".
    // In "-2^65535-1" the caret is at 2 and the second minus at 8, which leaves five digits. If
    // there is none, end is npos and substr takes the rest.
    const std::size_t end = s.find('-', caret);
    const unsigned long k = std::stoul(s.substr(caret + 1, end - caret - 1));
    mpz_set_ui(z, 0);
    // Setting bit k of zero gives 2^k directly, even for k = 70000.
    mpz_setbit(z, k);
    // The sign is applied before the subtraction, so "-2^k-1" means one below -2^k and not the
    // negative of 2^k - 1.
    if (negative)
      mpz_neg(z, z);
    if (end != std::string::npos)
      mpz_sub_ui(z, z, 1);
  };
  // A positive width w means the unsigned range 0 to 2^w - 1, a negative one the signed range of
  // |w| bits. Width -8 spans -128 to 127, and width -1 holds just -1 and 0. The code is 1 above
  // the range, -1 below it and 0 inside.
  FixedRef f(fixedType);
  MPZ expected;
  for (const Case& c : cases) {
    WideTypedFormat port;
    // 777 marks a port that was not written, since no case expects that value.
    mpz_set_si(port.m_value, 777);
    parse(f.getRef(), c.value);
    // Not bound: only the code.
    EXPECT_EQ(f.saturate(c.width), c.code) << c.width << " " << c.value;
    // Bound to a port through a second reference on the same value.
    FixedRef g = f;
    MPZ value(f.getRef());
    // The order matters: bindIO also makes the port the storage of g, and the bind after it moves
    // the computing value elsewhere while the port stays the output target. In the reverse order g
    // would work on the port's 777.
    g.bindIO(&port);
    g.bind(value);
    EXPECT_EQ(g.saturate(c.width), c.code) << c.width << " " << c.value;
    // An in-range value writes nothing to the port, so a caller that wants it there has to store
    // it itself.
    if (c.port) {
      parse(expected, c.port);
      EXPECT_EQ(mpz_cmp(port.m_value, expected), 0) << c.width << " " << c.value << " wrote " << text(port.m_value);
    } else {
      EXPECT_EQ(mpz_cmp_si(port.m_value, 777), 0) << c.width << " " << c.value;
    }
    EXPECT_EQ(mpz_cmp(value, f.getRef()), 0); // the referenced value stays
  }
  // After bindIO the reference computes in the port, so saturating clamps it.
  WideTypedFormat port;
  // 300 exceeds the 8-bit maximum, and because the port is now also the value, the clamped 255 is
  // read back through f.
  mpz_set_si(port.m_value, 300);
  f.bindIO(&port);
  EXPECT_EQ(f.saturate(8), 1);
  EXPECT_EQ(f.compare(255), 0);
}

TEST_F(ValueRefs, SetErrorWritesTheMinimumOrMaximumOfTheType) {
  struct Case {
    int sign, width;
    long expected;
  } cases[] = {
      {-1, -8, -128}, {1, 8, 255}, {0, 8, 255}, {1, -8, 127}, {-1, 8, 0}, {1, -1, 0}, {-1, -1, -1}, {1, 0, 0},
  };
  // A negative sign selects the minimum of the width and anything else, zero included, the
  // maximum. Width 8 gives 0 or 255, width -8 gives -128 or 127, and width 0 gives 0.
  FixedRef f(fixedType);
  WideTypedFormat port;
  f.bindIO(&port);
  for (const Case& c : cases) {
    mpz_set_si(port.m_value, 777);
    f.setError(c.sign, c.width);
    EXPECT_EQ(mpz_get_si(port.m_value), c.expected) << c.sign << " " << c.width;
  }
  WideTypedFormat sp;
  sp.setVarType(singleType);
  SingleRef s(singleType);
  s.bindIO(&sp);
  // Even for a single, the port receives the plain integer maximum of the width, here 64 one bits,
  // and not a packed float.
  s.setError(1, 64);
  EXPECT_EQ(mpz_sizeinbase(sp.m_value, 2), 64u);
  // No port bound: nothing happens.
  FixedRef unbound(fixedType);
  unbound.setValue(5);
  unbound.setError(1, 8);
  EXPECT_EQ(unbound.compare(5), 0);
}

TEST_F(ValueRefs, RestrictRegularClampsToTheExponentRange) {
  struct Case {
    int exp2; // the value is +-2^exp2
    int flags;
    bool extended;
    const char* expected; // "keep", "zero" or "inf"
  } cases[] = {
      {-127, 3, false, "zero"}, {128, 3, false, "inf"},   {127, 3, false, "keep"},  {-126, 3, false, "keep"},
      {-127, 3, true, "keep"},  {128, 3, true, "keep"},   {-128, 3, true, "zero"},  {129, 3, true, "inf"},
      {-127, 2, false, "keep"}, {128, 1, false, "keep"},  {-127, 1, false, "zero"}, {128, 2, false, "inf"},
  };
  // With 8 exponent bits the regular range is 2^-126 to 2^127, and the extended form adds one
  // exponent at each end. Flag 1 turns smaller values into zero and flag 2 turns larger ones into
  // infinity, so 2^128 with flag 1 alone stays.
  VarFloatType wide("w", 11, 23, false);
  VarFloatRef v(&wide);
  for (int sign : {1, -1}) {
    for (const Case& c : cases) {
      mpfr_set_si_2exp(v.value(), sign, c.exp2, MPFR_RNDN);
      v.restrictRegular(8, c.flags, c.extended);
      const std::string what = std::string(c.expected);
      if (what == "keep") {
        EXPECT_EQ(mpfr_cmp_si_2exp(v.value(), sign, c.exp2), 0) << c.exp2 << " " << c.flags;
      } else {
        // isZero() is also true for NaN, so NaN has to be excluded explicitly.
        EXPECT_EQ(what == "zero", v.isZero() && !v.isNaN()) << c.exp2 << " " << c.flags;
        EXPECT_EQ(what == "inf", v.isInf()) << c.exp2 << " " << c.flags;
        // Clamping keeps the sign: -2^128 becomes -inf and -2^-127 becomes -0.
        EXPECT_EQ(v.getSignBit(), sign < 0) << c.exp2 << " " << c.flags;
      }
    }
  }
  // Specials are left alone.
  v.setNaN();
  v.restrictRegular(8, 3, false);
  EXPECT_TRUE(v.isNaN());
  v.setZero(true);
  v.restrictRegular(8, 3, false);
  EXPECT_TRUE(v.isZero() && v.getSignBit());
}

// --- float arithmetic -----------------------------------------------------------

TEST_F(ValueRefs, FloatSignAbsNegAndDim) {
  SingleRef s(singleType), r(singleType), b(singleType);
  DoubleRef d(doubleType), dr(doubleType);
  s.getRef() = -0.0f;
  r.setAbs(s);
  // The two kinds differ here: the single leaves -0 and the sign of a NaN alone, while the double
  // clears the sign bit whatever the value. Giving both one implementation would change results
  // bit for bit.
  EXPECT_EQ(bitsOf(r.getRef()), 0x80000000u); // keeps -0
  d.getRef() = -0.0;
  dr.setAbs(d);
  EXPECT_EQ(bitsOf(dr.getRef()), 0u); // clears the sign bit
  s.getRef() = std::bit_cast<float>(0xffc00001u); // a NaN with the sign bit
  r.setAbs(s);
  EXPECT_EQ(bitsOf(r.getRef()), 0xffc00001u);
  d.getRef() = std::bit_cast<double>(0xfff8000000000001u);
  dr.setAbs(d);
  EXPECT_EQ(bitsOf(dr.getRef()), 0x7ff8000000000001u);
  r.setNeg(s);
  // Negation flips the sign bit even on a NaN and keeps its payload, so 0xffc00001 becomes
  // 0x7fc00001.
  EXPECT_EQ(bitsOf(r.getRef()), 0x7fc00001u);
  s.getRef() = 0.0f;
  r.setNeg(s);
  EXPECT_EQ(bitsOf(r.getRef()), 0x80000000u);
  dr.setNeg(dr);
  EXPECT_EQ(bitsOf(dr.getRef()), 0xfff8000000000001u);

  struct DimCase {
    float a, b, expected;
  } dims[] = {{5.0f, 3.0f, 2.0f}, {3.0f, 5.0f, 0.0f}, {-1.0f, -1.0f, 0.0f}, {INFINITY, 1.0f, INFINITY}};
  for (const DimCase& c : dims) {
    s.getRef() = c.a;
    b.getRef() = c.b;
    r.setDim(s, b);
    // Comparing bits checks that equal operands and a cut-off difference both give +0 and not -0.
    EXPECT_EQ(bitsOf(r.getRef()), bitsOf(c.expected)) << c.a << " " << c.b;
    d.getRef() = c.a;
    DoubleRef db(doubleType);
    db.getRef() = c.b;
    dr.setDim(d, db);
    EXPECT_EQ(dr.getRef(), static_cast<double>(c.expected)) << c.a << " " << c.b;
  }
  s.getRef() = 1.0f;
  b.setNaN();
  // A NaN in either position has to come through, so a plain "greater than, else zero" would not
  // do: it would turn NaN into 0.
  r.setDim(s, b);
  EXPECT_TRUE(r.isNaN());
  r.setDim(b, s);
  EXPECT_TRUE(r.isNaN());
}

TEST_F(ValueRefs, FloatModFracRecipLdExpScaleAndFracExp) {
  SingleRef a(singleType), b(singleType), r(singleType);
  a.getRef() = -7.5f;
  b.getRef() = 2.0f;
  r.setMod(a, b);
  // The quotient is cut toward zero: -7.5 = -3 * 2 - 1.5. This differs from the fixed-point
  // remainder, which is not negative.
  EXPECT_EQ(r.getRef(), -1.5f); // sign of a
  r.setFrac(a);
  EXPECT_EQ(r.getRef(), -0.5f);
  r.setRecip(b);
  EXPECT_EQ(r.getRef(), 0.5f);
  r.setDiv(a, b);
  EXPECT_EQ(r.getRef(), -3.75f);
  // ldexp in double, then rounded once to float: 1.5 * 2^-149 is a tie
  // between the two smallest subnormals and goes to the even one.
  a.getRef() = 1.5f;
  r.setLdExp(a, -149);
  EXPECT_EQ(bitsOf(r.getRef()), 2u);
  // 1.5 * 2^200 still fits a double and becomes infinite only when it is rounded to float.
  r.setLdExp(a, 200);
  EXPECT_TRUE(r.isInf());
  // a * k in double: 3 * (1/3) rounds to 1 in double, then exactly to float.
  a.getRef() = 3.0f;
  r.setScaleDouble(a, 1.0 / 3.0);
  EXPECT_EQ(r.getRef(), 1.0f);
  a.getRef() = 12.0f;
  // The value is split into a fraction of magnitude in [1/2, 1) and a power of two: 12 = 0.75 *
  // 2^4. Zero gives exponent 0 and stays zero.
  EXPECT_EQ(r.setFracExp(a), 4);
  EXPECT_EQ(r.getRef(), 0.75f);
  a.getRef() = 0.0f;
  EXPECT_EQ(r.setFracExp(a), 0);
  EXPECT_TRUE(r.isZero());

  DoubleRef x(doubleType), y(doubleType);
  x.getRef() = -12.0;
  EXPECT_EQ(y.setFracExp(x), 4);
  EXPECT_EQ(y.getRef(), -0.75);
  x.getRef() = std::ldexp(1.0, -1074);
  // The smallest subnormal double, 2^-1074, is normalised as 0.5 * 2^-1073.
  EXPECT_EQ(y.setFracExp(x), -1073);
  EXPECT_EQ(y.getRef(), 0.5);
  y.setLdExp(y, 10);
  EXPECT_EQ(y.getRef(), 512.0);
  y.setScaleDouble(y, 0.25);
  EXPECT_EQ(y.getRef(), 128.0);

  VarFloatType t("t", 8, 23, false);
  VarFloatRef v(&t), w(&t);
  mpfr_set_d(v.value(), -12.0, MPFR_RNDN);
  EXPECT_EQ(w.setFracExp(v), 4);
  EXPECT_EQ(mpfr_get_d(w.value(), MPFR_RNDN), -0.75);
  v.setInf(false);
  // Infinity has no exponent to split off, so 0 is returned and the infinity itself is passed on.
  EXPECT_EQ(w.setFracExp(v), 0);
  EXPECT_TRUE(w.isInf());
  mpfr_set_d(v.value(), 3.0, MPFR_RNDN);
  w.setLdExp(v, -2);
  EXPECT_EQ(mpfr_get_d(w.value(), MPFR_RNDN), 0.75);
  w.setRecip(w);
  EXPECT_EQ(mpfr_get_d(w.value(), MPFR_RNDN), static_cast<double>(4.0f / 3.0f)); // 4/3 at 24 bits
  w.setScaleDouble(v, 0.5);
  EXPECT_EQ(mpfr_get_d(w.value(), MPFR_RNDN), 1.5);
  mpfr_set_d(w.value(), 2.0, MPFR_RNDN);
  VarFloatRef r2(&t);
  // w is 2 and v is 3, so the first difference is cut to zero and the second is 1.
  r2.setDim(w, v);
  EXPECT_TRUE(r2.isZero());
  r2.setDim(v, w);
  EXPECT_EQ(mpfr_get_d(r2.value(), MPFR_RNDN), 1.0);
  r2.setMod(v, w);
  EXPECT_EQ(mpfr_get_d(r2.value(), MPFR_RNDN), 1.0);
  mpfr_set_d(v.value(), -2.75, MPFR_RNDN);
  // The fraction keeps the sign of its operand: -2.75 without its integer part -2 leaves -0.75.
  r2.setFrac(v);
  EXPECT_EQ(mpfr_get_d(r2.value(), MPFR_RNDN), -0.75);
}

TEST_F(ValueRefs, SingleFlushSubnormalsToZeroFollowsTheSwitch) {
  SingleRef s(singleType);
  VarFloatPacker::flushSubnormalsToZero(true);
  // 1e-40 lies below the smallest normal float, about 1.18e-38, so it is subnormal. Flushing keeps
  // the sign and gives -0.
  s.getRef() = -1e-40f;
  s.flushSubnormalsToZero();
  EXPECT_EQ(bitsOf(s.getRef()), 0x80000000u);
  // The smallest normal value is the boundary and must not be flushed.
  s.getRef() = std::numeric_limits<float>::min();
  s.flushSubnormalsToZero();
  EXPECT_EQ(s.getRef(), std::numeric_limits<float>::min());
  VarFloatPacker::flushSubnormalsToZero(false);
  s.getRef() = 1e-40f;
  s.flushSubnormalsToZero();
  EXPECT_EQ(s.getRef(), 1e-40f);
}

// --- conversions --------------------------------------------------------------

TEST_F(ValueRefs, FixedFromFloatsRoundsHalfAwayFromZeroExactly) {
  struct Case {
    double x;
    const char* expected;
  } cases[] = {
      {-2.5, "-3"}, {2.5, "3"}, {-0.5, "-1"}, {0.5, "1"}, {-0.4, "0"}, {1.49, "1"},
      {0.49999999999999994, "0"},                     // 1/2 - ulp
      {4503599627370497.0, "4503599627370497"},       // odd, 2^52 + 1
      {-4503599627370497.0, "-4503599627370497"},
      {1e20, "100000000000000000000"},
  };
  FixedRef f(fixedType);
  // Adding 0.5 and rounding down would fail for two of these cases. 0.49999999999999994 + 0.5
  // rounds to 1.0 in double, and 2^52 + 1 + 0.5 rounds to the even neighbour 2^52 + 2.
  DoubleRef d(doubleType);
  for (const Case& c : cases) {
    d.getRef() = c.x;
    EXPECT_EQ(f.setValue(d), 0);
    EXPECT_EQ(text(f.getRef()), c.expected) << c.x;
  }
  SingleRef s(singleType);
  s.getRef() = -2.5f;
  EXPECT_EQ(f.setValue(s), 0);
  EXPECT_EQ(f.compare(-3), 0);
  // The same boundary for singles: adding 0.5f to this value would round up to 1.0f and give 1 in
  // place of 0.
  s.getRef() = 0.49999997f;
  f.setValue(s);
  EXPECT_EQ(f.compare(0), 0);
  s.getRef() = 8388609.0f; // 2^23 + 1
  f.setValue(s);
  EXPECT_EQ(f.compare(8388609), 0);

  // Non-finite: the value stays; -1 for -inf, 1 for +inf and NaN.
  f.setValue(42);
  s.setNaN();
  EXPECT_EQ(f.setValue(s), 1);
  s.setInf(false);
  EXPECT_EQ(f.setValue(s), 1);
  d.setInf(true);
  EXPECT_EQ(f.setValue(d), -1);
  d.setNaN();
  EXPECT_EQ(f.setValue(d), 1);
  EXPECT_EQ(f.compare(42), 0);
}

TEST_F(ValueRefs, FixedFromVarFloatRoundsTiesToEven) {
  VarFloatType t("t", 11, 60, false);
  VarFloatRef v(&t);
  FixedRef f(fixedType);
  struct Case {
    double x;
    long expected;
  } cases[] = {{-2.5, -2}, {2.5, 2}, {3.5, 4}, {-3.5, -4}, {0.75, 1}, {-0.25, 0}};
  // Here halves go to the even integer, so 2.5 gives 2, while the same value from a single or a
  // double gives 3.
  for (const Case& c : cases) {
    mpfr_set_d(v.value(), c.x, MPFR_RNDN);
    EXPECT_EQ(f.setValue(v), 0);
    EXPECT_EQ(f.compare(c.expected), 0) << c.x;
  }
  f.setValue(42);
  v.setNaN();
  // NaN gives code 0 and the value 0, so the code does not tell it from a successful conversion.
  // The single and double sources return 1 and keep the old value.
  EXPECT_EQ(f.setValue(v), 0);
  EXPECT_TRUE(f.isZero());
  f.setValue(42);
  v.setInf(true);
  EXPECT_EQ(f.setValue(v), -1);
  EXPECT_TRUE(f.isZero());
  v.setInf(false);
  EXPECT_EQ(f.setValue(v), 1);
}

TEST_F(ValueRefs, ConversionsBetweenFloatKinds) {
  FixedRef f(fixedType);
  SingleRef s(singleType);
  DoubleRef d(doubleType);
  VarFloatRef vd(doubleType);
  VarFloatType narrowType("n", 8, 10, false);
  VarFloatRef vn(&narrowType);

  // From fixed: truncated toward zero to double (2^53 + 3 -> 2^53 + 2),
  // nearest in MPFR (-> 2^53 + 4).
  setText(f.getRef(), "9007199254740995");
  EXPECT_EQ(d.setValue(f), 0);
  EXPECT_EQ(d.getRef(), 9007199254740994.0);
  EXPECT_EQ(vd.setValue(f), 0);
  EXPECT_EQ(mpfr_get_d(vd.value(), MPFR_RNDN), 9007199254740996.0);
  // The negative case shows that the conversion cuts toward zero and does not round down, which
  // would give -9007199254740996.
  setText(f.getRef(), "-9007199254740995");
  d.setValue(f);
  EXPECT_EQ(d.getRef(), -9007199254740994.0);
  // 2^24 + 1 -> double exactly -> float nearest (even) 2^24.
  setText(f.getRef(), "16777217");
  EXPECT_EQ(s.setValue(f), 0);
  EXPECT_EQ(s.getRef(), 16777216.0f);

  // Between single and double.
  d.getRef() = 0.1;
  EXPECT_EQ(s.setValue(d), 0);
  EXPECT_EQ(s.getRef(), 0.1f);
  EXPECT_EQ(d.setValue(s), 0);
  // Widening a float is exact, so d holds the rounded 0.1f and not the double 0.1 it started from.
  EXPECT_EQ(d.getRef(), static_cast<double>(0.1f));

  // MPFR from float and double, rounded to the destination's 11 bits.
  EXPECT_EQ(vn.setValue(s), 0);
  EXPECT_EQ(mpfr_get_d(vn.value(), MPFR_RNDN), 0.0999755859375); // 0.1 at 11 bits
  d.getRef() = 1.0 + std::ldexp(1.0, -11); // tie between 1 and 1 + 2^-10
  vn.setValue(d);
  EXPECT_EQ(mpfr_get_d(vn.value(), MPFR_RNDN), 1.0);
  // MPFR to MPFR rounds to the destination precision.
  mpfr_set_d(vd.value(), 1.0 + std::ldexp(3.0, -12), MPFR_RNDN);
  EXPECT_EQ(vn.setValue(vd), 0);
  EXPECT_EQ(mpfr_get_d(vn.value(), MPFR_RNDN), 1.0 + std::ldexp(1.0, -10));
  // MPFR to single goes through double.
  EXPECT_EQ(s.setValue(vn), 0);
  EXPECT_EQ(s.getRef(), static_cast<float>(1.0 + std::ldexp(1.0, -10)));
  EXPECT_EQ(d.setValue(vd), 0);
  EXPECT_EQ(d.getRef(), 1.0 + std::ldexp(3.0, -12));
  vd.setNaN();
  s.setValue(vd);
  EXPECT_TRUE(s.isNaN());
}

// --- vectors and matrices -----------------------------------------------------

template <class Ref, class Storage>
void expectVectorSubscripts(const VarType* type, std::vector<Storage>& storage) {
  Ref r(type);
  // A vector reference without storage has no valid index, so even 0 throws.
  typename Ref::VectorRef empty;
  EXPECT_THROW(empty.bindElem(r, 0), std::out_of_range);
  typename Ref::VectorRef vr(&storage);
  // For the fixed and MPFR kinds this is the address of the bound storage. For single and double
  // getRef() gives a reference, so auto copies the number and the check below compares values, not
  // addresses.
  const auto before = r.getRef();
  // These are the nearest invalid indexes on either side of the valid range.
  for (int bad : {-1, static_cast<int>(storage.size())}) {
    try {
      vr.bindElem(r, bad);
      ADD_FAILURE() << "no exception for " << bad;
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
    EXPECT_EQ(r.getRef(), before); // keeps its binding
  }
  // One goes into the last element and zero into the first, so callers can see in their own
  // storage that both ends were bound correctly.
  vr.bindElem(r, static_cast<int>(storage.size()) - 1);
  r.setOne();
  vr.bindElem(r, 0);
  r.setZero();
}

TEST_F(ValueRefs, VectorRefBindsElementsAndThrowsOutOfRange) {
  std::vector<MPZ> ints(3);
  expectVectorSubscripts<FixedRef>(fixedType, ints);
  EXPECT_EQ(mpz_get_si(ints[2].value), 1);
  // The fill value 9 differs from both 0 and 1, so the checks below show real writes.
  std::vector<float> floats(4, 9.0f);
  expectVectorSubscripts<SingleRef>(singleType, floats);
  EXPECT_EQ(floats[3], 1.0f);
  EXPECT_EQ(floats[0], 0.0f);
  std::vector<double> doubles(2, 9.0);
  expectVectorSubscripts<DoubleRef>(doubleType, doubles);
  EXPECT_EQ(doubles[1], 1.0);
  MPFR m0(24), m1(24);
  // The vector holds pointers, so m0 and m1 have to outlive it. Their precision of 24 matches the
  // single type.
  std::vector<MPFR*> mpfrs{&m0, &m1};
  expectVectorSubscripts<VarFloatRef>(singleType, mpfrs);
  EXPECT_EQ(mpfr_cmp_ui(m1.value, 1), 0);
  EXPECT_TRUE(mpfr_zero_p(m0.value));
}

TEST_F(ValueRefs, Array2DIsRowMajorAndOwnsItsElements) {
  FixedRef::Array2D fa(fixedType, 2, 3);
  FixedRef f(fixedType);
  ASSERT_EQ(fa.elements().size(), 6u);
  for (const MPZ& z : fa.elements())
    EXPECT_EQ(mpz_sgn(z.value), 0);
  // Elements are stored row by row, so the index is row * columns + column: 1 * 3 + 2 = 5.
  fa.bindElem(f, 1, 2);
  EXPECT_EQ(f.getRef(), fa.elements()[5].value); // the sixth of six
  fa.bindElem(f, 1, 0);
  EXPECT_EQ(f.getRef(), fa.elements()[3].value);
  f.setValue(8);
  FixedRef::Array2D copy = fa;
  // f is still bound to element 3 of fa, so 9 goes there, while the copy made just before keeps 8.
  f.setValue(9);
  EXPECT_EQ(mpz_get_si(copy.elements()[3].value), 8);
  FixedRef::VectorRef vr;
  // The vector reference views the array's storage as one flat sequence, so index 3 is row 1,
  // column 0, and it sees the 9 written through f.
  vr.setReference(fa);
  vr.bindElem(f, 3);
  EXPECT_EQ(f.compare(9), 0);

  SingleRef::Array2D sa(singleType, 2, 3);
  SingleRef s(singleType);
  // setElem takes a double and rounds it to the element type. getElem then copies the element out,
  // while bindElem makes the reference point at it.
  sa.setElem(1, 2, 0.1);
  sa.getElem(s, 1, 2);
  EXPECT_EQ(s.getRef(), 0.1f);
  sa.bindElem(s, 1, 2);
  EXPECT_EQ(&s.getRef(), &sa.elements()[5]);
  DoubleRef::Array2D da(doubleType, 3, 2);
  DoubleRef d(doubleType);
  da.setElem(2, 1, 0.1);
  // With 3 rows and 2 columns, row 2, column 1 is index 2 * 2 + 1 = 5, the last element.
  da.getElem(d, 2, 1);
  EXPECT_EQ(d.getRef(), 0.1);
  DoubleRef::VectorRef dv;
  dv.setReference(da);
  dv.bindElem(d, 5);
  EXPECT_EQ(&d.getRef(), &da.elements()[5]);

  VarFloatType t("t", 8, 10, false);
  VarFloatRef::Array2D va(&t, 2, 3);
  for (MPFR* e : va.elements()) {
    EXPECT_EQ(mpfr_get_prec(e->value), 11);
    // Array elements start as +0, unlike a fresh MPFR temporary, which is NaN.
    EXPECT_TRUE(mpfr_zero_p(e->value) && !mpfr_signbit(e->value));
  }
  va.setElem(1, 2, 0.1);
  // The elements are held through pointers, so a copy has to create its own MPFR values. Copying
  // the pointers alone would let the later change to va show through in vcopy.
  VarFloatRef::Array2D vcopy(va);
  // A single-typed reference has 24 bits of precision, which holds the array's 11-bit values
  // exactly.
  VarFloatRef v(singleType);
  vcopy.getElem(v, 1, 2);
  EXPECT_EQ(mpfr_get_d(v.value(), MPFR_RNDN), 0.0999755859375);
  va.setElem(1, 2, 5.0);
  vcopy.getElem(v, 1, 2); // the copy has its own values
  EXPECT_EQ(mpfr_get_d(v.value(), MPFR_RNDN), 0.0999755859375);
  EXPECT_NE(vcopy.elements()[5], va.elements()[5]);
  // Assignment replaces the values that vcopy already had, so its last element goes from the
  // rounded 0.1 to 5.
  vcopy = va;
  vcopy.getElem(v, 1, 2);
  EXPECT_EQ(mpfr_get_d(v.value(), MPFR_RNDN), 5.0);
  va.bindElem(v, 0, 1);
  EXPECT_EQ(v.getRef(), va.elements()[1]);
}

} // namespace
} // namespace simulation
