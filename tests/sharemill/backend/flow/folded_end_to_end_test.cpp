// Designs folded end to end. A copy of each design is kept; DoFolding folds
// the design, and both go through the generation flow. The folded core
// model, simulated cycle by cycle with packets of seeded samples (a packet
// begin every folding-factor cycles, one channel per cycle, each sample
// taken and each result read at the step the folder log gives for the
// input and output operations), gives per channel the stream that the
// unfolded core model gives with one sample per cycle and one simulator
// state per channel. The designs are unscheduled (marked as the front end
// marks them: "noScheduleNoShuffle", not optimised; every measured latency
// is 0) or scheduled (the operations'
// latencies measured at the clock rate are above 0 and the unfolded design
// is pipelined); either way the folded machine is generated without a
// register of the layer's own, and no run is warned about. One design
// holds a coefficient on the ignore schedule domain (register-free).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "emitkit/vorsk_generation.h"
#include "flow_support.h"
#include "mqx_common/netlist.h"
#include "mqx_common/operator.h"
#include "mqx_common/testing/ghdl.h"
#include "mqx_common/testing/stimulus_writer.h"
#include "sharemill/backend/folder_generation.h"
#include "sharemill_support.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/vorskutils.h"

namespace folded_end_to_end_tests {

using namespace flow_test;
using vorsk::PureValueRef;

struct Configuration {
  int taps;
  int channels;
  double clockRate;  // at sample rate 10
  // The folded design's VHDL also passes its bench in GHDL.
  bool ghdl = false;
  // The path from the first coefficient to its multiplier lies on the
  // ignore schedule domain: register-free.
  bool registerFree = false;
  // The design is a scheduled model: its operations' latencies are
  // measured at the clock rate, and the unfolded design is pipelined.
  bool scheduled = false;
  int maxLatency = 100;
};

void PrintTo(const Configuration& c, std::ostream* os) {
  *os << c.taps << " taps, " << c.channels << " channels, clock " << c.clockRate << (c.ghdl ? ", GHDL" : "")
      << (c.registerFree ? ", register-free coefficient" : "") << (c.scheduled ? ", scheduled" : "")
      << ", latency constraint " << c.maxLatency;
}

// The step of the named operation in the folder log's schedule.
int scheduledStep(const std::string& log, const std::string& operation) {
  std::smatch match;
  if (!std::regex_search(log, match, std::regex("Timestep (\\d+), Operation: \\d+:" + operation + " ")))
    return -1;
  return std::stoi(match[1].str());
}

// The functional units of multipliers in the machine description of the
// folder log.
int multiplierUnits(const std::string& log) {
  const std::regex unit("\t\t\\d+\\. multiplyUnitBlockOpType");
  return static_cast<int>(std::distance(std::sregex_iterator(log.begin(), log.end(), unit), std::sregex_iterator()));
}

// Drives a generated core model whose inputs and outputs carry valid and
// channel, by the kit names of its interface: valid, channel and each data
// signal go to the unit and port that the generation recorded for them.
class InterfaceDriver {
public:
  InterfaceDriver(const kitgen::Generation& g, const vorsk::Model* kit) : m_core(g.model(kit)) {
    const mqx::GeneratedCore& generated = g.core(kit);
    auto index = [](const std::string& port, int valid, int channel, int data) {
      return port == "O_VALID" || port == "I_VALID" ? valid : port == "O_CHAN" || port == "I_CHAN" ? channel : data;
    };
    for (const auto& point : generated.inputs)
      for (CPortIn* unit : m_core->GetInputPorts())
        if (unit->GetName() == point.unit) {
          const int port = index(point.port, CPortIn::O_VALID, CPortIn::O_CHAN, CPortIn::O_DATA0);
          m_inputs[point.name->toString()] = {unit, port};
          if (port == CPortIn::O_DATA0) m_dataOf[unit] = point.name->toString();
        }
    for (const auto& point : generated.outputs)
      for (CPortOut* unit : m_core->GetOutputPorts())
        if (unit->GetName() == point.unit)
          m_outputs[point.name->toString()] = {unit, index(point.port, CPortOut::I_VALID, CPortOut::I_CHAN, CPortOut::I_DATA0)};
  }
  CModel& core() { return *m_core; }
  // Sets the signal; valid and channel go to every input unit.
  void set(const std::string& name, long value) {
    const auto& [unit, port] = m_inputs.at(name);
    if (port == CPortIn::O_DATA0) {
      unit->setValue(port, value);
      return;
    }
    for (CPortIn* each : m_core->GetInputPorts()) each->setValue(port, value);
  }
  mpz_class get(const std::string& name) {
    const auto& [unit, port] = m_outputs.at(name);
    return mpz_class(unit->getValue(port));
  }
  // The data inputs in the order of the model's input ports, the order of
  // a stimulus line.
  std::vector<std::string> dataInputs() const {
    std::vector<std::string> names;
    for (CPortIn* unit : m_core->GetInputPorts()) names.push_back(m_dataOf.at(unit));
    return names;
  }
private:
  CModel* m_core;
  std::map<const CPortIn*, std::string> m_dataOf;
  std::map<std::string, std::pair<CPortIn*, int>> m_inputs;
  std::map<std::string, std::pair<CPortOut*, int>> m_outputs;
};

class FoldedEndToEnd : public kitgen::KitTest, public ::testing::WithParamInterface<Configuration> {
protected:
  sharemill_test::ScratchDir scratch{true};
  MessageRecorder recorder;
  // Every diagnostic of the kit, from the folding (its latency measurements
  // included) and from the generation of both designs.
  KitMessageRecorder kit{ctx};
};

TEST_P(FoldedEndToEnd, TheFoldedDesignComputesWhatTheDesignComputes) {
  const Configuration& config = GetParam();
  FoldingSettings settings;
  settings.channels = config.channels;
  settings.clockRate = config.clockRate;
  settings.packetBegin = true;
  settings.maxLatency = config.maxLatency;
  vorsk::Model* m = filterModel(*this, "m", config.taps, settings);
  if (config.scheduled) prep_test::markScheduled(*m);
  if (config.registerFree)
    prep_test::ignoreDomain(*this, m, "c0", key(vorsk::A_PRIM_WIRE_OUT), "m0", num(1L));
  // The automatic bench reads bit-string stimulus and response files only.
  if (config.ghdl) set(m, vorsk::A_SYNTH_ATB_STM_FILE_MODE, vorsk::A_SYNTH_ATB_STM_FILE_MODE_BINARY);
  vorsk::Design unfolded(ctx);
  vorsk::VorskUtils::cloneDesign(unfolded, design, nullptr);
  const int factor = static_cast<int>(config.clockRate / settings.sampleRate);

  folder::DoFolding(design);
  EXPECT_EQ(recorder.ids(OSRLAMessageHandler::WARNING), std::vector<std::string>{});
  EXPECT_EQ(kit.errors(), std::vector<std::string>{}) << "the folding reports no error";
  const std::string log = kitgen::readFile("sharemill.log");
  // Multipliers with a register-free input share units only among
  // themselves: the first multiplier gets a unit of its own.
  if (config.scheduled && config.taps == 3) {
    EXPECT_EQ(multiplierUnits(log), config.registerFree ? 2 : 1) << log;
  }
  const int takeStep = scheduledStep(log, "input");
  const int readStep = scheduledStep(log, "output");
  ASSERT_GE(takeStep, 0) << log;
  ASSERT_GT(readStep, takeStep);
  ASSERT_LE(readStep + config.channels, factor + readStep) << "a packet every folding-factor cycles";

  kitgen::Generation folded;
  folded.handle = vorsk::runVorskGeneration(design);
  kitgen::Generation reference;
  reference.handle = vorsk::runVorskGeneration(unfolded);
  vorsk::Model* unfoldedTop = prep_test::findModel(unfolded, "m");
  ASSERT_NE(unfoldedTop, nullptr);
  ASSERT_NE(folded.model(m), nullptr);
  ASSERT_NE(reference.model(unfoldedTop), nullptr);
  EXPECT_EQ(kit.errors(), std::vector<std::string>{}) << "the generation of both designs reports no error";
  InterfaceDriver foldedCore(folded, m);
  InterfaceDriver unfoldedCore(reference, unfoldedTop);
  EXPECT_EQ(foldedCore.core().inputToOutputLatency(true), 0) << "no register added to the machine";
  const int referenceLatency = unfoldedCore.core().inputToOutputLatency(true);
  if (config.scheduled)
    EXPECT_GT(referenceLatency, 0) << "the operations need pipeline stages at this clock rate";
  else
    EXPECT_EQ(referenceLatency, 0);

  // Seeded samples: packet k, channel c.
  const int packets = 10, channels = config.channels;
  std::mt19937_64 random(static_cast<unsigned>(config.taps * 100 + channels));
  std::vector<std::vector<long>> samples(static_cast<std::size_t>(packets));
  for (auto& packet : samples)
    for (int c = 0; c < channels; ++c) packet.push_back(static_cast<long>(random() % 256));

  // The unfolded model: one simulator state per channel, the output read
  // as it comes out valid, the pipeline's latency after its sample.
  std::map<int, std::vector<long>> expected;
  for (int c = 0; c < channels; ++c) {
    unfoldedCore.core().Reset();
    for (int k = 0; k < packets + referenceLatency; ++k) {
      const bool sample = k < packets;
      unfoldedCore.set("valid", sample ? 1 : 0);
      unfoldedCore.set("pb", sample ? 1 : 0);
      unfoldedCore.set("channel", c);
      unfoldedCore.set("x0", sample ? samples[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)] : 0);
      unfoldedCore.core().Execute();
      EXPECT_EQ(unfoldedCore.get("valid").get_si(), k >= referenceLatency ? 1 : 0) << "cycle " << k;
      if (k >= referenceLatency) expected[c].push_back(unfoldedCore.get("q0").get_si());
    }
    ASSERT_EQ(expected[c].size(), static_cast<std::size_t>(packets));
  }
  // The filter in machine integers: each channel's stream is its signed
  // samples convolved with the coefficients (no sum leaves s16.0), read as
  // the raw bits of s16.0.
  std::map<int, std::vector<long>> convolved;
  for (int c = 0; c < channels; ++c)
    for (int k = 0; k < packets; ++k) {
      long y = 0;
      for (int t = 0; t < config.taps && t <= k; ++t)
        y += filterCoefficient(t) *
             static_cast<int8_t>(samples[static_cast<std::size_t>(k - t)][static_cast<std::size_t>(c)]);
      convolved[c].push_back(static_cast<long>(static_cast<uint16_t>(static_cast<int16_t>(y))));
    }
  EXPECT_EQ(expected, convolved) << "the unfolded design computes the filter";

