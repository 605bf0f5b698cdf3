// Designs folded end to end. A copy of each design is kept; DoFolding folds
// the design, and both go through the generation flow. The folded core
// model, simulated cycle by cycle with packets of seeded samples (a packet
// begin every folding-factor cycles, one channel per cycle, each sample
// taken and each result read at the step the folder log gives for the
// input and output operations), gives per channel the stream that the
// unfolded core model gives with one sample per cycle and one simulator
// state per channel. The models
// are unscheduled ("synthCircuitTimed" "true"), so that every measured
// latency is 0 and generation adds no register to the machine; a run that
// measures latencies above 0, or holds a program longer than 64 steps, is
// warned about.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "emitkit/vorsk_generation.h"
#include "flow_support.h"
#include "mqx_common/netlist.h"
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
};

void PrintTo(const Configuration& c, std::ostream* os) {
  *os << c.taps << " taps, " << c.channels << " channels, clock " << c.clockRate << (c.ghdl ? ", GHDL" : "");
}

// The step of the named operation in the folder log's schedule.
int scheduledStep(const std::string& log, const std::string& operation) {
  std::smatch match;
  if (!std::regex_search(log, match, std::regex("Timestep (\\d+), Operation: \\d+:" + operation + " ")))
    return -1;
  return std::stoi(match[1].str());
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
};

TEST_P(FoldedEndToEnd, TheFoldedDesignComputesWhatTheDesignComputes) {
  const Configuration& config = GetParam();
  FoldingSettings settings;
  settings.channels = config.channels;
  settings.clockRate = config.clockRate;
  settings.packetBegin = true;
  vorsk::Model* m = filterModel(*this, "m", config.taps, settings);
  // The automatic bench reads bit-string stimulus and response files only.
  if (config.ghdl) set(m, vorsk::A_SYNTH_ATB_STM_FILE_MODE, vorsk::A_SYNTH_ATB_STM_FILE_MODE_BINARY);
  vorsk::Design unfolded(ctx);
  vorsk::VorskUtils::cloneDesign(unfolded, design, nullptr);
  const int factor = static_cast<int>(config.clockRate / settings.sampleRate);

  folder::DoFolding(design);
  for (const std::string& id : recorder.ids(OSRLAMessageHandler::WARNING)) EXPECT_NE(id, "ALUFOLDING_MACHINE_TIMING");
  const std::string log = kitgen::readFile("sharemill.log");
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
  InterfaceDriver foldedCore(folded, m);
  InterfaceDriver unfoldedCore(reference, unfoldedTop);
  EXPECT_EQ(foldedCore.core().inputToOutputLatency(true), 0) << "no register added to the machine";

  // Seeded samples: packet k, channel c.
  const int packets = 10, channels = config.channels;
  std::mt19937_64 random(static_cast<unsigned>(config.taps * 100 + channels));
  std::vector<std::vector<long>> samples(static_cast<std::size_t>(packets));
  for (auto& packet : samples)
    for (int c = 0; c < channels; ++c) packet.push_back(static_cast<long>(random() % 256));

  // The unfolded model: one simulator state per channel, the output read
  // in the cycle of its sample.
  std::map<int, std::vector<long>> expected;
  for (int c = 0; c < channels; ++c) {
    unfoldedCore.core().Reset();
    for (int k = 0; k < packets; ++k) {
      unfoldedCore.set("valid", 1);
      unfoldedCore.set("pb", 1);
      unfoldedCore.set("channel", c);
      unfoldedCore.set("x0", samples[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)]);
      unfoldedCore.core().Execute();
      expected[c].push_back(unfoldedCore.get("q0").get_si());
    }
  }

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

class TimingWarning : public kitgen::KitTest {
protected:
  // Folds the design and gives the texts of the timing warnings, each
  // checked to come after the folded model is in place.
  std::vector<std::string> foldAndWarnings() {
    folder::DoFolding(design);
    std::vector<std::string> texts;
    for (const auto& message : recorder.messages)
      if (message.id == "ALUFOLDING_MACHINE_TIMING") {
        EXPECT_EQ(message.severity, OSRLAMessageHandler::WARNING);
        texts.push_back(message.text);
      }
    EXPECT_NE(prep_test::findModel(design, "wideModel_folded"), nullptr);
    return texts;
  }
  // The number in the reason of the warning's text about the model, whose
  // reason reads "<before><n><after>"; -1 when the text is other.
  static int reasonNumber(const std::string& text, const std::string& model, const std::string& before,
                          const std::string& after) {
    std::smatch match;
    const std::string prefix = "The folded machine of " + model + " may not keep its timing in generation: ";
    if (text.rfind(prefix, 0) != 0) return -1;
    const std::string reason = text.substr(prefix.size());
    if (!std::regex_match(reason, match, std::regex(before + "(\\d+)" + after + "\\."))) return -1;
    return std::stoi(match[1].str());
  }
  sharemill_test::ScratchDir scratch{true};
  MessageRecorder recorder;
};

TEST_F(TimingWarning, AMachineWhoseUnitsNeedStagesIsWarnedAbout) {
  FoldingSettings settings;
  settings.clockRate = 450.0;
  vorsk::Model* m = filterModel(*this, "m", 2, settings);
  set(m, vorsk::A_SYNTH_CIRCUIT_TIMED, PureValueRef());  // scheduled: the multipliers get stages
  const std::vector<std::string> warnings = foldAndWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_GT(reasonNumber(warnings[0], "wideModel", "an operation needs ", " pipeline stages at this clock rate"), 0)
      << warnings[0];
}

TEST_F(TimingWarning, AProgramOfMoreThan64StepsIsWarnedAbout) {
  FoldingSettings settings;
  settings.clockRate = 2000.0;
  settings.maxLatency = 1000;
  filterModel(*this, "m", 32, settings);
  const std::vector<std::string> warnings = foldAndWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  const int steps = reasonNumber(warnings[0], "wideModel", "its program of ", " steps is held in registered tables");
  EXPECT_GT(steps, 64) << warnings[0];
  // The program covers every scheduled step.
  const std::string log = kitgen::readFile("sharemill.log");
  int last = -1;
  const std::regex step("Timestep (\\d+), Operation");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), step); it != std::sregex_iterator(); ++it)
    last = std::max(last, std::stoi((*it)[1].str()));
  EXPECT_GT(steps, last);
}

TEST_F(TimingWarning, AShortProgramWithoutStagesIsNotWarnedAbout) {
  FoldingSettings settings;
  settings.clockRate = 450.0;
  filterModel(*this, "m", 2, settings);  // circuit-timed: no stages
  EXPECT_EQ(foldAndWarnings(), std::vector<std::string>{});
}

std::string configurationName(const ::testing::TestParamInfo<Configuration>& info) {
  const Configuration& c = info.param;
  return std::to_string(c.taps) + "taps_" + std::to_string(c.channels) + "ch_f" +
         std::to_string(static_cast<int>(c.clockRate / 10)) + (c.ghdl ? "_ghdl" : "");
}

INSTANTIATE_TEST_SUITE_P(Designs, FoldedEndToEnd,
                         ::testing::Values(Configuration{3, 1, 240.0}, Configuration{4, 4, 320.0},
                                           Configuration{6, 1, 200.0}),
                         configurationName);

// The folded design's VHDL in GHDL, on the cycle simulation's responses to
// the stimulus of the stream comparison.
INSTANTIATE_TEST_SUITE_P(Ghdl, FoldedEndToEnd, ::testing::Values(Configuration{4, 4, 320.0, true}),
                         configurationName);

} // namespace folded_end_to_end_tests
