// NumTypeSpec: makers, queries, mutators, type arithmetic and constant
// multiplication.

#include <gtest/gtest.h>

#include <mpfr.h>

#include <climits>
#include <string>
#include <vector>

#include "type_test_support.h"
#include "vorsk/types.h"

namespace {

using namespace vorsk;
using TC = NumTypeSpec::TypeClass;

// Pins down how a number type behaves as a value: its class and widths together with the complex
// flag and vector layers it carries. Most tests walk a table of rows, apply one operation to a
// spec and compare the whole result, so a lost decoration shows up as much as a wrong width.
// Failure mostly appears as the invalid spec, which spreads through later operations until a
// setToFixed or setToFloat call gives the spec a new type. Misuse such as an unsupported operation
// or a vector length of zero ends the process instead, so those cases run as death tests.
TEST(NumTypeSpecTest, DefaultIsInvalidAndEmpty) {
  NumTypeSpec spec;
  EXPECT_FALSE(spec.valid());
  EXPECT_EQ(spec.typeClass(), NumTypeSpec::INVALID);
  EXPECT_FALSE(spec.isComplex());
  EXPECT_EQ(spec.vectorDepth(), 0u);
  EXPECT_EQ(spec.vectorLength(0), 0);
  EXPECT_EQ(spec.vectorLengthRev(0), 0);
  EXPECT_EQ(spec.toValue(nullptr).get_ptr(), nullptr);
}

// One spec and the answer expected from each query. Widths that do not apply to the class are 0,
// so a fixed point row has zero float widths and a float row zero fixed widths.
struct QueryCase {
  const char* name;
  NumTypeSpec spec;
  TC typeClass;
  bool isFixed, isFloat, isIEEE, isFPLib, isSigned;
  // fixedBits is the sum of the two fixed widths, where a negative fraction width counts against
  // the integer bits: 3 + -1 = 2. floatBits adds a sign bit to significand and exponent, 1 + 23 +
  // 8 = 32, and the FPLib encoding takes two bits more, 34.
  int intBits, fracBits, fixedBits, significand, exponent, floatBits;
  // True for significand 23 with exponent 8 in the IEEE or the unsettled class. The total width
  // does not decide it: the row with swapped widths also has 32 bits but expects false, and so
  // does FPLib.
  bool hardSingle;
};

TEST(NumTypeSpecTest, MakersAndQueries) {
  const QueryCase cases[] = {
      {"ufixed", NumTypeSpec::ufixed(8, 4), NumTypeSpec::UFIXED, true, false, false, false, false, 8, 4, 12, 0, 0, 0,
       false},
      {"sfixed", NumTypeSpec::sfixed(16, 15), NumTypeSpec::SFIXED, true, false, false, false, true, 16, 15, 31, 0, 0,
       0, false},
      {"fixed signed", NumTypeSpec::fixed(true, 3, -1), NumTypeSpec::SFIXED, true, false, false, false, true, 3, -1, 2,
       0, 0, 0, false},
      {"fixed unsigned", NumTypeSpec::fixed(false, 0, 9), NumTypeSpec::UFIXED, true, false, false, false, false, 0, 9,
       9, 0, 0, 0, false},
      {"ieee single", NumTypeSpec::sfloatIEEE(23, 8), NumTypeSpec::SFLOAT_IEEE, false, true, true, false, true, 0, 0, 0,
       23, 8, 32, true},
      {"any is ieee", NumTypeSpec::sfloatAny(23, 8), NumTypeSpec::SFLOAT_IEEE, false, true, true, false, true, 0, 0, 0,
       23, 8, 32, true},
      {"ieee double", NumTypeSpec::sfloatIEEE(52, 11), NumTypeSpec::SFLOAT_IEEE, false, true, true, false, true, 0, 0,
       0, 52, 11, 64, false},
      {"fplib single", NumTypeSpec::sfloatFPLib(23, 8), NumTypeSpec::SFLOAT_FPLIB, false, true, false, true, true, 0, 0,
       0, 23, 8, 34, false},
      {"unsettled float", NumTypeSpec(NumTypeSpec::SFLOAT_ANY, 23, 8), NumTypeSpec::SFLOAT_ANY, false, true, false,
       false, true, 0, 0, 0, 23, 8, 32, true},
      {"swapped single widths", NumTypeSpec::sfloatIEEE(8, 23), NumTypeSpec::SFLOAT_IEEE, false, true, true, false,
       true, 0, 0, 0, 8, 23, 32, false},
  };
  for (const QueryCase& c : cases) {
    // Names the row in failure messages, since the checks below are shared by all rows.
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.spec.valid());
    EXPECT_EQ(c.spec.typeClass(), c.typeClass);
    EXPECT_EQ(c.spec.isFixed(), c.isFixed);
    EXPECT_EQ(c.spec.isFloat(), c.isFloat);
    EXPECT_EQ(c.spec.isFloatIEEE(), c.isIEEE);
    EXPECT_EQ(c.spec.isFloatFPLib(), c.isFPLib);
    EXPECT_EQ(c.spec.isSigned(), c.isSigned);
    EXPECT_EQ(c.spec.intBits(), c.intBits);
    EXPECT_EQ(c.spec.fracBits(), c.fracBits);
    EXPECT_EQ(c.spec.fixedBits(), c.fixedBits);
    EXPECT_EQ(c.spec.significandWidth(), c.significand);
    EXPECT_EQ(c.spec.exponentWidth(), c.exponent);
    EXPECT_EQ(c.spec.floatBits(), c.floatBits);
    EXPECT_EQ(c.spec.canbeHardFloatSingle(), c.hardSingle);
    EXPECT_FALSE(c.spec.isComplex());
    EXPECT_FALSE(c.spec.isVector());
  }
}

