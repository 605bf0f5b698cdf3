// Type rules of the comparisons, logical reductions and bit-field blocks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_design.h"
#include "vorsk/key_constants.h"

namespace {

// Checks the types that the type passes give to the output wires of comparison, reduction and
// bit-field blocks. Each test fills a table in which a case names a block type, its parameters,
// the types of its input ports and the wires to look at, and checkPrimCases compares the resulting
// types with the expected ones. In the short notation u3.0 is an unsigned fixed-point type of 3
// integer and 0 fraction bits, v4: in front makes a vector of 4, and c marks a complex type. An
// empty input type stands for an untyped input, and "-" is expected where a rule yields no type.
class CompareBitTypeRulesTest : public test_design::TypeDesignTest {};

// A case takes its block type as the address of a key constant, so these are pointers to the
// constants and not copies.
const vorsk::StaticString* const kCmpEq = &vorsk::A_CMP_EQ_BLOCK;
const vorsk::StaticString* const kCmpNe = &vorsk::A_CMP_NE_BLOCK;
const vorsk::StaticString* const kCmpGe = &vorsk::A_CMP_GE_BLOCK;
const vorsk::StaticString* const kCmpLt = &vorsk::A_CMP_LT_BLOCK;
const vorsk::StaticString* const kCompareCtrl = &vorsk::A_COMPARECTRL_BLOCK;
const vorsk::StaticString* const kBitSelect = &vorsk::A_BIT_SELECT_BLOCK;

// The flag takes nothing from the operands' widths or signs: s8.0 against u4.2 still gives u1.0.
// Vector shape does carry over, and a scalar operand is spread over the other's elements. Equality
// and ordering part ways on complex operands: equality gives one real flag per element, while
// ordering gives no type even if just one side is complex.
TEST_F(CompareBitTypeRulesTest, ComparisonsGiveRealFlagsShapedByTheInputs) {
  const std::vector<std::string> out = {"primWireOut"};
  // The last field pairs a name with a type. "wire" looks at an output and "port" at an input, so
  // the complex equality case also pins that its input type is left as given.
  checkPrimCases({
      {"equal", kCmpEq, {}, {{"0", "s8.0"}, {"1", "u4.2"}}, out, {{"wire primWireOut", "u1.0"}}},
      {"complex equality is real", kCmpEq, {}, {{"0", "v4:cs8.0"}, {"1", "v4:cs8.0"}}, out,
       {{"wire primWireOut", "v4:u1.0"}, {"port 0", "v4:cs8.0"}}},
      {"not equal of a vector and a scalar", kCmpNe, {}, {{"0", "v4:u8.0"}, {"1", "u8.0"}}, out,
       {{"wire primWireOut", "v4:u1.0"}}},
      {"lengths that disagree", kCmpEq, {}, {{"0", "v4:u8.0"}, {"1", "v3:u8.0"}}, out, {{"wire primWireOut", "-"}}},
      {"float equality", kCmpNe, {}, {{"0", "f23.8"}, {"1", "f23.8"}}, out, {{"wire primWireOut", "u1.0"}}},
      {"ordered comparison", kCmpGe, {}, {{"0", "v2:s8.0"}, {"1", "v2:s8.0"}}, out, {{"wire primWireOut", "v2:u1.0"}}},
      {"ordered comparison refuses complex inputs", kCmpLt, {}, {{"0", "v4:cs8.0"}, {"1", "v4:cs8.0"}}, out,
       {{"wire primWireOut", "-"}}},
      {"one complex input is enough", kCmpGe, {}, {{"0", "s8.0"}, {"1", "cs8.0"}}, out, {{"wire primWireOut", "-"}}},
      {"ordered comparison of vectors that disagree", kCmpLt, {}, {{"0", "v2:s8.0"}, {"1", "v3:s8.0"}}, out,
       {{"wire primWireOut", "-"}}},
      {"an untyped input", kCmpEq, {}, {{"0", "u8.0"}, {"1", ""}}, out, {{"wire primWireOut", "-"}}},
  });
}

TEST_F(CompareBitTypeRulesTest, ComparatorSelectIsTestedButDoesNotShapeTheResult) {
  const std::vector<std::string> out = {"primWireOut"};
  // Varies the select and data types and keeps the rest of the case fixed, so a row shows at a
  // glance which input decides the result.
  auto compare = [&](const std::string& what, const std::string& select, const std::string& a,
                     const std::string& b, const std::string& expected) {
    return test_design::PrimBlockCase{what,
                                      kCompareCtrl,
                                      {},
                                      {{"0", a}, {"1", b}, {"comparePortSelect", select}},
                                      out,
                                      {{"wire primWireOut", expected}}};
  };
  // The v4 select on scalar data still gives u1.0, while v4 on data port 0 gives v4:u1.0. Data
  // lengths 3 and 4 cannot be matched, so that row expects no type.
  checkPrimCases({
      compare("a signed two-bit select", "s2.0", "s8.0", "s8.0", "u1.0"),
      compare("a floating-point select", "f23.8", "s8.0", "s8.0", "u1.0"),
      compare("a complex select", "cu2.0", "s8.0", "s8.0", "u1.0"),
      compare("a vector select", "v4:u2.0", "s8.0", "s8.0", "u1.0"),
      compare("vector data", "u2.0", "v4:s8.0", "s8.0", "v4:u1.0"),
      compare("complex data", "u2.0", "cs8.0", "cs8.0", "u1.0"),
      compare("data lengths that disagree", "u2.0", "v3:s8.0", "v4:s8.0", "-"),
  });
}

// A reduction folds the bits of each element into one. Sign, vector length and complexity survive,
// but width and fraction do not: v3:u8.4 becomes v3:u1.0. Unlike the comparisons, a complex input
// gives a complex result, cu1.0.
TEST_F(CompareBitTypeRulesTest, ReductionsKeepTheInputsSignedness) {
  const std::vector<std::string> out = {"primWireOut"};
  const std::vector<const vorsk::StaticString*> reductions = {
      &vorsk::A_AND_REDUCE_BLOCK, &vorsk::A_NAND_REDUCE_BLOCK, &vorsk::A_OR_REDUCE_BLOCK,
      &vorsk::A_NOR_REDUCE_BLOCK, &vorsk::A_XOR_REDUCE_BLOCK,  &vorsk::A_XNOR_REDUCE_BLOCK};
  std::vector<test_design::PrimBlockCase> cases;
  for (const vorsk::StaticString* reduction : reductions) {
    // The block type's name goes into the case name, since otherwise the same four case names
    // would come back for each reduction and a failure would not tell which one broke.
    const std::string name = reduction->getString();
    cases.push_back({name + " signed", reduction, {}, {{"0", "s12.0"}}, out, {{"wire primWireOut", "s1.0"}}});
    cases.push_back({name + " vector", reduction, {}, {{"0", "v3:u8.4"}}, out, {{"wire primWireOut", "v3:u1.0"}}});
    cases.push_back({name + " complex", reduction, {}, {{"0", "cu8.0"}}, out, {{"wire primWireOut", "cu1.0"}}});
    cases.push_back({name + " float", reduction, {}, {{"0", "f23.8"}}, out, {{"wire primWireOut", "-"}}});
  }
  // One call checks the 24 cases, four for each of the six reductions.
  checkPrimCases(cases);
}

// The result is a plain integer as wide as all elements together, with the sign and complexity of
// the element: v2:v3:s2.2 holds 2 * 3 elements of 4 bits and gives s24.0. A scalar keeps its type,
// even a float, but a vector of floats gives no type.
TEST_F(CompareBitTypeRulesTest, BitJoinOfAVectorJoinsEveryElement) {
  const std::vector<std::string> out = {"primWireOut"};
  const vorsk::StaticString* join = &vorsk::A_BIT_JOIN_REDUCE_BLOCK;
  checkPrimCases({
      {"a vector of 4", join, {}, {{"0", "v4:u8.0"}}, out, {{"wire primWireOut", "u32.0"}}},
      {"nested vectors", join, {}, {{"0", "v2:v3:s2.2"}}, out, {{"wire primWireOut", "s24.0"}}},
      {"complex elements", join, {}, {{"0", "v2:cu4.0"}}, out, {{"wire primWireOut", "cu8.0"}}},
      {"a scalar passes", join, {}, {{"0", "s8.0"}}, out, {{"wire primWireOut", "s8.0"}}},
      {"a float scalar passes", join, {}, {{"0", "f23.8"}}, out, {{"wire primWireOut", "f23.8"}}},
      {"float elements", join, {}, {{"0", "v4:f23.8"}}, out, {{"wire primWireOut", "-"}}},
      {"an untyped input", join, {}, {{"0", ""}}, out, {{"wire primWireOut", "-"}}},
  });
}

TEST_F(CompareBitTypeRulesTest, BitSelectionDropsTheLowBitsBelowTheOffset) {
  const std::vector<std::string> out = {"primWireOut"};
  // Builds a case from the offset text alone.
  auto select = [&](const std::string& what, const std::string& offset, const std::string& in,
                    const std::string& expected) {
    std::vector<std::pair<std::string, std::string>> params;
    // An empty offset leaves the parameter out altogether, so the "no offset" case tests a missing
    // parameter and not an empty one.
    if (!offset.empty()) params.emplace_back("bitSelectBitOffset", offset);
    return test_design::PrimBlockCase{what, kBitSelect, params, {{"0", in}}, out, {{"wire primWireOut", expected}}};
  };
  // Dropped bits come out of the fraction first, then out of the integer part: s4.4 less 6 of its
  // 8 bits is s2.0. A negative offset counts from the top, so -6 on s4.4 drops 8 - 6 = 2 bits and
  // gives s4.2. At least one bit remains, however large the offset. With -20 on u8.0 the drop is 8
  // - 20 = -12, which adds 12 fraction bits. At the smallest int the same sum would make a type of
  // 2^31 bits, one more than an int can count, and no type is expected.
  checkPrimCases({
      select("offset 3", "3", "u8.0", "u5.0"),
      select("offset 2 into the fraction", "2", "s4.4", "s4.2"),
      select("offset 6 above the fraction", "6", "s4.4", "s2.0"),
      select("no offset", "", "s4.4", "s4.4"),
      select("an offset that is no number", "abc", "u8.0", "u8.0"),
      select("negative, from the top", "-2", "u8.0", "u2.0"),
      select("negative into the fraction", "-6", "s4.4", "s4.2"),
      select("the whole width", "8", "u8.0", "u1.0"),
      select("more than the width", "20", "u8.0", "u1.0"),
      select("negative below the lowest bit", "-20", "u8.0", "u8.12"),
      select("vector and complex shape kept", "4", "v2:cs8.4", "v2:cs8.0"),
      // The ends of the 32-bit range, to which offsets are saturated.
      select("the largest int", "2147483647", "u8.0", "u1.0"),
      select("saturated from beyond", "1000000000000", "u8.4", "u1.0"),
      select("the smallest int", "-2147483648", "u8.0", "-"),
      select("saturated from below", "-1000000000000", "u8.4", "-"),
  });
}

// The output-type parameter is recorded as it stands before the input is
// known; the forward phase then derives it with the input's vector lengths.
// A different later result leaves the first type, with the type pass's
// warning.
TEST_F(CompareBitTypeRulesTest, BitSelectionOutputTypeIsRecordedBeforeTheInput) {
  const std::vector<std::string> out = {"primWireOut"};
  // The offset of 2 would by itself turn s16.0 into s14.0, so an expected u3.0 shows that the
  // explicit output type wins over it.
  const std::vector<std::pair<std::string, std::string>> given = {{"bitSelectOutputType", "t:u3.0"},
                                                                  {"bitSelectBitOffset", "2"}};
  checkPrimCases({
      {"no input type", kBitSelect, given, {{"0", ""}}, out, {{"wire primWireOut", "u3.0"}}},
      {"a scalar input", kBitSelect, given, {{"0", "s16.0"}}, out, {{"wire primWireOut", "u3.0"}}},
      {"a vector input", kBitSelect, given, {{"0", "v4:s16.0"}}, out, {{"wire primWireOut", "u3.0"}}},
      {"a vector output type", kBitSelect, {{"bitSelectOutputType", "t:v4:u3.0"}}, {{"0", "u8.0"}}, out,
       {{"wire primWireOut", "v4:u3.0"}}},
  });
  // The whole list is compared, so exactly one warning may appear. It comes from the third case,
  // c2 counting from 0, where the vector input turns the recorded u3.0 into a vector of 4. The
  // last case names its vector type outright and stays silent.
  EXPECT_EQ(listener.lines(), std::vector<std::string>{"MODIFYING_WIRE_TYPE{block=[/top/c2],"
                                                       "newType=(typeVector 4 (typeUFixed 3 0)),"
                                                       "oldType=(typeUFixed 3 0),wire=primWireOut}"});
}

TEST_F(CompareBitTypeRulesTest, ChooseBitsAndBitCount) {
  const std::vector<std::string> out = {"primWireOut"};
  const vorsk::StaticString* choose = &vorsk::A_CHOOSE_BITS_BLOCK;
  const vorsk::StaticString* count = &vorsk::A_BIT_COUNT_BLOCK;
  // Choosing takes element width and sign from the parameter, and vector shape and complexity from
  // the input; without the parameter there is no type. A bit count must hold the values 0 to N for
  // N input bits: 8 bits need 4 since 8 is 1000, while 7 bits need 3. Fraction bits count too, so
  // u4.4 behaves like 8 bits.
  checkPrimCases({
      {"choose from a complex input", choose, {{"chooseBitsOutputType", "t:u4.0"}}, {{"0", "cs16.0"}}, out,
       {{"wire primWireOut", "cu4.0"}}},
      {"choose from a vector", choose, {{"chooseBitsOutputType", "t:s2.2"}}, {{"0", "v3:u8.0"}}, out,
       {{"wire primWireOut", "v3:s2.2"}}},
      {"choose without an output type", choose, {}, {{"0", "u8.0"}}, out, {{"wire primWireOut", "-"}}},
      {"count of 8 bits", count, {}, {{"0", "u8.0"}}, out, {{"wire primWireOut", "u4.0"}}},
      {"count of 7 bits", count, {}, {{"0", "u7.0"}}, out, {{"wire primWireOut", "u3.0"}}},
      {"count of signed 16 bits", count, {}, {{"0", "s16.0"}}, out, {{"wire primWireOut", "s5.0"}}},
      {"count of 4.4 bits", count, {}, {{"0", "u4.4"}}, out, {{"wire primWireOut", "u4.0"}}},
      {"count of one bit", count, {}, {{"0", "u1.0"}}, out, {{"wire primWireOut", "u1.0"}}},
      {"count of a vector", count, {}, {{"0", "v2:u8.0"}}, out, {{"wire primWireOut", "v2:u4.0"}}},
      {"count of a complex input", count, {}, {{"0", "cu8.0"}}, out, {{"wire primWireOut", "-"}}},
      {"count of a float", count, {}, {{"0", "f23.8"}}, out, {{"wire primWireOut", "-"}}},
  });
}

TEST_F(CompareBitTypeRulesTest, DecoderFlagsFollowAddressAndEnables) {
  const std::vector<std::string> wires = {"decodeWireWren", "decodeWireMatch"};
  const vorsk::StaticString* decode = &vorsk::A_DECODE_BLOCK;
  // Both flags are expected to have the same type in each case, so one string gives both
  // expectations.
  auto both = [](const std::string& type) {
    return std::vector<std::pair<std::string, std::string>>{{"wire decodeWireWren", type},
                                                            {"wire decodeWireMatch", type}};
  };
  const std::vector<std::pair<std::string, std::string>> relaxed = {{"primRelaxBools", "true"}};
  // A write enable must be one bit wide unless primRelaxBools is exactly "true"; "yes" does not
  // count. Relaxing covers width alone, as a complex enable still fails. A read enable of
  // unsuitable width does not hold the flags back, yet a vector one lends them its length.
  checkPrimCases({
      {"no read enable", decode, {}, {{"decodePortAddr", "u10.0"}, {"decodePortWren", "u1.0"}}, wires, both("u1.0")},
      {"a wide write enable, relaxed", decode, relaxed, {{"decodePortAddr", "u10.0"}, {"decodePortWren", "u4.0"}},
       wires, both("u1.0")},
      {"a wide write enable, strict", decode, {}, {{"decodePortAddr", "u10.0"}, {"decodePortWren", "u4.0"}}, wires,
       both("-")},
      {"relaxed only by the key true", decode, {{"primRelaxBools", "yes"}},
       {{"decodePortAddr", "u10.0"}, {"decodePortWren", "u4.0"}}, wires, both("-")},
      {"a failing read enable does not block", decode, {},
       {{"decodePortAddr", "u10.0"}, {"decodePortWren", "u1.0"}, {"decodePortRden", "u4.0"}}, wires, both("u1.0")},
      {"a vector read enable shapes the flags", decode, {},
       {{"decodePortAddr", "u10.0"}, {"decodePortWren", "u1.0"}, {"decodePortRden", "v2:u1.0"}}, wires,
       both("v2:u1.0")},
      {"a vector address", decode, {}, {{"decodePortAddr", "v4:u10.0"}, {"decodePortWren", "v4:u1.0"}}, wires,
       both("v4:u1.0")},
      {"a complex address", decode, {}, {{"decodePortAddr", "cu10.0"}, {"decodePortWren", "u1.0"}}, wires, both("-")},
      {"a complex write enable, relaxed", decode, relaxed, {{"decodePortAddr", "u10.0"}, {"decodePortWren", "cu1.0"}},
       wires, both("-")},
  });
}

} // namespace
