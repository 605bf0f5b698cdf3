// Every kind of vector a run asks for is in its bench with -enable and
// -splitOutputPorts: the vectors the unit takes (valid 1, and enable 1 with
// an enable input) are, in order, the stimulus lines of the same run
// without the option, their responses are the response lines of that run,
// value for value, and the run counts them alike (the flush cycles and the
// cycles that hold a vector not counted). The benches of such runs pass in
// GHDL (ghdl_modes_test.cpp). A kind of vector that writes nothing for the
// operator is refused in one line naming the kind and the operator, also
// beside kinds that write theirs; the adders take the edge-region walks.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "arithforge_test_support.h"
#include "classic_flow_test_support.h"
#include "readme_runs.h"

namespace {

using arithforge_flow_test::ProgramRun;
using arithforge_flow_test::printedNumber;
using arithforge_flow_test::runProgram;

struct TakenVectors {
  std::vector<std::vector<std::string>> vectors;    // the input fields
  std::vector<std::vector<std::string>> responses;  // their responses' values
  std::size_t lines = 0;                            // stimulus lines
  std::size_t validLines = 0;                       // those of valid 1
  int printed = -1;                                 // the count the run printed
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
    ++taken.validLines;
    if (enable && fields.back() != "1") continue;
    taken.vectors.emplace_back(fields.begin() + 2, fields.end() - (enable ? 1 : 0));
  }
  taken.responses = arithforge_flow_test::takenResponses(directory, enable);
  return taken;
}

class ArithforgeRequestedVectors : public arithforge_flow_test::ClassicFlowTest {};

TEST_F(ArithforgeRequestedVectors, EveryKindIsWrittenWithEnableAndSplitOutputs) {
  struct Row {
    std::vector<std::string> args;  // the options go first
    std::string option;
    int vectors;  // the vectors of the run without the option
    // The stimulus lines of valid 1 of the run with the option: the
    // vectors and the cycles that hold them (-1: not compared).
    int lines = -1;
  };
  const std::vector<Row> rows = {
      {{"-testbench", "300", "-randomTests", "-specialCaseTests", "FPAddSub", "7", "21"}, "-splitOutputPorts", 638},
      // The page's run: 525 vectors in 653 stimulus lines of valid 1 (the
      // first cycles enabled as many as the pipeline is deep, the others
      // drawn), then the flush.
      {{"-testbench", "300", "-randomTests", "-specialCaseTests", "-subnormals", "1", "FPAdd", "7", "21"}, "-enable",
       525, 653},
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
      // Products flushed to zero (one sign), a sum of exactly 2^16 at
      // (5,10) (the infinity alone), with each option and both.
      {{"-testbench", "10", "-randomTests", "-nearZeroTests", "FPMul", "5", "10"}, "-enable", 776},
      {{"-testbench", "10", "-randomTests", "-nearZeroTests", "FPMul", "5", "10"}, "-splitOutputPorts", 776},
      {{"-testbench", "10", "-randomTests", "-nearZeroTests", "FPAdd", "5", "10"}, "-enable -splitOutputPorts", 776},
      {{"-testbench", "10", "-randomTests", "-nearInfinityTests", "FPAdd", "5", "10"}, "-splitOutputPorts", 393},
      {{"-testbench", "10", "-randomTests", "-nearInfinityTests", "FPAdd", "5", "10"}, "-enable -splitOutputPorts",
       393},
      // The add/subtract units' walks, a unit of two outputs.
      {{"-testbench", "10", "-randomTests", "-cancellationTests", "-nearZeroTests", "FPFusedAddSub", "5", "10"},
       "-enable -splitOutputPorts", -1},
      {{"-testbench", "300", "-randomTests", "-specialCaseTests", "-subnormals", "1", "FPAdd", "7", "21"},
       "-enable -splitOutputPorts", 525},
      // An FPC output: its code is expected as in the plain run.
      {{"-testbench", "40", "-randomTests", "FPCIEEEALU", "8", "23"}, "-splitOutputPorts", 40},
  };
  for (const Row& row : rows) {
    std::string text = "arithforge " + row.option;
    for (const std::string& a : row.args) text += " " + a;
    SCOPED_TRACE(text);
    std::vector<std::string> with = arithforge_flow_test::textWords(row.option);
    with.insert(with.end(), row.args.begin(), row.args.end());
    const bool enable = row.option.find("-enable") != std::string::npos;
    const TakenVectors plain = takenVectors(m_directory / "plain", row.args, false);
    const TakenVectors option = takenVectors(m_directory / "option", with, enable);
    ASSERT_FALSE(plain.vectors.empty());
    if (row.vectors >= 0) {
      EXPECT_EQ(plain.printed, row.vectors);
    }
    EXPECT_EQ(static_cast<int>(plain.vectors.size()), plain.printed);
    EXPECT_EQ(option.printed, plain.printed);
    EXPECT_EQ(option.vectors.size(), plain.vectors.size());
    EXPECT_TRUE(option.vectors == plain.vectors) << "the vectors taken differ from those of the run without "
                                                 << row.option;
    // Their expected values are the plain run's, line for line.
    ASSERT_EQ(plain.responses.size(), plain.vectors.size());
    ASSERT_EQ(option.responses.size(), plain.responses.size());
    std::size_t differing = 0;
    for (std::size_t n = 0; n < plain.responses.size(); ++n)
      if (option.responses[n] != plain.responses[n] && differing++ == 0)
        ADD_FAILURE() << "vector " << n + 1 << ": the response differs from the run without " << row.option;
    EXPECT_EQ(differing, 0u) << "of " << plain.responses.size() << " responses";
    // With an enable the cycles without one add lines; every run ends
    // with flush cycles.
    EXPECT_GE(option.lines, plain.vectors.size());
    if (row.lines >= 0) {
      EXPECT_EQ(option.validLines, static_cast<std::size_t>(row.lines));
    }
  }
}