  // The folded model: a packet begin every folding-factor cycles, channel c
  // taken c cycles after the input step, read c cycles after the output
  // step.
  const int first = 3;
  const int cycles = first + packets * factor + readStep + channels;
  std::map<int, std::pair<int, int>> takes, reads;
  for (int k = 0; k < packets; ++k)
    for (int c = 0; c < channels; ++c) {
      takes[first + k * factor + takeStep + c] = {k, c};
      reads[first + k * factor + readStep + c] = {k, c};
    }
  std::map<int, std::vector<long>> got;
  const std::vector<std::string> dataInputs = foldedCore.dataInputs();
  std::vector<mqx::testing::StimulusLine> lines;
  foldedCore.core().Reset();
  for (int t = 0; t < cycles; ++t) {
    const auto take = takes.find(t);
    std::map<std::string, long> data;
    data["pb"] = t >= first && (t - first) % factor == 0 && (t - first) / factor < packets ? 1 : 0;
    data["x0"] = take != takes.end() ? samples[static_cast<std::size_t>(take->second.first)]
                                              [static_cast<std::size_t>(take->second.second)]
                                     : static_cast<long>(random() % 256);
    mqx::testing::StimulusLine line;
    line.valid = take != takes.end() ? 1 : 0;
    line.channel = take != takes.end() ? take->second.second : 0;
    foldedCore.set("valid", line.valid);
    foldedCore.set("channel", line.channel);
    for (const std::string& name : dataInputs) {
      foldedCore.set(name, data.at(name));
      // Raw bits: the sample is a signed byte.
      line.inputs.emplace_back(data.at(name) & 0xff);
    }
    lines.push_back(line);
    foldedCore.core().Execute();
    const auto read = reads.find(t);
    // Valid output samples are exactly those at the read steps.
    EXPECT_EQ(foldedCore.get("valid").get_si(), read == reads.end() ? 0 : 1) << "cycle " << t;
    if (read == reads.end()) continue;
    EXPECT_EQ(foldedCore.get("channel").get_si(), read->second.second) << "cycle " << t;
    got[read->second.second].push_back(foldedCore.get("q0").get_si());
  }
  EXPECT_EQ(got, expected);
  std::set<long> distinct;
  for (const auto& [channel, stream] : expected) distinct.insert(stream.begin(), stream.end());
  EXPECT_GT(distinct.size(), static_cast<std::size_t>(packets / 2)) << "the streams are not trivial";
  if (!config.ghdl) return;

