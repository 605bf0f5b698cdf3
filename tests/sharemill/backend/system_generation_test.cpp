// The system generator on machines from the folding core's flow: a filter
// folded with sharing (multiplexed inputs, every storage kind the flow
// chooses, constant-ROM units after constant combining), with and without
// a ready signal: the multiplexers and select ROMs exactly where an input
// has several drivers, the ROMs in the machine implementation's order, the
// inputs of constant-ROM units on the program counter, the schedule-domain
// annotation and the ready logic.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fold_flow.h"
#include "sharemill/core/constant_combiner.h"
#include "sharemill/core/machine_description.h"
#include "sharemill/backend/machine_implementation.h"
#include "sharemill/backend/system_generator.h"
#include "sharemill_support.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/wire.h"

namespace system_generation_tests {

using namespace folder;
using sharemill_test::FoldRun;
using sharemill_test::FoldSettings;

// Builds a small filter graph, folds it into a shared machine and checks the block model generated
// from that machine. The fixture's fir makes the graph and fold runs the flow on it; each test
// then hands the resulting machine description to a SystemGenerator and searches the generated
// model by block name or block type. Most expected values are worked out from the same machine
// description, so the checks follow whatever sharing the flow chose instead of fixing unit counts.
// The first test compares structure over channel counts and ready settings, the second adds
// signposts by hand before generating.
std::string nameOf(const vorsk::Node& node) { return vorsk::util::parseName(node.getName()); }

// Matches the whole parsed name and keeps the model's iteration order. The result is empty when
// nothing matches, and the pointers refer to blocks the model still holds.
std::vector<vorsk::Block*> blocksNamed(vorsk::Model& model, const std::string& name) {
  std::vector<vorsk::Block*> found;
  for (vorsk::Block& b : model)
    if (nameOf(b) == name) found.push_back(&b);
  return found;
}

vorsk::Block* driverOf(vorsk::Block& block, const vorsk::PureValueRef& port) {
  vorsk::Port* p = block.getPort(port);
  return p ? &p->getWire().getBlock() : nullptr;
}

// The blocks that the block's output wires drive.
std::vector<vorsk::Block*> readersOf(vorsk::Block& block) {
  // Holds one entry per reading port, not per block: a block that reads two of the wires, or one
  // wire twice, appears twice.
  std::vector<vorsk::Block*> readers;
  for (vorsk::Wire& wire : block)
    for (auto it = wire.port_begin(); it != wire.port_end(); ++it) readers.push_back(&it->getBlock());
  return readers;
}

class SystemGeneration : public sharemill_test::FolderTest {
protected:
  sharemill_test::ScratchDir dir{true};
  sharemill_test::TableLatencyServices services{{{"addBlock", 1}, {"multBlock", 2}}};
  // Built from services, so it must stay declared after it; members are initialised in declaration
  // order.
  DelayInformation delays{services};