// The subtractors take the adders' walks with the second operand negated:
// each vector of FPSub and FPSubExpert is FPAdd's with the sign bit of b
// flipped, so that a - b cancels where a + b does (the first vector of each
// cancellation walk is a - a); their benches expect the differences.
TEST_F(ArithforgeRequestedVectors, SubtractorsWalkTheSumsOfTheAdders) {
  const std::vector<std::string> walks = {"-testbench", "10", "-cancellationTests", "-nearZeroTests",
                                          "-nearInfinityTests"};
  auto with = [&](std::vector<std::string> op) {
    std::vector<std::string> args = walks;
    args.insert(args.end(), op.begin(), op.end());
    return args;
  };
  const TakenVectors sums = takenVectors(m_directory / "add", with({"FPAdd", "5", "10"}), false);
  ASSERT_GT(sums.vectors.size(), 1000u);
  for (const std::vector<std::string>& op :
       {std::vector<std::string>{"FPSub", "5", "10"}, std::vector<std::string>{"FPSubExpert", "5", "10", "1", "0", "0"}}) {
    SCOPED_TRACE(op[0]);
    const TakenVectors differences = takenVectors(m_directory / "sub", with(op), false);
    EXPECT_EQ(differences.printed, sums.printed);
    ASSERT_EQ(differences.vectors.size(), sums.vectors.size());
    std::size_t differing = 0;
    for (std::size_t n = 0; n < sums.vectors.size(); ++n) {
      const std::vector<std::string>& s = sums.vectors[n];
      const std::vector<std::string>& d = differences.vectors[n];
      ASSERT_EQ(s.size(), 2u);
      ASSERT_EQ(d.size(), 2u);
      std::string negated = s[1];
      negated[0] = negated[0] == '0' ? '1' : '0';
      if ((d[0] != s[0] || d[1] != negated) && differing++ == 0)
        ADD_FAILURE() << "vector " << n + 1 << ": " << d[0] << " " << d[1] << " against the adder's " << s[0] << " "
                      << s[1];
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(differences.vectors[0][0], differences.vectors[0][1]) << "the first walk cancels: a - a";
  }
}

} // namespace

