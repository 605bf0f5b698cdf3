// The program as a user runs it, each command line in a folder of its own:
// the runs that once ended in an internal restriction, an abort, a bench
// that could not pass, a failure reported as success or files left behind.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

#include "classic_flow_test_support.h"
#include "cmd_tools/run_outputs.h"
#include "util/created_files.h"
#include "mqx_common/testing/ghdl.h"
#include "ostrel_test_paths.h"

namespace {

namespace fs = std::filesystem;
using arithforge_flow_test::ProgramRun;
using arithforge_flow_test::runProgram;
using arithforge_flow_test::textLines;

class ArithforgeUserRuns : public arithforge_flow_test::ClassicFlowTest {
protected:
  // The run ends with status 255, its last line as given, nothing left.
  void expectRefused(const std::vector<std::string>& args, const std::string& last) {
    arithforge_flow_test::expectRefusal(args, m_directory, last);
  }
};

// The families and speed grades of the shipped device descriptions, read
// from the file's text: "Name (speed grades a, b, c)", as a refusal lists
// them.
std::string describedFamilies() {
  const std::string text = arithforge_flow_test::readWholeFile(ostrel_test::sourceDir() + "/data/devices/device.xml");
  const std::regex tag("<family name=\"([^\"]*)\">|<speed-grade name=\"([^\"]*)\">|<alternative-name>([^<]*)<");
  std::string list, grades;
  std::string family;
  auto flush = [&] {
    if (!family.empty()) list += (list.empty() ? "" : ", ") + family + " (speed grades " + grades + ")";
  };
  for (auto it = std::sregex_iterator(text.begin(), text.end(), tag); it != std::sregex_iterator(); ++it) {
    if ((*it)[1].matched) {
      flush();
      family = (*it)[1].str();
      grades.clear();
    } else {
      grades += (grades.empty() ? "" : ", ") + (*it)[(*it)[2].matched ? 2 : 3].str();
    }
  }
  flush();
  return list;
}

// -useExecuteModel with a test bench once reached an internal restriction
// of the test-vector driver and left the model's files, and without one
// changed nothing: it is refused before anything is written.
TEST_F(ArithforgeUserRuns, ExecutionModelTestIsRefused) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-useExecuteModel", "-testbench", "10", "-randomTests", "FPAdd", "8", "23"},
        std::vector<std::string>{"FPAdd", "8", "23", "-useExecuteModel"}})
    expectRefused(args, "    Option '-useExecuteModel' is refused, with or without -testbench: the test vectors are "
                        "made from the unit's bit-accurate model; a test through the execution model is not built");
}

// Speed grades and families the descriptions do not have once reached a
// restriction of the device reader (and an internal error in the kit
// flow, with its design file left): refused naming what exists. The
// usage's example families are built.
TEST_F(ArithforgeUserRuns, DevicesThatDoNotExistAreRefusedListingThoseThatDo) {
  expectRefused({"-speedgrade", "x", "FPAdd", "8", "23"},
                "    The speed grade 'x' is not one of the target family 'Helvane V': give -speedgrade with one of 1, 2, "
                "3, fast, medium or slow");
  expectRefused({"-target", "DorsaIIGX", "-speedgrade", "9", "FPAdd", "8", "23"},
                "    The speed grade '9' is not one of the target family 'Dorsa II GX': give -speedgrade with one of 2, "
                "3, 4, fast, medium or slow");
  expectRefused({"-vorsk", "-speedgrade", "x", "FPAdd", "8", "23"},
                "    The speed grade 'x' is not one of the target family 'Helvane V': give -speedgrade with one of 1, 2, "
                "3, fast, medium or slow");
  const std::string families = describedFamilies();
  EXPECT_NE(families.find("Dorsa V (speed grades "), std::string::npos) << families;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-target", "Nowhere", "FPAdd", "8", "23"},
                                               std::vector<std::string>{"-vorsk", "-target", "Nowhere", "FPAdd", "8", "23"},
                                               std::vector<std::string>{"FPAdd", "8", "23", "-target", "Nowhere"}})
    expectRefused(args, "    The target family 'Nowhere' is not in the device descriptions: give -target with one of " +
                            families + " (a name may also be written without its spaces)");
  // A family name shown escaped.
  expectRefused({"-target", "A\x1b[2J", "FPAdd", "8", "23"},
                "    The target family 'A\\x1b[2J' is not in the device descriptions: give -target with one of " +
                    families + " (a name may also be written without its spaces)");
  // The usage's examples: "-target <Device Family> e.g. DorsaV, QuorvelIVGX,
  // HelvaneIV", and the Dorsa10 of its hard floating-point operators.
  for (const char* family : {"DorsaV", "QuorvelIVGX", "HelvaneIV", "Dorsa10"}) {
    SCOPED_TRACE(family);
    const ProgramRun run = runProgram({"-target", family, "-noFileGenerate", "FPAdd", "8", "23"}, m_directory);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(std::string("    Deployment FPGA ") + family + " \n"), std::string::npos) << run.out;
  }
  // The generator's page lists the same families and speed grades.
  const std::string readme = arithforge_flow_test::readWholeFile(ostrel_test::sourceDir() + "/src/cmd_tools/README.md");
  EXPECT_NE(readme.find(families), std::string::npos) << families;
}