  Operation* node(InputDescription& g, const std::string& name, const OperationType& type) const {
    return g.addNewOperation(type, g.getNumChannels(), name);
  }
  // y = 3x + 5x[-1] + 7x[-2] + 9x[-3]; the input block has a valid output
  // besides x, the output block a ready port when asked.
  std::unique_ptr<InputDescription> fir(int channels, bool ready) const {
    auto g = std::make_unique<InputDescription>(channels);
    // Output 0 is the valid bit (u1.0) and output 1 is x (u8.0). The order matters because
    // connections below name outputs by index.
    const OperationType input(key(vorsk::A_INPUT_BLOCK), {}, {}, {key(vorsk::A_WIRE_VALID), str("x")}, {},
                              {type("u1.0"), type("u8.0")});
    OperationType::ParamMap outParams;
    // Without this parameter the output block names no ready port, which is the case the tests run
    // with ready false.
    if (ready) outParams.emplace(key(vorsk::A_OUTPUT_READY_PORT_NAME), vorsk::ValueRefBase<vorsk::Value>(str("ready")));
    const OperationType output(key(vorsk::A_OUTPUT_BLOCK), outParams, {str("q")}, {}, {type("u8.0")}, {});
    Operation* in = node(*g, "in", input);
    // Pairs of an operation and the output index to read from it. The first tap uses index 1 to
    // get x and not the valid bit; the delays have a single output, 0.
    std::vector<std::pair<Operation*, int>> taps = {{in, 1}};
    for (int k = 1; k < 4; ++k) {
      Operation* z = node(*g, "z" + std::to_string(k), opType("delayBlock", 1, 1, "u8.0", {{"delayLength", "1"}}));
      // Each delay reads the previous tap, so the chain is in, z1, z2, z3 and z3 carries x three
      // steps back.
      g->addConnection(taps.back().first, taps.back().second, z, 0);
      taps.push_back({z, 0});
    }
    Operation* sum = nullptr;
    for (int k = 0; k < 4; ++k) {
      // The coefficient is 3 + 2k, giving 3, 5, 7 and 9 for k = 0 to 3.
      Operation* c = node(*g, "c" + std::to_string(k), opType("constBlock", 0, 1, "u8.0", {{"constValue", std::to_string(3 + 2 * k)}}));
      Operation* m = node(*g, "m" + std::to_string(k), opType("multBlock", 2, 1));
      g->addConnection(taps[static_cast<std::size_t>(k)].first, taps[static_cast<std::size_t>(k)].second, m, 0);
      g->addConnection(c, 0, m, 1);
      // The first product starts the sum without an adder, so four multiplications need three
      // additions: a1 = m0 + m1, a2 = a1 + m2, a3 = a2 + m3.
      if (!sum) {
        sum = m;
        continue;
      }
      Operation* a = node(*g, "a" + std::to_string(k), opType("addBlock", 2, 1));
      g->addConnection(sum, 0, a, 0);
      g->addConnection(m, 0, a, 1);
      sum = a;
    }
    Operation* out = node(*g, "out", output);
    g->addConnection(sum, 0, out, 0);
    return g;
  }

  // Keeps the graph together with the run made from it, so the graph lives as long as a test uses
  // the run. Members are destroyed in reverse order, so the run goes first.
  struct Folded {
    std::unique_ptr<InputDescription> graph;
    FoldRun run;
  };
  Folded fold(int channels, bool ready, bool combine) {
    Folded f;
    f.graph = fir(channels, ready);
    FoldSettings settings{channels == 1 ? 40 : 60, channels, 200, ready, {}};
    settings.handleOutputsAndState = false;
    f.run = sharemill_test::foldCore(*f.graph, settings, delays);
    // Combining works on the finished machine, its allocations and the final schedule, so it can
    // only follow foldCore. If folding gave no machine it is skipped and the null pointer reaches
    // the caller, which asserts on it.
    if (f.run.machine && combine)
      ConstantCombiner().combineConstants(f.run.machine.get(), *f.run.fuAllocation, *f.run.finalSchedule,
                                          f.run.factory, *f.run.storageAllocation);
    return f;
  }

