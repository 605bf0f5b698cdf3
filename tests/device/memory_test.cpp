#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "device/memory.h"
#include "device/memory_type.h"
#include "device_test_access.h"
#include "recording_handler.h"

using device::DeviceTestAccess;
using device::Memory;
using device::MemoryType;
using device_test::ScopedRecordingHandler;

namespace {

using Shape = std::pair<unsigned, unsigned>; // (depth, width)

// A memory type with one mix group per inner list.
MemoryType makeType(const std::vector<std::vector<Shape>>& groups, unsigned size = 20480,
                    const std::string& name = "BR20") {
  MemoryType type(name, size);
  for (const auto& group : groups) {
    type.AddNewMixGroup();
    for (const auto& [depth, width] : group)
      type.AddDimensions(depth, width);
  }
  return type;
}

Shape shapeOf(const MemoryType::Dimensions* d) {
  return d == nullptr ? Shape{0, 0} : Shape{d->depth, d->width};
}

// ---------------------------------------------------------------------------
// Memory types
// ---------------------------------------------------------------------------

TEST(MemoryType, DefaultsOfANewType) {
  const MemoryType type("BR9", 9216);
  EXPECT_EQ(type.GetName(), "BR9");
  EXPECT_TRUE(type.GetSupportsOldDataMode());
  EXPECT_TRUE(type.DoesMemoryHaveOutputRegisters());
  EXPECT_TRUE(type.SupportsInitFiles());
  EXPECT_TRUE(type.CanWritePortDataBeRead());
  EXPECT_FALSE(type.IsLUTRAM());
  EXPECT_EQ(type.LUT4Cost(), 0);
  EXPECT_EQ(type.GetSimpleDualPortFMax(), 9999.0);
  EXPECT_EQ(type.GetTrueDualPortFMax(), 9999.0);
  EXPECT_TRUE(type.GetMixableDimensionsLists().empty());
  EXPECT_FALSE(type.CanMemoryBeUnregistered(0.0)); // no unregister threshold yet
  EXPECT_TRUE(type.MeetsThreshold(0));             // minimum fill 0
}

TEST(MemoryType, SettersAndCopiesAreIndependent) {
  MemoryType type = makeType({{{512, 40}}});
  type.SetSupportsOldDataMode(false);
  type.SetSimpleDualPortFMax(450.0);
  type.SetTrueDualPortFMax(400.0);
  type.SetUnregisterOutputsThreshold(300.0);

  MemoryType copy(type);
  copy.AddDimensions(1024, 20);
  copy.SetSimpleDualPortFMax(100.0);

  EXPECT_FALSE(type.GetSupportsOldDataMode());
  EXPECT_EQ(type.GetSimpleDualPortFMax(), 450.0);
  EXPECT_EQ(type.GetTrueDualPortFMax(), 400.0);
  ASSERT_EQ(type.GetMixableDimensionsLists().size(), 1u);
  EXPECT_EQ(type.GetMixableDimensionsLists()[0].size(), 1u); // the copy's shape is its own
  EXPECT_EQ(copy.GetMixableDimensionsLists()[0].size(), 2u);
  EXPECT_EQ(copy.GetSimpleDualPortFMax(), 100.0);
}

TEST(MemoryType, UnregisterThresholdAndTiming) {
  MemoryType type("BR20", 20480);
  type.SetUnregisterOutputsThreshold(300.0);
  EXPECT_TRUE(type.CanMemoryBeUnregistered(300.0));
  EXPECT_TRUE(type.CanMemoryBeUnregistered(250.0));
  EXPECT_FALSE(type.CanMemoryBeUnregistered(300.5));

  type.SetSimpleDualPortFMax(500.0);
  type.SetTrueDualPortFMax(400.0);
  EXPECT_TRUE(type.MeetsTiming(false, 500.0));
  EXPECT_FALSE(type.MeetsTiming(false, 500.1));
  EXPECT_TRUE(type.MeetsTiming(true, 400.0));
  EXPECT_FALSE(type.MeetsTiming(true, 450.0));
  // A true dual-port use needs the write port's data to be readable.
  DeviceTestAccess::writePortDataCanBeRead(type) = false;
  EXPECT_FALSE(type.MeetsTiming(true, 10.0));
  EXPECT_TRUE(type.MeetsTiming(false, 10.0));
}

TEST(MemoryType, ThresholdAndLUTRAM) {
  MemoryType type("LARAM", 640);
  DeviceTestAccess::threshold(type) = 50;
  EXPECT_TRUE(type.MeetsThreshold(50));
  EXPECT_TRUE(type.MeetsThreshold(51));
  EXPECT_FALSE(type.MeetsThreshold(49));
  DeviceTestAccess::threshold(type) = -1;
  EXPECT_FALSE(type.MeetsThreshold(0xFFFFFFFFu)); // a negative threshold is never met

  DeviceTestAccess::lut4Cost(type) = 10;
  EXPECT_TRUE(type.IsLUTRAM());
  EXPECT_EQ(type.LUT4Cost(), 10);
}

TEST(MemoryType, WidestAndDeepestModes) {
  const MemoryType type = makeType({{{512, 40}, {1024, 20}, {2048, 10}}});
  EXPECT_EQ(shapeOf(type.GetWidestMode(10, 1000)), Shape(1024, 20));
  EXPECT_EQ(shapeOf(type.GetWidestMode(1, 0)), Shape(512, 40));
  EXPECT_EQ(shapeOf(type.GetWidestMode(41, 0)), Shape(0, 0)); // none wide enough
  EXPECT_EQ(type.GetWidestMode(1, 4096), nullptr);          // none deep enough
  EXPECT_EQ(shapeOf(type.GetDeepestMode(15, 0)), Shape(1024, 20));
  EXPECT_EQ(shapeOf(type.GetDeepestMode(1, 0)), Shape(2048, 10));
  EXPECT_EQ(shapeOf(type.GetDeepestMode(30, 600)), Shape(0, 0));
}

TEST(MemoryType, ModeSearchesCrossGroupsAndLaterShapeWinsTies) {
  // Two qualifying shapes of equal width (and of equal depth) in different
  // groups: the one added later wins, and the result points into the type.
  const MemoryType type = makeType({{{1024, 20}}, {{2048, 10}, {2048, 20}}});
  const MemoryType::Dimensions* widest = type.GetWidestMode(10, 1000);
  ASSERT_NE(widest, nullptr);
  EXPECT_EQ(widest, &type.GetMixableDimensionsLists()[1][1]);

  const MemoryType::Dimensions* deepest = type.GetDeepestMode(10, 0);
  ASSERT_NE(deepest, nullptr);
  EXPECT_EQ(deepest, &type.GetMixableDimensionsLists()[1][1]);
}

TEST(MemoryType, MinimumBlockDepthWithEqualWidths) {
  const MemoryType type = makeType({{{512, 40}, {1024, 20}, {2048, 10}}});
  EXPECT_EQ(type.GetMinimumBlockDepth(16, 3000), 2u);
  EXPECT_EQ(type.GetMinimumBlockDepth(9999, 2048), 1u); // the width does not enter
  EXPECT_EQ(type.GetMinimumBlockDepth(16, 2049), 2u);
  EXPECT_EQ(type.GetMinimumBlockDepth(16, 0), 0u);

  const MemoryType empty("EMPTY", 1024);
  EXPECT_EQ(empty.GetMinimumBlockDepth(16, 3000), 1073741824u);
}

TEST(MemoryType, MinimumBlockDepthWithMixedWidths) {
  const MemoryType type = makeType({{{1024, 8}, {512, 16}}});
  // Port A 8 x 1024 on (1024, 8), port B 16 x 512 on (512, 16): one block.
  EXPECT_EQ(type.GetMinimumBlockDepth(8, 16, 512), 1u);
  // Twice the bits need two blocks stacked.
  EXPECT_EQ(type.GetMinimumBlockDepth(8, 16, 1024), 2u);
  // Shapes of different groups are never combined.
  const MemoryType split = makeType({{{1024, 8}}, {{512, 16}}});
  EXPECT_EQ(split.GetMinimumBlockDepth(8, 16, 512), 1073741824u);
  // A width ratio that no pair of shapes has.
  EXPECT_EQ(type.GetMinimumBlockDepth(4, 16, 512), 1073741824u);
}

TEST(MemoryType, MixedWidthRestrictions) {
  ScopedRecordingHandler handler;
  const MemoryType type = makeType({{{1024, 8}, {512, 16}}});
  type.GetMinimumBlockDepth(8, 8, 512);
  // 3 x 5 = 15 bits is not a whole number of 2-bit words: depth A is rounded
  // down to 7 and the search goes on.
  const unsigned blocks = type.GetMinimumBlockDepth(2, 3, 5);
  EXPECT_THAT(handler.expressions(),
              testing::ElementsAre("widthA != widthB", "totalBits % widthA == 0"));
  EXPECT_EQ(blocks, 1073741824u); // no pair has the ratio 2:3
  EXPECT_EQ(handler.reports[1].file, "src/device/memory_type.cpp");
}

TEST(MemoryType, AddDimensionsNeedsAMixGroup) {
  ScopedRecordingHandler handler;
  MemoryType type("BR20", 20480);
  type.AddDimensions(512, 40);
  EXPECT_THAT(handler.expressions(), testing::ElementsAre("!mixableDimensionsList.empty()"));
  // Once the handler returns, the shape is kept in a group of its own.
  ASSERT_EQ(type.GetMixableDimensionsLists().size(), 1u);
  EXPECT_EQ(shapeOf(&type.GetMixableDimensionsLists()[0][0]), Shape(512, 40));
}

// ---------------------------------------------------------------------------
// Memories
// ---------------------------------------------------------------------------

TEST(Memory, UnknownMemoryIsNotValid) {
  const Memory unknown = Memory::GetUnknownMemory();
  EXPECT_FALSE(unknown.IsValid());
  EXPECT_FALSE(unknown.MeetsTiming());
  EXPECT_EQ(unknown.GetName(), "");
  EXPECT_EQ(unknown.GetMemoryType(), nullptr);
  EXPECT_FALSE(unknown.GetPortA().IsValid());
  EXPECT_FALSE(unknown.GetPortB().IsValid());
  EXPECT_EQ(unknown.GetPortA().width, 99999999u);
  EXPECT_EQ(unknown.GetPortB().modeDepth, 99999999u);
}

TEST(Memory, PortSizeIsValidOnlyWhenAllFourAreSet) {
  EXPECT_TRUE(Memory::PortSize(1, 2, 3, 4).IsValid());
  EXPECT_FALSE(Memory::PortSize(99999999u, 2, 3, 4).IsValid());
  EXPECT_FALSE(Memory::PortSize(1, 99999999u, 3, 4).IsValid());
  EXPECT_FALSE(Memory::PortSize(1, 2, 99999999u, 4).IsValid());
  EXPECT_FALSE(Memory::PortSize(1, 2, 3, 99999999u).IsValid());
}

TEST(Memory, CountsBitsAndUtilisation) {
  const MemoryType type = makeType({{{1024, 20}}});
  Memory memory = DeviceTestAccess::makeMemory(&type, 2, 3, {40, 3000, 20, 1024},
                                               {40, 3000, 20, 1024});
  EXPECT_TRUE(memory.IsValid());
  EXPECT_EQ(memory.GetName(), "BR20");
  EXPECT_EQ(memory.GetMemoryType(), &type);
  EXPECT_EQ(memory.GetNumParallel(), 2u);
  EXPECT_EQ(memory.GetNumDepth(), 3u);
  EXPECT_EQ(memory.GetNumBlocks(), 6u);
  EXPECT_EQ(memory.GetNumberOfMemoryBits(), 120000u);
  EXPECT_EQ(memory.GetNumberOfMemoryBitsMadeUnavailable(), 6u * 20480u);
  EXPECT_EQ(memory.GetNumberOfRealMemoryBits(), 120000u);
  EXPECT_DOUBLE_EQ(memory.GetUtilisation(), 120000.0 / (6.0 * 20480.0));
  EXPECT_TRUE(memory.SupportsInitFiles());
  EXPECT_TRUE(memory.MeetsTiming());
  DeviceTestAccess::meetsTiming(memory) = false;
  EXPECT_FALSE(memory.MeetsTiming());

  const Memory small =
      DeviceTestAccess::makeMemory(&type, 1, 1, {10, 100, 20, 1024}, {10, 100, 20, 1024});
  EXPECT_EQ(small.GetUtilisation(), 1000.0 / 20480.0);

  MemoryType lutram = makeType({{{32, 20}}}, 640, "LARAM");
  DeviceTestAccess::lut4Cost(lutram) = 10;
  DeviceTestAccess::supportsInitFile(lutram) = false;
  const Memory inLogic = DeviceTestAccess::makeMemory(&lutram, 1, 1, {16, 32, 20, 32}, {16, 32, 20, 32});
  EXPECT_EQ(inLogic.GetNumberOfMemoryBits(), 512u);
  EXPECT_EQ(inLogic.GetNumberOfRealMemoryBits(), 0u);
  EXPECT_FALSE(inLogic.SupportsInitFiles());
}

TEST(Memory, MeetsThreshold) {
  MemoryType type = makeType({{{512, 40}}});
  // 100 bits in 2 blocks: 50 per block.
  const Memory memory = DeviceTestAccess::makeMemory(&type, 2, 1, {10, 10, 40, 512}, {10, 10, 40, 512});
  DeviceTestAccess::threshold(type) = 50;
  EXPECT_TRUE(memory.MeetsThreshold());
  DeviceTestAccess::threshold(type) = 51;
  EXPECT_FALSE(memory.MeetsThreshold());
  // 101 bits in 2 blocks round up to 51 per block.
  const Memory odd = DeviceTestAccess::makeMemory(&type, 2, 1, {1, 101, 40, 512}, {1, 101, 40, 512});
  EXPECT_TRUE(odd.MeetsThreshold());
  DeviceTestAccess::threshold(type) = -1;
  EXPECT_FALSE(memory.MeetsThreshold());
  // No blocks meet every threshold, even a negative one.
  const Memory none = DeviceTestAccess::makeMemory(&type, 0, 1, {10, 10, 40, 512}, {10, 10, 40, 512});
  EXPECT_TRUE(none.MeetsThreshold());
  DeviceTestAccess::threshold(type) = 1000000;
  EXPECT_TRUE(none.MeetsThreshold());
}

TEST(Memory, ConfirmedParametersModeAndLatency) {
  const MemoryType type = makeType({{{512, 40}}});
  Memory memory = DeviceTestAccess::makeMemory(&type, 1, 1, {8, 16, 40, 512}, {8, 16, 40, 512},
                                               {1, 2}, {device::DONT_CARE, device::OLD_DATA});
  EXPECT_EQ(memory.GetModes().size(), 2u);
  {
    ScopedRecordingHandler handler;
    EXPECT_FALSE(memory.AreParametersConfirmed());
    EXPECT_TRUE(handler.reports.empty());
  }
  DeviceTestAccess::setLatency(memory, 2);
  DeviceTestAccess::modes(memory) = {device::OLD_DATA};
  EXPECT_TRUE(memory.AreParametersConfirmed());
  EXPECT_EQ(memory.GetLatency(), 2u);
  EXPECT_EQ(memory.GetMode(), device::OLD_DATA);

  ScopedRecordingHandler handler;
  DeviceTestAccess::latencies(memory).clear();
  EXPECT_FALSE(memory.AreParametersConfirmed());
  EXPECT_THAT(handler.expressions(),
              testing::ElementsAre("latencies.size() > 0 && modes.size() > 0"));
}

TEST(Memory, NumberOfLUT4s) {
  MemoryType lutram = makeType({{{64, 20}}}, 1280, "LARAM");
  DeviceTestAccess::lut4Cost(lutram) = 10;
  DeviceTestAccess::hasOutputRegisters(lutram) = false;
  // 2 x 1 blocks x 10, 16 output bits at latency 2, address bits 6 doubled.
  Memory memory = DeviceTestAccess::makeMemory(&lutram, 2, 1, {16, 64, 20, 64}, {16, 64, 20, 64}, {2});
  EXPECT_EQ(memory.GetNumberOfLUT4s(), 48u);
  // Latency 1: no output bits.
  DeviceTestAccess::setLatency(memory, 1);
  EXPECT_EQ(memory.GetNumberOfLUT4s(), 32u);
  // With output registers: no output bits and the address counted once.
  DeviceTestAccess::hasOutputRegisters(lutram) = true;
  DeviceTestAccess::setLatency(memory, 2);
  EXPECT_EQ(memory.GetNumberOfLUT4s(), 26u);
  // A block memory costs no LUT4s.
  DeviceTestAccess::lut4Cost(lutram) = 0;
  EXPECT_EQ(memory.GetNumberOfLUT4s(), 0u);
}

TEST(Memory, DelayLatency) {
  const MemoryType type = makeType({{{512, 40}}});
  Memory memory = DeviceTestAccess::makeMemory(&type, 1, 1, {8, 100, 40, 512}, {8, 100, 40, 512}, {2});
  EXPECT_EQ(memory.GetDelayLatency(false), 101u);
  EXPECT_EQ(memory.GetDelayLatency(true), 101u);
  DeviceTestAccess::setLatency(memory, 1);
  EXPECT_EQ(memory.GetDelayLatency(false), 100u);
}

TEST(Memory, BrokenUpMemoryKeepsOneRowOfBlocks) {
  const MemoryType type = makeType({{{1024, 32}, {2048, 16}}});
  const Memory memory =
      DeviceTestAccess::makeMemory(&type, 1, 3, {32, 3000, 32, 1024}, {16, 6000, 16, 2048});
  const Memory row = memory.brokenUpMemory();
  EXPECT_EQ(row.GetNumDepth(), 1u);
  EXPECT_EQ(row.GetNumParallel(), 1u);
  EXPECT_EQ(row.GetPortA().width, 32u);
  EXPECT_EQ(row.GetPortA().depth, 1024u);
  EXPECT_EQ(row.GetPortA().modeWidth, 32u);
  EXPECT_EQ(row.GetPortA().modeDepth, 1024u);
  EXPECT_EQ(row.GetPortB().width, 16u);
  EXPECT_EQ(row.GetPortB().depth, 2048u);
  EXPECT_EQ(row.GetName(), "BR20");
  // The source is unchanged, and a single row comes back as it is.
  EXPECT_EQ(memory.GetNumDepth(), 3u);
  EXPECT_EQ(memory.GetPortA().depth, 3000u);
  const Memory again = row.brokenUpMemory();
  EXPECT_EQ(again.GetPortA().depth, 1024u);
  EXPECT_EQ(again.GetPortB().depth, 2048u);
}

TEST(Memory, BrokenUpDelayMemTakesPortAOnBothPorts) {
  const MemoryType type = makeType({{{1024, 32}, {2048, 16}}});
  const Memory memory =
      DeviceTestAccess::makeMemory(&type, 2, 3, {40, 3000, 32, 1024}, {16, 6000, 16, 2048});
  const Memory row = memory.brokenUpDelayMem();
  EXPECT_EQ(row.GetNumDepth(), 1u);
  EXPECT_EQ(row.GetNumParallel(), 2u);
  for (const Memory::PortSize& port : {row.GetPortA(), row.GetPortB()}) {
    EXPECT_EQ(port.width, 40u);
    EXPECT_EQ(port.depth, 1024u);
    EXPECT_EQ(port.modeWidth, 32u);
    EXPECT_EQ(port.modeDepth, 1024u);
  }
  const Memory single =
      DeviceTestAccess::makeMemory(&type, 1, 1, {40, 300, 32, 1024}, {16, 600, 16, 2048});
  EXPECT_EQ(single.brokenUpDelayMem().GetPortB().width, 16u); // returned as it is
}

TEST(Memory, BreakingUpAnInvalidMemoryIsARestriction) {
  ScopedRecordingHandler handler;
  const Memory unknown = Memory::GetUnknownMemory();
  unknown.brokenUpMemory();
  unknown.brokenUpDelayMem();
  EXPECT_THAT(handler.expressions(), testing::ElementsAre("IsValid()", "IsValid()"));
  EXPECT_THAT(handler.reports[0].function, testing::HasSubstr("brokenUpMemory"));
  EXPECT_THAT(handler.reports[1].function, testing::HasSubstr("brokenUpDelayMem"));
}

} // namespace