// Operators whose test vectors are not made, and options whose files the
// generated bench cannot read, once gave status 0 and a bench that GHDL
// stopped: refused with -testbench before anything is written.
TEST_F(ArithforgeUserRuns, BenchesThatCannotPassAreRefused) {
  const std::string noVectors =
      "' makes no test vectors, so its test bench would have no stimulus to read: build it without -testbench";
  expectRefused({"-testbench", "1000", "-randomTests", "-specialCaseTests", "FPToFP", "8", "23", "11", "52"},
                "    Operator 'FPToFP" + noVectors);
  expectRefused({"-testbench", "1000", "-randomTests", "FPToFP", "11", "52", "8", "23"},
                "    Operator 'FPToFP" + noVectors);
  expectRefused({"-testbench", "100", "-randomTests", "FPAcc", "8", "23", "-20", "40", "20"},
                "    Operator 'FPAcc" + noVectors);
  expectRefused({"-testbench", "100", "-randomTests", "-intStimuli", "FPAdd", "8", "23"},
                "    Option '-intStimuli' cannot be combined with -testbench: the generated test bench reads stimulus "
                "and response files of bit strings only (-base2stimuli, the default)");
  expectRefused({"-testbench", "100", "-randomTests", "-testOutputType", "1", "FPAdd", "8", "23"},
                "    Option '-testOutputType' 1 cannot be combined with -testbench: the generated test bench reads "
                "stimulus and response files of bit strings only (-testOutputType 0, the default)");
  // Without a test bench they build.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-noFileGenerate", "FPToFP", "8", "23", "11", "52"},
        std::vector<std::string>{"-noFileGenerate", "FPAcc", "8", "23", "-20", "40", "20"}}) {
    EXPECT_EQ(runProgram(args, m_directory).status, 0) << args[1];
  }
}

// Values once taken silently, and refusals that named neither the value
// nor what is allowed.
TEST_F(ArithforgeUserRuns, ValuesOutsideTheirRangesAreRefused) {
  const std::string bound =
      "    Option '-error' needs a bound of 0.5 (correct rounding) or from 1 to 1073741824 units in the last place, got ";
  const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
      {{"-error", "-1", "FPAdd", "8", "23"}, bound + "-1"},
      // The same in both flows.
      {{"-error", "0", "FPAdd", "8", "23"}, bound + "0"},
      {{"-vorsk", "-error", "0", "FPAdd", "8", "23"}, bound + "0"},
      {{"-genNaN", "7", "FPAdd", "8", "23"}, "    Option '-genNaN' needs a value (0 off, 1 on) from 0 to 1, got 7"},
      {{"-subnormals", "2", "FPAdd", "8", "23"}, "    Option '-subnormals' needs a value (0 off, 1 on) from 0 to 1, got 2"},
      {{"-forceRegisters", "99", "FPAdd", "8", "23"},
       "    Option '-forceRegisters' needs a value k (0 the device's latencies of hard floating-point blocks, any other "
       "those of the -hardFP...Latency options) from 0 to 7, got 99"},
      {{"-testbench", "10", "-randomTests", "-valRange", "5", "1", "FPAdd", "8", "23"},
       "    Option '-valRange' needs valMin at most valMax, got 5 and 1"},
      {{"FPDiv", "8", "23", "3"},
       "    Operator 'FPDiv' needs a version (0 polynomial, 1 with Newton-Raphson, 2 as 0 with -correctRounding) from 0 to "
       "2, got 3"},
      {{"FPAddExpert", "8", "23", "2", "0", "0"},
       "    Operator 'FPAddExpert' needs a tie-break tieBreaksToEven (1 to even, 0 away from zero) from 0 to 1, got 2"},
      {{"FPMulExpert", "8", "23", "8", "23", "8", "23", "5"},
       "    Operator 'FPMulExpert' needs a tie-break rule ieeeTieBreakRule (1 ties to even) from 0 to 1, got 5"},
      {{"FXPToFP", "32", "16", "2", "8", "23"}, "    Operator 'FXPToFP' needs a sign s (1 signed) from 0 to 1, got 2"},
      {{"FPAdd", "8", "99999999999999999999"},
       "    Operator 'FPAdd' needs a fraction width from 1 to 112, got 99999999999999999999"},
      {{"-vorsk", "FPCompare", "8", "23", "9"}, "    Operator 'FPCompare' needs a comparison type from -2 to 3, got 9"},
      {{"-vorsk", "FPDiv", "8", "23", "5"},
       "    Operator 'FPDiv' needs a version (0 polynomial, 1 with Newton-Raphson) from 0 to 1, got 5"},
      // The text the rounding mode's refusal keeps.
      {{"-roundType", "7", "FPAdd", "8", "23"}, "Rounding mode is an option in the range 0-3"},
  };
  for (const auto& [args, last] : rows) expectRefused(args, last);
}

