// Channel blocks and folding support: the port layout from the block with its
// parameter messages, the packet-begin check, the channel-out factory's
// folding decision and clock-rate check, the folded buffer's emit, the
// latency written to the block, the latency correction of the buffers, the
// binding to a generated model's execution model, and the stimulus lines of
// blocks at a generated subsystem's boundary. Trees come from the host's
// block list; generated models are made models with interface units under
// the blocks' paths.

#include <gtest/gtest.h>

#include "scratch_dir.h"

#include <gmpxx.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "frontend_support.h"
#include "mqx_control/model_cache.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "mqx_prim/mqx_prim_channel.h"
#include "mqx_prim/mqx_prim_legacy.h"
#include "mqx_sfunc_common/design_blocks.h"
#include "mqx_sfunc_common/testing/tree_builder.h"
#include "probe_model.h"
#include "simulation/execution_model.h"
#include "util/feature_map.h"

using mqx_prim_testing::expectKeyedError;
using mqx_prim_testing::ProbeModel;
using mqx_prim_testing::probeParameters;
using mqx_prim_testing::valueOf;
using Warnings = mqx_prim_testing::WarningRecorder;
using simulation::WideTypedFormat;

namespace {

// A probe block of the subsystem top/sub: its name, dialog parameters and
// mask parameters.
struct BlockSpec {
  std::string name;
  std::vector<std::string> params;
  std::vector<std::pair<std::string, std::string>> mask;
};

// A channel block: optionally a packet-begin port, then valid, channel and
// the data ports (inputs and outputs alike); the block parameters that the
// commands write exist.
BlockSpec channelBlock(const std::string& name, const std::string& kind, bool packetBegin, const std::string& data,
                       int dataPorts) {
  const std::string spec = std::string(packetBegin ? "boolean:1;" : "") + "boolean:1;uint8:1;" + data;
  const int n = (packetBegin ? 3 : 2) + dataPorts;
  return {name,
          probeParameters(kind, n, n, spec, spec),
          {{"packetBeginPresent", packetBegin ? "1" : "0"}, {"latency", "0"}, {"latencyCorrection", "0"}}};
}

// The blocks in top/sub, compiled; a control object in the root's model
// cache; the block tree from the host's block list.
struct ChannelFixture {
  explicit ChannelFixture(const std::vector<BlockSpec>& blocks, bool hardware = false, bool benches = false) {
    m.model().addSubsystem("top/sub");
    for (const BlockSpec& b : blocks) {
      simhost::SFunctionBlock& block = m.model().addSFunction("top/sub/" + b.name, "mqx_prim_probe", b.params);
      for (const auto& [name, text] : b.mask) block.param(name, text);
    }
    EXPECT_TRUE(m.compile());
    host = std::make_unique<matlab::CurrentHost>(m.sim().host());
    root = ssGetRootSS(block(blocks.at(0).name));
    control = new CControl(new CModelOptions(false), "top/Control", hardware, benches, 32, 32, "", false, 256, 4096,
                           16384, 18, false, false, false, 0.0, 0.0);
    ssSetUserData(root, &cache);
    cache.registerModel("top/Control", control);
    top = mqx::sfunc::testing::TreeBuilder(control).build();
    control->m_topBlock = top;
  }
  ~ChannelFixture() {
    works.clear();
    mqx::sfunc::deleteBlockTree(top);
    ssSetUserData(root, nullptr);
  }
  SimStruct* block(const std::string& name) { return m.block("sub/" + name); }
  // Starts the simulation and runs one step, so that the blocks' rate has a
  // sample hit while the test calls the output operations.
  void enterStep() {
    EXPECT_TRUE(m.sim().start());
    EXPECT_TRUE(m.sim().step());
  }
  TSubSystemBlock* sub() { return top->getSubSystemFromPath("top/sub"); }
  // The legacy work object of a block (made on first use).
  PWorkLegacy& work(const std::string& name) {
    auto& w = works[name];
    if (!w) {
      PBlockPortInfo ports(block(name));
      w = std::make_unique<PWorkLegacy>(block(name), ports);
    }
    return *w;
  }
  void addFolding(double channels, double rate, bool latch) {
    sub()->AddBlock(new TFoldingBlock("folding", control, "top/sub/folding", sub(), rate, channels, 10.0, "", "", latch,
                                      false, "", false, true));
  }
  void addSignals(double clock) {
    top->AddBlock(new TSignalsBlock("Signals", control, "top/Signals", "clk", clock, 0.0, "rst", 1, top));
  }
  // The set_param calls: (path, name, text) each.
  std::vector<std::vector<std::string>> setParamCalls() {
    std::vector<std::vector<std::string>> calls;
    for (const matlab::CallRecord& c : m.sim().host().calls("set_param")) {
      std::vector<std::string> args;
      for (const auto& a : c.arguments) {
        char* t = mxArrayToString(a.get());
        args.push_back(t ? t : "");
        mxFree(t);
      }
      calls.push_back(args);
    }
    return calls;
  }

