// -subnormals 1 with the operators that take it. The accuracy rows measure
// the made unit model, evaluated bit for bit, against MPFR on seeded inputs
// of which two in three are subnormal (the rest any pattern), at (7,19) and
// (9,27) and for the power of an integer at narrow exponents, held to the
// bound the run reports (a result beyond it also in GHDL). The benches run the
// README's way in GHDL: the power of an integer whose integer input reaches
// beyond the exponent range of its result's format (the vectors drew and
// printed the integer in that range: 2^4 and above at wE = 3 read as an
// infinity, so x^n came out as x^0), every pattern of a small format for
// the operators whose core reads a subnormal input as zero where that gives
// their result, and a sample of the other operators in both flows.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "accuracy_table_support.h"
#include "classic_flow_test_support.h"
#include "mqx_common/testing/ghdl.h"

namespace subnormal_runs_test {

using namespace accuracy_table;
using arithforge_flow_test::ProgramRun;
using arithforge_flow_test::ReadRun;

// ---------------------------------------------------------------- accuracy with subnormal inputs

constexpr std::size_t kVectors = 20000;

// A subnormal value of the format, of random sign and nonzero fraction, in
// two draws of three; any pattern in the third (fixed-point inputs: any
// pattern always).
ValueMaker subnormalOrAny() {
  const ValueMaker any = anyPattern();
  return [any](mpfr_ptr out, std::mt19937_64& random, const mqx::Format& f) {
    if (!f.isFloat() || random() % 3 == 0) {
      any(out, random, f);
      return;
    }
    mpz_class fraction = 0;
    while (fraction == 0) fraction = mpz_class(static_cast<unsigned long>(random() >> 1)) % (mpz_class(1) << f.wF);
    // fraction 2^(1 - bias - wF), bias = 2^(wE-1) - 1.
    mpfr_set_z_2exp(out, fraction.get_mpz_t(), 2 - (1L << (f.wE - 1)) - f.wF, MPFR_RNDN);
    if (random() % 2) mpfr_neg(out, out, MPFR_RNDN);
  };
}

struct AccuracyCase {
  Row row;
};

void PrintTo(const AccuracyCase& c, std::ostream* os) { *os << c.row.name; }

AccuracyCase accuracyCase(const std::string& name, std::vector<std::string> options, std::vector<std::string> command,
                          std::size_t count, unsigned seed, Oracle oracle) {
  AccuracyCase c;
  c.row.name = name;
  c.row.options = {"-subnormals", "1"};
  c.row.options.insert(c.row.options.end(), options.begin(), options.end());
  c.row.command = std::move(command);
  c.row.inputs = seeded(count, seed, {subnormalOrAny()});
  c.row.oracle = std::move(oracle);
  return c;
}

std::vector<AccuracyCase> accuracyCases() {
  struct Op {
    std::string name;
    std::vector<std::string> options;
    Oracle oracle;
  };
  const std::vector<Op> ops = {
      {"FPSqrt", {}, unary(mpfr_sqrt)},
      {"FPRecipSqrt", {}, recipSqrt},
      {"FPInverse", {"-correctRounding"}, inverse},
      {"FPDiv", {}, binary(mpfr_div)},
      {"FPSinX", {}, unary(mpfr_sin)},
      {"FPCosX", {}, unary(mpfr_cos)},
      {"FPSinCosX", {}, pairOf(mpfr_sin, mpfr_cos)},
      {"FPTanX", {}, unary(mpfr_tan)},
      {"FPArcsinX", {}, unary(mpfr_asin)},
      {"FPArccosX", {}, unary(mpfr_acos)},
      {"FPArctanX", {}, unary(mpfr_atan)},
      {"FPArctan2", {}, binary(mpfr_atan2)},
      {"FPLn", {}, unary(mpfr_log)},
      {"FPLog2", {}, unary(mpfr_log2)},
      {"FPLog10", {}, unary(mpfr_log10)},
      {"FPLn1px", {}, unary(mpfr_log1p)},
      {"FPExp", {}, unary(mpfr_exp)},
      {"FPExp2", {}, unary(mpfr_exp2)},
      {"FPExp10", {}, unary(mpfr_exp10)},
      {"FPPow", {}, binary(mpfr_pow)},
  };
  std::vector<AccuracyCase> cases;
  unsigned seed = 9100;
  for (const Op& op : ops)
    for (const auto& [wE, wF] : std::vector<std::pair<std::string, std::string>>{{"7", "19"}, {"9", "27"}}) {
      std::vector<std::string> command = {op.name, wE, wF};
      if (op.name == "FPDiv") command.push_back("0");
      cases.push_back(accuracyCase(op.name + "_" + wE + "_" + wF, op.options, command, kVectors, ++seed, op.oracle));
    }
  // The power of an integer of 8 to 64 bits, at the narrowest exponents
  // too, where the integer lies beyond the result's exponent range.
  for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
           {"FPPown", "3", "8", "8"}, {"FPPown", "3", "12", "64"}, {"FPPown", "7", "19", "8"}, {"FPPown", "9", "27", "16"}}) {
    AccuracyCase c = accuracyCase(command[0] + "_" + command[1] + "_" + command[2] + "_" + command[3], {}, command,
                                  kVectors, ++seed, powerOfInteger);
    c.row.inputs = seeded(kVectors, seed, {subnormalOrAny(), integersBetween(-300, 300)});
    cases.push_back(c);
  }
  return cases;
}

