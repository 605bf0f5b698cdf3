// Faults the parameter sweep's option axis found, each as the program
// runs it: the cores honour the option and their benches pass in GHDL (and
// measure within their bounds against MPFR), or the command line is
// refused before anything is written, naming the operator and the option.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <mpfr.h>

#include "accuracy_table_support.h"
#include "classic_flow_test_support.h"
#include "cmd_tools/operator_accuracy.h"
#include "mqx_common/testing/ghdl.h"

namespace option_mends_test {

using namespace accuracy_table;
using arithforge_flow_test::ProgramRun;
using arithforge_flow_test::ReadRun;

class OptionMendsRuns : public arithforge_flow_test::ClassicFlowTest {
protected:
  // The program run in the scratch folder.
  ProgramRun run(const std::vector<std::string>& args) { return arithforge_flow_test::runProgram(args, m_directory); }
  // The bench of the last run, in GHDL.
  mqx::testing::GhdlRun bench() {
    return mqx::testing::runGhdl(m_directory.string(), {"topModel/topModel.vhd", "topModel/topModel_tb.vhd"},
                                 "topModel_tb");
  }
  void clear() {
    for (const std::string& name : filesLeft()) std::filesystem::remove_all(m_directory / name);
  }
  // The run (in the design-kit flow when kit) writes a bench that passes
  // with at least the vectors given.
  void expectBenchPasses(std::vector<std::string> args, bool kit, long vectors) {
    if (kit) args.insert(args.begin(), "-vorsk");
    const ProgramRun r = run(args);
    ASSERT_EQ(r.status, 0) << r.out;
    const mqx::testing::GhdlRun sim = bench();
    EXPECT_TRUE(sim.passed()) << sim.describe();
    EXPECT_GE(sim.checked, vectors) << sim.describe();
    clear();
  }
  // The run (in the design-kit flow when kit) is refused with the reason
  // and leaves nothing.
  void expectRefused(std::vector<std::string> args, bool kit, const std::string& reason) {
    if (kit) args.insert(args.begin(), "-vorsk");
    const ProgramRun r = run(args);
    EXPECT_EQ(r.status, 255) << r.out;
    EXPECT_NE(r.out.find(reason), std::string::npos) << r.out;
    EXPECT_TRUE(filesLeft().empty());
    clear();
  }
};

// Each operator at each format measured against its MPFR oracle on the
// inputs given for the format: within its bounds, and GHDL agrees on the
// farthest results.
using Formats = std::vector<std::pair<const char*, const char*>>;
void expectWithinBoundsAgainstMPFR(const std::vector<std::pair<const char*, Oracle>>& oracles, const Formats& formats,
                                   const std::function<InputMaker(const std::string& wE)>& inputsOf) {
  for (const auto& [op, oracle] : oracles)
    for (const auto& [wE, wF] : formats) {
      Row row;
      row.name = std::string(op) + "_" + wE + "_" + wF;
      row.command = {op, wE, wF};
      row.inputs = inputsOf(wE);
      row.oracle = oracle;
      ReadRun read;
      const Measurement m = measure(row, read);
      SCOPED_TRACE(row.name);
      expectWithinBounds(row, m);
      expectGhdlAgrees(read, m);
    }
}

// -valRange bounds the bit patterns random vectors draw for floating-point
// inputs too (it did for fixed-point ones and exhaustive vectors only:
// random floating-point values took every exponent whatever the range):
// every input of every line lies in the range, apart from the zeros that
// random values put in once in a hundred, and the bench passes. The Horner
// evaluator in its restricted range, told its inputs by a range of
// patterns, now gets them.
TEST_F(OptionMendsRuns, ValueRangesBoundTheRandomFloatingPointInputs) {
  ARITHFORGE_REQUIRE_GHDL("the benches of the value ranges");
  struct Case {
    std::vector<std::string> args;
    unsigned long lo, hi;
    int signBit;
  };
  const std::vector<Case> cases = {
      // The patterns of [1, 4) at single precision, and of (7,19).
      {{"-testbench", "300", "-randomTests", "-genInf", "0", "-genNaN", "0", "-valRange", "1065353216", "1082130431",
        "FPAdd", "8", "23"},
       1065353216ul, 1082130431ul, 31},
      {{"-testbench", "300", "-randomTests", "-genInf", "0", "-genNaN", "0", "-valRange", "33030144", "33554431",
        "FPSqrt", "7", "19"},
       33030144ul, 33554431ul, 26},
      // Positive numbers below 2^-8 for an input exponent of at most -8.
      {{"-testbench", "300", "-randomTests", "-genInf", "0", "-genNaN", "0", "-valRange", "0", "1006632959",
        "FPFusedHornerExpert", "8", "23", "1", "2", "40", "1", "1", "-8", "2", "1", "0.5", "0.25"},
       0ul, 1006632959ul, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const ProgramRun r = run(c.args);
    ASSERT_EQ(r.status, 0) << r.out;
    std::size_t inside = 0, zeros = 0;
    for (const std::vector<mpz_class>& line : arithforge_flow_test::dataLines(
             (m_directory / "topModel" / "topModel_xIn.stm").string()))
      for (const mpz_class& pattern : line) {
        const bool zero = pattern == 0 || pattern == mpz_class(1) << c.signBit;
        if (zero) {
          ++zeros;
          continue;
        }
        EXPECT_GE(pattern, c.lo) << pattern.get_str(2);
        EXPECT_LE(pattern, c.hi) << pattern.get_str(2);
        ++inside;
      }
    EXPECT_GE(inside, 250u);
    EXPECT_LE(zeros, 30u);
    const mqx::testing::GhdlRun sim = bench();
    EXPECT_TRUE(sim.passed()) << sim.describe();
    clear();
  }
}

// Test benches the program cannot write are refused before anything is
// written, in one line that names the operator and the option: a value
// range beyond an input's patterns (the input took the pattern cut to its
// width, its expected result the whole value) or read by no input, every
// pattern of single precision, split outputs of a mode with one response
// file, an exponent range of FPC ports or outside the format's exponents.
TEST_F(OptionMendsRuns, TestBenchesThatCannotBeWrittenAreRefusedNamingTheOperatorAndTheOption) {
  struct Case {
    std::vector<std::string> args;
    std::string op, option, reason;
  };
  const std::vector<Case> cases = {
      {{"-valRange", "70000", "80000", "FXPSin", "16", "16"}, "FXPSin", "-valRange",
       "The value range 70000 to 80000 of -valRange leaves the bit patterns of input 'a' (0 to 65535)"},
      {{"-valRange", "1020", "1027", "FPLdExp", "8", "23", "10"}, "FPLdExp", "-valRange",
       "leaves the bit patterns of input 'y' (0 to 1023)"},
      {{"-expRange", "-3", "3", "-valRange", "10", "20", "FPAdd", "8", "23"}, "FPAdd", "-valRange",
       "is read by no input of the run"},
      {{"-exhaustiveTests", "FPAdd", "8", "23"}, "FPAdd", "-exhaustiveTests",
       "The exhaustive test count 18446744073709551616 of -exhaustiveTests is above 2147483647"},
      {{"-vorsk", "-exhaustiveTests", "FPLn", "8", "23"}, "FPLn", "-exhaustiveTests",
       "The exhaustive test count 4294967296 of -exhaustiveTests is above 2147483647"},
      {{"-splitOutputPorts", "FPMultAcc", "8", "23"}, "FPMultAcc", "-splitOutputPorts",
       "the unit's outputs cannot be split (-splitOutputPorts)"},
      {{"-splitOutputPorts", "FPFoldedALUNR", "8", "23"}, "FPFoldedALUNR", "-splitOutputPorts",
       "The multi-cycle test vectors go to one response file"},
      {{"-expRange", "-2", "3", "FPCIEEEALU", "8", "23"}, "FPCIEEEALU", "-expRange",
       "The test vectors of FPC ports take no exponent range (-expRange)"},
      {{"-expRange", "200", "300", "FPAdd", "8", "23"}, "FPAdd", "-expRange",
       "does not meet the exponents of input 'a' (-126 to 127): give -expRange within them"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-testbench", "10", "-randomTests"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.reason);
    const ProgramRun r = run(args);
    EXPECT_EQ(r.status, 255) << r.out;
    const std::vector<std::string> lines = arithforge_flow_test::textLines(r.out);
    ASSERT_FALSE(lines.empty());
    const std::string& last = lines.back();
    EXPECT_EQ(last.rfind("Error: Operator '" + c.op + "' cannot take the test bench asked for: ", 0), 0u) << last;
    EXPECT_NE(last.find(c.option), std::string::npos) << last;
    EXPECT_NE(last.find(c.reason), std::string::npos) << last;
    EXPECT_TRUE(filesLeft().empty());
    clear();
  }
}

// The arcsine and the arccosine (and their forms over pi) take (1 - |x|)/2
// as a number of the input's format, down to 2^-(wF + 2) next to 1: at
// formats whose exponents do not reach it (bias below wF + 3) they compute
// at a wider exponent and narrow the result (they were built at the narrow
// exponent, and gave results far off next to 1, and from 3 exponent bits on
// every input of 1/2 or more: acos(0.52) came out 0 at (3,6)). Their benches
// pass at such formats and with every pattern of (4,4) in both flows, and
// every input is within its bound against MPFR at (5,13) and next to 1 at
// (6,29). The arcsine's constant bias - ceil((wF + 1)/2) - 1 still bounds
// its formats from below: (3,6) is refused.
TEST_F(OptionMendsRuns, ArcsineAndArccosineBuildTheFormatsWhoseExponentsDoNotReachTheirRoot) {
  ARITHFORGE_REQUIRE_GHDL("the benches of the arcsine and the arccosine");
  for (const char* op : {"FPArcsinX", "FPArccosX", "FPArcsinPi", "FPArccosPi"}) {
    SCOPED_TRACE(op);
    const bool arcsine = std::string(op).find("Arcsin") != std::string::npos;
    for (const bool kit : {false, true}) {
      for (const auto& [wE, wF] : std::vector<std::pair<const char*, const char*>>{{"5", "13"}, {"6", "29"}})
        expectBenchPasses({"-testbench", "300", "-randomTests", op, wE, wF}, kit, 300);
      if (arcsine)
        expectRefused({"-testbench", "10", "-randomTests", op, "3", "6"}, kit, "cannot be built for the format");
      else if (std::string(op) != "FPArccosPi")  // (3,6): in the test of the forms over pi below
        expectBenchPasses({"-testbench", "1", "-randomTests", "-exhaustiveTests", op, "3", "6"}, kit, 1024);
      expectBenchPasses({"-testbench", "10", "-randomTests", "-exhaustiveTests", op, "4", "4"}, kit, 512);
    }
  }
  const std::vector<std::pair<const char*, Oracle>> oracles = {{"FPArcsinX", unary(mpfr_asin)},
                                                               {"FPArccosX", unary(mpfr_acos)},
                                                               {"FPArcsinPi", unary(mpfr_asinpi)},
                                                               {"FPArccosPi", unary(mpfr_acospi)}};
  // Every pattern of (5,13) (but FPArcsinPi's: in the test of the forms
  // over pi below); at (6,29) the inputs within 2^-12 of 1 and a sample of
  // the rest.
  const auto inputs = [](const std::string& wE) {
    return wE == "5" ? everyPattern()
                     : seeded(20000, 4200, {mixture({{1, exponentsBetween(-30, 0)},
                                                     {2, near([](mpfr_ptr c, long k) { mpfr_set_si(c, k, MPFR_RNDN); },
                                                              -1, 1, 12)}})});
  };
  expectWithinBoundsAgainstMPFR(oracles, {{"6", "29"}}, inputs);
  expectWithinBoundsAgainstMPFR({oracles[0], oracles[1], oracles[3]}, {{"5", "13"}}, inputs);
}

// The quotient of equal fractions at the smallest normal number: where
// expX - expY + bias - 1 is 0 the quotient is 2^emin exactly, and the
// approximation of the quotient of significands, just below 1, rounded to
// a value below it, which flushed to zero (at (2,23), where 2^emin is 1,
// x / x came out 0). Every fraction's pair at that exponent and its
// neighbouring fractions, within the bounds against MPFR; the benches of
// the sweep's row in both flows in GHDL.
TEST_F(OptionMendsRuns, QuotientsOfEqualFractionsAtTheSmallestNormalNumberAreNotFlushed) {
  ARITHFORGE_REQUIRE_GHDL("the benches of the divider");
  expectBenchPasses({"-testbench", "40", "-randomTests", "-specialCaseTests", "FPDivSqrt", "2", "23"}, false, 40);
  expectBenchPasses({"-testbench", "2000", "-randomTests", "FPDivSqrt", "2", "23"}, true, 2000);
  for (const auto& [wE, wF] : Formats{{"2", "23"}, {"5", "10"}}) {
    SCOPED_TRACE(std::string(wE) + "," + wF);
    const int E = std::stoi(wE), F = std::stoi(wF);
    const long bias = (1L << (E - 1)) - 1;
    Row row;
    row.name = std::string("FPDivSqrt_") + wE + "_" + wF + "_equalFractions";
    row.command = {"FPDivSqrt", wE, wF};
    row.inputs = [=](const std::vector<mqx::Format>&) {
      Vectors vectors;
      std::mt19937_64 random(4300);
      const mpz_class top = (mpz_class(1) << F) - 1;
      for (int k = 0; k < 400; ++k) {
        const mpz_class fraction = k == 0   ? mpz_class(0)
                                   : k == 1 ? top
                                            : mpz_class(static_cast<unsigned long>(random() % (1ul << F)));
        // Regular exponent fields with ex - ey + bias - 1 = 0, y's drawn.
        const long ey = bias + static_cast<long>(random() % static_cast<unsigned long>((1L << E) - 1 - bias));
        const long ex = ey - bias + 1;
        for (const int d : {0, 1, -1}) {
          const mpz_class fy = fraction + d;
          if (fy < 0 || fy > top) continue;
          for (const int negative : {0, 1}) {
            const mpz_class x = (mpz_class(negative) << (E + F)) + (mpz_class(ex) << F) + fraction;
            const mpz_class y = (mpz_class(ey) << F) + fy;
            vectors.push_back({x, y, mpz_class(0)});
          }
        }
      }
      return vectors;
    };
    row.oracle = [](mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) {
      return mpfr_div(out, in[0], in[1], MPFR_RNDN);
    };
    ReadRun read;
    const Measurement m = measure(row, read);
    expectWithinBounds(row, m);
    expectGhdlAgrees(read, m);
  }
}

// The forms over pi next to the smallest normal number: asin(x)/pi and
// atan(x)/pi of the input nearest pi 2^emin at (5,13) and (6,13) (0x5244,
// its exact value just above 2^emin), acos(0.703125)/pi at (3,6) (an
// exhaustive bench's line 159, 0.2518) came out 0 where 2^emin is the
// faithful value: their product by 1/pi rounded once, but its operands (1/pi
// at wF + 1 bits, the inner arccosine of 0.703125, 0.79101, at most
// 0.78125) put it more than half a unit of the binade below 2^emin under
// it. The inner function now has guard bits and 1/pi more, so that the
// product lies within a quarter of a unit of the exact value there; where
// the exact value lies just below 2^emin (acos(0.71875)/pi = 0.2447 at
// (3,6)) the benches take zero alone, and get it. At (3,52), whose inner
// arccosine keeps no guard bit within its tables' 52 bits, the inputs next
// to 1/sqrt(2) take their nearest value from a table (the one nearest to it
// came out 0). Against MPFR, with GHDL on the farthest results.
TEST_F(OptionMendsRuns, FormsOverPiKeepResultsThatRoundUpToTheSmallestNormalNumber) {
  ARITHFORGE_REQUIRE_GHDL("the benches of the forms over pi");
  for (const bool kit : {false, true})
    expectBenchPasses({"-testbench", "1", "-randomTests", "-exhaustiveTests", "FPArccosPi", "3", "6"}, kit, 1024);
  expectWithinBoundsAgainstMPFR({{"FPArcsinPi", unary(mpfr_asinpi)}}, {{"5", "13"}},
                                [](const std::string&) { return everyPattern(); });
  // The patterns of both signs from pi 2^(emin - 1) up to 4 pi 2^emin at
  // (5,13) and (6,13), whose exponent fields are 1 to 4.
  const auto nearSmallest = [](const std::string&) {
    return [](const std::vector<mqx::Format>& f) {
      Vectors v;
      const mpz_class sign = mpz_class(1) << (f[0].wE + f[0].wF);
      for (mpz_class p = mpz_class(1) << f[0].wF; p < mpz_class(5) << f[0].wF; ++p) {
        v.push_back({p});
        v.push_back({p + sign});
      }
      return v;
    };
  };
  expectWithinBoundsAgainstMPFR({{"FPArctanPi", unary(mpfr_atanpi)}}, {{"5", "13"}, {"6", "13"}}, nearSmallest);
  expectWithinBoundsAgainstMPFR({{"FPArcsinPi", unary(mpfr_asinpi)}}, {{"6", "13"}}, nearSmallest);
  // acos(x)/pi at (3,52) within 2^12 patterns of 1/sqrt(2).
  expectWithinBoundsAgainstMPFR({{"FPArccosPi", unary(mpfr_acospi)}}, {{"3", "52"}}, [](const std::string&) {
    return [](const std::vector<mqx::Format>&) {
      Vectors v;
      const mpz_class nearest("26a09e667f3bcd", 16);
      for (long k = -4096; k <= 4096; ++k) v.push_back({nearest + k});
      return v;
    };
  });
}


// The expert adders are correctly rounded in every form, also when built
// for faithful rounding: their edge-region vectors (cancellation, near zero
// and near infinity) hold the one nearest value, with the vectors alone, an
// enable or split outputs, where they were once refused for a bound below
// one unit.
TEST_F(OptionMendsRuns, ExpertAddersTakeTheEdgeRegionVectors) {
  ARITHFORGE_REQUIRE_GHDL("the expert adders' edge-region benches");
  for (const char* option : {"", "-enable", "-splitOutputPorts"})
    for (const std::vector<std::string>& adder :
         {std::vector<std::string>{"FPAddExpert", "8", "23", "0", "1", "0"},
          std::vector<std::string>{"FPSubExpert", "8", "23", "0", "0", "1"}}) {
      SCOPED_TRACE(std::string(option) + " " + adder[0]);
      std::vector<std::string> args = {"-testbench", "40", "-randomTests", "-cancellationTests", "-nearZeroTests",
                                       "-nearInfinityTests"};
      if (*option) args.insert(args.begin(), option);
      args.insert(args.end(), adder.begin(), adder.end());
      expectBenchPasses(args, false, 400);
    }
}

// Single precision on a device with hard multiply-add and hard floating
// point on: e^x and ln x take their own architecture of single operations,
// within 2 units against MPFR (it reports 2, 1 elsewhere); e^x of large
// magnitudes among them (its estimate of k = round(x / ln 2) from floor(2
// |x|) left the reduced argument beyond the table's end: e^-22.4979 came
// out 2.7 times too large). GHDL gives what was measured on the farthest
// results.
TEST(OptionMends, HardSinglePrecisionExponentialAndLogarithmMeetTheirBounds) {
  for (const char* name : {"FPExp", "FPLn"}) {
    SCOPED_TRACE(name);
    const bool exp = std::string(name) == "FPExp";
    AccuracySetting setting;
    setting.operatorName = name;
    setting.wE = 8;
    setting.wF = 23;
    setting.hardFloatingPoint = true;
    EXPECT_EQ(operatorErrorBounds(setting), std::vector<float>{2.0f});
    setting.wF = 52;
    EXPECT_EQ(operatorErrorBounds(setting), std::vector<float>{1.0f}) << "the hard nodes take single precision only";
    Row row;
    row.name = std::string(name) + "_hard_8_23";
    row.options = {"-target", "Dorsa10", "-enableHardFP", "1"};
    row.command = {name, "8", "23"};
    // e^x over every exponent that gives a finite result, x = -22.4979
    // itself; ln x over the positive numbers and next to 1.
    row.inputs = exp ? plus(seeded(60000, 4100, {mixture({{3, exponentsBetween(-30, 6)}, {1, anyPattern()}})}),
                            [](const mqx::Format&) { return std::vector<mpz_class>{mpz_class(0xc1b3fbb2u)}; })
                     : seeded(60000, 4101, {mixture({{3, exponentsBetween(-126, 127, 1)},
                                                     {1, exponentsBetween(-12, -1, 1)}, {1, anyPattern()}})});
    row.oracle = exp ? unary(mpfr_exp) : unary(mpfr_log);
    ReadRun run;
    const Measurement m = measure(row, run);
    expectWithinBounds(row, m);
    EXPECT_EQ(m.reported, 2.0f) << m.describe();
    EXPECT_GT(m.beyondFaithful[0], 0u) << "the hard architecture is not faithful: " << m.describe();
    expectGhdlAgrees(run, m);
  }
}

// The three-dimensional hypotenuse on hard floating point in the
// design-kit flow: its scalar product of the squares stays one block for
// the scalar-product factory (the generation's float decomposition split
// it into multipliers no factory builds, and the run ended "block ... of
// type 'multBlock' cannot be generated"); its bench passes on both
// families with hard blocks.
TEST_F(OptionMendsRuns, TheHardHypotenuseIsBuiltInTheDesignKitFlow) {
  ARITHFORGE_REQUIRE_GHDL("the benches of the hard hypotenuse");
  for (const char* family : {"Helvane10", "Dorsa10"}) {
    SCOPED_TRACE(family);
    expectBenchPasses({"-target", family, "-enableHardFP", "1", "-testbench", "500", "-randomTests", "FPHypot3d", "8",
                       "23"},
                      true, 500);
  }
}

// The sine and cosine of pi x next to their zeros at narrow exponents:
// they compute at a wider exponent, so that a result below the smallest
// normal number is zero (its exponent wrapped: cos(pi (1/2 - 2^-16)) at
// (5,15) came out as a pattern of exponent 0, others as infinities or NaN),
// and a NaN result is positive (the cosine gave some NaN the parity of its
// fields as its sign). The tangent and cotangent, which divide by them,
// compute their quotient at the wider exponent too, so that a divisor next
// to its zeros is not flushed (fraction above bias - 2: an infinite
// quotient came out where the result is finite). Every pattern of (4,8)
// within the bounds against MPFR and in GHDL in both flows, the quotients
// at (4,6) and (5,14) too.
TEST_F(OptionMendsRuns, FunctionsOfPiXAtNarrowExponentsComputeWider) {
  ARITHFORGE_REQUIRE_GHDL("the benches of the functions of pi x");
  for (const bool kit : {false, true}) {
    SCOPED_TRACE(kit ? "design-kit flow" : "classic flow");
    for (const char* op : {"FPSinPiX", "FPCosPiX", "FPSinCosPiX", "FPTanPiX", "FPCotPiX"})
      expectBenchPasses({"-testbench", "1", "-randomTests", "-exhaustiveTests", op, "4", "8"}, kit, 8192);
    for (const char* op : {"FPTanPiX", "FPCotPiX"}) {
      expectBenchPasses({"-testbench", "1", "-randomTests", "-exhaustiveTests", op, "4", "6"}, kit, 2048);
      expectBenchPasses({"-testbench", "500", "-randomTests", op, "5", "14"}, kit, 500);
    }
  }
  const std::vector<std::pair<const char*, Oracle>> oracles = {{"FPSinPiX", unary(mpfr_sinpi)},
                                                               {"FPCosPiX", unary(mpfr_cospi)},
                                                               {"FPTanPiX", unary(mpfr_tanpi)}};
  // Every pattern of (4,8); at (5,15) the inputs next to the multiples of
  // 1/2 and a sample of the rest.
  expectWithinBoundsAgainstMPFR(oracles, {{"4", "8"}, {"5", "15"}}, [](const std::string& wE) {
    return wE == "4" ? everyPattern()
                     : seeded(20000, 4300, {mixture({{1, exponentsBetween(-14, 15)},
                                                     {3, near([](mpfr_ptr c, long k) {
                                                        mpfr_set_si(c, k, MPFR_RNDN);
                                                        mpfr_div_2ui(c, c, 1, MPFR_RNDN);
                                                      },
                                                              -8, 8, 10)}})});
  });
}

} // namespace option_mends_test
