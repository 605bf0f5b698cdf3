// Type rules of the multipliers, dividers, scalar products and accumulators.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_design.h"
#include "vorsk/key_constants.h"

namespace {

// The tests are tables for checkPrimCases. A row holds a title, the block kind, its parameters,
// the type of each input port, the wires to create and the types expected afterwards. In the type
// texts u and s stand for unsigned and signed with integer and fraction bits, f for a float, a
// leading c for complex and v4: for a vector of four; an empty input is an untyped driver and "-"
// an absent type.
class MultTypeRulesTest : public test_design::TypeDesignTest {};

const vorsk::StaticString* const kMult = &vorsk::A_MULT_BLOCK;
const vorsk::StaticString* const kDivide = &vorsk::A_DIVIDE_BLOCK;
const vorsk::StaticString* const kConstMult = &vorsk::A_CONSTMULT_BLOCK;
const vorsk::StaticString* const kScalarProduct = &vorsk::A_SCALAR_PRODUCT_BLOCK;

// Integer bits and fraction bits are each summed over the inputs, and one signed or complex input
// makes the result signed or complex. A given multType replaces the numeric part only; vector
// lengths and the complex flag still come from the inputs.
TEST_F(MultTypeRulesTest, MultiplierGrowsByEveryInputAndTakesTheGivenTypeInTheInputsShape) {
  const std::vector<std::string> out = {"primWireOut"};
  // First row: 3 + 4 integer bits and 2 + 1 fraction bits give s7.3. A scalar input goes along
  // with a vector, but lengths 4 and 3 yield no type, and neither does a float beside a
  // fixed-point input. A given type does not help while an input is untyped, yet the typed port
  // keeps its u8.0.
  checkPrimCases({
      {"unsigned times signed", kMult, {}, {{"0", "u3.2"}, {"1", "s4.1"}}, out, {{"wire primWireOut", "s7.3"}}},
      {"three inputs", kMult, {}, {{"0", "u8.0"}, {"1", "u8.0"}, {"2", "u8.0"}}, out, {{"wire primWireOut", "u24.0"}}},
      {"a single input", kMult, {}, {{"0", "s5.3"}}, out, {{"wire primWireOut", "s5.3"}}},
      {"complex inputs", kMult, {}, {{"0", "cs8.0"}, {"1", "s4.0"}}, out, {{"wire primWireOut", "cs12.0"}}},
      {"the given type shaped like complex inputs", kMult, {{"multType", "t:s18.0"}},
       {{"0", "cs8.0"}, {"1", "cs8.0"}}, out, {{"wire primWireOut", "cs18.0"}}},
      {"the given type's own shape is dropped", kMult, {{"multType", "t:v2:cs18.0"}},
       {{"0", "v4:u8.0"}, {"1", "u8.0"}}, out, {{"wire primWireOut", "v4:s18.0"}}},
      {"a given type needs typed inputs", kMult, {{"multType", "t:s18.0"}}, {{"0", "u8.0"}, {"1", ""}}, out,
       {{"wire primWireOut", "-"}, {"port 0", "u8.0"}}},
      {"floats", kMult, {}, {{"0", "f23.8"}, {"1", "f52.11"}}, out, {{"wire primWireOut", "f52.11"}}},
      {"a float and a fixed-point input", kMult, {}, {{"0", "f23.8"}, {"1", "u8.0"}}, out, {{"wire primWireOut", "-"}}},
      {"vector lengths that disagree", kMult, {}, {{"0", "v4:u8.0"}, {"1", "v3:u8.0"}}, out,
       {{"wire primWireOut", "-"}}},
  });
}

// The quotient has the dividend's integer bits plus the divisor's fraction bits, and one more when
// either input is signed. Its fraction bits are the dividend's fraction bits plus the divisor's
// integer bits.
TEST_F(MultTypeRulesTest, DividerHoldsTheQuotientOfEverySignednessMix) {
  const std::vector<std::string> out = {"primWireOut"};
  // For u4.4 by s6.2 that makes 4 + 2 + 1 = 7 integer and 4 + 6 = 10 fraction bits. Unlike the
  // multiplier, the divider drops the inputs' complex flag but keeps the one of a given type. A
  // float divideType falls back to the computed type instead of leaving the output untyped.
  checkPrimCases({
      {"unsigned by unsigned", kDivide, {}, {{"0", "u8.0"}, {"1", "u4.0"}}, out, {{"wire primWireOut", "u8.4"}}},
      {"signed by signed", kDivide, {}, {{"0", "s8.0"}, {"1", "s8.0"}}, out, {{"wire primWireOut", "s9.8"}}},
      {"unsigned by signed, with fractions", kDivide, {}, {{"0", "u4.4"}, {"1", "s6.2"}}, out,
       {{"wire primWireOut", "s7.10"}}},
      {"signed by unsigned", kDivide, {}, {{"0", "s8.2"}, {"1", "u4.3"}}, out, {{"wire primWireOut", "s12.6"}}},
      {"vector inputs", kDivide, {}, {{"0", "v4:u8.0"}, {"1", "u4.0"}}, out, {{"wire primWireOut", "v4:u8.4"}}},
      {"complex flags are not carried", kDivide, {}, {{"0", "cs8.0"}, {"1", "u4.0"}}, out,
       {{"wire primWireOut", "s9.4"}}},
      {"the given type with the inputs' lengths", kDivide, {{"divideType", "t:s16.8"}},
       {{"0", "v4:s8.0"}, {"1", "v4:s8.0"}}, out, {{"wire primWireOut", "v4:s16.8"}}},
      {"the given type is kept whole", kDivide, {{"divideType", "t:cs16.8"}}, {{"0", "v4:u8.0"}, {"1", "u8.0"}}, out,
       {{"wire primWireOut", "v4:cs16.8"}}},
      {"a float given type is ignored", kDivide, {{"divideType", "t:f23.8"}}, {{"0", "u8.0"}, {"1", "u4.0"}}, out,
       {{"wire primWireOut", "u8.4"}}},
      {"floats", kDivide, {}, {{"0", "f23.8"}, {"1", "f23.8"}}, out, {{"wire primWireOut", "f23.8"}}},
      {"a float and a fixed-point input", kDivide, {}, {{"0", "f23.8"}, {"1", "u8.0"}}, out,
       {{"wire primWireOut", "-"}}},
      {"a fixed-point dividend by a float", kDivide, {}, {{"0", "s8.0"}, {"1", "f23.8"}}, out,
       {{"wire primWireOut", "-"}}},
      {"an untyped divisor", kDivide, {}, {{"0", "u8.0"}, {"1", ""}}, out, {{"wire primWireOut", "-"}}},
  });
}

// The output type depends on the value of the constant as well as on the input. A precision that
// cannot be used is passed over, whereas a missing or non-numeric constant leaves the output
// untyped.
TEST_F(MultTypeRulesTest, ConstantMultiplierTakesTheGivenPrecision) {
  const std::vector<std::string> out = {"primWireOut"};
  // Only the 4 fraction bits of this type are used. Its sign and its 12 integer bits do not reach
  // the output: the s12.4 below comes from 8 + 3 + 1.
  const std::string fraction4 = "(fractionSpecified (typeSFixed 12 4))";
  // The exponent is that of a mantissa from 0.5 up to 1. 3 is 0.75 * 2^2, so 8 integer bits become
  // 10; -0.5 has exponent 0 and adds just the one for its sign, giving 9; -5 is -0.625 * 2^3 and
  // turns u8.2 into s12.4. Zero has no exponent to add and gets the fixed type u1.0.
  checkPrimCases({
      // Fraction bits given: the integer bits grow by the constant's
      // exponent, and by one more for a negative constant.
      {"times 3", kConstMult, {{"constValue", "3"}, {"outputPrecision", fraction4}}, {{"0", "s8.0"}}, out,
       {{"wire primWireOut", "s10.4"}}},
      {"times -0.5", kConstMult, {{"constValue", "-0x1p-1"}, {"outputPrecision", fraction4}}, {{"0", "s8.0"}}, out,
       {{"wire primWireOut", "s9.4"}}},
      {"times 0", kConstMult, {{"constValue", "0"}, {"outputPrecision", fraction4}}, {{"0", "s8.0"}}, out,
       {{"wire primWireOut", "u1.0"}}},
      {"an unsigned input times a negative constant", kConstMult,
       {{"constValue", "-5"}, {"outputPrecision", fraction4}}, {{"0", "u8.2"}}, out, {{"wire primWireOut", "s12.4"}}},
      {"a vector input keeps its shape", kConstMult, {{"constValue", "3"}, {"outputPrecision", fraction4}},
       {{"0", "v4:u8.0"}}, out, {{"wire primWireOut", "v4:u10.4"}}},
      // The type given, shaped like the input.
      {"type given", kConstMult, {{"constValue", "3"}, {"outputPrecision", "(typeSpecified (typeSFixed 16 15))"}},
       {{"0", "v4:s8.0"}}, out, {{"wire primWireOut", "v4:s16.15"}}},
      // Without a usable precision the output has the input's type.
      {"no precision", kConstMult, {{"constValue", "3"}}, {{"0", "s8.0"}}, out, {{"wire primWireOut", "s8.0"}}},
      {"a precision of one element", kConstMult, {{"constValue", "3"}, {"outputPrecision", "(fractionSpecified)"}},
       {{"0", "s8.0"}}, out, {{"wire primWireOut", "s8.0"}}},
      {"an unknown precision mode", kConstMult, {{"constValue", "3"}, {"outputPrecision", "(other (typeSFixed 4 4))"}},
       {{"0", "s8.0"}}, out, {{"wire primWireOut", "s8.0"}}},
      {"a float input", kConstMult, {{"constValue", "3"}, {"outputPrecision", fraction4}}, {{"0", "f23.8"}}, out,
       {{"wire primWireOut", "f23.8"}}},
      // A constant that is no single number shapes the input's type.
      {"a vector constant", kConstMult, {{"constValue", "(vectorRollTag 1 2 3)"}, {"outputPrecision", fraction4}},
       {{"0", "s8.0"}}, out, {{"wire primWireOut", "v3:s8.0"}}},
      {"a complex constant", kConstMult, {{"constValue", "(complexRollTag 1 2)"}}, {{"0", "s8.0"}}, out,
       {{"wire primWireOut", "cs8.0"}}},
      {"a constant that is no number", kConstMult, {{"constValue", "abc"}, {"outputPrecision", fraction4}},
       {{"0", "s8.0"}}, out, {{"wire primWireOut", "-"}}},
      {"no constant", kConstMult, {}, {{"0", "s8.0"}}, out, {{"wire primWireOut", "-"}}},
      {"an untyped input", kConstMult, {{"constValue", "3"}}, {{"0", ""}}, out, {{"wire primWireOut", "-"}}},
  });
}

// The constant is read exactly: beyond the range of a double it neither
// becomes an infinity (no exponent) nor zero (no growth at all).
TEST_F(MultTypeRulesTest, ConstantMultiplierReadsConstantsBeyondTheDoubleRangeExactly) {
  const std::vector<std::string> out = {"primWireOut"};
  // An unsigned type on purpose: the negative constant below still gives a signed output, so the
  // sign does not come from here.
  const std::string fraction4 = "(fractionSpecified (typeUFixed 0 4))";
  // 2^2000 is 0.5 * 2^2001, hence 8 + 2001 = 2009 integer bits, and 2010 for the negative one. In
  // the row for 2^-2000 the requested 4 fraction bits would leave a negative width, so they are
  // raised to 1992. The last constant has more one bits than a double can hold; rounding it would
  // overflow to infinity, while read exactly its exponent is 1024 and the result has 1032 integer
  // bits.
  checkPrimCases({
      {"2^2000", kConstMult, {{"constValue", "0x1p+2000"}, {"outputPrecision", fraction4}}, {{"0", "u8.0"}}, out,
       {{"wire primWireOut", "u2009.4"}}},
      {"-2^2000", kConstMult, {{"constValue", "-0x1p+2000"}, {"outputPrecision", fraction4}}, {{"0", "u8.0"}}, out,
       {{"wire primWireOut", "s2010.4"}}},
      // 2^-2000 = 0.5 * 2^-1999: the product's integer bits are 8 - 1999; the
      // width is the least of one bit.
      {"2^-2000", kConstMult, {{"constValue", "0x1p-2000"}, {"outputPrecision", fraction4}}, {{"0", "u8.0"}}, out,
       {{"wire primWireOut", "u-1991.1992"}}},
      {"just below 2^1024", kConstMult, {{"constValue", "0x1.fffffffffffffffffp+1023"}, {"outputPrecision", fraction4}},
       {{"0", "u8.0"}}, out, {{"wire primWireOut", "u1032.4"}}},
  });
}

// Inputs are taken in pairs. The sum of the products needs the base-2 logarithm of their count,
// rounded up, as extra integer bits on top of the product's type.
TEST_F(MultTypeRulesTest, ScalarProductGrowsByTheProductCount) {
  const std::vector<std::string> out = {"primWireOut"};
  // Builds the input list for n equal pairs. Pair i sits on ports 2i and 2i + 1, so the second
  // pair is on ports 2 and 3.
  auto pairs = [](int n, const std::string& a, const std::string& b) {
    std::vector<std::pair<std::string, std::string>> inputs;
    for (int i = 0; i < n; ++i) {
      inputs.emplace_back(std::to_string(2 * i), a);
      inputs.emplace_back(std::to_string(2 * i + 1), b);
    }
    return inputs;
  };
  // With u16.0 products, 2, 3, 4 and 5 pairs add 1, 2, 2 and 3 bits. A single vector pair is
  // summed over its outer length: 8 elements add 3 bits, and v4:v3 adds 2 and leaves v3. Floats do
  // not grow. Products of different types give no result, even if one would fit into the other. In
  // contrast to the multiplier, a given type keeps its own vector length.
  checkPrimCases({
      {"one scalar pair", kScalarProduct, {}, pairs(1, "u8.0", "u8.0"), out, {{"wire primWireOut", "u16.0"}}},
      {"two scalar pairs", kScalarProduct, {}, pairs(2, "u8.0", "u8.0"), out, {{"wire primWireOut", "u17.0"}}},
      {"three scalar pairs", kScalarProduct, {}, pairs(3, "u8.0", "u8.0"), out, {{"wire primWireOut", "u18.0"}}},
      {"four scalar pairs", kScalarProduct, {}, pairs(4, "u8.0", "u8.0"), out, {{"wire primWireOut", "u18.0"}}},
      {"five scalar pairs", kScalarProduct, {}, pairs(5, "u8.0", "u8.0"), out, {{"wire primWireOut", "u19.0"}}},
      {"signed products", kScalarProduct, {}, pairs(2, "s4.2", "u4.0"), out, {{"wire primWireOut", "s9.2"}}},
      {"one vector pair of 8", kScalarProduct, {}, pairs(1, "v8:u8.0", "v8:u8.0"), out,
       {{"wire primWireOut", "u19.0"}}},
      {"one vector pair of 2", kScalarProduct, {}, pairs(1, "v2:u8.0", "v2:u8.0"), out,
       {{"wire primWireOut", "u17.0"}}},
      {"a vector pair of vectors sums the outer length", kScalarProduct, {}, pairs(1, "v4:v3:u8.0", "v4:v3:u8.0"),
       out, {{"wire primWireOut", "v3:u18.0"}}},
      {"pairs with different product types", kScalarProduct, {}, {{"0", "u8.0"}, {"1", "u8.0"}, {"2", "u8.0"}, {"3", "u4.0"}},
       out, {{"wire primWireOut", "-"}}},
      {"an unpaired last input", kScalarProduct, {}, {{"0", "u8.0"}, {"1", "u8.0"}, {"2", "u8.0"}}, out,
       {{"wire primWireOut", "-"}}},
      {"the given type keeps its own shape", kScalarProduct, {{"multType", "t:v2:s20.0"}}, pairs(2, "u8.0", "u8.0"),
       out, {{"wire primWireOut", "v2:s20.0"}}},
      {"the given type takes the products' complex flag", kScalarProduct, {{"multType", "t:s20.0"}},
       pairs(2, "cs8.0", "s8.0"), out, {{"wire primWireOut", "cs20.0"}}},
      {"floats", kScalarProduct, {}, pairs(4, "f23.8", "f23.8"), out, {{"wire primWireOut", "f23.8"}}},
  });
}

// The flag wires have a type of their own, one bit wide, which does not wait for the output. They
// follow the output's shape when there is one and are plain u1.0 otherwise.
TEST_F(MultTypeRulesTest, AccumulatorTypesItsFlagWiresEvenWhenTheOutputIsNot) {
  // The block gets all four wires in each row, the output first and then the three flags.
  const std::vector<std::string> wires = {"primWireOut", "accWireXOverflow", "accWireXUnderflow", "accWireOverflow"};
  // The three flags are expected to agree, so a row only states the output type and one flag type.
  auto expectAll = [](const std::string& outType, const std::string& flagType) {
    return std::vector<std::pair<std::string, std::string>>{{"wire primWireOut", outType},
                                                            {"wire accWireXOverflow", flagType},
                                                            {"wire accWireXUnderflow", flagType},
                                                            {"wire accWireOverflow", flagType}};
  };
  // The value is on port 0 and the control on port 1. The control must be one bit wide, but may be
  // a vector, and then both the output and the flags become vectors. A complex value makes the
  // flags complex too, hence cu1.0.
  checkPrimCases({
      {"a one-bit control", &vorsk::A_ACC_BLOCK, {}, {{"0", "s32.16"}, {"1", "u1.0"}}, wires, expectAll("s32.16", "u1.0")},
      {"a control that is no one-bit flag", &vorsk::A_ACC_BLOCK, {}, {{"0", "s32.16"}, {"1", "u2.0"}}, wires,
       expectAll("-", "u1.0")},
      {"a vector of controls", &vorsk::A_ACC_BLOCK, {}, {{"0", "s8.0"}, {"1", "v4:u1.0"}}, wires,
       expectAll("v4:s8.0", "v4:u1.0")},
      {"a complex value", &vorsk::A_ACC_BLOCK, {}, {{"0", "cs8.0"}, {"1", "u1.0"}}, wires, expectAll("cs8.0", "cu1.0")},
      {"vector lengths that disagree", &vorsk::A_ACC_BLOCK, {}, {{"0", "v3:s8.0"}, {"1", "v4:u1.0"}}, wires,
       expectAll("-", "u1.0")},
  });
}

// Here the control is on port 0 and the value on port 1, the reverse of the fixed-point
// accumulator above.
TEST_F(MultTypeRulesTest, FloatAccumulatorsTakeTheValuesTypeShapedByTheControl) {
  const std::vector<std::string> out = {"primWireOut"};
  const vorsk::StaticString* acc = &vorsk::A_FLOAT_ACC_BLOCK;
  const vorsk::StaticString* multAcc = &vorsk::A_FLOAT_MULTACC_BLOCK;
  // The numeric type is read from port 1. Control and second factor contribute only their shape:
  // v4:u1.0 with v4:cf23.8 turns f23.8 into v4:cf23.8, and an f52.11 on port 2 changes nothing. A
  // control two bits wide leaves the output untyped.
  checkPrimCases({
      {"accumulator", acc, {}, {{"0", "u1.0"}, {"1", "f23.8"}}, out, {{"wire primWireOut", "f23.8"}}},
      {"accumulator with a vector of controls", acc, {}, {{"0", "v4:u1.0"}, {"1", "f23.8"}}, out,
       {{"wire primWireOut", "v4:f23.8"}, {"port 0", "v4:u1.0"}}},
      {"accumulator with a wide control", acc, {}, {{"0", "u2.0"}, {"1", "f23.8"}}, out, {{"wire primWireOut", "-"}}},
      {"multiply-accumulate", multAcc, {}, {{"0", "u1.0"}, {"1", "f23.8"}, {"2", "f23.8"}}, out,
       {{"wire primWireOut", "f23.8"}}},
      {"multiply-accumulate shaped by control and factor", multAcc, {},
       {{"0", "v4:u1.0"}, {"1", "f23.8"}, {"2", "v4:cf23.8"}}, out, {{"wire primWireOut", "v4:cf23.8"}}},
      {"the second factor's numeric type is not compared", multAcc, {}, {{"0", "u1.0"}, {"1", "f23.8"}, {"2", "f52.11"}},
       out, {{"wire primWireOut", "f23.8"}}},
      {"multiply-accumulate with a wide control", multAcc, {}, {{"0", "u2.0"}, {"1", "f23.8"}, {"2", "f23.8"}}, out,
       {{"wire primWireOut", "-"}}},
  });
}

// The multiply-add types are fixed: they are recorded before any input is
// known, and a driver of another type does not change them.
TEST_F(MultTypeRulesTest, MultiplyAddAndSubtractAreSinglePrecisionBeforeAnyInput) {
  const std::vector<std::string> out = {"primWireOut"};
  // Ports are listed along with the output, because the block fixes the types of its inputs as
  // well.
  const std::vector<std::pair<std::string, std::string>> single = {
      {"port 0", "f23.8"}, {"port 1", "f23.8"}, {"port 2", "f23.8"}, {"wire primWireOut", "f23.8"}};
  // The returned type lines are kept to look at the drivers, which the rows themselves do not
  // check.
  const std::vector<std::string> types = checkPrimCases({
      {"multiply-add without typed inputs", &vorsk::A_FLOAT_MULTADD_BLOCK, {}, {{"0", ""}, {"1", ""}, {"2", ""}}, out,
       single},
      {"multiply-subtract without typed inputs", &vorsk::A_FLOAT_MULTSUB_BLOCK, {}, {{"0", ""}, {"1", ""}, {"2", ""}},
       out, single},
      {"multiply-add with drivers of other types", &vorsk::A_FLOAT_MULTADD_BLOCK, {},
       {{"0", "f52.11"}, {"1", "s8.0"}, {"2", "f23.8"}}, out, single},
  });
  // An untyped driver takes the type from the port it drives; a typed one
  // keeps its own.
  EXPECT_EQ(test_design::typeOf(types, "wire c0_in0.out"), "f23.8");
  // Driver names carry the row and the port: c2_in1 drives port 1 of the third row, where the port
  // is f23.8 and the driver remains s8.0.
  EXPECT_EQ(test_design::typeOf(types, "wire c2_in1.out"), "s8.0");
}

} // namespace