namespace {

// The last line of a text that is not empty.
std::string lastLine(const std::string& text) {
  std::string last;
  for (const std::string& line : arithforge_flow_test::textLines(text))
    if (!line.empty()) last = line;
  return last;
}

// The command line as a user types it.
std::string commandText(const std::vector<std::string>& args) {
  std::string text = "arithforge";
  for (const std::string& a : args) text += " " + a;
  return text;
}

// Runs the refused command line in the directory: status 255, nothing on
// standard error and nothing left; its last line.
std::string refusedLastLine(const std::vector<std::string>& args, const std::filesystem::path& directory) {
  const arithforge_flow_test::ProgramRun run = arithforge_flow_test::runProgram(args, directory);
  EXPECT_EQ(run.status, 255) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(std::filesystem::is_empty(directory));
  return lastLine(run.out);
}

// The commands that took a kind of vector without writing it: refused with
// the one line that names the kind and the operator, beside random vectors
// as alone, before anything is written.
TEST_F(ArithforgeRequestedVectors, AKindThatWritesNoVectorIsRefusedBesideOthers) {
  struct Row {
    std::vector<std::string> kind;  // the option and its values
    std::vector<std::string> op;
    std::string reason;
  };
  const std::string walks = "its walks are those of the adders (-cancellationTests, -nearInfinityTests, "
                            "-nearZeroTests) and the multipliers (-nearZeroTests); leave it out";
  const std::string pi = "the regions around multiples of pi/2 are those of the trigonometric functions of x "
                         "(FPSinX, FPCosX, FPSinCosX, FPTanX, FPCotX and their forms); leave it out";
  const std::string hand = "it has no hand-selected vectors; leave it out";
  std::vector<Row> rows;
  for (const char* edge : {"-cancellationTests", "-nearZeroTests", "-nearInfinityTests"})
    for (const char* op : {"FPMinMaxFused", "FPMultAdd", "FPComplexMul", "FPExp", "FPSqrt"})
      rows.push_back({{edge}, {op, "5", "10"}, walks});
  for (const char* edge : {"-cancellationTests", "-nearInfinityTests"})
    rows.push_back({{edge}, {"FPMul", "5", "10"}, walks});
  for (const char* op : {"FPCosPiX", "FPSinPiX", "FPSinCosPiX", "FPTanPiX", "FPArctanX"})
    rows.push_back({{"-piTesting", "2", "3"}, {op, "7", "16"}, pi});
  for (const char* op : {"FPMultAdd", "FPSinCosPiX", "FPComplexMul", "FPDivSqrt"})
    rows.push_back({{"-handTesting"}, {op, "7", "16"}, hand});
  // Walks repeat once for every ten test cases: below ten, none.
  rows.push_back({{"-nearZeroTests"}, {"FPAdd", "5", "10"}, ""});
  for (const Row& row : rows) {
    for (const bool random : {true, false}) {
      std::vector<std::string> args = {"-testbench", row.reason.empty() ? "5" : "10"};
      if (random) args.push_back("-randomTests");
      args.insert(args.end(), row.kind.begin(), row.kind.end());
      args.insert(args.end(), row.op.begin(), row.op.end());
      SCOPED_TRACE(commandText(args));
      const std::string last = refusedLastLine(args, m_directory);
      if (random && row.reason.empty())
        EXPECT_EQ(last, "    Option '-nearZeroTests' writes no test vector for operator 'FPAdd': its walks repeat once "
                        "for every ten test cases of -testbench, which asks for 5; give -testbench 10 or more");
      else if (random)
        EXPECT_EQ(last, "    Option '" + row.kind.front() + "' writes no test vector for operator '" + row.op.front() +
                            "': " + row.reason);
      else
        // Alone the kind writes no vector at all: the refusal says so and
        // proposes the others.
        EXPECT_NE(last.find("the kinds of test vector given write none (" + row.kind.front() + " of operator '" +
                            row.op.front() + "')"),
                  std::string::npos)
            << last;
    }
  }
  // Two kinds without vectors: the first with its reason, the other named.
  EXPECT_EQ(refusedLastLine({"-testbench", "10", "-randomTests", "-handTesting", "-piTesting", "2", "3", "FPDivSqrt",
                              "7", "16"},
                             m_directory),
            "    Option '-handTesting' writes no test vector for operator 'FPDivSqrt': " + hand +
                " (nor does -piTesting write any)");
}

// The add/subtract units and the fused sum and difference take the
// edge-region walks as the adder does: the same walks, so the same count
// of test cases as FPAdd's run with the same options (their benches pass
// in GHDL: ghdl_operators_test.cpp).
TEST_F(ArithforgeRequestedVectors, TheAddersTakeTheEdgeRegionWalks) {
  for (const char* edge : {"-cancellationTests", "-nearZeroTests", "-nearInfinityTests"}) {
    auto count = [&](std::vector<std::string> op) {
      std::vector<std::string> args = {"-noFileGenerate", "-testbench", "10", "-randomTests", edge};
      args.insert(args.end(), op.begin(), op.end());
      const arithforge_flow_test::ProgramRun run = arithforge_flow_test::runProgram(args, m_directory);
      EXPECT_EQ(run.status, 0) << run.out;
      // The walks come first; an add/subtract unit's select (its third
      // input) asks for the sum in each of them.
      const auto lines = arithforge_test::fileFields((m_directory / "topModel/topModel_xIn.stm").string());
      if (op.front().rfind("FPAddSub", 0) == 0) {
        EXPECT_GT(lines.size(), 20u);
        for (std::size_t i = 0; i + 20 < lines.size(); ++i) {
          if (lines[i].size() >= 5 && lines[i][0] == "1") {
            EXPECT_EQ(lines[i][4], "1") << op.front() << " line " << i;
          }
        }
      }
      std::filesystem::remove_all(m_directory / "topModel");
      return arithforge_flow_test::printedNumber(run.out, "Finished generating testbench having ");
    };
    const int adder = count({"FPAdd", "5", "10"});
    SCOPED_TRACE(edge);
    EXPECT_GT(adder, 10 + (std::string(edge) == "-cancellationTests" ? 999 : 0));
    EXPECT_EQ(count({"FPAddSub", "5", "10"}), adder);
    EXPECT_EQ(count({"FPAddSubExpert", "5", "10", "0", "1", "1"}), adder);
    EXPECT_EQ(count({"FPFusedAddSub", "5", "10"}), adder);
  }
}

// Every operator that writes test vectors (the README runs), with random
// vectors and each kind that some operators lack: the kind writes vectors
// (more test cases than the random ones) or the run is refused with its
// last line naming the kind and the operator, having written nothing.
TEST_F(ArithforgeRequestedVectors, EveryOperatorWritesOrRefusesEachKind) {
  const std::vector<std::vector<std::string>> kinds = {
      {"-handTesting"}, {"-piTesting", "2", "3"}, {"-cancellationTests"}, {"-nearInfinityTests"}, {"-nearZeroTests"}};
  int written = 0, refused = 0;
  for (const arithforge_flow_test::ReadmeCase& readme : arithforge_flow_test::readmeRuns()) {
    for (const std::vector<std::string>& kind : kinds) {
      std::vector<std::string> args = {"-noFileGenerate", "-testbench", "10", "-randomTests"};
      args.insert(args.end(), readme.options.begin(), readme.options.end());
      args.insert(args.end(), kind.begin(), kind.end());
      args.insert(args.end(), readme.op.begin(), readme.op.end());
      SCOPED_TRACE(commandText(args));
      std::string printed;
      const int status = arithforge_flow_test::mainInProcess(args, printed);
      const std::string last = lastLine(printed);
      if (status == 0) {
        EXPECT_GT(arithforge_flow_test::printedNumber(printed, "Finished generating testbench having "), 10);
        ++written;
      } else {
        EXPECT_NE(last.find(kind.front()), std::string::npos) << last;
        EXPECT_NE(last.find("'" + readme.op.front() + "'"), std::string::npos) << last;
        EXPECT_TRUE(filesLeft().empty());
        ++refused;
      }
      for (const std::string& name : filesLeft()) std::filesystem::remove_all(m_directory / name);
    }
  }
  // The walks of seven adders and a multiplier, the pi/2 regions of the
  // trigonometric functions of x, the hand-selected vectors of some.
  EXPECT_GT(written, 30);
  EXPECT_GT(refused, 400);
}

} // namespace

