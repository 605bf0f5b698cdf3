// The outputs-and-state handler: stateful operations split per channel,
// and unit inputs that need a no-op value given a constant source as
// driver 0 with a select ROM that covers it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "machine_checks.h"
#include "sharemill/core/machine_description.h"
#include "sharemill/core/outputs_and_state_handler.h"
#include "sharemill_support.h"
#include "vorsk/corevalues.h"

namespace outputs_and_state_tests {

using namespace folder;
using sharemill_test::actualRoms;
using sharemill_test::ExpectedRom;
using sharemill_test::HandMachineTest;

// ---------------------------------------------------------------- dechannelising

class DechanneliseTest : public sharemill_test::FolderTest {
protected:
  InputDescription graph{2};
};

std::string terminalText(const TerminalSpecification& t) {
  return t.getOpPortPair().first->getName() + "." + std::to_string(t.getOpPortPair().second) + "@" +
         std::to_string(t.getBaseChannelNum()) + "x" + std::to_string(t.getNumChannels());
}

TEST_F(DechanneliseTest, StatefulOperationsSplitPerChannel) {
  Operation* in = graph.addNewOperation(opType("inputBlock", 0, 1), 2, "in");
  Operation* acc = graph.addNewOperation(opType("accBlock", 1, 1), 2, "acc");
  Operation* single = graph.addNewOperation(opType("accBlock", 1, 1), 1, "single");
  Operation* free = graph.addNewOperation(opTypeInDomains("accBlock", {"scheduleDomainIgnore"}, {"scheduleDomainDefault"}),
                                          2, "free");
  Operation* crossed = graph.addNewOperation(opType("counterBlock", 1, 1), 2, "crossed");
  Operation* plain = graph.addNewOperation(opType("addBlock", 1, 1), 2, "plain");
  Operation* out = graph.addNewOperation(opType("outputBlock", 2, 0), 2, "out");
  Operation* sink = graph.addNewOperation(opType("sinkBlock", 1, 0), 2, "sink");
  graph.addConnection(in, 0, acc, 0);
  graph.addConnection(in, 0, 1, single, 0, 0);
  graph.addConnection(in, 0, free, 0);
  graph.addConnection(in, 0, 0, crossed, 0, 1);
  graph.addConnection(in, 0, 1, crossed, 0, 0);
  graph.addConnection(in, 0, plain, 0);
  graph.addConnection(acc, 0, out, 0);
  graph.addConnection(acc, 0, sink, 0);
  graph.addConnection(crossed, 0, 0, out, 1, 1);
  graph.addConnection(crossed, 0, 1, out, 1, 0);
  OutputsAndStateHandler::dechanneliseStatefulOperations(graph);

  // acc and crossed are replaced, in their order, by one operation per
  // channel each, at the end of the list; the others stay.
  EXPECT_EQ(sharemill_test::opList(graph), (std::vector<std::string>{"1:in", "3:single", "4:free", "6:plain", "7:out",
                                                                     "8:sink", "9:", "10:", "11:", "12:"}));
  const std::vector<Operation*> ops = graph.getOperations();
  EXPECT_EQ(free->getNumChannels(), 2);
  EXPECT_EQ(out->getNumChannels(), 2);
  EXPECT_EQ(single->getNumChannels(), 1);
  EXPECT_EQ(plain->getNumChannels(), 2);
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE("channel " + std::to_string(c));
    const Operation* accC = ops[6 + static_cast<std::size_t>(c)];
    const Operation* crossedC = ops[8 + static_cast<std::size_t>(c)];
    EXPECT_EQ(accC->getOpType(), opType("accBlock", 1, 1));
    EXPECT_EQ(accC->getNumChannels(), 1);
    EXPECT_EQ(accC->getName(), "");
    EXPECT_EQ(terminalText(accC->getDriver(0, 0)), "in.0@" + std::to_string(c) + "x1");
    std::vector<std::string> driven;
    for (const TerminalSpecification& t : accC->getDrivenList(0, 0)) driven.push_back(terminalText(t));
    std::sort(driven.begin(), driven.end());
    EXPECT_EQ(driven, (std::vector<std::string>{"out.0@" + std::to_string(c) + "x1", "sink.0@" + std::to_string(c) + "x1"}));
    // Channel c of crossed read channel 1 - c of in and wrote channel 1 - c
    // of out's input 1.
    EXPECT_EQ(terminalText(crossedC->getDriver(0, 0)), "in.0@" + std::to_string(1 - c) + "x1");
    ASSERT_EQ(crossedC->getDrivenList(0, 0).size(), 1u);
    EXPECT_EQ(terminalText(crossedC->getDrivenList(0, 0)[0]), "out.1@" + std::to_string(1 - c) + "x1");
  }
}

