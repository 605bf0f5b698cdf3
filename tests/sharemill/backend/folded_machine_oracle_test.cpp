// The folded machine computes what the design computes. For a table of
// flat typed kit models the folding core's flow folds the operation graph
// at a factor that forces sharing; the system generator builds the folded
// model, the machine programmer fills its ROMs, and the generation layer
// makes both the folded and the unfolded model, unscheduled, so that
// neither gets a register of its own. The folded model is simulated cycle
// by cycle with packets of seeded samples (a packet begin every
// folding-factor cycles, one channel per cycle) and each output read at its
// scheduled step; the unfolded one one sample per cycle with one simulator
// state per channel. The output streams per channel must be equal.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "preparation_support.h"
#include "device/device.h"
#include "fold_flow.h"
#include "kitgen_support.h"
#include "mqx_common/format.h"
#include "mqx_common/netlist.h"
#include "mqx_common/testing/ghdl.h"
#include "mqx_common/testing/stimulus_writer.h"
#include "sharemill/core/constant_combiner.h"
#include "sharemill/core/input_description.h"
#include "sharemill/backend/machine_implementation.h"
#include "sharemill/backend/machine_programmer.h"
#include "sharemill/backend/system_generator.h"
#include "sharemill_support.h"
#include "test_design.h"
#include "vorsk/block.h"
#include "vorsk/passes/flatten/elideterminalunpackpass.h"
#include "vorsk/pass.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/wire.h"

