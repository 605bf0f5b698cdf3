// The tree-level build: model options, PreBuild, Build and PostBuild of the
// models the nodes hold (a generated device subsystem with its nested core,
// a library model node, the top's synthesis model), the system they form,
// execution models, the external memory's interface, and the files of the
// system: the whole-system build, the simulator file list and the scripts,
// analysed and run by GHDL.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "frontend_support.h"
#include "mqx_common/synth.h"
#include "mqx_common/system_build.h"
#include "mqx_common/testing/ghdl.h"
#include "mqx_sfunc_common/bus_blocks.h"
#include "translate_support.h"

namespace {

namespace fs = std::filesystem;
using sfunc_test::DesignModel;

// A library model of the test: x in, x delayed by one stage out, through a
// port unit; it counts its Makes.
class CountingModel : public frontend::UnitModel {
public:
  CountingModel(const CModelOptions* options, const std::string& name) : UnitModel(options, name) {
    Input in = addInput("xIn", {{"x", mqx::Format::fixed(8, 0, true)}}, true);
    addOutput("qOut", delay(in.valid, 1, "v_d"), delay(in.channel, 1, "c_d"), {{"q", delay(in.data[0], 1, "q_d")}},
              true);
  }
  void Make(const std::string& name = std::string()) override {
    ++makes;
    UnitModel::Make(name);
  }
  int makes = 0;
};

// The core a model unit of the model holds, null when none.
CModel* nestedCoreOf(const CModel& model) {
  for (const CFuncUnit* unit : model.GetFuncUnits())
    if (const auto* holder = dynamic_cast<const CModelUnit*>(unit)) return holder->GetNestedModel();
  return nullptr;
}

std::vector<std::string> lines(const std::string& text) { return frontend::linesOf(text); }

struct BuildTest : ::testing::Test, sfunc_test::KitState {
  kitgen::TempDir dir;
  DesignModel model;
  sfunc_test::CompiledTree tree{model.m};
  frontend::SignalScope signals;
  TModelBlock* lib = nullptr;
  void SetUp() override {
    ASSERT_TRUE(tree.top) << tree.error;
    tree.addSignals("top", 250.0);
    tree.addDevice("top/dev");
    tree.system("top/dev/core")->setSynthesisStyle(1);
    for (const char* ignored : {"top/ign", "top/open"}) tree.system(ignored)->m_ignore = true;
    tree.control->setRTLDirectory(dir.file("rtl"));
    tree.control->m_busAddressWidth = 12;
    tree.control->m_busDataWidth = 16;
    tree.control->m_bigEndian = true;
    tree.control->m_simResultsToFile = true;
    tree.control->m_createTestbenches = true;
    lib = new TModelBlock("lib", tree.control.get(), "Library/Delay", "Delay", "top/lib", tree.top);
    tree.top->AddBlock(lib);
  }
};

TEST_F(BuildTest, OptionsFollowTheDeviceTheClockAndTheControlObject) {
  CModelOptions* top = tree.top->FindModelOptions();
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->busAddressWidth, 12);
  EXPECT_EQ(top->busDataWidth, 16);
  EXPECT_TRUE(top->busBigEndian);
  EXPECT_TRUE(top->vsimResultsToFile);
  EXPECT_TRUE(top->automaticTestBench);
  EXPECT_EQ(top->getOutputDirectory(), dir.file("rtl"));
  EXPECT_EQ(top->clockFrequencyMHz, 250.0);
  EXPECT_EQ(top->getDevice(), nullptr);
  // Below the device: its device, the Signals block's clock, the rest as
  // the top's; a leaf answers its subsystem's.
  CModelOptions* dev = tree.system("top/dev")->FindModelOptions();
  ASSERT_NE(dev, top);
  EXPECT_EQ(dev->getDevice(), device::deviceFactory.GetDefaultDevice());
  EXPECT_EQ(dev->clockFrequencyMHz, 250.0);
  EXPECT_EQ(dev->busDataWidth, 16);
  EXPECT_EQ(dev->getOutputDirectory(), dir.file("rtl"));
  EXPECT_EQ(tree.node("top/dev/core/add")->FindModelOptions(), tree.system("top/dev/core")->FindModelOptions());
  EXPECT_EQ(tree.system("top/dev/core")->FindModelOptions()->getDevice(), device::deviceFactory.GetDefaultDevice());
  EXPECT_EQ(lib->FindModelOptions(), top);
  // The same objects on every call, for as long as the tree lives.
  EXPECT_EQ(tree.top->FindModelOptions(), top);
  EXPECT_EQ(tree.system("top/dev")->FindModelOptions(), dev);
  // Switches off give their defaults back.
  auto control = sfunc_test::newControl("plain/Control");
  TSubSystemBlock plain("plain", control.get(), "plain", nullptr, false, 0, nullptr);
  EXPECT_FALSE(plain.FindModelOptions()->vsimResultsToFile);
  EXPECT_FALSE(plain.FindModelOptions()->automaticTestBench);
  EXPECT_EQ(plain.FindModelOptions()->getOutputDirectory(), ".");
}

