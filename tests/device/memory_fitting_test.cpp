// Memory selection and fitting: configurations of one memory type, the memory
// types of a device that fit, and the choice of one memory.

#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "device/device.h"
#include "device/device_private.h"
#include "device/memory_fitting.h"
#include "device_test_access.h"
#include "recording_handler.h"
#include "util/feature_map.h"

using device::DONT_CARE;
using device::Device;
using device::DevicePrivate;
using device::DeviceTestAccess;
using device::Memory;
using device::MemoryType;
using device::OLD_DATA;
using testing::ElementsAre;

namespace {

using Shape = std::pair<unsigned, unsigned>; // (depth, width)

// A memory type with the given mix groups of (depth, width) shapes.
MemoryType makeType(const std::string& name, unsigned size,
                    const std::vector<std::vector<Shape>>& groups) {
  MemoryType type(name, size);
  for (const auto& group : groups) {
    type.AddNewMixGroup();
    for (const auto& [depth, width] : group)
      type.AddDimensions(depth, width);
  }
  return type;
}

std::vector<unsigned> latenciesOf(const Memory& memory) {
  return DeviceTestAccess::latencies(memory);
}

void expectPort(const Memory::PortSize& port, unsigned width, unsigned depth, unsigned modeWidth,
                unsigned modeDepth) {
  EXPECT_EQ(port.width, width);
  EXPECT_EQ(port.depth, depth);
  EXPECT_EQ(port.modeWidth, modeWidth);
  EXPECT_EQ(port.modeDepth, modeDepth);
}

class MemoryFittingTest : public testing::Test {
protected:
  void SetUp() override { util::ClearFeatures(); }
  void TearDown() override {
    device::deviceFactory.ClearDevices();
    util::ClearFeatures();
  }

