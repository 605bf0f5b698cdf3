// Constant combining on machines made by hand: the sources of a unit
// input, its select ROM, the ROM of the new unit, the moved allocations and
// the restrictions.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "machine_checks.h"
#include "sharemill/core/constant_combiner.h"
#include "sharemill/core/machine_description.h"
#include "sharemill_support.h"

namespace constant_combiner_tests {

using namespace folder;
using sharemill_test::HandMachineTest;

class CombinerTest : public HandMachineTest {
protected:
  explicit CombinerTest(int channels = 1) : HandMachineTest(channels) {}

  // Constants k (each on its own unit, through its own feedthrough) and,
  // when asked, a register-held value p, read by consumers on one unit at
  // steps 5, 6, ...
  void build(int constants, bool withRegister, const std::vector<std::string>& constantTypes = {}) {
    Operation* src = node("src", "inputBlock", 0, 1);
    unitFor({src});
    store(src, 0, addStorage(factory->createFeedthroughDescription(8, false)));
    std::vector<std::pair<const Operation*, int>> starts = {{src, 0}};
    std::vector<const Operation*> readers;
    for (int k = 0; k < constants; ++k) {
      const std::string shortType = k < static_cast<int>(constantTypes.size()) ? constantTypes[k] : "u8.0";
      Operation* c = graph->addNewOperation(opType("constBlock", 0, 1, shortType), numChannels, "k" + std::to_string(k));
      unitFor({c});
      store(c, 0, addStorage(factory->createFeedthroughDescription(8, false)));
      konstants.push_back(c);
      starts.emplace_back(c, 0);
      readers.push_back(c);
    }
    if (withRegister) {
      Operation* p = node("p", "negateBlock", 1, 1);
      graph->addConnection(src, 0, p, 0);
      unitFor({p});
      reg = addStorage(factory->createRegisterDescription(8, 1));
      store(p, 0, reg);
      starts.emplace_back(p, 2);
      readers.push_back(p);
    }
    std::vector<const Operation*> consumers;
    int step = 5;
    for (const Operation* source : readers) {
      Operation* c = node("c", "multBlock", 1, 0);
      graph->addConnection(source, 0, c, 0);
      consumers.push_back(c);
      starts.emplace_back(c, step++);
    }
    consumer = unitFor(consumers);
    times(starts);
    infer(16);
    ASSERT_TRUE(machine->checkValid());
  }
  void combine() {
    ConstantCombiner().combineConstants(machine.get(), *fuAllocation, schedule, factory, *storageAllocation);
  }
  // The ROM-driven unit that now writes the consumer's first source.
  const ConstRomFuDescription* romUnit() const {
    const SiDescription* feed = machine->interconnect.getDrivingPorts(consumer, 0).front().getDescription();
    return dynamic_cast<const ConstRomFuDescription*>(
        machine->interconnect.getDrivingPorts(feed, 0).front().getDescription());
  }
  bool listed(const RomDescription* rom) const {
    return std::count(machine->romDescriptions.begin(), machine->romDescriptions.end(), rom) != 0;
  }
  // keptConstantUnits: the constant units that carry a constant nothing
  // reads and so stay.
  void checkCombined(int keptConstantUnits = 0) {
    EXPECT_TRUE(machine->checkValid());
    EXPECT_TRUE(fuAllocation->checkValid());
    EXPECT_TRUE(fuAllocation->checkComplete());
    EXPECT_TRUE(storageAllocation->checkValid());
    const ConstRomFuDescription* lut = romUnit();
    ASSERT_NE(lut, nullptr);
    EXPECT_TRUE(listed(lut->getRomDescription()));
    const SiDescription* feed = machine->interconnect.getDrivingPorts(consumer, 0).front().getDescription();
    for (const Operation* k : konstants) {
      EXPECT_EQ(fuAllocation->getFuDescription(k), lut);
      for (const Variable& v : k->getVariables()) EXPECT_EQ(storageAllocation->getSiDescription(v), feed);
    }
    int constantUnits = 0;
    for (const FuDescription* fu : machine->getAllFuDescriptions())
      if (text(fu->getOpType().getBlockTypeRef()) == "constBlock") ++constantUnits;
    EXPECT_EQ(constantUnits, keptConstantUnits);
  }

  std::vector<const Operation*> konstants;
  const FuDescription* consumer = nullptr;
  RegisterDescription* reg = nullptr;
};

TEST_F(CombinerTest, TwoConstantsAndARegister) {
  build(2, true);
  const std::vector<const SiDescription*> constantFeeds = {
      machine->interconnect.getDrivingPorts(consumer, 0)[0].getDescription(),
      machine->interconnect.getDrivingPorts(consumer, 0)[1].getDescription()};
  const RomDescription* select = machine->interconnect.getDrivingRom(consumer, 0);
  ASSERT_EQ(machine->interconnect.getDrivingPorts(consumer, 0).size(), 3u);
  combine();
  checkCombined();
  // The new feedthrough in the place of the first constant feedthrough,
  // then the register; the select ROM stays.
  const auto& sources = machine->interconnect.getDrivingPorts(consumer, 0);
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0].getDescription()->getStorageImplementationType(), SI_FEEDTHROUGH);
  EXPECT_TRUE(sources[1] == SiPort(reg, 0));
  EXPECT_EQ(machine->interconnect.getDrivingRom(consumer, 0), select);
  EXPECT_TRUE(listed(select));
  for (const SiDescription* old : constantFeeds) EXPECT_FALSE(database->storageImplementationExists(old));
  // Consumers read the constants at 5 and 6: a ROM of 7 words, as wide as
  // the constants, its unit a look-up table addressed by the step.
  const ConstRomFuDescription* lut = romUnit();
  EXPECT_EQ(lut->getRomDescription()->getRomSize(), 7);
  EXPECT_EQ(lut->getRomDescription()->getOutputBitWidth(), 8);
  EXPECT_EQ(lut->getRomDescription()->getDefaultValue(), RomDescription::DEFAULT_DONT_CARE);
  const OperationType lutType = lut->getOpType();
  EXPECT_EQ(text(lutType.getBlockTypeRef()), "lutBlock");
  EXPECT_EQ(text(lutType.getInputName(0)), "lutPortAddr");
  EXPECT_TRUE(lutType.getInputType(0) == type("u5.0"));  // the modulo 16 takes 5 bits
  EXPECT_EQ(text(lutType.getOutputName(0)), "primWireOut");
  EXPECT_TRUE(type("u8.0") == lutType.getParamValue(str("lutType")));
}

