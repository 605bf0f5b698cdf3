// State of the vector and complex decorations of types.

#include <gtest/gtest.h>

#include <vector>

#include "vorsk/types.h"

namespace {

using namespace vorsk;

// Checks the two decorations a type can carry, vector layers and a complex flag, each with an
// invalid state besides its plain values. Vector lengths are listed innermost first, and the
// helper here builds such a list by adding lengths to a spec that starts out valid but without
// layers. That start matters, since adding to a default-built spec has no effect. Each test
// follows its own specs through queries and mutators, and misuse runs in child processes because a
// violated restriction ends the process with code 1.
VectorDecorSpec layers(const std::vector<int>& lengths) {
  VectorDecorSpec spec(0);
  for (int len : lengths) spec.addVector(len);
  return spec;
}

TEST(VectorDecorSpecTest, ConstructionAndEmptyShapes) {
  VectorDecorSpec none;
  EXPECT_FALSE(none.valid());
  EXPECT_EQ(none.elementCount(), 0);
  EXPECT_EQ(none.vectorDepth(), 0u);
  EXPECT_EQ(none.vectorLength(0), 0);
  EXPECT_EQ(none.vectorLengthRev(0), 0);
  EXPECT_EQ(none.elementIndex({1}), 0);

  VectorDecorSpec zero(0);
  EXPECT_TRUE(zero.valid());
  EXPECT_FALSE(zero.isVector());
  EXPECT_EQ(zero.vectorDepth(), 0u);
  // A valid spec without layers still stands for one element, whereas the invalid spec above
  // counts 0.
  EXPECT_EQ(zero.elementCount(), 1);
  EXPECT_EQ(zero.elementIndex({}), 0);

  VectorDecorSpec negative(-3);
  EXPECT_TRUE(negative.valid());
  EXPECT_FALSE(negative.isVector());

  VectorDecorSpec one(6);
  EXPECT_TRUE(one.isVector());
  EXPECT_EQ(one.vectors(), std::vector<std::int32_t>({6}));
}

TEST(VectorDecorSpecTest, LayeredQueries) {
  VectorDecorSpec spec = layers({4, 3});
  EXPECT_EQ(spec.elementCount(), 12);
  EXPECT_EQ(spec.vectorDepth(), 2u);
  EXPECT_EQ(spec.vectorLength(0), 4);
  EXPECT_EQ(spec.vectorLength(1), 3);
  EXPECT_EQ(spec.vectorLength(2), 1);
  EXPECT_EQ(spec.vectorLengthRev(0), 3);
  EXPECT_EQ(spec.vectorLengthRev(1), 4);
  EXPECT_EQ(spec.vectorLengthRev(2), 1);

  // The innermost index varies fastest; every element has its own index.
  EXPECT_EQ(spec.elementIndex({1, 2}), 9);
  EXPECT_EQ(spec.elementIndex({0, 0}), 0);
  // 3 + 4 * 2 = 11, the last of the 12 elements.
  EXPECT_EQ(spec.elementIndex({3, 2}), 11);
  std::vector<bool> seen(12, false);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 4; ++i) {
      const int index = spec.elementIndex({i, j});
      // ASSERT stops the test here, because an index outside 0 to 11 must not reach the lookup in
      // seen.
      ASSERT_GE(index, 0);
      ASSERT_LT(index, 12);
      EXPECT_FALSE(seen[index]) << i << "," << j;
      seen[index] = true;
    }

  // Layers come off from the outermost inwards: 3, then 4. The third call finds no layer, returns
  // 0 and turns the spec invalid.
  EXPECT_EQ(spec.removeVector(), 3);
  EXPECT_EQ(spec.vectors(), std::vector<std::int32_t>({4}));
  EXPECT_EQ(spec.removeVector(), 4);
  EXPECT_TRUE(spec.valid());
  EXPECT_EQ(spec.removeVector(), 0);
  EXPECT_FALSE(spec.valid());
}