  // A device with the given memory types at a clock.
  static Device* deviceWith(std::vector<MemoryType> types, double clock = 250.0) {
    Device* dev = DeviceTestAccess::createDevice();
    DeviceTestAccess::data(*dev).m_memoryTypes = std::move(types);
    dev->SetSystemSettings(clock, 0.0, -1, -1, -1);
    return dev;
  }
};

// ---------------------------------------------------------------------------
// One memory type, ports of equal width
// ---------------------------------------------------------------------------

TEST_F(MemoryFittingTest, SideBySideUnlessDepthSplitting) {
  const MemoryType type = makeType("BR20", 20480, {{{512, 40}, {1024, 10}}});

  // Only (1024, 10) is deep enough: four blocks side by side.
  const Memory wide = type.GetMemory(false, 40, 1024, 250.0);
  ASSERT_TRUE(wide.IsValid());
  EXPECT_EQ(wide.GetNumParallel(), 4u);
  EXPECT_EQ(wide.GetNumDepth(), 1u);
  expectPort(wide.GetPortA(), 40, 1024, 10, 1024);
  expectPort(wide.GetPortB(), 40, 1024, 10, 1024);

  util::SetFeatureBoolean("DepthSplitMemories", false);
  EXPECT_EQ(type.GetMemory(false, 40, 1024, 250.0).GetNumParallel(), 4u);

  // Depth splitting stacks two of the wide shape instead.
  util::SetFeatureBoolean("DepthSplitMemories", true);
  const Memory stacked = type.GetMemory(false, 40, 1024, 250.0);
  EXPECT_EQ(stacked.GetNumParallel(), 1u);
  EXPECT_EQ(stacked.GetNumDepth(), 2u);
  expectPort(stacked.GetPortA(), 40, 1024, 40, 512);
}

TEST_F(MemoryFittingTest, SideBySideTakesFewestBlocksThenNarrowerShape) {
  // Both shapes are deep enough for 200 words: 2 x (512, 40) beats 5 x (1024, 10).
  const MemoryType type = makeType("BR20", 20480, {{{512, 40}, {1024, 10}}});
  const Memory m = type.GetMemory(false, 45, 200, 250.0);
  EXPECT_EQ(m.GetNumParallel(), 2u);
  EXPECT_EQ(m.GetNumDepth(), 1u);
  expectPort(m.GetPortA(), 45, 200, 40, 512);

  // With one block either way the narrower shape wins, whatever the order.
  for (const auto& shapes : {std::vector<Shape>{{512, 32}, {512, 40}},
                             std::vector<Shape>{{512, 40}, {512, 32}}}) {
    const MemoryType t = makeType("T", 20480, {shapes});
    const Memory n = t.GetMemory(false, 30, 100, 250.0);
    EXPECT_EQ(n.GetNumBlocks(), 1u);
    EXPECT_EQ(n.GetPortA().modeWidth, 32u);
  }
  // Equally wide shapes: the later one.
  const MemoryType same = makeType("T", 32768, {{{512, 32}, {1024, 32}}});
  EXPECT_EQ(same.GetMemory(false, 30, 100, 250.0).GetPortA().modeDepth, 1024u);
}

TEST_F(MemoryFittingTest, StacksWhenNoShapeIsDeepEnough) {
  const MemoryType type = makeType("BR20", 20480, {{{512, 40}, {1024, 10}}});
  // 3000 words: 6 x (512, 40) or 3 x (1024, 10) in depth.
  const Memory m = type.GetMemory(false, 10, 3000, 250.0);
  EXPECT_EQ(m.GetNumParallel(), 1u);
  EXPECT_EQ(m.GetNumDepth(), 3u);
  expectPort(m.GetPortA(), 10, 3000, 10, 1024);

  // Equal block counts: fewer blocks in depth wins, whatever the order.
  util::SetFeatureBoolean("DepthSplitMemories", true);
  for (const auto& shapes : {std::vector<Shape>{{256, 16}, {512, 8}},
                             std::vector<Shape>{{512, 8}, {256, 16}}}) {
    const MemoryType t = makeType("T", 4096, {shapes});
    const Memory n = t.GetMemory(false, 16, 512, 250.0);
    EXPECT_EQ(n.GetNumParallel(), 2u);
    EXPECT_EQ(n.GetNumDepth(), 1u);
    EXPECT_EQ(n.GetPortA().modeDepth, 512u);
  }
  // Equal block counts and blocks in depth: the later shape.
  const MemoryType same = makeType("T", 12000, {{{512, 16}, {600, 20}}});
  const Memory later = same.GetMemory(false, 16, 512, 250.0);
  EXPECT_EQ(later.GetNumBlocks(), 1u);
  EXPECT_EQ(later.GetPortA().modeWidth, 20u);
}

TEST_F(MemoryFittingTest, DelayMemoryTakesFewestBlocksThenFewestInDepth) {
  for (const auto& shapes : {std::vector<Shape>{{256, 16}, {512, 8}},
                             std::vector<Shape>{{512, 8}, {256, 16}}}) {
    const MemoryType t = makeType("T", 4096, {shapes});
    const Memory m = t.GetDelayMemory(16, 512, 250.0);
    EXPECT_EQ(m.GetNumParallel(), 2u);
    EXPECT_EQ(m.GetNumDepth(), 1u);
    expectPort(m.GetPortA(), 16, 512, 8, 512);
    expectPort(m.GetPortB(), 16, 512, 8, 512);
    EXPECT_THAT(m.GetModes(), ElementsAre(DONT_CARE)); // never old data
  }
  // A delay line stacks even when side-by-side blocks would do, if that
  // needs fewer blocks.
  const MemoryType type = makeType("BR20", 20480, {{{512, 40}, {1024, 10}}});
  const Memory stacked = type.GetDelayMemory(40, 1024, 250.0);
  EXPECT_EQ(stacked.GetNumParallel(), 1u);
  EXPECT_EQ(stacked.GetNumDepth(), 2u);
  // Equal in both counts: the later shape.
  const MemoryType same = makeType("T", 12000, {{{512, 16}, {600, 20}}});
  EXPECT_EQ(same.GetDelayMemory(16, 300, 250.0).GetPortA().modeWidth, 20u);
  // The delay memory meets timing by the simple dual-port fmax.
  MemoryType slowTrueDual = makeType("T", 640, {{{32, 20}}});
  slowTrueDual.SetTrueDualPortFMax(100.0);
  DeviceTestAccess::writePortDataCanBeRead(slowTrueDual) = false;
  EXPECT_TRUE(slowTrueDual.GetDelayMemory(16, 32, 250.0).MeetsTiming());
}

TEST_F(MemoryFittingTest, FinishedConfigurationCarriesTheTypeValues) {
  MemoryType type = makeType("BR9", 9216, {{{256, 36}, {1024, 9}}});
  Memory m = type.GetMemory(false, 36, 512, 250.0);
  EXPECT_EQ(m.GetName(), "BR9");
  EXPECT_EQ(m.GetMemoryType(), &type);
  EXPECT_EQ(m.GetNumberOfMemoryBitsMadeUnavailable(), 9216u * m.GetNumBlocks());
  EXPECT_TRUE(m.MeetsTiming());
  EXPECT_THAT(m.GetModes(), ElementsAre(DONT_CARE, OLD_DATA));

  type.SetSupportsOldDataMode(false);
  EXPECT_THAT(type.GetMemory(false, 36, 512, 250.0).GetModes(), ElementsAre(DONT_CARE));

  // Timing: the fmax of the port configuration against the clock.
  type.SetSimpleDualPortFMax(300.0);
  type.SetTrueDualPortFMax(200.0);
  EXPECT_TRUE(type.GetMemory(false, 36, 512, 300.0).MeetsTiming());
  EXPECT_FALSE(type.GetMemory(false, 36, 512, 300.5).MeetsTiming());
  EXPECT_TRUE(type.GetMemory(true, 36, 512, 200.0).MeetsTiming());
  EXPECT_FALSE(type.GetMemory(true, 36, 512, 250.0).MeetsTiming());
  DeviceTestAccess::writePortDataCanBeRead(type) = false;
  EXPECT_FALSE(type.GetMemory(true, 36, 512, 100.0).MeetsTiming());

  // A type without shapes has no configuration.
  const MemoryType empty("EMPTY", 1024);
  EXPECT_FALSE(empty.GetMemory(false, 8, 16, 250.0).IsValid());
  EXPECT_FALSE(empty.GetMemory(false, 8, 16, 16, 250.0).IsValid());
  EXPECT_FALSE(empty.GetDelayMemory(8, 16, 250.0).IsValid());
}

TEST_F(MemoryFittingTest, LatenciesFollowOutputRegistersAndUnregisterThreshold) {
  struct Case {
    bool outputRegisters;
    double unregisterThreshold; // negative: none
    double clock;
    std::vector<unsigned> expected;
  };
  const Case cases[] = {
      {true, 300.0, 250.0, {2, 1}},
      {true, 300.0, 300.0, {2, 1}}, // the threshold itself still allows it
      {true, 300.0, 350.0, {2}},
      {false, 300.0, 250.0, {1, 2}},
      {false, 300.0, 350.0, {2}},
      {false, -1.0, 100.0, {2}},
      {true, -1.0, 100.0, {2}},
  };
  for (const Case& c : cases) {
    MemoryType type = makeType("T", 640, {{{64, 10}, {32, 20}}});
    DeviceTestAccess::hasOutputRegisters(type) = c.outputRegisters;
    if (c.unregisterThreshold >= 0.0)
      type.SetUnregisterOutputsThreshold(c.unregisterThreshold);
    SCOPED_TRACE(testing::Message() << "registers " << c.outputRegisters << " threshold "
                                    << c.unregisterThreshold << " clock " << c.clock);
    EXPECT_EQ(latenciesOf(type.GetMemory(false, 20, 32, c.clock)), c.expected);
    EXPECT_EQ(latenciesOf(type.GetMemory(false, 10, 20, 64, c.clock)), c.expected);
    EXPECT_EQ(latenciesOf(type.GetDelayMemory(20, 32, c.clock)), c.expected);
  }
}

// ---------------------------------------------------------------------------
// One memory type, ports of different widths
// ---------------------------------------------------------------------------

TEST_F(MemoryFittingTest, MixedWidthsUseShapesInTheRatioOfThePorts) {
  const MemoryType type = makeType("M8K", 8192, {{{1024, 8}, {512, 16}}});

  // Port A of 8 bits holds the 8192 bits of port B in 1024 words.
  const Memory one = type.GetMemory(false, 8, 16, 512, 250.0);
  ASSERT_TRUE(one.IsValid());
  EXPECT_EQ(one.GetNumBlocks(), 1u);
  expectPort(one.GetPortA(), 8, 1024, 8, 1024);
  expectPort(one.GetPortB(), 16, 512, 16, 512);

  // Port A wider than port B: A uses the 16-bit shape twice, B the 8-bit one.
  const Memory wideA = type.GetMemory(false, 32, 16, 512, 250.0);
  EXPECT_EQ(wideA.GetNumParallel(), 2u);
  EXPECT_EQ(wideA.GetNumDepth(), 1u);
  expectPort(wideA.GetPortA(), 32, 256, 16, 512);
  expectPort(wideA.GetPortB(), 16, 512, 8, 1024);

  // Too deep for one block: four in depth.
  const Memory deep = type.GetMemory(false, 8, 16, 2048, 250.0);
  EXPECT_EQ(deep.GetNumParallel(), 1u);
  EXPECT_EQ(deep.GetNumDepth(), 4u);
  expectPort(deep.GetPortA(), 8, 4096, 8, 1024);
  expectPort(deep.GetPortB(), 16, 2048, 16, 512);

  // Equal blocks in depth: the later pair with no more blocks side by side.
  const MemoryType twoGroups = makeType("G", 4096, {{{1024, 4}, {512, 8}}, {{1024, 8}, {512, 16}}});
  const Memory later = twoGroups.GetMemory(false, 8, 16, 2048, 250.0);
  EXPECT_EQ(later.GetNumParallel(), 1u);
  EXPECT_EQ(later.GetNumDepth(), 4u);
  expectPort(later.GetPortA(), 8, 4096, 8, 1024);

  // No pair has the ratio 8 : 24.
  EXPECT_FALSE(type.GetMemory(false, 8, 24, 512, 250.0).IsValid());
  // Shapes of different groups are never paired.
  const MemoryType split = makeType("S", 8192, {{{1024, 8}}, {{512, 16}}});
  EXPECT_FALSE(split.GetMemory(false, 8, 16, 512, 250.0).IsValid());
}

TEST_F(MemoryFittingTest, MixedWidthsWhoseBitsDoNotDivideAreARestriction) {
  const MemoryType type = makeType("M8K", 8192, {{{1024, 8}, {512, 16}}});
  device_test::ScopedRecordingHandler handler;
  // 2 x 5 = 10 bits is no whole number of 3-bit words.
  const Memory m = type.GetMemory(false, 3, 2, 5, 250.0);
  EXPECT_THAT(handler.expressions(), ElementsAre("widthB * depthB % widthA == 0"));
  // It goes on with port A's depth rounded down (3 words).
  EXPECT_EQ(m.GetPortA().depth, 3u);
}

// ---------------------------------------------------------------------------
// Memory types of a device that fit
// ---------------------------------------------------------------------------

TEST_F(MemoryFittingTest, FindMemoriesThatFitFiltersByPortsDepthAndTiming) {
  MemoryType unreadable = makeType("UNREADABLE", 640, {{{64, 10}}});
  DeviceTestAccess::writePortDataCanBeRead(unreadable) = false;
  MemoryType slow = makeType("SLOW", 20480, {{{2048, 10}}});
  slow.SetSimpleDualPortFMax(200.0);
  slow.SetTrueDualPortFMax(200.0);
  MemoryType shallow = makeType("SHALLOW", 640, {{{32, 20}}});
  MemoryType big = makeType("BIG", 20480, {{{1024, 20}}});
  Device* dev = deviceWith({unreadable, slow, shallow, big});

  auto names = [](const std::vector<Memory>& mems) {
    std::vector<std::string> result;
    for (const Memory& m : mems)
      result.push_back(m.GetName());
    return result;
  };
  // 64 words: SHALLOW needs 2 blocks in depth.
  EXPECT_THAT(names(DeviceTestAccess::findMemoriesThatFit(*dev, false, 8, 8, 64, 1, false)),
              ElementsAre("UNREADABLE", "BIG"));
  EXPECT_THAT(names(DeviceTestAccess::findMemoriesThatFit(*dev, false, 8, 8, 64, 2, false)),
              ElementsAre("UNREADABLE", "SHALLOW", "BIG"));
  EXPECT_THAT(names(DeviceTestAccess::findMemoriesThatFit(*dev, false, 8, 8, 64, 2, true)),
              ElementsAre("UNREADABLE", "SLOW", "SHALLOW", "BIG"));
  // True dual port leaves out a type whose write-port data cannot be read,
  // even when timing is ignored.
  EXPECT_THAT(names(DeviceTestAccess::findMemoriesThatFit(*dev, true, 8, 8, 64, 2, true)),
              ElementsAre("SLOW", "SHALLOW", "BIG"));
  // Mixed widths use the mixed-width block depth; the single-shape types
  // cannot pair two widths.
  MemoryType mixed = makeType("MIXED", 8192, {{{1024, 8}, {512, 16}}});
  Device* mixedDev = deviceWith({big, mixed});
  EXPECT_THAT(names(DeviceTestAccess::findMemoriesThatFit(*mixedDev, false, 8, 16, 512, 1, false)),
              ElementsAre("MIXED"));
  EXPECT_THAT(names(DeviceTestAccess::findMemoriesThatFit(*mixedDev, false, 8, 16, 2048, 1, false)),
              ElementsAre());
  EXPECT_THAT(names(DeviceTestAccess::findMemoriesThatFit(*mixedDev, false, 8, 16, 2048, 4, false)),
              ElementsAre("MIXED"));
}

TEST_F(MemoryFittingTest, DelayMemoriesUseTheOutputRegisterForOneCycle) {
  MemoryType registered = makeType("REG", 20480, {{{1024, 20}}});
  MemoryType unregistered = makeType("UNREG", 640, {{{32, 20}}});
  DeviceTestAccess::hasOutputRegisters(unregistered) = false;
  unregistered.SetUnregisterOutputsThreshold(400.0);
  Device* dev = deviceWith({registered, unregistered});

  const auto mems = DeviceTestAccess::findDelayMemoriesThatFit(*dev, 16, 100, false);
  ASSERT_EQ(mems.size(), 2u);
  EXPECT_EQ(mems[0].GetName(), "REG");
  EXPECT_EQ(mems[0].GetLatency(), 2u);
  EXPECT_EQ(mems[0].GetPortA().depth, 99u);
  EXPECT_EQ(mems[0].GetDelayLatency(false), 100u);
  EXPECT_THAT(mems[0].GetModes(), ElementsAre(DONT_CARE));
  EXPECT_EQ(mems[1].GetName(), "UNREG");
  EXPECT_EQ(mems[1].GetLatency(), 1u);
  EXPECT_EQ(mems[1].GetPortA().depth, 100u);
  EXPECT_EQ(mems[1].GetNumDepth(), 4u);
  EXPECT_EQ(mems[1].GetDelayLatency(false), 100u);

  // A delay of 2 leaves a latency-2 memory a single word: it is dropped.
  const auto two = DeviceTestAccess::findDelayMemoriesThatFit(*dev, 16, 2, false);
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0].GetName(), "UNREG");

  // Above the unregister threshold the type needs its output register.
  dev->SetSystemSettings(450.0, 0.0, -1, -1, -1);
  const auto fast = DeviceTestAccess::findDelayMemoriesThatFit(*dev, 16, 100, false);
  ASSERT_EQ(fast.size(), 2u);
  EXPECT_EQ(fast[1].GetLatency(), 2u);
  EXPECT_EQ(fast[1].GetPortA().depth, 99u);

  // Timing is checked unless ignored.
  DeviceTestAccess::data(*dev).m_memoryTypes[0].SetSimpleDualPortFMax(300.0);
  EXPECT_EQ(DeviceTestAccess::findDelayMemoriesThatFit(*dev, 16, 100, false).size(), 1u);
  EXPECT_EQ(DeviceTestAccess::findDelayMemoriesThatFit(*dev, 16, 100, true).size(), 2u);
}