// ---------------------------------------------------------------- the machine pass

// src feeds producers on one unit, each written to a feedthrough of its own;
// accumulator units read them, unit k through as many drivers as asked.
class NoOpMachineTest : public HandMachineTest {
protected:
  NoOpMachineTest() : HandMachineTest(2) {}

  std::vector<FuDescription*> build(const std::vector<int>& driversPerUnit) {
    Operation* src = node("src", "inputBlock", 0, 1);
    unitFor({src});
    std::vector<std::pair<const Operation*, int>> starts = {{src, 0}};
    store(src, 0, addStorage(factory->createFeedthroughDescription(8, false)));
    std::vector<const Operation*> producers;
    std::vector<FuDescription*> units;
    for (int drivers : driversPerUnit) {
      std::vector<const Operation*> accs;
      for (int j = 0; j < drivers; ++j) {
        Operation* p = node("p", "negateBlock", 1, 1);
        Operation* acc = node("acc", "accBlock", 1, 1);
        graph->addConnection(src, 0, p, 0);
        graph->addConnection(p, 0, acc, 0);
        store(p, 0, addStorage(factory->createFeedthroughDescription(8, false)));
        producers.push_back(p);
        accs.push_back(acc);
        starts.emplace_back(p, 1);
        starts.emplace_back(acc, 4 + 2 * j);
      }
      units.push_back(unitFor(accs));
    }
    unitFor(producers);
    times(starts);
    infer();
    EXPECT_TRUE(machine->checkValid());
    return units;
  }
  void handle() {
    OutputsAndStateHandler::modifyMachineDescriptionToHandleOutputsAndBlocksWithState(machine.get(), schedule,
                                                                                      *fuAllocation, factory);
  }
  OperationType zeroConstant() const {
    return OutputsAndStateHandler::constantOperationType(vorsk::NumberValue::get(0, ctx), type("u8.0"));
  }
  std::vector<const FuDescription*> constantUnits() const {
    std::vector<const FuDescription*> out;
    for (const FuDescription* fu : machine->getAllFuDescriptions())
      if (fu->getOpType() == zeroConstant()) out.push_back(fu);
    return out;
  }
  const FuDescription* sourceOf(const SiPort& port) const {
    const auto& drivers = machine->interconnect.getDrivingPorts(port.getDescription(), 0);
    return drivers.size() == 1 ? drivers.front().getDescription() : nullptr;
  }
  const RomDescription* romOf(const FuDescription* fu) const { return machine->interconnect.getDrivingRom(fu, 0); }
  bool listed(const RomDescription* rom) const {
    return std::count(machine->romDescriptions.begin(), machine->romDescriptions.end(), rom) == 1;
  }
};

TEST_F(NoOpMachineTest, ConstantTypeOfANoOpValue) {
  const OperationType k = zeroConstant();
  EXPECT_EQ(text(k.getBlockTypeRef()), "constBlock");
  EXPECT_EQ(k.getNumInputs(), 0);
  EXPECT_EQ(k.getNumOutputs(), 1);
  EXPECT_EQ(text(k.getOutputName(0)), "primWireOut");
  EXPECT_EQ(k.getOutputType(0), type("u8.0"));
  EXPECT_EQ(text(k.getParamValue(str("constValue"))), "0");
  EXPECT_TRUE(type("u8.0") == k.getParamValue(str("constType")));
  EXPECT_FALSE(k.isScheduledOpType());
}