class SubnormalAccuracy : public arithforge_flow_test::ClassicFlowTest,
                          public ::testing::WithParamInterface<AccuracyCase> {};

TEST_P(SubnormalAccuracy, WithinTheReportedBound) {
  const Row& row = GetParam().row;
  ReadRun run;
  const Measurement m = measure(row, run);
  expectWithinBounds(row, m);
  std::printf("%s: %s\n", row.name.c_str(), m.describe().c_str());
  if (!HasFailure() && !m.worst.empty()) expectGhdlAgrees(run, m);
}

INSTANTIATE_TEST_SUITE_P(WithSubnormalInputs, SubnormalAccuracy, ::testing::ValuesIn(accuracyCases()),
                         [](const ::testing::TestParamInfo<AccuracyCase>& info) { return info.param.row.name; });

// The operators whose core reads a subnormal input as zero where that is
// their result for it: on every subnormal pattern of both signs each result
// is the value nearest to the exact one.
TEST(SubnormalsAsZero, GiveTheNearestValueOnEverySubnormal) {
  struct Case {
    std::vector<std::string> command;
    Oracle oracle;
  };
  const std::vector<Case> cases = {
      {{"FPRound", "4", "8"},
       [](mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) { return mpfr_round(out, in[0]); }},
      {{"FPRint", "4", "8"}, unary(mpfr_rint)},
      {{"FPCosPiX", "5", "10"}, unary(mpfr_cospi)},
      {{"FPArccosPi", "5", "10"}, unary(mpfr_acospi)},
  };
  for (const Case& c : cases) {
    const int wE = std::stoi(c.command[1]), wF = std::stoi(c.command[2]);
    Vectors subnormals;
    for (const mpz_class& sign : std::vector<mpz_class>{0, mpz_class(1) << (wE + wF)})
      for (mpz_class fraction = 1; fraction < (mpz_class(1) << wF); ++fraction) subnormals.push_back({sign + fraction});
    Row row;
    row.name = c.command[0] + "_subnormals";
    row.options = {"-subnormals", "1"};
    row.command = c.command;
    row.inputs = given(subnormals);
    row.oracle = c.oracle;
    ReadRun run;
    const Measurement m = measure(row, run);
    SCOPED_TRACE(m.describe());
    ASSERT_TRUE(m.status.empty()) << m.status;
    EXPECT_EQ(m.vectors, subnormals.size());
    ASSERT_EQ(m.maxError.size(), 1u);
    EXPECT_LE(m.maxError[0], 0.5) << row.name;
  }
}

// ---------------------------------------------------------------- benches

class SubnormalBenches : public arithforge_flow_test::ClassicFlowTest {
protected:
  void SetUp() override {
    ClassicFlowTest::SetUp();
    ASSERT_TRUE(arithforge_test::ghdlOnPath()) << "ghdl is not on PATH (install the Debian package ghdl)";
  }
  // Generates the command line in the test's directory and runs its bench.
  void simulate(const std::vector<std::string>& args) {
    std::string text = "arithforge";
    for (const std::string& a : args) text += " " + a;
    SCOPED_TRACE(text);
    const ProgramRun program = arithforge_flow_test::runProgram(args, m_directory);
    ASSERT_EQ(program.status, 0) << program.out << program.err;
    const mqx::testing::GhdlRun run = mqx::testing::runGhdl(
        m_directory.string(), {"topModel/topModel.vhd", "topModel/topModel_tb.vhd"}, "topModel_tb");
    EXPECT_TRUE(run.passed()) << run.describe();
    EXPECT_GT(run.checked, 0) << run.describe();
    std::filesystem::remove_all(m_directory / "topModel");
    std::filesystem::remove(m_directory / "somefile.xml");
  }
};

