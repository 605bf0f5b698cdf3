// The program run as a child process: its exit status, what it prints on
// each way out, and that a refused run leaves no file behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "classic_flow_test_support.h"
#include "cmd_tools/usage.h"

namespace {

using arithforge_flow_test::kNoOperator;
using arithforge_flow_test::runProgram;
using arithforge_flow_test::startLines;

class ArithforgeProgram : public arithforge_flow_test::ClassicFlowTest {
protected:
  // Each command line ends with exit status 255 and prints its one line
  // (after the usage text, for a pipelining type), and leaves the folder
  // empty.
  void expectRefused(const std::vector<std::pair<std::vector<std::string>, std::string>>& rows) {
    for (const auto& [args, last] : rows) {
      std::string line;
      for (const std::string& a : args) line += " " + a;
      SCOPED_TRACE(line);
      const arithforge_flow_test::ProgramRun run = runProgram(args, m_directory);
      EXPECT_EQ(run.status, 255);
      const std::vector<std::string> lines = arithforge_flow_test::textLines(run.out);
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), last) << run.out;
      if (run.out.rfind(usage(), 0) != 0) {
        EXPECT_EQ(lines.size(), 1u) << run.out;
      }
      EXPECT_TRUE(filesLeft().empty());
    }
  }

  static std::string usage() {
    ::testing::internal::CaptureStdout();
    printUsage();
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(ArithforgeProgram, WaysOut) {
  const std::string deployment = "    Deployment FPGA Helvane V \n";
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const std::string noKind = "    Option '-testbench' asks for 10 test cases but no kind of test vector: add "
                             "-randomTests for random vectors (or -exhaustiveTests, -specialCaseTests, -handTesting, "
                             "-piTesting, -injectTestVector)\n";
  std::vector<Row> rows = {
      // A refusal prints its one line: not the lines the run prints of
      // itself, which it holds until the command line is accepted. The
      // usage text first for a word it does not know, the error last,
      // where it stays in sight.
      {{"-bogus", "FPAdd", "8", "23"}, 255, usage() + "    Unknown option '-bogus'\n"},
      {{"FPAddd", "8", "23"}, 255, usage() + "    Unknown option 'FPAddd'\n"},
      // A word that is no number where a count belongs is refused before
      // anything is written, rather than read as no test bench at all.
      {{"-testbench", "-randomTests", "FPAdd", "8", "23"}, 255,
       "    The value '-randomTests' of option '-testbench' is not a whole number\n"},
      {{"-pipelining", "5"}, 255, usage() + "    Option '-pipelining' needs a type from 0 to 4, got 5\n"},
      {{"-pipelining", "-1"}, 255, usage() + "    Option '-pipelining' needs a type from 0 to 4, got -1\n"},
      {{"-roundType", "4"}, 255, "Rounding mode is an option in the range 0-3"},
      {{}, 255,
       "starting execution ... \nbuild model options ... \nargc=1\n" + usage() +
           "Generation context:\nError: did not generate unit\n"},
      {{"-noFileGenerate"}, 255, std::string(kNoOperator) + "Error: did not generate unit\n"},
      // "-vorsk" anywhere chooses the design-kit flow, which reads the
      // operator's parameters as whole numbers.
      {{"FPAdd", "8", "-vorsk"}, 255, "    The value '-vorsk' of operator 'FPAdd' is not a whole number\n"},
      {{"FPAdd", "8"}, 255, "    Operator 'FPAdd' lacks 1 value(s) at the end of the command line\n"},
      {{"-noFileGenerate", "FPAdd", "8", "23", "-testbench"}, 255,
       "    Option '-testbench' lacks 1 value(s) at the end of the command line\n"},
      // Refused after the operator was read, before anything is written.
      {{"-testbench", "10", "FPAdd", "8", "23"}, 255, noKind},
      {{"-vorsk", "-expRange", "-3", "3", "-qnan", "-testbench", "10", "FPAdd", "8", "23"}, 255,
       "    Option '-testbench' asks for 10 test cases but no kind of test vector: add -randomTests for random "
       "vectors (or -exhaustiveTests)\n"},
      // With -verbose 1 or more the lines come as the run reads its command
      // line, before a refusal too, whatever its place.
      {{"-verbose", "1", "-testbench", "10", "FPAdd", "8", "23"}, 255,
       startLines(7) + "        Verbosity set to 1\n    Generating test-bench with 10 test-cases\n" + deployment + noKind},
      {{"-frequency", "0", "FPAdd", "8", "23", "-verbose", "2"}, 255,
       startLines(7) + "    Option '-frequency' needs a clock frequency in MHz from 1 to 2000, got 0\n"},
      // A run that fails after its command line was accepted prints them.
      {{"-lang", "Verilog", "FPAdd", "8", "23"}, 255,
       startLines(5) + deployment +
           "Error: Model 'topModel': Verilog files cannot be generated; the generation layer writes VHDL only.\n"},
  };
  // An operator the program does not build yet, while there is one.
  const auto& names = operatorNames();
  const auto found = std::find_if(names.begin(), names.end(), [](const std::string& n) { return !isOperatorBuilt(n); });
  if (found != names.end())
    rows.push_back({{*found, "8", "23"}, 255, "    Operator '" + *found + "' is not built yet\n"});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.empty() ? std::string("(none)") : row.args.front());
    const arithforge_flow_test::ProgramRun run = runProgram(row.args, m_directory);
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(run.out, row.out);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(filesLeft().empty());
  }
}

