// The operators on the fixed-point function cores and the conversion cores
// through the program and GHDL: a representative configuration of each
// group, generated with random and hand vectors (special values too where
// an input is floating point; exhaustive vectors where the inputs have 10
// bits or less), its bench passing with a non-zero count of checked
// cycles. Each run is a test of its own, so that they run in parallel; a
// missing ghdl fails them. "FPToFP" writes no test vectors: its unit is
// simulated in fixed_operator_oracles_test.cpp.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ghdl_operators_support.h"

namespace {

class ArithforgeGhdlFixedOperators : public arithforge_flow_test::GhdlOperatorsTest {
protected:
  // Enough random vectors to draw every one of 32 operation codes.
  const std::vector<std::string> kManyFixed = {"-testbench", "1500", "-randomTests", "-handTesting"};
};

// The sine and cosine of pi x.
TEST_F(ArithforgeGhdlFixedOperators, SinCosPiExhaustive) {
  simulate(kExhaustive, {"FXPSinCosPi", "10", "9", "1", "8", "5"});
}
TEST_F(ArithforgeGhdlFixedOperators, CosPiUnsigned) { simulate(kRandomFixed, {"FXPCosPi", "16", "15", "0", "14", "6"}); }
// Table widths 7 and 8 of a 15-bit fraction: the linear correction alone
// left results two units off; 1,000 vectors meet such inputs.
TEST_F(ArithforgeGhdlFixedOperators, SinCosPiTableWidthSeven) {
  simulate({"-testbench", "1000", "-randomTests"}, {"FXPSinCosPi", "16", "15", "1", "14", "7"});
}
TEST_F(ArithforgeGhdlFixedOperators, SinPiTableWidthSevenFinerResult) {
  simulate({"-testbench", "1000", "-randomTests"}, {"FXPSinPi", "16", "15", "1", "15", "7"});
}
TEST_F(ArithforgeGhdlFixedOperators, CosPiUnsignedTableWidthEight) {
  simulate({"-testbench", "1000", "-randomTests"}, {"FXPCosPi", "16", "15", "0", "15", "8"});
}

// The roots in each method band.
TEST_F(ArithforgeGhdlFixedOperators, SqrtTablesExhaustive) { simulate(kExhaustive, {"FXPSqrt", "10", "9", "9"}); }
TEST_F(ArithforgeGhdlFixedOperators, SqrtMultipartite) { simulate(kRandomFixed, {"FXPSqrt", "14", "13", "13"}); }
TEST_F(ArithforgeGhdlFixedOperators, SqrtTableAndMultiplication) {
  simulate(kRandomFixed, {"FXPSqrt", "20", "19", "18"});
}
TEST_F(ArithforgeGhdlFixedOperators, SqrtExpertTaylor) {
  simulate(kRandomFixed, {"FXPSqrtExpert", "28", "27", "27", "1", "1"});
}
TEST_F(ArithforgeGhdlFixedOperators, InvSqrtTablesExhaustive) { simulate(kExhaustive, {"FXPInvSqrt", "10", "9", "9"}); }
TEST_F(ArithforgeGhdlFixedOperators, InvSqrtMultipartite) { simulate(kRandomFixed, {"FXPInvSqrt", "16", "15", "15"}); }
TEST_F(ArithforgeGhdlFixedOperators, InvSqrtTableAndMultiplication) {
  simulate(kRandomFixed, {"FXPInvSqrt", "20", "19", "19"});
}
TEST_F(ArithforgeGhdlFixedOperators, InvSqrtExpertNewtonRaphson) {
  simulate(kRandomFixed, {"FXPInvSqrtExpert", "28", "27", "27", "0", "0"});
}

// The reciprocal core: 1/x, and the functions 1 and 2 of the expert form.
TEST_F(ArithforgeGhdlFixedOperators, Reciprocal) { simulate(kRandomFixed, {"FXPReciprocal", "16", "15", "0", "12"}); }
TEST_F(ArithforgeGhdlFixedOperators, ReciprocalExpertHalley) {
  simulate(kRandomFixed, {"FXPReciprocalExpert", "28", "27", "0", "27", "1", "2"});
}
TEST_F(ArithforgeGhdlFixedOperators, FunctionReciprocalSquareRootExhaustive) {
  simulate(kExhaustive, {"FXPFuncExpert", "10", "9", "0", "9", "0", "0", "1"});
}
TEST_F(ArithforgeGhdlFixedOperators, FunctionSquareRootBipartite) {
  simulate(kRandomFixed, {"FXPFuncExpert", "14", "13", "0", "13", "1", "0", "2"});
}

// The CORDIC operators.
TEST_F(ArithforgeGhdlFixedOperators, Atan2) { simulate(kRandomFixed, {"FXPAtan2", "10", "9", "1", "8"}); }
TEST_F(ArithforgeGhdlFixedOperators, Atan2ExpertLutInputs) {
  simulate(kRandomFixed, {"FXPAtan2Expert", "10", "9", "0", "8", "1", "4"});
}
TEST_F(ArithforgeGhdlFixedOperators, VecTranslate) {
  simulate(kRandomFixed, {"FXPVecTranslate", "10", "8", "1", "8", "1"});
}
TEST_F(ArithforgeGhdlFixedOperators, SinCosCordicExhaustive) {
  simulate(kExhaustive, {"FXPSinCosCordic", "10", "7", "1", "9"});
}
TEST_F(ArithforgeGhdlFixedOperators, VecRotate) { simulate(kRandomFixed, {"FXPVecRotate", "8", "6", "1", "6", "0"}); }
// Outputs finer than a double holds: the start vector 1/K of the sine and
// cosine, the compensation multiplier and the model's gain at the
// output's precision (they were 2 units off from 50, 30 and 47 fraction
// bits on, within the first dozen vectors). A cycle of these wide
// datapaths costs GHDL some 40 ms: 100 vectors each.
TEST_F(ArithforgeGhdlFixedOperators, SinCosCordicFiftyFractionBits) {
  simulate({"-testbench", "100", "-randomTests"}, {"FXPSinCosCordic", "10", "7", "1", "50"});
}
TEST_F(ArithforgeGhdlFixedOperators, VecRotateWideOutputs) {
  simulate({"-testbench", "100", "-randomTests"}, {"FXPVecRotate", "8", "6", "1", "47", "1"});
  simulate({"-testbench", "100", "-randomTests"}, {"FXPVecRotate", "8", "6", "1", "47", "0"});
}
// One output fraction bit of unsigned inputs: x = 0 gives pi/2 (its
// constant at the output's width had rounded up to 2 and lost its bit).
TEST_F(ArithforgeGhdlFixedOperators, Atan2OneFractionBit) {
  simulate(kRandomFixed, {"FXPAtan2", "4", "3", "0", "1"});
  simulate(kRandomFixed, {"FXPAtan2Expert", "1", "9", "0", "1", "1", "4"});
}

// The conversions.
TEST_F(ArithforgeGhdlFixedOperators, FixedToFloatExhaustive) {
  simulate(kExhaustive, {"FXPToFP", "10", "4", "1", "5", "10"});
}
// A fraction count below zero puts the top input bit above the exponent
// range: every pattern, the zero input a zero (it came out as an infinity).
TEST_F(ArithforgeGhdlFixedOperators, FixedToFloatAboveTheExponentRange) {
  simulate(kExhaustive, {"FXPToFP", "8", "-21", "0", "2", "22"});
}
TEST_F(ArithforgeGhdlFixedOperators, FixedToFloatSingle) { simulate(kRandomFixed, {"FXPToFP", "32", "16", "1", "8", "23"}); }
TEST_F(ArithforgeGhdlFixedOperators, FloatToFixed) { simulate(kRandom, {"FPToFXP", "8", "23", "16", "8", "1"}); }
TEST_F(ArithforgeGhdlFixedOperators, FloatToFixedFused) { simulate(kRandom, {"FPToFXPFused", "8", "23", "16", "8", "1"}); }
TEST_F(ArithforgeGhdlFixedOperators, FloatToBool) { simulate(kRandom, {"FPToBool", "8", "23"}); }

// The dividers and the sine of a fraction.
TEST_F(ArithforgeGhdlFixedOperators, DivUnsignedIntegersExhaustive) { simulate(kExhaustive, {"FXPDivUI", "5"}); }
TEST_F(ArithforgeGhdlFixedOperators, DivUnsignedIntegers) { simulate(kRandomFixed, {"FXPDivUI", "16"}); }
TEST_F(ArithforgeGhdlFixedOperators, DivUnsigned) {
  simulate(kRandomFixed, {"FXPDivU", "16", "8", "12", "4", "24", "12"});
}
TEST_F(ArithforgeGhdlFixedOperators, DivSigned) { simulate(kRandomFixed, {"FXPDivS", "16", "8", "12", "4", "24", "12"}); }
// The narrowest operands: a one-bit dividend over a one-bit divisor (x/0
// saturates by the dividend's sign, x/-1 = -x), a two-bit dividend and
// divisor, and a three-bit divisor with a negative dividend's most negative
// value; 1,000 vectors meet each zero divisor of either sign of dividend.
TEST_F(ArithforgeGhdlFixedOperators, DivSignedOneBitOperands) {
  simulate({"-testbench", "1000", "-randomTests"}, {"FXPDivS", "1", "0", "1", "0", "4", "1"});
}
TEST_F(ArithforgeGhdlFixedOperators, DivSignedTwoBitOperands) {
  simulate({"-testbench", "1000", "-randomTests"}, {"FXPDivS", "2", "0", "2", "0", "4", "1"});
}
TEST_F(ArithforgeGhdlFixedOperators, DivSignedThreeBitDivisor) {
  simulate({"-testbench", "1000", "-randomTests"}, {"FXPDivS", "16", "12", "3", "1", "24", "8"});
}
// The sine is within two units of its result.
TEST_F(ArithforgeGhdlFixedOperators, SineExhaustive) {
  std::vector<std::string> vectors = kExhaustive;
  vectors.insert(vectors.begin(), {"-error", "2"});
  simulate(vectors, {"FXPSin", "10", "12"});
}

// The integer multifunction unit over its operation codes.
TEST_F(ArithforgeGhdlFixedOperators, FusedMultiFunction) { simulate(kManyFixed, {"FXPFusedMultiFunction", "12"}); }

} // namespace
