// Type rules of the function blocks: one-input float functions, polynomial,
// exponent scaling and extraction, sine and cosine of pi x, the classifier,
// CORDIC and the multi-function blocks.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "test_design.h"
#include "vorsk/key_constants.h"

namespace {

using FuncExpectations = std::vector<std::pair<std::string, std::string>>;

// Checks type inference for function blocks mostly through tables: a row names a block type, the
// type on each connected input port, the output wires to create and the type expected on each of
// them, and checkPrimCases takes the rows. One test wires its own design instead, because there
// the type has to arrive from the output side. In the type strings v4: is a vector length, c marks
// complex, f and l are IEEE and FPLib floats with fraction and exponent widths, and s and u are
// fixed point with integer and fraction bits. An empty input string leaves that input untyped, and
// an expected "-" means that no type is inferred.
class FloatFuncTypeRulesTest : public test_design::TypeDesignTest {};

// Shared by the rows that look at the main output alone. Rows that also check primWireAux pass
// their own list of both names.
const std::vector<std::string> kFuncOut = {"primWireOut"};

TEST_F(FloatFuncTypeRulesTest, OneInputFunctionsShareTheirInputsFloatType) {
  // A block belongs in this list only if it takes both float formats, hands its input type on
  // unchanged and refuses fixed point. The exponent extraction and the sinPiX and cosPiX blocks
  // are tested further down because they break that pattern: they change the type or accept fixed
  // point.
  const std::vector<const vorsk::StaticString*> functions = {
      &vorsk::A_LOG_BLOCK,      &vorsk::A_EXP_BLOCK,      &vorsk::A_SIN_BLOCK,         &vorsk::A_COS_BLOCK,
      &vorsk::A_TAN_BLOCK,      &vorsk::A_COT_BLOCK,      &vorsk::A_TANPIX_BLOCK,      &vorsk::A_COTPIX_BLOCK,
      &vorsk::A_ARCCOSPI_BLOCK, &vorsk::A_ARCSINPI_BLOCK, &vorsk::A_ARCTANPI_BLOCK,    &vorsk::A_CUBEROOT_BLOCK,
      &vorsk::A_RINT_BLOCK,     &vorsk::A_ROUND_BLOCK,    &vorsk::A_SINCOSFUSED_BLOCK, &vorsk::A_FLOOR_BLOCK,
      &vorsk::A_CEIL_BLOCK,     &vorsk::A_EXP2_BLOCK,     &vorsk::A_EXP10_BLOCK,       &vorsk::A_LOG2_BLOCK,
      &vorsk::A_LOG10_BLOCK,    &vorsk::A_EXPM1_BLOCK,    &vorsk::A_LOG1P_BLOCK,       &vorsk::A_FRAC_BLOCK,
      &vorsk::A_ASIN_BLOCK,     &vorsk::A_ACOS_BLOCK,     &vorsk::A_ATAN_BLOCK};
  std::vector<test_design::PrimBlockCase> cases;
  for (const vorsk::StaticString* function : functions) {
    const std::string name = function->getString();
    // A complex vector is used so that one row shows length, complex flag and format all passing
    // through; a scalar would not reveal a dropped length or flag.
    cases.push_back({name + " of IEEE", function, {}, {{"0", "v2:cf23.8"}}, kFuncOut, {{"wire primWireOut", "v2:cf23.8"}}});
    // The l must survive: a rule that kept only the widths and answered f52.11 would fail here.
    cases.push_back({name + " of FPLib", function, {}, {{"0", "l52.11"}}, kFuncOut, {{"wire primWireOut", "l52.11"}}});
    // Fixed point is refused rather than converted to some float type, so the output stays
    // untyped.
    cases.push_back({name + " of fixed point", function, {}, {{"0", "s8.0"}}, kFuncOut, {{"wire primWireOut", "-"}}});
  }
  // Fused blocks give their auxiliary output the same type; a block without
  // one is typed all the same.
  cases.push_back({"fused with its auxiliary output", &vorsk::A_SINCOSFUSED_BLOCK, {}, {{"0", "f23.8"}},
                   {"primWireOut", "primWireAux"}, {{"wire primWireOut", "f23.8"}, {"wire primWireAux", "f23.8"}}});
  cases.push_back({"an auxiliary output on another function", &vorsk::A_LOG_BLOCK, {}, {{"0", "f23.8"}},
                   {"primWireOut", "primWireAux"}, {{"wire primWireOut", "f23.8"}, {"wire primWireAux", "f23.8"}}});
  checkPrimCases(cases);
}

// A type known only at the consumer of the output flows back to the input
// and its driver; a fixed-point type there is not taken.
TEST_F(FloatFuncTypeRulesTest, OneInputFunctionsAreTypedBackwardsFromTheOutputsConsumer) {
  vorsk::Model* top = model("top");
  // Both chains live in one model and are told apart by their name prefix, so a single pass run
  // covers the accepted and the refused consumer type.
  for (const auto& [name, consumerType] : {std::pair<std::string, std::string>{"logFloat", "f23.8"}, {"logFixed", "s8.0"}}) {
    vorsk::Block* log = block(top, name, &vorsk::A_LOG_BLOCK);
    // The driver is left untyped on purpose. Any type later found on this wire or on the input
    // port can only have come back from the consumer.
    connect(sourceWire(top, name + "_in", ""), log, 0);
    vorsk::Block* sink = block(top, name + "_sink", test_design::kSourceBlock);
    // The sink states the type of its own input port, which makes it the one place in the chain
    // where a type is known.
    sink->setParam(str(test_design::kSourcePortTypeParam), type(consumerType));
    connect(wire(log, "primWireOut"), sink, "in");
  }
  test_design::TypeRun run = runTypePasses();
  const std::vector<std::string> types = typeLines(*run.types, *top);
  EXPECT_EQ(test_design::typeOf(types, "port logFloat.0"), "f23.8");
  EXPECT_EQ(test_design::typeOf(types, "wire logFloat.primWireOut"), "f23.8");
  EXPECT_EQ(test_design::typeOf(types, "wire logFloat_in.out"), "f23.8");
  // For the fixed-point chain only the input side is asserted: s8.0 must not cross the logarithm
  // to its port or its driver.
  EXPECT_EQ(test_design::typeOf(types, "port logFixed.0"), "-");
  EXPECT_EQ(test_design::typeOf(types, "wire logFixed_in.out"), "-");
}

TEST_F(FloatFuncTypeRulesTest, PolynomialAndExponentScaling) {
  const vorsk::StaticString* polynomial = &vorsk::A_POLYNOMIAL_BLOCK;
  const vorsk::StaticString* pown = &vorsk::A_POWN_BLOCK;
  const vorsk::StaticString* multPow2 = &vorsk::A_MULT_POW2_BLOCK;
  auto out = [](const std::string& type) { return FuncExpectations{{"wire primWireOut", type}}; };
  // Input 0 gives the polynomial its format and complex flag and must be float, while input 1
  // contributes only a length: f23.8 with v4:u8.0 gives v4:f23.8. Leaving input 1 unconnected is
  // fine, but connecting it untyped blocks the result. The exponent blocks work alike, except that
  // their value may be fixed point, so s8.4 stays s8.4. A scalar takes the other input's length,
  // whereas lengths 2 and 3 cannot be merged and give no type.
  checkPrimCases({
      {"polynomial merges input 1's lengths", polynomial, {}, {{"0", "f23.8"}, {"1", "v4:u8.0"}}, kFuncOut,
       out("v4:f23.8")},
      {"polynomial keeps input 0's format and complex flag", polynomial, {}, {{"0", "cl52.11"}, {"1", "v2:cf23.8"}},
       kFuncOut, out("v2:cl52.11")},
      {"polynomial with an untyped input 1", polynomial, {}, {{"0", "f23.8"}, {"1", ""}}, kFuncOut, out("-")},
      {"polynomial without input 1", polynomial, {}, {{"0", "f23.8"}}, kFuncOut, out("f23.8")},
      {"polynomial of fixed point", polynomial, {}, {{"0", "s8.0"}, {"1", "u8.0"}}, kFuncOut, out("-")},
      {"polynomial with lengths that disagree", polynomial, {}, {{"0", "v2:f23.8"}, {"1", "v3:u8.0"}}, kFuncOut,
       out("-")},
      {"pown of a fixed-point value", pown, {}, {{"0", "s8.4"}, {"1", "s8.0"}}, kFuncOut, out("s8.4")},
      {"pown of a float", pown, {}, {{"0", "f23.8"}, {"1", "s8.0"}}, kFuncOut, out("f23.8")},
      {"multPow2 of a fixed-point value", multPow2, {}, {{"0", "u4.4"}, {"1", "v4:s8.0"}}, kFuncOut, out("v4:u4.4")},
      {"multPow2 shaped by its exponent", multPow2, {}, {{"0", "cf23.8"}, {"1", "v4:s8.0"}}, kFuncOut,
       out("v4:cf23.8")},
      {"a float exponent", multPow2, {}, {{"0", "f23.8"}, {"1", "f23.8"}}, kFuncOut, out("f23.8")},
      {"an untyped exponent", pown, {}, {{"0", "f23.8"}, {"1", ""}}, kFuncOut, out("-")},
      {"lengths that disagree", pown, {}, {{"0", "v2:f23.8"}, {"1", "v3:s8.0"}}, kFuncOut, out("-")},
  });
}

TEST_F(FloatFuncTypeRulesTest, ExponentExtractionAndSineCosineOfPiX) {
  const vorsk::StaticString* ilogb = &vorsk::A_ILOGB_BLOCK;
  const vorsk::StaticString* sinPiX = &vorsk::A_SINPIX_BLOCK;
  const vorsk::StaticString* cosPiX = &vorsk::A_COSPIX_BLOCK;
  const vorsk::StaticString* fused = &vorsk::A_SINCOSPIXFUSED_BLOCK;
  const std::vector<std::string> both = {"primWireOut", "primWireAux"};
  auto out = [](const std::string& type) { return FuncExpectations{{"wire primWireOut", type}}; };
  // The fused block must give sine and cosine the same type, so one string sets both expectations.
  auto outAndAux = [](const std::string& type) {
    return FuncExpectations{{"wire primWireOut", type}, {"wire primWireAux", type}};
  };
  // The iLogB result is a signed integer as wide as the exponent field: f23.8 gives s8.0 and
  // l52.11 gives s11.0, with length and complex flag kept. For sinPiX and cosPiX a fixed-point
  // input keeps its fraction bits but always gets two signed integer bits, since one would stop
  // just short of +1: u0.16 gives s2.16. That path also drops the complex flag, so v3:cs4.12 gives
  // v3:s2.12, while a float input passes through with its flag, as cf23.8 shows.
  checkPrimCases({
      {"iLogB of IEEE single", ilogb, {}, {{"0", "f23.8"}}, kFuncOut, out("s8.0")},
      {"iLogB of FPLib with 11 exponent bits", ilogb, {}, {{"0", "l52.11"}}, kFuncOut, out("s11.0")},
      {"iLogB keeps the shape", ilogb, {}, {{"0", "v3:cf23.8"}}, kFuncOut, out("v3:cs8.0")},
      {"iLogB of fixed point", ilogb, {}, {{"0", "s8.0"}}, kFuncOut, out("-")},
      {"sinPiX of unsigned 0.16", sinPiX, {}, {{"0", "u0.16"}}, kFuncOut, out("s2.16")},
      {"sinPiX of a complex vector is real", sinPiX, {}, {{"0", "v3:cs4.12"}}, kFuncOut, out("v3:s2.12")},
      {"cosPiX of integers", cosPiX, {}, {{"0", "s8.0"}}, kFuncOut, out("s2.0")},
      {"cosPiX of a float", cosPiX, {}, {{"0", "cf23.8"}}, kFuncOut, out("cf23.8")},
      {"fused sine and cosine of fixed point", fused, {}, {{"0", "u0.16"}}, both, outAndAux("s2.16")},
      {"fused sine and cosine of a float", fused, {}, {{"0", "f23.8"}}, both, outAndAux("f23.8")},
      {"an untyped input", sinPiX, {}, {{"0", ""}}, kFuncOut, out("-")},
  });
}

TEST_F(FloatFuncTypeRulesTest, ClassifierFlagsAreShapedLikeItsInput) {
  const std::vector<std::string> flags = {"fpClassWireZero", "fpClassWireSign", "fpClassWireInf", "fpClassWireNaN"};
  // Builds one expectation per flag wire from the same list that creates the wires, so a name
  // added to flags is both created and checked.
  auto all = [&](const std::string& type) {
    FuncExpectations expected;
    for (const std::string& f : flags) expected.emplace_back("wire " + f, type);
    return expected;
  };
  const vorsk::StaticString* classifier = &vorsk::A_FLOAT_CLASS_BLOCK;
  // Each flag is a single unsigned bit that takes length and complex flag from the input. The s8.0
  // row records that a non-float input is still typed; only an untyped one leaves the flags
  // without a type.
  checkPrimCases({
      {"a complex vector", classifier, {}, {{"0", "v3:cf23.8"}}, flags, all("v3:cu1.0")},
      {"a scalar", classifier, {}, {{"0", "l52.11"}}, flags, all("u1.0")},
      {"the class is not tested", classifier, {}, {{"0", "s8.0"}}, flags, all("u1.0")},
      {"an untyped input", classifier, {}, {{"0", ""}}, flags, all("-")},
  });
}

TEST_F(FloatFuncTypeRulesTest, CordicGrowsByTwoIntegerBitsAndKeepsItsAngle) {
  const std::vector<std::string> wires = {"cordicWireX", "cordicWireY", "cordicWireAngle"};
  // Takes one expected type for X and Y together, because the two result wires must agree even
  // when their inputs differ. The angle has its own expectation.
  auto cordic = [&](const std::string& what, const std::string& x, const std::string& y, const std::string& angle,
                    const std::string& mode, const std::string& xy, const std::string& angleOut) {
    return test_design::PrimBlockCase{
        what,
        &vorsk::A_CORDIC_BLOCK,
        {},
        {{"cordicPortX", x}, {"cordicPortY", y}, {"cordicPortAngle", angle}, {"cordicPortMode", mode}},
        wires,
        {{"wire cordicWireX", xy}, {"wire cordicWireY", xy}, {"wire cordicWireAngle", angleOut}}};
  };
  // The integer part of X and Y is the wider of the two once both are signed, plus two. For u3.0
  // and s2.0, the unsigned value needs four signed bits, so the result is s6.0. The angle keeps
  // its own widths, but shape is shared: a vector angle makes X and Y vectors, and a complex X
  // makes the angle complex. An untyped or float input among X, Y and angle leaves all three
  // outputs untyped, whereas a float mode does not.
  checkPrimCases({
      cordic("signed inputs", "s2.14", "s2.14", "s3.13", "u2.0", "s4.14", "s3.13"),
      cordic("unsigned X, signed Y", "u3.0", "s2.0", "s3.0", "u2.0", "s6.0", "s3.0"),
      cordic("a vector angle shapes the outputs", "s2.14", "s2.14", "v2:s3.13", "u2.0", "v2:s4.14", "v2:s3.13"),
      cordic("complex X makes the angle complex", "cs2.14", "s2.14", "s3.13", "u2.0", "cs4.14", "cs3.13"),
      cordic("a float mode shapes nothing", "s2.14", "s2.14", "s3.13", "f23.8", "s4.14", "s3.13"),
      cordic("a float angle", "s2.14", "s2.14", "f23.8", "u2.0", "-", "-"),
      cordic("a float X", "f23.8", "s2.14", "s3.13", "u2.0", "-", "-"),
      cordic("an untyped Y", "s2.14", "", "s3.13", "u2.0", "-", "-"),
  });
}

TEST_F(FloatFuncTypeRulesTest, MultiFunctionBlocksNeedEveryInput) {
  // The prefix forms the names of the opcode and S ports and of both output wires, so it has to
  // match the block type passed beside it. The helper reads data[0] to data[2] without a size
  // check, so a row must supply exactly three data types. PortS is u1.0 in all rows and its effect
  // is not varied.
  auto mfunc = [](const std::string& what, const vorsk::StaticString* blockType, const std::string& prefix,
                  const std::string& opcode, const std::vector<std::string>& data, const std::string& out,
                  const std::string& flag) {
    return test_design::PrimBlockCase{what,
                                      blockType,
                                      {},
                                      {{prefix + "PortOpcode", opcode},
                                       {"0", data[0]},
                                       {"1", data[1]},
                                       {"2", data[2]},
                                       {prefix + "PortS", "u1.0"}},
                                      {prefix + "WireOut", prefix + "WireFlag"},
                                      {{"wire " + prefix + "WireOut", out}, {"wire " + prefix + "WireFlag", flag}}};
  };
  const vorsk::StaticString* fixedMFunc = &vorsk::A_FIXED_MFUNC_BLOCK;
  const vorsk::StaticString* floatMFunc = &vorsk::A_FLOAT_MFUNC_BLOCK;
  // Fixed-point data merges to the smallest type that holds all three: u8.0 needs nine signed bits
  // beside s4.2, whose two fraction bits are kept, giving s9.2; all-unsigned data stays unsigned.
  // The opcode adds only its length, which also shapes the one-bit flag. Float data takes the
  // widest format, but f23.8 and l23.8 do not mix even at equal widths. In the refused rows output
  // and flag lose their types together.
  checkPrimCases({
      mfunc("fixed: the widest data type", fixedMFunc, "fixedMFunc", "u3.0", {"u8.0", "s4.2", "u6.0"}, "s9.2", "u1.0"),
      mfunc("fixed: a vector opcode shapes both", fixedMFunc, "fixedMFunc", "v4:u3.0", {"u8.0", "u8.0", "u8.0"},
            "v4:u8.0", "v4:u1.0"),
      mfunc("fixed: one untyped data input", fixedMFunc, "fixedMFunc", "u3.0", {"u8.0", "", "u8.0"}, "-", "-"),
      mfunc("fixed: one complex data input", fixedMFunc, "fixedMFunc", "u3.0", {"u8.0", "cu8.0", "u8.0"}, "-", "-"),
      mfunc("fixed: a float data input", fixedMFunc, "fixedMFunc", "u3.0", {"u8.0", "f23.8", "u8.0"}, "-", "-"),
      mfunc("fixed: a complex opcode", fixedMFunc, "fixedMFunc", "cu3.0", {"u8.0", "u8.0", "u8.0"}, "-", "-"),
      mfunc("float: the widest data type", floatMFunc, "floatMFunc", "u3.0", {"f23.8", "f52.11", "f23.8"}, "f52.11",
            "u1.0"),
      mfunc("float: one complex data input", floatMFunc, "floatMFunc", "u3.0", {"f23.8", "cf23.8", "f23.8"}, "-", "-"),
      mfunc("float: a fixed-point data input", floatMFunc, "floatMFunc", "u3.0", {"f23.8", "u8.0", "f23.8"}, "-", "-"),
      mfunc("float: two float formats", floatMFunc, "floatMFunc", "u3.0", {"f23.8", "l23.8", "f23.8"}, "-", "-"),
  });
}

} // namespace