// Numbers past what a run can use, each refused with a last line that
// names the option or operator and the range, exit status 255 and an
// empty folder afterwards: injected values outside their inputs' format
// (the limits as the C library prints the machine float's FLT_MIN and
// FLT_MAX), counts and widths below 1, shifts past the data, latencies
// and clocks far beyond any device, in both flows.
TEST_F(ArithforgeProgram, OutOfRangeNumbersAreRefusedBeforeAnythingIsWritten) {
  char limits[128];
  std::snprintf(limits, sizeof limits, "magnitudes from %.17g to %.17g", static_cast<double>(FLT_MIN),
                static_cast<double>(FLT_MAX));
  const std::string outsideSingle = " of option '-injectTestVector' for input 'a' lies outside the format (8,23) of "
                                    "that input: it holds zeros, infinities, NaN and " +
                                    std::string(limits) + " (and the subnormal numbers below with -subnormals 1)";
  const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
      {{"-testbench", "10", "-injectTestVector", "2", "1e39", "1", "FPAdd", "8", "23"},
       "Error: Operator 'FPAdd' cannot take the test bench asked for: The value 1e+39" + outsideSingle},
      {{"-testbench", "10", "-injectTestVector", "2", "-1e-50", "1", "FPAdd", "8", "23"},
       "Error: Operator 'FPAdd' cannot take the test bench asked for: The value -1e-50" + outsideSingle},
      {{"-testbench", "-5", "FPAdd", "8", "23"},
       "    Option '-testbench' needs a count of test cases from 0 to 2147483647, got -5"},
      {{"-testbench", "10", "-piTesting", "0", "4", "FPSinX", "8", "23"},
       "    Option '-piTesting' needs a count n of multiples of pi/2 from 1 to 2147483647, got 0"},
      {{"-testbench", "10", "-piTesting", "4", "-2", "FPSinX", "8", "23"},
       "    Option '-piTesting' needs a width w of the region around each from 1 to 2147483647, got -2"},
      {{"RightShiftNoSticky", "16", "-1", "0"},
       "    Operator 'RightShiftNoSticky' needs a largest shift maxShift from 0 to 31, got -1"},
      {{"RightShiftNoSticky", "16", "2000000000", "0"},
       "    Operator 'RightShiftNoSticky' needs a largest shift maxShift from 0 to 31, got 2000000000"},
      {{"-constrainLatency", "100000", "FPAdd", "8", "23"},
       "    Option '-constrainLatency' needs a latency in cycles from 0 to 4096, got 100000"},
      // A negative latency was once taken as none: the core of the
      // scheduler's own latency, status 0.
      {{"-constrainLatency", "-1", "FPAdd", "8", "23"},
       "    Option '-constrainLatency' needs a latency in cycles from 0 to 4096, got -1"},
      // A count of no bound was taken as -faithfulRounding.
      {{"-errors", "0", "FPAdd", "8", "23"}, "    Option '-errors' needs a count of 1 or more bounds, got 0"},
      {{"-frequency", "100000", "FPAdd", "8", "23"},
       "    Option '-frequency' needs a clock frequency in MHz from 1 to 2000, got 100000"},
      {{"-frequency", "0", "FPAdd", "8", "23"},
       "    Option '-frequency' needs a clock frequency in MHz from 1 to 2000, got 0"},
      {{"-vorsk", "-frequency", "9999", "FPAdd", "8", "23"},
       "    Option '-frequency' needs a clock frequency in MHz from 1 to 2000, got 9999"},
      {{"-vorsk", "-testbench", "-3", "FPAdd", "8", "23"},
       "    Option '-testbench' needs a count of test cases from 1 to 2147483647, got -3"},
  };
  expectRefused(rows);
}

