// The core generator end to end: the program builds a unit, its VHDL, the
// automatic test bench and the stimulus and response files, and GHDL runs
// the bench to its verdict. The first test runs exactly the commands of
// the README's run section.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "classic_flow_test_support.h"
#include "mqx_common/testing/ghdl.h"
#include "ostrel_test_paths.h"

namespace {

namespace fs = std::filesystem;
using arithforge_flow_test::ProgramRun;
using arithforge_flow_test::readWholeFile;
using arithforge_flow_test::runCommand;
using arithforge_flow_test::runProgram;

// One line of a stimulus or response file, split at blanks.
using FileLine = std::vector<std::string>;

// The cycle and error counts of the first "checked <n> cycles, <m> errors"
// in a bench's output, as printed.
std::optional<std::pair<std::string, std::string>> benchVerdict(const std::string& text) {
  const std::string head = "checked ", middle = " cycles, ", tail = " errors";
  for (std::size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
    std::size_t i = at + head.size();
    const std::size_t cycles = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == cycles || text.compare(i, middle.size(), middle) != 0) continue;
    const std::size_t cyclesEnd = i;
    i += middle.size();
    const std::size_t errors = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == errors || text.compare(i, tail.size(), tail) != 0) continue;
    return std::make_pair(text.substr(cycles, cyclesEnd - cycles), text.substr(errors, i - errors));
  }
  return std::nullopt;
}

std::vector<FileLine> e2eReadVectorFile(const fs::path& path) {
  std::vector<FileLine> lines;
  std::ifstream in(path);
  for (std::string text; std::getline(in, text);) {
    std::istringstream fields(text);
    FileLine line;
    for (std::string field; fields >> field;) line.push_back(field);
    lines.push_back(line);
  }
  return lines;
}

bool e2eIsBits(const std::string& field, std::size_t width) {
  return field.size() == width && field.find_first_not_of("01") == std::string::npos;
}

// A number the program printed after the given text, -1 without.
int e2ePrintedNumber(const std::string& out, const std::string& before) {
  const std::size_t at = out.find(before);
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + before.size());
}

// What one generating run left: its status, test cases, latency and files.
struct Generated {
  ProgramRun program;
  int testCases = -1;
  int latency = -1;
  fs::path stimulus, responses;
  std::vector<FileLine> in, out;
};

Generated e2eGenerateIn(const fs::path& dir, const std::vector<std::string>& args) {
  Generated g;
  g.program = runProgram(args, dir);
  g.testCases = e2ePrintedNumber(g.program.out, "Finished generating testbench having ");
  g.latency = e2ePrintedNumber(g.program.out, "The pipeline depth of the block is ");
  g.stimulus = dir / "topModel" / "topModel_xIn.stm";
  g.responses = dir / "topModel" / "topModel_xOut.stm";
  g.in = e2eReadVectorFile(g.stimulus);
  g.out = e2eReadVectorFile(g.responses);
  return g;
}

// The layout of both files: N data lines then L flush lines of stimulus, L
// fill lines then N data lines of responses; with valid and channel every
// data line carries valid 1 and a channel, and a response carries the
// channel of its stimulus; every field is a bit string of the format.
void e2eCheckFileLayout(const Generated& g, std::size_t inputs, std::size_t width, std::size_t alternatives,
                     bool validAndChannel) {
  const std::size_t n = static_cast<std::size_t>(g.testCases), l = static_cast<std::size_t>(g.latency);
  ASSERT_EQ(g.in.size(), n + l);
  ASSERT_EQ(g.out.size(), l + n);
  const std::size_t head = validAndChannel ? 2 : 0;
  for (std::size_t k = 0; k < n + l; ++k) {
    SCOPED_TRACE("line " + std::to_string(k + 1));
    const FileLine& s = g.in[k];
    const FileLine& r = g.out[k];
    ASSERT_EQ(s.size(), head + inputs);
    ASSERT_EQ(r.size(), head + alternatives);
    const bool stimulusData = k < n, responseData = k >= l;
    if (validAndChannel) {
      EXPECT_EQ(s[0], stimulusData ? "1" : "0");
      EXPECT_EQ(r[0], responseData ? "1" : "0");
      EXPECT_TRUE(e2eIsBits(s[1], 8));
      if (responseData) {
        EXPECT_EQ(r[1], g.in[k - l][1]);
      }
    }
    for (std::size_t f = head; f < s.size(); ++f) EXPECT_TRUE(e2eIsBits(s[f], width)) << s[f];
    if (responseData) {
      for (std::size_t f = head; f < r.size(); ++f) EXPECT_TRUE(e2eIsBits(r[f], width)) << r[f];
    }
  }
}