  ProbeModel m;
  std::unique_ptr<matlab::CurrentHost> host;
  SimStruct* root = nullptr;
  CModelCache cache{nullptr};
  CControl* control = nullptr;
  TSubSystemBlock* top = nullptr;
  std::map<std::string, std::unique_ptr<PWorkLegacy>> works;
};

// Sets a feature for the life of the object.
struct ScopedFeature {
  explicit ScopedFeature(const std::string& name) : name(name) { util::SetFeatureBoolean(name, true); }
  ~ScopedFeature() { util::RemoveFeature(name); }
  std::string name;
};

// The stream model of the generation layer's tests (frontend::streamModel)
// with its units xIn, qOut and gp under the block paths given (an empty path
// leaves the unit's own), in a directory when one is given, made.
std::unique_ptr<frontend::UnitModel> madeStreamModel(const CModelOptions* options, int stages, const std::string& in,
                                                     const std::string& out, const std::string& gp,
                                                     const std::string& directory = std::string()) {
  std::unique_ptr<frontend::UnitModel> model = frontend::streamModel(options, "stream", stages);
  if (!directory.empty()) model->SetOutputDirectory(directory);
  const std::pair<const char*, const std::string*> paths[] = {{"xIn", &in}, {"qOut", &out}, {"gp", &gp}};
  for (const auto& [unit, path] : paths)
    if (!path->empty()) frontend::unitNamed(*model, unit)->setUniquePath(*path);
  model->Make();
  return model;
}

std::vector<long> longs(const std::vector<WideTypedFormat>& values, int n) {
  std::vector<long> out;
  for (int i = 0; i < n; ++i) out.push_back(mpz_get_si(values[static_cast<size_t>(i)].m_value));
  return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Port layout from the block

TEST(ChannelBlock, LayoutAndParameterMessages) {
  struct Row {
    const char* inputs;
    const char* outputs;
    bool packetBegin;
    const char* error; // null: accepted
    int numInputs;
    int numOutputs;
  };
  const Row rows[] = {
      {"3", "3", false, nullptr, 3, 3},
      {"4", "5", true, nullptr, 4, 5},
      {"3", "-1", false, nullptr, 3, -1},
      {"[]", "3", false, "EMPTY_INPUT_NUMBER_PARAM", 0, 0},
      {"-1", "3", false, "NEGATIVE_INPUT_NUMBER_PARAM", 0, 0},
      {"3", "[]", false, "EMPTY_OUTPUT_NUMBER_PARAM", 0, 0},
  };
  for (const Row& r : rows) {
    BlockSpec spec = channelBlock("c", "ChannelIn", r.packetBegin, "sfix8:1", 1);
    spec.params[1] = r.inputs;
    spec.params[2] = r.outputs;
    ChannelFixture f({spec});
    SimStruct* S = f.block("c");
    if (r.error) {
      expectKeyedError([&] { ChannelBlockdex layout(S); }, r.error, {{"block", "top/sub/c"}});
      continue;
    }
    const ChannelBlockdex layout(S);
    EXPECT_EQ(layout.m_primType, P_CHANNELIN);
    EXPECT_EQ(layout.hasPacketBeginIn(), r.packetBegin);
    EXPECT_EQ(layout.m_numInputs, r.numInputs);
    EXPECT_EQ(layout.m_numOutputs, r.numOutputs);
    EXPECT_EQ(layout.getFirstDataPortIndex(), r.packetBegin ? 3 : 2);
  }
}

TEST(ChannelBlockDeathTest, OnlyChannelKindsHaveTheLayout) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ChannelFixture f({{"s", probeParameters("ShiftRight", 2, 1, "sfix8:1;int8:1", "sfix8:1"), {}}});
        ChannelBlockdex layout(f.block("s"));
      },
      ::testing::ExitedWithCode(100), "m_primType == P_CHANNELIN \\|\\| m_primType == P_CHANNELOUT");
}

TEST(ChannelBlockDeathTest, HardwareOrderNeedsAScalarRealPacketBeginAndTheChannelOutItsBuffer) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto transform = [](const std::string& ports) {
    ChannelFixture f({{"c", probeParameters("ChannelIn", 4, 4, ports, ports), {{"packetBeginPresent", "1"}}}});
    PBlockPortInfo info(f.block("c"));
    std::vector<WideTypedFormat> values(16);
    SignalsInHardwareOrder::transformChannelBlockDataIfRequired(4, info.inputs, ChannelBlockdex(f.block("c")),
                                                                values.data());
  };
  EXPECT_EXIT(transform("boolean:2;boolean:1;uint8:1;sfix8:1"), ::testing::ExitedWithCode(100),
              "portInfos\\[pbInputNum\\]->vecWidth == 1");
  EXPECT_EXIT(transform("sfix8:1:c;boolean:1;uint8:1;sfix8:1"), ::testing::ExitedWithCode(100),
              "portInfos\\[pbInputNum\\]->complexity == 1");
  // A channel-out step before the post-compile commands built its buffer.
  EXPECT_EXIT(
      {
        ChannelFixture f({channelBlock("cout", "ChannelOut", false, "sfix8:1", 1)});
        std::vector<WideTypedFormat> in(3);
        std::vector<WideTypedFormat> out(3);
        computeLegacyOutputs(f.block("cout"), &f.work("cout"), in.data(), out.data(), 0);
      },
      ::testing::ExitedWithCode(100), "chanOut != 0");
}