  // The ROMs the generator makes, in its order: constant-ROM units, then
  // the selects of multiplexed unit inputs, then the storage control ports
  // and the selects of multiplexed storage inputs.
  static std::vector<const RomDescription*> expectedRomOrder(const MachineDescription& md) {
    std::vector<const RomDescription*> roms;
    const auto units = md.componentDatabase->getAllFunctionalUnits();
    // A separate pass, because the ROMs of all constant units precede every select. With units A
    // (an input with two drivers) and C (constant ROM), the order is C's ROM, then A's select,
    // although A comes first.
    for (const FuDescription* fud : units)
      if (const auto* constRom = dynamic_cast<const ConstRomFuDescription*>(fud))
        roms.push_back(constRom->getRomDescription());
    for (const FuDescription* fud : units) {
      if (dynamic_cast<const ConstRomFuDescription*>(fud)) continue;
      // An input with fewer than two drivers needs no selection and adds no ROM.
      for (int i = 0; i < fud->numInputs(); ++i)
        if (md.interconnect.getDrivingPorts(fud, i).size() >= 2) roms.push_back(md.interconnect.getDrivingRom(fud, i));
    }
    // A control port counts whatever its number of drivers, unlike a data input, which needs at
    // least two.
    for (const SiDescription* sid : md.componentDatabase->getAllStorageImplementations())
      for (int i = 0; i < sid->numInputs(); ++i)
        if (sid->isControlPort(i) || md.interconnect.getDrivingPorts(sid, i).size() >= 2)
          roms.push_back(md.interconnect.getDrivingRom(sid, i));
    return roms;
  }
};

TEST_F(SystemGeneration, TheFoldedModelHoldsEveryUnitStorageAndRom) {
  for (int channels : {1, 4})
    for (bool ready : {false, true}) {
      // Names the combination in failure messages, for example "4 channels, ready".
      SCOPED_TRACE(std::to_string(channels) + " channels" + (ready ? ", ready" : ""));
      Folded f = fold(channels, ready, true);
      ASSERT_TRUE(f.run.machine);
      const MachineDescription& md = *f.run.machine;
      const std::string name = "fir" + std::to_string(channels) + (ready ? "r" : "") + "_folded";
      SystemGenerator generator(name, md, delays, f.run.finalSchedule->getProgramLength(), channels, false);
      std::unique_ptr<MachineImplementation> machine(generator.generate(design));
      vorsk::Model& model = machine->getModel();
      EXPECT_EQ(nameOf(model), name);
      EXPECT_EQ(&machine->getMachineDescription(), &md);

      // The ROMs in the generator's order, each found by its description.
      std::vector<const RomDescription*> order;
      for (const Rom* rom : machine->getRoms()) order.push_back(&rom->getRomDescription());
      // Compares description pointers, so both the identity and the position of each ROM must
      // agree.
      EXPECT_EQ(order, expectedRomOrder(md));
      for (const RomDescription* rom : md.romDescriptions)
        if (md.interconnect.isRomAttached(rom)) {
          EXPECT_EQ(&machine->getRom(*rom)->getRomDescription(), rom);
        }
      // Catches ROM blocks in the model that the machine does not list, and listed ROMs without a
      // block.
      EXPECT_EQ(blocksNamed(model, "romBlock").size(), machine->getRoms().size());

      // A mux exactly where a unit input has several drivers, with one
      // numbered input per driver.
      std::vector<std::size_t> expectedMuxes, muxes;
      int constRomUnits = 0;
      for (const FuDescription* fud : md.componentDatabase->getAllFunctionalUnits()) {
        if (dynamic_cast<const ConstRomFuDescription*>(fud)) {
          ++constRomUnits;
          continue;
        }
        for (int i = 0; i < fud->numInputs(); ++i) {
          const std::size_t n = md.interconnect.getDrivingPorts(fud, i).size();
          if (n >= 2) expectedMuxes.push_back(n);
        }
      }
      // Without this check, the program counter comparison below could pass with zero on both
      // sides.
      EXPECT_GT(constRomUnits, 0) << "constants combined";
      for (vorsk::Block* mux : blocksNamed(model, "fuInputMux")) {
        // Ports are numbered from 0 and the count stops at the first missing number, so ports 0, 1
        // and 2 give 3.
        std::size_t inputs = 0;
        while (mux->getPort(num(static_cast<int>(inputs)))) ++inputs;
        muxes.push_back(inputs);
        EXPECT_NE(mux->getPort(key(vorsk::A_MUX_PORT_SELECT)), nullptr);
      }
      // Muxes are matched by size only, since the model's block order need not follow the unit
      // order. Sorting makes {3, 2} and {2, 3} equal while repeated sizes still count.
      std::sort(expectedMuxes.begin(), expectedMuxes.end());
      std::sort(muxes.begin(), muxes.end());
      EXPECT_EQ(muxes, expectedMuxes);

      // Constant-ROM units are addressed by the program counter alone.
      vorsk::Block* pc = blocksNamed(model, "programCounter").at(0);
      // Expects one castInBlock reader per constant-ROM unit; other readers of the counter are
      // ignored.
      int onCounter = 0;
      for (vorsk::Block* reader : readersOf(*pc))
        if (nameOf(*reader) == "castInBlock") ++onCounter;
      EXPECT_EQ(onCounter, constRomUnits);

      // The schedule-domain annotation of a machine without signposts.
      EXPECT_EQ(text(model.getParam(key(vorsk::A_SYNTH_SCHEDULE_DOMAINS))), text(vorsk::PureTupleValue::get(ctx)));

      // The ready logic only with the flag.
      EXPECT_EQ(blocksNamed(model, "readyUnschedBlock").size(), ready ? 1u : 0u);
      EXPECT_EQ(machine->getReadySignalPortName().valid(), ready);
      if (ready) {
        EXPECT_EQ(text(machine->getReadySignalPortName()), text(str("ready")));
        vorsk::Block* readyBlock = blocksNamed(model, "readyUnschedBlock")[0];
        // The port name "ready" comes from the parameter fir gives the output block, so finding it
        // on a reader shows that the ready block reaches that output.
        bool drivesOutput = false;
        for (vorsk::Block* reader : readersOf(*readyBlock))
          drivesOutput = drivesOutput || reader->getPort(str("ready")) != nullptr;
        EXPECT_TRUE(drivesOutput);
      }
      EXPECT_EQ(machine->getProgramLengthUnit().getProgramLength(), f.run.finalSchedule->getProgramLength());
    }
}

TEST_F(SystemGeneration, SignpostsBecomeTheScheduleDomainAnnotation) {
  Folded f = fold(1, false, false);
  ASSERT_TRUE(f.run.machine);
  MachineDescription& md = *f.run.machine;
  const FuDescription* adder = nullptr;
  for (const FuDescription* fud : md.getAllFuDescriptions())
    if (fud->getOpType().getBlockTypeRef()->toString() == "addBlock") adder = fud;
  ASSERT_NE(adder, nullptr);
  // Must be in the description before generate runs, as the annotation is expected to reflect
  // them. The start uses input 1 and the end output 0, so swapping the two indices would show.
  md.signposts.emplace_back(SignpostDescription::Input, FuPort(adder, 1), SignpostDescription::StartPost);
  md.signposts.emplace_back(SignpostDescription::Output, FuPort(adder, 0), SignpostDescription::EndPost);
  SystemGenerator generator("posts", md, delays, f.run.finalSchedule->getProgramLength(), 1, false);
  std::unique_ptr<MachineImplementation> machine(generator.generate(design));
  // The adder's block: the one of its type.
  vorsk::Block* adderBlock = nullptr;
  // Searches by block type, because the block's generated name is not known here and is needed for
  // the expected tuples.
  for (vorsk::Block& b : machine->getModel())
    if (text(b.getParam(key(vorsk::A_BLOCK_TYPE))) == text(str("addBlock"))) adderBlock = &b;
  ASSERT_NE(adderBlock, nullptr);
  const OperationType type = adder->getOpType();
  using Pure = std::vector<vorsk::PureValueRef>;
  auto tuple = [&](const Pure& elements) { return vorsk::PureValueRef(vorsk::PureTupleValue::get(elements, ctx)); };
  // Each entry holds a domain, a begin or end key, and a nested tuple locating the signal by block
  // name, tag and name. An input is tagged as a port, an output as a wire.
  const vorsk::PureValueRef begin = tuple(
      {type.getInputDomain(1), key(vorsk::A_SCHEDULE_DOMAIN_BEGIN),
       tuple({adderBlock->getName(), key(vorsk::A_PORT_TAG), type.getInputName(1)})});
  const vorsk::PureValueRef end = tuple(
      {type.getOutputDomain(0), key(vorsk::A_SCHEDULE_DOMAIN_END),
       tuple({adderBlock->getName(), key(vorsk::A_WIRE_TAG), type.getOutputName(0)})});
  // The entries stand in the order the signposts were added, begin before end.
  const vorsk::PureValueRef expected = tuple({begin, end});
  EXPECT_EQ(text(machine->getModel().getParam(key(vorsk::A_SYNTH_SCHEDULE_DOMAINS))), text(expected));
}

} // namespace system_generation_tests