TEST_F(NoOpMachineTest, SingleDriversGetAFeedthroughFromOneSharedConstant) {
  const std::vector<FuDescription*> units = build({1, 1});
  const std::size_t unitsBefore = machine->getAllFuDescriptions().size();
  const std::size_t storageBefore = machine->getAllSiDescriptions().size();
  const FuStorageInterconnect::SiPortList before0 = machine->interconnect.getDrivingPorts(units[0], 0);
  handle();
  EXPECT_TRUE(machine->checkValid());
  sharemill_test::checkNoOpSources(*machine);
  // One constant unit serves both inputs, each through a new feedthrough.
  ASSERT_EQ(constantUnits().size(), 1u);
  EXPECT_EQ(machine->getAllFuDescriptions().size(), unitsBefore + 1);
  EXPECT_EQ(machine->getAllSiDescriptions().size(), storageBefore + 2);
  const auto& drivers0 = machine->interconnect.getDrivingPorts(units[0], 0);
  ASSERT_EQ(drivers0.size(), 2u);
  EXPECT_EQ(sourceOf(drivers0[0]), constantUnits()[0]);
  EXPECT_TRUE(drivers0[1] == before0[0]);
  const auto* feed = dynamic_cast<const SiFeedthroughDescription*>(drivers0[0].getDescription());
  ASSERT_NE(feed, nullptr);
  EXPECT_EQ(feed->getWordSize(), 8);
  EXPECT_FALSE(feed->getOnRegisterFreeDomain());
  // A new 1-bit ROM defaulting to zero: the unit's last start (4) plus two
  // channels.
  EXPECT_EQ(actualRoms(*machine),
            (std::vector<ExpectedRom>{{"fu" + std::to_string(units[0]->getIdentifier()) + ".0", 6, 1,
                                       RomDescription::DEFAULT_ZERO},
                                      {"fu" + std::to_string(units[1]->getIdentifier()) + ".0", 6, 1,
                                       RomDescription::DEFAULT_ZERO}}));
}

TEST_F(NoOpMachineTest, AnExistingConstantIsReusedAndAKnownFeedthroughMovesToTheFront) {
  const std::vector<FuDescription*> units = build({2});
  FuDescription* existing = factory->createFuDescription(zeroConstant());
  database->addFunctionalUnit(existing);
  handle();
  EXPECT_EQ(constantUnits(), (std::vector<const FuDescription*>{existing}));
  auto drivers = machine->interconnect.getDrivingPorts(units[0], 0);
  ASSERT_EQ(drivers.size(), 3u);
  EXPECT_EQ(sourceOf(drivers[0]), existing);
  // Put the constant's feedthrough last; a second pass moves it back to
  // the front without a new feedthrough or constant.
  const std::size_t storageBefore = machine->getAllSiDescriptions().size();
  std::rotate(drivers.begin(), drivers.begin() + 1, drivers.end());
  machine->interconnect.setDrivingPorts(units[0], 0, drivers);
  const RomDescription* rom = romOf(units[0]);
  handle();
  const auto& again = machine->interconnect.getDrivingPorts(units[0], 0);
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(sourceOf(again[0]), existing);
  EXPECT_TRUE(again[1] == drivers[0]);
  EXPECT_TRUE(again[2] == drivers[1]);
  EXPECT_EQ(machine->getAllSiDescriptions().size(), storageBefore);
  EXPECT_EQ(constantUnits().size(), 1u);
  EXPECT_EQ(romOf(units[0]), rom);  // zero default, no wider: unchanged
  EXPECT_TRUE(machine->checkValid());
}