TEST(ChannelBlock, PacketBeginCheck) {
  struct Row {
    bool packetBegin;
    double channels; // 0: no folding block
    bool refused;
  };
  const Row rows[] = {{false, 0, false}, {false, 1, false}, {false, 4, true}, {true, 4, false}};
  for (const Row& r : rows)
    for (const char* kind : {"ChannelIn", "ChannelOut"}) {
      ChannelFixture f({channelBlock("c", kind, r.packetBegin, "sfix8:1", 1)});
      if (r.channels > 0) f.addFolding(r.channels, 100.0, false);
      PacketBeginChecker check(f.block("c"));
      if (r.refused)
        expectKeyedError([&] { check.execute(f.control); }, "ALUFOLDING_NO_PACKET_BEGIN", {});
      else
        EXPECT_NO_THROW(check.execute(f.control)) << kind << " " << r.channels;
    }
  // The channel-in's work object queues the check; the control object runs
  // it after compilation.
  ChannelFixture f({channelBlock("c", "ChannelIn", false, "sfix8:1", 1)});
  f.addFolding(4.0, 100.0, false);
  f.work("c");
  expectKeyedError([&] { f.control->ExecutePostCommands(); }, "ALUFOLDING_NO_PACKET_BEGIN", {});
}

// ---------------------------------------------------------------------------
// The channel-out factory

