// The system of a generation run: the whole-system build with its file
// list, the refusal of clashing files, the external-memory package and the
// report.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "frontend_support.h"
#include "kitgen_support.h"
#include "mqx_common/frontend_utils.h"
#include "mqx_common/messages.h"
#include "mqx_common/system_build.h"
#include "mqx_common/testing/ghdl.h"

namespace frontend_system_test {

namespace fs = std::filesystem;
using frontend::Format;
using frontend::SignalScope;
using frontend::unitNamed;
using frontend::linesOf;
using frontend::captured;
using frontend::UnitModel;
using kitgen::readFile;
using kitgen::TempDir;

// A model of one register: b = a one cycle later.
std::unique_ptr<UnitModel> registerModel(const CModelOptions* options, const std::string& name) {
  // The smallest model with something to generate: one 8-bit unsigned input, one register stage,
  // one output, and so a latency of 1.
  auto model = std::make_unique<UnitModel>(options, name);
  UnitModel::Input in = model->addInput("a", {{"a", Format::fixed(8, 0, false)}}, false);
  model->addOutput("b", nullptr, nullptr, {{"b", model->delay(in.data[0], 1, "b_d")}}, false);
  return model;
}

// Gives the id alone, so tests that use it do not depend on the wording of the message. The result
// is empty when no OSRLAException is thrown.
std::string errorId(const std::function<void()>& call) {
  try {
    call();
  } catch (const OSRLAException& e) {
    return e.getId();
  }
  return std::string();
}

// Members are destroyed after the locals of a test and in reverse order, so the models go first
// and `signals` frees the registered signals last. A test can therefore return from any point, as
// a failed ASSERT does.
class MqxSystem : public ::testing::Test {
protected:
  MqxSystem() {
    options.setOutputDirectory(dir.path());
    // The flat structure puts the files straight into the directory, where the tests look for them
    // by bare name.
    options.setCreateFlatFileStructure(true);
    options.setDesignName("top");
  }
  SignalScope signals;
  TempDir dir;
  CModelOptions options{true};
};

// Four submodels cover the cases: one at level 0 with a file from before, one without units, one
// that is generated, and that one added again.
TEST_F(MqxSystem, OnlyModelsAtALevelWriteAndTheListNamesEverySource) {
  CSynth top(&options, "top");
  top.EnableGeneration(3);
  std::unique_ptr<UnitModel> old = registerModel(&options, "old");
  std::unique_ptr<UnitModel> fresh = frontend::streamModel(&options, "fresh", 2);
  // The level-0 model's file from an earlier run.
  newGeneration();
  // The level is raised just for this first run, to leave a real file behind; it drops to 0 before
  // the system is built.
  old->EnableGeneration(3);
  old->Make();
  ASSERT_TRUE(old->Generate());
  const std::string oldText = readFile(dir.file("old.vhd"));
  // Moving the file's time back by an hour makes a rewrite visible even if it writes the same
  // bytes or the file system keeps coarse times.
  fs::last_write_time(dir.file("old.vhd"), fs::file_time_type::clock::now() - std::chrono::hours(1));
  // The time is read back because the file system may have rounded the one that was set.
  const auto oldTime = fs::last_write_time(dir.file("old.vhd"));
  old->EnableGeneration(0);
  fresh->EnableGeneration(4);
  CSynth empty(&options, "empty");
  empty.EnableGeneration(3);
  top.AddSubModel(old.get());
  top.AddSubModel(&empty);
  top.AddSubModel(fresh.get());
  top.AddSubModel(fresh.get());  // once only
  EXPECT_EQ(top.GetSubModels().size(), 3u);
  // Starts a second run. The model "old" was generated in the first one, so it must not count as
  // generated in this run.
  newGeneration();
  top.GenerateWholeSystem();
  EXPECT_EQ(fs::last_write_time(dir.file("old.vhd")), oldTime) << "a level-0 model is not touched";
  EXPECT_EQ(readFile(dir.file("old.vhd")), oldText);
  // The earlier Generate() call left no pins file, so one found here would come from the system
  // build touching a level-0 model.
  EXPECT_FALSE(fs::exists(dir.file("old_pins.txt")));
  for (const char* file : {"fresh.vhd", "fresh_pins.txt", "fresh_project.txt", "top_files.txt"})
    EXPECT_TRUE(fs::exists(dir.file(file))) << file;
  EXPECT_FALSE(fs::exists(dir.file("empty.vhd"))) << "a model without units writes nothing";
  EXPECT_FALSE(fs::exists(dir.file("top.vhd")));
  EXPECT_TRUE(fresh->WasGeneratedInRun());
  EXPECT_FALSE(old->WasGeneratedInRun());
  const std::vector<std::string> list = linesOf(readFile(dir.file("top_files.txt")));
  // The level-0 model is not written but its file is still part of the design, so it is listed.
  // The order is that of AddSubModel, "empty" is skipped, and "fresh" appears once.
  EXPECT_EQ(list, (std::vector<std::string>{"old.vhd", "fresh.vhd"}));
  // The caller's writer gives the same list.
  std::FILE* file = std::tmpfile();
  // Goes through an open stream instead of a file in the output directory and must give the same
  // lines.
  mqx::writeSimulatorFileList(top, file);
  std::rewind(file);
  char buffer[256] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  EXPECT_EQ(std::string(buffer, n), "old.vhd\nfresh.vhd\n");
  // GHDL analyses the listed files in their order.
  std::vector<std::string> paths;
  for (const std::string& line : list) paths.push_back(dir.file(line));
  // The list holds bare file names, so the paths are put together first. "fresh" is the entity to
  // run; the step checked below shows that GHDL got as far as running it.
  const mqx::testing::GhdlRun run = mqx::testing::runGhdl(dir.path(), paths, "fresh");
  EXPECT_EQ(run.status, 0) << run.describe();
  EXPECT_EQ(run.step, "run") << run.describe();
  // A model that would contain itself is a restriction of the caller.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // "top" already contains "fresh", so adding it the other way round would close a loop. The call
  // ends the process with code 100, so it has to run in a child process; in the threadsafe style
  // that child executes this test again from its start.
  EXPECT_EXIT(fresh->AddSubModel(&top), ::testing::ExitedWithCode(100), "contains model");
}

TEST_F(MqxSystem, ClashingFilesAreRefusedBeforeAnythingIsWritten) {
  CSynth top(&options, "top");
  // A space and a hyphen both become an underscore, so this model and the next would both write
  // same_name.vhd.
  std::unique_ptr<UnitModel> first = registerModel(&options, "same name");
  std::unique_ptr<UnitModel> second = registerModel(&options, "same-name");
  std::unique_ptr<UnitModel> third = registerModel(&options, "third");
  // "third" clashes with nothing and comes first. If the files were compared while writing, its
  // output would already be there when the clash is found.
  for (UnitModel* m : {third.get(), first.get(), second.get()}) {
    m->EnableGeneration(3);
    top.AddSubModel(m);
  }
  EXPECT_EQ(errorId([&] { top.GenerateWholeSystem(); }), "MQX_SYSTEM_FILE_CLASH");
  EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing written";
  // Another directory for one of them resolves the clash.
  second->SetOutputDirectory(dir.file("second"));
  EXPECT_NO_THROW(top.GenerateWholeSystem());
  EXPECT_TRUE(fs::exists(dir.file("same_name.vhd")));
  EXPECT_TRUE(fs::exists(dir.file("second/same_name.vhd")));
}

// One memory belongs to the top model and one to its child, so the package has to collect records
// across the hierarchy. VHDL code then checks the constants, which shows that the package also
// analyses.
TEST_F(MqxSystem, ExternalMemoriesAreCheckedAndDescribedInAPackage) {
  CSynth top(&options, "top");
  CSynth child(&options, "child");
  top.AddSubModel(&child);
  mqx::ExternalMemoryInterface ddr;
  ddr.name = "ddr";
  ddr.identifier = "mem_b";
  ddr.busWordBytes = 8;
  ddr.memoryWordBytes = 2;
  ddr.rows = 1000;
  ddr.columns = 3;
  ddr.banks = 2;
  // The fields of a port are its name, whether it writes, its burst length and whether it has byte
  // enables, as the expected constants below show.
  ddr.ports = {{"rd", false, 16, false}, {"wr", true, 8, true}};
  mqx::ExternalMemoryInterface sram;
  sram.name = "sram";
  sram.identifier = "mem_a";
  sram.busWordBytes = 4;
  sram.memoryWordBytes = 4;
  // Columns and banks keep their defaults of 1, so the memory has 256 words and needs 8 address
  // bits.
  sram.rows = 256;
  sram.ports = {{"single", true, 1, false}};
  // Without records nothing is written.
  top.BuildExternalMemoryInterface();
  EXPECT_FALSE(fs::exists(dir.file("top_extmem_pkg.vhd")));
  top.AddExternalMemoryInterface(ddr);
  child.AddExternalMemoryInterface(sram);
  // Two memories of one identifier, two ports of one name.
  {
    CSynth other(&options, "other");
    mqx::ExternalMemoryInterface copy = sram;
    // Another name is not enough: the constants are prefixed with the identifier, and mem_a is
    // already used by the child's memory.
    copy.name = "copy";
    other.AddExternalMemoryInterface(copy);
    top.AddSubModel(&other);
    EXPECT_EQ(errorId([&] { top.BuildExternalMemoryInterface(); }), "MQX_EXTMEM_IDENTIFIER");
    CSynth alone(&options, "alone");
    mqx::ExternalMemoryInterface doubled = ddr;
    // The two ports differ in direction and burst length but would both give constants starting
    // with mem_b_rd.
    doubled.ports.push_back({"rd", true, 2, false});
    alone.AddExternalMemoryInterface(doubled);
    EXPECT_EQ(errorId([&] { alone.BuildExternalMemoryInterface(); }), "MQX_EXTMEM_PORT");
  }
  // "top" now has the clashing copy below it and can no longer build its package, so the good case
  // starts from new models with the same two records.
  CSynth top2(&options, "sys");
  CSynth child2(&options, "child2");
  top2.AddSubModel(&child2);
  top2.AddExternalMemoryInterface(ddr);
  child2.AddExternalMemoryInterface(sram);
  top2.BuildExternalMemoryInterface();
  const std::string package = readFile(dir.file("sys_extmem_pkg.vhd"));
  ASSERT_FALSE(package.empty());
  // The record of mem_b sits in the parent and was added first, so neither the hierarchy nor the
  // order of adding decides the order in the package.
  EXPECT_LT(package.find("mem_a_ADDRESS_WIDTH"), package.find("mem_b_ADDRESS_WIDTH")) << "ordered by identifier";
  // The figures computed here: 1000 x 3 x 2 words of 2 bytes in 8-byte bus
  // words are 1500 bus words, 11 address bits; 256 words of 4 bytes, 8.
  std::ofstream check(dir.file("check.vhd"));
  check << "use work.sys_extmem_pkg.all;\nentity check_pkg is\nend entity;\narchitecture a of check_pkg is\nbegin\n"
           "  process\n    variable errors : natural := 0;\n  begin\n";
  // 1500 bus words lie between 1024 and 2048, hence 11 address bits. The data width is the bus
  // word in bits, 8 * 8 = 64, and a port with byte enables has one per byte of it, 8 for "wr", and
  // 0 otherwise.
  const std::vector<std::pair<std::string, int>> expected{
      {"mem_b_ADDRESS_WIDTH", 11}, {"mem_b_DATA_WIDTH", 64},   {"mem_b_rd_WRITE", 0},  {"mem_b_rd_BURST", 16},
      {"mem_b_rd_BYTE_ENABLES", 0}, {"mem_b_wr_WRITE", 1},      {"mem_b_wr_BURST", 8},  {"mem_b_wr_BYTE_ENABLES", 8},
      {"mem_a_ADDRESS_WIDTH", 8},  {"mem_a_DATA_WIDTH", 32},   {"mem_a_single_WRITE", 1}, {"mem_a_single_BURST", 1},
      {"mem_a_single_BYTE_ENABLES", 0}};
  // Each constant is compared on its own, so one run reports every wrong value by name and adds it
  // to the error count.
  for (const auto& [name, value] : expected)
    check << "    if " << name << " /= " << value << " then\n      report \"" << name << " is \" & integer'image(" << name
          << ") severity error;\n      errors := errors + 1;\n    end if;\n";
  check << "    report \"checked 1 cycles, \" & integer'image(errors) & \" errors\";\n    std.env.finish;\n    wait;\n"
           "  end process;\nend architecture;\n";
  check.close();
  const mqx::testing::GhdlRun run =
      mqx::testing::runGhdl(dir.path(), {dir.file("sys_extmem_pkg.vhd"), dir.file("check.vhd")}, "check_pkg");
  EXPECT_TRUE(run.passed()) << run.describe();
}

// The report is compared as a whole text, so a change to the generator's name, the resource
// estimate or the files a model writes needs a matching change here.
TEST_F(MqxSystem, TheReportOfAFixedSystem) {
  CSynth top(&options, "top");
  top.SetSimulinkPath("design/top");
  // "top" has submodels but no units of its own. The report therefore shows its latency as not
  // made and the file list as its one file, though it counts as generated.
  top.EnableGeneration(3);
  std::unique_ptr<UnitModel> child = registerModel(&options, "child");
  child->SetSimulinkPath("design/top/child");
  child->SetLibrary("Ostrel Blocks");
  child->SetHelpPath("CSynth_help.html");
  // This is what the report shows as bit-accurate simulation; "top" leaves it off and gets "no".
  child->setWideSimulation(true);
  child->EnableGeneration(3);
  top.AddSubModel(child.get());
  mqx::ExternalMemoryInterface sram;
  sram.name = "sram";
  sram.identifier = "m0";
  // Word sizes, columns and banks are left at their defaults, which appear in the report as 4
  // bytes, 4 bytes, 1 and 1.
  sram.rows = 64;
  sram.ports = {{"p", false, 4, true}};
  top.AddExternalMemoryInterface(sram);
  newGeneration();
  top.GenerateWholeSystem();
  // Has to follow the generation, as the files, the latency and the generated flag it prints come
  // from that run.
  top.WriteGenerationReport();
  const std::string expected =
      "Generation report\n"
      "Generator: Ostrel 16.0 b211\n"
      "Design: top\n"
      "\n"
      "Model top\n"
      "  Simulink path: design/top\n"
      "  Type: CSynth\n"
      "  Library: \n"
      "  Help page: \n"
      "  Level: 3\n"
      "  Generated in this run: yes\n"
      "  Bit-accurate simulation: no\n"
      "  Clock: 200 MHz\n"
      "  Device: none\n"
      "  Latency: not made\n"
      "  File: top_files.txt (type 3)\n"
      "\n"
      "Model child\n"
      "  Simulink path: design/top/child\n"
      "  Type: CSynth\n"
      "  Library: Ostrel Blocks\n"
      "  Help page: CSynth_help.html\n"
      "  Level: 3\n"
      "  Generated in this run: yes\n"
      "  Bit-accurate simulation: yes\n"
      "  Clock: 200 MHz\n"
      "  Device: none\n"
      "  Latency: 1\n"
      "  Output b: 1\n"
      "  Resources: 4 LUTs, 0 DSP blocks, 0 memory blocks, 0 memory bits\n"
      "  File: child.vhd (type 0)\n"
      "  File: child_pins.txt (type 3)\n"
      "  File: child_project.txt (type 3)\n"
      "\n"
      "External memories: 1\n"
      "  m0 sram: 64 x 1 x 1, memory words of 4 bytes, bus words of 4 bytes, 1 ports\n"
      "    p: read, burst 4, byte enables\n";
  EXPECT_EQ(readFile(dir.file("top_report.txt")), expected);
}

// Both runs happen in one process, so state left over from the first, such as a counter behind
// generated names, would show up as a difference in the second.
TEST_F(MqxSystem, TheWholeGenerationTwiceGivesTheSameBytes) {
  // Options and models are built anew for each call, so the output directory is the one input that
  // differs. A path written into a file would break the comparison.
  auto runOnce = [&](const std::string& directory) {
    CModelOptions o(true);
    o.setOutputDirectory(directory);
    o.setCreateFlatFileStructure(false);
    o.setDesignName("top");
    CSynth top(&o, "top");
    top.EnableGeneration(3);
    std::unique_ptr<UnitModel> a = frontend::streamModel(&o, "a", 3);
    std::unique_ptr<UnitModel> b = registerModel(&o, "b");
    a->EnableGeneration(3);
    b->EnableGeneration(3);
    top.AddSubModel(a.get());
    top.AddSubModel(b.get());
    mqx::ExternalMemoryInterface m;
    m.name = "mem";
    m.identifier = "mem";
    m.ports = {{"w", true, 2, false}};
    top.AddExternalMemoryInterface(m);
    newGeneration();
    top.GenerateWholeSystem();
    top.BuildExternalMemoryInterface();
    top.WriteGenerationReport();
  };
  runOnce(dir.file("one"));
  runOnce(dir.file("two"));
  std::size_t files = 0;
  // The structure is not flat here, so files may lie in subdirectories; the relative path finds
  // the partner in the other tree.
  for (const auto& entry : fs::recursive_directory_iterator(dir.file("one"))) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const std::string relative = fs::relative(entry.path(), dir.file("one")).string();
    EXPECT_EQ(readFile(entry.path().string()), readFile(dir.file("two") + "/" + relative)) << relative;
  }
  // Keeps the loop from passing with nothing compared. Three files for each of the two models, the
  // file list, the memory package and the report make nine.
  EXPECT_GE(files, 9u);
}

} // namespace frontend_system_test