TEST_F(BuildTest, SetModelGivesTheBitAccurateSettingAndTheStyle) {
  CSynth a(tree.top->FindModelOptions(), "a");
  TSubSystemBlock* core = tree.system("top/dev/core");
  for (bool accurate : {true, false, true}) {
    core->setBitAccurate(accurate);
    core->SetModel(&a);
    EXPECT_EQ(a.getWideSimulation(), accurate);
    EXPECT_EQ(a.getSynthesisStyle(), 1);
    EXPECT_TRUE(core->HasModel());
  }
  core->SetModel(nullptr);
  EXPECT_FALSE(core->HasModel());
  EXPECT_EQ(tree.control->getModelType(), "CControl");
}

TEST_F(BuildTest, TheHeldModelsAreBuiltOnceIntoOneSystem) {
  for (bool cycleAccurate : {false, true}) {
    SCOPED_TRACE(cycleAccurate ? "cycle-accurate" : "not cycle-accurate");
    sfunc_test::QuietMessages quiet;
    vorsk::Design design(ctx);
    const std::string out = dir.file(cycleAccurate ? "ca" : "plain");
    kitgen::Generation g = sfunc_test::generateTree(tree.top, design, out);
    ASSERT_TRUE(g.handle.valid());
    CModel* root = g.model(design.getModel(vorsk::StringValue::get("top/dev", ctx)));
    ASSERT_NE(root, nullptr);
    CModel* core = nestedCoreOf(*root);
    ASSERT_NE(core, nullptr) << "the scheduled subsystem is the root's nested core";
    tree.control->m_cycleAccurate = cycleAccurate;
    CSynth top(tree.top->FindModelOptions(), "top");
    CountingModel library(tree.top->FindModelOptions(), "lib");
    tree.top->SetModel(&top);
    tree.system("top/dev")->SetModel(root);
    tree.system("top/dev/core")->SetModel(core);
    lib->SetModel(&library);
    root->SetOutputDirectory(out + "/elsewhere");
    const std::string coreDirectory = core->GetOutputDirectory();

    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "first build" : "second build");
      tree.top->PreBuild();
      tree.top->Build();
      tree.top->PostBuild();
      // Each held model made once and given its options' directory; the
      // nested core is its root's.
      EXPECT_EQ(library.makes, 1);
      for (CModel* m : {static_cast<CModel*>(&top), root, static_cast<CModel*>(&library)}) {
        EXPECT_TRUE(m->IsMade()) << m->GetName();
        EXPECT_EQ(m->GetOutputDirectory(), dir.file("rtl")) << m->GetName();
      }
      EXPECT_EQ(core->GetOutputDirectory(), coreDirectory);
      // The system: the top's model holds the device's root and the library
      // model, in child order; nothing holds the nested core.
      EXPECT_EQ(top.GetSubModels(), (std::vector<CModel*>{root, &library}));
      EXPECT_TRUE(root->GetSubModels().empty());
      EXPECT_TRUE(library.GetSubModels().empty());
      const std::vector<CModel*> system = mqx::systemModels(top);
      EXPECT_EQ(std::count(system.begin(), system.end(), core), 0);
      // Execution models of the models with an interface, only when
      // cycle-accurate; none for the nested core or the empty top.
      EXPECT_EQ(root->GetExecutionModel() != nullptr, cycleAccurate);
      EXPECT_EQ(library.GetExecutionModel() != nullptr, cycleAccurate);
      EXPECT_EQ(core->GetExecutionModel(), nullptr);
      EXPECT_EQ(top.GetExecutionModel(), nullptr);
    }
    EXPECT_TRUE(quiet.reported.empty()) << ::testing::PrintToString(quiet.reported);
    for (TSubSystemBlock* s : {tree.top, tree.system("top/dev"), tree.system("top/dev/core")}) s->SetModel(nullptr);
    lib->SetModel(nullptr);
  }
}