TEST_F(MemoryFittingTest, DelayTypeWithoutShapesIsReported) {
  Device* dev = deviceWith({MemoryType("EMPTY", 1024)});
  device_test::ScopedRecordingHandler handler;
  const auto mems = DeviceTestAccess::findDelayMemoriesThatFit(*dev, 16, 100, false);
  EXPECT_THAT(handler.expressions(),
              ElementsAre("std::find(mem.latencies.begin(), mem.latencies.end(), 2u) != "
                          "mem.latencies.end()",
                          "mems.back().IsValid()"));
  // The invalid memory stays in the list with the expected latency.
  ASSERT_EQ(mems.size(), 1u);
  EXPECT_FALSE(mems[0].IsValid());
  EXPECT_THAT(latenciesOf(mems[0]), ElementsAre(2u));
}

// ---------------------------------------------------------------------------
// Latency selectors and comparisons
// ---------------------------------------------------------------------------

TEST(LatencySelectors, ChooseFromTheOfferedLatencies) {
  const std::vector<unsigned> oneTwo = {1, 2};
  const std::vector<unsigned> twoOne = {2, 1};
  const std::vector<unsigned> two = {2};
  const std::vector<unsigned> none;

  const device::FastestLatencySelector fastest(false);
  EXPECT_EQ(fastest(oneTwo), oneTwo.begin());
  EXPECT_EQ(fastest(twoOne), twoOne.begin());
  EXPECT_EQ(fastest(none), none.end());

  const device::FastestLatencySelector onlyTwo(true);
  EXPECT_EQ(onlyTwo(oneTwo), oneTwo.begin() + 1);
  EXPECT_EQ(onlyTwo(twoOne), twoOne.begin());
  const std::vector<unsigned> one = {1};
  EXPECT_EQ(onlyTwo(one), one.end());

  const device::SpecificLatencySelector specificOne(1);
  EXPECT_EQ(specificOne(twoOne), twoOne.begin() + 1);
  EXPECT_EQ(specificOne(two), two.end());
  EXPECT_EQ(specificOne(none), none.end());
}

