// Stimulus and response files: the seven kinds of line, written by hand
// here from the file layout, and the opening of the files.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "arithforge_test_support.h"
#include "cmd_tools/stimulus_files.h"
#include "cmd_tools/stimulus_generators.h"

namespace {

using arithforge_test::heapValue;
using arithforge_test::streamText;

// The two numbers of "<head>i = <n>\no = <m>\n", when the text is exactly
// that with decimal numbers.
std::optional<std::pair<std::string, std::string>> stimulusFileNumbers(const std::string& text,
                                                                     const std::string& head) {
  if (text.compare(0, head.size(), head) != 0) return std::nullopt;
  std::size_t at = head.size();
  std::string numbers[2];
  for (int k = 0; k < 2; ++k) {
    const std::string label = k == 0 ? "i = " : "o = ";
    if (text.compare(at, label.size(), label) != 0) return std::nullopt;
    at += label.size();
    const std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == start || at >= text.size() || text[at] != '\n') return std::nullopt;
    numbers[k] = text.substr(start, at - start);
    ++at;
  }
  if (at != text.size()) return std::nullopt;
  return std::make_pair(numbers[0], numbers[1]);
}

// Two IEEE (3,2) inputs and a signed fixed (4,1) input; an IEEE (3,2)
// output and an unsigned fixed (5,2) output.
class ArithforgeLineKinds : public ::testing::Test {
protected:
  ArithforgeLineKinds() {
    inputs = {ports.ieee("a", 3, 2), ports.ieee("b", 3, 2), ports.fixed("c", 4, 1, true)};
    outputs = {ports.ieee("q", 3, 2), ports.fixed("r", 5, 2, false)};
  }
  ~ArithforgeLineKinds() override {
    for (auto& list : owned) freeValues(list);
  }
  // A list of values that the fixture frees.
  std::vector<NumValue>& values(std::initializer_list<double> xs) {
    owned.emplace_back();
    for (double x : xs) owned.back().push_back(heapValue(x, 60));
    return owned.back();
  }

  arithforge_test::Ports ports;
  PortSpecList inputs, outputs;
  std::vector<std::vector<NumValue>> owned;
};

// Kind 1: [valid] [channel], the inputs, the enable field only with the
// enable option; in the three text forms.
TEST_F(ArithforgeLineKinds, StimulusLine) {
  const std::vector<NumValue>& in = values({1.5, -0.25, -2.5});
  struct Row {
    bool noChanValid, enable;
    int type;
    const char* text;
  };
  const Row rows[] = {
      {false, false, 0, " 1  00000101  001110  100100  1011 \n"},
      {false, true, 0, " 1  00000101  001110  100100  1011  1 \n"},
      {true, false, 0, " 001110  100100  1011 \n"},
      {true, true, 0, " 001110  100100  1011  1 \n"},
      {false, false, 1, " 00000001  00000005  16  44  13 \n"},
      {false, true, 2, " 1  5  14  36  11  1 \n"},
  };
  for (const Row& row : rows) {
    TestingOptions t;
    t.noChanValid = row.noChanValid;
    t.enable = row.enable;
    t.testOutputType = row.type;
    EXPECT_EQ(streamText([&](std::FILE* f) { printToStimuliFileV(f, in, inputs, 1, 5, t, 1); }), row.text);
  }
}

// Kind 2: every value of each output's list, IEEE values fitted first
// (20 overflows to infinity), fixed-point values saturated (10 to 7.75),
// a don't-care as '-' characters; lists of one, two and six values.
TEST_F(ArithforgeLineKinds, ResponseLine) {
  TestingOptions t;
  std::vector<std::vector<NumValue>> one = {values({3.0}), values({2.75})};
  EXPECT_EQ(streamText([&](std::FILE* f) { printToStimuliFileVV(f, one, outputs, 3, 1, t); }),
            " 1  00000011  010010  01011 \n");
  std::vector<std::vector<NumValue>> two = {values({3.0, 3.5}), values({2.75, 3.0})};
  EXPECT_EQ(streamText([&](std::FILE* f) { printToStimuliFileVV(f, two, outputs, 3, 1, t); }),
            " 1  00000011  010010  010011  01011  01100 \n");
  std::vector<std::vector<NumValue>> six = {values({3.0, 3.5, 2.5, 4.0, 20.0, -0.0}),
                                            values({10.0, 0.25, 1.0, 2.0, 3.0, 0.0})};
  six[1][5].flag = 1;
  EXPECT_EQ(streamText([&](std::FILE* f) { printToStimuliFileVV(f, six, outputs, 255, 0, t); }),
            " 0  11111111  010010  010011  010001  010100  011100  100000"
            "  11111  00001  00100  01000  01100  ----- \n");
  t.noChanValid = true;
  t.testOutputType = 2;
  EXPECT_EQ(streamText([&](std::FILE* f) { printToStimuliFileVV(f, two, outputs, 3, 1, t); }),
            " 18  19  11  12 \n");
}