// -evaluateAccuracy that finds failures ends with status 255: in
// accuracy_test.cpp (EvaluationCountsRecordsAndWritesNothing), with the
// files of a run.

// The design-kit flow's design file "somefile.xml" (in the working
// folder) and the model's folder are removed after a refusal or a failure
// of the run that began them; a successful run keeps them.
TEST_F(ArithforgeUserRuns, KitFlowLeavesNothingAfterAFailure) {
  // The generation fails: a file stands where the model's folder goes.
  std::ofstream(m_directory / "topModel").put('x');
  const ProgramRun failed = runProgram({"-vorsk", "-testbench", "10", "-randomTests", "FPAdd", "5", "10"}, m_directory);
  EXPECT_EQ(failed.status, 255) << failed.out;
  EXPECT_EQ(filesLeft(), std::vector<std::string>{"topModel"});
  fs::remove(m_directory / "topModel");
  const ProgramRun passed = runProgram({"-vorsk", "-testbench", "10", "-randomTests", "FPAdd", "5", "10"}, m_directory);
  EXPECT_EQ(passed.status, 0) << passed.out;
  EXPECT_TRUE(fs::is_regular_file(m_directory / "somefile.xml"));
  EXPECT_TRUE(fs::is_regular_file(m_directory / "topModel" / "topModel_xIn.stm"));
}

// A run that fails after it began to write removes what it created; the
// files it did not create stay.
TEST_F(ArithforgeUserRuns, FailedRunsRemoveWhatTheyWrote) {
  fs::create_directory(m_directory / "topModel");
  std::ofstream(m_directory / "topModel" / "notes.txt") << "mine\n";
  // The test bench's folder entry is a folder: writing the bench fails
  // after the HDL was written.
  fs::create_directory(m_directory / "topModel" / "topModel_tb.vhd");
  const ProgramRun run = runProgram({"-testbench", "10", "-randomTests", "FPAdd", "5", "10"}, m_directory);
  EXPECT_EQ(run.status, 255) << run.out;
  std::set<std::string> left;
  for (const std::string& name : filesLeft()) left.insert(name);
  EXPECT_EQ(left, (std::set<std::string>{"topModel", "topModel/notes.txt", "topModel/topModel_tb.vhd"})) << run.out;
}