TEST(MemoryComparisons, ThresholdFirstThenUtilisation) {
  MemoryType low = makeType("LOW", 1000, {{{100, 10}}});
  DeviceTestAccess::threshold(low) = 100;
  MemoryType high = makeType("HIGH", 1000, {{{100, 10}}});
  DeviceTestAccess::threshold(high) = 900;
  // 500 bits in one block of 1000: utilisation 0.5.
  const Memory lowHalf = DeviceTestAccess::makeMemory(&low, 1, 1, {10, 50, 10, 100}, {10, 50, 10, 100});
  const Memory highHalf = DeviceTestAccess::makeMemory(&high, 1, 1, {10, 50, 10, 100}, {10, 50, 10, 100});
  // 800 bits: utilisation 0.8, still below 900.
  const Memory highMore = DeviceTestAccess::makeMemory(&high, 1, 1, {10, 80, 10, 100}, {10, 80, 10, 100});
  ASSERT_TRUE(lowHalf.MeetsThreshold());
  ASSERT_FALSE(highHalf.MeetsThreshold());

  const device::MemoryComparison byUtilisation;
  EXPECT_TRUE(byUtilisation(highHalf, highMore));
  EXPECT_FALSE(byUtilisation(highMore, highHalf));
  EXPECT_FALSE(byUtilisation(lowHalf, highHalf)); // equal is not better

  const device::ThresholdedMemoryComparison thresholded;
  EXPECT_TRUE(thresholded(highMore, lowHalf));  // meets its threshold
  EXPECT_TRUE(thresholded(lowHalf, lowHalf));   // a candidate that meets always wins
  EXPECT_FALSE(thresholded(lowHalf, highMore)); // current meets, candidate not
  EXPECT_TRUE(thresholded(highHalf, highMore)); // neither: utilisation
  EXPECT_FALSE(thresholded(highMore, highHalf));
}

