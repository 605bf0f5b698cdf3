// The operators on the floating-point function cores through the program
// and GHDL: each configuration is generated with random, special-value and
// hand vectors (exhaustive vectors where its input has 10 bits or less;
// random ones alone, the special values drawn among them, where a
// fixed-point input or four inputs would make the special values in every
// combination too many) and its bench passes with a non-zero count of
// checked cycles. Cores whose results are within k units of the rounded
// result, not faithful, are tested with the error bound k + 1 ("-error"),
// which admits every value within k units of either neighbour of the exact
// result. Each run is a test of its own, so that they run in parallel; a
// missing ghdl fails them. Every group has a configuration at (5,10)
// besides (8,23). The disabled configurations fail on a fault of their
// core, named beside each.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ghdl_operators_support.h"

namespace {

class ArithforgeGhdlCoreOperators : public arithforge_flow_test::GhdlOperatorsTest {
protected:
  // The run's own options, then the vector options.
  std::vector<std::string> with(std::vector<std::string> options, const std::vector<std::string>& vectors) const {
    options.insert(options.end(), vectors.begin(), vectors.end());
    return options;
  }
  // The error bound of a core within k units of the rounded result.
  std::vector<std::string> within(int k, const std::vector<std::string>& vectors, int outputs = 1) const {
    std::vector<std::string> options;
    for (int j = 0; j < outputs; ++j) options.insert(options.end(), {"-error", std::to_string(k + 1)});
    return with(options, vectors);
  }

