// The Horner evaluators' test vectors against the exact polynomial (MPFR),
// also where its terms cancel: every checked line lists both neighbours of
// the exact value and no value three units or more from it, a line without
// a value only where the terms cancel (or the value leaves the format),
// and the lines next to the roots of the quadratics that the bound in
// absolute terms judges among the checked ones; each run prints how many
// lines it leaves without a value; the
// benches of such runs, of the special values in a restricted range and of
// inputs next to a root pass in GHDL; and the runs whose vectors the core
// cannot pass are refused naming the operator, the options and why.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "classic_flow_test_support.h"
#include "mqx_common/testing/ghdl.h"

namespace {

using arithforge_flow_test::ProgramRun;
using arithforge_flow_test::ReadRun;
using arithforge_flow_test::runProgram;

struct HornerRow {
  std::string name;
  std::vector<std::string> options;
  // wE, wF, r, d, (m,) then the coefficients.
  std::vector<std::string> op;
  int wE, wF, degree, polynomials;
  // The most lines without a value, in percent of the lines.
  int mostWithoutValue;
  // Results below this magnitude have a last place finer than the
  // datapath's sum: the lines checked there are judged by the bound in
  // absolute terms, and the row must have some (0: none asked for).
  double judgedBelow = 0;
  // The same above this magnitude (0: none asked for).
  double judgedAbove = 0;
};

void PrintTo(const HornerRow& row, std::ostream* os) { *os << row.name; }

// Whether |v| is below the magnitude m (false for m = 0).
bool belowMagnitude(mpfr_srcptr v, double m) {
  return m > 0 && std::fabs(mpfr_get_d(v, MPFR_RNDA)) < m;
}

const std::vector<std::string> kFinite = {"-genInf", "0", "-genNaN", "0"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<HornerRow> hornerRows() {
  const std::vector<std::string> random = with(kFinite, {"-testbench", "400", "-randomTests"});
  // x in [1, 2) with a 17-bit fraction: the patterns of exponent 0 from
  // fraction 66364 to 86364 lie around the root 1.5826 of
  // -1.5 + 0.75 x + 0.125 x^2 (fraction 76364), |p(x)| up to 0.09.
  const long nearRoot = 31L << 17;
  return {
      // The second polynomial's first vector cancels from 1.5 to 0.063
      // (vectors of Horner's rule rounded at every step were 6.6 units off
      // there). The expert form's 8 guard bits keep more of the cubic's
      // cancelling values within the bound than the plain form does (1.5 %
      // of the lines without a value against 9 %).
      {"Multi_6_17_cancelling", with(random, {"-expRange", "-7", "0"}),
       {"FPFusedHornerMulti", "6", "17", "0", "2", "2", "1.0", "0.5", "0.25", "-1.5", "0.75", "0.125"}, 6, 17, 2, 2,
       2},
      {"Cubic_8_23_roots", with(random, {"-expRange", "-3", "3"}),
       {"FPFusedHorner", "8", "23", "0", "3", "-3", "4.5", "-2.25", "0.375"}, 8, 23, 3, 1, 15},
      {"Cubic_8_23_wide_range", with(random, {"-expRange", "-20", "20"}),
       {"FPFusedHorner", "8", "23", "0", "3", "1", "-0.5", "0.25", "0.125"}, 8, 23, 3, 1, 1},
      {"Quartic_11_52", with(random, {"-expRange", "-5", "5"}),
       {"FPFusedHorner", "11", "52", "0", "4", "0.1", "-0.7", "1.3", "-0.9", "0.2"}, 11, 52, 4, 1, 15},
      {"Expert_guard_bits_8_23", with(random, {"-expRange", "-3", "3"}),
       {"FPFusedHornerExpert", "8", "23", "0", "8", "32", "0", "0", "-8", "3", "-3", "4.5", "-2.25", "0.375"}, 8, 23,
       3, 1, 4},
      {"Restricted_8_23", with(random, {"-expRange", "-40", "-8", "-specialCaseTests"}),
       {"FPFusedHorner", "8", "23", "1", "2", "1", "-0.5", "0.25"}, 8, 23, 2, 1, 1},
      // Squares and a fourth power with a double root in the range, and a
      // difference of squares: results next to the roots are left
      // unchecked, and the run says how many; those of the quadratics in
      // the binade below the checked ones are judged by the bound in
      // absolute terms.
      {"Square_7_21_double_root", with(random, {"-expRange", "-3", "1"}),
       {"FPFusedHorner", "7", "21", "0", "2", "1", "-2", "1"}, 7, 21, 2, 1, 40, 0.5},
      {"Difference_of_squares_7_21", with(random, {"-expRange", "-3", "1"}),
       {"FPFusedHorner", "7", "21", "0", "2", "-1", "0", "1"}, 7, 21, 2, 1, 25, 0.5},
      {"Fourth_power_9_35", with(random, {"-expRange", "-3", "1"}),
       {"FPFusedHorner", "9", "35", "0", "4", "1", "-4", "6", "-4", "1"}, 9, 35, 4, 1, 40},
      {"Near_a_root_6_17",
       with(kFinite, {"-testbench", "1", "-exhaustiveTests", "-valRange", std::to_string(nearRoot + 66364),
                      std::to_string(nearRoot + 86364)}),
       {"FPFusedHorner", "6", "17", "0", "2", "-1.5", "0.75", "0.125"}, 6, 17, 2, 1, 75},
      // The ends of the normal numbers judged by the bound in absolute
      // terms at (4,7). x^2 / 4 - 0.078125 at the patterns 790 to 810 (x
      // from 0.59 to 0.66): at x = 0.61328125 (797) the result 2^-6 (1 +
      // 0.0178) lies 2.28 units above the smallest normal number, and the
      // lowest value the bound reaches is that number itself; below x, the
      // results lie below it. 2 x^2 - 16 x - 48 at x = 16.5 (injected):
      // 232.5, in the top binade (the random values give |p(x)| below 88).
      {"Smallest_normal_number_4_7",
       with(kFinite, {"-testbench", "1", "-exhaustiveTests", "-valRange", "790", "810"}),
       {"FPFusedHorner", "4", "7", "0", "2", "-0.078125", "0", "0.25"}, 4, 7, 2, 1, 75, 0.016},
      {"Top_binade_4_7", with(random, {"-expRange", "-3", "0", "-injectTestVector", "1", "16.5"}),
       {"FPFusedHorner", "4", "7", "0", "2", "-48", "-16", "2"}, 4, 7, 2, 1, 1, 0, 128},
  };
}

// The value of an IEEE pattern of (wE, wF) into x (subnormal patterns as
// zeros, as the core reads none).
void valueOf(mpfr_ptr x, const mpz_class& bits, int wE, int wF) {
  const mpz_class fraction = bits & ((mpz_class(1) << wF) - 1);
  const long field = mpz_class((bits >> wF) & ((mpz_class(1) << wE) - 1)).get_si();
  const bool negative = mpz_tstbit(bits.get_mpz_t(), static_cast<mp_bitcnt_t>(wE + wF)) != 0;
  if (field == 0) {
    mpfr_set_zero(x, negative ? -1 : 1);
    return;
  }
  const mpz_class significand = fraction + (mpz_class(1) << wF);
  mpfr_set_z_2exp(x, significand.get_mpz_t(), field - ((1L << (wE - 1)) - 1) - wF, MPFR_RNDN);
  if (negative) mpfr_neg(x, x, MPFR_RNDN);
}

// The pattern of a value of (wE, wF) (a normal number).
mpz_class patternOf(mpfr_srcptr v, int wE, int wF) {
  mpz_class significand;
  const mpfr_exp_t e = mpfr_get_z_2exp(significand.get_mpz_t(), v);  // v = significand 2^e
  const mpz_class magnitude = abs(significand);
  const long exponent = static_cast<long>(e) + wF + ((1L << (wE - 1)) - 1);
  mpz_class r = (mpz_class(exponent) << wF) | (magnitude - (mpz_class(1) << wF));
  if (mpfr_sgn(v) < 0) r |= mpz_class(1) << (wE + wF);
  return r;
}

class HornerVectors : public arithforge_flow_test::ClassicFlowTest,
                      public ::testing::WithParamInterface<HornerRow> {};

// Horner's rule at 20000 bits, exact for these rows: the terms span far
// fewer bits. T is the sum of the terms' magnitudes.
void exactPolynomial(mpfr_ptr p, mpfr_ptr T, const std::vector<mpfr_ptr>& a, mpfr_srcptr x) {
  mpfr_t ax, c;
  mpfr_inits2(20000, ax, c, static_cast<mpfr_ptr>(nullptr));
  mpfr_abs(ax, x, MPFR_RNDN);
  mpfr_set_zero(p, 1);
  mpfr_set_zero(T, 1);
  for (std::size_t k = a.size(); k-- > 0;) {
    mpfr_mul(p, p, x, MPFR_RNDN);
    mpfr_add(p, p, a[k], MPFR_RNDN);
    mpfr_abs(c, a[k], MPFR_RNDN);
    mpfr_mul(T, T, ax, MPFR_RNDN);
    mpfr_add(T, T, c, MPFR_RNDN);
  }
  mpfr_clears(ax, c, static_cast<mpfr_ptr>(nullptr));
}

TEST_P(HornerVectors, AroundTheExactPolynomialAlsoWhereItsTermsCancel) {
  const HornerRow& row = GetParam();
  ReadRun run;
  std::vector<std::string> args = with({"-noFileGenerate"}, row.options);
  args = with(args, row.op);
  const arithforge_flow_test::Vectors v = arithforge_flow_test::runVectors(run, args);
  ASSERT_FALSE(v.in.empty());

  const std::size_t perPolynomial = static_cast<std::size_t>(row.degree) + 1;
  std::vector<std::vector<mpfr_ptr>> sets(static_cast<std::size_t>(row.polynomials));
  for (std::size_t k = 0; k < perPolynomial * sets.size(); ++k) {
    auto* c = new __mpfr_struct;
    mpfr_init2(c, 100);
    mpfr_set_str(c, row.op[row.op.size() - perPolynomial * sets.size() + k].c_str(), 10, MPFR_RNDN);
    sets[k / perPolynomial].push_back(c);
  }
  const mpfr_prec_t p = row.wF + 1;
  const long bias = (1L << (row.wE - 1)) - 1;
  mpfr_t x, exact, terms, down, up, lowest, highest, alternative;
  mpfr_inits2(20000, exact, terms, static_cast<mpfr_ptr>(nullptr));
  mpfr_inits2(p, x, down, up, lowest, highest, alternative, static_cast<mpfr_ptr>(nullptr));
  int checked = 0, withoutValue = 0, judged = 0, judgedAbove = 0;
  for (std::size_t k = 0; k < v.in.size() && !HasFailure(); ++k) {
    const std::size_t select = row.polynomials > 1 ? v.in[k].at(1).get_ui() : 0;
    if (select >= sets.size()) continue;
    valueOf(x, v.in[k][0], row.wE, row.wF);
    exactPolynomial(exact, terms, sets[select], x);
    const std::string where = "line " + std::to_string(k) + " x = 0x" + v.in[k][0].get_str(16);
    if (v.out[k].front() < 0) {
      // No value: where the terms cancel (at least two leading bits of
      // their sum of magnitudes) or the value leaves the normal numbers.
      ++withoutValue;
      const bool outside = mpfr_zero_p(exact) || mpfr_get_exp(exact) - 1 < 1 - bias || mpfr_get_exp(exact) > bias;
      EXPECT_TRUE(outside || mpfr_get_exp(terms) - mpfr_get_exp(exact) >= 2) << where;
      continue;
    }
    ASSERT_TRUE(mpfr_regular_p(exact)) << where;
    mpfr_set(down, exact, MPFR_RNDD);
    mpfr_set(up, exact, MPFR_RNDU);
    // The values of the format two steps below and above the neighbours.
    mpfr_set(lowest, down, MPFR_RNDN);
    mpfr_set(highest, up, MPFR_RNDN);
    for (int step = 0; step < 2; ++step) {
      mpfr_nextbelow(lowest);
      mpfr_nextabove(highest);
    }
    bool listedDown = false, listedUp = false;
    for (const mpz_class& bits : v.out[k]) {
      listedDown = listedDown || bits == patternOf(down, row.wE, row.wF);
      listedUp = listedUp || bits == patternOf(up, row.wE, row.wF);
      valueOf(alternative, bits, row.wE, row.wF);
      EXPECT_TRUE(mpfr_lessequal_p(lowest, alternative) && mpfr_lessequal_p(alternative, highest))
          << where << ": the alternative 0x" << bits.get_str(16) << " lies more than two values beyond the exact "
          << "value's neighbours";
    }
    EXPECT_TRUE(listedDown && listedUp) << where << ": the exact value's neighbours are not both listed";
    ++checked;
    if (belowMagnitude(exact, row.judgedBelow)) ++judged;
    if (row.judgedAbove > 0 && !belowMagnitude(exact, row.judgedAbove)) ++judgedAbove;
  }
  EXPECT_GT(checked, 0);
  if (row.judgedBelow > 0) {
    EXPECT_GT(judged, 0) << "no line below " << row.judgedBelow << " is judged";
  }
  if (row.judgedAbove > 0) {
    EXPECT_GT(judgedAbove, 0) << "no line above " << row.judgedAbove << " is judged";
  }
  EXPECT_LE(withoutValue * 100, row.mostWithoutValue * static_cast<int>(v.in.size()))
      << withoutValue << " of " << v.in.size() << " lines without a value";
  // The run says how many lines it leaves unchecked, and why.
  const std::string said = std::to_string(withoutValue) + " of " + std::to_string(v.in.size()) +
                           " results are not checked: the Horner datapath gives no result within its bound there";
  if (withoutValue > 0)
    EXPECT_NE(run.printed.find(said), std::string::npos) << run.printed;
  else
    EXPECT_EQ(run.printed.find("results are not checked"), std::string::npos) << run.printed;

  mpfr_clears(x, exact, terms, down, up, lowest, highest, alternative, static_cast<mpfr_ptr>(nullptr));
  for (auto& set : sets)
    for (mpfr_ptr c : set) {
      mpfr_clear(c);
      delete c;
    }
}

TEST_P(HornerVectors, BenchPassesInGhdl) {
  ARITHFORGE_REQUIRE_GHDL("the Horner benches");
  const HornerRow& row = GetParam();
  const ProgramRun program = runProgram(with(row.options, row.op), m_directory);
  ASSERT_EQ(program.status, 0) << program.out << program.err;
  const mqx::testing::GhdlRun run = mqx::testing::runGhdl(
      m_directory.string(), {"topModel/topModel.vhd", "topModel/topModel_tb.vhd"}, "topModel_tb");
  EXPECT_TRUE(run.passed()) << run.describe();
  EXPECT_GT(run.checked, 0) << run.describe();
}

INSTANTIATE_TEST_SUITE_P(Rows, HornerVectors, ::testing::ValuesIn(hornerRows()),
                         [](const ::testing::TestParamInfo<HornerRow>& info) { return info.param.name; });

// Runs of the plain and multi forms with special values in a restricted
// range: +-0, the list's values of the range and the range's ends, no
// infinity or NaN; their benches pass in GHDL.
class HornerRuns : public arithforge_flow_test::ClassicFlowTest {};

TEST_F(HornerRuns, SpecialValuesOfARestrictedRangePassInGhdl) {
  ARITHFORGE_REQUIRE_GHDL("the Horner benches");
  const std::vector<std::string> options = {"-testbench", "300", "-randomTests", "-specialCaseTests", "-genInf", "0",
                                            "-genNaN", "0", "-expRange", "-6", "1"};
  for (const std::vector<std::string>& op :
       {std::vector<std::string>{"FPFusedHorner", "7", "21", "0", "3", "1.5", "-0.25", "0.125", "0.0625"},
        std::vector<std::string>{"FPFusedHornerMulti", "7", "21", "0", "3", "2", "1.5", "-0.25", "0.125", "0.0625",
                                 "1.0", "0.5", "0.25", "0.125"}}) {
    SCOPED_TRACE(op.front());
    std::filesystem::remove_all(m_directory / "topModel");
    const ProgramRun program = runProgram(with(options, op), m_directory);
    ASSERT_EQ(program.status, 0) << program.out << program.err;
    // 300 random lines and the special values of the range.
    const std::vector<std::vector<mpz_class>> in =
        arithforge_flow_test::dataLines((m_directory / "topModel/topModel_xIn.stm").string());
    ASSERT_GT(in.size(), 300u);
    mpfr_t x;
    mpfr_init2(x, 22);
    for (const std::vector<mpz_class>& line : in) {
      valueOf(x, line[0], 7, 21);
      const mpz_class field = (line[0] >> 21) & 127;
      EXPECT_NE(field, 127) << "an infinity or NaN input";
      if (!mpfr_zero_p(x)) {
        EXPECT_GE(mpfr_get_exp(x) - 1, -6);
        EXPECT_LE(mpfr_get_exp(x) - 1, 1);
      }
    }
    mpfr_clear(x);
    const mqx::testing::GhdlRun run = mqx::testing::runGhdl(
        m_directory.string(), {"topModel/topModel.vhd", "topModel/topModel_tb.vhd"}, "topModel_tb");
    EXPECT_TRUE(run.passed()) << run.describe();
  }
}

// The count of results a run leaves unchecked, printed whenever it is above
// 0, is the number of results without a value among the results of the
// test vectors, one per vector and output: two restricted-range sets whose
// results leave the binades the normalisation covers, an adder with -enable
// (the cycle model counts each vector once), a unit of two outputs in the
// direct mode, with an enable and with split outputs (the repeated
// responses of the cycles without enable not counted), the folded unit
// (its don't-care cycles are no results), the sine without range reduction
// on hard floating point and the CORDIC rotations, each with its own
// reason, and runs that check every line (no message).
TEST_F(HornerRuns, TheRunSaysHowManyResultsItLeavesUnchecked) {
  struct Row {
    std::vector<std::string> args;
    int unchecked;
    int results = 400;
    // The reason the line gives (empty: not compared).
    std::string reason = "";
    // The values of each output's group on a response line (empty: one
    // output); counted from the files unless fromFiles is false.
    std::vector<std::size_t> groups = {};
    bool fromFiles = true;
  };
  const std::vector<std::string> bench = with(kFinite, {"-testbench", "400", "-randomTests", "-expRange", "-12", "-8"});
  const std::vector<std::string> near1 = with(kFinite, {"-testbench", "400", "-randomTests", "-expRange", "-3", "1"});
  const std::string horner = "the Horner datapath gives no result within its bound there: the polynomial's terms "
                             "cancel so far that its fixed-point sum holds too few bits (an exact zero none), or the "
                             "result is below the smallest normal number or past the largest, or in the restricted "
                             "range the input is above its largest input exponent or the result outside the binades "
                             "its normalisation covers";
  const std::string multi = "each operation gives one of the two outputs (the comparisons the flag, the others the "
                            "result), and operation codes above 11 and selects above 2 neither";
  const std::vector<std::string> multiFunction = {"-testbench", "200", "-randomTests", "FPFusedMultiFunction", "8",
                                                  "23"};
  const std::vector<Row> rows = {
      // (x - 1)^2, x^2 - 1 and (x - 1)^4 at (9,35).
      {with(near1, {"FPFusedHorner", "7", "21", "0", "2", "1", "-2", "1"}), 90, 400, horner},
      {with(near1, {"FPFusedHorner", "7", "21", "0", "2", "-1", "0", "1"}), 44},
      {with(near1, {"FPFusedHorner", "9", "35", "0", "4", "1", "-4", "6", "-4", "1"}), 107},
      // The cubic of the generator's page.
      {with(kFinite, {"-testbench", "400", "-randomTests", "-expRange", "-3", "3", "FPFusedHorner", "7", "21", "0", "3",
                      "-3", "4.5", "-2.25", "0.375"}),
       26},
      // (1 - 256 x)^2 and 1 - 1024 x in the restricted range.
      {with(bench, {"FPFusedHorner", "7", "21", "1", "2", "1", "-512", "65536"}), 143},
      {with(bench, {"FPFusedHorner", "7", "21", "1", "1", "1", "-1024"}), 205},
      {with(bench, {"-enable", "FPFusedHorner", "7", "21", "1", "1", "1", "-1024"}), 205},
      {with(bench, {"FPAdd", "7", "21"}), 0},
      {{"-testbench", "400", "-randomTests", "-expRange", "-10", "-8", "-genInf", "0", "-genNaN", "0",
        "FPFusedHorner", "7", "21", "1", "2", "0.25", "-1", "1"}, 0},
      // The ends of the normal numbers judged by the bound in absolute
      // terms (the rows of HornerVectors): a lowest value at the smallest
      // normal number, a result in the top binade.
      {with(kFinite, {"-testbench", "400", "-randomTests", "-expRange", "-3", "0", "-injectTestVector", "1",
                      "0.61328125", "FPFusedHorner", "4", "7", "0", "2", "-0.078125", "0", "0.25"}),
       49, 401, horner},
      {with(kFinite, {"-testbench", "400", "-randomTests", "-expRange", "-3", "0", "-injectTestVector", "1", "16.5",
                      "FPFusedHorner", "4", "7", "0", "2", "-48", "-16", "2"}),
       0, 401},
      // Two outputs, one result each per vector: 400 of 200 vectors.
      {multiFunction, 260, 400, multi, {2, 2}},
      {with({"-enable"}, multiFunction), 260, 400, multi, {2, 2}},
      {with({"-enable", "-splitOutputPorts"}, multiFunction), 260, 400, multi, {2, 2}},
      // The folded unit: each operation's result on its last cycle.
      {{"-testbench", "200", "-randomTests", "FPFoldedALUNR", "8", "23"}, 0, 200, "", {}, false},
      // On hard floating point the sine's datapath has no range reduction.
      {{"-target", "Dorsa10", "-enableHardFP", "1", "-testbench", "200", "-randomTests", "FPSinXNoRR", "8", "23"}, 99,
       200, "the datapath built without range reduction gives no result for |x| above 2 pi"},
      // The CORDIC rotations name the inputs and the patterns that keep
      // them inside; with those patterns every result is checked.
      {{"-testbench", "40", "-randomTests", "FXPSinCosCordic", "10", "7", "1", "9"}, 22, 80,
       "the model of the sine and cosine gives no value for an angle a beyond +-pi as the core reads its bits (7 "
       "fraction bits: patterns of magnitude above 402): -valRange 0 402 keeps the angles within [0, pi]",
       {4, 4}},
      {{"-testbench", "40", "-randomTests", "-valRange", "0", "402", "FXPSinCosCordic", "10", "7", "1", "9"}, 0, 80, "",
       {4, 4}},
      {{"-testbench", "40", "-randomTests", "FXPVecRotate", "8", "6", "1", "6", "0"}, 62, 80,
       "the rotation's model gives no value for x or y beyond +-1 (nor for an angle a beyond +-pi) as the core reads "
       "their bits (6 fraction bits: patterns of magnitude above 64): -valRange 0 64 keeps the vectors within [0, 1]",
       {4, 4}},
      {{"-testbench", "40", "-randomTests", "-valRange", "0", "64", "FXPVecRotate", "8", "6", "1", "6", "0"}, 0, 80, "",
       {4, 4}},
  };
  for (const Row& row : rows) {
    std::string text = "arithforge";
    for (const std::string& a : row.args) text += " " + a;
    SCOPED_TRACE(text);
    std::filesystem::remove_all(m_directory / "topModel");
    const ProgramRun r = runProgram(with({"-noFileGenerate"}, row.args), m_directory);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string said = std::to_string(row.unchecked) + " of " + std::to_string(row.results) +
                             " results are not checked: " + row.reason;
    if (row.unchecked > 0)
      EXPECT_NE(r.out.find(row.reason.empty() ? said : said + "\n"), std::string::npos) << r.out;
    else
      EXPECT_EQ(r.out.find("results are not checked"), std::string::npos) << r.out;
    if (!row.fromFiles) continue;
    // The responses of the vectors the unit takes (takenResponses: with
    // -enable the cycles of enable 1, with split outputs each output's
    // lines of its own latency), each output's group without a value
    // counted once.
    const bool enable = std::find(row.args.begin(), row.args.end(), "-enable") != row.args.end();
    const std::vector<std::vector<std::string>> taken = arithforge_flow_test::takenResponses(m_directory, enable);
    const std::vector<std::size_t> groups =
        row.groups.empty() ? std::vector<std::size_t>{taken.empty() ? 0 : taken.front().size()} : row.groups;
    int withoutValue = 0, results = 0;
    for (const std::vector<std::string>& values : taken) {
      std::size_t at = 0;
      for (const std::size_t size : groups) {
        ASSERT_LE(at + size, values.size());
        bool none = true;
        for (std::size_t f = at; f < at + size; ++f)
          none = none && values[f].find_first_not_of('-') == std::string::npos;
        withoutValue += none ? 1 : 0;
        ++results;
        at += size;
      }
      ASSERT_EQ(at, values.size());
    }
    EXPECT_EQ(results, row.results);
    EXPECT_EQ(withoutValue, row.unchecked);
  }
}

// Runs whose vectors the core cannot pass are refused, with one line naming
// the operator, the option and why, before anything is written; the same
// runs with the options they name are built.
TEST_F(HornerRuns, VectorsTheCoreCannotPassAreRefused) {
  const std::vector<std::string> cubic = {"FPFusedHorner", "8", "23", "0", "3", "1.0", "0.5", "0.25", "0.125"};
  const std::string head = "    Operator 'FPFusedHorner' ";
  const std::string special = head + "handles no infinities or NaNs (its datapath reads them as numbers): its random "
                                     "and special-case vectors need ";
  const std::string wraps = head + "does not detect results above the largest number of the format (its datapath "
                                   "wraps their exponent): its test vectors need -expRange with eMax at most 42, "
                                   "where the sum of |a_j| |x|^j stays below it (or, without -specialCaseTests, a "
                                   "-valRange of such values), got ";
  struct Row {
    std::vector<std::string> options;
    std::string line;  // empty: built
  };
  const std::vector<std::string> bench = {"-testbench", "30", "-randomTests"};
  const std::vector<Row> rows = {
      // An unrestricted run.
      {bench, special + "-genInf 0 -genNaN 0\n"},
      {with(bench, {"-genNaN", "0"}), special + "-genInf 0\n"},
      {with(bench, {"-genInf", "0"}), special + "-genNaN 0\n"},
      {with({"-testbench", "30", "-specialCaseTests"}, {"-genInf", "0"}), special + "-genNaN 0\n"},
      {with(bench, kFinite), wraps + "none\n"},
      {with(bench, with(kFinite, {"-expRange", "-20", "50"})), wraps + "50\n"},
      // Random or exhaustive patterns of one sign below 2^43 (exponent field
      // 169) fit, special values do not keep to them; with the infinities
      // they do not fit.
      {with(bench, with(kFinite, {"-valRange", "0", "100"})), ""},
      {with(bench, with(kFinite, {"-specialCaseTests", "-valRange", "0", "100"})), wraps + "none\n"},
      {with({"-testbench", "1", "-exhaustiveTests", "-valRange", "1417674752", "1417676752"}, kFinite), ""},
      {{"-testbench", "1", "-exhaustiveTests", "-valRange", "2139095000", "2139095040"}, wraps + "none\n"},
      {with(bench, with(kFinite, {"-expRange", "-20", "42"})), ""},
      {with(bench, with(kFinite, {"-expRange", "-20", "43"})), wraps + "43\n"},
      // The same bound for patterns of either sign: field 169 fits, a
      // pattern of field 170 (2^43) does not; a range across the sign bit
      // holds every exponent.
      {with({"-testbench", "1", "-exhaustiveTests", "-valRange", "3565158400", "3565160400"}, kFinite), ""},
      {with({"-testbench", "1", "-exhaustiveTests", "-valRange", "3573546000", "3573547008"}, kFinite),
       wraps + "43\n"},
      {with({"-testbench", "1", "-exhaustiveTests", "-valRange", "1426062000", "1426063360"}, kFinite),
       wraps + "43\n"},
      {with(bench, with(kFinite, {"-valRange", "1417674752", "3565158400"})), wraps + "none\n"},
      // Without vectors any run builds.
      {{}, ""},
      {{"-qnan"}, "    FPFusedHorner does not take -qnan: its core computes no NaN (it reads a NaN input as a number)\n"},
  };
  for (const Row& row : rows) {
    std::string text = "arithforge";
    for (const std::string& a : with(row.options, cubic)) text += " " + a;
    SCOPED_TRACE(text);
    std::filesystem::remove_all(m_directory / "topModel");
    std::filesystem::remove(m_directory / "topModel.vhd");
    const ProgramRun r = runProgram(with(with({"-noFileGenerate"}, row.options), cubic), m_directory);
    if (row.line.empty()) {
      EXPECT_EQ(r.status, 0) << r.out;
      continue;
    }
    EXPECT_EQ(r.status, 255) << r.out;
    ASSERT_GE(r.out.size(), row.line.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - row.line.size()), row.line);
    EXPECT_TRUE(filesLeft().empty());
  }
}

} // namespace
