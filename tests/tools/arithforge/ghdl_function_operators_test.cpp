// The operators on the fused, FPC, exponential, logarithm and power cores
// through the program and GHDL: each configuration is generated with
// random vectors (and special values and hand vectors where the inputs are
// few) and its bench passes with a non-zero count of checked cycles; the
// selects and operation codes take every value among the random vectors.
// Each run is a test of its own, so that they run in parallel; a missing
// ghdl fails them. An operator whose core has no datapath yet answers "not
// built yet" instead (nomora::coresWithoutDatapath).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ghdl_operators_support.h"
#include "nomora/framework/core_makeup.h"

namespace {

using arithforge_flow_test::runProgram;

class ArithforgeGhdlFunctionOperators : public arithforge_flow_test::GhdlOperatorsTest {
protected:
  // Simulates as simulate does once the core has its datapath; until then
  // the program refuses the operator before anything is written.
  void simulateOnCore(const std::string& coreClass, const std::vector<std::string>& vectors,
                      const std::vector<std::string>& op) {
    const std::vector<std::string>& listed = nomora::coresWithoutDatapath();
    if (std::find(listed.begin(), listed.end(), coreClass) == listed.end()) {
      simulate(vectors, op);
      return;
    }
    std::vector<std::string> args = vectors;
    args.insert(args.end(), op.begin(), op.end());
    const arithforge_flow_test::ProgramRun program = runProgram(args, m_directory);
    EXPECT_EQ(program.status, 255);
    EXPECT_NE(program.out.find("    Operator '" + op.front() + "' is not built yet\n"), std::string::npos) << program.out;
    EXPECT_FALSE(std::filesystem::exists(m_directory / "topModel"));
  }