mqx::testing::GhdlRun simulate(const fs::path& dir) {
  return mqx::testing::runGhdl(dir.string(), {"topModel/topModel.vhd", "topModel/topModel_tb.vhd"}, "topModel_tb");
}

float e2eFloatOfBits(const std::string& bits) {
  const std::uint32_t word = static_cast<std::uint32_t>(std::stoul(bits, nullptr, 2));
  float value;
  std::memcpy(&value, &word, sizeof value);
  return value;
}

// Without subnormals the unit reads subnormal operands as zeros and gives
// a zero of its sign for a result below the smallest normal.
float e2eFlushed(float x) { return std::fpclassify(x) == FP_SUBNORMAL ? std::copysign(0.0f, x) : x; }

bool e2eSameFloat(float expected, float got) {
  if (std::isnan(expected)) return std::isnan(got);
  return std::memcmp(&expected, &got, sizeof expected) == 0;
}

class ArithforgeEndToEnd : public arithforge_flow_test::ClassicFlowTest {};

// The README's run section: the program's command and the three GHDL
// commands, run as written in a directory of their own.
TEST_F(ArithforgeEndToEnd, ReadmeRunSection) {
  ARITHFORGE_REQUIRE_GHDL("the README's run section");
  const std::string readme = readWholeFile(ostrel_test::readmePath());
  const std::size_t begin = readme.find("<!-- arithforge run: begin -->");
  const std::size_t end = readme.find("<!-- arithforge run: end -->");
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  std::vector<std::vector<std::string>> commands;
  std::istringstream block(readme.substr(begin, end - begin));
  for (std::string text; std::getline(block, text);) {
    if (text.rfind("    ", 0) != 0) continue;
    std::istringstream words(text);
    std::vector<std::string> command;
    for (std::string word; words >> word;) command.push_back(word);
    commands.push_back(command);
  }
  ASSERT_EQ(commands.size(), 4u);
  ASSERT_EQ(commands[0][0], "arithforge");
  for (std::size_t k = 1; k < 4; ++k) ASSERT_EQ(commands[k][0], "ghdl");
  // The FPAdd 8 23 bench with random and special-value vectors.
  const std::vector<std::string>& generate = commands[0];
  ASSERT_GE(generate.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(generate.end() - 3, generate.end()),
            (std::vector<std::string>{"FPAdd", "8", "23"}));
  EXPECT_NE(std::find(generate.begin(), generate.end(), "-randomTests"), generate.end());
  EXPECT_NE(std::find(generate.begin(), generate.end(), "-specialCaseTests"), generate.end());

  Generated g = e2eGenerateIn(m_directory, std::vector<std::string>(generate.begin() + 1, generate.end()));
  ASSERT_EQ(g.program.status, 0) << g.program.out;
  for (const char* file : {"topModel.vhd", "topModel_tb.vhd", "topModel_xIn.stm", "topModel_xOut.stm"})
    EXPECT_TRUE(fs::exists(m_directory / "topModel" / file)) << file;
  ASSERT_GT(g.testCases, 0);
  ASSERT_GE(g.latency, 1);
  // Two inputs of 32 bits; faithful by default: two alternatives.
  e2eCheckFileLayout(g, 2, 32, 2, true);

  ProgramRun last;
  for (std::size_t k = 1; k < 4; ++k) {
    last = runCommand(commands[k], m_directory);
    ASSERT_EQ(last.status, 0) << commands[k][1] << "\n" << last.out << last.err;
  }
  const std::string printed = last.out + last.err;
  const auto verdict = benchVerdict(printed);
  ASSERT_TRUE(verdict.has_value()) << printed;
  EXPECT_EQ(std::stol(verdict->first), g.testCases);
  EXPECT_EQ(verdict->second, "0");

  // One flipped bit of the responses fails the bench: a data bit of the
  // one value of a line whose alternatives agree, and a channel bit.
  const std::string original = readWholeFile(g.responses.string());
  std::size_t line = static_cast<std::size_t>(g.latency);
  while (line < g.out.size() && g.out[line][2] != g.out[line][3]) ++line;
  ASSERT_LT(line, g.out.size());
  struct Corruption {
    const char* what;
    std::size_t field;
  };
  for (const Corruption& c : {Corruption{"value", 2}, Corruption{"channel", 1}}) {
    SCOPED_TRACE(c.what);
    std::vector<FileLine> lines = g.out;
    std::string& field = lines[line][c.field];
    field[field.size() - 1] = field.back() == '0' ? '1' : '0';
    if (c.field == 2) lines[line][3] = field;  // both alternatives carry the flipped bit
    std::ofstream rewrite(g.responses, std::ios::trunc);
    for (const FileLine& l : lines) {
      for (const std::string& f : l) rewrite << ' ' << f << ' ';
      rewrite << '\n';
    }
    rewrite.close();
    const ProgramRun failed = runCommand(commands[3], m_directory);
    EXPECT_NE(failed.status, 0);
    const std::string text = failed.out + failed.err;
    const auto failedVerdict = benchVerdict(text);
    ASSERT_TRUE(failedVerdict.has_value()) << text;
    EXPECT_NE(failedVerdict->second, "0");
  }
  std::ofstream(g.responses, std::ios::trunc | std::ios::binary) << original;
}