// ---------------------------------------------------------------------------
// Choice of one memory
// ---------------------------------------------------------------------------

TEST_F(MemoryFittingTest, LaterTypeWinsWhenBothMeetTheirThresholds) {
  Device* dev = deviceWith({makeType("A", 4096, {{{512, 8}}}), makeType("B", 8192, {{{1024, 8}}})});
  const Memory m = dev->GetMemory(false, 8, 8, 256, DONT_CARE, false, false);
  EXPECT_EQ(m.GetName(), "B");
  EXPECT_TRUE(m.AreParametersConfirmed());
}

TEST_F(MemoryFittingTest, WithoutThresholdsHigherUtilisationWinsAndTiesGoEarlier) {
  struct Case {
    unsigned sizeA;
    unsigned sizeB;
    int thresholdA;
    int thresholdB;
    const char* expected;
  };
  const Case cases[] = {
      {8192, 4096, 100000, 100000, "B"}, // B is fuller
      {4096, 8192, 100000, 100000, "A"},
      {4096, 4096, 100000, 100000, "A"}, // equal utilisation: the earlier
      {4096, 4096, -1, -1, "A"},         // a negative threshold is never met
      {4096, 8192, 0, 100000, "A"},      // only A meets its threshold
      {8192, 4096, 100000, 0, "B"},
  };
  for (const Case& c : cases) {
    MemoryType a = makeType("A", c.sizeA, {{{c.sizeA / 8, 8}}});
    MemoryType b = makeType("B", c.sizeB, {{{c.sizeB / 8, 8}}});
    DeviceTestAccess::threshold(a) = c.thresholdA;
    DeviceTestAccess::threshold(b) = c.thresholdB;
    Device* dev = deviceWith({a, b});
    EXPECT_EQ(dev->GetMemory(false, 8, 8, 256, DONT_CARE, false, false).GetName(), c.expected)
        << c.sizeA << " " << c.sizeB << " " << c.thresholdA << " " << c.thresholdB;
  }
}

