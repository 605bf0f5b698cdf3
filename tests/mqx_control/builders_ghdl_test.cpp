// Each builder's model of one representative block, made and written as
// VHDL, is analysed and elaborated by GHDL: the dispatch hands the
// generation layer arguments it can build. A missing GHDL fails.

#include <gtest/gtest.h>

#include <functional>

#include "build_model.h"
#include "matlab/fi_object.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "mqx_common/testing/ghdl.h"
#include "mqx_sfunc_common/tblock.h"
#include "temp_dir.h"
#include "tree_fixture.h"
#include "vorsk/signal.h"

namespace {

using namespace mctl_test;

// Runs a table of block configurations through their model builders and has GHDL accept the VHDL
// each one writes. One pass over the table adds a masked S-function block per entry to a simulated
// host model, which is then started once to give the control and SimStruct the builders need. A
// second pass creates a node per entry, sets its ports by hand, calls the builder, generates the
// VHDL and runs GHDL on it. Both passes derive the block path from the table index, so entry 2 is
// "top/dut/b2" in each.
struct Case {
  const char* model;
  ModelBuilder builder;
  std::vector<std::pair<std::string, std::string>> parameters;
  // (wires, bits, fraction, signed) of the node's ports.
  std::vector<std::tuple<int, int, int, bool>> inputs, outputs;
};

// Frees the signals the made models registered, after the models.
struct SignalRelease {
  ~SignalRelease() { SignalManager::clearCreatedSignals(); }
};

TEST(BuilderModelsInGhdl, EachBuildersModelAnalysesAndElaborates) {
  // Declared first so that it is destroyed last, after the models made in the loop, even when an
  // ASSERT returns early.
  SignalRelease release;
  // An empty port list adds no ports on that side: NCO gets one output and no input.
  const std::vector<Case> cases = {
      {"DecimatingCIC", buildDecimatingCIC,
       {{"nInputRate", "50"}, {"nRate", "2"}, {"nstages", "2"}, {"nchan", "4"}, {"ndelay", "1"}},
       {{2, 10, 0, true}}, {}},
      {"Interpolating CIC", buildInterpolatingCIC,
       {{"nInputRate", "10"}, {"nRate", "2"}, {"nstages", "2"}, {"nchan", "3"}, {"ndelay", "2"}, {"ndecimation", "2"}},
       {{1, 10, 0, true}}, {}},
      {"Mixer", buildMixer, {}, {{2, 10, 0, true}, {1, 1, 0, false}, {1, 8, 0, false}, {2, 10, 0, true}, {2, 10, 0, true}},
       {{4, 12, 0, true}}},
      {"ComplexMixer", buildComplexMixer, {},
       {{1, 10, 0, true}, {1, 10, 0, true}, {1, 1, 0, false}, {1, 8, 0, false}, {2, 10, 0, true}, {2, 10, 0, true}},
       {{2, 14, 0, true}}},
      {"Channel Viewer", buildChannelViewer, {{"outsvalid", "on"}, {"nchans", "4"}, {"chan_vector", "[3 0 2]"}},
       {{2, 9, 0, true}}, {}},
      {"Scale", buildScale,
       {{"rndmethod", "Unbiased"}, {"satmethod", "Symmetric"}, {"shift_vec", "[-2 1 0]"}, {"wideSimulation", "off"}},
       {{2, 12, 2, true}}, {{2, 8, 0, true}}},
      {"Single Rate FIR", buildSingleRateFIR,
       {{"coef", "fi([1 -2 3 -4 5], 1, 8, 0)"}, {"nchan", "4"}, {"nband", "1"}, {"ninputRate", "25"}, {"addr", "0"},
        {"exposebus", "on"}, {"rwmode", "Read/Write"}, {"symmetry", "Non Symmetrical"}, {"recon", "off"}, {"MM", "0"}},
       {{1, 12, 0, true}}, {}},
      {"NCO", buildNCO,
       {{"tableSize", "8"}, {"accumBitWidth", "16"}, {"phaseIncrAndInv", "[1000 300 5; 70000 90000 12345]"},
        {"exposebus", "on"}, {"rwmode", "Read/Write"}, {"phaseIncrAndInvMap", "4"}},
       {}, {{2, 10, 0, true}}},
  };
  simhost::Model m("top");
  addDesign(m);
  m.addSubsystem("top/dut");
  for (size_t i = 0; i < cases.size(); ++i) {
    auto& b = m.addSFunction("top/dut/b" + std::to_string(i), "sfc_test_prim", {"'L'", "0", "0"})
                  .maskType(product(cases[i].model))
                  .referenceBlock(std::string("advanced_lib/") + cases[i].model);
    for (const auto& [name, value] : cases[i].parameters) b.param(name, value);
  }
  TreeRun run(m);
  ASSERT_EQ(run.problem(), "");
  // The FIR entry gives its coefficients as a fi(...) expression, so the host is given that
  // function before create() runs.
  matlab::testing::addFiFunction(run.sim.host());
  ASSERT_EQ(run.create(), 0);
  TempDir dir;
  CModelOptions* options = run.control->m_modelOptions;
  options->setOutputDirectory(dir.path().string());
  options->setCreateFlatFileStructure(true);
  options->clockFrequencyMHz = 100;
  auto* dut = dynamic_cast<TSubSystemBlock*>(run.node("top/dut"));
  // An ASSERT, because every node below takes this subsystem as its parent.
  ASSERT_NE(dut, nullptr);

  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.model);
    const std::string path = "top/dut/b" + std::to_string(i);
    TModelBlock node(TBlock::getBaseName(path.c_str()), run.control, "advanced_lib", c.model, path.c_str(), dut);
    auto setPort = [](TPort* p, const std::tuple<int, int, int, bool>& f) {
      // Follows the tuple's field order: Scale's input {2, 12, 2, true} becomes two wires of 12
      // bits, 2 of them fraction, signed.
      std::tie(p->m_vecWidth, p->m_bitWidth, p->m_fracWidth, p->m_signed) = f;
    };
    for (const auto& f : c.inputs) setPort(node.addInputPort(""), f);
    for (const auto& f : c.outputs) setPort(node.addOutputPort(""), f);
    // ok starts out true, so a builder reports failure by clearing it. The indexed name differs
    // per case because all cases share one output directory.
    BuildModelInfo info{&node, run.S, options, "ip_" + std::to_string(i), true, ""};
    // The loop owns the model. It is declared after node and info, so it is destroyed before both
    // at the end of each pass.
    std::unique_ptr<CModel> model(c.builder(info));
    // Checked ahead of the null test so that a failing builder's message is printed.
    ASSERT_TRUE(info.ok) << info.message;
    ASSERT_NE(model, nullptr);
    model->Make();
    model->EnableGeneration(3);
    ASSERT_TRUE(model->Generate());
    // The one name serves as both the VHDL file's stem and the top entity to elaborate.
    const std::string entity = model->GetFileName();
    const mqx::testing::GhdlRun ghdl =
        mqx::testing::runGhdl(dir.path().string(), {model->GetFileInModelDir(entity + ".vhd")}, entity);
    // Analysis and elaboration passed when the run step was reached; the
    // entity without a bench has nothing to check.
    EXPECT_EQ(ghdl.step, "run") << ghdl.describe();
    // These are EXPECTs, so a GHDL failure in one case still lets the later ones run, whereas a
    // failed ASSERT above ends the whole test.
    EXPECT_EQ(ghdl.status, 0) << ghdl.describe();
  }
}

} // namespace
