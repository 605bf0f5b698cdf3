// Every kind of vector a run asks for is in its bench with -enable and
// -splitOutputPorts: the vectors the unit takes (valid 1, and enable 1 with
// an enable input) are, in order, the stimulus lines of the same run
// without the option, and the run counts them alike (the flush cycles and
// the cycles that hold a vector not counted). The benches of such runs
// pass in GHDL (ghdl_modes_test.cpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "arithforge_test_support.h"
#include "classic_flow_test_support.h"

namespace {

using arithforge_flow_test::ProgramRun;
using arithforge_flow_test::printedNumber;
using arithforge_flow_test::runProgram;

struct TakenVectors {
  std::vector<std::vector<std::string>> vectors;  // the input fields
  std::size_t lines = 0;                          // stimulus lines
  int printed = -1;                               // the count the run printed
};

// Runs the command line in a folder of its own and reads the vectors the
// unit takes from its stimulus file.
TakenVectors takenVectors(const std::filesystem::path& directory, const std::vector<std::string>& args,
                          bool enable) {
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  std::vector<std::string> line = {"-noFileGenerate"};
  line.insert(line.end(), args.begin(), args.end());
  const ProgramRun run = runProgram(line, directory);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  TakenVectors taken;
  taken.printed = printedNumber(run.out, "Finished generating testbench having ");
  for (const auto& fields : arithforge_test::fileFields((directory / "topModel/topModel_xIn.stm").string())) {
    ++taken.lines;
    if (fields.size() < 3 || fields[0] != "1") continue;
    if (enable && fields.back() != "1") continue;
    taken.vectors.emplace_back(fields.begin() + 2, fields.end() - (enable ? 1 : 0));
  }
  return taken;
}

class ArithforgeRequestedVectors : public arithforge_flow_test::ClassicFlowTest {};

TEST_F(ArithforgeRequestedVectors, EveryKindIsWrittenWithEnableAndSplitOutputs) {
  struct Row {
    std::vector<std::string> args;  // the option goes first
    std::string option;
    int vectors;  // the vectors of the run without the option
  };
  const std::vector<Row> rows = {
      {{"-testbench", "300", "-randomTests", "-specialCaseTests", "FPAddSub", "7", "21"}, "-splitOutputPorts", 638},
      {{"-testbench", "300", "-randomTests", "-specialCaseTests", "-subnormals", "1", "FPAdd", "7", "21"}, "-enable",
       525},
      {{"-testbench", "30", "-randomTests", "-cancellationTests", "FPAdd", "7", "21"}, "-enable", 3030},
      {{"-testbench", "30", "-randomTests", "-injectTestVector", "1", "0.5", "FPSinCosX", "7", "21"},
       "-splitOutputPorts", 31},
      {{"-testbench", "3", "-randomTests", "FPAdd", "7", "21"}, "-enable", 3},
      // The other kinds: exhaustive, hand-selected and pi/2 regions, the
      // walks near zero and near the largest number, special values alone.
      {{"-testbench", "10", "-randomTests", "-exhaustiveTests", "FPAdd", "3", "2"}, "-enable", 4106},
      {{"-testbench", "20", "-handTesting", "-piTesting", "3", "3", "FPSinX", "7", "21"}, "-enable", -1},
      {{"-testbench", "20", "-handTesting", "-piTesting", "3", "3", "FPSinCosX", "7", "21"}, "-splitOutputPorts", -1},
      {{"-testbench", "20", "-randomTests", "-nearZeroTests", "-nearInfinityTests", "FPAdd", "7", "21"},
       "-splitOutputPorts", -1},
      {{"-testbench", "20", "-nearZeroTests", "FPMul", "7", "21"}, "-enable", -1},
      {{"-testbench", "5", "-specialCaseTests", "FPMul", "5", "10"}, "-enable", -1},
  };
  for (const Row& row : rows) {
    std::string text = "arithforge " + row.option;
    for (const std::string& a : row.args) text += " " + a;
    SCOPED_TRACE(text);
    std::vector<std::string> with = {row.option};
    with.insert(with.end(), row.args.begin(), row.args.end());
    const TakenVectors plain = takenVectors(m_directory / "plain", row.args, false);
    const TakenVectors option = takenVectors(m_directory / "option", with, row.option == "-enable");
    ASSERT_FALSE(plain.vectors.empty());
    if (row.vectors >= 0) {
      EXPECT_EQ(plain.printed, row.vectors);
    }
    EXPECT_EQ(static_cast<int>(plain.vectors.size()), plain.printed);
    EXPECT_EQ(option.printed, plain.printed);
    EXPECT_EQ(option.vectors.size(), plain.vectors.size());
    EXPECT_TRUE(option.vectors == plain.vectors) << "the vectors taken differ from those of the run without "
                                                 << row.option;
    // With an enable the cycles without one add lines; every run ends
    // with flush cycles.
    EXPECT_GE(option.lines, plain.vectors.size());
  }
}

} // namespace