// Requests that contradict each other or ask for an empty bench are
// refused with one last line, exit status 255 and nothing written; the
// operators whose benches hold no vectors, or vectors of their own, are
// not.
TEST_F(ArithforgeProgram, ContradictingAndEmptyRequestsAreRefused) {
  const std::string noKind = "test cases but no kind of test vector: add -randomTests for random vectors (or "
                             "-exhaustiveTests, -specialCaseTests, -handTesting, -piTesting, -injectTestVector)";
  const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
      {{"-correctRounding", "-faithfulRounding", "FPAdd", "8", "23"},
       "    Options '-correctRounding' and '-faithfulRounding' contradict each other: give one"},
      {{"FPAdd", "8", "23", "-faithfulRounding", "-correctRounding"},
       "    Options '-faithfulRounding' and '-correctRounding' contradict each other: give one"},
      {{"-testbench", "10", "-randomTests", "-positiveStimuli", "-negativeStimuli", "FPAdd", "8", "23"},
       "    Options '-positiveStimuli' and '-negativeStimuli' contradict each other: give one, or neither for "
       "stimuli of both signs"},
      {{"-negativeStimuli", "-positiveStimuli"},
       "    Options '-negativeStimuli' and '-positiveStimuli' contradict each other: give one, or neither for "
       "stimuli of both signs"},
      {{"-testbench", "10", "-randomTests", "-expRange", "5", "2", "FPAdd", "8", "23"},
       "    Option '-expRange' needs eMin at most eMax, got 5 and 2"},
      {{"-testbench", "10", "FPAdd", "8", "23"}, "    Option '-testbench' asks for 10 " + noKind},
      // No test bench, yet kinds of vector: once status 0 and the core
      // alone, without a word of the vectors asked for; both flows.
      {{"-testbench", "0", "-randomTests", "FPAdd", "8", "23"},
       "    Option '-testbench' 0 writes no test bench, yet test vectors are asked for (-randomTests): give a count "
       "of 1 or more test cases, or no kind of test vector"},
      {{"-vorsk", "-testbench", "0", "-randomTests", "FPAdd", "8", "23"},
       "    Option '-testbench' 0 writes no test bench, yet test vectors are asked for (-randomTests): give a count "
       "of 1 or more test cases, or no kind of test vector"},
      {{"-piTesting", "2", "3", "-testbench", "0", "-specialCaseTests", "FPSinX", "8", "23"},
       "    Option '-testbench' 0 writes no test bench, yet test vectors are asked for (-specialCaseTests, -piTesting): "
       "give a count of 1 or more test cases, or no kind of test vector"},
      // A kind given that writes no vector for the operator is named as
      // such, and the remedies are the kinds not given.
      {{"-enable", "-testbench", "10", "-piTesting", "2", "2", "FPAdd", "8", "23"},
       "    Option '-testbench' asks for 10 test cases but the kinds of test vector given write none (-piTesting "
       "of operator 'FPAdd'): add -randomTests for random vectors (or -exhaustiveTests, -specialCaseTests, "
       "-handTesting, -injectTestVector)"},
      {{"-splitOutputPorts", "-testbench", "5", "-piTesting", "2", "2", "-cancellationTests", "FPMul", "8", "23"},
       "    Option '-testbench' asks for 5 test cases but the kinds of test vector given write none (-piTesting, "
       "-cancellationTests of operator 'FPMul'): add -randomTests for random vectors (or -exhaustiveTests, "
       "-specialCaseTests, -handTesting, -injectTestVector)"},
      {{"-pipelining", "7", "FPAdd", "8", "23"}, "    Option '-pipelining' needs a type from 0 to 4, got 7"},
  };
  expectRefused(rows);
  // The folded unit writes its operations without a kind.
  const arithforge_flow_test::ProgramRun run = runProgram({"-testbench", "10", "FPFoldedALUNR", "5", "10"}, m_directory);
  EXPECT_EQ(run.status, 0) << run.out;
}