TEST(NumTypeSpecTest, ScalarEqualsIgnoresDecorationsButNeedsValidity) {
  // The left side is complex and has a layer while the right sides are plain, so the first check
  // passes on class and widths alone.
  NumTypeSpec a = decorated(NumTypeSpec::sfixed(8, 4), true, {4});
  EXPECT_TRUE(a.scalarEquals(NumTypeSpec::sfixed(8, 4)));
  EXPECT_FALSE(a.scalarEquals(NumTypeSpec::ufixed(8, 4)));
  EXPECT_FALSE(a.scalarEquals(NumTypeSpec::sfixed(8, 3)));
  // Two invalid specs are equal under == but not here, so scalarEquals returning true also tells
  // the caller that both types are valid.
  EXPECT_FALSE(NumTypeSpec().scalarEquals(NumTypeSpec()));
}

TEST(NumTypeSpecTest, VectorLayerQueries) {
  NumTypeSpec spec = decorated(NumTypeSpec::ufixed(8, 0), false, {4, 3});
  EXPECT_TRUE(spec.isVector());
  EXPECT_EQ(spec.vectorDepth(), 2u);
  EXPECT_EQ(spec.vectorLength(0), 4);
  EXPECT_EQ(spec.vectorLength(1), 3);
  // An index past the last layer gives 1 on a valid spec, whereas the default spec gives 0 for the
  // same query.
  EXPECT_EQ(spec.vectorLength(5), 1);
  EXPECT_EQ(spec.vectorLengthRev(0), 3);
  EXPECT_EQ(spec.vectorLengthRev(1), 4);
  EXPECT_EQ(spec.vectorLengthRev(2), 1);

  NumTypeSpec one = decorated(NumTypeSpec::ufixed(8, 0), false, {7});
  EXPECT_EQ(one.vectorLength(5), 1);

  // The outermost layer, added last, goes first, which leaves the inner {4}.
  EXPECT_EQ(spec.removeVector(), 3);
  EXPECT_EQ(spec.vectors(), std::vector<std::int32_t>({4}));
  spec.stripVectors();
  EXPECT_TRUE(spec.valid());
  EXPECT_FALSE(spec.isVector());

  // Without a layer to remove the type becomes invalid.
  NumTypeSpec scalar = NumTypeSpec::sfixed(4, 0);
  EXPECT_EQ(scalar.removeVector(), 0);
  EXPECT_FALSE(scalar.valid());
}

