// The design-kit flow run through the program: every operator of its table
// either generates its design, VHDL, bench and test vectors or answers that
// it is not built yet, as nomora::coresWithoutDatapath says; generated
// benches pass in GHDL; the flow's responses equal the classic flow's;
// refused command lines leave nothing behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "classic_flow_test_support.h"
#include "cmd_tools/kit_flow_operators.h"
#include "mqx_common/testing/ghdl.h"

namespace {

using arithforge_flow_test::ProgramRun;
using arithforge_flow_test::readWholeFile;
using arithforge_flow_test::runProgram;

// Parameters that give a row single precision (or its own typical widths).
std::vector<std::string> typicalParameters(const OperatorEntry& row, const std::string& wE = "8",
                                           const std::string& wF = "23") {
  const componentType t = row.getType();
  if (t >= 49 && t <= 54) return {wE, wF, std::to_string(t - 51)};
  if (t == 20 || t == 21) return {wE, wF, std::to_string(t - 20)};
  if (t == 75) return {wE, wF, "9"};
  if (t == 10) return {"16", "8", "1", wE, wF};
  if (t == 11 && row.getName() == "FPToFXPExpert") return {wE, wF, "16", "8", "1", "0"};
  if (t == 11 || t == 12) return {wE, wF, "16", "8", "1"};
  if (t == 16) return {wE, wF, "1", "0", "0"};
  if (t == 18) return {wE, wF, wE, wF, wE, wF, "1"};
  if (isKitFlowTree(t)) return {wE, wF, "3"};
  return {wE, wF};
}

class KitFlowProgram : public arithforge_flow_test::ClassicFlowTest {
protected:
  ProgramRun run(const std::vector<std::string>& args) { return runProgram(args, m_directory); }
  ProgramRun runRow(const OperatorEntry& row, const std::vector<std::string>& params, int tests) {
    std::vector<std::string> args{"-vorsk", "-testbench", std::to_string(tests), "-randomTests", row.getName()};
    // A tree's vectors are of correct rounding only.
    if (isKitFlowTree(row.getType())) args.insert(args.begin() + 1, "-correctRounding");
    args.insert(args.end(), params.begin(), params.end());
    return run(args);
  }
  // Generates the operator with 200 (or count) random vectors and runs its
  // bench in GHDL.
  void simulate(const std::vector<std::string>& op, int count = 200) {
    ARITHFORGE_REQUIRE_GHDL("the design-kit flow's bench");
    std::vector<std::string> args{"-vorsk", "-testbench", std::to_string(count), "-randomTests"};
    args.insert(args.end(), op.begin(), op.end());
    const ProgramRun r = run(args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const mqx::testing::GhdlRun sim = mqx::testing::runGhdl(
        m_directory.string(), {"topModel/topModel.vhd", "topModel/topModel_tb.vhd"}, "topModel_tb");
    EXPECT_TRUE(sim.passed()) << sim.describe();
    EXPECT_GT(sim.checked, 0);
  }
  // The data lines (valid 1) of a stimulus or response file.
  std::vector<std::string> dataLines(const std::string& path) {
    std::vector<std::string> lines;
    for (const std::string& line : arithforge_test::fileLines(path)) {
      const std::vector<std::string> fields = arithforge_test::lineFields(line);
      if (!fields.empty() && fields[0] == "1") lines.push_back(line);
    }
    return lines;
  }
};

class KitFlowRows : public KitFlowProgram, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(KitFlowRows, GeneratesOrAnswersNotBuiltYet) {
  const OperatorTable table = buildOperatorTable();
  const OperatorEntry& row = table[GetParam()];
  const ProgramRun r = runRow(row, typicalParameters(row), 20);
  SCOPED_TRACE(row.getName() + "\n" + r.out + r.err);
  if (!arithforge_flow_test::kitFlowBuildsCore(row.getType())) {
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.out.find("    Operator '" + row.getName() + "' is not built yet\n"), std::string::npos);
    EXPECT_TRUE(filesLeft().empty());
    return;
  }
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("The pipeline depth of the block is "), std::string::npos);
  EXPECT_NE(r.out.find("Should have generated 20 tests \n"), std::string::npos);
  for (const char* file : {"somefile.xml", "topModel/topModel.vhd", "topModel/topModel_tb.vhd",
                           "topModel/topModel_xIn.stm", "topModel/topModel_xOut.stm"})
    EXPECT_TRUE(std::filesystem::exists(m_directory / file)) << file;
  EXPECT_EQ(dataLines((m_directory / "topModel/topModel_xIn.stm").string()).size(), 20u);
}