  const std::vector<std::string> kCorrect = {"-correctRounding"};
};

// Division, reciprocal, roots.
TEST_F(ArithforgeGhdlCoreOperators, DividerFaithful) { simulate(kRandom, {"FPDiv", "8", "23", "0"}); }
TEST_F(ArithforgeGhdlCoreOperators, DividerCorrectlyRounded) {
  simulate(with(kCorrect, kRandom), {"FPDiv", "8", "23", "0"});
}
TEST_F(ArithforgeGhdlCoreOperators, DividerNewtonRaphsonDouble) { simulate(kRandom, {"FPDiv", "11", "52", "1"}); }
TEST_F(ArithforgeGhdlCoreOperators, ReciprocalWithSubnormalsAtHalf) {
  simulate(with({"-correctRounding", "-subnormals", "1"}, kRandom), {"FPInverse", "5", "10"});
}
TEST_F(ArithforgeGhdlCoreOperators, ReciprocalSquareRoot) { simulate(within(1, kRandom), {"FPRecipSqrt", "8", "23"}); }
// At wE = 2 the normal numbers run from 1 to 4 and the inverse roots of
// those above 2^(2 bias - 2) = 1 lie below the smallest normal number: they
// are zeros (the exponent went below 0 and the fraction stayed).
TEST_F(ArithforgeGhdlCoreOperators, ReciprocalSquareRootBelowTheNormalNumbers) {
  for (const char* wF : {"10", "23"}) {
    SCOPED_TRACE(wF);
    simulate(within(1, kRandom), {"FPRecipSqrt", "2", wF});
    std::filesystem::remove_all(m_directory / "topModel");
  }
}
TEST_F(ArithforgeGhdlCoreOperators, SquareRootCorrectlyRounded) {
  simulate(with(kCorrect, kRandom), {"FPSqrt", "8", "23"});
}

// The rounding functions, every pattern of (4,3).
TEST_F(ArithforgeGhdlCoreOperators, FloorExhaustive) { simulate(kExhaustive, {"FPFloor", "4", "3"}); }
TEST_F(ArithforgeGhdlCoreOperators, CeilExhaustive) { simulate(kExhaustive, {"FPCeil", "4", "3"}); }
TEST_F(ArithforgeGhdlCoreOperators, RoundExhaustive) { simulate(kExhaustive, {"FPRound", "4", "3"}); }
TEST_F(ArithforgeGhdlCoreOperators, RintExhaustive) { simulate(kExhaustive, {"FPRint", "4", "3"}); }
TEST_F(ArithforgeGhdlCoreOperators, FracExhaustive) { simulate(kExhaustive, {"FPFrac", "4", "3"}); }

// Remainder, positive difference, minimum, maximum, comparisons, ldexp,
// hypotenuses, complex product, multiply-or-add.
TEST_F(ArithforgeGhdlCoreOperators, Remainder) { simulate(kRandom, {"FPMod", "8", "23"}); }
TEST_F(ArithforgeGhdlCoreOperators, RemainderAtHalf) { simulate(kRandom, {"FPMod", "5", "10"}); }
TEST_F(ArithforgeGhdlCoreOperators, PositiveDifferenceAtHalf) { simulate(kRandom, {"FPDim", "5", "10"}); }
TEST_F(ArithforgeGhdlCoreOperators, Minimum) { simulate(kRandom, {"FPMin", "8", "23"}); }
TEST_F(ArithforgeGhdlCoreOperators, MaximumOfMagnitudes) { simulate(kRandom, {"FPMaxAbs", "8", "23"}); }
TEST_F(ArithforgeGhdlCoreOperators, CompareLess) { simulate(kRandom, {"FPCompare", "8", "23", "-2"}); }
TEST_F(ArithforgeGhdlCoreOperators, CompareLessOrEqualAtHalf) { simulate(kRandom, {"FPCompare", "5", "10", "-1"}); }
TEST_F(ArithforgeGhdlCoreOperators, CompareEqual) { simulate(kRandom, {"FPCompare", "8", "23", "0"}); }
TEST_F(ArithforgeGhdlCoreOperators, CompareGreaterOrEqualAtHalf) { simulate(kRandom, {"FPCompare", "5", "10", "1"}); }
TEST_F(ArithforgeGhdlCoreOperators, CompareGreater) { simulate(kRandom, {"FPCompare", "8", "23", "2"}); }
TEST_F(ArithforgeGhdlCoreOperators, CompareNotEqualAtHalf) { simulate(kRandom, {"FPCompare", "5", "10", "3"}); }
TEST_F(ArithforgeGhdlCoreOperators, LdExp) { simulate(kRandomFixed, {"FPLdExp", "8", "23", "10"}); }
TEST_F(ArithforgeGhdlCoreOperators, Hypotenuse) { simulate(within(1, kRandom), {"FPHypot", "8", "23"}); }
TEST_F(ArithforgeGhdlCoreOperators, HypotenuseAtHalf) { simulate(within(1, kRandom), {"FPHypot", "5", "10"}); }
TEST_F(ArithforgeGhdlCoreOperators, Hypotenuse3d) { simulate(within(2, kRandom), {"FPHypot3d", "8", "23"}); }
// At the bound they report (faithful): hypot(0, 3) is 3 at (5,10) (it was
// 3.00195), and an infinity beside a NaN gives +infinity among the special
// values of the three-dimensional one.
TEST_F(ArithforgeGhdlCoreOperators, HypotenuseFaithfulAtHalf) {
  simulate({"-testbench", "300", "-randomTests", "-injectTestVector", "2", "0", "3"}, {"FPHypot", "5", "10"});
}
TEST_F(ArithforgeGhdlCoreOperators, Hypotenuse3dFaithfulWithSpecialValues) {
  simulate({"-testbench", "100", "-randomTests", "-specialCaseTests", "-injectTestVector", "3", "0", "inf", "nan"},
           {"FPHypot3d", "8", "23"});
}
TEST_F(ArithforgeGhdlCoreOperators, ComplexProduct) { simulate(kRandomFixed, {"FPComplexMul", "8", "23"}); }
TEST_F(ArithforgeGhdlCoreOperators, MultiplyOrAddWithSubnormalsHandValues) {
  simulate({"-subnormals", "1", "-testbench", "300", "-handTesting"}, {"FPAddMultSubnorm", "8", "23"});
}
TEST_F(ArithforgeGhdlCoreOperators, MultiplyOrAddWithSubnormals) {
  simulate(with({"-subnormals", "1"}, kRandom), {"FPAddMultSubnorm", "8", "23"});
}
// Where the exponent is narrow for the fraction (bias < wF + 2), the
// product of two subnormal numbers is a subnormal number, not a zero: at
// (5,23) the random vectors hold such pairs from the 34th on.
TEST_F(ArithforgeGhdlCoreOperators, MultiplyTwoSubnormalsAtNarrowExponents) {
  for (const char* wE : {"3", "5"}) {
    SCOPED_TRACE(wE);
    simulate({"-subnormals", "1", "-testbench", "300", "-randomTests"}, {"FPAddMultSubnorm", wE, "23"});
    std::filesystem::remove_all(m_directory / "topModel");
  }
}

// Trigonometric cores, with the bounds of their cores: the functions of x
// faithful, with the bound their runs report (ghdl_trig_benches_test runs
// the joint core, the tangent and the cotangent at three formats).
// The sine around multiples of pi/2, with the hand values.
TEST_F(ArithforgeGhdlCoreOperators, SinePiWindows) {
  simulate({"-piTesting", "4", "8", "-testbench", "300", "-handTesting"}, {"FPSinX", "8", "23"});
}
TEST_F(ArithforgeGhdlCoreOperators, SineWithPiWindows) {
  simulate(with({"-piTesting", "4", "8"}, kRandom), {"FPSinX", "8", "23"});
}
TEST_F(ArithforgeGhdlCoreOperators, CosineAtHalf) { simulate(kRandom, {"FPCosX", "5", "10"}); }
TEST_F(ArithforgeGhdlCoreOperators, CosinePiXAtHalf) { simulate(within(2, kRandom), {"FPCosPiX", "5", "10"}); }
TEST_F(ArithforgeGhdlCoreOperators, CotangentPiX) { simulate(within(4, kRandom), {"FPCotPiX", "8", "23"}); }
// Wide exponents, whose random arguments lie below a double's range a
// quarter of the time and more: sin(pi x) is pi x there, cot(pi x) finite.
TEST_F(ArithforgeGhdlCoreOperators, PiXBelowADoublesRange) {
  struct Run {
    std::vector<std::string> bound, op;
  };
  for (const Run& r : std::vector<Run>{{within(3, kRandom), {"FPSinPiX", "12", "23"}},
                                       {within(4, kRandom), {"FPCotPiX", "16", "23"}},
                                       {within(3, kRandom, 2), {"FPSinCosPiX", "30", "23"}}}) {
    SCOPED_TRACE(r.op[0]);
    simulate(r.bound, r.op);
    std::filesystem::remove_all(m_directory / "topModel");
  }
}
TEST_F(ArithforgeGhdlCoreOperators, TwoArgumentArctangent) { simulate(within(3, kRandom), {"FPArctan2", "8", "23"}); }
TEST_F(ArithforgeGhdlCoreOperators, TwoArgumentArctangentAtHalf) {
  simulate(within(3, kRandom), {"FPArctan2", "5", "10"});
}
// The forms over pi, faithful where their inner function keeps its guard
// bits: benches with the faithful bound.
TEST_F(ArithforgeGhdlCoreOperators, ArcsinePi) { simulate(within(0, kRandom), {"FPArcsinPi", "8", "23"}); }
TEST_F(ArithforgeGhdlCoreOperators, ArccosinePi) { simulate(within(0, kRandom), {"FPArccosPi", "8", "23"}); }
TEST_F(ArithforgeGhdlCoreOperators, ArctangentPi) { simulate(within(0, kRandom), {"FPArctanPi", "8", "23"}); }
TEST_F(ArithforgeGhdlCoreOperators, ArctangentPiAtHalf) { simulate(within(0, kRandom), {"FPArctanPi", "5", "10"}); }
TEST_F(ArithforgeGhdlCoreOperators, RangeReduction) { simulate(kRandom, {"FPRangeReduction", "8", "23"}); }
// Every finite argument reduced (small ones of either sign too, which the
// unit once passed through), infinities to NaN: the special values and
// random ones at (5,10) and (11,52).
TEST_F(ArithforgeGhdlCoreOperators, RangeReductionOfSmallArguments) {
  for (const char* wE : {"5", "11"}) {
    SCOPED_TRACE(wE);
    simulate(kRandom, {"FPRangeReduction", wE, std::string(wE) == "5" ? "10" : "52"});
    std::filesystem::remove_all(m_directory / "topModel");
  }
}
// The arctangent of large arguments at (6,12), pi/2 cut after 12 bits
// (1F921) where the cut of a rounded constant gave 1F922, above pi/2.
TEST_F(ArithforgeGhdlCoreOperators, ArctangentOfLargeArgumentsAtSixTwelve) {
  simulate(kRandom, {"FPArctanX", "6", "12"});
}
// Exponents up to 2^32767, past the 2,100 bits of 2 pi the model's
// remainder once had.
TEST_F(ArithforgeGhdlCoreOperators, RangeReductionOfHugeArguments) {
  simulate(kRandom, {"FPRangeReduction", "16", "23"});
}

// Results the format holds, each a bench of its one injected operand with
// the faithful bound, which then takes the exact value alone: atan(+-inf)/pi
// = +-1/2 (0.49999997 before), acos(0)/pi = 1/2, asin(-1)/pi = -1/2,
// hypot(0, 3) = 3 at (5,10) (3.00195 before), hypot(0, 0, 3) = 3.
TEST_F(ArithforgeGhdlCoreOperators, ExactResultsTheFormatHolds) {
  struct Row {
    std::vector<std::string> values;
    std::vector<std::string> op;
  };
  const std::vector<Row> rows = {
      {{"inf"}, {"FPArctanPi", "8", "23"}},  {{"-inf"}, {"FPArctanPi", "8", "23"}},
      {{"0"}, {"FPArccosPi", "8", "23"}},    {{"-1"}, {"FPArcsinPi", "8", "23"}},
      {{"0", "3"}, {"FPHypot", "5", "10"}},  {{"0", "0", "3"}, {"FPHypot3d", "5", "10"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.op.front() + " of " + row.values.front());
    std::vector<std::string> vectors = {"-error", "1", "-testbench", "1", "-injectTestVector",
                                        std::to_string(row.values.size())};
    vectors.insert(vectors.end(), row.values.begin(), row.values.end());
    simulate(vectors, row.op);
    std::filesystem::remove_all(m_directory / "topModel");
  }
}

// Benches as strict as their pages (response_bounds_test.cpp holds their
// values to MPFR): products, exponentials and reciprocals flushed to zero
// accept the zero of their sign alone, powers just past the overflow the
// infinity and no finite number beyond the bound, the arctangents and the
// arcsine nothing beyond +-pi/2 or +-pi; the cores pass them.
TEST_F(ArithforgeGhdlCoreOperators, ProductsFlushedToTheZeroOfTheirSign) {
  simulate({"-testbench", "1000", "-randomTests", "-expRange", "-6", "-2"}, {"FPMul", "4", "5"});
}
TEST_F(ArithforgeGhdlCoreOperators, ProductsFlushedToTheZeroOfTheirSignInTheKitFlow) {
  simulate({"-vorsk", "-testbench", "1000", "-randomTests", "-expRange", "-6", "-2"}, {"FPMul", "4", "5"});
}
TEST_F(ArithforgeGhdlCoreOperators, ExponentialsAndReciprocalsFlushedToTheZeroOfTheirSign) {
  simulate({"-testbench", "1000", "-randomTests"}, {"FPExp", "5", "4"});
  simulate({"-testbench", "1000", "-randomTests"}, {"FPInverse", "3", "6"});
}
TEST_F(ArithforgeGhdlCoreOperators, PowersBelowTheSmallestSubnormalNumber) {
  simulate({"-testbench", "1000", "-randomTests", "-subnormals", "1"}, {"FPPow", "5", "6"});
}
// Every pair of operands from 1 to 15 at (3,3) (patterns 24 to 63; in the
// design-kit flow, which reads no -valRange, exponents 0 to 3), where x^y
// passes the largest finite number.
TEST_F(ArithforgeGhdlCoreOperators, PowersJustPastTheOverflow) {
  simulate({"-testbench", "1", "-exhaustiveTests", "-valRange", "24", "63"}, {"FPPow", "3", "3"});
  simulate({"-vorsk", "-testbench", "1", "-exhaustiveTests", "-subnormals", "1", "-expRange", "0", "3",
            "-positiveStimuli"},
           {"FPPow", "3", "3"});
}
TEST_F(ArithforgeGhdlCoreOperators, ArctangentsAndArcsineWithinTheirRanges) {
  for (const char* op : {"FPArctanX", "FPArctan2", "FPArcsinX"})
    simulate({"-testbench", "1000", "-randomTests", "-specialCaseTests"}, {op, "4", "5"});
}

} // namespace