namespace folded_machine_oracle_tests {

using namespace folder;
using kitgen::sfix;
using kitgen::ufix;
using vorsk::Block;
using vorsk::Wire;

// A design: its data inputs (each with its type) and its outputs, built in
// the model by the function.
struct OracleDesign {
  std::string name;
  std::vector<std::pair<std::string, kitgen::NumTypeSpec>> inputs;
  std::function<void(kitgen::KitBuilder&, vorsk::Model*, const std::vector<Wire*>&)> build;
};

Wire* delayed(kitgen::KitBuilder& k, vorsk::Model* m, const std::string& name, Wire* w, int length) {
  Block* d = k.block(m, name, vorsk::A_DELAY_BLOCK);
  k.set(d, vorsk::A_DELAY_LENGTH, k.num(static_cast<long>(length)));
  k.connect(w, d, 0);
  return k.out(d);
}

Wire* castTo(kitgen::KitBuilder& k, vorsk::Model* m, const std::string& name, Wire* w, const kitgen::NumTypeSpec& t) {
  Block* c = k.block(m, name, vorsk::A_CAST_BLOCK);
  k.set(c, vorsk::A_CAST_MODE, vorsk::A_CAST_MODE_CONVERT);
  k.set(c, vorsk::A_CAST_OUTPUT_TYPE, k.type(t));
  k.connect(w, c, 0);
  return k.out(c);
}

const std::vector<OracleDesign>& designs() {
  static const std::vector<OracleDesign> table = {
      // y = 3x + 5x[-1] + 7x[-2] - x[-3], cut to 12 bits.
      {"fir",
       {{"x", sfix(6, 0)}},
       [](kitgen::KitBuilder& k, vorsk::Model* m, const std::vector<Wire*>& in) {
         std::vector<Wire*> taps = {in[0]};
         for (int d = 1; d <= 3; ++d) taps.push_back(delayed(k, m, "z" + std::to_string(d), in[0], d));
         Wire* sum = nullptr;
         const long coefficients[] = {3, 5, 7};
         for (int t = 0; t < 3; ++t) {
           Wire* c = k.constant(m, "c" + std::to_string(t), k.num(coefficients[t]), sfix(4, 0));
           Wire* p = k.prim(m, "m" + std::to_string(t), vorsk::A_MULT_BLOCK, {taps[static_cast<std::size_t>(t)], c});
           sum = sum ? k.prim(m, "a" + std::to_string(t), vorsk::A_ADD_BLOCK, {sum, p}) : p;
         }
         Wire* diff = k.prim(m, "s", vorsk::A_SUB_BLOCK, {sum, taps[3]});
         k.output(m, "q", castTo(k, m, "cut", diff, sfix(12, 0)));
       }},
      // Two inputs through products, differences, casts and delays of one
      // to three samples; two outputs.
      {"mix",
       {{"x", sfix(5, 2)}, {"y", ufix(4, 1)}},
       [](kitgen::KitBuilder& k, vorsk::Model* m, const std::vector<Wire*>& in) {
         Wire* p = k.prim(m, "p", vorsk::A_MULT_BLOCK, {in[0], in[1]});
         Wire* d = k.prim(m, "d", vorsk::A_SUB_BLOCK, {in[0], delayed(k, m, "zy", in[1], 2)});
         Wire* pc = castTo(k, m, "pc", p, sfix(8, 2));
         Wire* r = k.prim(m, "r", vorsk::A_ADD_BLOCK, {delayed(k, m, "zp", pc, 3), d});
         Wire* e = k.prim(m, "e", vorsk::A_ADD_BLOCK, {delayed(k, m, "zd", d, 1), k.constant(m, "k", k.num(-2L), sfix(3, 0))});
         k.output(m, "r", castTo(k, m, "rc", r, sfix(9, 2)));
         k.output(m, "e", e);
       }},
  };
  return table;
}

struct Configuration {
  std::string design;
  int channels;
  int foldingFactor;
  int latency;  // of every operation kind in the latency table
  bool combineConstants;
  // A device without memory blocks: long lifetimes in registers.
  bool noMemory = false;
  // The folded model's VHDL also passes its bench in GHDL.
  bool ghdl = false;
  // Terminals elided and zero-length delays bypassed before generation, as
  // the hardware generation of the folded model does; else the layer takes
  // both as connections.
  bool cleanUp = false;
};

void PrintTo(const Configuration& c, std::ostream* os) {
  *os << c.design << " " << c.channels << " channels, factor " << c.foldingFactor << ", latency " << c.latency
      << (c.combineConstants ? ", constants combined" : "") << (c.noMemory ? ", registers" : "")
      << (c.ghdl ? ", GHDL" : "") << (c.cleanUp ? ", cleaned up" : "");
}

std::string nameOf(const vorsk::Node& node) { return vorsk::util::parseName(node.getName()); }

using kitgen::CoreDriver;

// The two clean-up steps of the folded model: terminals elided, and each
// delay of length 0 replaced by the wire that feeds it.
void cleanUp(vorsk::Design& design, vorsk::Model& folded) {
  vorsk::PassScheduler scheduler;
  scheduler.addPass(vorsk::ElideTerminalPass::sName.c_str());
  scheduler.apply(design);
  std::vector<Block*> zeroDelays;
  for (Block& b : folded)
    if (b.getParam(vorsk::PureValueRef(vorsk::A_BLOCK_TYPE)).get_ptr() == vorsk::PureValueRef(vorsk::A_DELAY_BLOCK).get_ptr() &&
        b.getParam(vorsk::PureValueRef(vorsk::A_DELAY_LENGTH))->toString() == "0")
      zeroDelays.push_back(&b);
  for (Block* delay : zeroDelays) {
    vorsk::Port* in = delay->getPort(vorsk::NumberValue::get(0, design.getContext()));
    ASSERT_NE(in, nullptr);
    if (Wire* out = delay->getWire(vorsk::PureValueRef(vorsk::A_PRIM_WIRE_OUT))) out->replace(in->getWire());
    delete delay;
  }
}

class FoldedOracle : public kitgen::KitTest, public ::testing::WithParamInterface<Configuration> {
protected:
  sharemill_test::ScratchDir scratch{false};
};

TEST_P(FoldedOracle, TheFoldedMachineComputesWhatTheDesignComputes) {
  const Configuration& config = GetParam();
  const OracleDesign* d = nullptr;
  for (const OracleDesign& candidate : designs())
    if (candidate.name == config.design) d = &candidate;
  ASSERT_NE(d, nullptr);

  // The design, with the input block's valid and packet-begin wires.
  vorsk::Model* top = model("top");
  prep_test::markUnscheduled(*top);
  std::vector<Wire*> inputs;
  input(top, key(vorsk::A_WIRE_VALID)->toString(), ufix(1, 0));
  input(top, key(vorsk::A_WIRE_PACKET_BEGIN)->toString(), ufix(1, 0));
  for (const auto& [name, type] : d->inputs) inputs.push_back(input(top, name, type));
  d->build(*this, top, inputs);

  // Folded by the folding core's flow.
  test_design::TypeRun types = test_design::runTypePasses(design);
  std::unique_ptr<InputDescription> graph(
      InputDescription::newFromVORSK(*top, {}, config.channels, *types.types, {},
                                     config.noMemory ? device::deviceFactory.GetDevice("Quorvel V", "", "-8", "auto")
                                                     : nullptr));
  sharemill_test::TableLatencyServices services({}, config.latency);
  DelayInformation delays(services);
  sharemill_test::FoldSettings settings{config.foldingFactor, config.channels, 200, false, {}};
  settings.handleOutputsAndState = false;
  sharemill_test::FoldRun run;
  {
    sharemill_test::ScratchDir solverDir(true);
    run = sharemill_test::foldCore(*graph, settings, delays);
  }
  ASSERT_TRUE(run.machine);
  if (config.combineConstants)
    ConstantCombiner().combineConstants(run.machine.get(), *run.fuAllocation, *run.finalSchedule, run.factory,
                                        *run.storageAllocation);
  const Schedule& schedule = *run.finalSchedule;
  std::map<int, int> kinds;
  for (const SiDescription* sid : run.database->getAllStorageImplementations())
    ++kinds[sid->getStorageImplementationType()];
  // Long lifetimes in memories or registers, short ones in delay chains.
  EXPECT_GT(kinds[config.noMemory ? SI_REGISTER : SI_DUAL_MEM], 0);
  EXPECT_EQ(kinds[config.noMemory ? SI_DUAL_MEM : SI_REGISTER], 0);
  EXPECT_GT(kinds[SI_DELAY_CHAIN], 0);
  SystemGenerator generator("top_folded", *run.machine, delays, schedule.getProgramLength(), config.channels, false);
  std::unique_ptr<MachineImplementation> machine(generator.generate(design));
  MachineProgrammer(*graph, schedule, *run.fuAllocation, *run.storageAllocation, *machine).programMachine();

  // The folded model as a root of its own, its input wires typed as the
  // design's.
  vorsk::Model& folded = machine->getModel();
  set(&folded, vorsk::A_SYNTH_OUTPUT_MODE, vorsk::A_SYNTH_OUTPUT_HDL_ROOT);
  prep_test::markUnscheduled(folded);
  set(&folded, vorsk::A_SYNTH_ATB_STM_FILE_MODE, vorsk::A_SYNTH_ATB_STM_FILE_MODE_BINARY);
  const Block* designInput = top->getBlock(str("in"));
  for (Block& b : folded)
    if (b.getParam(key(vorsk::A_BLOCK_TYPE)).get_ptr() == key(vorsk::A_INPUT_BLOCK).get_ptr())
      for (Wire& w : b) {
        const Wire* original = designInput->getWire(w.getName());
        ASSERT_NE(original, nullptr);
        Block* pin = block(&folded, "pin_" + nameOf(w), vorsk::A_TYPE_PIN_BLOCK);
        set(pin, vorsk::A_TYPE_PIN_TYPE, types.types->getType(*original));
        connect(&w, pin, 0);
      }
  if (config.cleanUp) {
    cleanUp(design, folded);
    for (Block& b : folded) {
      const std::string type = b.getParam(key(vorsk::A_BLOCK_TYPE))->toString();
      EXPECT_NE(type, key(vorsk::A_TERMINAL_BLOCK)->toString()) << nameOf(b);
      if (type == key(vorsk::A_DELAY_BLOCK)->toString()) {
        EXPECT_NE(b.getParam(key(vorsk::A_DELAY_LENGTH))->toString(), "0") << nameOf(b);
      }
    }
  }
  kitgen::Generation g = kitgen::generate(design);
  ASSERT_NE(g.model(top), nullptr);
  ASSERT_NE(g.model(&folded), nullptr);
  CoreDriver unfoldedCore(g, top);
  CoreDriver foldedCore(g, &folded);
  EXPECT_EQ(unfoldedCore.core().inputToOutputLatency(true), 0);
  EXPECT_EQ(foldedCore.core().inputToOutputLatency(true), 0);

  // Seeded samples, packets of one sample per channel.
  const int packets = 12, channels = config.channels, factor = config.foldingFactor;
  std::mt19937_64 random(static_cast<unsigned>(channels * 100 + factor));
  std::vector<std::string> dataNames;
  for (const auto& input : d->inputs) dataNames.push_back(input.first);
  // samples[k][c][i]: packet k, channel c, input i (raw bits).
  std::vector<std::vector<std::vector<long>>> samples(static_cast<std::size_t>(packets));
  for (auto& packet : samples) {
    packet.resize(static_cast<std::size_t>(channels));
    for (auto& channel : packet)
      for (const auto& input : d->inputs) {
        const int width = input.second.fixedBits();
        channel.push_back(static_cast<long>(random() % (1ul << width)));
      }
  }
  const std::string validName = key(vorsk::A_WIRE_VALID)->toString();
  const std::string packetBeginName = key(vorsk::A_WIRE_PACKET_BEGIN)->toString();

  // The unfolded model, one simulator state per channel.
  std::vector<std::vector<std::map<std::string, long>>> expected(static_cast<std::size_t>(packets),
                                                                 std::vector<std::map<std::string, long>>(
                                                                     static_cast<std::size_t>(channels)));
  for (int c = 0; c < channels; ++c) {
    unfoldedCore.core().Reset();
    for (int k = 0; k < packets; ++k) {
      unfoldedCore.set(validName, 1);
      unfoldedCore.set(packetBeginName, 1);
      for (std::size_t i = 0; i < dataNames.size(); ++i)
        unfoldedCore.set(dataNames[i], samples[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)][i]);
      unfoldedCore.core().Execute();
      for (const std::string& out : unfoldedCore.outputNames())
        expected[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)][out] = unfoldedCore.get(out).get_si();
    }
  }

  // The streams are not trivial: outputs take many values.
  std::set<long> distinct;
  for (const auto& packet : expected)
    for (const auto& channel : packet)
      for (const auto& [out, value] : channel) distinct.insert(value);
  EXPECT_GT(distinct.size(), static_cast<std::size_t>(packets / 2));

  // The folded machine: when each channel's sample is taken and when each
  // output is read, from the schedule.
  const Operation* inputOp = nullptr;
  const Operation* outputOp = nullptr;
  for (const Operation* op : graph->getOperationsConst()) {
    if (op->getOpType().getBlockTypeRef().get_ptr() == key(vorsk::A_INPUT_BLOCK).get_ptr()) inputOp = op;
    if (op->getOpType().getBlockTypeRef().get_ptr() == key(vorsk::A_OUTPUT_BLOCK).get_ptr()) outputOp = op;
  }
  ASSERT_NE(inputOp, nullptr);
  ASSERT_NE(outputOp, nullptr);
  std::vector<int> takeAt, readAt;
  for (int c = 0; c < channels; ++c) takeAt.push_back(schedule.getScheduleTime(*inputOp) + c);
  for (int c = 0; c < channels; ++c) readAt.push_back(schedule.getScheduleTime(*outputOp) + c);
  const int programLength = schedule.getProgramLength();
  ASSERT_LE(programLength, factor) << "a packet every folding-factor cycles is taken";
  const int first = 3;  // cycles before the first packet
  const int cycles = first + packets * factor + readAt.back() + 1;
  std::map<int, std::pair<int, int>> takes, reads;  // cycle -> (packet, channel)
  for (int k = 0; k < packets; ++k)
    for (int c = 0; c < channels; ++c) {
      takes[first + k * factor + takeAt[static_cast<std::size_t>(c)]] = {k, c};
      reads[first + k * factor + readAt[static_cast<std::size_t>(c)]] = {k, c};
    }
  foldedCore.core().Reset();
  int compared = 0;
  std::vector<mqx::testing::StimulusLine> lines;
  for (int t = 0; t < cycles; ++t) {
    mqx::testing::StimulusLine line;
    line.inputs.resize(foldedCore.numInputs());
    auto drive = [&](const std::string& name, long value) {
      foldedCore.set(name, value);
      line.inputs[foldedCore.inputIndex(name)] = simulation::MPZ(value);
    };
    const bool begin = t >= first && (t - first) % factor == 0 && (t - first) / factor < packets;
    drive(packetBeginName, begin ? 1 : 0);
    const auto take = takes.find(t);
    drive(validName, take != takes.end() ? 1 : 0);
    for (std::size_t i = 0; i < dataNames.size(); ++i)
      drive(dataNames[i], take != takes.end()
                              ? samples[static_cast<std::size_t>(take->second.first)]
                                       [static_cast<std::size_t>(take->second.second)][i]
                              : static_cast<long>(random() % 2));
    lines.push_back(line);
    foldedCore.core().Execute();
    const auto read = reads.find(t);
    if (read == reads.end()) continue;
    const auto [k, c] = read->second;
    for (const std::string& out : foldedCore.outputNames()) {
      EXPECT_EQ(foldedCore.get(out).get_si(), expected[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)][out])
          << out << " packet " << k << " channel " << c << " cycle " << t;
      ++compared;
    }
  }
  EXPECT_EQ(compared, packets * channels * static_cast<int>(foldedCore.outputNames().size()));
  if (!config.ghdl) return;

  // The folded model's VHDL with the automatic bench on the cycle
  // simulation's responses to the same stimulus.
  CModel& core = foldedCore.core();
  const std::string entity = core.GetFileName();
  ASSERT_TRUE(core.WriteAutomaticKitcoreTestBench());
  core.CloseTestbenchHandles();
  mqx::testing::writeStimulusFiles(core, dir.path(), lines, mqx::testing::ResponseSource::CycleSimulator);
  const mqx::testing::GhdlRun ghdl = mqx::testing::runGhdl(
      dir.path(), {core.GetFileInModelDir(entity + ".vhd"), core.GetFileInModelDir(entity + "_tb.vhd")},
      entity + "_tb");
  EXPECT_TRUE(ghdl.passed()) << ghdl.describe();
  EXPECT_GT(ghdl.checked, 0);
  EXPECT_EQ(ghdl.errors, 0);
}

INSTANTIATE_TEST_SUITE_P(Designs, FoldedOracle,
                         ::testing::Values(Configuration{"fir", 1, 16, 0, false}, Configuration{"fir", 4, 24, 1, true, false, true, true},
                                           Configuration{"mix", 1, 20, 2, false, false, false, true}, Configuration{"mix", 4, 32, 3, true, false, false, true},
                                           Configuration{"fir", 1, 36, 3, true}, Configuration{"mix", 1, 30, 0, true},
                                           Configuration{"fir", 1, 16, 0, false, true, true},
                                           Configuration{"mix", 4, 32, 1, true, true}),
                         [](const ::testing::TestParamInfo<Configuration>& info) {
                           const Configuration& c = info.param;
                           return c.design + "_" + std::to_string(c.channels) + "ch_f" +
                                  std::to_string(c.foldingFactor) + "_l" + std::to_string(c.latency) +
                                  (c.combineConstants ? "_roms" : "") + (c.noMemory ? "_registers" : "") + (c.ghdl ? "_ghdl" : "") + (c.cleanUp ? "_clean" : "");
                         });

} // namespace folded_machine_oracle_tests