TEST_F(MemoryFittingTest, DepthStitchLimitAndTheWideningSearches) {
  // STACK holds 1024 words only with 4 blocks in depth; ONE holds them in one
  // block but misses its threshold.
  MemoryType stack = makeType("STACK", 8192, {{{256, 32}}});
  MemoryType one = makeType("ONE", 65536, {{{2048, 32}}});
  DeviceTestAccess::threshold(one) = 100000;
  Device* dev = deviceWith({stack, one});

  EXPECT_EQ(dev->GetMemory(false, 8, 8, 1024, DONT_CARE, false, false).GetName(), "ONE");
  util::SetFeatureInteger("DepthStitchLimit", 4);
  const Memory stitched = dev->GetMemory(false, 8, 8, 1024, DONT_CARE, false, false);
  EXPECT_EQ(stitched.GetName(), "STACK");
  EXPECT_EQ(stitched.GetNumDepth(), 4u);
  util::SetFeatureInteger("DepthStitchLimit", 3);
  EXPECT_EQ(dev->GetMemory(false, 8, 8, 1024, DONT_CARE, false, false).GetName(), "ONE");

  // With stacking as the only way, the second search (no depth limit)
  // still finds it.
  util::ClearFeatures();
  Device* onlyStack = deviceWith({stack});
  const Memory second = onlyStack->GetMemory(false, 8, 8, 1024, DONT_CARE, false, false);
  EXPECT_EQ(second.GetName(), "STACK");
  EXPECT_EQ(second.GetNumDepth(), 4u);
  EXPECT_TRUE(second.MeetsTiming());

  // A type that misses the clock is found by the third search; a type that
  // meets it is preferred whenever it fits.
  MemoryType slow = makeType("SLOW", 8192, {{{1024, 8}}});
  slow.SetSimpleDualPortFMax(200.0);
  Device* onlySlow = deviceWith({slow});
  const Memory third = onlySlow->GetMemory(false, 8, 8, 1024, DONT_CARE, false, false);
  EXPECT_EQ(third.GetName(), "SLOW");
  EXPECT_FALSE(third.MeetsTiming());
  Device* both = deviceWith({stack, slow});
  EXPECT_EQ(both->GetMemory(false, 8, 8, 1024, DONT_CARE, false, false).GetName(), "STACK");
}