// More runs, each generated and simulated the same way, with the checks
// their options call for.
TEST_F(ArithforgeEndToEnd, RunsThroughGhdl) {
  ARITHFORGE_REQUIRE_GHDL("the generated benches");
  enum class Reference { None, Sum, FusedMultiplyAdd };
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::size_t inputs, width, alternatives;
    bool validAndChannel;
    Reference reference;
  };
  const std::vector<Row> rows = {
      {"correct rounding",
       {"-correctRounding", "-testbench", "400", "-randomTests", "-specialCaseTests", "FPAdd", "8", "23"},
       2, 32, 1, true, Reference::Sum},
      {"subnormals", {"-subnormals", "1", "-testbench", "300", "-randomTests", "FPAdd", "5", "10"}, 2, 16, 2, true,
       Reference::None},
      {"exhaustive", {"-testbench", "10", "-exhaustiveTests", "FPAdd", "3", "2"}, 2, 6, 2, true, Reference::None},
      {"special and hand vectors of FPSub",
       {"-testbench", "20", "-specialCaseTests", "-handTesting", "FPSub", "11", "52"}, 2, 64, 2, true,
       Reference::None},
      // The expert adder is correctly rounded in every form: one value.
      {"dual path", {"-testbench", "300", "-randomTests", "FPAddExpert", "8", "23", "0", "1", "0"}, 2, 32, 1, true,
       Reference::None},
      {"fused multiply-add",
       {"-correctRounding", "-testbench", "300", "-randomTests", "-specialCaseTests", "FPMultAdd", "8", "23"}, 3, 32,
       1, true, Reference::FusedMultiplyAdd},
      {"combinational", {"-pipelining", "0", "-testbench", "200", "-randomTests", "FPAdd", "8", "23"}, 2, 32, 2, true,
       Reference::None},
      {"100 MHz", {"-frequency", "100", "-testbench", "200", "-randomTests", "FPAdd", "8", "23"}, 2, 32, 2, true,
       Reference::None},
      {"400 MHz", {"-frequency", "400", "-testbench", "200", "-randomTests", "FPAdd", "8", "23"}, 2, 32, 2, true,
       Reference::None},
      {"no valid and channel", {"-noChanValid", "-testbench", "200", "-randomTests", "FPAdd", "8", "23"}, 2, 32, 2,
       false, Reference::None},
      {"wrapper", {"-wrapper", "-testbench", "200", "-randomTests", "FPAdd", "8", "23"}, 2, 32, 2, true,
       Reference::None},
  };
  std::map<std::string, int> latencies;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path dir = m_directory / ("run" + std::to_string(latencies.size()));
    fs::create_directory(dir);
    Generated g = e2eGenerateIn(dir, row.args);
    ASSERT_EQ(g.program.status, 0) << g.program.out;
    ASSERT_GT(g.testCases, 0);
    latencies[row.name] = g.latency;
    e2eCheckFileLayout(g, row.inputs, row.width, row.alternatives, row.validAndChannel);
    const mqx::testing::GhdlRun run = simulate(dir);
    EXPECT_TRUE(run.passed()) << run.describe();
    EXPECT_EQ(run.checked, g.testCases);

    if (row.reference != Reference::None) {
      // Correct rounding: the one value is the machine's result.
      const std::size_t l = static_cast<std::size_t>(g.latency);
      for (std::size_t k = 0; k < static_cast<std::size_t>(g.testCases); ++k) {
        const FileLine& s = g.in[k];
        const float a = e2eFlushed(e2eFloatOfBits(s[2])), b = e2eFlushed(e2eFloatOfBits(s[3]));
        const float exact = row.reference == Reference::Sum ? a + b : std::fmaf(a, b, e2eFlushed(e2eFloatOfBits(s[4])));
        const float got = e2eFloatOfBits(g.out[l + k][2]);
        EXPECT_TRUE(e2eSameFloat(e2eFlushed(exact), got)) << "vector " << k << ": " << s[2] << " " << s[3];
      }
    }
  }
  EXPECT_EQ(latencies["combinational"], 0);
  EXPECT_NE(latencies["100 MHz"], latencies["400 MHz"]);
}