  // The folded design's VHDL, written afresh from its core model (the
  // unfolded design's model of the same name writes a file of the same
  // name), runs its automatic bench on the cycle simulation's responses to
  // the same stimulus: valid, channel and every output of every cycle.
  mqx::testing::GhdlOptions options;
  options.source = mqx::testing::ResponseSource::CycleSimulator;
  const mqx::testing::GhdlRun ghdl = mqx::testing::runGhdl(foldedCore.core(), lines, options);
  EXPECT_TRUE(ghdl.passed()) << ghdl.describe();
  EXPECT_GT(ghdl.checked, 0);
  EXPECT_EQ(ghdl.errors, 0);
}

std::string configurationName(const ::testing::TestParamInfo<Configuration>& info) {
  const Configuration& c = info.param;
  return std::to_string(c.taps) + "taps_" + std::to_string(c.channels) + "ch_f" +
         std::to_string(static_cast<int>(c.clockRate / 10)) + (c.ghdl ? "_ghdl" : "") +
         (c.registerFree ? "_registerFree" : "") + (c.scheduled ? "_scheduled" : "") +
         (c.maxLatency != 100 ? "_latency" + std::to_string(c.maxLatency) : "");
}

// Unscheduled designs, one with a program of more than 64 steps (tables
// that a scheduled model would register).
INSTANTIATE_TEST_SUITE_P(Designs, FoldedEndToEnd,
                         ::testing::Values(Configuration{3, 1, 240.0}, Configuration{4, 4, 320.0},
                                           Configuration{6, 1, 200.0},
                                           Configuration{32, 1, 2000.0, false, false, false, 1000}),
                         configurationName);

// Scheduled designs: multipliers with pipeline stages at 450 MHz and more,
// one and four channels, and a register-free coefficient.
INSTANTIATE_TEST_SUITE_P(Scheduled, FoldedEndToEnd,
                         ::testing::Values(Configuration{2, 1, 450.0, false, false, true},
                                           Configuration{4, 4, 640.0, false, false, true},
                                           Configuration{3, 1, 480.0, false, true, true}, Configuration{3, 1, 480.0, false, false, true}),
                         configurationName);

// The folded design's VHDL in GHDL, on the cycle simulation's responses to
// the stimulus of the stream comparison: unscheduled, and scheduled with a
// register-free coefficient.
INSTANTIATE_TEST_SUITE_P(Ghdl, FoldedEndToEnd,
                         ::testing::Values(Configuration{4, 4, 320.0, true},
                                           Configuration{3, 2, 480.0, true, true, true}),
                         configurationName);

} // namespace folded_end_to_end_tests