TEST_F(MemoryFittingTest, LatencyFlagsChooseTheLatency) {
  MemoryType fast = makeType("FAST", 640, {{{64, 10}, {32, 20}}});
  DeviceTestAccess::hasOutputRegisters(fast) = false;
  fast.SetUnregisterOutputsThreshold(400.0); // offers 1, 2 at 250 MHz
  Device* dev = deviceWith({fast});

  EXPECT_EQ(dev->GetMemory(false, 16, 16, 32, DONT_CARE, false, false).GetLatency(), 1u);
  EXPECT_EQ(dev->GetMemory(false, 16, 16, 32, DONT_CARE, true, false).GetLatency(), 2u);
  EXPECT_EQ(dev->GetMemory(false, 16, 16, 32, DONT_CARE, false, true).GetLatency(), 2u);
  EXPECT_EQ(dev->GetMemory(false, 16, 16, 32, DONT_CARE, true, true).GetLatency(), 2u);
  // Mixed widths choose the same way.
  const Memory mixed = dev->GetMemory(false, 10, 20, 32, DONT_CARE, false, false);
  ASSERT_TRUE(mixed.IsValid());
  expectPort(mixed.GetPortA(), 10, 64, 10, 64);
  EXPECT_EQ(mixed.GetLatency(), 1u);
  EXPECT_EQ(dev->GetMemory(false, 10, 20, 32, DONT_CARE, false, true).GetLatency(), 2u);
}

TEST_F(MemoryFittingTest, SelectorThatAcceptsNoLatencyDropsTheMemory) {
  MemoryType fast = makeType("FAST", 640, {{{32, 20}}});
  DeviceTestAccess::hasOutputRegisters(fast) = false;
  fast.SetUnregisterOutputsThreshold(400.0);
  MemoryType slow = makeType("REGISTERED", 640, {{{32, 20}}}); // offers only 2
  Device* dev = deviceWith({fast, slow});

  const device::ThresholdedMemoryComparison comparison;
  // Both meet their threshold, so the later would win; latency 1 leaves only FAST.
  const Memory m = DeviceTestAccess::getMemory(*dev, false, 16, 16, 32, DONT_CARE,
                                               device::SpecificLatencySelector(1), comparison);
  EXPECT_EQ(m.GetName(), "FAST");
  EXPECT_EQ(m.GetLatency(), 1u);

  Device* onlySlow = deviceWith({slow});
  device_test::ScopedRecordingHandler handler;
  const Memory none = DeviceTestAccess::getMemory(*onlySlow, false, 16, 16, 32, DONT_CARE,
                                                  device::SpecificLatencySelector(1), comparison);
  ASSERT_EQ(handler.reports.size(), 1u);
  EXPECT_EQ(handler.reports[0].expression, "!memsThatFit.empty()");
  EXPECT_EQ(handler.reports[0].message, "Unable to find memory with suitable latency");
  EXPECT_FALSE(none.IsValid());
}