TEST(NumTypeSpecTest, InvalidateClearsEverything) {
  // Starts with every part set, so that a width, flag or layer left behind would break the
  // equality with a default spec.
  NumTypeSpec spec = decorated(NumTypeSpec::sfixed(8, 4), true, {2, 3});
  spec.invalidate();
  EXPECT_EQ(spec, NumTypeSpec());
}

TEST(NumTypeSpecTest, WidthSettersAndSign) {
  // Carries a complex flag and a layer through all the setters below, each of which may change its
  // own part and nothing else.
  NumTypeSpec fixed = decorated(NumTypeSpec::sfixed(8, 4), true, {2});
  fixed.setIntBits(10);
  fixed.setFracBits(1);
  EXPECT_EQ(fixed, decorated(NumTypeSpec::sfixed(10, 1), true, {2}));
  fixed.setFixedBits(3, 3);
  EXPECT_EQ(fixed, decorated(NumTypeSpec::sfixed(3, 3), true, {2}));
  // Changing the sign switches between SFIXED and UFIXED and leaves the widths as they are; no
  // integer bit is added or dropped to keep the range.
  fixed.setSigned(false);
  EXPECT_EQ(fixed, decorated(NumTypeSpec::ufixed(3, 3), true, {2}));
  fixed.setSigned(true);
  EXPECT_EQ(fixed.typeClass(), NumTypeSpec::SFIXED);

  // Width setters on anything but fixed point invalidate.
  for (int which = 0; which < 3; ++which) {
    // Built anew in each pass, because a single failed setter leaves the spec invalid and would
    // hide what the next one does.
    NumTypeSpec f = NumTypeSpec::sfloatIEEE(23, 8);
    if (which == 0) f.setIntBits(3);
    if (which == 1) f.setFracBits(3);
    if (which == 2) f.setFixedBits(3, 3);
    EXPECT_FALSE(f.valid()) << which;
  }

  // Floats are always signed.
  NumTypeSpec f = NumTypeSpec::sfloatFPLib(23, 8);
  f.setSigned(true);
  EXPECT_EQ(f, NumTypeSpec::sfloatFPLib(23, 8));
  // No float class is unsigned, so the request cannot be met and the spec turns invalid instead of
  // staying signed.
  f.setSigned(false);
  EXPECT_FALSE(f.valid());

  NumTypeSpec invalid;
  // setSigned does not revive an invalid spec; setToFixed and setToFloat do, because they supply
  // class and widths.
  invalid.setSigned(true);
  EXPECT_FALSE(invalid.valid());
}

TEST(NumTypeSpecTest, SetToFixedAndFloatKeepDecorations) {
  NumTypeSpec spec = decorated(NumTypeSpec::ufixed(1, 0), true, {5});
  // Without a class argument the result is IEEE. The overload below names the class and accepts
  // IEEE or FPLib.
  spec.setToFloat(52, 11);
  EXPECT_EQ(spec, decorated(NumTypeSpec::sfloatIEEE(52, 11), true, {5}));
  spec.setToFloat(NumTypeSpec::SFLOAT_FPLIB, 23, 8);
  EXPECT_EQ(spec, decorated(NumTypeSpec::sfloatFPLib(23, 8), true, {5}));
  spec.setToFixed(true, 4, 2);
  EXPECT_EQ(spec, decorated(NumTypeSpec::sfixed(4, 2), true, {5}));

  // An invalid spec becomes valid; it has no decorations to keep.
  NumTypeSpec invalid;
  invalid.setToFixed(false, 2, 0);
  EXPECT_EQ(invalid, NumTypeSpec::ufixed(2, 0));
}

TEST(NumTypeSpecTest, ComplexFlagOnlyOnValidSpecs) {
  NumTypeSpec invalid;
  invalid.setComplex(true);
  EXPECT_FALSE(invalid.isComplex());
  NumTypeSpec spec = NumTypeSpec::sfixed(2, 0);
  spec.setComplex(true);
  EXPECT_TRUE(spec.isComplex());
  // The require calls test and do not convert: requireComplex leaves a complex spec alone, and
  // requireReal invalidates it rather than clearing the flag.
  spec.requireComplex();
  EXPECT_TRUE(spec.valid());
  spec.requireReal();
  EXPECT_FALSE(spec.valid());
}