INSTANTIATE_TEST_SUITE_P(Table, KitFlowRows, ::testing::Range<std::size_t>(0, buildOperatorTable().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           const OperatorTable table = buildOperatorTable();
                           return table[info.param].getName() + "_" + std::to_string(table[info.param].getType());
                         });

// ---------------------------------------------------------------- GHDL

struct GhdlRow {
  std::string name;
  std::vector<std::string> args;
};
void PrintTo(const GhdlRow& row, std::ostream* os) { *os << row.name; }

class KitFlowGhdl : public KitFlowProgram, public ::testing::WithParamInterface<GhdlRow> {};

TEST_P(KitFlowGhdl, BenchPasses) { simulate(GetParam().args); }

// sin(pi x) of a NaN or an infinity is the positive NaN (the inputs
// 0x7F800001 and 0xFF800000 are among this run's vectors); the core is
// within two units of its model.
TEST_F(KitFlowProgram, SinPiXBench) { simulate({"-error", "3", "FPSinPiX", "8", "23"}); }

INSTANTIATE_TEST_SUITE_P(
    Operators, KitFlowGhdl,
    ::testing::Values(GhdlRow{"FPAdd_8_23", {"FPAdd", "8", "23"}},
                      GhdlRow{"FPAdd_5_10_correct", {"-correctRounding", "FPAdd", "5", "10"}},
                      GhdlRow{"FPMul_8_23", {"FPMul", "8", "23"}},
                      GhdlRow{"FPMulExpert", {"FPMulExpert", "8", "23", "5", "10", "8", "23", "1"}},
                      // One row of each family of function cores, one of them at (5,10).
                      GhdlRow{"FPSqrt_5_10", {"FPSqrt", "5", "10"}},
                      GhdlRow{"FPFloor_5_10", {"FPFloor", "5", "10"}},
                      GhdlRow{"FPDiv_8_23", {"FPDiv", "8", "23", "0"}},
                      // The hypotenuse is within one unit of the rounded result.
                      GhdlRow{"FPHypot_8_23", {"-error", "2", "FPHypot", "8", "23"}},
                      GhdlRow{"FPCompare_LE", {"FPCompare", "8", "23", "-1"}},
                      GhdlRow{"FPLn_8_23", {"FPLn", "8", "23"}},
                      GhdlRow{"FPArcsinX_8_23", {"FPArcsinX", "8", "23"}},
                      // Tables that read every fraction bit below their address:
                      // the polynomial's point is the segment's start (it had no
                      // bit, and the flow stopped in an internal restriction).
                      GhdlRow{"FPInverse_12_5", {"FPInverse", "12", "5"}},
                      GhdlRow{"FPArccosX_13_4", {"FPArccosX", "13", "4"}},
                      GhdlRow{"FPFusedAddSub_8_23", {"FPFusedAddSub", "8", "23"}},
                      GhdlRow{"FXPToFP", {"FXPToFP", "16", "8", "1", "8", "23"}},
                      GhdlRow{"FPToFXP", {"FPToFXP", "8", "23", "16", "8", "1"}},
                      GhdlRow{"FPToFXPExpert", {"FPToFXPExpert", "8", "23", "16", "8", "1", "0"}},
                      // Cores that take floating-point patterns apart as raw
                      // bits and put them back (NaN operands are among the
                      // random values).
                      GhdlRow{"FPMin_8_23", {"FPMin", "8", "23"}},
                      GhdlRow{"FPMinMaxFused_8_23", {"FPMinMaxFused", "8", "23"}},
                      GhdlRow{"FPCompareFused_8_23", {"FPCompareFused", "8", "23"}},
                      GhdlRow{"FPFusedMultiFunction_8_23", {"FPFusedMultiFunction", "8", "23"}},
                      // Function cores with the classic flow's bounds of
                      // their cores; the cotangent is within two units.
                      GhdlRow{"FPExp_8_23", {"-error", "2", "FPExp", "8", "23"}},
                      GhdlRow{"FPExp2_8_23", {"-error", "2", "FPExp2", "8", "23"}},
                      GhdlRow{"FPExpM1_8_23", {"-error", "2", "FPExpM1", "8", "23"}},
                      GhdlRow{"FPTanX_8_23", {"-error", "4", "FPTanX", "8", "23"}},
                      GhdlRow{"FPCotX_8_23", {"-error", "3", "FPCotX", "8", "23"}},
                      GhdlRow{"FPCosX_8_23", {"-error", "3", "FPCosX", "8", "23"}},
                      GhdlRow{"FPArctan2_8_23", {"-error", "4", "FPArctan2", "8", "23"}},
                      GhdlRow{"FPCbrt_8_23", {"-error", "2", "FPCbrt", "8", "23"}},
                      GhdlRow{"FPRecipSqrt_8_23", {"-error", "2", "FPRecipSqrt", "8", "23"}},
                      GhdlRow{"FPAddTreeFPCIEEE_8_23_3", {"-correctRounding", "FPAddTreeFPCIEEE", "8", "23", "3"}},
                      GhdlRow{"FPAddTreeFPC_5_10_12", {"-correctRounding", "FPAddTreeFPC", "5", "10", "12"}},
                      // The alignment's bound wrapped in the narrow exponent difference.
                      GhdlRow{"FPAddTreeFPC_3_41_40", {"-correctRounding", "FPAddTreeFPC", "3", "41", "40"}},
                      // A bound above 32 units: each response holds the ends of a range.
                      GhdlRow{"FPSinCosPiX_8_23_range", {"-error", "100", "FPSinCosPiX", "8", "23"}}),
    [](const ::testing::TestParamInfo<GhdlRow>& info) { return info.param.name; });

