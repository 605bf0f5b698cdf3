// End to end through generation, one row with general-purpose buffers and
// one with channel blocks: a host model whose device subsystem holds a
// scheduled subsystem of Add, Mult, Constant, SampleDelay, Convert, Mux and
// And is made a tree, translated and generated; the generated core, driven
// cycle by cycle with seeded random inputs, equals the designed function
// computed exactly here with GMP, delayed by the core's latency, and its
// VHDL simulated in GHDL equals the cycle simulation.

#include <gtest/gtest.h>

#include <gmpxx.h>

#include <algorithm>
#include <map>
#include <random>

#include "mqx_common/netlist.h"
#include "mqx_common/testing/ghdl.h"
#include "translate_support.h"

namespace {

using sfunc_test::prim;

// The designed function, on stored integers:
//   x = s ? floor(v / 4) : wrap16(floor(((u + v) * 40)[n - 2] / 64))
//   y = w1 & w2
// u, v sfix16_En8; s ufix1; w1, w2 ufix8; 2.5 is 40 at 4 fraction bits, so
// the product has 12 fraction bits and the conversions to sfix16_En6 drop 6
// (from the product) and 2 (from v) bits, rounding down and wrapping.
struct Inputs {
  long u, v, s, w1, w2;
};

long wrapSigned(const mpz_class& value, int width) {
  mpz_class m = mpz_class(1) << width, r = value % m;
  if (r < 0) r += m;
  if (r >= (mpz_class(1) << (width - 1))) r -= m;
  return r.get_si();
}

mpz_class floorDiv(const mpz_class& a, long d) {
  mpz_class q;
  mpz_fdiv_q_ui(q.get_mpz_t(), a.get_mpz_t(), static_cast<unsigned long>(d));
  return q;
}

std::pair<long, long> designed(const std::vector<Inputs>& in, size_t n) {
  const Inputs& now = in[n];
  mpz_class product = 0;
  if (n >= 2) product = (mpz_class(in[n - 2].u) + in[n - 2].v) * 40;
  const long converted = wrapSigned(floorDiv(product, 64), 16);
  const long x = now.s ? wrapSigned(floorDiv(mpz_class(now.v), 4), 16) : converted;
  return {x, now.w1 & now.w2};
}

// top/dev (device) > top/dev/core (scheduled); with channels the core's
// first ports are valid and channel.
struct FlowModel {
  simhost::Model m{"top"};
  explicit FlowModel(bool channels) {
    using simhost::fixdt;
    const std::vector<std::pair<std::string, simhost::DataType>> data = {
        {"u", fixdt(true, 16, 8)}, {"v", fixdt(true, 16, 8)}, {"s", fixdt(false, 1, 0)},
        {"w1", fixdt(false, 8, 0)}, {"w2", fixdt(false, 8, 0)}};
    std::vector<std::pair<std::string, simhost::DataType>> inputs;
    if (channels) inputs = {{"valid", simhost::booleanType()}, {"channel", fixdt(false, 8, 0)}};
    inputs.insert(inputs.end(), data.begin(), data.end());
    m.addSubsystem("top/dev");
    m.addSubsystem("top/dev/core");
    const int n = static_cast<int>(inputs.size());
    for (int i = 0; i < n; ++i) {
      const std::string& name = inputs[static_cast<size_t>(i)].first;
      auto& src = m.addSource("top/" + name, inputs[static_cast<size_t>(i)].second, {0.0});
      auto& outer = m.addInport("top/dev/" + name, i + 1);
      m.addInport("top/dev/core/" + name, i + 1);
      m.connect(src.out(0), m.find("top/dev")->in(i));
      m.connect(outer.out(0), m.find("top/dev/core")->in(i));
    }
    const std::string c = "top/dev/core/";
    const std::string dataTypes = "sfix16_En8;sfix16_En8;ufix1;ufix8;ufix8";
    auto& in = channels ? prim(m, c + "cin", "ChannelIn", n, n, "boolean;ufix8;" + dataTypes)
                        : prim(m, c + "gin", "GPIn", n, n, dataTypes);
    for (int i = 0; i < n; ++i) m.connect(m.find(c + inputs[static_cast<size_t>(i)].first)->out(0), in.in(i));
    const int d0 = channels ? 2 : 0;
    auto& add = prim(m, c + "add", "Add", 2, 1, "sfix17_En8");
    m.connect(in.out(d0), add.in(0));
    m.connect(in.out(d0 + 1), add.in(1));
    auto& k = prim(m, c + "k", "Constant", 0, 1, "sfix8_En4");
    k.param("value", "2.5");
    auto& mul = prim(m, c + "mul", "Mult", 2, 1, "sfix25_En12");
    m.connect(add.out(0), mul.in(0));
    m.connect(k.out(0), mul.in(1));
    auto& delay = prim(m, c + "delay", "SampleDelay", 1, 1, "sfix25_En12");
    delay.param("value", "2");
    m.connect(mul.out(0), delay.in(0));
    auto& cd = prim(m, c + "cd", "Convert", 1, 1, "sfix16_En6");
    cd.param("rndmethod", "Floor").param("satmethod", "Wrap");
    m.connect(delay.out(0), cd.in(0));
    auto& cv = prim(m, c + "cv", "Convert", 1, 1, "sfix16_En6");
    cv.param("rndmethod", "Floor").param("satmethod", "Wrap");
    m.connect(in.out(d0 + 1), cv.in(0));
    auto& mux = prim(m, c + "mux", "Mux", 3, 1, "sfix16_En6");
    m.connect(in.out(d0 + 2), mux.in(0));
    m.connect(cd.out(0), mux.in(1));
    m.connect(cv.out(0), mux.in(2));
    auto& band = prim(m, c + "and", "And", 2, 1, "ufix8");
    m.connect(in.out(d0 + 3), band.in(0));
    m.connect(in.out(d0 + 4), band.in(1));
    auto& out = channels ? prim(m, c + "cout", "ChannelOut", 4, 4, "boolean;ufix8;sfix16_En6;ufix8")
                         : prim(m, c + "gout", "GPOut", 2, 2, "sfix16_En6;ufix8");
    if (channels) {
      m.connect(in.out(0), out.in(0));
      m.connect(in.out(1), out.in(1));
    }
    m.connect(mux.out(0), out.in(d0));
    m.connect(band.out(0), out.in(d0 + 1));
    const std::vector<std::string> outputs =
        channels ? std::vector<std::string>{"qv", "qc", "x", "y"} : std::vector<std::string>{"x", "y"};
    for (size_t i = 0; i < outputs.size(); ++i) {
      auto& inner = m.addOutport(c + outputs[i], static_cast<int>(i) + 1);
      auto& outer = m.addOutport("top/dev/" + outputs[i], static_cast<int>(i) + 1);
      m.connect(out.out(static_cast<int>(i)), inner.in(0));
      m.connect(m.find("top/dev/core")->out(static_cast<int>(i)), outer.in(0));
      m.connect(m.find("top/dev")->out(static_cast<int>(i)), m.addRecorder("top/r_" + outputs[i]).in(0));
    }
  }
};

// Drives a generated core by the kit names of its inputs and outputs: the
// unit and port each interface point stands for.
class PointDriver {
public:
  PointDriver(CModel& core, const mqx::GeneratedCore& generated) : m_core(core) {
    for (const auto& p : generated.inputs) m_inputs[p.name->toString()] = find(p.unit, p.port);
    for (const auto& p : generated.outputs) m_outputs[p.name->toString()] = find(p.unit, p.port);
  }
  void set(const std::string& name, long value, int width) {
    const auto& [unit, port] = m_inputs.at(name);
    mpz_class raw(value);
    if (raw < 0) raw += mpz_class(1) << width;
    unit->setValue(port, raw.get_mpz_t());
  }
  // The value of a signed (or unsigned) output.
  long get(const std::string& name, bool isSigned, int width) {
    const auto& [unit, port] = m_outputs.at(name);
    mpz_class raw(unit->getValue(port));
    if (isSigned && raw >= (mpz_class(1) << (width - 1))) raw -= mpz_class(1) << width;
    return raw.get_si();
  }
  size_t inputs() const { return m_inputs.size(); }

private:
  std::pair<CInOutBase*, int> find(const std::string& unitName, const std::string& portName) {
    for (CInOutBase* unit : m_core.GetInterfaceUnits())
      if (unit->GetName() == unitName) {
        const auto& ports = unit->getSignalPorts();
        for (size_t i = 0; i < ports.size(); ++i)
          if (ports[i]->getName() == portName) return {unit, static_cast<int>(i)};
      }
    ADD_FAILURE() << "no port " << portName << " of unit " << unitName;
    return {nullptr, 0};
  }
  CModel& m_core;
  std::map<std::string, std::pair<CInOutBase*, int>> m_inputs, m_outputs;
};

class EndToEnd : public ::testing::TestWithParam<bool>, public sfunc_test::KitState {};

TEST_P(EndToEnd, TheGeneratedCoreComputesTheDesignedFunctionInSimulationAndInGhdl) {
  const bool channels = GetParam();
  FlowModel model(channels);
  sfunc_test::CompiledTree tree(model.m);
  ASSERT_TRUE(tree.top) << tree.error;
  tree.addSignals("top");
  tree.addDevice("top/dev");
  tree.system("top/dev/core")->setSynthesisStyle(1);
  sfunc_test::QuietMessages quiet;
  kitgen::TempDir dir;
  kitgen::Generation g = sfunc_test::generateTree(tree.top, design, dir.path(), {"top/dev"});
  ASSERT_TRUE(g.handle.valid());
  const vorsk::Model* dev = design.getModel(vorsk::StringValue::get("top/dev", ctx));
  CModel* core = g.model(dev);
  ASSERT_NE(core, nullptr);
  // Every generated model's kit node names a node of the tree.
  for (const vorsk::Model& m : design) {
    if (!g.model(&m)) continue;
    const auto* path = dynamic_cast<const vorsk::StringValue*>(m.getParam(vorsk::A_SIMULINK_PATH.get(ctx)).get_ptr());
    ASSERT_NE(path, nullptr);
    EXPECT_NE(tree.node(path->text()), nullptr) << path->text();
  }

  PointDriver drive(*core, g.core(dev));
  const int latency = core->inputToOutputLatency();
  ASSERT_GE(latency, 0);
  // The device subsystem is glue: its outputs are not padded to one cycle,
  // and each takes the latency of its path through the nested core (which
  // the buffer blocks' corrections follow). The valid and channel outputs
  // carry no data port of their own and pass through without registers.
  auto latencyOf = [&](const std::string& output) {
    return output[0] == 'q' ? 0 : core->inputToOutputLatency(true, output);
  };
  EXPECT_EQ(latencyOf("x"), latency) << "the product path is the longest";
  EXPECT_GE(latencyOf("y"), 0);
  std::mt19937 random(channels ? 11 : 5);
  std::uniform_int_distribution<long> sfix16(-32768, 32767), ufix8(0, 255), bit(0, 1);
  std::vector<Inputs> in;
  std::vector<mqx::testing::StimulusLine> lines;
  core->Reset();
  const long cycles = 60;
  for (long c = 0; c < cycles + latency; ++c) {
    in.push_back({sfix16(random), sfix16(random), bit(random), ufix8(random), ufix8(random)});
    const Inputs& i = in.back();
    const long channel = c % 4;
    if (channels) {
      drive.set("valid", 1, 1);
      drive.set("channel", channel, 8);
    }
    drive.set("u", i.u, 16);
    drive.set("v", i.v, 16);
    drive.set("s", i.s, 1);
    drive.set("w1", i.w1, 8);
    drive.set("w2", i.w2, 8);
    core->Execute();
    for (const std::string output : {"x", "y", "qv", "qc"}) {
      const long at = c - latencyOf(output);
      if (at < 0 || (!channels && output[0] == 'q')) continue;
      const auto [x, y] = designed(in, static_cast<size_t>(at));
      const long got = drive.get(output, output == "x", output == "x" ? 16 : output == "qv" ? 1 : 8);
      const long want = output == "x" ? x : output == "y" ? y : output == "qv" ? 1 : at % 4;
      EXPECT_EQ(got, want) << output << " in cycle " << c;
    }
    // The same inputs for GHDL, in the order of the core's data inputs.
    mqx::testing::StimulusLine line;
    for (const CFuncUnit::Port* port : core->GetInputDataPorts()) {
      auto* unit = static_cast<CInOutBase*>(port->GetUnit());
      const auto& ports = unit->getSignalPorts();
      const long index = std::find(ports.begin(), ports.end(), port) - ports.begin();
      line.inputs.emplace_back(unit->getValue(static_cast<int>(index)));
    }
    lines.push_back(line);
  }
  EXPECT_TRUE(quiet.reported.empty()) << ::testing::PrintToString(quiet.reported);
  mqx::testing::GhdlOptions options;
  options.source = mqx::testing::ResponseSource::CycleSimulator;
  const mqx::testing::GhdlRun run = mqx::testing::runGhdl(*core, lines, options);
  EXPECT_TRUE(run.passed()) << run.describe();
}

INSTANTIATE_TEST_SUITE_P(Buffers, EndToEnd, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("ChannelBlocks") : std::string("GeneralPurpose");
                         });

} // namespace
