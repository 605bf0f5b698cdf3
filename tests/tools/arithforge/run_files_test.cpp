// The files a run leaves in its folders: the design-kit flow without a test
// bench writes the core and its design only, no run leaves an empty
// folder, and a run that writes the model's folder replaces the outputs an
// earlier run left there, never a file the generator did not write.

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "classic_flow_test_support.h"
#include "cmd_tools/run_outputs.h"
#include "util/created_files.h"

namespace {

namespace fs = std::filesystem;
using arithforge_flow_test::ProgramRun;
using arithforge_flow_test::runProgram;

class ArithforgeRunFiles : public arithforge_flow_test::ClassicFlowTest {
protected:
  std::set<std::string> left() const {
    std::set<std::string> names;
    for (const std::string& name : filesLeft()) names.insert(name);
    return names;
  }
  // Runs the command line, which must succeed.
  std::string run(const std::vector<std::string>& args) {
    const ProgramRun r = runProgram(args, m_directory);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return r.out;
  }
  // A file a user keeps in the folder, or one standing for a file of a
  // kind the run does not write: it must stay or go as the rule says.
  void put(const std::string& name, const std::string& text = "kept\n") {
    fs::create_directories((m_directory / name).parent_path());
    std::ofstream(m_directory / name) << text;
  }
};

// The design-kit flow without -testbench once wrote a bench and vectors of
// one invalid record, which the bench then failed on, and an empty folder
// topModel/topModel: now the core and its design only, as the classic flow
// writes only the core.
TEST_F(ArithforgeRunFiles, KitFlowWithoutTestBenchWritesTheCoreAndItsDesign) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-vorsk", "FPAdd", "7", "29"},
                                               std::vector<std::string>{"-vorsk", "FPSqrt", "5", "10"}}) {
    SCOPED_TRACE(args[1]);
    const std::string out = run(args);
    EXPECT_NE(out.find("The pipeline depth of the block is "), std::string::npos) << out;
    EXPECT_NE(out.find("Should have generated 0 tests \n"), std::string::npos) << out;
    EXPECT_EQ(out.find("input  file ="), std::string::npos) << out;
    EXPECT_EQ(left(), (std::set<std::string>{"somefile.xml", "topModel", "topModel/topModel.vhd",
                                             "topModel/topModel_component.tcl"}));
    fs::remove_all(m_directory / "topModel");
    fs::remove(m_directory / "somefile.xml");
  }
  // The classic flow, for comparison: the core alone, in the working folder.
  run({"FPAdd", "7", "29"});
  EXPECT_EQ(left(), std::set<std::string>{"topModel.vhd"});
}

// With a test bench the generation layer's stimulus folder topModel/topModel
// (the vectors go beside the bench) is not left behind empty; one that was
// there before the run stays, empty or not.
TEST_F(ArithforgeRunFiles, KitFlowLeavesNoEmptyFolder) {
  const std::vector<std::string> args = {"-vorsk", "-testbench", "10", "-randomTests", "FPAdd", "5", "10"};
  const std::set<std::string> written = {"somefile.xml",
                                         "topModel",
                                         "topModel/topModel.vhd",
                                         "topModel/topModel_component.tcl",
                                         "topModel/topModel_tb.vhd",
                                         "topModel/topModel_xIn.stm",
                                         "topModel/topModel_xOut.stm"};
  run(args);
  EXPECT_EQ(left(), written);
  fs::create_directory(m_directory / "topModel" / "topModel");
  run(args);
  std::set<std::string> withFolder = written;
  withFolder.insert("topModel/topModel");
  EXPECT_EQ(left(), withFolder);
  put("topModel/topModel/mine.txt");
  run(args);
  withFolder.insert("topModel/topModel/mine.txt");
  EXPECT_EQ(left(), withFolder);
}