// Special cases of fixed-point inputs are every value of the inputs: the
// run says how many vectors it writes before it writes them and writes
// that many (2^8 for an 8-bit input); a count past 32 bits is refused
// naming the inputs that take every value and the random vectors that give
// a smaller bench.
TEST_F(ArithforgeProgram, FixedPointSpecialCasesAreCountedAndExplained) {
  const arithforge_flow_test::ProgramRun small =
      runProgram({"-testbench", "1", "-specialCaseTests", "FXPSqrt", "8", "4", "4"}, m_directory);
  ASSERT_EQ(small.status, 0) << small.out;
  EXPECT_NE(small.out.find("\n Will generate 256 special-case test vectors (every value of the fixed-point inputs) \n"),
            std::string::npos)
      << small.out;
  EXPECT_EQ(arithforge_flow_test::dataLines("topModel/topModel_xIn.stm").size(), 256u);
  std::filesystem::remove_all(m_directory / "topModel");

  const arithforge_flow_test::ProgramRun huge =
      runProgram({"-testbench", "500", "-specialCaseTests", "FXPAtan2", "16", "14", "1", "14"}, m_directory);
  EXPECT_EQ(huge.status, 255);
  const std::vector<std::string> lines = arithforge_flow_test::textLines(huge.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(),
            "Error: Operator 'FXPAtan2' cannot take the test bench asked for: The special-case test count 4294967296 "
            "is above 2147483647, the largest count a run can write: "
            "-specialCaseTests enumerates every value of the fixed-point input(s) 'x' (16 bits), 'y' (16 bits); ask "
            "for random vectors instead (-randomTests with a -testbench count)");
  EXPECT_TRUE(filesLeft().empty());
}

// A file where the model's directory would go: the layer's file error is
// printed and the run ends with -1.
TEST_F(ArithforgeProgram, UnwritableModelDirectory) {
  std::ofstream(m_directory / "topModel").put('x');
  const arithforge_flow_test::ProgramRun run =
      runProgram({"-testbench", "10", "-randomTests", "FPAdd", "8", "23"}, m_directory);
  EXPECT_EQ(run.status, 255);
  EXPECT_NE(run.out.find("Error: Model 'topModel': the file './topModel/topModel.vhd' cannot be opened for writing"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("Finished generating testbench"), std::string::npos);
  EXPECT_EQ(filesLeft(), std::vector<std::string>{"topModel"});
}

// A language the layer does not know ends the process through the error
// service, with status 1.
TEST_F(ArithforgeProgram, UnknownLanguage) {
  const arithforge_flow_test::ProgramRun run = runProgram({"-lang", "Klingon", "FPAdd", "8", "23"}, m_directory);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE((run.out + run.err).find("Unknown language 'Klingon'"), std::string::npos);
  EXPECT_EQ(run.out.find("Deployment FPGA"), std::string::npos);
  EXPECT_TRUE(filesLeft().empty());
}

// A run without files: status 0 and the report.
TEST_F(ArithforgeProgram, RunWithoutFiles) {
  const arithforge_flow_test::ProgramRun run =
      runProgram({"-printMachineReadable", "-noFileGenerate", "FPMultSub", "8", "23"}, m_directory);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("\nThe pipeline depth of the block is "), std::string::npos);
  EXPECT_NE(run.out.find("@name FPMultSub@\n"), std::string::npos);
  EXPECT_EQ(run.out.substr(run.out.size() - 6), "@@end\n");
  EXPECT_TRUE(filesLeft().empty());
}

} // namespace