TEST(NumTypeSpecTest, RequireOperations) {
  struct Case {
    const char* name;
    NumTypeSpec spec;
    // Points to one of the require methods that take no argument, so one loop can run them all.
    // requireBool takes a parameter and therefore has its own test.
    void (NumTypeSpec::*require)();
    bool staysValid;
  };
  // Scalar here means without vector layers, so the complex row passes requireScalar.
  const Case cases[] = {
      {"fixed requireFixed", NumTypeSpec::ufixed(3, 0), &NumTypeSpec::requireFixed, true},
      {"float requireFixed", NumTypeSpec::sfloatIEEE(23, 8), &NumTypeSpec::requireFixed, false},
      {"float requireFloat", NumTypeSpec::sfloatFPLib(23, 8), &NumTypeSpec::requireFloat, true},
      {"fixed requireFloat", NumTypeSpec::sfixed(3, 0), &NumTypeSpec::requireFloat, false},
      {"real requireReal", NumTypeSpec::sfixed(3, 0), &NumTypeSpec::requireReal, true},
      {"real requireComplex", NumTypeSpec::sfixed(3, 0), &NumTypeSpec::requireComplex, false},
      {"scalar requireScalar", decorated(NumTypeSpec::sfixed(3, 0), true), &NumTypeSpec::requireScalar, true},
      {"vector requireScalar", decorated(NumTypeSpec::sfixed(3, 0), false, {2}), &NumTypeSpec::requireScalar, false},
  };
  for (const Case& c : cases) {
    // Works on a copy, since the row's own spec serves below as the reference that a met
    // requirement must leave unchanged.
    NumTypeSpec spec = c.spec;
    (spec.*c.require)();
    EXPECT_EQ(spec.valid(), c.staysValid) << c.name;
    if (c.staysValid) {
      EXPECT_EQ(spec, c.spec) << c.name;
    }
  }
}

TEST(NumTypeSpecTest, RequireBool) {
  struct Case {
    NumTypeSpec spec;
    // Lifts the width condition only. Complex and float types are still refused when it is true.
    bool anyWidth;
    bool staysValid;
  };
  // With anyWidth false a type needs exactly one integer bit and no fraction bits: ufixed(1, 0)
  // passes, ufixed(1, 1) does not. Either sign is accepted, and vector layers do not matter.
  const Case cases[] = {
      {NumTypeSpec::sfixed(1, 0), false, true},
      {NumTypeSpec::ufixed(1, 0), false, true},
      {decorated(NumTypeSpec::ufixed(1, 0), false, {8}), false, true},
      {NumTypeSpec::ufixed(2, 0), false, false},
      {NumTypeSpec::ufixed(1, 1), false, false},
      {decorated(NumTypeSpec::ufixed(1, 0), true), false, false},
      {decorated(NumTypeSpec::ufixed(12, 4), true), true, false},
      {NumTypeSpec::ufixed(12, 4), true, true},
      {NumTypeSpec::sfloatIEEE(23, 8), true, false},
  };
  for (const Case& c : cases) {
    NumTypeSpec spec = c.spec;
    spec.requireBool(c.anyWidth);
    EXPECT_EQ(spec.valid(), c.staysValid) << ::testing::PrintToString(c.spec) << " anyWidth " << c.anyWidth;
  }
}