// The function cores with the bounds the flow reports for them (no
// "-error"), 500 vectors: e^x failed 141 of them and the cube root 10 when
// every core reported 1.
class KitFlowReportedBound : public KitFlowProgram, public ::testing::WithParamInterface<GhdlRow> {};

TEST_P(KitFlowReportedBound, BenchPasses) { simulate(GetParam().args, 500); }

INSTANTIATE_TEST_SUITE_P(Operators, KitFlowReportedBound,
                         ::testing::Values(GhdlRow{"FPExp_8_23", {"FPExp", "8", "23"}},
                                           GhdlRow{"FPExp_11_52", {"FPExp", "11", "52"}},
                                           GhdlRow{"FPCbrt_8_23", {"FPCbrt", "8", "23"}},
                                           GhdlRow{"FPSinX_8_23", {"FPSinX", "8", "23"}},
                                           GhdlRow{"FPTanX_8_23", {"FPTanX", "8", "23"}},
                                           GhdlRow{"FPPow_8_23", {"FPPow", "8", "23"}},
                                           GhdlRow{"FPHypot_8_23", {"FPHypot", "8", "23"}},
                                           GhdlRow{"FPArctan2_8_23", {"FPArctan2", "8", "23"}},
                                           // Two outputs of different bounds (sine 3, cosine 2)
                                           // that the generated model orders by name: the bench
                                           // reads each with its own count of alternatives.
                                           GhdlRow{"FPSinCosPiX_5_10", {"FPSinCosPiX", "5", "10"}},
                                           GhdlRow{"FPSinCosPiX_8_23", {"FPSinCosPiX", "8", "23"}}),
                         [](const ::testing::TestParamInfo<GhdlRow>& info) { return info.param.name; });

// ---------------------------------------------------------------- against the classic flow

