// The room of the test-vector files: the estimate against the files a run
// really writes, and a run refused before anything is written when its
// files would not fit in the free space (a stand-in file system answers the
// free space), while runs that fit go on unchanged.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "classic_flow_test_support.h"
#include "cmd_tools/test_vector_space.h"
#include "mqx_common/netlist.h"

namespace {

using arithforge_flow_test::mainInProcess;
using arithforge_flow_test::ReadRun;
using arithforge_flow_test::readLine;
using arithforge_flow_test::runLine;

// Answers a fixed free space (or none) while it lives, for every directory
// asked about, and remembers the last directory.
class StandInFileSystem {
public:
  explicit StandInFileSystem(std::optional<std::uintmax_t> free)
      : m_previous(setFreeSpaceQuery([this, free](const std::filesystem::path& directory) {
          asked = directory;
          return free;
        })) {}
  ~StandInFileSystem() { setFreeSpaceQuery(m_previous); }
  StandInFileSystem(const StandInFileSystem&) = delete;
  StandInFileSystem& operator=(const StandInFileSystem&) = delete;

  std::filesystem::path asked;

private:
  FreeSpaceQuery m_previous;
};

class TestVectorSpace : public arithforge_flow_test::ClassicFlowTest {
protected:
  std::uintmax_t writtenBytes(const std::string& model) const {
    const std::filesystem::path dir = m_directory / model;
    return std::filesystem::file_size(dir / (model + "_xIn.stm")) + std::filesystem::file_size(dir / (model + "_xOut.stm"));
  }
};

// The estimate holds what a run writes (with its pipeline lines added) and
// stays near it: within 10% where every count and field width is fixed.
TEST_F(TestVectorSpace, TheEstimateHoldsTheFilesARunWrites) {
  struct Row {
    std::vector<std::string> args;
    double slack;  // the estimate over what was written, at most
  };
  const std::vector<Row> rows = {
      {{"-testbench", "300", "-randomTests", "-specialCaseTests", "FPAdd", "8", "23"}, 1.1},
      {{"-testbench", "200", "-randomTests", "-noChanValid", "-correctRounding", "FPSub", "5", "10"}, 1.1},
      {{"-testbench", "100", "-randomTests", "-errors", "1", "3", "-handTesting", "FPDiv", "11", "52", "0"}, 1.1},
      // The cancellation walks have a fixed length; the others end at a
      // random length and are counted at their longest.
      {{"-testbench", "20", "-cancellationTests", "FPAdd", "8", "23"}, 1.1},
      {{"-testbench", "20", "-nearZeroTests", "-nearInfinityTests", "FPAdd", "8", "23"}, 4.0},
      // With an enable a vector is written again in the cycles without one.
      {{"-testbench", "300", "-randomTests", "-specialCaseTests", "-enable", "FPAdd", "8", "23"}, 1.3},
  };
  for (const Row& row : rows) {
    std::string line;
    for (const std::string& a : row.args) line += a + " ";
    SCOPED_TRACE(line);
    // The walks' lengths come from the C library's generator: started as in
    // a fresh process of the program, whatever tests ran before in this one
    // (six short walks of the near-zero row left the estimate more than four
    // times what was written).
    std::srand(1);
    ReadRun r;
    ASSERT_EQ(runLine(r, row.args), 0) << r.printed;
    const ClassicRun& run = *r.run;
    const TestVectorFileEstimate estimate = estimateTestVectorFiles(run.inputs, run.outputs, run.testing);
    EXPECT_GT(estimate.vectors, 0u);
    const std::uintmax_t written = writtenBytes(run.settings.unitModelName);
    const std::uint64_t pipeline =
        static_cast<std::uint64_t>(run.latency) * (estimate.stimulusLineBytes + estimate.responseLineBytes);
    EXPECT_LE(written, estimate.bytes + pipeline);
    EXPECT_LE(static_cast<double>(estimate.bytes), row.slack * static_cast<double>(written));
    r.run.reset();
    for (const std::string& name : filesLeft()) std::filesystem::remove_all(m_directory / name);
  }
}

// Files that would not fit are refused before anything is built or
// written, naming the count, the estimate and the free space; the program
// prints that and ends with -1.
TEST_F(TestVectorSpace, FilesThatDoNotFitAreRefusedBeforeAnythingIsWritten) {
  const std::vector<std::string> args = {"-testbench", "100000", "-randomTests", "FPAdd", "8", "23"};
  StandInFileSystem small(std::uintmax_t{1000000});
  ReadRun r;
  try {
    runLine(r, args);
    ADD_FAILURE() << "not refused: " << r.printed;
  } catch (const TestVectorError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("The test bench of 100000 test cases needs about 16.4 MB (16400000 bytes)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("up to 100000 test vectors"), std::string::npos) << text;
    EXPECT_NE(text.find("but the file system of '.' has 1.0 MB (1000000 bytes) free"), std::string::npos) << text;
  }
  ASSERT_NE(r.run->unitModel, nullptr);
  EXPECT_FALSE(r.run->unitModel->IsMade());
  EXPECT_EQ(small.asked, std::filesystem::path("."));
  r.run.reset();
  EXPECT_TRUE(filesLeft().empty());

  std::string printed;
  EXPECT_EQ(mainInProcess(args, printed), -1);
  EXPECT_NE(printed.find("Error: The test bench of 100000 test cases needs about 16.4 MB"), std::string::npos)
      << printed;
  EXPECT_TRUE(filesLeft().empty());

  // The unit's directory, once it exists, is the one asked about.
  std::filesystem::create_directory(m_directory / "topModel");
  EXPECT_THROW(runLine(r, args), TestVectorError);
  EXPECT_EQ(small.asked, std::filesystem::path(".") / "topModel");
  EXPECT_EQ(filesLeft(), std::vector<std::string>{"topModel"});
}

// The design-kit flow estimates the same files and refuses what does not
// fit with the same message, before it writes the design or anything else.
TEST_F(TestVectorSpace, BothFlowsRefuseFilesThatDoNotFitAlike) {
  const std::vector<std::string> request = {"-testbench", "100000", "-randomTests", "FPAdd", "8", "23"};
  StandInFileSystem small(std::uintmax_t{1000000});
  auto lastLine = [](const std::string& printed) {
    const std::vector<std::string> lines = arithforge_flow_test::textLines(printed);
    return lines.empty() ? std::string() : lines.back();
  };
  std::string classic, kit;
  EXPECT_EQ(mainInProcess(request, classic), -1);
  EXPECT_TRUE(filesLeft().empty());
  std::vector<std::string> kitRequest = {"-vorsk"};
  kitRequest.insert(kitRequest.end(), request.begin(), request.end());
  EXPECT_EQ(mainInProcess(kitRequest, kit), -1);
  EXPECT_TRUE(filesLeft().empty());
  EXPECT_EQ(lastLine(kit), lastLine(classic)) << kit;
  EXPECT_EQ(lastLine(kit).rfind("Error: The test bench of 100000 test cases needs about 16.4 MB (16400000 bytes)", 0),
            0u)
      << kit;
  EXPECT_EQ(small.asked, std::filesystem::path("."));
}

// Where special cases of a fixed-point input give most of the vectors, the
// refusal names the option, the inputs and the smaller bench; so it does
// for exhaustive values.
TEST_F(TestVectorSpace, TheRefusalNamesTheOptionThatMadeTheCount) {
  StandInFileSystem small(std::uintmax_t{1000000});
  struct Row {
    std::vector<std::string> args;
    std::string advice;
  };
  const std::vector<Row> rows = {
      {{"-testbench", "500", "-randomTests", "-specialCaseTests", "FXPSqrt", "24", "12", "12"},
       "16777216 of the vectors come from -specialCaseTests, which enumerates every value of the fixed-point "
       "input(s) 'a': ask for random vectors instead (-randomTests with a -testbench count) for a smaller bench, "
       "or make room"},
      {{"-testbench", "500", "-exhaustiveTests", "FXPSqrt", "24", "12", "12"},
       "16777216 of the vectors come from -exhaustiveTests, every combination of the inputs' values: narrow it "
       "with -valRange or -expRange, ask for random vectors instead (-randomTests with a -testbench count) for a "
       "smaller bench, or make room"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[2]);
    std::string printed;
    EXPECT_EQ(mainInProcess(row.args, printed), -1);
    const std::vector<std::string> lines = arithforge_flow_test::textLines(printed);
    ASSERT_FALSE(lines.empty());
    const std::string& last = lines.back();
    EXPECT_EQ(last.rfind("Error: The test bench of 500 test cases needs about ", 0), 0u) << last;
    ASSERT_GE(last.size(), row.advice.size());
    EXPECT_EQ(last.substr(last.size() - row.advice.size()), row.advice) << last;
    EXPECT_TRUE(filesLeft().empty());
  }
}

// A run whose files fit goes on as before, however large its count: the
// largest count a disk can hold is accepted, one byte less of room refuses
// it, and where the free space cannot be found out nothing is refused.
TEST_F(TestVectorSpace, RunsThatFitAreNotLimited) {
  // Each run makes its own kit context current: one run at a time.
  {
  const ReadRun read = readLine({"-testbench", "2147483647", "-randomTests", "FPAdd", "8", "23"});
  ASSERT_FALSE(read.stop.has_value());
  const ClassicRun& run = *read.run;
  const TestVectorFileEstimate huge = estimateTestVectorFiles(run.inputs, run.outputs, run.testing);
  EXPECT_EQ(huge.vectors, 2147483647u);
  // Valid, channel and two 32-bit inputs; valid, channel and the two
  // faithful results.
  EXPECT_EQ(huge.stimulusLineBytes, 3u + 10u + 2u * 34u + 1u);
  EXPECT_EQ(huge.responseLineBytes, 3u + 10u + 2u * 34u + 1u);
  EXPECT_EQ(huge.bytes, std::uint64_t{2147483647} * 164u);
  {
    StandInFileSystem roomy(huge.bytes);
    EXPECT_NO_THROW(checkTestVectorSpace("topModel", run.inputs, run.outputs, run.testing));
  }
  {
    StandInFileSystem tight(huge.bytes - 1);
    try {
      checkTestVectorSpace("topModel", run.inputs, run.outputs, run.testing);
      ADD_FAILURE() << "not refused";
    } catch (const TestVectorError& e) {
      EXPECT_NE(std::string(e.what()).find("The test bench of 2147483647 test cases needs about 352.2 GB"),
                std::string::npos)
          << e.what();
    }
  }
  {
    StandInFileSystem unknown(std::nullopt);
    EXPECT_NO_THROW(checkTestVectorSpace("topModel", run.inputs, run.outputs, run.testing));
  }
  }
  // A count past 32 bits stays refused on the command line.
  EXPECT_EQ(readLine({"-testbench", "2147483648", "-randomTests", "FPAdd", "8", "23"}).stop, -1);

  // A small run with exactly the room it needs writes its files.
  const std::vector<std::string> args = {"-testbench", "20", "-randomTests", "-noFileGenerate", "FPAdd", "8", "23"};
  std::uint64_t needed = 0;
  {
    const ReadRun probe = readLine(args);
    needed = estimateTestVectorFiles(probe.run->inputs, probe.run->outputs, probe.run->testing).bytes;
  }
  StandInFileSystem exact(needed);
  ReadRun small;
  ASSERT_EQ(runLine(small, args), 0) << small.printed;
  std::vector<std::string> files = filesLeft();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"topModel", "topModel/topModel_tb.vhd", "topModel/topModel_xIn.stm",
                                             "topModel/topModel_xOut.stm"}));
}

TEST(TestVectorSpaceText, BytesForPeople) {
  const std::vector<std::pair<std::uint64_t, std::string>> rows = {
      {0, "0 bytes"},          {999, "999 bytes"},          {1000, "1.0 KB"},
      {16400000, "16.4 MB"},   {999960, "1.0 MB"},          {352187318108, "352.2 GB"},
      {std::uint64_t(-1), "18.4 EB"}};
  for (const auto& [bytes, text] : rows) EXPECT_EQ(describeBytes(bytes), text) << bytes;
}

} // namespace