TEST_F(CombinerTest, OnlyConstantsLoseTheirMultiplexer) {
  build(2, false);
  const RomDescription* select = machine->interconnect.getDrivingRom(consumer, 0);
  combine();
  checkCombined();
  EXPECT_EQ(machine->interconnect.getDrivingPorts(consumer, 0).size(), 1u);
  EXPECT_FALSE(listed(select));  // and deleted: the sanitizer build checks it is freed once
  EXPECT_EQ(machine->interconnect.getImpl().fuInputSelectRoms().count(FuPort(consumer, 0)), 0u);
}

TEST_F(CombinerTest, ASelectRomSharedWithAnotherPortStays) {
  build(2, false);
  const RomDescription* select = machine->interconnect.getDrivingRom(consumer, 0);
  const SiDescription* other = machine->getAllSiDescriptions().front();
  machine->interconnect.setRomDescription(other, 0, select);
  combine();
  EXPECT_EQ(machine->interconnect.getDrivingPorts(consumer, 0).size(), 1u);
  EXPECT_TRUE(listed(select));
  EXPECT_EQ(machine->interconnect.getDrivingRom(other, 0), select);
}

TEST_F(CombinerTest, AnIdleConstantUnitIsRemoved) {
  build(1, true);
  FuDescription* idle = factory->createFuDescription(opType("constBlock", 0, 1));
  database->addFunctionalUnit(idle);
  combine();
  checkCombined();
  EXPECT_FALSE(database->functionalUnitExists(idle));
}

// A constant that nothing reads (left so when, say, a zero-length delay
// that fed nothing is split away) moves to no ROM-driven unit: its unit
// stays, unconnected, and the machine and both allocations stay valid,
// alone on its unit or sharing one with a constant that is read.
class UnreadConstantTest : public CombinerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UnreadConstantTest, KeepsItsUnit) {
  const bool shared = GetParam();
  build(1, true);
  Operation* unread = graph->addNewOperation(opType("constBlock", 0, 1, "u8.0"), numChannels, "unread");
  const FuDescription* unreadUnit = shared ? fuAllocation->getFuDescription(konstants.front()) : unitFor({unread});
  if (shared) fuAllocation->setFuDescription(unread, const_cast<FuDescription*>(unreadUnit));
  schedule.setScheduleTime(*unread, 1);
  infer(16);
  ASSERT_TRUE(machine->checkValid());
  combine();
  checkCombined(1);
  EXPECT_EQ(fuAllocation->getFuDescription(unread), unreadUnit);
  EXPECT_TRUE(database->functionalUnitExists(unreadUnit));
  EXPECT_TRUE(machine->interconnect.getDrivenPorts(unreadUnit, 0).empty());
}

INSTANTIATE_TEST_SUITE_P(Units, UnreadConstantTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("SharedWithAReadConstant") : std::string("OwnUnit");
                         });

TEST_F(CombinerTest, ConstantsOfTwoTypesOnOneInputAreRefused) {
  build(2, false, {"u8.0", "u9.0"});
  EXPECT_RESTRICTION(combine(), "constFud->getOpType().getOutputType(0) == outputType");
}

TEST_F(CombinerTest, AConstantDrivingTwoPortsIsRefused) {
  build(1, false);
  Operation* extra = node("extra", "sinkBlock", 1, 0);
  graph->addConnection(konstants.front(), 0, extra, 0);
  fuAllocation->setFuDescription(extra, const_cast<FuDescription*>(consumer));
  schedule.setScheduleTime(*extra, 9);
  EXPECT_RESTRICTION(combine(), "op.getDrivenPortList(0).size() <= 1");
}

class FourChannelCombinerTest : public CombinerTest {
protected:
  FourChannelCombinerTest() : CombinerTest(4) {}
};

TEST_F(FourChannelCombinerTest, TheRomCoversTheLastChannelRead) {
  // A consumer at step 5 reads channels 2 and 3 of a constant.
  Operation* k = node("k", "constBlock", 0, 1);
  Operation* c = graph->addNewOperation(opType("multBlock", 1, 0), 2, "c");
  graph->addConnection(k, 0, 2, c, 0, 0);
  graph->addConnection(k, 0, 3, c, 0, 1);
  unitFor({k});
  consumer = unitFor({c});
  konstants = {k};
  store(k, 0, addStorage(factory->createFeedthroughDescription(8, false)));
  times({{k, 0}, {c, 5}});
  infer(16);
  combine();
  checkCombined();
  EXPECT_EQ(romUnit()->getRomDescription()->getRomSize(), 5 + 2 + 2 - 1 + 1);
}

} // namespace constant_combiner_tests