// Kind 3: one line per output file with that output's record; a don't-care
// packed as zero; FPLib outputs with their exception bits; fixed-point
// values saturated as in kind 2 (an infinite result, the inverse square
// root of 0, is the largest value, as the core gives it).
TEST_F(ArithforgeLineKinds, PerOutputResponseLines) {
  TestingOptions t;
  std::vector<std::vector<NumValue>> lists = {values({3.0}), values({2.0, 9.0})};
  lists[1][0].flag = 1;
  StimulusRecord first(1, 7, {}, -1, false), second(0, 2, {}, -1, false);
  std::vector<std::FILE*> streams;
  char* buffers[2] = {nullptr, nullptr};
  std::size_t lengths[2] = {0, 0};
  for (int k = 0; k < 2; ++k) streams.push_back(open_memstream(&buffers[k], &lengths[k]));
  printToOutputFilesVV(streams, lists, outputs, {&first, &second}, t);
  for (std::FILE* f : streams) std::fclose(f);
  EXPECT_EQ(std::string(buffers[0], lengths[0]), " 1  00000111  010010 \n");
  EXPECT_EQ(std::string(buffers[1], lengths[1]), " 0  00000010  -----  11111 \n");
  for (char* b : buffers) std::free(b);

  const PortSpecList libOutput = {ports.fplib("l", 3, 2)};
  std::vector<std::vector<NumValue>> libList = {values({3.0, -std::numeric_limits<double>::infinity()})};
  StimulusRecord record(1, 0, {}, -1, false);
  const std::string text = streamText([&](std::FILE* f) {
    printToOutputFilesVV({f}, libList, libOutput, {&record}, t);
  });
  EXPECT_EQ(text, " 1  00000000  01010010  10111100 \n");

  std::vector<std::vector<NumValue>> infinite = {values({3.0}), values({std::numeric_limits<double>::infinity()})};
  std::vector<std::FILE*> both;
  for (int k = 0; k < 2; ++k) both.push_back(open_memstream(&buffers[k], &lengths[k]));
  printToOutputFilesVV(both, infinite, outputs, {&first, &second}, t);
  for (std::FILE* f : both) std::fclose(f);
  EXPECT_EQ(std::string(buffers[1], lengths[1]), " 0  00000010  11111 \n");
  for (char* b : buffers) std::free(b);
  const std::string kind2 =
      streamText([&](std::FILE* f) { printToStimuliFileVV(f, infinite, outputs, 2, 0, t); });
  EXPECT_NE(kind2.find("  11111 \n"), std::string::npos) << kind2;
}

// Kind 4: the stimulus writer with the output ports, value i in port
// i modulo the number of ports.
TEST_F(ArithforgeLineKinds, OneValueResponseLine) {
  TestingOptions t;
  EXPECT_EQ(streamText([&](std::FILE* f) { printToStimuliFileV(f, values({3.0, 2.75}), outputs, 1, 3, t, 1); }),
            " 1  00000011  010010  01011 \n");
  EXPECT_EQ(streamText([&](std::FILE* f) {
              printToStimuliFileV(f, values({3.0, 2.75, 3.5, 3.0}), outputs, 1, 3, t, 1);
            }),
            " 1  00000011  010010  01011  010011  01100 \n");
}