TEST(VectorDecorSpecTest, Mutators) {
  VectorDecorSpec invalid;
  invalid.addVector(0);  // ignored on an invalid spec, unchecked
  invalid.addVector(5);
  EXPECT_FALSE(invalid.valid());
  EXPECT_TRUE(invalid.vectors().empty());

  // Unlike addVector, setVector revives an invalid spec; a length of 0 then leaves it valid with
  // no layer.
  invalid.setVector(7);
  EXPECT_EQ(invalid, VectorDecorSpec(7));
  invalid.setVector(0);
  EXPECT_TRUE(invalid.valid());
  EXPECT_FALSE(invalid.isVector());

  VectorDecorSpec spec = layers({2, 5});
  spec.stripVectors();
  EXPECT_TRUE(spec.valid());
  EXPECT_EQ(spec.vectorDepth(), 0u);
  spec = layers({2, 5});
  spec.invalidate();
  EXPECT_EQ(spec, VectorDecorSpec());
}

TEST(VectorDecorSpecTest, MergeVectors) {
  struct Case {
    std::vector<int> mine, other;
    bool valid;
    std::vector<std::int32_t> merged;
  };
  // A merge succeeds when the shorter list is a prefix of the longer one, which becomes the
  // result. {2, 3} and {2, 4} differ in the second layer, so the spec turns invalid and its list
  // is empty.
  const Case cases[] = {
      {{4}, {4, 3}, true, {4, 3}}, {{4, 3}, {4}, true, {4, 3}}, {{4}, {5}, false, {}},
      {{}, {2, 2}, true, {2, 2}},  {{2, 3}, {2, 4}, false, {}},
  };
  for (const Case& c : cases) {
    VectorDecorSpec a = layers(c.mine);
    a.mergeVectors(layers(c.other));
    EXPECT_EQ(a.valid(), c.valid);
    EXPECT_EQ(a.vectors(), c.merged);
  }
  VectorDecorSpec a = layers({3});
  a.mergeVectors(VectorDecorSpec());
  EXPECT_FALSE(a.valid());
  VectorDecorSpec invalid;
  invalid.mergeVectors(layers({3}));
  EXPECT_FALSE(invalid.valid());
}

TEST(VectorDecorSpecDeathTest, RestrictedLengthsAndCounts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  VectorDecorSpec spec(3);
  EXPECT_EXIT(spec.addVector(0), ::testing::ExitedWithCode(1), "^VORSK restriction: 'len > 0'\\.  in .*addVector");
  // An index for every layer is needed.
  VectorDecorSpec deep = layers({3, 2});
  EXPECT_EXIT(deep.elementIndex({1}), ::testing::ExitedWithCode(1), "'idx.size\\(\\) >= mVectors.size\\(\\)'");
  // Layers added one by one beyond the largest element count.
  VectorDecorSpec huge(65536);
  // Each length passes on its own; the product, 2^32, is tested when elementCount computes it.
  huge.addVector(65536);
  EXPECT_EXIT(huge.elementCount(), ::testing::ExitedWithCode(1), "'count <= kMaxElementCount'");
}

TEST(ComplexDecorSpecTest, States) {
  ComplexDecorSpec invalid;
  EXPECT_FALSE(invalid.valid());
  // setComplex has no effect on an invalid spec, while setToComplex makes it valid.
  invalid.setComplex(true);
  EXPECT_FALSE(invalid.valid());
  invalid.setToComplex(true);
  EXPECT_TRUE(invalid.valid());
  EXPECT_TRUE(invalid.isComplex());

  ComplexDecorSpec real(false);
  EXPECT_TRUE(real.valid());
  EXPECT_FALSE(real.isComplex());
  real.setComplex(true);
  EXPECT_TRUE(real.isComplex());
  real.setToComplex(false);
  EXPECT_FALSE(real.isComplex());
  real.invalidate();
  EXPECT_FALSE(real.valid());
  EXPECT_EQ(real, ComplexDecorSpec());
  EXPECT_EQ(ComplexDecorSpec(true), invalid);
}

} // namespace