TEST(NumTypeSpecTest, SetAndMergeVectors) {
  struct Case {
    std::vector<int> mine, other;
    bool valid;
    std::vector<std::int32_t> merged;
  };
  // Lists are compared from the innermost layer, and the shorter one must be a prefix of the
  // longer. {3, 4} with {4, 3} therefore fails at the first layer although both hold 12 elements.
  const Case cases[] = {
      {{4}, {4, 3}, true, {4, 3}},
      {{4, 3}, {4}, true, {4, 3}},
      {{4}, {5}, false, {}},
      {{}, {2, 2}, true, {2, 2}},
      {{2, 2}, {}, true, {2, 2}},
      {{4, 3}, {4, 2}, false, {}},
      {{3, 4}, {4, 3}, false, {}},
  };
  for (const Case& c : cases) {
    // The two classes differ on purpose: after the merge the left side must still be UFIXED, as
    // only layers are taken from the right.
    NumTypeSpec a = NumTypeSpec::ufixed(8, 0), b = NumTypeSpec::sfixed(2, 0);
    for (int len : c.mine) a.addVector(len);
    for (int len : c.other) b.addVector(len);
    a.mergeVectors(b);
    ASSERT_EQ(a.valid(), c.valid) << ::testing::PrintToString(a);
    if (c.valid) {
      EXPECT_EQ(a.vectors(), c.merged);
      EXPECT_EQ(a.typeClass(), NumTypeSpec::UFIXED);
    }
  }

  NumTypeSpec valid = NumTypeSpec::ufixed(8, 0);
  valid.mergeVectors(NumTypeSpec());
  EXPECT_FALSE(valid.valid());

  // setVectors copies the other's layers; an invalid side wins.
  NumTypeSpec target = decorated(NumTypeSpec::ufixed(8, 0), false, {9});
  // setVectors replaces the layer 9 without comparing it, where mergeVectors would find 9 and 2 in
  // conflict. The complex flag of the source is not taken over.
  target.setVectors(decorated(NumTypeSpec::sfixed(1, 0), true, {2, 3}));
  EXPECT_EQ(target, decorated(NumTypeSpec::ufixed(8, 0), false, {2, 3}));
  target.setVectors(NumTypeSpec());
  EXPECT_FALSE(target.valid());
  NumTypeSpec invalid;
  // An invalid target stays equal to the default spec, so no layers are left on it for a later
  // setter to bring back.
  invalid.setVectors(decorated(NumTypeSpec::sfixed(1, 0), false, {2}));
  EXPECT_EQ(invalid, NumTypeSpec());

  // mergeDecors also takes over the complex flag.
  NumTypeSpec real = NumTypeSpec::ufixed(8, 0);
  real.mergeDecors(decorated(NumTypeSpec::sfixed(1, 0), true, {3}));
  EXPECT_EQ(real, decorated(NumTypeSpec::ufixed(8, 0), true, {3}));
}

// One pair of operands with the result expected from both typeOp and applyOp. An invalid expected
// spec means that the operands have no common type.
struct TypeOpCase {
  const char* name;
  NumTypeSpec a, b;
  // May hold a number outside the named operations, to show which operands are settled before the
  // operation is looked at.
  NumTypeSpec::TypeOp op;
  NumTypeSpec expected;
};