// Kind 5: valid 1, the channel, lower then upper per output; a bound of u
// >= 1 repeats the pair floor(u) times. The numbers are freed.
TEST_F(ArithforgeLineKinds, BoundsLine) {
  vorsk::FloatingPoint format(3, 2);
  struct Row {
    float bound;
    bool noChanValid;
    const char* text;
  };
  const Row rows[] = {{1.0f, false, " 1  00001001  010010  010011 \n"},
                      {0.5f, false, " 1  00001001  010010  010011 \n"},
                      {2.5f, true, " 010010  010011  010010  010011 \n"}};
  for (const Row& row : rows) {
    TestingOptions t;
    t.errors = {row.bound};
    t.noChanValid = row.noChanValid;
    std::vector<NumValue> lower = {heapValue(3.0, 3)}, upper = {heapValue(3.5, 3)};
    EXPECT_EQ(streamText([&](std::FILE* f) { printBoundsLine(f, lower, upper, {&format}, 9, t); }), row.text);
    EXPECT_EQ(lower[0].fp, nullptr);
    EXPECT_EQ(upper[0].fp, nullptr);
  }
}

// Kind 6: valid 0, channel 0, per output one don't-care field below a bound
// of 1, else 2 * floor(bound).
TEST_F(ArithforgeLineKinds, PipelineFillLines) {
  TestingOptions t;
  t.errors = {0.5f, 2.5f};
  EXPECT_EQ(streamText([&](std::FILE* f) { initialOutputPipelineFill(f, outputs, 2, t); }),
            " 0  00000000  ------  -----  -----  -----  ----- \n"
            " 0  00000000  ------  -----  -----  -----  ----- \n");
  t.errors = {1.0f};  // the second output copies the first bound
  t.noChanValid = true;
  EXPECT_EQ(streamText([&](std::FILE* f) { initialOutputPipelineFill(f, outputs, 1, t); }),
            " ------  ------  -----  ----- \n");
  EXPECT_EQ(streamText([&](std::FILE* f) { initialOutputPipelineFill(f, outputs, 0, t); }), "");
}

