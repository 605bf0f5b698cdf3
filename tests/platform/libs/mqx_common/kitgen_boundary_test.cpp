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

// A channel-out block whose outports read only its first data wire (and
// perhaps its packet begin) still records valid, channel, both data wires
// and its packet begin: its unit carries them all, in the order the block
// records them (the packet begin last, also when an outport reads it), and
// the generated bench checks each one.
class ChannelOutSignals : public KitTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ChannelOutSignals, AChannelOutUnitCarriesTheSignalsNoOutportReads) {
  const bool packetRead = GetParam();
  const std::string name = packetRead ? "packetRead" : "unread";
  vorsk::Model* m = model(name);
  set(m, vorsk::A_SYNTH_CLOCK_FREQ, num(300.0));
  vorsk::Block* in = block(m, "in", vorsk::A_INPUT_BLOCK);
  auto inputWire = [&](const std::string& name, const NumTypeSpec& t) {
    vorsk::Wire* w = vorsk::Wire::create(*in, str(name));
    vorsk::Block* p = block(m, "pin_" + name, vorsk::A_TYPE_PIN_BLOCK);
    set(p, vorsk::A_TYPE_PIN_TYPE, type(t));
    connect(w, p, 0);
    return w;
  };
  vorsk::Wire* v = inputWire("v", ufix(1, 0));
  vorsk::Wire* c = inputWire("c", ufix(8, 0));
  vorsk::Wire* x = inputWire("x", sfix(10, 0));
  vorsk::Wire* y = inputWire("y", sfix(7, 0));
  vorsk::Wire* pb = inputWire("pb", ufix(1, 0));
  vorsk::Block* cin = block(m, "ChannelIn", vorsk::A_CHANNEL_IN_BLOCK);
  set(cin, vorsk::A_SIMULINK_PATH, str("top/sub/Channel In"));
  connect(v, cin, vorsk::A_PORT_VALID);
  connect(c, cin, vorsk::A_PORT_CHANNEL);
  connect(x, cin, 0);
  connect(y, cin, 1);
  connect(pb, cin, vorsk::A_PORT_PACKET_BEGIN);
  vorsk::Block* cout = block(m, "ChannelOut", vorsk::A_CHANNEL_OUT_BLOCK);
  set(cout, vorsk::A_SIMULINK_PATH, str("top/sub/Channel Out"));
  connect(keyWire(cin, vorsk::A_WIRE_VALID), cout, vorsk::A_PORT_VALID);
  connect(keyWire(cin, vorsk::A_WIRE_CHANNEL), cout, vorsk::A_PORT_CHANNEL);
  connect(keyWire(cin, vorsk::A_WIRE_PACKET_BEGIN), cout, vorsk::A_PORT_PACKET_BEGIN);
  connect(wire(cin, 0), cout, 0);
  connect(wire(cin, 1), cout, 1);
  // The block drives all its wires; the outports read data 0 only.
  keyWire(cout, vorsk::A_WIRE_VALID);
  keyWire(cout, vorsk::A_WIRE_CHANNEL);
  vorsk::Wire* packet = keyWire(cout, vorsk::A_WIRE_PACKET_BEGIN);
  wire(cout, 1);
  vorsk::Block* out = block(m, "out", vorsk::A_OUTPUT_BLOCK);
  connect(wire(cout, 0), out, std::string("q"));
  if (packetRead) connect(packet, out, std::string("qpb"));

