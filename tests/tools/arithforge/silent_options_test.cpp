// Options and command lines once taken without a word although they could
// mean nothing, or meant something no page said: each is refused with one
// line naming it and why, or behaves as the generator's page states.

#include <gtest/gtest.h>

#include <set>

#include "classic_flow_test_support.h"
#include "cmd_tools/usage.h"
#include "mqx_common/testing/ghdl.h"

namespace {

namespace fs = std::filesystem;
using arithforge_flow_test::ProgramRun;
using arithforge_flow_test::runProgram;

class ArithforgeSilentOptions : public arithforge_flow_test::ClassicFlowTest {};

// Refused, status 255, nothing written, the reason last.
TEST_F(ArithforgeSilentOptions, MeaninglessCommandLinesAreRefused) {
  const std::string twice = "' is given twice: the design-kit flow reads each option once";
  const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
      {{"-vorsk", "-vorsk", "FPAdd", "8", "23"}, "    Option '-vorsk" + twice},
      {{"-vorsk", "FPAdd", "8", "23", "-vorsk"}, "    Option '-vorsk" + twice},
      // The design-kit flow reads the first of each; the classic flow
      // applies options in order, so there a later one wins.
      {{"-vorsk", "-frequency", "100", "-frequency", "200", "FPAdd", "8", "23"}, "    Option '-frequency" + twice},
      {{"-vorsk", "-testbench", "10", "-randomTests", "-randomTests", "FPAdd", "8", "23"},
       "    Option '-randomTests" + twice},
      {{"-vorsk", "FPAdd", "8", "23", "FPAdd", "5", "10"},
       "    A second operator 'FPAdd' follows 'FPAdd': one command line builds one operator"},
      {{"-vorsk", "FPSinCosPiX", "8", "23", "FPSinCosPIX", "8", "23"},
       "    A second operator 'FPSinCosPiX' follows 'FPSinCosPiX': one command line builds one operator"},
      {{"-vorsk", "-testbench", "10", "-randomTests"},
       "    No operator of the design-kit flow is named on the command line"},
      {{"-testbench", "10", "-randomTests"}, "Error: did not generate unit"},
  };
  for (const auto& [args, last] : rows) arithforge_flow_test::expectRefusal(args, m_directory, last);
  // Options without an operator once said only that no unit was made.
  const ProgramRun r = runProgram({"-testbench", "10", "-randomTests"}, m_directory);
  EXPECT_NE(r.out.find(arithforge_flow_test::kNoOperator + std::string("Error: did not generate unit\n")),
            std::string::npos)
      << r.out;
}

// -errors with more bounds than the operator has outputs keeps them all, as
// the report of the bounds shows; the bench of the one output reads the
// first.
TEST_F(ArithforgeSilentOptions, ExtraErrorBoundsAreKept) {
  const ProgramRun r = runProgram(
      {"-errors", "2", "1", "3", "-printMachineReadable", "-noFileGenerate", "FPAdd", "8", "23"}, m_directory);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\n@error 1.00@\n"), std::string::npos) << r.out;
  EXPECT_TRUE(filesLeft().empty());
}

// -debug sets the scheduler's debug settings, which nothing here reads: it
// writes no log.txt and no graph, as the usage says.
TEST_F(ArithforgeSilentOptions, DebugWritesNothing) {
  const ProgramRun r = runProgram({"-debug", "FPAdd", "5", "10"}, m_directory);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("    Debug pipelining enabled! \n"), std::string::npos) << r.out;
  EXPECT_EQ(filesLeft(), std::vector<std::string>{"topModel.vhd"});
  ::testing::internal::CaptureStdout();
  printUsage();
  const std::string usage = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(
      usage.find("        -debug\n"
                 "            /-> sets the scheduler's debug settings (a log file log.txt, dot graphs), which this\n"
                 "                generator does not read: it writes neither \n"),
      std::string::npos);
}

