/*
 * Checks the numeric type objects of the simulation: the shared built-in ones, and types built
 * from a name, an exponent width, a fraction width and a synthesizable flag. The tests compare
 * what the getters report, what survives copying and assignment, how operator< orders types, and
 * how a WideTypedFormat classifies the type it is pointed at. No test changes a built-in object,
 * so they can run in any order.
 */
#include <gtest/gtest.h>

#include "simulation/port_values.h"
#include "simulation/value_types.h"

namespace simulation {
namespace {

TEST(ValueTypes, BuiltInObjectsHaveTheirNamesWidthsAndRepresentations) {
  EXPECT_EQ(WideFixedType::legacy.getName(), "SPTfixed");
  EXPECT_EQ(WideFixedType::legacy.getImpl(), TR_MPZ);

  EXPECT_EQ(SysSingleType::builtIn.getName(), "single");
  EXPECT_EQ(SysSingleType::builtIn.getImpl(), TR_SP);
  EXPECT_EQ(SysSingleType::builtIn.getWE(), 8);
  EXPECT_EQ(SysSingleType::builtIn.getWF(), 23);
  // The total includes a sign bit: 1 + 8 + 23 = 32, and for the double 1 + 11 + 52 = 64.
  EXPECT_EQ(SysSingleType::builtIn.getW(), 32);
  EXPECT_TRUE(SysSingleType::builtIn.isSynthesizable());

  EXPECT_EQ(SysDoubleType::builtIn.getName(), "double");
  EXPECT_EQ(SysDoubleType::builtIn.getImpl(), TR_DP);
  EXPECT_EQ(SysDoubleType::builtIn.getWE(), 11);
  EXPECT_EQ(SysDoubleType::builtIn.getWF(), 52);
  EXPECT_EQ(SysDoubleType::builtIn.getW(), 64);
  EXPECT_TRUE(SysDoubleType::builtIn.isSynthesizable());
}

TEST(ValueTypes, VariablePrecisionTypeKeepsItsFieldsThroughCopyAndAssignment) {
  const VarFloatType t("wide", 8, 36, false);
  EXPECT_EQ(t.getImpl(), TR_MPFR);
  EXPECT_EQ(t.getW(), 45);
  EXPECT_FALSE(t.isSynthesizable());

  VarFloatType copy(t);
  EXPECT_EQ(copy.getName(), "wide");
  EXPECT_EQ(copy.getWE(), 8);
  EXPECT_EQ(copy.getWF(), 36);

  // The target starts with different values in all its fields, so one that the assignment skipped
  // would show: the old widths would give 1 + 5 + 10 = 16 instead of 45.
  VarFloatType other("other", 5, 10, true);
  other = t;
  EXPECT_EQ(other.getName(), "wide");
  EXPECT_EQ(other.getW(), 45);
  EXPECT_FALSE(other.isSynthesizable());

  // Copies of the built-ins keep the built-in representation but are other
  // objects.
  const SysSingleType single(SysSingleType::builtIn);
  EXPECT_EQ(single.getImpl(), TR_SP);
  EXPECT_NE(&single, &SysSingleType::builtIn);
  WideFixedType fixed("mine");
  fixed = WideFixedType::legacy;
  EXPECT_EQ(fixed.getName(), "SPTfixed");
}

TEST(ValueTypes, OrderIsByFractionWidthThenExponentWidth) {
  // Between a and b the two widths pull opposite ways (11 over 8, but 23 under 24), so comparing
  // exponent widths first would reverse the result.
  const VarFloatType a("a", 11, 23, true), b("b", 8, 24, true), c("c", 8, 23, false);
  EXPECT_TRUE(a < b);  // fraction width decides first
  EXPECT_FALSE(b < a);
  EXPECT_TRUE(c < a);  // same fraction width: exponent width decides
  EXPECT_FALSE(a < c);
  EXPECT_FALSE(a < a);
  const VarFloatType cSame("other name", 8, 23, true);
  EXPECT_FALSE(c < cSame); // names and flags take no part
  EXPECT_FALSE(cSame < c);
}

TEST(ValueTypes, CustomTypeWithSingleWidthsStillAnswersAsSingle) {
  const VarFloatType single("single", 8, 23, true);
  const VarFloatType dbl("double", 11, 52, true);
  const VarFloatType half("half", 5, 10, true);

  WideTypedFormat w;
  w.setVarType(&single);
  EXPECT_EQ(w.getSimPortType(), SPT_CUSTOM); // identity decides the port type
  EXPECT_EQ(single.getImpl(), TR_MPFR);
  EXPECT_TRUE(w.isSingle());
  EXPECT_FALSE(w.isDouble());
  EXPECT_TRUE(w.isFloat());

  w.setVarType(&dbl);
  EXPECT_EQ(w.getSimPortType(), SPT_CUSTOM);
  EXPECT_TRUE(w.isDouble());
  EXPECT_FALSE(w.isSingle());

  // Widths 5 and 10 match neither 8 and 23 nor 11 and 52, so only the general float answer stays
  // true.
  w.setVarType(&half);
  EXPECT_FALSE(w.isSingle());
  EXPECT_FALSE(w.isDouble());
  EXPECT_TRUE(w.isFloat());
}

} // namespace
} // namespace simulation