TEST_F(ArithforgeLineKinds, PortsOfAnotherTypeAreReported) {
  TestingOptions t;
  const PortSpecList odd = {PortSpec("z", nullptr)};
  std::vector<NumValue>& one = values({1.0});
  EXPECT_THROW(streamText([&](std::FILE* f) { printToStimuliFileV(f, one, odd, 1, 0, t, 1); }), TestVectorError);
  std::vector<std::vector<NumValue>> lists = {values({1.0})};
  try {
    streamText([&](std::FILE* f) { printToStimuliFileVV(f, lists, odd, 0, 1, t); });
    FAIL() << "no exception";
  } catch (const TestVectorError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Problem in test-bench", 0), 0u);
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const PortSpecList libOutput = {ports.fplib("l", 3, 2)};
  EXPECT_EXIT(streamText([&](std::FILE* f) { printToStimuliFileVV(f, lists, libOutput, 0, 1, t); }),
              ::testing::ExitedWithCode(100), "Code should be unreachable");
}

class ArithforgeStimulusFiles : public arithforge_test::WorkingDirectoryTest {};

// The pair form creates the directory and reports it, prints the paths and
// the stream numbers; a second run finds the directory and truncates the
// files.
TEST_F(ArithforgeStimulusFiles, PairForm) {
  for (int run = 0; run < 2; ++run) {
    std::FILE *in = nullptr, *out = nullptr;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    openStimultiFiles(in, out, "unitA");
    const std::string printed = ::testing::internal::GetCapturedStdout();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(errors, run == 0 ? "Directory Created: ./unitA/unitA_xIn.stm\n" : "");
    const auto m = stimulusFileNumbers(printed,
                                       "input  file = ./unitA/unitA_xIn.stm\n"
                                       "output file = ./unitA/unitA_xOut.stm\n");
    ASSERT_TRUE(m.has_value()) << printed;
    EXPECT_NE(std::stoi(m->first), 0);
    EXPECT_NE(std::stoi(m->second), 0);
    EXPECT_NE(m->first, m->second);
    if (run == 0) {
      std::fputs("first run\n", in);
      std::fputs("first run\n", out);
    }
    std::fclose(in);
    std::fclose(out);
    const auto size = std::filesystem::file_size("unitA/unitA_xIn.stm");
    EXPECT_EQ(size, run == 0 ? 10u : 0u);
    EXPECT_EQ(std::filesystem::file_size("unitA/unitA_xOut.stm"), size);
  }
}

// The per-output form opens one response file per latency entry, creates
// nothing and prints nothing; without the directory it is refused naming
// the file and the reason.
TEST_F(ArithforgeStimulusFiles, PerOutputForm) {
  std::filesystem::create_directory("unitB");
  TestingOptions t;
  t.outLatency = {3, 0};
  std::FILE* in = nullptr;
  std::vector<std::FILE*> outs;
  ::testing::internal::CaptureStdout();
  openStimultiFiles(in, outs, "unitB", t);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(outs.size(), 2u);
  std::fclose(in);
  for (std::FILE* f : outs) std::fclose(f);
  EXPECT_TRUE(std::filesystem::exists("unitB/unitB_xIn.stm"));
  EXPECT_TRUE(std::filesystem::exists("unitB/unitB_xOut0.stm"));
  EXPECT_TRUE(std::filesystem::exists("unitB/unitB_xOut1.stm"));
  EXPECT_FALSE(std::filesystem::exists("unitB/unitB_xOut.stm"));

  std::vector<std::FILE*> none;
  try {
    openStimultiFiles(in, none, "missing", t);
    ADD_FAILURE() << "opened files in a folder that is not there";
  } catch (const TestVectorError& e) {
    EXPECT_EQ(std::string(e.what()),
              "The test-vector file './missing/missing_xIn.stm' cannot be opened for writing (No such file or "
              "directory)");
  }
  EXPECT_EQ(in, nullptr);
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(std::filesystem::exists("missing"));
}

// A file that cannot be opened (here a folder where a file should be) is
// refused naming it and the reason; the files the call opened are closed
// and those it created removed, each said; a file that was there stays.
TEST_F(ArithforgeStimulusFiles, FilesThatCannotBeOpenedAreRefused) {
  struct Row {
    const char* folder;  // taking the place of a file
    const char* kept;    // a file there before the call, or none
    const char* refusal;
    const char* removed;
  };
  const Row rows[] = {
      {"unitC/unitC_xIn.stm", nullptr,
       "The test-vector file './unitC/unitC_xIn.stm' cannot be opened for writing (Is a directory)",
       "Removed ./unitC/unitC_xOut.stm, which this run wrote\n"},
      {"unitC/unitC_xOut.stm", nullptr,
       "The test-vector file './unitC/unitC_xOut.stm' cannot be opened for writing (Is a directory)",
       "Removed ./unitC/unitC_xIn.stm, which this run wrote\n"},
      {"unitC/unitC_xOut.stm", "unitC/unitC_xIn.stm",
       "The test-vector file './unitC/unitC_xOut.stm' cannot be opened for writing (Is a directory)", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.folder);
    std::filesystem::remove_all("unitC");
    std::filesystem::create_directories(row.folder);
    if (row.kept) std::ofstream(row.kept) << "mine\n";
    std::FILE* in = nullptr;
    std::FILE* out = nullptr;
    ::testing::internal::CaptureStdout();
    try {
      openStimultiFiles(in, out, "unitC");
      ADD_FAILURE() << "opened a folder for writing";
    } catch (const TestVectorError& e) {
      EXPECT_EQ(std::string(e.what()), row.refusal);
    }
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(in, nullptr);
    EXPECT_EQ(out, nullptr);
    EXPECT_NE(printed.find(row.removed), std::string::npos) << printed;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("unitC"))
      left.push_back(entry.path().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected{row.folder};
    if (row.kept) expected.push_back(row.kept);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
  }
}

// Names that would leave the current directory are refused before
// anything is created.
TEST_F(ArithforgeStimulusFiles, UnitNamesStayInTheCurrentDirectory) {
  for (const char* name : {"", ".", "..", "a/b", "/tmp/x", "../up"}) {
    std::FILE *in = nullptr, *out = nullptr;
    EXPECT_THROW(openStimultiFiles(in, out, name), TestVectorError) << name;
    EXPECT_EQ(in, nullptr);
  }
  EXPECT_TRUE(std::filesystem::is_empty("."));
  EXPECT_NO_THROW(checkUnitName("unit.v2"));
}

} // namespace
