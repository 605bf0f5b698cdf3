// Memory quanta, block memory costs, the logic-array memory LOGRAM and the
// choice of registers, logic-array memory or block memory for delay lines.

#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "device/device.h"
#include "device/device_private.h"
#include "device_test_access.h"
#include "recording_handler.h"
#include "util/feature_map.h"

using device::Device;
using device::DevicePrivate;
using device::DeviceTestAccess;
using device::Memory;
using device::MemoryType;

namespace {

using Shape = std::pair<unsigned, unsigned>; // (depth, width)

MemoryType makeQuantaType(const std::string& name, unsigned size, const std::vector<Shape>& shapes,
                    int threshold = 0) {
  MemoryType type(name, size);
  type.AddNewMixGroup();
  for (const auto& [depth, width] : shapes)
    type.AddDimensions(depth, width);
  DeviceTestAccess::threshold(type) = threshold;
  return type;
}

// The medium type of the examples: one block of 10240 bits in three shapes.
MemoryType mediumType(int threshold = 0) {
  return makeQuantaType("BR10", 10240, {{256, 40}, {512, 20}, {1024, 10}}, threshold);
}

class MemoryQuantaTest : public testing::Test {
protected:
  void SetUp() override { util::ClearFeatures(); }
  void TearDown() override {
    device::deviceFactory.ClearDevices();
    util::ClearFeatures();
  }