// Random vectors, and with an integer of 8 bits the special values of x
// beside every integer: (-2^-2)^5 at (3,8) is the negative smallest
// subnormal, whose neighbour toward zero in the response was +0 where the
// core gives -0.
TEST_F(SubnormalBenches, PowerOfAnIntegerBeyondTheResultsExponentRange) {
  const std::vector<std::string> random = {"-subnormals", "1", "-testbench", "500", "-randomTests"};
  std::vector<std::string> special = random;
  special.push_back("-specialCaseTests");
  struct Row {
    std::vector<std::string> vectors;
    std::vector<std::string> op;
  };
  for (const Row& row : std::vector<Row>{{special, {"FPPown", "3", "8", "8"}},
                                         {random, {"FPPown", "3", "8", "32"}},
                                         {random, {"FPPown", "3", "12", "64"}},
                                         {special, {"FPPown", "7", "19", "8"}},
                                         {random, {"FPPown", "9", "27", "16"}}}) {
    std::vector<std::string> args = row.vectors;
    args.insert(args.end(), row.op.begin(), row.op.end());
    simulate(args);
  }
}

// The operators whose core reads a subnormal input as zero where that is
// their result for it (round and rint a zero of its sign, cos(pi x) 1,
// acos(x) / pi 1/2, the values nearest to the exact ones at the formats
// they build): every pattern of a small format.
TEST_F(SubnormalBenches, ResultsOfZeroForSubnormalsOnEveryPattern) {
  for (const std::vector<std::string>& op : std::vector<std::vector<std::string>>{
           {"FPRound", "4", "8"}, {"FPRint", "4", "8"}, {"FPCosPiX", "5", "10"}, {"FPArccosPi", "5", "10"}}) {
    std::vector<std::string> args = {"-subnormals", "1", "-testbench", "1", "-exhaustiveTests"};
    args.insert(args.end(), op.begin(), op.end());
    simulate(args);
  }
}

// The operators whose core has a subnormal mode, and those that pass
// subnormal numbers through exactly, at (7,19) in one flow and (9,27) in
// the other.
TEST_F(SubnormalBenches, OperatorsThatTakeThemInBothFlows) {
  struct Row {
    std::vector<std::string> op;
    bool kit;
  };
  const std::vector<Row> rows = {
      {{"FPSqrt"}, true},    {{"FPRecipSqrt"}, true}, {{"FPDiv", "0"}, true}, {{"FPSinX"}, true},
      {{"FPCosX"}, false},   {{"FPSinCosX"}, true},   {{"FPTanX"}, true},     {{"FPArcsinX"}, true},
      {{"FPArccosX"}, true}, {{"FPArctanX"}, true},   {{"FPArctan2"}, true},  {{"FPLn"}, true},
      {{"FPLog2"}, true},    {{"FPLog10"}, true},     {{"FPLn1px"}, true},    {{"FPExp"}, true},
      {{"FPExp2"}, true},    {{"FPExp10"}, true},     {{"FPPow"}, true},      {{"FPPowr"}, true},
      {{"FPAdd"}, true},     {{"FPMul"}, true},       {{"FPAbs"}, true},      {{"FPMinMaxFused"}, true},
      {{"FPRound"}, true},   {{"FPRint"}, true},
  };
  bool wide = false;
  for (const Row& row : rows) {
    for (const bool kit : {false, true}) {
      if (kit && !row.kit) continue;
      // The classic flow takes one format, the design-kit flow the other.
      const bool at927 = wide != kit;
      std::vector<std::string> args = {"-testbench", "200", "-randomTests", "-subnormals", "1"};
      if (kit) args.insert(args.begin(), "-vorsk");
      args.push_back(row.op.front());
      args.push_back(at927 ? "9" : "7");
      args.push_back(at927 ? "27" : "19");
      args.insert(args.end(), row.op.begin() + 1, row.op.end());
      simulate(args);
    }
    wide = !wide;
  }
}

} // namespace subnormal_runs_test
