// The value form of types and decorations, and the types of constant values.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit_test_support.h"
#include "type_test_support.h"
#include "vorsk/corevalues.h"
#include "vorsk/types.h"

namespace {

using namespace vorsk;
using vorsk_test::KitTest;

// Cases are written as text and parsed into values of the fixture's context. Results are then
// compared as specs, as printed text or, where identity matters, as pointers.
class TypeValueTest : public KitTest {
protected:
  NumTypeSpec read(const std::string& text) { return NumTypeSpec(parse(text), ctx); }
  std::string written(const NumTypeSpec& spec) { return text(spec.toValue(ctx)); }
  // Starts from a default spec on every call. The start matters because fromFixedValue can leave
  // its target as it was, as the empty tuple does at the end of the FromFixedValue test.
  NumTypeSpec fixedValue(const std::string& text, bool firstOnly) {
    NumTypeSpec spec;
    spec.fromFixedValue(parse(text), firstOnly);
    return spec;
  }
};

// Equal values are one object while a handle to them lives, so comparing pointers proves that the
// whole structure is equal. The handle named value stays alive through each pass, so toValue has
// to find that object again and may not build a lookalike.
TEST_F(TypeValueTest, RoundTripsGiveTheIdenticalInternedValue) {
  const char* const texts[] = {
      "(typeSFixed 16 15)",
      "(typeUFixed 8 0)",
      "(typeUFixed 0 8)",
      "(typeSFixed 10 -2)",
      "(typeSFloatIEEE 23 8)",
      "(typeSFloatFPLib 52 11)",
      "(typeComplex (typeSFixed 8 7))",
      "(typeVector 4 (typeComplex (typeSFloatIEEE 23 8)))",
      "(typeVector 3 (typeVector 2 (typeUFixed 8 0)))",
  };
  for (const char* t : texts) {
    ValueRefBase<Value> value = parse(t);
    ASSERT_TRUE(value.valid()) << t;
    NumTypeSpec spec(value, ctx);
    // Stops here on an invalid spec, because its toValue gives an empty handle and the pointer
    // checks below would only report a confusing mismatch.
    ASSERT_TRUE(spec.valid()) << t;
    PureValueRef back = spec.toValue(ctx);
    EXPECT_EQ(back.get_ptr(), value.get_ptr()) << t << " wrote " << text(back);
    // Writing twice gives the same object.
    EXPECT_EQ(spec.toValue(ctx).get_ptr(), back.get_ptr()) << t;
  }
}

TEST_F(TypeValueTest, ReadsTheFieldsOfEachLayer) {
  EXPECT_EQ(read("(typeSFixed 16 15)"), NumTypeSpec::sfixed(16, 15));
  EXPECT_EQ(read("(typeSFloatFPLib 52 11)"), NumTypeSpec::sfloatFPLib(52, 11));
  EXPECT_EQ(read("(typeVector 4 (typeComplex (typeUFixed 8 0)))"), decorated(NumTypeSpec::ufixed(8, 0), true, {4}));

  NumTypeSpec nested = read("(typeVector 3 (typeVector 2 (typeUFixed 8 0)))");
  // The vector lengths are stored innermost first, while the text names the outermost layer first:
  // 3 around 2 becomes {2, 3}. vectorLength(0) therefore gives the inner 2 and vectorLengthRev(0)
  // the outer 3.
  EXPECT_EQ(nested.vectors(), std::vector<std::int32_t>({2, 3}));
  EXPECT_EQ(nested.vectorLengthRev(0), 3);
  EXPECT_EQ(nested.vectorLength(0), 2);

  // Items after the third are ignored; widths are truncated.
  EXPECT_EQ(read("(typeSFixed 16 15 7)"), NumTypeSpec::sfixed(16, 15));
  // The hexadecimal 0x1.0cp+4 is 1.046875 * 16 = 16.75, which is cut to 16.
  EXPECT_EQ(read("(typeSFixed 0x1.0cp+4 15)"), NumTypeSpec::sfixed(16, 15));
}

// The tag typeSFloat is accepted on reading but not written: it comes back as typeSFloatIEEE. Such
// a text cannot round-trip to the identical value, unlike the spellings in the test above. The
// SFLOAT_ANY kind is also written as IEEE, while the FPLib kind keeps its own tag.
TEST_F(TypeValueTest, FloatSpellings) {
  NumTypeSpec plain = read("(typeSFloat 23 8)");
  EXPECT_EQ(plain, NumTypeSpec::sfloatIEEE(23, 8));
  EXPECT_EQ(written(plain), "(typeSFloatIEEE 23 8)");
  EXPECT_EQ(written(NumTypeSpec(NumTypeSpec::SFLOAT_ANY, 10, 5)), "(typeSFloatIEEE 10 5)");
  EXPECT_EQ(written(NumTypeSpec::sfloatFPLib(23, 8)), "(typeSFloatFPLib 23 8)");
}

TEST_F(TypeValueTest, WritesLayersVectorsOutsideComplexInside) {
  // The list {2, 3} runs from the inside out, so 3 becomes the outer typeVector. The complex
  // wrapper belongs to the element and has to end up inside both layers, since reading rejects it
  // anywhere further out.
  NumTypeSpec spec = decorated(NumTypeSpec::sfixed(8, 7), true, {2, 3});
  EXPECT_EQ(written(spec), "(typeVector 3 (typeVector 2 (typeComplex (typeSFixed 8 7))))");
}

TEST_F(TypeValueTest, InvalidShapesGiveAnInvalidSpec) {
  // The oversized cases would look harmless if they were cut to 32 bits: 4294967297 would become a
  // length of 1. The sums and products count too: 2000000000 + 2000000000 bits exceed 2147483647,
  // and 65536 * 65536 elements are 2^32. The accepted shape after the loop has 32768 * 65535 =
  // 2147450880 elements, just below the limit.
  const char* const texts[] = {
      "(typeSFixed 16)",
      "(typeSFixed 16 x)",
      "(typeSFixed)",
      "(typeFixed 16 15)",
      "()",
      "typeSFixed",
      "5",
      "\"(typeSFixed 16 15)\"",
      // A complex wrapper outside a vector layer, or two of them.
      "(typeComplex (typeVector 4 (typeUFixed 8 0)))",
      "(typeComplex (typeComplex (typeUFixed 8 0)))",
      // A vector layer without a numeric length.
      "(typeVector x (typeUFixed 8 0))",
      "(typeVector 4)",
      "(typeAggregate (typeUFixed 8 0))",
      // No bits, or lengths that describe no elements.
      "(typeUFixed 0 0)",
      "(typeSFixed -4 2)",
      "(typeSFloatIEEE 0 8)",
      "(typeSFloatFPLib 23 -1)",
      "(typeVector 0 (typeUFixed 8 0))",
      "(typeVector -2 (typeUFixed 8 0))",
      "(typeVector 2 (typeVector 0 (typeUFixed 8 0)))",
      // Widths and element counts beyond the 32-bit range.
      "(typeUFixed 4294967296 0)",
      "(typeUFixed 2000000000 2000000000)",
      "(typeVector 4294967297 (typeUFixed 8 0))",
      "(typeVector 65536 (typeVector 65536 (typeUFixed 1 0)))",
  };
  for (const char* t : texts) {
    ValueRefBase<Value> value = parse(t);
    ASSERT_TRUE(value.valid()) << t;
    // The target begins as a valid type with a vector layer, so a failed read has to clear the old
    // state. With a default spec, a read that returned early and changed nothing would pass as
    // well.
    NumTypeSpec spec = decorated(NumTypeSpec::sfixed(3, 0), false, {7});
    spec.setToValue(value, ctx);
    EXPECT_FALSE(spec.valid()) << t;
    EXPECT_TRUE(spec.vectors().empty()) << t;
    EXPECT_FALSE(spec.toValue(ctx).valid()) << t;
  }
  EXPECT_FALSE(NumTypeSpec(ValueRefBase<const Value>(), ctx).valid());
  // The largest element count that fits is accepted.
  EXPECT_TRUE(read("(typeVector 32768 (typeVector 65535 (typeUFixed 1 0)))").valid());
}

// An invalid spec gives an empty handle, not a partial value such as a typeVector without its
// element. It gets there in two ways: requireReal on a complex type, and a vector layer added to a
// spec that has no element type.
TEST_F(TypeValueTest, InvalidSpecsWriteNothing) {
  NumTypeSpec spec = decorated(NumTypeSpec::sfixed(8, 0), true, {4});
  spec.requireReal();
  EXPECT_FALSE(spec.toValue(ctx).valid());
  NumTypeSpec withLayer;
  withLayer.addVector(3);
  EXPECT_FALSE(withLayer.toValue(ctx).valid());
}

TEST_F(TypeValueTest, FromFixedValue) {
  struct Case {
    const char* value;
    // When set, the width comes from the first element alone, while the layer still counts all
    // elements. For (vectorRollTag 1 2 3) the result is three times ufixed(1, 0) in place of three
    // times ufixed(2, 0).
    bool firstOnly;
    NumTypeSpec expected;
  };
  // The two numbers are integer bits and fraction bits. 5 is binary 101, so it needs 3 and 0; 2.5,
  // written 0x1.4p+1, is 10.1 and needs 2 and 1. 8 is one bit of weight 8, hence 4 and -3. Several
  // elements take the larger count on each side, and one negative element makes the type signed,
  // which costs the unsigned ones a sign bit: 2 needs 2 unsigned bits, so together with -1 it
  // gives sfixed(3, 0).
  const Case cases[] = {
      {"5", false, NumTypeSpec::ufixed(3, 0)},
      {"0", false, NumTypeSpec::ufixed(1, 0)},
      {"-1", false, NumTypeSpec::sfixed(2, 0)},
      {"-3", false, NumTypeSpec::sfixed(3, 0)},
      // The shortest form of a power of two has negative fraction bits.
      {"-4", false, NumTypeSpec::sfixed(4, -2)},
      {"8", false, NumTypeSpec::ufixed(4, -3)},
      {"0x1.4p+1", false, NumTypeSpec::ufixed(2, 1)},
      {"(vectorRollTag 1 2 3)", false, decorated(NumTypeSpec::ufixed(2, 0), false, {3})},
      {"(vectorRollTag 1 2 3)", true, decorated(NumTypeSpec::ufixed(1, 0), false, {3})},
      {"(complexRollTag -1 2)", false, decorated(NumTypeSpec::sfixed(3, 0), true)},
      {"(vectorRollTag (vectorRollTag 1 2 7) (vectorRollTag 3 4 5))", false,
       decorated(NumTypeSpec::ufixed(3, 0), false, {3, 2})},
      {"(vectorRollTag (complexRollTag 1 2) (complexRollTag 3 -4))", false,
       decorated(NumTypeSpec::sfixed(4, 0), true, {2})},
      {"(vectorRollTag 0x1p-1 -0x1p-2)", false, decorated(NumTypeSpec::sfixed(1, 2), false, {2})},
      // A plain tuple gives the widest element with no layer.
      {"(1 7 3)", false, NumTypeSpec::ufixed(3, 0)},
      // Elements of different shapes have no common type.
      {"(vectorRollTag (vectorRollTag 1 2) (vectorRollTag 1 2 3))", false, NumTypeSpec()},
      // A complex element makes the whole vector complex.
      {"(vectorRollTag 1 (complexRollTag 1 2))", false, decorated(NumTypeSpec::ufixed(2, 0), true, {2})},
      {"(vectorRollTag 1 x)", false, NumTypeSpec()},
      // A rolled constant without elements, and values that are no data.
      {"(vectorRollTag)", false, NumTypeSpec()},
      {"(vectorRollTag)", true, NumTypeSpec()},
      {"(complexRollTag)", false, NumTypeSpec()},
      {"(vectorRollTag (vectorRollTag))", false, NumTypeSpec()},
      {"abc", false, NumTypeSpec()},
  };
  // An expected NumTypeSpec() means that no type can be derived from the value.
  for (const Case& c : cases)
    EXPECT_EQ(fixedValue(c.value, c.firstOnly), c.expected) << c.value << " firstOnly " << c.firstOnly;

  // An empty plain tuple leaves the type as it was; an empty value invalidates.
  NumTypeSpec kept = NumTypeSpec::sfixed(9, 1);
  kept.fromFixedValue(parse("()"), false);
  EXPECT_EQ(kept, NumTypeSpec::sfixed(9, 1));
  // Runs after the empty tuple on purpose: the spec is still valid at this point, so the check
  // shows that an empty handle really resets it.
  kept.fromFixedValue(ValueRefBase<const Value>(), false);
  EXPECT_FALSE(kept.valid());
}

// --------------------------------------------------------------- decorations

TEST_F(TypeValueTest, VectorDecorReadsAnyElementAndWritesItBack) {
  // Only the vector layers are interpreted here, and what lies inside them is handed on unread.
  // That is why an aggregate or the bare word anything will do as an element, while NumTypeSpec
  // rejects an aggregate.
  const char* const texts[] = {
      "(typeVector 3 (typeVector 2 (typeUFixed 8 0)))",
      "(typeVector 4 (typeAggregate (typeUFixed 1 0) (typeSFixed 8 7)))",
      "(typeVector 2 anything)",
  };
  for (const char* t : texts) {
    ValueRefBase<Value> value = parse(t);
    PureValueRef rest;
    // The constructor splits the value in two: the lengths go into the spec, the element into
    // rest. toValue takes the element back and wraps the layers around it.
    VectorDecorSpec spec(value, rest, ctx);
    ASSERT_TRUE(spec.valid()) << t;
    ASSERT_TRUE(rest.valid()) << t;
    EXPECT_EQ(spec.toValue(rest, ctx).get_ptr(), value.get_ptr()) << t;
  }

  PureValueRef rest;
  VectorDecorSpec nested(parse("(typeVector 3 (typeVector 2 (typeUFixed 8 0)))"), rest, ctx);
  EXPECT_EQ(nested.vectors(), std::vector<std::int32_t>({2, 3}));
  EXPECT_EQ(text(rest), "(typeUFixed 8 0)");

  // Without layers: valid, depth 0, the element unchanged.
  VectorDecorSpec scalar(parse("(typeUFixed 8 0)"), rest, ctx);
  EXPECT_TRUE(scalar.valid());
  EXPECT_FALSE(scalar.isVector());
  EXPECT_EQ(text(rest), "(typeUFixed 8 0)");
  // With no layer to add, toValue passes the element through, so even the pointer is the same.
  EXPECT_EQ(scalar.toValue(rest, ctx).get_ptr(), rest.get_ptr());

  // Reading appends the layers read as new outermost layers.
  VectorDecorSpec grown(5);
  // Unlike NumTypeSpec::setToValue, this call does not replace what the spec holds. The 5 stays
  // innermost and the 3 goes around it, so a spec that is reused for a second read keeps the
  // layers of the first.
  grown.setToValue(parse("(typeVector 3 (typeUFixed 8 0))"), ctx);
  EXPECT_EQ(grown.vectors(), std::vector<std::int32_t>({5, 3}));

  // An empty value, bad lengths and oversized shapes make it invalid.
  for (const char* t : {"(typeVector 0 x)", "(typeVector -1 x)", "(typeVector 65536 (typeVector 65536 x))"}) {
    VectorDecorSpec bad(parse(t), ctx);
    EXPECT_FALSE(bad.valid()) << t;
    EXPECT_EQ(bad.elementCount(), 0) << t;
  }
  // rest still holds (typeUFixed 8 0) from the scalar read above, so this also checks that a
  // failed read clears the output argument.
  VectorDecorSpec empty(ValueRefBase<const Value>(), rest, ctx);
  EXPECT_FALSE(empty.valid());
  EXPECT_FALSE(rest.valid());
}

TEST_F(TypeValueTest, VectorDecorFromRolledValue) {
  VectorDecorSpec spec;
  // Two rows of three elements: the inner length 3 is stored first, then the outer 2, and the
  // element count is their product.
  spec.fromRolledValue(parse("(vectorRollTag (vectorRollTag 1 2 3) (vectorRollTag 4 5 6))"));
  ASSERT_TRUE(spec.valid());
  EXPECT_EQ(spec.vectors(), std::vector<std::int32_t>({3, 2}));
  EXPECT_EQ(spec.elementCount(), 6);

  // Starts with a layer of 4 to show that fromRolledValue replaces the layers, where setToValue
  // appends to them.
  VectorDecorSpec scalar(4);
  scalar.fromRolledValue(parse("7"));
  EXPECT_TRUE(scalar.valid());
  EXPECT_EQ(scalar.vectorDepth(), 0u);

  for (const char* t : {"(vectorRollTag)", "(vectorRollTag (vectorRollTag))"}) {
    VectorDecorSpec bad(2);
    bad.fromRolledValue(parse(t));
    EXPECT_FALSE(bad.valid()) << t;
  }
}

TEST_F(TypeValueTest, ComplexDecorReadsAndWrites) {
  ValueRefBase<Value> value = parse("(typeVector 4 (typeComplex (typeSFixed 8 7)))");
  PureValueRef rest;
  // The complex wrapper sits inside the vector layer, so it cannot simply be peeled off the
  // outside. Reading takes it out and rebuilds the layer around the real element; toValue goes the
  // other way and arrives at the identical value.
  ComplexDecorSpec spec(value, rest, ctx);
  EXPECT_TRUE(spec.isComplex());
  EXPECT_EQ(text(rest), "(typeVector 4 (typeSFixed 8 7))");
  EXPECT_EQ(spec.toValue(rest, ctx).get_ptr(), value.get_ptr());

  ComplexDecorSpec scalar(parse("(typeComplex (typeSFloatIEEE 23 8))"), rest, ctx);
  EXPECT_TRUE(scalar.isComplex());
  EXPECT_EQ(text(rest), "(typeSFloatIEEE 23 8)");

  ValueRefBase<Value> realValue = parse("(typeVector 2 (typeUFixed 1 0))");
  ComplexDecorSpec real(realValue, rest, ctx);
  EXPECT_TRUE(real.valid());
  EXPECT_FALSE(real.isComplex());
  // A real type has nothing to take out, so rest is the very object that was read.
  EXPECT_EQ(rest.get_ptr(), realValue.get_ptr());
  EXPECT_EQ(real.toValue(rest, ctx).get_ptr(), realValue.get_ptr());

  ComplexDecorSpec invalid(ValueRefBase<const Value>(), ctx);
  EXPECT_FALSE(invalid.valid());
  EXPECT_FALSE(invalid.toValue(rest, ctx).valid());

  // Making a real type complex wraps its element inside the vector layers.
  ComplexDecorSpec made(true);
  EXPECT_EQ(text(made.toValue(realValue, ctx)), "(typeVector 2 (typeComplex (typeUFixed 1 0)))");
  EXPECT_FALSE(made.toValue(PureValueRef(), ctx).valid());
}

TEST_F(TypeValueTest, AggregateReadsMembersOrASingleType) {
  ValueRefBase<Value> value = parse("(typeAggregate (typeUFixed 1 0) (typeSFixed 8 7))");
  AggregateTypeSpec aggregate(value, ctx);
  EXPECT_TRUE(aggregate.isAggregate());
  ASSERT_EQ(aggregate.size(), 2u);
  EXPECT_EQ(text(aggregate.at(0)), "(typeUFixed 1 0)");
  EXPECT_EQ(text(aggregate.at(1)), "(typeSFixed 8 7)");
  EXPECT_EQ(aggregate.toValue(ctx).get_ptr(), value.get_ptr());
  // size counts direct members and getFlatSize counts the leaves below them. They agree for this
  // flat aggregate but differ for a single type, which has no members and yet counts as one leaf.
  EXPECT_EQ(aggregate.getFlatSize(), 2u);
  EXPECT_FALSE(aggregate.isNestedAggregateSpec());

  ValueRefBase<Value> singleValue = parse("(typeUFixed 1 0)");
  AggregateTypeSpec single(singleValue, ctx);
  EXPECT_TRUE(single.valid());
  EXPECT_FALSE(single.isAggregate());
  EXPECT_EQ(single.size(), 0u);
  EXPECT_EQ(single.toValue(ctx).get_ptr(), singleValue.get_ptr());
  EXPECT_EQ(single.getFlatSize(), 1u);

  AggregateTypeSpec invalid(ValueRefBase<const Value>(), ctx);
  EXPECT_FALSE(invalid.valid());
  EXPECT_FALSE(invalid.toValue(ctx).valid());
  EXPECT_EQ(invalid.getFlatSize(), 0u);

  // Only the tag: an aggregate without members.
  AggregateTypeSpec bare(parse("(typeAggregate)"), ctx);
  EXPECT_TRUE(bare.isAggregate());
  EXPECT_EQ(bare.size(), 0u);
}

TEST_F(TypeValueTest, NestedAggregates) {
  AggregateTypeSpec nested(parse("(typeAggregate (typeUFixed 1 0) (typeAggregate (typeUFixed 1 0) (typeSFixed 8 7)))"),
                           ctx);
  // Two direct members, one of them an aggregate of two: 1 + 2 = 3 leaves.
  EXPECT_EQ(nested.size(), 2u);
  EXPECT_EQ(nested.getFlatSize(), 3u);
  EXPECT_TRUE(nested.isNestedAggregateSpec());

  // The leaves are a, b, c and the vector. A vector counts as one leaf whatever its length, and a
  // member need not be a readable type to be counted.
  AggregateTypeSpec deeper(
      parse("(typeAggregate (typeAggregate (typeAggregate a b) c) (typeVector 2 (typeUFixed 1 0)))"), ctx);
  EXPECT_EQ(deeper.getFlatSize(), 4u);
  EXPECT_TRUE(deeper.isNestedAggregateSpec());
}

TEST_F(TypeValueTest, AggregateBuilder) {
  PureValueRef a = parse("(typeUFixed 1 0)");
  PureValueRef b = parse("(typeSFixed 8 7)");

  // Building follows a fixed order: beginAggregate, one addType for each member, then
  // endAggregate.
  AggregateTypeSpec built;
  built.beginAggregate();
  built.addType(a);
  built.addType(b);
  built.endAggregate();
  ASSERT_TRUE(built.isAggregate());
  EXPECT_EQ(text(built.toValue(ctx)), "(typeAggregate (typeUFixed 1 0) (typeSFixed 8 7))");

  // An empty member spoils the aggregate until the next beginAggregate.
  AggregateTypeSpec spoiled;
  spoiled.beginAggregate();
  spoiled.addType(PureValueRef());
  // A good member after the empty one does not repair the aggregate, and the members collected so
  // far are dropped as well.
  spoiled.addType(a);
  spoiled.endAggregate();
  EXPECT_FALSE(spoiled.valid());
  EXPECT_EQ(spoiled.size(), 0u);
  spoiled.beginAggregate();
  spoiled.addType(b);
  spoiled.endAggregate();
  EXPECT_TRUE(spoiled.isAggregate());

  // The builder refuses an aggregate without members, although reading the bare (typeAggregate)
  // accepts one.
  AggregateTypeSpec empty;
  empty.beginAggregate();
  empty.endAggregate();
  EXPECT_FALSE(empty.valid());

  // addType outside an aggregate invalidates a single spec.
  AggregateTypeSpec single(a, ctx);
  single.addType(b);
  EXPECT_FALSE(single.valid());

  // Copies hold their own references to the members.
  AggregateTypeSpec copy;
  {
    AggregateTypeSpec original;
    original.beginAggregate();
    // The member is parsed into a temporary, so once original is gone the copy has to keep the
    // value alive by itself.
    original.addType(parse("(typeUFixed 77 0)"));
    original.endAggregate();
    copy = original;
  }
  EXPECT_EQ(text(copy.at(0)), "(typeUFixed 77 0)");
}

} // namespace