namespace {

// The refusals of the vectors' kinds hold with -enable, -splitOutputPorts
// and both, whose cycle model writes every kind (a short injected vector
// would otherwise reach the writer): the same last line as without them,
// nothing written.
TEST_F(ArithforgeRequestedVectors, TheVectorsRefusalsHoldWithTheCycleOptions) {
  struct Row {
    std::vector<std::string> args;
    std::string says;
  };
  const std::vector<Row> rows = {
      {{"-testbench", "10", "-randomTests", "-injectTestVector", "1", "0.5", "FPAdd", "7", "21"},
       "The injected test vector has 1 values; the unit has 2 inputs"},
      {{"-testbench", "10", "-randomTests", "-injectTestVector", "2", "1e30", "1", "FPAdd", "5", "10"},
       "lies outside the format (5,10) of that input"},
      {{"-testbench", "10", "-randomTests", "-expRange", "20", "30", "FPAdd", "5", "10"},
       "does not meet the exponents of input 'a'"},
      {{"-testbench", "1", "-exhaustiveTests", "-expRange", "-20", "3", "FPAdd", "5", "10"},
       "above 2147483647, the largest count a run can write"},
      {{"-testbench", "10", "-randomTests", "-valRange", "0", "99999999", "FPAdd", "5", "10"},
       "leaves the bit patterns of input 'a'"},
  };
  for (const Row& row : rows) {
    std::string plainLast;
    for (const char* cycles : {"", "-enable", "-splitOutputPorts", "-enable -splitOutputPorts"}) {
      std::vector<std::string> args = arithforge_flow_test::textWords(cycles);
      args.insert(args.end(), row.args.begin(), row.args.end());
      SCOPED_TRACE(commandText(args));
      const std::string last = refusedLastLine(args, m_directory);
      EXPECT_NE(last.find(row.says), std::string::npos) << last;
      if (*cycles == '\0')
        plainLast = last;
      else
        EXPECT_EQ(last, plainLast);
    }
  }
}

} // namespace