TEST_F(NoOpMachineTest, SelectRomsWidenOrTakeAZeroDefault) {
  // Unit 0 has 2 drivers (a 1-bit ROM), unit 1 and unit 2 three (2 bits);
  // unit 1's ROM is given a zero default first.
  const std::vector<FuDescription*> units = build({2, 3, 3});
  const RomDescription* rom0 = romOf(units[0]);
  const RomDescription* rom2 = romOf(units[2]);
  const RomDescription* zeroRom = new RomDescription(romOf(units[1])->getRomSize(), 2, RomDescription::DEFAULT_ZERO);
  std::replace(machine->romDescriptions.begin(), machine->romDescriptions.end(), romOf(units[1]), zeroRom);
  delete romOf(units[1]);
  machine->interconnect.setRomDescription(units[1], 0, zeroRom);
  EXPECT_EQ(rom0->getOutputBitWidth(), 1);
  const int size0 = rom0->getRomSize();
  const int size2 = rom2->getRomSize();
  handle();
  // 2 -> 3 drivers: 2 bits, same size, zero default; the old ROM is gone.
  EXPECT_EQ(machine->interconnect.getDrivingPorts(units[0], 0).size(), 3u);
  EXPECT_EQ(romOf(units[0])->getOutputBitWidth(), 2);
  EXPECT_EQ(romOf(units[0])->getRomSize(), size0);
  EXPECT_EQ(romOf(units[0])->getDefaultValue(), RomDescription::DEFAULT_ZERO);
  // 3 -> 4 drivers with a zero default: unchanged.
  EXPECT_EQ(romOf(units[1]), zeroRom);
  // 3 -> 4 drivers, don't-care default: a 2-bit zero-default ROM of the
  // same size.
  EXPECT_EQ(romOf(units[2])->getOutputBitWidth(), 2);
  EXPECT_EQ(romOf(units[2])->getRomSize(), size2);
  EXPECT_EQ(romOf(units[2])->getDefaultValue(), RomDescription::DEFAULT_ZERO);
  for (const FuDescription* u : units) EXPECT_TRUE(listed(romOf(u)));
  EXPECT_EQ(machine->romDescriptions.size(), 3u);
  EXPECT_TRUE(machine->checkValid());
  sharemill_test::checkNoOpSources(*machine);
}

TEST_F(NoOpMachineTest, ASharedRomIsFreedOnlyWhenNoPortUsesIt) {
  // Units 0 and 1 share unit 0's select ROM; unit 2's input keeps a ROM
  // shared with a port that the pass does not touch.
  const std::vector<FuDescription*> units = build({2, 2, 2});
  const RomDescription* shared = romOf(units[0]);
  const RomDescription* kept = romOf(units[2]);
  for (const RomDescription* rom : {romOf(units[1])}) {
    machine->romDescriptions.erase(std::remove(machine->romDescriptions.begin(), machine->romDescriptions.end(), rom),
                                   machine->romDescriptions.end());
    delete rom;
  }
  machine->interconnect.setRomDescription(units[1], 0, shared);
  const SiDescription* untouched = machine->getAllSiDescriptions().front();
  machine->interconnect.setRomDescription(untouched, 0, kept);
  handle();
  // The shared ROM left both inputs and was freed (once, under the
  // sanitizer build); the other stays listed for the port that uses it.
  EXPECT_FALSE(listed(shared));
  EXPECT_NE(romOf(units[0]), romOf(units[1]));
  EXPECT_NE(romOf(units[2]), kept);
  EXPECT_TRUE(listed(kept));
  EXPECT_EQ(machine->interconnect.getDrivingRom(untouched, 0), kept);
  EXPECT_EQ(machine->romDescriptions.size(), 4u);
  for (const FuDescription* u : units) EXPECT_TRUE(listed(romOf(u)));
}

TEST_F(NoOpMachineTest, AFeedthroughDriverMustHaveOneWriter) {
  const std::vector<FuDescription*> units = build({1});
  const SiDescription* feed = machine->interconnect.getDrivingPorts(units[0], 0).front().getDescription();
  machine->interconnect.addInterconnectConnection(machine->getAllFuDescriptions().front(), 0, feed, 0);
  EXPECT_RESTRICTION(handle(), "drivingFudps.size() == 1");
}

} // namespace outputs_and_state_tests