TEST(ChannelOutFactory, ClockRateCheckAndTheFoldedBuffer) {
  struct Row {
    double clock;
    double rate;
    const char* clockText; // null: accepted
    const char* rateText;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Row rows[] = {
      {12.0, 3.0, nullptr, nullptr},
      {10.0, 2.5, nullptr, nullptr},
      {10.0, 3.0, "10.00", "3.00"},
      {10.0, 0.0, "10.00", "0.00"},
      {10.0, inf, "10.00", "inf"},
      {10.0, std::numeric_limits<double>::quiet_NaN(), "10.00", "nan"},
      {1e12, 1e-3, "1000000000000.00", "0.00"},
  };
  for (const Row& r : rows)
    for (bool latch : {false, true}) {
      ChannelFixture f({channelBlock("cout", "ChannelOut", true, "sfix8:2;sfix16_En4:1:c", 2)});
      f.addFolding(4.0, r.rate, latch);
      f.addSignals(r.clock);
      PWorkLegacy& w = f.work("cout");
      if (r.clockText) {
        expectKeyedError([&] { f.control->ExecutePostCommands(); }, "ALUFOLDING_CLOCK_RATE_NOT_INT_MULTIPLE",
                         {{"block", "top/sub/cout"}, {"clockRate", r.clockText}, {"sampleRate", r.rateText}});
        continue;
      }
      f.control->ExecutePostCommands();
      auto* fold = dynamic_cast<PChannelOutAluFold*>(w.buffer);
      ASSERT_NE(fold, nullptr) << r.clock << " / " << r.rate;
      EXPECT_EQ(fold->channels, 4);
      EXPECT_EQ(fold->latch, latch);
      ASSERT_EQ(fold->records.size(), 2u);
      EXPECT_EQ(fold->records[0].count, 2);
      EXPECT_FALSE(fold->records[0].complex);
      EXPECT_TRUE(fold->records[1].complex) << "from the complexity of the matching input";
      // No generated model: latency 0 written to the block.
      EXPECT_EQ(f.setParamCalls(), (std::vector<std::vector<std::string>>{{"top/sub/cout", "latency", "0"}}));
    }
}

TEST(ChannelOutFactory, TheFoldedBufferTakesTheFoldedModelsBenchLatencyAsCorrection) {
  frontend::SignalScope signals;
  CModelOptions options(true);
  options.clockFrequencyMHz = 500.0;
  std::unique_ptr<frontend::UnitModel> model = madeStreamModel(&options, 3, "", "top/sub/cout", "");
  model->setFolded(true);
  model->setFoldedForGeneration(true, 5);
  const int latency = model->inputToOutputLatency(true, "top/sub/cout");
  // Not bit-accurate: the bench latency with the folding latency; bit-accurate
  // (and not cycle-accurate): without it.
  for (bool bitAccurate : {false, true}) {
    const int correction = model->testbenchLatency(!bitAccurate);
    ASSERT_GT(correction, 0);
    ChannelFixture f({channelBlock("cout", "ChannelOut", true, "sfix24:1", 1)});
    f.addFolding(2.0, 3.0, false);
    f.addSignals(12.0);
    f.sub()->SetModel(model.get()); // gives the model the subsystem's setting
    model->setWideSimulation(bitAccurate);
    PWorkLegacy& w = f.work("cout");
    f.control->ExecutePostCommands();
    auto* fold = dynamic_cast<PChannelOutAluFold*>(w.buffer);
    ASSERT_NE(fold, nullptr);
    EXPECT_EQ(fold->depth, correction + 1) << bitAccurate;
    EXPECT_EQ(f.setParamCalls(),
              (std::vector<std::vector<std::string>>{{"top/sub/cout", "latency", std::to_string(latency)}}));
  }
}

TEST(ChannelOutFactory, FlatBufferWithoutFoldingOrWhenFoldingIsPerformed) {
  enum Setting { kNoFolding, kNoSignals, kPerformFolding };
  for (Setting s : {kNoFolding, kNoSignals, kPerformFolding}) {
    std::unique_ptr<ScopedFeature> feature;
    if (s == kPerformFolding) feature = std::make_unique<ScopedFeature>("PerformFolding");
    ChannelFixture f({channelBlock("cout", "ChannelOut", true, "sfix8:1", 1)});
    if (s != kNoFolding) f.addFolding(4.0, 3.0, false);
    if (s == kPerformFolding) f.addSignals(12.0);
    PWorkLegacy& w = f.work("cout");
    f.control->ExecutePostCommands();
    EXPECT_NE(dynamic_cast<PChannelOutFlat*>(w.buffer), nullptr) << s;
  }
}

// ---------------------------------------------------------------------------
// The folded buffer's emit

TEST(ChannelOutAluFold, EmitSequencesOverSeveralPackets) {
  // Two channels, one real data port of width 1. Per step: the inputs
  // (packet begin, valid, channel, v), then the expected emit without and
  // with latch.
  struct Step {
    int packetBegin;
    int valid;
    int channel;
    long v;
    std::vector<long> plain;
    std::vector<long> latched;
  };
  const std::vector<Step> withPort = {
      // Before the first packet begin: zeros; a latching buffer drives its
      // empty values, its first step counting as the first of a window.
      {0, 1, 1, 5, {0, 0, 0, 0}, {1, 0, 0, 0}},
      {1, 1, 0, 10, {1, 1, 0, 10}, {1, 1, 0, 10}},
      {0, 1, 1, 11, {0, 1, 1, 11}, {0, 1, 1, 11}},
      {0, 1, 0, 99, {0, 0, 0, 0}, {0, 1, 1, 11}},
      {0, 0, 1, 98, {0, 0, 0, 0}, {0, 1, 1, 11}},
      {1, 1, 0, 20, {1, 1, 0, 20}, {1, 1, 0, 20}},
      {0, 0, 1, 21, {0, 0, 1, 21}, {0, 0, 1, 21}},
      {0, 1, 0, 97, {0, 0, 0, 0}, {0, 0, 1, 21}},
      {1, 1, 0, 30, {1, 1, 0, 30}, {1, 1, 0, 30}},
      {1, 1, 1, 31, {1, 1, 1, 31}, {1, 1, 1, 31}}, // a packet begin restarts the window
      {0, 1, 0, 32, {0, 1, 0, 32}, {0, 1, 0, 32}},
      {0, 1, 1, 33, {0, 0, 0, 0}, {0, 1, 0, 32}},
  };
  // Without a packet-begin port the valid signal begins a packet.
  const std::vector<Step> withoutPort = {
      {0, 0, 1, 5, {0, 0, 0}, {0, 0, 0}},
      {0, 1, 0, 10, {1, 0, 10}, {1, 0, 10}},
      {0, 0, 1, 11, {0, 1, 11}, {0, 1, 11}},
      {0, 0, 0, 99, {0, 0, 0}, {0, 1, 11}},
      {0, 1, 1, 20, {1, 1, 20}, {1, 1, 20}},
      {0, 0, 0, 21, {0, 0, 21}, {0, 0, 21}},
      {0, 0, 1, 22, {0, 0, 0}, {0, 0, 21}},
  };
  for (bool port : {true, false})
    for (bool latch : {false, true}) {
      PChannelOutAluFold buffer(2, 1, {1}, {false}, latch);
      const ChannelBlockdex layout(P_CHANNELOUT, port, port ? 4 : 3, port ? 4 : 3);
      int i = 0;
      for (const Step& s : port ? withPort : withoutPort) {
        std::vector<WideTypedFormat> data(1);
        mpz_set_si(data[0].m_value, s.v);
        // The output callback's packet-begin flag without a port: valid.
        EXPECT_EQ(buffer.capture(0, port ? s.packetBegin : s.valid, s.valid, s.channel, data.data()), 1);
        std::vector<WideTypedFormat> out(4);
        const int n = buffer.emit(layout, out.data());
        EXPECT_EQ(longs(out, n), latch ? s.latched : s.plain) << "port " << port << " latch " << latch << " step " << i;
        ++i;
      }
    }
}

TEST(ChannelOutAluFold, ThroughTheOutputCallback) {
  // Packet begin, valid and channel from the block's inputs; a complex data
  // port of width 2 after them.
  ChannelFixture f({channelBlock("cout", "ChannelOut", true, "sfix8:2:c", 1)});
  f.addFolding(2.0, 3.0, false);
  f.addSignals(12.0);
  PWorkLegacy& w = f.work("cout");
  f.control->ExecutePostCommands();
  ASSERT_NE(dynamic_cast<PChannelOutAluFold*>(w.buffer), nullptr);
  f.enterStep();
  auto step = [&](long pb, long valid, long channel, long base, int tid) {
    std::vector<WideTypedFormat> in(7), out(7);
    const long values[] = {pb, valid, channel, base, base + 1, base + 2, base + 3};
    for (size_t i = 0; i < 7; ++i) mpz_set_si(in[i].m_value, values[i]);
    computeLegacyOutputs(f.block("cout"), &w, in.data(), out.data(), tid);
    return longs(out, 7);
  };
  // Outputs in port order: packet begin, valid, channel, data.
  EXPECT_EQ(step(1, 1, 0, 10, 0), (std::vector<long>{1, 1, 0, 10, 11, 12, 13}));
  EXPECT_EQ(step(0, 1, 1, 20, 0), (std::vector<long>{0, 1, 1, 20, 21, 22, 23}));
  EXPECT_EQ(step(0, 1, 0, 30, 0), (std::vector<long>{0, 0, 0, 0, 0, 0, 0}));
  // Task -2 neither captures nor emits: the outputs stay as they were.
  EXPECT_EQ(step(1, 1, 0, 40, -2), (std::vector<long>{0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(step(0, 1, 1, 50, 0), (std::vector<long>{0, 0, 0, 0, 0, 0, 0})) << "no packet begin was captured";
}

// ---------------------------------------------------------------------------
// Latency and latency correction with generated models

TEST(ChannelOutSetup, LatencyWrittenThroughSetParam) {
  frontend::SignalScope signals;
  CModelOptions options(true);
  options.clockFrequencyMHz = 500.0;
  std::unique_ptr<frontend::UnitModel> model = madeStreamModel(&options, 3, "", "top/sub/cout", "");
  const int latency = model->inputToOutputLatency(true, "top/sub/cout");
  ASSERT_GE(latency, 3);
  {
    ChannelFixture f({channelBlock("cout", "ChannelOut", false, "sfix20:1", 1)});
    f.sub()->SetModel(model.get());
    f.work("cout");
    Warnings warnings;
    f.control->ExecutePostCommands();
    EXPECT_TRUE(warnings.received.empty());
    EXPECT_EQ(f.setParamCalls(),
              (std::vector<std::vector<std::string>>{{"top/sub/cout", "latency", std::to_string(latency)}}));
  }
  // A block that the model does not know: a negative latency, written as 0
  // with the warning naming the model.
  {
    ChannelFixture f({channelBlock("other", "ChannelOut", false, "sfix20:1", 1)});
    f.sub()->SetModel(model.get());
    f.work("other");
    Warnings warnings;
    f.control->ExecutePostCommands();
    ASSERT_EQ(warnings.received.size(), 1u);
    EXPECT_EQ(warnings.received[0],
              "EXCESS_SAMPLEDELAYS_OPTIMIZED_AWAY: " +
                  mqx::formatMessage("EXCESS_SAMPLEDELAYS_OPTIMIZED_AWAY", {{"subsystem", "stream"}}));
    EXPECT_EQ(f.setParamCalls(), (std::vector<std::vector<std::string>>{{"top/sub/other", "latency", "0"}}));
  }
}

namespace {

// A buffer set-up whose correction is given.
class GivenCorrection : public InOutBufferSetup {
public:
  GivenCorrection(SimStruct* S, PInOutBuffer* buffer, int correction)
      : InOutBufferSetup(S, buffer), m_correction(correction) {}
  int getLatencyCorrection(CControl*) override { return m_correction; }
  int m_correction;
};

} // namespace

TEST(InOutBufferSetup, CorrectionDelaysTheBufferedValues) {
  frontend::SignalScope signals;
  CModelOptions options(true);
  options.clockFrequencyMHz = 500.0;
  std::unique_ptr<frontend::UnitModel> model = madeStreamModel(&options, 2, "", "", "top/sub/gpo");
  const int correction = model->bufferIOCorrection("top/sub/gpo");
  ASSERT_GT(correction, 0);

  for (bool annotate : {false, true}) {
    std::unique_ptr<ScopedFeature> feature;
    if (annotate) feature = std::make_unique<ScopedFeature>("annotateLatencyCorrection");
    BlockSpec gpo{"gpo", probeParameters("GPOut", 1, 1, "sfix16:1", "sfix16:1"), {{"latencyCorrection", "0"}}};
    ChannelFixture f({gpo});
    f.sub()->SetModel(model.get()); // no execution model: the buffer stays unbound
    PWorkLegacy& w = f.work("gpo");
    f.control->ExecutePostCommands();
    ASSERT_NE(w.buffer, nullptr);
    EXPECT_EQ(w.buffer->depth, correction + 1);
    EXPECT_EQ(w.buffer->model, nullptr);
    if (annotate)
      EXPECT_EQ(f.setParamCalls(), (std::vector<std::vector<std::string>>{
                                       {"top/sub/gpo", "latencyCorrection", std::to_string(correction)}}));
    else
      EXPECT_TRUE(f.setParamCalls().empty());
    // Values come back `correction` steps later, zeros before.
    for (long k = 0; k < 12; ++k) {
      std::vector<WideTypedFormat> in(1), out(1);
      mpz_set_si(in[0].m_value, 100 + k);
      computeLegacyOutputs(f.block("gpo"), &w, in.data(), out.data(), 0);
      EXPECT_EQ(mpz_get_si(out[0].m_value), k < correction ? 0 : 100 + k - correction) << "step " << k;
    }
  }
}

TEST(InOutBufferSetup, NegativeCorrectionIsZeroWithAWarningOnlyUnfolded) {
  frontend::SignalScope signals;
  CModelOptions options(true);
  std::unique_ptr<frontend::UnitModel> model = madeStreamModel(&options, 1, "", "", "");
  for (bool folded : {false, true}) {
    model->setFolded(folded);
    model->setFoldedForGeneration(folded, 3);
    BlockSpec gpi{"gpi", probeParameters("GPIn", 1, 1, "sfix16:1", "sfix16:1"), {}};
    ChannelFixture f({gpi});
    f.sub()->SetModel(model.get());
    PInOutBuffer buffer;
    GivenCorrection setup(f.block("gpi"), &buffer, -3);
    Warnings warnings;
    setup.execute(f.control);
    EXPECT_EQ(buffer.depth, 1);
    if (folded)
      EXPECT_TRUE(warnings.received.empty());
    else
      EXPECT_EQ(warnings.received, (std::vector<std::string>{
                                       "NEGATIVE_LATENCY_CORRECTION: " +
                                       mqx::formatMessage("NEGATIVE_LATENCY_CORRECTION", {{"block", "top/sub/gpi"}})}));
    // A buffer that holds values keeps its depth.
    WideTypedFormat v;
    buffer.bufferedRewrite(&v, 1);
    GivenCorrection later(f.block("gpi"), &buffer, 4);
    later.execute(f.control);
    EXPECT_EQ(buffer.depth, 1);
  }
  // Without a generated model: not folded, so the warning comes.
  BlockSpec gpi{"gpi", probeParameters("GPIn", 1, 1, "sfix16:1", "sfix16:1"), {}};
  ChannelFixture f({gpi});
  PInOutBuffer buffer;
  GivenCorrection setup(f.block("gpi"), &buffer, -1);
  Warnings warnings;
  setup.execute(f.control);
  EXPECT_EQ(warnings.received.size(), 1u);
}

// ---------------------------------------------------------------------------
// Blocks bound to a generated model's execution model

TEST(ChannelBlocks, BoundToTheExecutionModelTheyRunTheGeneratedSubsystem) {
  // The channel-in (or a plain input buffer) writes the model's input unit,
  // the channel-out and an output buffer read its output units. With a
  // cycle-accurate model the buffers meet the model before their delay; with
  // one that is not, after it, so that the correction delays what they read.
  for (bool cycleAccurate : {true, false})
    for (const char* inputKind : {"ChannelIn", "GPIn"}) {
      SCOPED_TRACE(std::string(inputKind) + (cycleAccurate ? " cycle-accurate" : " not cycle-accurate"));
      frontend::SignalScope signals;
      CModelOptions options(true);
      options.clockFrequencyMHz = 500.0;
      std::unique_ptr<frontend::UnitModel> model =
          madeStreamModel(&options, 3, "top/sub/cin", "top/sub/cout", "top/sub/gpo");
      model->AttachExecutionModel();
      ASSERT_NE(model->GetExecutionModel(), nullptr);
      model->GetExecutionModel()->setCycleAccurate(cycleAccurate);
      const int lq = model->inputToOutputLatency(true, "top/sub/cout");
      const int lr = model->inputToOutputLatency(true, "top/sub/gpo");
      const int cq = cycleAccurate ? 0 : model->bufferIOCorrection("top/sub/cout");
      const int cr = cycleAccurate ? 0 : model->bufferIOCorrection("top/sub/gpo");
      ASSERT_GT(lq, 0);
      ASSERT_GT(lr, 0);
      if (!cycleAccurate) {
        ASSERT_GT(cq, 0);
        ASSERT_GT(cr, 0);
      }

      const std::string inputs = "boolean:1;uint8:1;sfix12:1;ufix6:1";
      BlockSpec input = std::string(inputKind) == "ChannelIn"
                            ? channelBlock("cin", inputKind, false, "sfix12:1;ufix6:1", 2)
                            : BlockSpec{"cin", probeParameters(inputKind, 4, 4, inputs, inputs), {}};
      ChannelFixture f({input, channelBlock("cout", "ChannelOut", false, "sfix24:1", 1),
                        {"gpo", probeParameters("GPOut", 1, 1, "sfix16:1", "sfix16:1"), {}}});
      f.sub()->SetModel(model.get());
      PWorkLegacy& cin = f.work("cin");
      PWorkLegacy& cout = f.work("cout");
      PWorkLegacy& gpo = f.work("gpo");
      f.control->ExecutePostCommands();
      for (PWorkLegacy* w : {&cin, &cout, &gpo}) EXPECT_EQ(w->buffer->model, model->GetExecutionModel());
      f.enterStep();

      // Inputs per step, and the expected outputs computed with GMP.
      std::mt19937_64 random(136);
      struct In {
        long valid, channel, x, y;
      };
      std::vector<In> history;
      for (int k = 0; k < 40; ++k) {
        const In in{static_cast<long>(random() % 2), static_cast<long>(random() % 8),
                    static_cast<long>(random() % 4096) - 2048, static_cast<long>(random() % 64)};
        history.push_back(in);
        std::vector<WideTypedFormat> ci(4), co(4);
        const long values[] = {in.valid, in.channel, in.x, in.y};
        for (size_t i = 0; i < 4; ++i) mpz_set_si(ci[i].m_value, values[i]);
        computeLegacyOutputs(f.block("cin"), &cin, ci.data(), co.data(), 0);
        EXPECT_EQ(longs(co, 4), (std::vector<long>{in.valid, in.channel, in.x, in.y})) << "the input passes its values";

        std::vector<WideTypedFormat> qi(3), qo(3);
        computeLegacyOutputs(f.block("cout"), &cout, qi.data(), qo.data(), 0);
        std::vector<WideTypedFormat> ri(1), ro(1);
        computeLegacyOutputs(f.block("gpo"), &gpo, ri.data(), ro.data(), 0);

        std::vector<long> q{0, 0, 0};
        if (k >= lq + cq) {
          const In& d = history[static_cast<size_t>(k - lq - cq)];
          q = {d.valid, d.channel, mpz_class(mpz_class(d.x) * d.y + d.x).get_si()};
        }
        EXPECT_EQ(longs(qo, 3), q) << "step " << k;
        const size_t rk = static_cast<size_t>(k - lr - cr);
        const long r = k >= lr + cr ? history[rk].x + history[rk].y : 0;
        EXPECT_EQ(mpz_get_si(ro[0].m_value), r) << "step " << k;
      }
    }
}

// ---------------------------------------------------------------------------
// Stimulus recording at a generated subsystem's boundary

namespace {

// The stimulus line of signals of the widths: ceil(w / 32) words each,
// least significant first, the last one masked, as signed decimals.
std::string expectedLine(const std::vector<std::pair<mpz_class, int>>& signals) {
  std::ostringstream line;
  for (const auto& [value, width] : signals) {
    const mpz_class span = mpz_class(1) << width;
    mpz_class bits = value % span;
    if (bits < 0) bits += span;
    for (int k = 0; 32 * k < width; ++k) {
      const mpz_class word = (bits >> (32 * k)) % (mpz_class(1) << 32);
      const long w = word.get_ui() >= 0x80000000ul ? static_cast<long>(word.get_ui()) - 0x100000000l
                                                   : static_cast<long>(word.get_ui());
      line << w << ' ';
    }
  }
  return line.str();
}

std::vector<std::string> fileLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

} // namespace

TEST(StimulusRecording, BoundaryBlocksWriteOneLinePerStepInHardwareOrder) {
  const ostrel_test::ScratchDir scratch("prim_stimulus");
  const std::filesystem::path dir = scratch / "stimulus";
  std::filesystem::remove_all(dir);
  frontend::SignalScope signals;
  CModelOptions options(true);
  std::unique_ptr<frontend::UnitModel> model =
      madeStreamModel(&options, 1, "top/sub/cin", "top/sub/cout", "top/sub/shift", dir.string());
  const std::string cinFile = frontend::unitNamed(*model, "xIn")->getSTMFileDesc().path;
  const std::string coutFile = frontend::unitNamed(*model, "qOut")->getSTMFileDesc().path;
  const std::string shiftFile = frontend::unitNamed(*model, "gp")->getSTMFileDesc().path;

  struct Run {
    bool hardware, benches, debug;
  };
  for (const Run run : {Run{true, true, false}, Run{true, false, false}, Run{true, true, true}}) {
    std::filesystem::remove_all(dir);
    g_debug_internal_stms = run.debug ? 1 : 0;
    std::vector<std::string> cinExpected, coutExpected, shiftExpected;
    {
      // The channel-in has a packet-begin port (recorded last) and a 40-bit
      // data port (two words).
      ChannelFixture f({channelBlock("cin", "ChannelIn", true, "sfix12:1;sfix40:1", 2),
                        channelBlock("cout", "ChannelOut", false, "sfix24:2", 1),
                        {"shift", probeParameters("ShiftRight", 2, 1, "sfix16:1;int8:1", "sfix16:1"), {}}},
                       run.hardware, run.benches);
      f.sub()->SetModel(model.get());
      PWorkLegacy& cin = f.work("cin");
      PWorkLegacy& cout = f.work("cout");
      PWorkLegacy& shift = f.work("shift");
      f.control->ExecutePostCommands();
      f.enterStep();
      std::mt19937_64 random(7);
      for (int k = 0; k < 6; ++k) {
        // Channel-in: pb, valid, channel, x, wide.
        std::vector<WideTypedFormat> ci(5), co(5);
        const mpz_class wide = (mpz_class(static_cast<long>(random() % 1000)) << 30) - (mpz_class(1) << 38);
        const long values[] = {k % 2, 1, k, static_cast<long>(random() % 4096) - 2048};
        for (size_t i = 0; i < 4; ++i) mpz_set_si(ci[i].m_value, values[i]);
        mpz_set(ci[4].m_value, wide.get_mpz_t());
        computeLegacyOutputs(f.block("cin"), &cin, ci.data(), co.data(), 0);
        recordBoundaryStimulus(f.block("cin"), &cin, &cin, ci.data(), co.data());
        cinExpected.push_back(expectedLine({{values[1], 1}, {values[2], 8}, {values[3], 12}, {wide, 40}, {values[0], 1}}));

        // Channel-out: its outputs (valid, channel, two data values).
        std::vector<WideTypedFormat> qi(4), qo(4);
        const long q[] = {1, k, -1000 * k - 1, 1000 * k};
        for (size_t i = 0; i < 4; ++i) mpz_set_si(qi[i].m_value, q[i]);
        computeLegacyOutputs(f.block("cout"), &cout, qi.data(), qo.data(), 0);
        recordBoundaryStimulus(f.block("cout"), &cout, &cout, qi.data(), qo.data());
        coutExpected.push_back(expectedLine({{valueOf(qo[0]), 1}, {valueOf(qo[1]), 8}, {valueOf(qo[2]), 24},
                                             {valueOf(qo[3]), 24}}));

        // Another kind: its outputs, with the debug switch only.
        std::vector<WideTypedFormat> si(2), so(1);
        mpz_set_si(si[0].m_value, -100 * k - 3);
        mpz_set_si(si[1].m_value, 1);
        computeLegacyOutputs(f.block("shift"), &shift, si.data(), so.data(), 0);
        recordBoundaryStimulus(f.block("shift"), &shift, &shift, si.data(), so.data());
        shiftExpected.push_back(expectedLine({{valueOf(so[0]), 16}}));
      }
      EXPECT_EQ(cin.recordStimulus, run.benches ? 1 : 0);
      EXPECT_EQ(shift.recordStimulus, run.benches && run.debug ? 1 : 0);
    } // the work objects close their files
    if (!run.benches) {
      EXPECT_FALSE(std::filesystem::exists(cinFile));
      EXPECT_FALSE(std::filesystem::exists(coutFile));
      continue;
    }
    EXPECT_EQ(fileLines(cinFile), cinExpected);
    EXPECT_EQ(fileLines(coutFile), coutExpected);
    if (run.debug)
      EXPECT_EQ(fileLines(shiftFile), shiftExpected);
    else
      EXPECT_FALSE(std::filesystem::exists(shiftFile));
  }
  g_debug_internal_stms = 0;
  std::filesystem::remove_all(dir);
}

TEST(StimulusRecording, AChannelOfAVectorSharesTheBlocksFile) {
  // The work object in use takes the slot's file and flag.
  {
    ChannelFixture f({{"shift", probeParameters("ShiftRight", 2, 1, "sfix16:1;int8:1", "sfix16:1"), {}}}, true, true);
    PBlockPortInfo ports(f.block("shift"));
    PWorkChannelVector vector(f.block("shift"), ports, 2);
    PWorkLegacy& channel = f.work("shift");
    std::vector<WideTypedFormat> in(2), out(1);
    recordBoundaryStimulus(f.block("shift"), &vector, &channel, in.data(), out.data());
    EXPECT_EQ(vector.recordStimulus, 0) << "no generated model: nothing to record";
    EXPECT_EQ(channel.recordStimulus, 0);
    EXPECT_EQ(channel.getFile(), nullptr);
  }
  const ostrel_test::ScratchDir scratch("prim_stimulus_vector");
  const std::filesystem::path dir = scratch / "stimulus";
  std::filesystem::remove_all(dir);
  frontend::SignalScope signals;
  CModelOptions options(true);
  std::unique_ptr<frontend::UnitModel> model = madeStreamModel(&options, 1, "", "", "top/sub/shift", dir.string());
  g_debug_internal_stms = 1;
  {
    ChannelFixture f({{"shift", probeParameters("ShiftRight", 2, 1, "sfix16:1;int8:1", "sfix16:1"), {}}}, true, true);
    f.sub()->SetModel(model.get());
    PBlockPortInfo ports(f.block("shift"));
    PWorkChannelVector vector(f.block("shift"), ports, 2);
    PWorkLegacy& channel = f.work("shift");
    std::vector<WideTypedFormat> in(2), out(1);
    for (long v : {-7L, 12L}) {
      mpz_set_si(out[0].m_value, v);
      recordBoundaryStimulus(f.block("shift"), &vector, &channel, in.data(), out.data());
    }
    ASSERT_NE(vector.getFile(), nullptr);
    EXPECT_EQ(channel.getFile(), vector.getFile());
    EXPECT_EQ(channel.recordStimulus, 1);
  }
  g_debug_internal_stms = 0;
  EXPECT_EQ(fileLines(frontend::unitNamed(*model, "gp")->getSTMFileDesc().path),
            (std::vector<std::string>{expectedLine({{-7, 16}}), expectedLine({{12, 16}})}));
  std::filesystem::remove_all(dir);
}