TEST_F(BuildTest, TheSystemIsWrittenListedAndScriptedForGhdl) {
  sfunc_test::QuietMessages quiet;
  vorsk::Design design(ctx);
  kitgen::Generation g = sfunc_test::generateTree(tree.top, design, dir.file("rtl"));
  ASSERT_TRUE(g.handle.valid());
  CModel* root = g.model(design.getModel(vorsk::StringValue::get("top/dev", ctx)));
  ASSERT_NE(root, nullptr);
  CSynth top(tree.top->FindModelOptions(), "top");
  CountingModel library(tree.top->FindModelOptions(), "lib");
  tree.top->SetModel(&top);
  tree.system("top/dev")->SetModel(root);
  tree.system("top/dev/core")->SetModel(nestedCoreOf(*root));
  lib->SetModel(&library);

  // An external memory of 16 x 8 x 2 words of 8 bytes in 4-byte bus words,
  // with a read port and a write port with byte enables.
  TSubSystemBlock* dev = tree.system("top/dev");
  auto* memory = new TDDRMemBlock("ddr", tree.control.get(), "top/dev/ddr", dev, 7, 4, 8, 16, 8, 2);
  auto* read = new TDDRMemReadBlock("rd", tree.control.get(), "top/dev/rd", dev, 7, 4);
  auto* write = new TDDRMemWriteBlock("wr", tree.control.get(), "top/dev/wr", dev, 7, true, 1);
  for (TBlock* b : std::vector<TBlock*>{memory, read, write}) dev->AddBlock(b);
  for (TDDRMemPortBlock* port : std::vector<TDDRMemPortBlock*>{read, write}) {
    port->setExternalMemory(memory);
    port->setIdentifier(memory->GetNewID());
  }

  for (CModel* m : {root, static_cast<CModel*>(&library), static_cast<CModel*>(&top)}) m->EnableGeneration(3);
  tree.top->PreBuild();
  tree.top->Build();
  tree.top->Build();
  // Registered once, with its ports in tree order.
  ASSERT_EQ(top.GetExternalMemoryInterfaces().size(), 1u);
  const mqx::ExternalMemoryInterface& record = top.GetExternalMemoryInterfaces()[0];
  EXPECT_EQ(record.identifier, "7");
  EXPECT_EQ(record.name, "top/dev/ddr");
  EXPECT_EQ(record.busWordBytes, 4);
  EXPECT_EQ(record.memoryWordBytes, 8);
  EXPECT_EQ(record.rows * record.columns * record.banks, 256);
  ASSERT_EQ(record.ports.size(), 2u);
  EXPECT_EQ(record.ports[0].name, "rd");
  EXPECT_FALSE(record.ports[0].write);
  EXPECT_EQ(record.ports[0].largestBurst, 4);
  EXPECT_EQ(record.ports[1].name, "wr");
  EXPECT_TRUE(record.ports[1].write);
  EXPECT_TRUE(record.ports[1].byteEnables);
  top.BuildExternalMemoryInterface();
  tree.top->PostBuild();
  // 256 words of 8 bytes are 512 bus words: 9 address bits.
  const std::string package = kitgen::readFile(dir.file("rtl/top_extmem_pkg.vhd"));
  EXPECT_NE(package.find("_ADDRESS_WIDTH : natural := 9;"), std::string::npos) << package;
  EXPECT_EQ(memory->GetAddressWidth(), 9);

  top.GenerateWholeSystem();
  // The simulator file list, into its own file and into a stream.
  tree.top->WriteModelSimFileList("top/Control");
  const std::string listed = kitgen::readFile(dir.file("rtl/top_msim.txt"));
  const std::vector<std::string> files = lines(listed);
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(frontend::captured([&](std::FILE* f) { tree.top->WriteModelSimFileList("top/Control", f); }), listed);
  std::vector<std::string> paths;
  for (const std::string& file : files) {
    paths.push_back(dir.file("rtl/" + file));
    EXPECT_TRUE(fs::exists(paths.back())) << file;
  }
  // The sources of the device's root and of the library model, children
  // before their parent.
  auto position = [&](const CModel& m) {
    const std::string vhdl = fs::path(m.GetFileInModelDir(m.GetFileName() + ".vhd")).lexically_relative(dir.file("rtl"));
    return std::find(files.begin(), files.end(), vhdl) - files.begin();
  };
  EXPECT_LT(position(*root), static_cast<long>(files.size())) << listed;
  EXPECT_LT(position(library), static_cast<long>(files.size())) << listed;
  // GHDL analyses the list in its order (and elaborates and runs the root).
  const mqx::testing::GhdlRun run = mqx::testing::runGhdl(dir.file("rtl"), paths, root->GetFileName());
  EXPECT_EQ(run.status, 0) << run.describe();
  EXPECT_EQ(run.step, "run") << run.describe();

  // One script per subsystem with a generated model: the device's root
  // only; it analyses the sources in a directory of its own.
  tree.top->WriteRecursiveScriptFiles(dir.file("scripts"));
  std::vector<std::string> scripts;
  for (const auto& entry : fs::directory_iterator(dir.file("scripts"))) scripts.push_back(entry.path().filename());
  EXPECT_EQ(scripts, std::vector<std::string>{root->GetFileName() + "_sim.sh"});
  const std::string log = dir.file("script.log");
  EXPECT_EQ(std::system(("sh '" + dir.file("scripts/" + scripts[0]) + "' > '" + log + "' 2>&1").c_str()), 0)
      << kitgen::readFile(log);
  EXPECT_TRUE(fs::exists(dir.file("scripts/work-obj08.cf"))) << kitgen::readFile(log);
  EXPECT_TRUE(quiet.reported.empty()) << ::testing::PrintToString(quiet.reported);
  for (TSubSystemBlock* s : {tree.top, tree.system("top/dev"), tree.system("top/dev/core")}) s->SetModel(nullptr);
  lib->SetModel(nullptr);
}

} // namespace