TEST(NumTypeSpecTest, TypeOpTable) {
  using N = NumTypeSpec;
  const N invalid;
  // An unsigned operand meeting a signed one needs an extra integer bit for the sign, and OP_ADD
  // adds one for the carry: sfixed(8, 4) + ufixed(8, 0) gives max(8, 8 + 1) + 1 = 10 integer bits
  // and max(4, 0) = 4 fraction bits. OP_MULT sums both widths with no extra bit. OP_LOGICAL takes
  // the larger widths and is unsigned as soon as one side is. The unknown operation 9 does no harm
  // to float or invalid operands, while fixed operands would end the process.
  const TypeOpCase cases[] = {
      // Fixed point, signed and unsigned mixes.
      {"s+u add", N::sfixed(8, 4), N::ufixed(8, 0), N::OP_ADD, N::sfixed(10, 4)},
      {"s+u widest", N::sfixed(8, 4), N::ufixed(6, 2), N::OP_WIDEST, N::sfixed(8, 4)},
      {"u+s widest, unsigned larger", N::ufixed(8, 0), N::sfixed(8, 0), N::OP_WIDEST, N::sfixed(9, 0)},
      {"u+s widest, signed larger", N::ufixed(4, 3), N::sfixed(8, 0), N::OP_WIDEST, N::sfixed(8, 3)},
      {"u+s add, signed larger", N::ufixed(4, 0), N::sfixed(8, 2), N::OP_ADD, N::sfixed(9, 2)},
      {"u+u add", N::ufixed(8, 0), N::ufixed(4, 2), N::OP_ADD, N::ufixed(9, 2)},
      {"s+s add", N::sfixed(8, 0), N::sfixed(8, 0), N::OP_ADD, N::sfixed(9, 0)},
      {"u+u widest", N::ufixed(3, 5), N::ufixed(6, 1), N::OP_WIDEST, N::ufixed(6, 5)},
      {"u*s mult", N::ufixed(3, 0), N::sfixed(5, 5), N::OP_MULT, N::sfixed(8, 5)},
      {"u*u mult", N::ufixed(2, 3), N::ufixed(4, 1), N::OP_MULT, N::ufixed(6, 4)},
      {"s*s mult", N::sfixed(2, -1), N::sfixed(4, 1), N::OP_MULT, N::sfixed(6, 0)},
      {"s&u logical", N::sfixed(4, 0), N::ufixed(6, 0), N::OP_LOGICAL, N::ufixed(6, 0)},
      {"s&s logical", N::sfixed(3, 1), N::sfixed(5, 0), N::OP_LOGICAL, N::sfixed(5, 1)},
      {"u&u logical", N::ufixed(8, 0), N::ufixed(8, 0), N::OP_LOGICAL, N::ufixed(8, 0)},
      // Floats: the op is ignored; encodings must agree.
      {"ieee widest", N::sfloatIEEE(23, 8), N::sfloatIEEE(52, 11), N::OP_WIDEST, N::sfloatIEEE(52, 11)},
      {"ieee mixed widths", N::sfloatIEEE(30, 8), N::sfloatIEEE(23, 11), N::OP_MULT, N::sfloatIEEE(30, 11)},
      {"fplib add", N::sfloatFPLib(23, 8), N::sfloatFPLib(10, 5), N::OP_ADD, N::sfloatFPLib(23, 8)},
      {"float with unknown op", N::sfloatIEEE(23, 8), N::sfloatIEEE(23, 8), static_cast<N::TypeOp>(9),
       N::sfloatIEEE(23, 8)},
      // Combinations without a common type.
      {"ieee with fplib", N::sfloatIEEE(23, 8), N::sfloatFPLib(23, 8), N::OP_ADD, invalid},
      {"unsettled with ieee", N(N::SFLOAT_ANY, 23, 8), N::sfloatIEEE(23, 8), N::OP_WIDEST, invalid},
      {"unsettled with unsettled", N(N::SFLOAT_ANY, 23, 8), N(N::SFLOAT_ANY, 23, 8), N::OP_WIDEST, invalid},
      {"fixed with float", N::sfixed(8, 0), N::sfloatIEEE(23, 8), N::OP_ADD, invalid},
      {"complex fixed with float", decorated(N::sfixed(8, 0), true), N::sfloatIEEE(23, 8), N::OP_MULT, invalid},
      {"invalid operand", N::sfixed(8, 0), invalid, N::OP_ADD, invalid},
      {"invalid operand, unknown op", invalid, N::sfixed(8, 0), static_cast<N::TypeOp>(9), invalid},
      // Decorations of both operands.
      {"vector with scalar", decorated(N::sfixed(8, 0), false, {4}), N::ufixed(2, 0), N::OP_ADD,
       decorated(N::sfixed(9, 0), false, {4})},
      {"scalar with vector", N::ufixed(2, 0), decorated(N::sfixed(8, 0), false, {4}), N::OP_ADD,
       decorated(N::sfixed(9, 0), false, {4})},
      {"vector merge to deeper", decorated(N::ufixed(2, 0), false, {4}), decorated(N::ufixed(2, 0), false, {4, 3}),
       N::OP_WIDEST, decorated(N::ufixed(2, 0), false, {4, 3})},
      {"disagreeing vectors", decorated(N::ufixed(2, 0), false, {4}), decorated(N::ufixed(2, 0), false, {5}),
       N::OP_WIDEST, invalid},
      {"complex with real", decorated(N::ufixed(2, 0), true), N::ufixed(3, 0), N::OP_MULT,
       decorated(N::ufixed(5, 0), true)},
      {"real with complex vector", N::sfloatIEEE(23, 8), decorated(N::sfloatIEEE(23, 8), true, {2}), N::OP_ADD,
       decorated(N::sfloatIEEE(23, 8), true, {2})},
  };
  for (const TypeOpCase& c : cases) {
    EXPECT_EQ(NumTypeSpec::typeOp(c.a, c.b, c.op), c.expected) << c.name;
    // applyOp overwrites its left operand, so it gets a copy of the row's. Both forms must agree
    // on every row, invalid results included.
    NumTypeSpec applied = c.a;
    applied.applyOp(c.b, c.op);
    EXPECT_EQ(applied, c.expected) << c.name << " (applyOp)";
  }
}