// The names the rule replaces: the generator's outputs of the model, the
// core's only when the run writes a core.
TEST(ArithforgeGeneratorOutputs, NamesOfTheModelsOutputs) {
  struct Row {
    const char* file;
    bool withCore, withoutCore;
  };
  const Row rows[] = {
      {"topModel.vhd", true, false},        {"topModel_component.tcl", true, false},
      {"topModel_pins.txt", true, false},   {"topModel_project.txt", true, false},
      {"topModel_tb.vhd", true, true},      {"topModel_xIn.stm", true, true},
      {"topModel_xOut.stm", true, true},    {"topModel_xOut0.stm", true, true},
      {"topModel_xOut12.stm", true, true},  {"topModel_xOut.stm.sim", false, false},
      {"topModel_xOutA.stm", false, false}, {"topModel_xOut.stm.tmp", false, false},
      {"topModelX.vhd", false, false},      {"other_tb.vhd", false, false},
      {"notes.txt", false, false},          {"topModel_xOut1.stm.bak", false, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(isGeneratorOutput("topModel", row.file, true), row.withCore) << row.file;
    EXPECT_EQ(isGeneratorOutput("topModel", row.file, false), row.withoutCore) << row.file;
  }
  EXPECT_TRUE(isGeneratorOutput("adder", "adder_xOut3.stm", false));
  EXPECT_FALSE(isGeneratorOutput("adder", "topModel_xOut3.stm", false));
}

// The replacement itself, on a folder of files left by hand: a run that
// keeps what it wrote in the folder removes the earlier outputs there that
// it left untouched, directly in the folder and as `earlier` names them;
// what it wrote again, new files, other names and files below the folder
// stay. A run that wrote nothing there, a folder without the rule and a
// run that is not kept remove nothing. A folder watched through a link to
// it is the folder it names.
TEST_F(ArithforgeRunFiles, ReplacementOfEarlierOutputsInAFolder) {
  const std::set<std::string> before = {"m",
                                        "m/topModel.vhd",
                                        "m/topModel_tb.vhd",
                                        "m/topModel_xOut0.stm",
                                        "m/topModel_xOut.stm.sim",
                                        "m/notes.txt",
                                        "m/sub",
                                        "m/sub/topModel_tb.vhd"};
  struct Row {
    const char* name;
    bool rule, core, writes, kept;
    std::set<std::string> left;
    // "m" is a link to the folder "target", which holds the files.
    bool linked = false;
  };
  const std::set<std::string> written = {"m/topModel_xOut.stm"};
  auto with = [](std::set<std::string> a, const std::set<std::string>& b) {
    a.insert(b.begin(), b.end());
    return a;
  };
  const std::vector<Row> rows = {
      {"a kept run with its core", true, true, true, true,
       {"m", "m/topModel.vhd", "m/topModel_xOut.stm", "m/topModel_xOut.stm.sim", "m/notes.txt", "m/sub",
        "m/sub/topModel_tb.vhd"}},
      {"a kept run without a core", true, false, true, true,
       {"m", "m/topModel.vhd", "m/topModel_xOut.stm", "m/topModel_xOut.stm.sim", "m/notes.txt", "m/sub",
        "m/sub/topModel_tb.vhd"}},
      {"a kept run that wrote nothing there", true, true, false, true, before},
      {"a folder without the rule", false, true, true, true, with(before, written)},
      {"a run not kept", true, false, true, false, before},
      {"a kept run with its core, the folder a link to a folder", true, true, true, true,
       {"m", "m/topModel.vhd", "m/topModel_xOut.stm", "m/topModel_xOut.stm.sim", "m/notes.txt", "m/sub",
        "m/sub/topModel_tb.vhd"},
       true},
  };
  // The names left below "target" for the names below "m".
  auto inTarget = [](const std::set<std::string>& names) {
    std::set<std::string> moved{"m", "target"};
    for (const std::string& name : names)
      if (name != "m") moved.insert("target" + name.substr(1));
    return moved;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(m_directory / "m");
    fs::remove_all(m_directory / "target");
    for (const std::string& name : before)
      if (name != "m" && name != "m/sub") put(row.linked ? "target" + name.substr(1) : name);
    if (row.linked) fs::create_directory_symlink("target", m_directory / "m");
    {
      RunOutputs outputs;
      outputs.watch("m");
      const bool core = row.core;
      if (row.rule)
        outputs.replaceEarlier("m",
                               [core](const std::string& name) { return isGeneratorOutput("topModel", name, core); });
      if (row.writes) {
        // The core written again (another size), a new response file, both
        // through the writer the generator uses, which notes what the run
        // creates.
        if (row.core) {
          ASSERT_FALSE(util::files::writeWholeFile((m_directory / "m/topModel.vhd").string(),
                                                   "a new core of another size\n"));
        }
        ASSERT_FALSE(util::files::writeWholeFile((m_directory / "m/topModel_xOut.stm").string(), "1\n"));
      }
      if (row.kept) {
        EXPECT_FALSE(outputs.keep());
      }
    }
    EXPECT_EQ(left(), row.linked ? inTarget(row.left) : row.left);
    if (row.kept && row.writes && row.core) {
      EXPECT_EQ(arithforge_flow_test::readWholeFile((m_directory / "m/topModel.vhd").string()),
                "a new core of another size\n");
    }
  }
}

// Files of an earlier run once stayed beside the new ones (an earlier
// bench beside a core built without one, per-output response files beside
// the single one): a run that writes the model's folder removes the
// outputs of the model it did not write again. The user's files, the
// simulated outputs and the outputs of another model stay.
TEST_F(ArithforgeRunFiles, EarlierOutputsAreReplaced) {
  const std::set<std::string> kept = {"topModel/notes.txt", "topModel/topModel_xOut.stm.sim", "topModel/other_tb.vhd"};
  auto withKept = [&](std::set<std::string> names) {
    names.insert(kept.begin(), kept.end());
    names.insert("topModel");
    return names;
  };
  for (const std::string& name : kept) put(name);

  // Split outputs, then one response file.
  run({"-testbench", "10", "-randomTests", "-splitOutputPorts", "FPFusedAddSub", "5", "10"});
  EXPECT_EQ(left(), withKept({"topModel/topModel.vhd", "topModel/topModel_tb.vhd", "topModel/topModel_xIn.stm",
                              "topModel/topModel_xOut0.stm", "topModel/topModel_xOut1.stm"}));
  run({"-testbench", "10", "-randomTests", "FPFusedAddSub", "5", "10"});
  const std::set<std::string> classic = withKept(
      {"topModel/topModel.vhd", "topModel/topModel_tb.vhd", "topModel/topModel_xIn.stm", "topModel/topModel_xOut.stm"});
  EXPECT_EQ(left(), classic);

  // Without a file written in the folder nothing there changes: the
  // classic flow without -testbench writes ./topModel.vhd, a refused run
  // writes nothing (an evaluation, which reads its two files: in
  // silent_options_test.cpp).
  run({"FPFusedAddSub", "5", "10"});
  std::set<std::string> withFlatCore = classic;
  withFlatCore.insert("topModel.vhd");
  EXPECT_EQ(left(), withFlatCore);
  fs::remove(m_directory / "topModel.vhd");
  EXPECT_EQ(runProgram({"-testbench", "10", "FPFusedAddSub", "5", "10"}, m_directory).status, 255);
  EXPECT_EQ(left(), classic);

  // -noFileGenerate writes the bench and its vectors but no core: the
  // earlier core stays as it was.
  const std::string core = arithforge_flow_test::readWholeFile((m_directory / "topModel/topModel.vhd").string());
  run({"-noFileGenerate", "-testbench", "5", "-randomTests", "-splitOutputPorts", "FPFusedAddSub", "5", "10"});
  EXPECT_EQ(left(), withKept({"topModel/topModel.vhd", "topModel/topModel_tb.vhd", "topModel/topModel_xIn.stm",
                              "topModel/topModel_xOut0.stm", "topModel/topModel_xOut1.stm"}));
  EXPECT_EQ(arithforge_flow_test::readWholeFile((m_directory / "topModel/topModel.vhd").string()), core);

  // The design-kit flow with a bench, then without: the earlier bench and
  // vectors go, the core and its listing are the new run's.
  run({"-vorsk", "-testbench", "10", "-randomTests", "FPAdd", "5", "10"});
  EXPECT_EQ(left(), withKept({"somefile.xml", "topModel/topModel.vhd", "topModel/topModel_component.tcl",
                              "topModel/topModel_tb.vhd", "topModel/topModel_xIn.stm", "topModel/topModel_xOut.stm"}));
  run({"-vorsk", "FPAdd", "5", "10"});
  EXPECT_EQ(left(), withKept({"somefile.xml", "topModel/topModel.vhd", "topModel/topModel_component.tcl"}));

  // The classic flow with a bench over the design-kit flow's files: its
  // core has no component listing.
  run({"-testbench", "10", "-randomTests", "FPAdd", "5", "10"});
  EXPECT_EQ(left(), withKept({"somefile.xml", "topModel/topModel.vhd", "topModel/topModel_tb.vhd",
                              "topModel/topModel_xIn.stm", "topModel/topModel_xOut.stm"}));
  for (const std::string& name : kept)
    EXPECT_EQ(arithforge_flow_test::readWholeFile((m_directory / name).string()), "kept\n") << name;
}

// A model's folder that is a link to a folder elsewhere: the run writes
// its files there, and the earlier run's outputs it did not write again go
// from there too; the link stays.
TEST_F(ArithforgeRunFiles, EarlierOutputsAreReplacedThroughALinkedModelFolder) {
  fs::create_directory(m_directory / "elsewhere");
  fs::create_directory_symlink("elsewhere", m_directory / "topModel");
  put("elsewhere/notes.txt");
  run({"-testbench", "10", "-randomTests", "-splitOutputPorts", "FPFusedAddSub", "5", "10"});
  const std::set<std::string> outputs = {"topModel", "elsewhere", "elsewhere/notes.txt", "elsewhere/topModel.vhd",
                                         "elsewhere/topModel_tb.vhd", "elsewhere/topModel_xIn.stm"};
  std::set<std::string> split = outputs;
  split.insert({"elsewhere/topModel_xOut0.stm", "elsewhere/topModel_xOut1.stm"});
  EXPECT_EQ(left(), split);
  run({"-testbench", "10", "-randomTests", "FPFusedAddSub", "5", "10"});
  std::set<std::string> single = outputs;
  single.insert("elsewhere/topModel_xOut.stm");
  EXPECT_EQ(left(), single);
  EXPECT_TRUE(fs::is_symlink(m_directory / "topModel"));
}

// A run that fails after it began to write leaves the earlier run's
// outputs as they were: the replacement happens only on success, and the
// files it wrote never took the names. (The bench's name taken by a
// folder refuses the run before it writes; a full disk while it writes:
// in failed_runs_test.cpp.)
TEST_F(ArithforgeRunFiles, AFailedRunReplacesNothing) {
  run({"-testbench", "10", "-randomTests", "-splitOutputPorts", "FPFusedAddSub", "5", "10"});
  // The bench's name is taken by a folder: writing it fails after the core
  // was written.
  fs::remove(m_directory / "topModel" / "topModel_tb.vhd");
  fs::create_directory(m_directory / "topModel" / "topModel_tb.vhd");
  const std::string core = arithforge_flow_test::readWholeFile((m_directory / "topModel/topModel.vhd").string());
  const ProgramRun failed = runProgram({"-testbench", "10", "-randomTests", "FPFusedAddSub", "5", "10"}, m_directory);
  EXPECT_EQ(failed.status, 255) << failed.out;
  EXPECT_EQ(arithforge_flow_test::readWholeFile((m_directory / "topModel/topModel.vhd").string()), core);
  EXPECT_EQ(left(), (std::set<std::string>{"topModel", "topModel/topModel.vhd", "topModel/topModel_tb.vhd",
                                           "topModel/topModel_xIn.stm", "topModel/topModel_xOut0.stm",
                                           "topModel/topModel_xOut1.stm"}))
      << failed.out;
}

} // namespace