TEST_F(KitFlowProgram, ResponsesEqualTheClassicFlows) {
  for (const std::vector<std::string>& op :
       {std::vector<std::string>{"FPAdd", "8", "23"}, std::vector<std::string>{"FPMin", "8", "23"},
        std::vector<std::string>{"-correctRounding", "FPAddTreeFPCIEEE", "8", "23", "3"},
        std::vector<std::string>{"-correctRounding", "FPAddTreeFPC", "5", "10", "5"}}) {
    SCOPED_TRACE(op[op.size() > 3 ? 1 : 0]);
    std::vector<std::string> common{"-testbench", "100", "-randomTests"};
    common.insert(common.end(), op.begin(), op.end());
    std::vector<std::string> kit{"-vorsk"};
    kit.insert(kit.end(), common.begin(), common.end());
    const ProgramRun k = run(kit);
    ASSERT_EQ(k.status, 0) << k.out;
    const std::vector<std::string> kitIn = dataLines((m_directory / "topModel/topModel_xIn.stm").string());
    const std::vector<std::string> kitOut = dataLines((m_directory / "topModel/topModel_xOut.stm").string());
    std::filesystem::remove_all(m_directory / "topModel");
    const ProgramRun c = run(common);
    ASSERT_EQ(c.status, 0) << c.out;
    EXPECT_EQ(dataLines((m_directory / "topModel/topModel_xIn.stm").string()), kitIn);
    EXPECT_EQ(dataLines((m_directory / "topModel/topModel_xOut.stm").string()), kitOut);
    EXPECT_EQ(kitIn.size(), 100u);
    std::filesystem::remove_all(m_directory / "topModel");
  }
}