TEST(NumTypeSpecTest, TypeOpWidthsBeyondIntRangeAreInvalid) {
  // The integer widths would sum to 4294967294, which an int cannot hold; the result is invalid
  // rather than a wrapped width.
  EXPECT_FALSE(NumTypeSpec::typeOp(NumTypeSpec::ufixed(INT_MAX, 0), NumTypeSpec::ufixed(INT_MAX, 0),
                                   NumTypeSpec::OP_MULT)
                   .valid());
  // The smallest overflow: the wider operand has INT_MAX bits already, and the carry bit goes one
  // beyond.
  EXPECT_FALSE(NumTypeSpec::typeOp(NumTypeSpec::ufixed(INT_MAX, 0), NumTypeSpec::ufixed(1, 0), NumTypeSpec::OP_ADD)
                   .valid());
}

// RAII holder of an MPFR constant.
class Constant {
public:
  // A 64-bit precision holds the 53-bit significand of a double exactly, so the conversion does
  // not round and the constant can later be compared with the original double by ==.
  explicit Constant(double d) {
    mpfr_init2(mValue, 64);
    mpfr_set_d(mValue, d, MPFR_RNDN);
  }
  // Frees the memory that mpfr_init2 allocated for the significand.
  ~Constant() { mpfr_clear(mValue); }
  // The pointer refers to the member, so it must not outlive this object.
  mpfr_srcptr get() const { return mValue; }

private:
  mpfr_t mValue;
};

TEST(NumTypeSpecTest, MultiplyByConstant) {
  struct Case {
    const char* name;
    NumTypeSpec spec;
    double c;
    // The fraction width of the result if bitsAreFraction is true, otherwise its total width, from
    // which the integer bits are subtracted.
    int bits;
    bool bitsAreFraction;
    NumTypeSpec expected;
  };
  // The expected integer bits are those of the spec plus the exponent e of the constant written as
  // m * 2^e with 0.5 <= m < 1. For 0.25, e is -1, so sfixed(8, 4) gets 8 - 1 = 7 and, with 16 bits
  // in total, 16 - 7 = 9 fraction bits. A negative constant on an unsigned type adds a sign bit: 8
  // + 2 + 1 = 11 for -3. If the total falls below one bit, the fraction is raised: 4 - 10 = -6
  // becomes 1, hence -3 fraction bits. Zero gives ufixed(1, 0) whatever the bits.
  const Case cases[] = {
      {"integer constant, fraction bits", NumTypeSpec::sfixed(8, 4), 3.0, 12, true, NumTypeSpec::sfixed(10, 12)},
      {"fractional constant, total bits", NumTypeSpec::sfixed(8, 4), 0.25, 16, false, NumTypeSpec::sfixed(7, 9)},
      {"zero", NumTypeSpec::sfixed(8, 4), 0.0, 16, false, NumTypeSpec::ufixed(1, 0)},
      {"zero keeps decorations", decorated(NumTypeSpec::sfixed(8, 4), true, {3}), 0.0, 5, true,
       decorated(NumTypeSpec::ufixed(1, 0), true, {3})},
      {"negative constant makes it signed", NumTypeSpec::ufixed(8, 0), -3.0, 16, false, NumTypeSpec::sfixed(11, 5)},
      {"power of two", NumTypeSpec::ufixed(8, 0), 4.0, 0, true, NumTypeSpec::ufixed(11, 0)},
      {"unsigned by positive", NumTypeSpec::ufixed(4, 0), 100.0, 2, false, NumTypeSpec::ufixed(11, -9)},
      {"float counts no integer bits", NumTypeSpec::sfloatIEEE(23, 8), 1.5, 10, true, NumTypeSpec::sfixed(1, 10)},
      {"width raised to one", NumTypeSpec::ufixed(4, 4), 0.5, -10, true, NumTypeSpec::ufixed(4, -3)},
      {"decorations copied", decorated(NumTypeSpec::ufixed(2, 0), true, {2, 5}), 0.75, 8, false,
       decorated(NumTypeSpec::ufixed(2, 6), true, {2, 5})},
      {"invalid stays invalid", NumTypeSpec(), 3.0, 8, false, NumTypeSpec()},
      {"invalid times zero stays invalid", NumTypeSpec(), 0.0, 8, false, NumTypeSpec()},
  };
  for (const Case& c : cases) {
    // Each row has its own constant, released at the end of the pass.
    Constant constant(c.c);
    EXPECT_EQ(c.spec.multiplyByConstant(constant.get(), c.bits, c.bitsAreFraction), c.expected) << c.name;
    // The constant is left as it was.
    EXPECT_EQ(mpfr_get_d(constant.get(), MPFR_RNDN), c.c) << c.name;
  }
}