  Generation g = generate(design);
  CModel* core = g.model(m);
  ASSERT_NE(core, nullptr);
  CInOutBase* unit = core->FindUnitByUniquePath("top/sub/Channel Out");
  ASSERT_NE(unit, nullptr);
  const std::string packetPort = packetRead ? "qpb" : "ChannelOut_pb";
  EXPECT_EQ(portNames(unit), (std::vector<std::string>{"I_VALID", "I_CHAN", "q", "ChannelOut_1", packetPort}));
  EXPECT_TRUE(unit->hasValidAndChannel());
  // The kit model's outputs stay those the outports read.
  std::vector<std::string> outputs;
  for (const auto& point : g.core(m).outputs) outputs.push_back(kitNameText(point.name));
  std::sort(outputs.begin(), outputs.end());
  const std::vector<std::string> read = packetRead ? std::vector<std::string>{"q", "qpb"} : std::vector<std::string>{"q"};
  EXPECT_EQ(outputs, read);
  const std::string vhdl = readFile(dir.file(name + ".vhd"));
  for (const std::string& port :
       std::vector<std::string>{"qv : out std_logic;", "qc : out", "q : out", "ChannelOut_1 : out", packetPort + " : out"})
    EXPECT_NE(vhdl.find(port), std::string::npos) << port << "\n" << vhdl.substr(0, 1500);

  // Each signal carries its input, in the model and in GHDL on the records.
  CModelOptions& options = const_cast<CModelOptions&>(core->GetOptions());
  options.unitStimulusFiles = true;
  options.setCreateFlatFileStructure(true);
  ASSERT_TRUE(core->WriteAutomaticKitcoreTestBench());
  const int latency = core->inputToOutputLatency(true, "top/sub/Channel Out");
  ASSERT_GE(latency, 0);
  CInOutBase* inUnit = core->FindUnitByUniquePath("top/sub/Channel In");
  ASSERT_NE(inUnit, nullptr);
  ASSERT_EQ(portNames(inUnit), (std::vector<std::string>{"O_VALID", "O_CHAN", "x", "y", "pb"}));
  std::mt19937_64 random(37);
  std::vector<std::vector<mpz_class>> given;
  core->Reset();
  for (int cycle = 0; cycle < 40; ++cycle) {
    // Valid, channel, x, y, packet begin: in range of their formats.
    const std::vector<long> values{static_cast<long>(random() % 4 != 0), static_cast<long>(random() % 256),
                                   static_cast<long>(random() % 1024) - 512, static_cast<long>(random() % 128) - 64,
                                   static_cast<long>(random() % 2)};
    given.emplace_back(values.begin(), values.end());
    for (std::size_t p = 0; p < values.size(); ++p) inUnit->setValue(static_cast<int>(p), values[p]);
    core->Execute();
    core->StepTestbench();
    if (cycle < latency) continue;
    const std::vector<mpz_class>& from = given[static_cast<std::size_t>(cycle - latency)];
    for (std::size_t p = 0; p < from.size(); ++p) {
      const mpz_class got(unit->getValue(static_cast<int>(p)));
      // Read as stored bits: a negative input comes back as its pattern.
      const int width = p == 2 ? 10 : p == 3 ? 7 : p == 1 ? 8 : 1;
      mpz_class want;
      mpz_fdiv_r_2exp(want.get_mpz_t(), from[p].get_mpz_t(), static_cast<mp_bitcnt_t>(width));
      mpz_class have;
      mpz_fdiv_r_2exp(have.get_mpz_t(), got.get_mpz_t(), static_cast<mp_bitcnt_t>(width));
      ASSERT_EQ(have, want) << "signal " << p << " at cycle " << cycle;
    }
  }
  core->CloseTestbenchHandles();
  const mqx::testing::GhdlRun result = mqx::testing::runGhdl(
      core->GetOutputDirectory(), {core->GetFileInModelDir(name + ".vhd"), core->GetFileInModelDir(name + "_tb.vhd")},
      name + "_tb");
  EXPECT_TRUE(result.passed()) << result.describe();
  EXPECT_GT(result.checked, 0);
  EXPECT_EQ(result.errors, 0);
}

INSTANTIATE_TEST_SUITE_P(KitBoundary, ChannelOutSignals, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "PacketBeginRead" : "PacketBeginUnread";
                         });

} // namespace kitgen_boundary