  // A device with memory types and the class (small, medium, large) of each
  // by index; -1 leaves the class out.
  static Device* deviceWith(std::vector<MemoryType> types, int small, int medium, int large,
                            FAMILY family = FAMILY_HELVANE_V, double clock = 250.0) {
    Device* dev = DeviceTestAccess::createDevice();
    DevicePrivate& d = DeviceTestAccess::data(*dev);
    d.m_family = family;
    d.m_memoryTypes = std::move(types);
    d.m_smallMemory = small;
    d.m_mediumMemory = medium;
    d.m_largeMemory = large;
    dev->SetSystemSettings(clock, 0.0, -1, -1, -1);
    return dev;
  }
};

// ---------------------------------------------------------------------------
// Memory capabilities and LOGRAM
// ---------------------------------------------------------------------------

TEST_F(MemoryQuantaTest, LOGRAMIsFoundByItsExactName) {
  MemoryType logram = makeQuantaType("LOGRAM", 640, {{32, 20}, {64, 10}});
  DeviceTestAccess::hasOutputRegisters(logram) = false;
  logram.SetUnregisterOutputsThreshold(400.0);
  MemoryType second = makeQuantaType("LOGRAM", 4096, {{4096, 1}}); // only the first counts
  Device* dev = deviceWith({mediumType(), logram, second}, -1, 0, -1);

  EXPECT_TRUE(dev->SupportsLOGRAM());
  EXPECT_EQ(dev->GetMaxLOGRAMDepth(), 64);
  EXPECT_FALSE(dev->DoesLOGRAMHaveOutputRegisters());
  // Unregistered up to 400 MHz, clock plus margin.
  dev->SetSystemSettings(350.0, 50.0, -1, -1, -1);
  EXPECT_TRUE(dev->CanLOGRAMBeUnregistered());
  dev->SetSystemSettings(350.0, 60.0, -1, -1, -1);
  EXPECT_FALSE(dev->CanLOGRAMBeUnregistered());

  // Another spelling is not the logic-array memory.
  Device* lower = deviceWith({makeQuantaType("logram", 640, {{32, 20}})}, -1, -1, -1);
  EXPECT_FALSE(lower->SupportsLOGRAM());
  EXPECT_EQ(lower->GetMaxLOGRAMDepth(), 0);
  EXPECT_FALSE(lower->CanLOGRAMBeUnregistered());
  EXPECT_FALSE(lower->DoesLOGRAMHaveOutputRegisters());

  // A LOGRAM without modes or unregister threshold.
  Device* bare = deviceWith({MemoryType("LOGRAM", 640)}, -1, -1, -1);
  EXPECT_TRUE(bare->SupportsLOGRAM());
  EXPECT_EQ(bare->GetMaxLOGRAMDepth(), 0);
  EXPECT_FALSE(bare->CanLOGRAMBeUnregistered());
  EXPECT_TRUE(bare->DoesLOGRAMHaveOutputRegisters());
}

TEST_F(MemoryQuantaTest, FamilyAnswers) {
  for (int value = 0; value < 14; ++value) {
    const FAMILY family = static_cast<FAMILY>(value);
    Device* dev = deviceWith({}, -1, -1, -1, family);
    const bool clockEnables = family == FAMILY_DORSA_II_GX || family == FAMILY_DORSA_II_GZ ||
                              family == FAMILY_HELVANE_IV;
    const bool tenth = family == FAMILY_HELVANE_10_EARLY_ACCESS || family == FAMILY_HELVANE_10;
    EXPECT_EQ(dev->CanUseLOGRAMClockEnables(), clockEnables) << value;
    EXPECT_EQ(dev->SupportsMonoPortRAM(), !tenth) << value;
  }
  EXPECT_TRUE(deviceWith({}, -1, -1, -1, FAMILY_DORSA_II_GZ)->CanUseLOGRAMClockEnables());
  EXPECT_FALSE(deviceWith({}, -1, -1, -1, FAMILY_HELVANE_10)->SupportsMonoPortRAM());
}

TEST_F(MemoryQuantaTest, MemoryNamesAndSyncram) {
  Device* dev = deviceWith({makeQuantaType("LOGRAM", 640, {}), mediumType()}, -1, 1, -1);
  EXPECT_EQ(dev->getMemoryName(0), "LOGRAM");
  EXPECT_EQ(dev->getMemoryName(1), "BR10");
  EXPECT_EQ(dev->getMemoryName(2), "");
  EXPECT_EQ(dev->getMemoryName(4000000000u), "");
  EXPECT_FALSE(dev->UsePendricSyncram());
  DeviceTestAccess::data(*dev).m_useSyncram = true;
  EXPECT_TRUE(dev->UsePendricSyncram());
}

// ---------------------------------------------------------------------------
// Widths and depths
// ---------------------------------------------------------------------------

TEST_F(MemoryQuantaTest, MediumOnlyDevice) {
  Device* dev = deviceWith({mediumType()}, -1, 0, -1);
  // The widest mode of depth 300 or more is (512, 20).
  EXPECT_EQ(dev->GetMemoryGoodDepth(false, 300), 512);
  EXPECT_EQ(dev->GetMemoryWidthQuantum(false, 300), 20);
  EXPECT_EQ(dev->GetROMWidthQuantum(300), 20);
  EXPECT_EQ(dev->GetMemoryWidthQuantum(false, 100), 40);
  EXPECT_EQ(dev->GetMemoryGoodDepth(false, 100), 256);
  EXPECT_EQ(dev->GetMemoryWidthQuantum(true, 1024), 10);
  // Nothing is deep enough: the family fallback, the requested depth.
  EXPECT_EQ(dev->GetMemoryWidthQuantum(false, 2000), 1);
  EXPECT_EQ(dev->GetMemoryGoodDepth(false, 2000), 2000);
}

TEST_F(MemoryQuantaTest, ClassesAreAskedSmallMediumLarge) {
  MemoryType small = makeQuantaType("SMALL", 640, {{32, 20}, {64, 10}});
  MemoryType large = makeQuantaType("LARGE", 147456, {{2048, 72}, {16384, 9}});
  Device* dev = deviceWith({large, mediumType(), small}, 2, 1, 0);
  EXPECT_EQ(dev->GetMemoryWidthQuantum(false, 20), 20); // the small class answers
  EXPECT_EQ(dev->GetMemoryGoodDepth(false, 20), 32);
  EXPECT_EQ(dev->GetROMWidthQuantum(20), 20);
  EXPECT_EQ(dev->GetMemoryWidthQuantum(false, 100), 40); // too deep for small
  EXPECT_EQ(dev->GetMemoryGoodDepth(false, 100), 256);
  EXPECT_EQ(dev->GetMemoryWidthQuantum(false, 2000), 72); // only large is deep enough
  EXPECT_EQ(dev->GetMemoryGoodDepth(false, 2000), 2048);
  EXPECT_EQ(dev->GetROMWidthQuantum(16384), 9);
}

TEST_F(MemoryQuantaTest, ROMWidthSkipsASmallClassBuiltFromLogic) {
  MemoryType small = makeQuantaType("LARAM", 640, {{32, 20}, {64, 10}});
  DeviceTestAccess::lut4Cost(small) = 10;
  Device* dev = deviceWith({small, mediumType()}, 0, 1, -1);
  EXPECT_EQ(dev->GetROMWidthQuantum(20), 40); // from the medium class
  EXPECT_EQ(dev->GetMemoryWidthQuantum(false, 20), 20); // no such condition here
}

TEST_F(MemoryQuantaTest, ClassesThatMissTimingAreSkipped) {
  MemoryType small = makeQuantaType("SMALL", 640, {{32, 20}});
  small.SetSimpleDualPortFMax(200.0);
  small.SetTrueDualPortFMax(200.0);
  MemoryType medium = mediumType();
  medium.SetTrueDualPortFMax(200.0); // simple dual port still meets 250 MHz
  Device* dev = deviceWith({small, medium}, 0, 1, -1);
  EXPECT_EQ(dev->GetMemoryWidthQuantum(false, 20), 40);
  EXPECT_EQ(dev->GetROMWidthQuantum(20), 40);
  EXPECT_EQ(dev->GetMemoryGoodDepth(false, 20), 256);
  // True dual port: no class meets timing.
  EXPECT_EQ(dev->GetMemoryWidthQuantum(true, 20), 1);
  EXPECT_EQ(dev->GetMemoryGoodDepth(true, 20), 20);
  EXPECT_EQ(dev->GetMemoryGoodDepth(true, 16, 20), 20);

  // A type whose write-port data cannot be read misses true dual-port timing.
  MemoryType unreadable = mediumType();
  DeviceTestAccess::writePortDataCanBeRead(unreadable) = false;
  Device* noTrueDual = deviceWith({unreadable}, -1, 0, -1);
  EXPECT_EQ(noTrueDual->GetMemoryWidthQuantum(false, 20), 40);
  EXPECT_EQ(noTrueDual->GetMemoryWidthQuantum(true, 20), 1);
}

TEST_F(MemoryQuantaTest, FamilyFallbackWidth) {
  MemoryType slow = mediumType();
  slow.SetSimpleDualPortFMax(100.0);
  slow.SetTrueDualPortFMax(100.0);
  struct Case {
    FAMILY family;
    int expected;
  };
  const Case cases[] = {{FAMILY_HELVANE_10, 10},
                        {FAMILY_HELVANE_10_EARLY_ACCESS, 10},
                        {FAMILY_HELVANE_V, 1},
                        {FAMILY_DORSA_10, 1}};
  for (const Case& c : cases) {
    Device* dev = deviceWith({slow}, -1, 0, -1, c.family);
    EXPECT_EQ(dev->GetMemoryWidthQuantum(false, 100), c.expected) << c.family;
    EXPECT_EQ(dev->GetMemoryWidthQuantum(true, 100), c.expected) << c.family;
    EXPECT_EQ(dev->GetROMWidthQuantum(100), c.expected) << c.family;
    // A device without any memory class falls back the same way.
    EXPECT_EQ(deviceWith({}, -1, -1, -1, c.family)->GetROMWidthQuantum(100), c.expected);
  }
}

TEST_F(MemoryQuantaTest, GoodDepthForAWidthPrefersTheDeepestWideEnoughMode) {
  MemoryType small = makeQuantaType("SMALL", 640, {{32, 20}, {64, 10}});
  Device* dev = deviceWith({small, mediumType()}, 0, 1, -1);
  // The deepest mode at least 10 wide and 20 deep is the small (64, 10).
  EXPECT_EQ(dev->GetMemoryGoodDepth(false, 10, 20), 64);
  EXPECT_EQ(dev->GetMemoryGoodDepth(false, 20, 20), 32);
  // Nothing in the small class is 40 wide: its widest mode for the depth.
  EXPECT_EQ(dev->GetMemoryGoodDepth(false, 40, 20), 32);
  // Too deep for the small class: the medium class answers.
  EXPECT_EQ(dev->GetMemoryGoodDepth(false, 10, 100), 1024);
  EXPECT_EQ(dev->GetMemoryGoodDepth(false, 40, 100), 256);
  EXPECT_EQ(dev->GetMemoryGoodDepth(false, 50, 300), 512); // widest for 300 words
  // No class answers.
  EXPECT_EQ(dev->GetMemoryGoodDepth(false, 10, 5000), 5000);
}

// ---------------------------------------------------------------------------
// Costs
// ---------------------------------------------------------------------------

TEST_F(MemoryQuantaTest, MediumMemoryCost) {
  MemoryType small = makeQuantaType("SMALL", 640, {{32, 20}});
  EXPECT_EQ(deviceWith({small, mediumType(121)}, 0, 1, -1)->GetMediumMemoryCost(), 13);
  EXPECT_EQ(deviceWith({small, mediumType(120)}, 0, 1, -1)->GetMediumMemoryCost(), 12);
  EXPECT_EQ(deviceWith({small, mediumType(0)}, 0, 1, -1)->GetMediumMemoryCost(), 0);
  EXPECT_EQ(deviceWith({small, mediumType(121)}, -1, 1, -1)->GetMediumMemoryCost(), 121);
  EXPECT_EQ(deviceWith({small, mediumType(121)}, 0, -1, 1)->GetMediumMemoryCost(), -1);
  // The threshold as the system settings leave it.
  Device* dev = deviceWith({small, mediumType(121)}, 0, 1, -1);
  dev->SetSystemSettings(250.0, 0.0, -1, 300, -1);
  EXPECT_EQ(dev->GetMediumMemoryCost(), 30);
}

TEST_F(MemoryQuantaTest, BlockMemoryCost) {
  Device* dev = deviceWith({mediumType()}, -1, 0, -1);
  EXPECT_EQ(dev->BlockMemoryCost(40, 300), 2);  // (256, 40): 1 x 2
  EXPECT_EQ(dev->BlockMemoryCost(50, 100), 2);  // nothing 50 wide: widest (256, 40), 2 x 1
  EXPECT_EQ(dev->BlockMemoryCost(20, 512), 1);  // (512, 20)
  EXPECT_EQ(dev->BlockMemoryCost(8, 4096), 4);  // narrowest wide enough: (1024, 10)
  EXPECT_EQ(dev->BlockMemoryCost(100, 1000), 12); // widest: 3 x 4

  // Memory kinds other than ordinary block memory never count.
  Device* withOthers = deviceWith({makeQuantaType("LOGRAM", 640, {{32, 20}}),
                                   makeQuantaType("Grandram", 1048576, {{16384, 64}}),
                                   makeQuantaType("B144K", 147456, {{2048, 72}}), mediumType()},
                                  -1, 3, -1);
  EXPECT_EQ(withOthers->BlockMemoryCost(16, 32), 1);  // (512, 20), not the LOGRAM mode
  EXPECT_EQ(withOthers->BlockMemoryCost(64, 256), 2); // widest ordinary mode is 40 wide
}

TEST_F(MemoryQuantaTest, BlockMemoryCostAmongModesOfEqualWidth) {
  // Three modes 40 wide: deeper modes replace a choice that is too shallow,
  // shallower ones a choice that is deeper than needed while still deep enough.
  Device* dev =
      deviceWith({makeQuantaType("M", 40960, {{256, 40}, {1024, 40}, {512, 40}})}, -1, 0, -1);
  EXPECT_EQ(dev->BlockMemoryCost(40, 300), 1);  // (512, 40)
  EXPECT_EQ(dev->BlockMemoryCost(40, 2000), 2); // (1024, 40)
  EXPECT_EQ(dev->BlockMemoryCost(40, 100), 1);  // (256, 40)
  // A shallower mode that is not deep enough never replaces a deeper choice.
  Device* exact = deviceWith({makeQuantaType("M", 40960, {{512, 40}, {1024, 40}, {256, 40}})}, -1, 0, -1);
  EXPECT_EQ(exact->BlockMemoryCost(40, 600), 1); // (1024, 40), not the 512 before it
}

TEST_F(MemoryQuantaTest, BlockMemoryCostWithoutBlockMemory) {
  EXPECT_EQ(deviceWith({}, -1, -1, -1)->BlockMemoryCost(16, 64), -1);
  EXPECT_EQ(deviceWith({makeQuantaType("LOGRAM", 640, {{32, 20}})}, -1, -1, -1)->BlockMemoryCost(16, 64),
            -1);
  // Modes without words or bits cannot divide the request.
  EXPECT_EQ(deviceWith({makeQuantaType("M", 0, {{0, 20}, {64, 0}})}, -1, -1, -1)->BlockMemoryCost(16, 64),
            -1);
  EXPECT_EQ(deviceWith({makeQuantaType("M", 1280, {{0, 20}, {64, 20}})}, -1, -1, -1)
                ->BlockMemoryCost(16, 128),
            2);
}

// ---------------------------------------------------------------------------
// Delay lines
// ---------------------------------------------------------------------------

class DelayMemoryTest : public MemoryQuantaTest {
protected:
  // A logic-array memory and a block memory, both meeting timing at 250 MHz.
  static Device* logramAndBlock(int logramThreshold, int blockThreshold,
                                const std::string& logicName = "LOGRAM") {
    MemoryType logic = makeQuantaType(logicName, 640, {{32, 20}, {64, 10}}, logramThreshold);
    DeviceTestAccess::lut4Cost(logic) = 10;
    DeviceTestAccess::hasOutputRegisters(logic) = false;
    logic.SetUnregisterOutputsThreshold(400.0);
    MemoryType block = makeQuantaType("BR20", 20480, {{512, 40}, {1024, 20}, {2048, 10}}, blockThreshold);
    return deviceWith({logic, block}, 0, 1, -1);
  }
};

TEST_F(DelayMemoryTest, ShortDelaysStayInRegisters) {
  Device* dev = logramAndBlock(0, 0);
  for (unsigned depth : {0u, 1u, 2u}) {
    EXPECT_FALSE(dev->getMemoryForDelay(16, depth, false).IsValid()) << depth;
    EXPECT_TRUE(dev->DelayWillUseRegisters(16, static_cast<int>(depth), false)) << depth;
    EXPECT_FALSE(dev->DelayWillUseLOGRAM(16, static_cast<int>(depth), false)) << depth;
  }
  EXPECT_TRUE(dev->DelayWillUseRegisters(16, -5, true));
  EXPECT_FALSE(dev->DelayWillUseRegisters(16, 3, false));
}

TEST_F(DelayMemoryTest, LastCandidateThatMeetsItsThresholdWins) {
  // Both meet their thresholds: the later one, block memory.
  Device* both = logramAndBlock(0, 0);
  const Memory block = both->getMemoryForDelay(16, 100, false);
  ASSERT_TRUE(block.IsValid());
  EXPECT_EQ(block.GetName(), "BR20");
  EXPECT_EQ(block.GetLatency(), 2u);
  EXPECT_EQ(block.GetMode(), device::DONT_CARE);
  EXPECT_EQ(block.GetDelayLatency(false), 100u);
  EXPECT_FALSE(both->DelayWillUseLOGRAM(16, 100, false));
  EXPECT_FALSE(both->DelayWillUseRegisters(16, 100, false));

  // 16 x 99 bits fill a block of 20480 bits far below 4000 per block: LOGRAM.
  Device* logramWins = logramAndBlock(0, 4000);
  const Memory logram = logramWins->getMemoryForDelay(16, 100, false);
  EXPECT_EQ(logram.GetName(), "LOGRAM");
  EXPECT_EQ(logram.GetLatency(), 1u);
  EXPECT_EQ(logram.GetDelayLatency(false), 100u);
  EXPECT_TRUE(logramWins->DelayWillUseLOGRAM(16, 100, false));
  // A longer delay fills the block memory enough.
  EXPECT_FALSE(logramWins->DelayWillUseLOGRAM(16, 400, false));
  EXPECT_EQ(logramWins->getMemoryForDelay(16, 400, false).GetName(), "BR20");

  // Neither meets its threshold: registers.
  Device* neither = logramAndBlock(100000, 100000);
  EXPECT_FALSE(neither->getMemoryForDelay(16, 100, false).IsValid());
  EXPECT_TRUE(neither->DelayWillUseRegisters(16, 100, false));
  EXPECT_FALSE(neither->DelayWillUseLOGRAM(16, 100, false));
}

TEST_F(DelayMemoryTest, TypesThatMissTimingAreNeverUsed) {
  Device* dev = logramAndBlock(0, 0);
  DeviceTestAccess::data(*dev).m_memoryTypes[1].SetSimpleDualPortFMax(200.0);
  EXPECT_EQ(dev->getMemoryForDelay(16, 100, false).GetName(), "LOGRAM");
  EXPECT_EQ(dev->getMemoryForDelay(16, 100, true).GetName(), "LOGRAM"); // the flag changes nothing
  DeviceTestAccess::data(*dev).m_memoryTypes[0].SetSimpleDualPortFMax(200.0);
  EXPECT_TRUE(dev->DelayWillUseRegisters(16, 100, false));
}

TEST_F(DelayMemoryTest, LogicMemoryUnderAnotherNameIsNotLOGRAM) {
  Device* dev = logramAndBlock(0, 4000, "LARAM");
  const Memory chosen = dev->getMemoryForDelay(16, 100, false);
  ASSERT_TRUE(chosen.IsValid());
  ASSERT_TRUE(chosen.GetMemoryType()->IsLUTRAM());
  EXPECT_FALSE(dev->DelayWillUseLOGRAM(16, 100, false));
  EXPECT_FALSE(dev->DelayWillUseRegisters(16, 100, false));
}

} // namespace