// The removal itself. In a run the writers write each file under a
// temporary name beside it: nothing under the names changes until the run
// is kept. A run that is not kept removes its temporary files without a
// word and the folders it made (the newest first, a folder once it is
// empty) with a line for each; what was there before stays as it was, and
// so does what another writer (here a plain stream, as another process
// would) made, also inside a folder the run made. A kept run puts its
// files in place. A process that ends inside a run (an error service's
// exit) is cleaned up as it ends.
TEST_F(ArithforgeUserRuns, RunOutputsRemoveWhatARunMade) {
  namespace files = util::files;
  auto write = [](const std::string& path, const std::string& text) {
    std::FILE* f = files::openForWriting(path);
    ASSERT_NE(f, nullptr) << path;
    std::fputs(text.c_str(), f);
    std::fclose(f);
  };
  auto writeAll = [&] {
    ASSERT_FALSE(files::makeFolders("new/inner"));
    ASSERT_FALSE(files::makeFolders("made/empty"));
    write("new/inner/a.txt", "a\n");
    write("kept/added.txt", "added\n");
    write("kept/rewritten.txt", "rewritten, longer\n");
    write("file.xml", "<x/>\n");
  };
  fs::create_directory("kept");
  std::ofstream("kept/old.txt") << "old\n";
  std::ofstream("kept/rewritten.txt") << "old\n";
  std::string printed;
  {
    RunOutputs outputs;
    EXPECT_EQ(RunOutputs::current(), &outputs);
    writeAll();
    // Written, not yet in place.
    EXPECT_FALSE(fs::exists("file.xml"));
    EXPECT_TRUE(fs::is_regular_file("file.xml.tmp"));
    EXPECT_EQ(arithforge_flow_test::readWholeFile("kept/rewritten.txt"), "old\n");
    std::ofstream("made/theirs.txt") << "another writer's\n";
    ::testing::internal::CaptureStdout();
  }
  printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(RunOutputs::current(), nullptr);
  std::set<std::string> left;
  for (const std::string& name : filesLeft()) left.insert(name);
  EXPECT_EQ(left, (std::set<std::string>{"kept", "kept/old.txt", "kept/rewritten.txt", "made", "made/theirs.txt"}));
  EXPECT_EQ(arithforge_flow_test::readWholeFile("kept/rewritten.txt"), "old\n");
  EXPECT_EQ(printed,
            "Removed made/empty, which this run made\n"
            "Removed new/inner, which this run made\n"
            "Removed new, which this run made\n");
  fs::remove_all("made");
  {
    RunOutputs outputs;
    writeAll();
    EXPECT_FALSE(outputs.keep());
  }
  left.clear();
  for (const std::string& name : filesLeft()) left.insert(name);
  EXPECT_EQ(left, (std::set<std::string>{"file.xml", "kept", "kept/added.txt", "kept/old.txt", "kept/rewritten.txt",
                                         "made", "made/empty", "new", "new/inner", "new/inner/a.txt"}));
  EXPECT_EQ(arithforge_flow_test::readWholeFile("kept/rewritten.txt"), "rewritten, longer\n");
  EXPECT_EQ(arithforge_flow_test::readWholeFile("file.xml"), "<x/>\n");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        RunOutputs outputs;
        if (files::makeFolders("ended")) std::exit(1);
        std::exit(100);
      },
      ::testing::ExitedWithCode(100), "");
  EXPECT_FALSE(fs::exists("ended"));
}

// The progress of long work: a run into a file writes no carriage return
// and one bar line per run of vectors; the generated bench says how far it
// is every 10000 cycles.
TEST_F(ArithforgeUserRuns, ProgressIntoAFile) {
  const ProgramRun run = runProgram({"-testbench", "2500", "-randomTests", "FPAdd", "5", "10"}, m_directory);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out.find('\r'), std::string::npos);
  std::size_t bars = 0;
  for (const std::string& line : textLines(run.out)) bars += line.rfind("100% [", 0) == 0 ? 1 : 0;
  EXPECT_EQ(bars, 1u) << run.out;
  const std::string bench = arithforge_flow_test::readWholeFile((m_directory / "topModel" / "topModel_tb.vhd").string());
  EXPECT_NE(bench.find(" mod 10000 = 0 then\n"), std::string::npos);
  EXPECT_NE(bench.find(" cycles read, \" & integer'image("), std::string::npos);
}

// In GHDL the bench of a cheap unit reports its progress at 10000 cycles
// and passes.
TEST_F(ArithforgeUserRuns, BenchReportsItsProgress) {
  ARITHFORGE_REQUIRE_GHDL("the progress line of a generated bench");
  const ProgramRun run = runProgram({"-testbench", "10001", "-randomTests", "FPAbs", "3", "2"}, m_directory);
  ASSERT_EQ(run.status, 0) << run.out;
  const mqx::testing::GhdlRun ghdl =
      mqx::testing::runGhdl(m_directory.string(), {"topModel/topModel.vhd", "topModel/topModel_tb.vhd"}, "topModel_tb");
  EXPECT_TRUE(ghdl.passed()) << ghdl.describe();
  EXPECT_NE(ghdl.output.find("(report note): 10000 cycles read, 0 errors so far"), std::string::npos)
      << ghdl.describe();
  EXPECT_EQ(ghdl.output.find("20000 cycles read"), std::string::npos);
}

} // namespace
