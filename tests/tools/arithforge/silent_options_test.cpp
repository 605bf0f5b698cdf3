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

} // namespace