// A bench written with -vsimToFile compares nothing: it writes the core's
// outputs and ends "wrote N cycles" without reading the response file.
// -evaluateAccuracy checks those outputs, reads its two files and writes
// nothing, the earlier run's files included.
TEST_F(ArithforgeSilentOptions, ResultsWritingBenchChecksNothing) {
  ARITHFORGE_REQUIRE_GHDL("a bench that writes its results");
  const std::vector<std::string> args = {"-testbench", "30", "-randomTests", "-vsimToFile", "FPAdd", "5", "10"};
  ProgramRun r = runProgram(args, m_directory);
  ASSERT_EQ(r.status, 0) << r.out;
  fs::remove(m_directory / "topModel" / "topModel_xOut.stm");
  const mqx::testing::GhdlRun ghdl =
      mqx::testing::runGhdl(m_directory.string(), {"topModel/topModel.vhd", "topModel/topModel_tb.vhd"}, "topModel_tb");
  EXPECT_EQ(ghdl.status, 0) << ghdl.describe();
  EXPECT_EQ(ghdl.checked, -1) << ghdl.describe();
  EXPECT_GE(ghdl.written, 30) << ghdl.describe();
  ASSERT_TRUE(fs::is_regular_file(m_directory / "topModel" / "topModel_xOut.stm.sim"));

  std::set<std::string> before;
  for (const std::string& name : filesLeft()) before.insert(name);
  std::vector<std::string> evaluate = args;
  evaluate.insert(evaluate.begin(),
                  {"-evaluateAccuracy", "topModel/topModel_xIn.stm", "topModel/topModel_xOut.stm.sim"});
  r = runProgram(evaluate, m_directory);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("@@start"), std::string::npos) << r.out;
  std::set<std::string> after;
  for (const std::string& name : filesLeft()) after.insert(name);
  EXPECT_EQ(after, before);
  ::testing::internal::CaptureStdout();
  printUsage();
  EXPECT_NE(::testing::internal::GetCapturedStdout().find(
                "        -vsimToFile\n"
                "            /-> will generate the code to write out to a file the output of modelsim \n"
                "            /-> such a bench compares nothing: -evaluateAccuracy checks the outputs it writes \n"),
            std::string::npos);
}

// The core a command writes (./topModel.vhd) and its pipeline depth.
struct Written {
  std::string vhdl;
  int depth = -1;
};