// The same command twice gives byte-identical files.
TEST_F(ArithforgeEndToEnd, RepeatableFiles) {
  const std::vector<std::string> args = {"-testbench", "300", "-randomTests", "-specialCaseTests", "FPAdd", "8", "23"};
  for (const char* dir : {"first", "second"}) {
    fs::create_directory(m_directory / dir);
    ASSERT_EQ(runProgram(args, m_directory / dir).status, 0);
  }
  for (const char* file : {"topModel.vhd", "topModel_tb.vhd", "topModel_xIn.stm", "topModel_xOut.stm"}) {
    const std::string first = readWholeFile((m_directory / "first" / "topModel" / file).string());
    EXPECT_FALSE(first.empty()) << file;
    EXPECT_EQ(first, readWholeFile((m_directory / "second" / "topModel" / file).string())) << file;
  }
}

// Files the generated bench cannot read are refused with -testbench before
// anything is written: hexadecimal or signed fields ("-testOutputType" 1
// or 2) and integer stimuli ("-intStimuli"); the bench reads bit strings.
TEST_F(ArithforgeEndToEnd, FilesTheBenchCannotReadAreRefused) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
      {{"-testOutputType", "1"},
       "    Option '-testOutputType' 1 cannot be combined with -testbench: the generated test bench reads stimulus "
       "and response files of bit strings only (-testOutputType 0, the default)"},
      {{"-testOutputType", "2"},
       "    Option '-testOutputType' 2 cannot be combined with -testbench: the generated test bench reads stimulus "
       "and response files of bit strings only (-testOutputType 0, the default)"},
      {{"-intStimuli"},
       "    Option '-intStimuli' cannot be combined with -testbench: the generated test bench reads stimulus and "
       "response files of bit strings only (-base2stimuli, the default)"},
  };
  for (const auto& [options, message] : rows) {
    SCOPED_TRACE(options.front());
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-testbench", "50", "-randomTests", "FPAdd", "8", "23"});
    const arithforge_flow_test::ProgramRun run = runProgram(args, m_directory);
    EXPECT_EQ(run.status, 255);
    const std::vector<std::string> lines = arithforge_flow_test::textLines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), message);
    EXPECT_TRUE(fs::is_empty(m_directory)) << run.out;
  }
  // Without a test bench the options are taken.
  EXPECT_EQ(runProgram({"-testOutputType", "1", "-intStimuli", "-noFileGenerate", "FPAdd", "8", "23"}, m_directory).status,
            0);
}

} // namespace
