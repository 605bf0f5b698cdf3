// Interface units of generated kit models as the front ends find them: one
// unit per boundary block with a Simulink path, found by the path, its
// signals carrying the block ports' components; designs without paths keep
// their interface and their VHDL.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "boundary_design.h"
#include "frontend_support.h"
#include "kitgen_support.h"
#include "mqx_common/kit_generator.h"
#include "mqx_common/names.h"
#include "mqx_common/netlist.h"
#include "mqx_common/testing/ghdl.h"
#include "ostrel_test_paths.h"

namespace kitgen_boundary {

using namespace kitgen;
using mqx::kitNameText;
namespace fs = std::filesystem;

std::vector<std::string> portNames(const CInOutBase* unit) {
  std::vector<std::string> names;
  for (const CFuncUnit::Port* port : unit->getSignalPorts()) names.push_back(port->getName());
  return names;
}

std::vector<int> components(const CInOutBase* unit) {
  std::vector<int> out;
  for (const CFuncUnit::Port* port : unit->getSignalPorts()) out.push_back(unit->lookupComponent(port->getName()));
  return out;
}

// The index of each wire's original wire among the input block's wires, in
// the block's wire order, as the unrolled names give it.
std::map<std::string, int> wireComponents(const vorsk::Block& in) {
  std::map<std::string, int> out;
  std::vector<std::string> originals;
  for (const vorsk::Wire& wire : in) {
    std::string original = kitNameText(wire.getName());
    if (const auto* tuple = dynamic_cast<const vorsk::TupleValue*>(wire.getName().get_ptr()))
      original = tuple->at(0)->toString();
    auto at = std::find(originals.begin(), originals.end(), original);
    if (at == originals.end()) at = originals.insert(originals.end(), original);
    out[SanitiseName(kitNameText(wire.getName()))] = static_cast<int>(at - originals.begin());
  }
  return out;
}

class KitBoundary : public KitTest {};

TEST_F(KitBoundary, EachBoundaryBlockWithAPathIsOneUnit) {
  boundary::Design d = boundary::boundaryDesign(*this, "bounded", true);
  Generation g = generate(design);
  CModel* core = g.model(d.model);
  ASSERT_NE(core, nullptr);
  struct Expected {
    const char* path;
    int type;
    std::vector<std::string> ports;
  };
  const std::vector<Expected> expected{
      {"top/sub/Channel In 1", CFuncUnit::FU_PORTIN, {"O_VALID", "O_CHAN", "d_y1", "c_x1", "e_packet"}},
      {"top/sub/Channel In 2", CFuncUnit::FU_PORTIN, {"O_VALID", "O_CHAN", "n_h_vec_0", "n_h_vec_1"}},
      {"top/sub/Signal In", CFuncUnit::FU_GPIN, {"i_signal"}},
      {"top/sub/Channel Out", CFuncUnit::FU_PORTOUT, {"I_VALID", "I_CHAN", "s_sum", "r_flag"}},
      {"top/sub/Signal Out", CFuncUnit::FU_GPOUT, {"t_diff", "u_chan"}},
  };
  const std::vector<CInOutBase*> units = core->GetInterfaceUnits();
  ASSERT_EQ(units.size(), expected.size()) << "exactly one unit per boundary block";
  for (const Expected& e : expected) {
    CInOutBase* unit = core->FindUnitByUniquePath(e.path);
    ASSERT_NE(unit, nullptr) << e.path;
    EXPECT_EQ(unit->getUniquePath(), e.path);
    EXPECT_EQ(unit->m_fuType, e.type) << e.path;
    EXPECT_EQ(portNames(unit), e.ports) << e.path;
  }
  // Components: the input block's wire of each signal (the vector's two
  // elements sharing one), the output block's port on the output side.
  const std::map<std::string, int> in = wireComponents(*d.in);
  auto byWire = [&](std::initializer_list<const char*> wires) {
    std::vector<int> out;
    for (const char* w : wires) out.push_back(in.at(w));
    return out;
  };
  EXPECT_EQ(components(core->FindUnitByUniquePath("top/sub/Channel In 1")),
            byWire({"a_valid1", "b_chan1", "d_y1", "c_x1", "e_packet"}));
  EXPECT_EQ(components(core->FindUnitByUniquePath("top/sub/Channel In 2")),
            byWire({"f_valid2", "g_chan2", "n_h_vec_0", "n_h_vec_1"}));
  EXPECT_EQ(in.at("n_h_vec_0"), in.at("n_h_vec_1"));
  EXPECT_EQ(components(core->FindUnitByUniquePath("top/sub/Signal In")), byWire({"i_signal"}));
  std::map<std::string, int> outPorts;
  int index = 0;
  for (const vorsk::Port& port : d.out->ports()) outPorts[kitNameText(port.getName())] = index++;
  EXPECT_EQ(components(core->FindUnitByUniquePath("top/sub/Channel Out")),
            (std::vector<int>{outPorts.at("p_qv"), outPorts.at("q_qc"), outPorts.at("s_sum"), outPorts.at("r_flag")}));
  EXPECT_EQ(components(core->FindUnitByUniquePath("top/sub/Signal Out")),
            (std::vector<int>{outPorts.at("t_diff"), outPorts.at("u_chan")}));
  // The container finds the block's ports: the vector's elements form one
  // port of two elements.
  frontend::KitcoreContainer container(core);
  EXPECT_EQ(container.mNumInputElements, 10);
  EXPECT_EQ(container.mNumInputPorts, 9);
  EXPECT_EQ(container.mInputWidth.at(container.mInputComponentPort.at(in.at("n_h_vec_0"))), 2);
  EXPECT_EQ(container.mNumOutputPorts, 6);
  // The interface points name the units and ports actually used.
  const std::string channelOut = core->FindUnitByUniquePath("top/sub/Channel Out")->GetName();
  EXPECT_EQ(g.context->getOutputCorrespondFuName(d.model, str("s_sum")), channelOut);
  // Latency by path.
  EXPECT_EQ(core->inputToOutputLatency(true, "top/sub/Channel Out"),
            core->FindUnitByUniquePath("top/sub/Channel Out")->get_tStep());
}

// Drives a model through its units with seeded values for some cycles and
// records every output unit's values per cycle.
std::vector<std::string> run(CModel& core, unsigned seed) {
  std::mt19937_64 random(seed);
  std::vector<std::string> trace;
  core.Reset();
  for (int c = 0; c < 30; ++c) {
    for (CInOutBase* unit : core.GetInputUnits())
      for (std::size_t p = 0; p < unit->getSignalPorts().size(); ++p)
        unit->setValue(static_cast<int>(p), static_cast<long>(random()));
    core.Execute();
    std::string line;
    for (CInOutBase* unit : core.GetOutputUnits())
      for (std::size_t p = 0; p < unit->getSignalPorts().size(); ++p)
        line += mpz_class(unit->getValue(static_cast<int>(p))).get_str() + " ";
    trace.push_back(line);
  }
  return trace;
}

TEST_F(KitBoundary, WithoutPathsTheInterfaceAndTheFilesStayAsTheyWere) {
  boundary::Design d = boundary::boundaryDesign(*this, "plain", false);
  Generation g = generate(design);
  CModel* core = g.model(d.model);
  ASSERT_NE(core, nullptr);
  // One input unit per data wire, valid and channel on the first, one output
  // unit per data port: the interface of designs without paths.
  EXPECT_EQ(core->GetInputUnits().size(), 6u);
  EXPECT_EQ(core->GetOutputUnits().size(), 4u);
  for (CInOutBase* unit : core->GetInterfaceUnits()) {
    EXPECT_FALSE(unit->hasOwnUniquePath());
    EXPECT_TRUE(unit->hasValidAndChannel()) << unit->GetName();
  }
  // The VHDL is byte for byte what the generation wrote before boundary
  // units existed.
  const std::string vhdl = readFile(dir.file("plain.vhd"));
  const std::string golden = readFile(ostrel_test::testDataDir() + "/boundary_plain.vhd");
  ASSERT_FALSE(golden.empty());
  if (vhdl != golden) {
    std::ofstream(dir.file("../boundary_plain.vhd.actual")) << vhdl;
    ADD_FAILURE() << "the VHDL of the design without paths changed";
  }
}

TEST_F(KitBoundary, UnitsOfBlocksWithPathsComputeWhatTheDesignComputes) {
  // The same design with and without paths: the same values per output
  // port of the output block, cycle by cycle.
  boundary::Design a = boundary::boundaryDesign(*this, "withPaths", true);
  boundary::Design b = boundary::boundaryDesign(*this, "withoutPaths", false);
  Generation g = generate(design);
  CoreDriver withPaths(g, a.model), withoutPaths(g, b.model);
  ASSERT_EQ(withPaths.core().inputToOutputLatency(true), withoutPaths.core().inputToOutputLatency(true));
  std::mt19937_64 random(23);
  withPaths.core().Reset();
  withoutPaths.core().Reset();
  const std::map<std::string, int> widths{{"a_valid1", 1}, {"b_chan1", 8}, {"c_x1", 10}, {"d_y1", 6}, {"e_packet", 1},
                                          {"f_valid2", 1}, {"g_chan2", 8}, {"n_h_vec_0", 8}, {"n_h_vec_1", 8},
                                          {"i_signal", 12}};
  // Inputs by the kit name of their input-block wire, through the units
  // the correspondences name.
  auto set = [&](const Generation& gen, vorsk::Model* m, const std::string& wire, const mpz_class& raw) {
    CModel* core = gen.model(m);
    const mqx::GeneratedCore& generated = gen.core(m);
    for (const auto& point : generated.inputs)
      if (SanitiseName(kitNameText(point.name)) == wire)
        for (CInOutBase* unit : core->GetInputUnits())
          if (unit->GetName() == point.unit)
            for (std::size_t p = 0; p < unit->getSignalPorts().size(); ++p)
              if (unit->getSignalPorts()[p]->getName() == point.port) unit->setValue(static_cast<int>(p), raw.get_mpz_t());
  };
  auto get = [&](const Generation& gen, vorsk::Model* m, const std::string& port) {
    CModel* core = gen.model(m);
    for (const auto& point : gen.core(m).outputs)
      if (kitNameText(point.name) == port)
        for (CInOutBase* unit : core->GetOutputUnits())
          if (unit->GetName() == point.unit)
            for (std::size_t p = 0; p < unit->getSignalPorts().size(); ++p)
              if (unit->getSignalPorts()[p]->getName() == point.port) return mpz_class(unit->getValue(static_cast<int>(p)));
    ADD_FAILURE() << "no output " << port;
    return mpz_class(0);
  };
  for (int c = 0; c < 40; ++c) {
    for (const auto& [wire, width] : widths) {
      mpz_class raw = static_cast<unsigned long>(random() & ((1UL << width) - 1));
      // Valid and channel of both channel blocks agree, as one stream.
      if (wire == "f_valid2") continue;
      if (wire == "g_chan2") continue;
      set(g, a.model, wire, raw);
      set(g, b.model, wire, raw);
      if (wire == "a_valid1") set(g, a.model, "f_valid2", raw);
      if (wire == "b_chan1") set(g, a.model, "g_chan2", raw);
    }
    withPaths.core().Execute();
    withoutPaths.core().Execute();
    for (const char* port : {"p_qv", "q_qc", "r_flag", "s_sum", "t_diff", "u_chan"})
      ASSERT_EQ(get(g, a.model, port), get(g, b.model, port)) << port << " at cycle " << c;
  }
}

TEST_F(KitBoundary, PerUnitValidAndChannelPassASimulationBench) {
  boundary::Design d = boundary::boundaryDesign(*this, "perUnit", true);
  Generation g = generate(design);
  CModel* core = g.model(d.model);
  ASSERT_NE(core, nullptr);
  const std::string vhdl = readFile(dir.file("perUnit.vhd"));
  for (const char* port : {"ChannelIn1_valid : in", "ChannelIn2_channel : in", "ChannelOut_valid : out"})
    EXPECT_NE(vhdl.find(port), std::string::npos) << port << "\n" << vhdl.substr(0, 2000);
  // Recorded as the front ends record, replayed in GHDL.
  CModelOptions& options = const_cast<CModelOptions&>(core->GetOptions());
  options.unitStimulusFiles = true;
  options.setCreateFlatFileStructure(true);
  ASSERT_TRUE(core->WriteAutomaticKitcoreTestBench());
  std::mt19937_64 random(31);
  core->Reset();
  for (int c = 0; c < 50; ++c) {
    for (CInOutBase* unit : core->GetInputUnits())
      for (std::size_t p = 0; p < unit->getSignalPorts().size(); ++p)
        unit->setValue(static_cast<int>(p), static_cast<long>(p == 0 ? (random() % 3 != 0) : random()));
    core->Execute();
    core->StepTestbench();
  }
  core->CloseTestbenchHandles();
  const mqx::testing::GhdlRun result = mqx::testing::runGhdl(
      core->GetOutputDirectory(), {core->GetFileInModelDir("perUnit.vhd"), core->GetFileInModelDir("perUnit_tb.vhd")},
      "perUnit_tb");
  EXPECT_TRUE(result.passed()) << result.describe();
}

} // namespace kitgen_boundary