Written writtenCore(const std::vector<std::string>& args, const fs::path& directory) {
  const ProgramRun r = runProgram(args, directory);
  EXPECT_EQ(r.status, 0) << r.out;
  Written w{arithforge_flow_test::readWholeFile((directory / "topModel.vhd").string()),
            arithforge_flow_test::printedNumber(r.out, "The pipeline depth of the block is ")};
  EXPECT_FALSE(w.vhdl.empty());
  fs::remove(directory / "topModel.vhd");
  return w;
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The options the usage says act on a few cores or none do exactly that:
// -forceRegisters changes only cores on hard floating-point blocks (the
// usage's example: FPMultAdd 8 23 on Dorsa10 with -enableHardFP 1, 5
// cycles deep, with -forceRegisters 1 one), -noTruncMult only the truncated
// multipliers, -useDSPForAlignment and -fuseCoefTables no core; the soft
// cores a user tried write the same VHDL byte for byte with each.
TEST_F(ArithforgeSilentOptions, OptionsChangeOnlyTheCoresTheUsageNames) {
  const std::vector<std::string> hard = {"-target", "Dorsa10", "-enableHardFP", "1"};
  const std::vector<std::vector<std::string>> soft = {{"FPMul", "7", "21"},  {"FPAdd", "9", "27"},
                                                      {"FPSqrt", "7", "19"}, {"FPExp", "7", "21"},
                                                      {"FPDiv", "7", "21", "0"}, {"FPSinX", "7", "21"}};
  for (const std::vector<std::string>& op : soft) {
    SCOPED_TRACE(op.front());
    const Written plain = writtenCore(op, m_directory);
    for (const std::vector<std::string>& option : std::vector<std::vector<std::string>>{
             {"-forceRegisters", "7"}, {"-useDSPForAlignment"}, {"-noTruncMult"}, {"-fuseCoefTables"}}) {
      SCOPED_TRACE(option.front());
      const Written with = writtenCore(joined(option, op), m_directory);
      EXPECT_EQ(with.vhdl, plain.vhdl);
      EXPECT_EQ(with.depth, plain.depth);
    }
    const Written onHard = writtenCore(joined(hard, op), m_directory);
    EXPECT_EQ(writtenCore(joined(joined(hard, {"-forceRegisters", "7"}), op), m_directory).vhdl, onHard.vhdl);
  }

  // The hard blocks take the -hardFP...Latency options' latencies (0 unless
  // given) with -forceRegisters only; every k but 0 alike.
  const std::vector<std::string> multAdd = {"FPMultAdd", "8", "23"};
  const Written device = writtenCore(joined(hard, multAdd), m_directory);
  EXPECT_EQ(device.depth, 5);
  const Written forced = writtenCore(joined(joined(hard, {"-forceRegisters", "1"}), multAdd), m_directory);
  EXPECT_EQ(forced.depth, 1);
  EXPECT_NE(forced.vhdl, device.vhdl);
  EXPECT_EQ(writtenCore(joined(joined(hard, {"-forceRegisters", "7"}), multAdd), m_directory).vhdl, forced.vhdl);
  EXPECT_EQ(writtenCore(joined(joined(hard, {"-hardFPMultAddLatency", "2"}), multAdd), m_directory).vhdl, device.vhdl);
  EXPECT_NE(writtenCore(joined(joined(hard, {"-forceRegisters", "1", "-hardFPMultAddLatency", "2"}), multAdd),
                        m_directory)
                .depth,
            forced.depth);
  const std::vector<std::string> accumulator = {"-target", "Helvane10", "-enableHardFP", "1", "FPAccHard", "8", "23"};
  EXPECT_NE(writtenCore(joined({"-forceRegisters", "7"}, accumulator), m_directory).vhdl,
            writtenCore(accumulator, m_directory).vhdl);
  for (const char* option : {"-useDSPForAlignment", "-fuseCoefTables", "-noTruncMult"})
    EXPECT_EQ(writtenCore(joined(joined(hard, {option}), multAdd), m_directory).vhdl, device.vhdl) << option;

  // The full product in place of the truncated one, in the three
  // truncated multipliers.
  for (const std::vector<std::string>& op : std::vector<std::vector<std::string>>{
           {"FXPTruncMult", "16", "16", "16"},
           {"FXPTruncMultSigned", "12", "10", "8"},
           {"FXPTruncMultExpert", "16", "15", "1", "12", "4", "0", "14"}}) {
    SCOPED_TRACE(op.front());
    const Written truncated = writtenCore(op, m_directory);
    EXPECT_NE(writtenCore(joined({"-noTruncMult"}, op), m_directory).vhdl, truncated.vhdl);
    EXPECT_EQ(writtenCore(joined({"-useDSPForAlignment", "-fuseCoefTables"}, op), m_directory).vhdl, truncated.vhdl);
  }
}

// The divider's versions: with -correctRounding every version writes the
// same core (version 2 is version 0; no Newton-Raphson divider is built),
// and the report names a Newton-Raphson step only where it is built
// (version 1 at (11,52) without -correctRounding).
TEST_F(ArithforgeSilentOptions, DividerVersionsAreWhatTheUsageSays) {
  const Written zero = writtenCore({"-correctRounding", "FPDiv", "8", "23", "0"}, m_directory);
  EXPECT_EQ(writtenCore({"-correctRounding", "FPDiv", "8", "23", "2"}, m_directory).vhdl, zero.vhdl);
  EXPECT_EQ(writtenCore({"-correctRounding", "FPDiv", "8", "23", "1"}, m_directory).vhdl, zero.vhdl);
  auto method = [this](const std::vector<std::string>& options) {
    const ProgramRun r = runProgram(
        joined(joined({"-printMachineReadable", "-noFileGenerate"}, options), {"FPDiv", "11", "52", "1"}), m_directory);
    EXPECT_EQ(r.status, 0) << r.out;
    const std::size_t at = r.out.find("@method ");
    return at == std::string::npos ? std::string() : r.out.substr(at, r.out.find('\n', at) - at);
  };
  EXPECT_EQ(method({}), "@method polynomial approximation + newton-raphson@");
  EXPECT_EQ(method({"-correctRounding"}), "@method polynomial approximation@");
  EXPECT_NE(writtenCore({"FPDiv", "11", "52", "1"}, m_directory).vhdl,
            writtenCore({"-correctRounding", "FPDiv", "11", "52", "1"}, m_directory).vhdl);
}

} // namespace
