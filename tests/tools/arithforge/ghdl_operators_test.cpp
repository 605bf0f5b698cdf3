// The operators on the generation layer's units through the program and
// GHDL: each configuration is generated with random, special-value and
// hand vectors (exhaustive vectors where its inputs have 10 bits or less;
// the special values of a fixed-point input are all its patterns, so wider
// fixed-point inputs get random vectors alone) and its bench passes with a
// non-zero count of checked cycles. Each run
// is a test of its own, so that they run in parallel; a missing ghdl fails
// them. The accumulator writes no test vectors: its unit is simulated in
// the generation layer's tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ghdl_operators_support.h"

namespace {

class ArithforgeGhdlOperators : public arithforge_flow_test::GhdlOperatorsTest {};

TEST_F(ArithforgeGhdlOperators, ShifterSignedExhaustive) { simulate(kExhaustive, {"RightShiftNoSticky", "6", "7", "1"}); }
TEST_F(ArithforgeGhdlOperators, ShifterUnsigned) { simulate(kRandomFixed, {"RightShiftNoSticky", "16", "15", "0"}); }
TEST_F(ArithforgeGhdlOperators, TruncatedMultiplierExhaustive) { simulate(kExhaustive, {"FXPTruncMult", "5", "5", "5"}); }
TEST_F(ArithforgeGhdlOperators, TruncatedMultiplierSigned) {
  simulate(kRandomFixed, {"FXPTruncMultSigned", "12", "10", "8"});
}
TEST_F(ArithforgeGhdlOperators, TruncatedMultiplierExpert) {
  simulate(kRandomFixed, {"FXPTruncMultExpert", "16", "15", "1", "12", "4", "0", "14"});
}
TEST_F(ArithforgeGhdlOperators, ConstantMultiplierExhaustive) { simulate(kExhaustive, {"FXPConstMult", "8", "0.1", "8"}); }
TEST_F(ArithforgeGhdlOperators, ConstantMultiplierSigned) {
  simulate(kRandomFixed, {"FXPConstMultSigned", "12", "-3.7", "10"});
}
TEST_F(ArithforgeGhdlOperators, ConstantMultiplierExpert) {
  simulate(kRandomFixed, {"FXPConstMultExpert", "16", "8", "1", "2.5", "12"});
}
TEST_F(ArithforgeGhdlOperators, ConstantMultiplierExpertRoundedExhaustive) {
  simulate(kExhaustive, {"FXPConstMultExpert2", "10", "4", "0", "0.3", "9", "1", "-1"});
}
TEST_F(ArithforgeGhdlOperators, FloatConstantMultiplierAtSingle) { simulate(kRandom, {"FPConstMult", "8", "23", "0.1"}); }
TEST_F(ArithforgeGhdlOperators, FloatConstantMultiplierAtHalf) {
  simulate(kRandom, {"-correctRounding", "FPConstMult", "5", "10", "-3.3"});
}
// Six inputs: their special values in every combination would be 13^6
// vectors; random ones with the special values drawn among them.
TEST_F(ArithforgeGhdlOperators, DotProductOfThree) {
  simulate({"-testbench", "400", "-randomTests"}, {"FPDotProductIEEE", "8", "23", "3"});
}
TEST_F(ArithforgeGhdlOperators, AddSubAtHalf) { simulate(kRandom, {"FPAddSub", "5", "10"}); }
// The add/subtract units and the fused sum and difference through the
// adder's edge-region walks (cancellation, near the largest and the
// smallest normal number).
const std::vector<std::string> kWalks = {"-testbench", "10", "-randomTests", "-cancellationTests", "-nearZeroTests",
                                         "-nearInfinityTests"};
TEST_F(ArithforgeGhdlOperators, AddSubEdgeRegions) { simulate(kWalks, {"FPAddSub", "5", "10"}); }
TEST_F(ArithforgeGhdlOperators, AddSubExpertEdgeRegions) {
  simulate(kWalks, {"FPAddSubExpert", "5", "10", "0", "1", "1"});
}
TEST_F(ArithforgeGhdlOperators, FusedAddSubEdgeRegions) { simulate(kWalks, {"FPFusedAddSub", "5", "10"}); }
TEST_F(ArithforgeGhdlOperators, AddSubExpertDualPath) {
  simulate(kRandom, {"-correctRounding", "FPAddSubExpert", "8", "23", "0", "1", "0"});
}
TEST_F(ArithforgeGhdlOperators, SubExpert) { simulate(kRandom, {"FPSubExpert", "8", "23", "0", "0", "1"}); }
TEST_F(ArithforgeGhdlOperators, AbsoluteValue) { simulate(kRandom, {"-subnormals", "1", "FPAbs", "8", "23"}); }
TEST_F(ArithforgeGhdlOperators, MultiplierNearZero) {
  simulate({"-testbench", "30", "-randomTests", "-specialCaseTests", "-nearZeroTests"}, {"FPMul", "8", "23"});
}
TEST_F(ArithforgeGhdlOperators, MultiplierExpert) {
  simulate(kRandom, {"-correctRounding", "FPMulExpert", "8", "23", "11", "52", "8", "23", "1"});
}

} // namespace