TEST(NumTypeSpecTest, MultiplyByNonFiniteConstantIsInvalid) {
  mpfr_t c;
  mpfr_init2(c, 64);
  mpfr_set_nan(c);
  EXPECT_FALSE(NumTypeSpec::sfixed(8, 4).multiplyByConstant(c, 8, false).valid());
  // The negative sign argument makes this minus infinity. The same variable is reused, as setting
  // it needs no new initialization.
  mpfr_set_inf(c, -1);
  EXPECT_FALSE(NumTypeSpec::sfixed(8, 4).multiplyByConstant(c, 8, false).valid());
  // Reached after a failed check too, since EXPECT records the failure and goes on where ASSERT
  // would return and leak the value.
  mpfr_clear(c);
}

class NumTypeSpecDeathTest : public ::testing::Test {
protected:
  // In this style the child process runs the test binary again up to the death statement instead
  // of continuing from a bare fork, so code ahead of that statement is executed in the child as
  // well.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(NumTypeSpecDeathTest, UnsupportedOpOnFixedOperandsIsARestriction) {
  // Both operands are valid and fixed, the one combination here for which the operation matters.
  // The pattern also fixes the condition text, function name and source path, but leaves the line
  // open, so typeOp can move within its file.
  EXPECT_EXIT(NumTypeSpec::typeOp(NumTypeSpec::sfixed(8, 0), NumTypeSpec::ufixed(8, 0),
                                  static_cast<NumTypeSpec::TypeOp>(4)),
              ::testing::ExitedWithCode(1),
              "^VORSK restriction: '0 && \"Unsupported op in NumTypeSpec::typeOp\\(\\)\"'\\.  in .*typeOp.* at "
              "src/vorsk/types\\.cpp:[0-9]+\\.$");
}

TEST_F(NumTypeSpecDeathTest, SetToFloatWithAnotherClassIsARestriction) {
  NumTypeSpec spec;
  // The statement runs in a child process, so spec is still untouched in the parent for the second
  // check. SFLOAT_ANY is refused here although the constructor accepts it.
  EXPECT_EXIT(spec.setToFloat(NumTypeSpec::SFLOAT_ANY, 23, 8), ::testing::ExitedWithCode(1),
              "^VORSK restriction: ''\\. Code should be unreachable in .*setToFloat.* at src/vorsk/types\\.cpp");
  EXPECT_EXIT(spec.setToFloat(NumTypeSpec::SFIXED, 23, 8), ::testing::ExitedWithCode(1),
              "Code should be unreachable");
}

TEST_F(NumTypeSpecDeathTest, AddVectorNeedsAPositiveLength) {
  NumTypeSpec spec = NumTypeSpec::ufixed(1, 0);
  // Zero and negative lengths are both refused. VectorDecorSpec's constructor differs: it takes
  // such a length to mean no layer.
  EXPECT_EXIT(spec.addVector(0), ::testing::ExitedWithCode(1), "^VORSK restriction: 'len > 0'\\.  in .*addVector");
  EXPECT_EXIT(spec.addVector(-3), ::testing::ExitedWithCode(1), "'len > 0'");
}

} // namespace