  // Fewer random vectors with the special values, for slower benches.
  const std::vector<std::string> kFewRandom = {"-testbench", "150", "-randomTests", "-specialCaseTests"};
  // Random vectors alone (many inputs, whose special values in every
  // combination would be too many), for cores within two units of the last
  // place of their results.
  const std::vector<std::string> kTwoUnits = {"-error", "2", "-testbench", "400", "-randomTests"};
};

// ---------------------------------------------------------------- bounds above 32 units

// From 33 units on each response holds the two ends of the accepted range
// (the writers refused such bounds before): the exponential at 40 units
// with special values, the sine at double precision at 96, and the
// fixed-point sine and cosine at 50, whose ends stop at the format's
// limits.
TEST_F(ArithforgeGhdlFunctionOperators, BoundOfFortyUnits) {
  simulate({"-error", "40", "-testbench", "300", "-randomTests", "-specialCaseTests"}, {"FPExp", "8", "23"});
}
TEST_F(ArithforgeGhdlFunctionOperators, BoundOfNinetySixUnitsAtDouble) {
  simulate({"-error", "96", "-testbench", "200", "-randomTests"}, {"FPSinX", "11", "52"});
}
TEST_F(ArithforgeGhdlFunctionOperators, FixedPointBoundOfFiftyUnits) {
  simulate({"-error", "50", "-testbench", "300", "-randomTests"}, {"FXPSinCosPi", "12", "11", "1", "10", "7"});
}

// ---------------------------------------------------------------- FPC trees and dot products

// Each model follows its datapath: the FPC-IEEE forms round every node in
// the rounding type, the FPC forms only where they normalise. One expected
// value per line.
TEST_F(ArithforgeGhdlFunctionOperators, AddTreeFPC) {
  simulate({"-correctRounding", "-testbench", "400", "-randomTests"}, {"FPAddTreeFPC", "8", "23", "5"});
}
TEST_F(ArithforgeGhdlFunctionOperators, AddTreeFPCTowardZero) {
  simulate({"-correctRounding", "-roundType", "3", "-testbench", "400", "-randomTests"},
           {"FPAddTreeFPC", "5", "10", "12"});
}
// A narrow exponent beside a wide fraction: the alignment's bound 46
// wrapped to -18 in the 6-bit exponent difference and every right operand
// was aligned away.
TEST_F(ArithforgeGhdlFunctionOperators, AddTreeFPCNarrowExponent) {
  simulate({"-testbench", "100", "-randomTests"}, {"FPAddTreeFPC", "3", "41", "40"});
}
TEST_F(ArithforgeGhdlFunctionOperators, AddTreeFPCIEEE) {
  simulate({"-correctRounding", "-roundType", "2", "-testbench", "400", "-randomTests"},
           {"FPAddTreeFPCIEEE", "5", "10", "3"});
}
TEST_F(ArithforgeGhdlFunctionOperators, DotProductFPC) {
  simulate({"-correctRounding", "-roundType", "1", "-testbench", "400", "-randomTests"},
           {"FPDotProductFPC", "8", "23", "2"});
}
TEST_F(ArithforgeGhdlFunctionOperators, DotProductFPCIEEE) {
  simulate({"-correctRounding", "-roundType", "3", "-testbench", "400", "-randomTests"},
           {"FPDotProductFPCIEEE", "5", "10", "2"});
}

// ---------------------------------------------------------------- fused operators

TEST_F(ArithforgeGhdlFunctionOperators, FusedAddSubFaithful) { simulate(kRandom, {"FPFusedAddSub", "8", "23"}); }
TEST_F(ArithforgeGhdlFunctionOperators, FusedAddSubCorrectAtHalf) {
  simulate({"-correctRounding", "-testbench", "300", "-randomTests", "-specialCaseTests"}, {"FPFusedAddSub", "5", "10"});
}
TEST_F(ArithforgeGhdlFunctionOperators, MinMaxFused) { simulate(kFewRandom, {"FPMinMaxFused", "5", "10"}); }
TEST_F(ArithforgeGhdlFunctionOperators, MinMaxAbsFused) { simulate(kFewRandom, {"FPMinMaxAbsFused", "8", "23"}); }
TEST_F(ArithforgeGhdlFunctionOperators, CompareFusedEverySelect) {
  simulate(kFewRandom, {"FPCompareFused", "5", "10"});
}
TEST_F(ArithforgeGhdlFunctionOperators, MultiFunctionEveryCode) {
  simulate({"-testbench", "800", "-randomTests"}, {"FPFusedMultiFunction", "8", "23"});
}

// ---------------------------------------------------------------- Horner, divide/square root, divide/exp/ln

// The Horner cores detect no exceptions: an infinity or a NaN input is read
// as a large number, and a result beyond the format wraps its exponent. The
// benches keep to the inputs the cores serve: no infinities or NaNs among
// the random values, and exponents whose results stay finite (at most 2^40
// for a cubic of coefficients up to 1 in single precision, 2^6 for
// quadratics of coefficients up to 3 in half precision); the restricted
// range takes inputs below 2^(maxInExp + 1), positive ones where the core is
// told its input is positive.
//
// The model rounds each of its 2d operations to nearest, the datapath
// truncates its products and rounds once: both are within about an ulp of
// the polynomial's value where its terms do not cancel, so the benches take
// polynomials without cancellation on their inputs (no root; the cubic on
// positive inputs only, its one real root being near -3.68) and accept two
// units each side of the model's value ("-error 3"); the restricted range,
// whose constant term dominates, one unit ("-error 2").
std::vector<std::string> hornerVectors(const char* error, std::vector<std::string> range) {
  std::vector<std::string> v = {"-error", error, "-testbench", "400", "-randomTests", "-genInf", "0", "-genNaN", "0",
                                "-expRange"};
  v.insert(v.end(), range.begin(), range.end());
  return v;
}

TEST_F(ArithforgeGhdlFunctionOperators, HornerFullRange) {
  std::vector<std::string> vectors = hornerVectors("3", {"-126", "40"});
  vectors.push_back("-positiveStimuli");
  simulateOnCore("DMFloatFusedHorner", vectors, {"FPFusedHorner", "8", "23", "0", "3", "1", "-0.5", "0.25", "0.125"});
}
TEST_F(ArithforgeGhdlFunctionOperators, HornerRestrictedRange) {
  simulateOnCore("DMFloatFusedHorner", hornerVectors("2", {"-126", "-8"}),
                 {"FPFusedHorner", "8", "23", "1", "2", "1", "0.5", "0.25"});
}
// The cubic 1 + x/2 + x^2/4 + x^3/8 over the whole restricted range, up to
// its largest input exponent -8 (a wider range is refused).
TEST_F(ArithforgeGhdlFunctionOperators, HornerRestrictedRangeToItsTop) {
  simulateOnCore("DMFloatFusedHorner", hornerVectors("2", {"-20", "-8"}),
                 {"FPFusedHorner", "8", "23", "1", "3", "1.0", "0.5", "0.25", "0.125"});
}
// Degree 16 at (10,47) over the restricted range, at the reported bound: a
// coefficient larger than a_0 shortened its table, the tables lacked the
// bits for the factors s^j in [1, 2^j) and the products were cut above the
// tables they are added to (5 units below the exact value, 3.6 beyond the
// model's at degree 8).
TEST_F(ArithforgeGhdlFunctionOperators, HornerRestrictedRangeOfDegree16) {
  const std::vector<std::string> vectors = {"-testbench", "400", "-randomTests", "-genInf", "0", "-genNaN", "0",
                                            "-expRange", "-510", "-8"};
  simulateOnCore("DMFloatFusedHorner", vectors,
                 {"FPFusedHorner", "10", "47", "1", "16", "0.375", "0.500", "-0.250", "0.125", "0.375", "0.625",
                  "-0.500", "0.625", "0.125", "-0.125", "0.250", "0.750", "0.375", "-0.500", "-0.125", "-0.500",
                  "-0.500"});
}
// The sweep's rows. The restricted range with a negative a_0 read the
// sum's bits as its magnitude (the result mirrored about a_0), and a table
// of more entries than the exponent difference's type holds saturated every
// x onto its zero entry (at (5,46) and (19,59), 44 read as -20); the full
// range of degree 51 at (5,79) came out 3.96 units below the exact value
// with three guard bits.
TEST_F(ArithforgeGhdlFunctionOperators, HornerSweepRows) {
  const std::vector<std::vector<std::string>> rows = {
      {"-14", "-8", "FPFusedHorner", "5", "46", "1", "49", "-0.500", "0.250", "-1.000", "-1.000", "0.375", "-0.500",
       "-0.625", "-0.250", "-0.500", "-1.000", "1.000", "-0.250", "-1.000", "0.500", "0.875", "0.625", "-1.000",
       "-0.625", "-0.250", "-0.250", "0.875", "-0.750", "0.250", "0.500", "0.750", "-0.125", "-0.125", "0.500",
       "0.250", "-0.500", "0.125", "0.250", "1.000", "-0.500", "-0.500", "-0.250", "0.375", "-0.500", "-0.375",
       "0.375", "0.625", "-0.875", "-1.000", "-0.250", "0.125", "0.125", "-0.500", "0.875", "0.500", "-0.500"},
      {"-62", "-8", "FPFusedHorner", "7", "106", "1", "10", "-0.250", "-0.750", "-0.875", "0.625", "-0.250", "0.500",
       "0.375", "0.375", "-0.125", "0.625", "0.125"},
      {"-262142", "-8", "FPFusedHorner", "19", "59", "1", "49", "-0.625", "1.000", "-0.125", "-0.750", "0.500",
       "-0.500", "-0.875", "0.750", "1.000", "-0.250", "0.625", "0.250", "0.375", "-0.875", "-0.125", "0.625",
       "0.750", "0.875", "-0.250", "0.375", "0.875", "-0.125", "1.000", "0.125", "0.500", "-0.750", "0.125", "0.125",
       "-0.625", "0.500", "-0.875", "0.125", "-0.375", "-0.875", "0.125", "0.250", "-0.125", "-0.125", "0.500",
       "-0.500", "0.625", "-0.625", "-0.875", "1.000", "-0.750", "0.625", "0.375", "0.125", "0.500", "0.625"},
      {"-14", "-8", "FPFusedHorner", "5", "79", "0", "51", "0.125", "-0.750", "-0.625", "0.750", "-0.875", "0.750",
       "0.875", "0.875", "-0.875", "-0.125", "-0.375", "0.625", "0.875", "-1.000", "0.250", "0.125", "-0.625",
       "-0.750", "0.500", "0.250", "0.625", "-0.250", "-0.375", "0.875", "0.500", "0.500", "-0.125", "-0.625",
       "-0.875", "1.000", "1.000", "0.375", "-0.875", "1.000", "0.875", "-0.375", "0.875", "-0.625", "0.375",
       "0.375", "0.625", "0.500", "0.375", "0.250", "-0.500", "0.875", "1.000", "-0.375", "0.625", "-0.625",
       "1.000", "-0.375"}};
  for (const std::vector<std::string>& row : rows) {
    SCOPED_TRACE(row[3] + " " + row[4] + " " + row[5] + " " + row[6]);
    const std::vector<std::string> op(row.begin() + 2, row.end());
    simulateOnCore("DMFloatFusedHorner",
                   {"-genInf", "0", "-genNaN", "0", "-expRange", row[0], row[1], "-testbench", "40", "-randomTests"},
                   op);
    std::filesystem::remove_all(m_directory / "topModel");
  }
}
TEST_F(ArithforgeGhdlFunctionOperators, HornerExpert) {
  std::vector<std::string> vectors = hornerVectors("2", {"-126", "-8"});
  vectors.push_back("-positiveStimuli");
  simulateOnCore("DMFloatFusedHorner", vectors,
                 {"FPFusedHornerExpert", "8", "23", "1", "2", "40", "1", "1", "-8", "3", "1", "0.5", "0.25", "0.125"});
}
// 1 + 2x + 3x^2, 2 - x + 0.5x^2 and -0.75 + x - x^2: no real root, the
// third negative everywhere.
TEST_F(ArithforgeGhdlFunctionOperators, HornerThreePolynomials) {
  simulateOnCore("DMFloatFusedHorner", hornerVectors("3", {"-14", "6"}),
                 {"FPFusedHornerMulti", "5", "10", "0", "2", "3", "1", "2", "3", "2", "-1", "0.5", "-0.75", "1", "-1"});
}

// The divide/square-root core is within one unit of the rounded result at
// (5,10), quotient and root alike (an exact root such as that of
// 1.125 2^-13 may come out one unit above it): the bound 2.
TEST_F(ArithforgeGhdlFunctionOperators, DivSqrtAtHalf) {
  std::vector<std::string> vectors{"-error", "2"};
  vectors.insert(vectors.end(), kRandom.begin(), kRandom.end());
  simulateOnCore("DMFloatDivSqrt", vectors, {"FPDivSqrt", "5", "10"});
}
TEST_F(ArithforgeGhdlFunctionOperators, DivExpLnThreePorts) {
  simulateOnCore("DMFloatDivExpLn", kTwoUnits, {"FPDivExpLn", "8", "23", "0", "1"});
}

// ---------------------------------------------------------------- exponentials, logarithms, powers

class ArithforgeGhdlElementary : public ArithforgeGhdlFunctionOperators,
                                 public ::testing::WithParamInterface<std::vector<std::string>> {};

// The cores are within two units of the last place: four alternatives per
// line.
TEST_P(ArithforgeGhdlElementary, Simulates) {
  const std::vector<std::string>& op = GetParam();
  std::vector<std::string> vectors = {"-error", "2"};
  for (const std::string& option : op.size() > 3 || op[0] == "FPPow" || op[0] == "FPPowr" ? kFewRandom : kRandom)
    vectors.push_back(option);
  simulate(vectors, op);
}

// e^x - 1 at its reported bound on x = 0x3C77AE3F (0.0151), which lay two
// steps beyond the faithful neighbours, among random values.
TEST_F(ArithforgeGhdlFunctionOperators, ExpM1CloseBranchAtItsReportedBound) {
  simulate({"-testbench", "100", "-randomTests", "-injectTestVector", "1", "0.015117227099835872650146484375"},
           {"FPExpM1", "8", "23"});
}

// The logarithms where the exponents end before the fraction does: next to
// 1 the result (ln(1 + 2^-23) at wE = 5) lies below the smallest normal
// number and is a zero, or with subnormals a subnormal number; with
// subnormals at a narrow exponent the logarithm of a tiny x passes the
// largest finite number and is an infinity (its exponent wrapped around
// before). The special values hold 1 + 2^-wF and the smallest subnormals.
TEST_F(ArithforgeGhdlFunctionOperators, LogarithmsOfNarrowExponents) {
  for (const char* op : {"FPLn", "FPLog2", "FPLog10"})
    for (const char* wE : {"2", "3", "5"})
      for (const char* subnormals : {"0", "1"}) {
        SCOPED_TRACE(std::string(op) + " " + wE + " 23, subnormals " + subnormals);
        simulate({"-subnormals", subnormals, "-testbench", "100", "-randomTests", "-specialCaseTests"}, {op, wE, "23"});
        std::filesystem::remove_all(m_directory / "topModel");
      }
}

// pown with a one-bit n, which takes -1 and 0: x^-1 = 1/x (the bit pattern
// of n = -1 read as the constant 1 gave x itself).
TEST_F(ArithforgeGhdlFunctionOperators, PownOfAOneBitExponent) {
  for (const std::vector<std::string>& op : {std::vector<std::string>{"FPPown", "5", "10", "1"},
                                             std::vector<std::string>{"FPPown", "8", "23", "1"},
                                             std::vector<std::string>{"FPPown", "11", "52", "1"}}) {
    SCOPED_TRACE(op[1] + " " + op[2]);
    simulate({"-testbench", "100", "-randomTests", "-specialCaseTests"}, op);
    std::filesystem::remove_all(m_directory / "topModel");
  }
}

// powr of an x next to 1 where the exponent ends before the fraction does:
// ln(1 + 2^-wF) lies far below 2^-bias, and so does z = y ln x. Its
// exponent wrapped around in wE + 1 bits ((1 + 2^-23)^pi an infinity at
// wE = 4), and a product exponent below zero was taken as zero
// ((1 + 2^-10)^pi 12 units above 1 at wE = 4). The special values hold
// 1 + 2^-wF and pi.
TEST_F(ArithforgeGhdlFunctionOperators, PowrNextToOneAtNarrowExponents) {
  for (const std::vector<std::string>& op :
       {std::vector<std::string>{"FPPowr", "2", "10"}, std::vector<std::string>{"FPPowr", "3", "23"},
        std::vector<std::string>{"FPPowr", "4", "10"}, std::vector<std::string>{"FPPowr", "4", "23"},
        std::vector<std::string>{"FPPowr", "5", "23"}}) {
    SCOPED_TRACE(op[1] + " " + op[2]);
    simulate({"-testbench", "100", "-randomTests", "-specialCaseTests"}, op);
    std::filesystem::remove_all(m_directory / "topModel");
  }
}

// The powers at wide exponents, where |z| = |y ln x| passes 2^11 before
// the result overflows: with ten guard bits throughout, 2^2042 to the power
// -1 (among the special values) came out 2 units below 2^-2042 at (12,23),
// and pown failed from 12 exponent bits on with integers of 1 to 8 bits.
// At (16,8) the logarithm's tables read more address bits than f has.
TEST_F(ArithforgeGhdlFunctionOperators, PowersAtWideExponents) {
  for (const std::vector<std::string>& op :
       {std::vector<std::string>{"FPPow", "12", "23"}, std::vector<std::string>{"FPPowr", "16", "23"},
        std::vector<std::string>{"FPPow", "12", "52"}, std::vector<std::string>{"FPPowr", "16", "8"},
        std::vector<std::string>{"FPPown", "12", "23", "1"}, std::vector<std::string>{"FPPown", "16", "23", "4"}}) {
    SCOPED_TRACE(op[0] + " " + op[1] + " " + op[2]);
    simulate({"-testbench", "100", "-randomTests", "-specialCaseTests"}, op);
    std::filesystem::remove_all(m_directory / "topModel");
  }
}

// The powers with subnormals at narrow exponents: the exponential's
// underflow threshold -wF wrapped around in wE + 1 bits (-18 read as 14 at
// (4,18): every result up to 2^7 an underflow, (2^-17)^-0.0426 = 1.65 came
// out +0), and x^1 of a subnormal x went through e^(ln x) (the smallest
// negative subnormal a -0 at (4,23)).
TEST_F(ArithforgeGhdlFunctionOperators, PowersWithSubnormalsAtNarrowExponents) {
  for (const std::vector<std::string>& op :
       {std::vector<std::string>{"FPPowr", "4", "18"}, std::vector<std::string>{"FPPowr", "4", "23"},
        std::vector<std::string>{"FPPown", "4", "23", "6"}}) {
    SCOPED_TRACE(op[0] + " " + op[1] + " " + op[2]);
    simulate({"-subnormals", "1", "-testbench", "100", "-randomTests", "-specialCaseTests"}, op);
    std::filesystem::remove_all(m_directory / "topModel");
  }
}

// The exponentials of subnormal x at wide fractions, where 1 + x differs
// from 1 for the larger subnormals: x was read as 1.f 2^-bias (2^-61 at
// (5,52) as about 2^-14, its e^x 1 + 2^-15 where 1 is the result). The
// special values hold the smallest and largest subnormals.
TEST_F(ArithforgeGhdlFunctionOperators, ExponentialsOfSubnormalsAtWideFractions) {
  for (const char* name : {"FPExp", "FPExp2", "FPExp10"})
    for (const char* wF : {"40", "52"}) {
      SCOPED_TRACE(std::string(name) + " 5 " + wF);
      simulate({"-subnormals", "1", "-testbench", "100", "-randomTests", "-specialCaseTests"}, {name, "5", wF});
      std::filesystem::remove_all(m_directory / "topModel");
    }
}

// The cube root divides the exponent by 3 by a multiplication with a
// constant reciprocal: every exponent field of wE = 2 and 8 (each value of
// (2,5) and (8,3)), and the widest exponents, whose tables of 2^wE entries
// the division replaced (30 MB of VHDL at wE = 19 before).
TEST_F(ArithforgeGhdlFunctionOperators, CbrtExponentDividedByThree) {
  for (const std::vector<std::string>& op :
       {std::vector<std::string>{"FPCbrt", "2", "5"}, std::vector<std::string>{"FPCbrt", "8", "3"}}) {
    SCOPED_TRACE(op[1] + " " + op[2]);
    simulate({"-testbench", "1", "-exhaustiveTests", "-specialCaseTests"}, op);
    std::filesystem::remove_all(m_directory / "topModel");
  }
  for (const std::vector<std::string>& op :
       {std::vector<std::string>{"FPCbrt", "19", "23"}, std::vector<std::string>{"FPCbrt", "30", "52"}}) {
    SCOPED_TRACE(op[1] + " " + op[2]);
    simulate({"-testbench", "200", "-randomTests", "-specialCaseTests"}, op);
    std::filesystem::remove_all(m_directory / "topModel");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ArithforgeGhdlElementary,
    ::testing::Values(std::vector<std::string>{"FPExp", "5", "10"}, std::vector<std::string>{"FPExp", "8", "23"},
                      std::vector<std::string>{"FPExpM1", "5", "10"}, std::vector<std::string>{"FPExpM1", "8", "23"},
                      std::vector<std::string>{"FPLn", "5", "10"}, std::vector<std::string>{"FPLn", "8", "23"},
                      std::vector<std::string>{"FPLn1px", "5", "10"}, std::vector<std::string>{"FPLn1px", "8", "23"},
                      std::vector<std::string>{"FPLog2", "5", "10"}, std::vector<std::string>{"FPLog2", "8", "23"},
                      std::vector<std::string>{"FPPow", "5", "10"}, std::vector<std::string>{"FPPow", "8", "23"},
                      std::vector<std::string>{"FPPowr", "5", "10"}, std::vector<std::string>{"FPPowr", "8", "23"},
                      std::vector<std::string>{"FPPown", "5", "10", "6"},
                      std::vector<std::string>{"FPPown", "8", "23", "8"}, std::vector<std::string>{"FPCbrt", "5", "10"},
                      std::vector<std::string>{"FPCbrt", "8", "23"}),
    [](const ::testing::TestParamInfo<std::vector<std::string>>& info) {
      return info.param[0].substr(2) + "_" + info.param[1] + "_" + info.param[2];
    });

} // namespace