// The FPC tree carries its sums unnormalised and normalises once at its end;
// the FPC-IEEE tree has no such final step.
TEST_F(KitFlowProgram, TheFPCTreeNormalisesAtItsEnd) {
  for (const auto& [name, normalises] : {std::pair<std::string, bool>{"FPAddTreeFPC", true},
                                         std::pair<std::string, bool>{"FPAddTreeFPCIEEE", false}}) {
    SCOPED_TRACE(name);
    const ProgramRun r = run({"-vorsk", name, "8", "23", "6"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string vhdl = readWholeFile((m_directory / "topModel/topModel.vhd").string());
    EXPECT_EQ(vhdl.find("finalNorm") != std::string::npos, normalises);
    std::filesystem::remove_all(m_directory / "topModel");
  }
}

// ---------------------------------------------------------------- refusals

TEST_F(KitFlowProgram, RefusalsWriteNothing) {
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string last;
  };
  const std::vector<Row> rows = {
      {{"-vorsk", "-testbench", "0", "FPAdd", "8", "23"}, 255,
       "    Option '-testbench' needs a count of test cases from 1 to 2147483647, got 0\n"},
      {{"-vorsk", "-frequency", "0", "FPAdd", "8", "23"}, 255,
       "    Option '-frequency' needs a clock frequency in MHz from 1 to 2000, got 0\n"},
      {{"-vorsk", "-error", "0.25", "FPExp", "8", "23"}, 255,
       "    Option '-error' needs a bound of 0.5 (correct rounding) or from 1 to 1073741824 units in the last place, "
       "got 0.25\n"},
      {{"-vorsk", "-frequency", "99999999999", "FPAdd", "8", "23"}, 255,
       "    Option '-frequency' needs a clock frequency in MHz from 1 to 2000, got 99999999999\n"},
      {{"-vorsk", "-pipelining", "2", "FPAdd", "8", "23"}, 255,
       "    The design-kit flow builds only combinatorial designs with -pipelining: give 0\n"},
      {{"-vorsk", "FPAdd", "1", "23"}, 255, "    Operator 'FPAdd' needs an exponent width from 2 to 30, got 1\n"},
      {{"-vorsk", "FXPSqrt", "8", "4", "4"}, 255, "    Operator 'FXPSqrt' is not known to the design-kit flow\n"},
      // Variants the table has no row for (the classic flow's divider
      // versions from 2 on among them).
      {{"-vorsk", "-testbench", "10", "-randomTests", "FPDiv", "8", "23", "2"}, 255,
       "    Operator 'FPDiv' needs a version (0 polynomial, 1 with Newton-Raphson) from 0 to 1, got 2\n"},
      {{"-vorsk", "FPDiv", "8", "23", "-1"}, 255,
       "    Operator 'FPDiv' needs a version (0 polynomial, 1 with Newton-Raphson) from 0 to 1, got -1\n"},
      {{"-vorsk", "FPCompare", "8", "23", "4"}, 255, "    Operator 'FPCompare' needs a comparison type from -2 to 3, got 4\n"},
      {{"-vorsk", "FPCompare", "8", "23", "-3"}, 255,
       "    Operator 'FPCompare' needs a comparison type from -2 to 3, got -3\n"},
      // An error bound the test vectors cannot carry.
      {{"-vorsk", "-testbench", "10", "-randomTests", "-error", "0.75", "FPAdd", "8", "23"}, 255,
       "    Option '-error' needs a bound of 0.5 (correct rounding) or from 1 to 1073741824 units in the last place, "
       "got 0.75\n"},
      // Options the flow does not read, stray words and parameters too many
      // are refused rather than ignored.
      {{"-vorsk", "-name", "adder", "FPAdd", "8", "23"}, 255,
       "    Option '-name' is not read by the design-kit flow (-vorsk), which reads -testbench, -randomTests, "
       "-exhaustiveTests, -subnormals, -expRange, -positiveStimuli, -negativeStimuli, -target, -enableHardFP, "
       "-speedgrade, -frequency, -pipelining, -correctRounding, -faithfulRounding, -error, -qnan\n"},
      {{"-vorsk", "-enable", "FPAdd", "8", "23"}, 255,
       "    Option '-enable' is not read by the design-kit flow (-vorsk), which reads -testbench, -randomTests, "
       "-exhaustiveTests, -subnormals, -expRange, -positiveStimuli, -negativeStimuli, -target, -enableHardFP, "
       "-speedgrade, -frequency, -pipelining, -correctRounding, -faithfulRounding, -error, -qnan\n"},
      {{"-vorsk", "-testbench", "10", "-randomTests", "-specialCaseTests", "FPAdd", "8", "23"}, 255,
       "    Option '-specialCaseTests' is not read by the design-kit flow (-vorsk), which reads -testbench, "
       "-randomTests, -exhaustiveTests, -subnormals, -expRange, -positiveStimuli, -negativeStimuli, -target, "
       "-enableHardFP, -speedgrade, -frequency, -pipelining, -correctRounding, -faithfulRounding, -error, -qnan\n"},
      {{"-vorsk", "FPToFXP", "8", "23", "16", "8", "1", "1"}, 255,
       "    The word '1' is not read by the design-kit flow (-vorsk): it is no option of the flow, no value of one "
       "and no operator or parameter\n"},
      {{"-vorsk", "-testbench"}, 255, "    Option '-testbench' lacks 1 value(s) at the end of the command line\n"},
      // Requests that contradict each other or ask for nothing.
      {{"-vorsk", "-correctRounding", "-faithfulRounding", "FPAdd", "8", "23"}, 255,
       "    Options '-correctRounding' and '-faithfulRounding' contradict each other: give one\n"},
      {{"-vorsk", "-testbench", "10", "-randomTests", "-positiveStimuli", "-negativeStimuli", "FPAdd", "8", "23"}, 255,
       "    Options '-positiveStimuli' and '-negativeStimuli' contradict each other: give one, or neither for "
       "stimuli of both signs\n"},
      {{"-vorsk", "-testbench", "10", "-randomTests", "-expRange", "5", "-3", "FPAdd", "8", "23"}, 255,
       "    Option '-expRange' needs eMin at most eMax, got 5 and -3\n"},
      // A tree's vectors hold the one correctly rounded sum.
      {{"-vorsk", "-testbench", "10", "-randomTests", "FPAddTreeFPC", "8", "23", "4"}, 255,
       "    Operator 'FPAddTreeFPC' writes test vectors of correct rounding only: give -correctRounding\n"},
      {{"-vorsk", "-testbench", "10", "FPAdd", "8", "23"}, 255,
       "    Option '-testbench' asks for 10 test cases but no kind of test vector: add -randomTests for random "
       "vectors (or -exhaustiveTests)\n"},
  };
  for (const Row& row : rows) {
    std::string line;
    for (const std::string& a : row.args) line += " " + a;
    SCOPED_TRACE(line);
    const ProgramRun r = run(row.args);
    EXPECT_EQ(r.status, row.status) << r.out;
    // The refusal alone: not the lines the run holds until it is accepted.
    EXPECT_EQ(r.out, row.last);
    EXPECT_TRUE(filesLeft().empty());
  }
}

} // namespace