TEST_F(MemoryFittingTest, RequestedModeIsOneTheChosenTypeOffers) {
  MemoryType oldData = makeType("OLD", 4096, {{{512, 8}}});
  MemoryType noOldData = makeType("NOOLD", 4096, {{{512, 8}}});
  noOldData.SetSupportsOldDataMode(false);
  Device* dev = deviceWith({oldData, noOldData});

  // Without a mode condition the later type would win.
  const Memory dontCare = dev->GetMemory(false, 8, 8, 256, DONT_CARE, false, false);
  EXPECT_EQ(dontCare.GetName(), "NOOLD");
  EXPECT_EQ(dontCare.GetMode(), DONT_CARE);
  const Memory old = dev->GetMemory(false, 8, 8, 256, OLD_DATA, false, false);
  EXPECT_EQ(old.GetName(), "OLD");
  EXPECT_EQ(old.GetMode(), OLD_DATA);
  EXPECT_TRUE(old.AreParametersConfirmed());

  // The search widens to find a type that offers the mode, here one that
  // misses the clock.
  MemoryType slowOld = makeType("SLOWOLD", 4096, {{{512, 8}}});
  slowOld.SetSimpleDualPortFMax(100.0);
  Device* widening = deviceWith({noOldData, slowOld});
  EXPECT_EQ(widening->GetMemory(false, 8, 8, 256, OLD_DATA, false, false).GetName(), "SLOWOLD");

  // No type offers it at all.
  Device* never = deviceWith({noOldData});
  device_test::ScopedRecordingHandler handler;
  const Memory none = never->GetMemory(false, 8, 8, 256, OLD_DATA, false, false);
  ASSERT_EQ(handler.reports.size(), 1u);
  EXPECT_EQ(handler.reports[0].expression, "!memsThatFit.empty()");
  EXPECT_EQ(handler.reports[0].message,
            "Unable to find memory with suitable read-during-write mode");
  EXPECT_FALSE(none.IsValid());
}

TEST_F(MemoryFittingTest, NoFittingMemoryIsARestriction) {
  Device* dev = deviceWith({});
  {
    device_test::ScopedRecordingHandler handler;
    const Memory m = dev->GetMemory(false, 8, 8, 256, DONT_CARE, false, false);
    ASSERT_EQ(handler.reports.size(), 1u);
    EXPECT_EQ(handler.reports[0].expression, "!memsThatFit.empty()");
    EXPECT_EQ(handler.reports[0].message, "Unable to find memory");
    EXPECT_FALSE(m.IsValid());
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(dev->GetMemory(false, 8, 8, 256, DONT_CARE, false, false), testing::ExitedWithCode(1),
              "Device restriction: '!memsThatFit.empty\\(\\)'. Unable to find memory in ");
}

TEST_F(MemoryFittingTest, MemWillUseLOGRAM) {
  MemoryType logram = makeType("LOGRAM", 640, {{{32, 20}}});
  DeviceTestAccess::lut4Cost(logram) = 10;
  DeviceTestAccess::threshold(logram) = 0;
  MemoryType block = makeType("BR20", 20480, {{{1024, 20}}});
  DeviceTestAccess::threshold(block) = 4000;
  Device* dev = deviceWith({logram, block});

  EXPECT_TRUE(dev->MemWillUseLOGRAM(16, 32));    // the block memory misses its threshold
  EXPECT_FALSE(dev->MemWillUseLOGRAM(16, 1024)); // block memory is full enough

  // A logic memory under another name is not LOGRAM.
  MemoryType laram = makeType("LARAM", 640, {{{32, 20}}});
  DeviceTestAccess::lut4Cost(laram) = 10;
  Device* named = deviceWith({laram, block});
  ASSERT_TRUE(named->GetMemory(false, 16, 16, 32, DONT_CARE, false, true).GetMemoryType()->IsLUTRAM());
  EXPECT_FALSE(named->MemWillUseLOGRAM(16, 32));
  // Without LOGRAM there is no search at all, so a device whose memories
  // fit nothing reports nothing.
  Device* noLogram = deviceWith({makeType("LARAM", 640, {})});
  device_test::ScopedRecordingHandler handler;
  EXPECT_FALSE(noLogram->MemWillUseLOGRAM(16, 32));
  EXPECT_TRUE(handler.reports.empty());
}

} // namespace
