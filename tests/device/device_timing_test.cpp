// Logic, routing and adder delay models and the shared routing coefficient.
// Fixture values are chosen as binary fractions so that the expected delays
// and sizes are exact.

#include <cmath>

#include <gtest/gtest.h>

#include "device/device.h"
#include "device/device_private.h"
#include "device_test_access.h"
#include "util/feature_map.h"

using device::Device;
using device::DevicePrivate;
using device::DeviceTestAccess;

namespace {

class DeviceTimingTest : public testing::Test {
protected:
  void SetUp() override { util::ClearFeatures(); }
  void TearDown() override {
    device::deviceFactory.ClearDevices();
    util::ClearFeatures();
  }

  // A device on the two-segment adder model: ripple line below width 16,
  // carry-chain line from 16 on; the carry-chain offset is the one the
  // reader derives, so that the lines meet at the boundary.
  static Device* twoSegmentDevice() {
    Device* dev = DeviceTestAccess::createDevice();
    DevicePrivate& d = DeviceTestAccess::data(*dev);
    d.m_routingDelay = 0.5;
    d.m_rippleGradient = 0.0625;
    d.m_rippleOffset = 0.25;
    d.m_carryChainGradient = 0.03125;
    d.m_rippleCarryChainBoundary = 16;
    d.m_carryChainOffset = (d.m_rippleGradient - d.m_carryChainGradient) * 16 + d.m_rippleOffset;
    dev->SetSystemSettings(250.0, 0.0, -1, -1, -1); // a 4 ns period
    return dev;
  }

  // A device on the LAB model (no boundary), with ternary-adder factors.
  static Device* labDevice(int labLength = 10) {
    Device* dev = DeviceTestAccess::createDevice();
    DevicePrivate& d = DeviceTestAccess::data(*dev);
    d.m_routingDelay = 0.5;
    d.m_sourceCellOutDelay = 0.125;
    d.m_chainStartDelay = 0.25;
    d.m_chainEndDelay = 0.125;
    d.m_perCellDelay = 0.0625;
    d.m_interLABDelay = 0.5;
    d.m_midLABDelay = 0.25;
    d.m_labLength = labLength;
    d.m_ternaryChainStart = 2.0;
    d.m_ternaryHalfLABSkip = 0.5;
    d.m_supportsTernaryAdder = true;
    dev->SetSystemSettings(250.0, 0.0, -1, -1, -1);
    return dev;
  }
};

// ---------------------------------------------------------------------------
// Logic and routing
// ---------------------------------------------------------------------------

TEST_F(DeviceTimingTest, LogicValuesAndTheirDefaults) {
  Device* plain = DeviceTestAccess::createDevice();
  EXPECT_EQ(plain->GetNumInputsToLUT(), -1);
  EXPECT_EQ(plain->GetLUTDelay(), 0.0);
  EXPECT_FALSE(plain->SupportsTernaryAdder());
  EXPECT_EQ(plain->getRoutingCoefficient(), 1.0);
  EXPECT_EQ(plain->GetRoutingDelay(), 0.0);

  Device* dev = DeviceTestAccess::createDevice();
  DevicePrivate& d = DeviceTestAccess::data(*dev);
  d.m_lutInputs = 6;
  d.m_lutDelay = 0.375;
  d.m_supportsTernaryAdder = true;
  EXPECT_EQ(dev->GetNumInputsToLUT(), 6);
  EXPECT_EQ(dev->GetLUTDelay(), 0.375);
  EXPECT_TRUE(dev->SupportsTernaryAdder());
}

TEST_F(DeviceTimingTest, HopDelaysScaleTheRoutingDelayByTheCoefficient) {
  Device* dev = DeviceTestAccess::createDevice();
  DevicePrivate& d = DeviceTestAccess::data(*dev);
  d.m_routingDelay = 0.5;
  d.m_dspInHops = 2;
  d.m_dspOutHops = 1;
  d.m_memInHops = 3;
  d.m_memOutHops = 4;
  d.m_logramHops = 5;
  dev->setRoutingCoefficient(1.5);

  struct Case {
    const char* what;
    double coefficient; // expected coefficient
    double unscaled;    // expected unscaled routing delay
  };
  auto check = [dev](const Case& c) {
    SCOPED_TRACE(c.what);
    const double hop = c.coefficient * c.unscaled;
    EXPECT_EQ(dev->getRoutingCoefficient(), c.coefficient);
    EXPECT_EQ(dev->GetUnscaledRoutingDelay(), c.unscaled);
    EXPECT_EQ(dev->GetRoutingDelay(), hop);
    EXPECT_EQ(dev->GetDSPInputDelay(), 2 * hop);
    EXPECT_EQ(dev->GetDSPOutputDelay(), 1 * hop);
    EXPECT_EQ(dev->GetMemInputDelay(), 3 * hop);
    EXPECT_EQ(dev->GetMemOutputDelay(), 4 * hop);
    EXPECT_EQ(dev->GetLOGRAMDelay(), 5 * hop);
  };

  check({"device values", 1.5, 0.5});
  util::SetFeatureDouble("RoutingDelayCoefficient", 2.0);
  check({"coefficient overridden", 2.0, 0.5});
  util::SetFeatureDouble("OverrideRoutingDelay", 0.25);
  check({"both overridden", 2.0, 0.25});
  util::ClearFeatures();
  util::SetFeatureDouble("OverrideRoutingDelay", 0.25);
  check({"routing delay overridden", 1.5, 0.25});

  // The feature setting overrides the coefficient without changing it.
  util::ClearFeatures();
  EXPECT_EQ(dev->getRoutingCoefficient(), 1.5);
}

TEST_F(DeviceTimingTest, RoutingCoefficientForWidthIsAnExactLookup) {
  Device* dev = DeviceTestAccess::createDevice();
  EXPECT_EQ(dev->getRoutingCoefficientForWidth(18), -1.0);
  DeviceTestAccess::data(*dev).m_routingCoefficientsByWidth = {{18, 0.75}, {27, 1.25}};
  EXPECT_EQ(dev->getRoutingCoefficientForWidth(18), 0.75);
  EXPECT_EQ(dev->getRoutingCoefficientForWidth(27), 1.25);
  EXPECT_EQ(dev->getRoutingCoefficientForWidth(20), -1.0); // no interpolation
  EXPECT_EQ(dev->getRoutingCoefficientForWidth(17), -1.0); // no nearest width
  EXPECT_EQ(dev->getRoutingCoefficientForWidth(28), -1.0);
}

TEST_F(DeviceTimingTest, MaxMuxSizeFollowsLogicKindAndClock) {
  struct Case {
    bool logicElements;
    double clock;
    double margin;
    int expected;
  };
  const Case cases[] = {
      {false, 200.0, 0.0, 16}, // exactly 200 MHz is not above it
      {false, 150.0, 50.0, 16},
      {false, 200.5, 0.0, 4},
      {false, 180.0, 30.0, 4}, // the margin counts
      {false, -1.0, 0.0, 16},  // no clock target
      {true, 100.0, 0.0, 4},   // logic elements always give 4
      {true, -1.0, 0.0, 4},
  };
  for (const Case& c : cases) {
    Device* dev = DeviceTestAccess::createDevice();
    DeviceTestAccess::data(*dev).m_logicIsLE = c.logicElements;
    dev->SetSystemSettings(c.clock, c.margin, -1, -1, -1);
    EXPECT_EQ(dev->GetMaxMuxSize(), c.expected)
        << "LE " << c.logicElements << " clock " << c.clock << " margin " << c.margin;
  }
}

TEST_F(DeviceTimingTest, HighSpeedAdderTreeNeedsFeatureAndThreshold) {
  Device* withThreshold = DeviceTestAccess::createDevice();
  DeviceTestAccess::data(*withThreshold).m_highSpeedAdderThreshold = 10.0;
  Device* zeroThreshold = DeviceTestAccess::createDevice();
  DeviceTestAccess::data(*zeroThreshold).m_highSpeedAdderThreshold = 0.0;
  Device* without = DeviceTestAccess::createDevice(); // threshold -1.0

  // Feature absent or off: never.
  EXPECT_FALSE(withThreshold->useHighSpeedAdderTree(100.0));
  util::SetFeatureBoolean("FIR_high_speed_adder_tree", false);
  EXPECT_FALSE(withThreshold->useHighSpeedAdderTree(100.0));

  util::SetFeatureBoolean("FIR_high_speed_adder_tree", true);
  EXPECT_TRUE(withThreshold->useHighSpeedAdderTree(10.5));
  EXPECT_FALSE(withThreshold->useHighSpeedAdderTree(10.0)); // must be greater
  EXPECT_TRUE(zeroThreshold->useHighSpeedAdderTree(0.25));
  EXPECT_FALSE(zeroThreshold->useHighSpeedAdderTree(0.0));
  EXPECT_FALSE(without->useHighSpeedAdderTree(1e9));
}

// ---------------------------------------------------------------------------
// Two-input adder models
// ---------------------------------------------------------------------------

TEST_F(DeviceTimingTest, TwoSegmentModelPutsNarrowAddersOnTheRippleLine) {
  Device* dev = twoSegmentDevice();
  struct Case {
    int width;
    double expected;
  };
  const Case cases[] = {
      {8, 8 * 0.0625 + 0.25 + 0.5},     // ripple line
      {15, 15 * 0.0625 + 0.25 + 0.5},   // last width below the boundary
      {16, 16 * 0.03125 + 0.75 + 0.5},  // carry-chain line from the boundary on
      {40, 40 * 0.03125 + 0.75 + 0.5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dev->getRequiredDelayForAdder(c.width), c.expected) << c.width;
  // The two lines meet at the boundary.
  EXPECT_EQ(16 * 0.0625 + 0.25 + 0.5, dev->getRequiredDelayForAdder(16));
}

TEST_F(DeviceTimingTest, TwoSegmentMaxSizeInvertsTheDelay) {
  Device* dev = twoSegmentDevice();
  struct Case {
    double used; // ns already spent of the 4 ns period
    int expected;
  };
  const Case cases[] = {
      {2.5, 12},  // ripple line: (1.5 - 0.25 - 0.5) / 0.0625
      {2.25, 16}, // reaches the boundary: carry-chain line gives 16
      {2.0, 24},  // carry-chain line: (2.0 - 0.75 - 0.5) / 0.03125
      {3.0, 6},   // ripple width 4 is raised to the least size
      {5.0, 6},   // negative available time
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dev->getMaxSizeForAdder(c.used), c.expected) << c.used;
    // The size found meets the time that is left.
    if (c.expected > 6) {
      EXPECT_LE(dev->getRequiredDelayForAdder(c.expected), 4.0 - c.used) << c.used;
    }
  }
  // A clock of 200 MHz plus a 50 MHz margin gives the same 4 ns period.
  dev->SetSystemSettings(200.0, 50.0, -1, -1, -1);
  EXPECT_EQ(dev->getMaxSizeForAdder(2.0), 24);
}

TEST_F(DeviceTimingTest, LABModelCountsLABCrossings) {
  Device* dev = labDevice();
  const double fixed = 0.5 + 0.125 + 0.25 + 0.125; // routing, source, chain start, chain end
  struct Case {
    int width;
    double expected;
  };
  const Case cases[] = {
      {4, fixed + 4 * 0.0625},                    // within one LAB half
      {5, 1 * 0.25 + fixed + 5 * 0.0625},         // one mid-LAB hop
      {25, 3 * 0.25 + 2 * 0.5 + fixed + 25 * 0.0625}, // ceil(5 / 2) mid, 2 inter
  };
  for (const Case& c : cases)
    EXPECT_EQ(dev->getRequiredDelayForAdder(c.width), c.expected) << c.width;

  // (3.0 - 1.0) / ((10 * 0.0625 + 0.5 + 0.25) / 10) = 14.5..., floored.
  EXPECT_EQ(dev->getMaxSizeForAdder(1.0), 14);
  EXPECT_EQ(dev->getMaxSizeForAdder(3.5), 6); // negative available time
}

TEST_F(DeviceTimingTest, BoundaryOfZeroOrLessSelectsTheLABModel) {
  for (int boundary : {0, -1}) {
    Device* dev = labDevice();
    DevicePrivate& d = DeviceTestAccess::data(*dev);
    d.m_rippleCarryChainBoundary = boundary;
    d.m_rippleGradient = 1.0; // would dominate if the ripple line were used
    d.m_rippleOffset = 1.0;
    EXPECT_EQ(dev->getRequiredDelayForAdder(4), 1.0 + 4 * 0.0625) << boundary;
  }
  // A boundary of 1 puts every width on the carry-chain line.
  Device* dev = twoSegmentDevice();
  DeviceTestAccess::data(*dev).m_rippleCarryChainBoundary = 1;
  EXPECT_EQ(dev->getRequiredDelayForAdder(1), 1 * 0.03125 + 0.75 + 0.5);
}

TEST_F(DeviceTimingTest, NoClockTargetMeansNoConstraint) {
  for (double clock : {-1.0, 0.0}) {
    for (Device* dev : {twoSegmentDevice(), labDevice()}) {
      dev->SetSystemSettings(clock, 0.0, -1, -1, -1);
      EXPECT_EQ(dev->getRequiredDelayForAdder(64), 0.0);
      EXPECT_EQ(dev->getRequiredDelayForTernaryAdder(64), 0.0);
      EXPECT_EQ(dev->getMaxSizeForAdder(0.0), 4096);
      EXPECT_EQ(dev->getMaxSizeForTernaryAdder(0.0), 4096);
      EXPECT_EQ(dev->getMaxSizeForAdder(100.0), 4096);
    }
  }
}

// ---------------------------------------------------------------------------
// Ternary adder models
// ---------------------------------------------------------------------------

TEST_F(DeviceTimingTest, TernaryModel) {
  Device* dev = labDevice();
  // fixed = 2 * 0.25 + (0.5 + 0.125) + 0.125 + w * 0.0625; inter 0.5 and mid
  // 0.25 are halved by the skip factor.
  EXPECT_EQ(dev->getRequiredDelayForTernaryAdder(25),
            2 * 0.25 + (0.5 + 0.125 + 0.125 + 25 * 0.0625) + 5 * 0.125 + 0.5);
  EXPECT_EQ(dev->getRequiredDelayForTernaryAdder(4), 0.5 + 0.625 + 0.125 + 4 * 0.0625);

  // n = ceil((4 - d - 1.25) * 10 / (0.125 + 0.625 + 0.25)): the ternary size
  // rounds up where the two-input size rounds down.
  EXPECT_EQ(dev->getMaxSizeForTernaryAdder(0.5), 23);  // 22.5 rounded up
  EXPECT_EQ(dev->getMaxSizeForTernaryAdder(0.75), 20); // exactly 20
  EXPECT_EQ(dev->getMaxSizeForTernaryAdder(3.0), 6);   // negative available time
}

TEST_F(DeviceTimingTest, OverrideRoutingDelayChangesOnlyTheTwoInputModels) {
  Device* lab = labDevice();
  Device* segments = twoSegmentDevice();
  const double ternaryDelay = lab->getRequiredDelayForTernaryAdder(25);
  const int ternarySize = lab->getMaxSizeForTernaryAdder(0.5);
  const double labDelay = lab->getRequiredDelayForAdder(25);
  const int labSize = lab->getMaxSizeForAdder(1.0);
  const double segmentDelay = segments->getRequiredDelayForAdder(40);
  const int segmentSize = segments->getMaxSizeForAdder(2.0);
  const double routing = lab->GetRoutingDelay();

  util::SetFeatureDouble("OverrideRoutingDelay", 0.75);
  EXPECT_EQ(lab->GetRoutingDelay(), 0.75);
  EXPECT_NE(lab->GetRoutingDelay(), routing);
  EXPECT_EQ(lab->getRequiredDelayForAdder(25), labDelay + 0.25);
  EXPECT_EQ(segments->getRequiredDelayForAdder(40), segmentDelay + 0.25);
  EXPECT_EQ(lab->getMaxSizeForAdder(1.0), 12);       // (3.0 - 1.25) / 0.1375
  EXPECT_LT(lab->getMaxSizeForAdder(1.0), labSize);
  EXPECT_EQ(segments->getMaxSizeForAdder(2.0), 16); // (2.0 - 0.75 - 0.75) / 0.03125
  EXPECT_LT(segments->getMaxSizeForAdder(2.0), segmentSize);
  EXPECT_EQ(lab->getRequiredDelayForTernaryAdder(25), ternaryDelay);
  EXPECT_EQ(lab->getMaxSizeForTernaryAdder(0.5), ternarySize);
}

TEST_F(DeviceTimingTest, RoutingCoefficientScalesNoAdderModel) {
  Device* lab = labDevice();
  Device* segments = twoSegmentDevice();
  const double labDelay = lab->getRequiredDelayForAdder(25);
  const double ternaryDelay = lab->getRequiredDelayForTernaryAdder(25);
  const double segmentDelay = segments->getRequiredDelayForAdder(40);
  lab->setRoutingCoefficient(3.0);
  segments->setRoutingCoefficient(3.0);
  util::SetFeatureDouble("RoutingDelayCoefficient", 4.0);
  EXPECT_EQ(lab->GetRoutingDelay(), 2.0);
  EXPECT_EQ(lab->getRequiredDelayForAdder(25), labDelay);
  EXPECT_EQ(lab->getRequiredDelayForTernaryAdder(25), ternaryDelay);
  EXPECT_EQ(segments->getRequiredDelayForAdder(40), segmentDelay);
}

// ---------------------------------------------------------------------------
// Degenerate timing data
// ---------------------------------------------------------------------------

TEST_F(DeviceTimingTest, MissingLABLengthIsOneUnboundedLAB) {
  Device* dev = labDevice(0);
  // No LAB crossings at all, whatever the width.
  const double required = dev->getRequiredDelayForAdder(25);
  EXPECT_TRUE(std::isfinite(required));
  EXPECT_EQ(required, 1.0 + 25 * 0.0625);
  EXPECT_EQ(dev->getRequiredDelayForTernaryAdder(25), 0.5 + 0.625 + 0.125 + 25 * 0.0625);
  // Only the per-cell delay limits the size: (3.0 - 1.0) / 0.0625.
  EXPECT_EQ(dev->getMaxSizeForAdder(1.0), 32);
  // (4 - 1.0 - 1.25) / 0.0625 = 28.
  EXPECT_EQ(dev->getMaxSizeForTernaryAdder(1.0), 28);
  EXPECT_EQ(dev->getMaxSizeForAdder(3.5), 6);
  EXPECT_EQ(dev->getMaxSizeForTernaryAdder(3.5), 6);
}

TEST_F(DeviceTimingTest, FlatTimingDataGivesDefinedSizes) {
  // A device whose delays do not grow with width: the models divide by zero.
  // Any width fits when time is left, none when it is not.
  Device* flat = DeviceTestAccess::createDevice(); // every delay 0.0, no LAB length
  flat->SetSystemSettings(250.0, 0.0, -1, -1, -1);
  EXPECT_EQ(flat->getMaxSizeForAdder(1.0), 4096);
  EXPECT_EQ(flat->getMaxSizeForTernaryAdder(1.0), 4096);
  EXPECT_EQ(flat->getMaxSizeForAdder(5.0), 6);
  EXPECT_EQ(flat->getMaxSizeForTernaryAdder(5.0), 6);
  EXPECT_EQ(flat->getMaxSizeForAdder(4.0), 6); // exactly no time left: 0 / 0
  EXPECT_EQ(flat->getMaxSizeForTernaryAdder(4.0), 6);

  Device* segments = twoSegmentDevice();
  DeviceTestAccess::data(*segments).m_rippleGradient = 0.0;
  DeviceTestAccess::data(*segments).m_carryChainGradient = 0.0;
  EXPECT_EQ(segments->getMaxSizeForAdder(1.0), 4096);
  EXPECT_EQ(segments->getMaxSizeForAdder(5.0), 6);
}

// ---------------------------------------------------------------------------
// Routing coefficient and its sharing
// ---------------------------------------------------------------------------

TEST_F(DeviceTimingTest, FixedCoefficientIgnoresPlainSetsUntilReset) {
  Device* dev = DeviceTestAccess::createDevice();
  dev->setRoutingCoefficient(1.25);
  EXPECT_EQ(dev->getRoutingCoefficient(), 1.25);
  dev->setFixedRoutingCoefficient(1.5);
  EXPECT_EQ(dev->getRoutingCoefficient(), 1.5);
  dev->setRoutingCoefficient(2.0);
  EXPECT_EQ(dev->getRoutingCoefficient(), 1.5);
  dev->setFixedRoutingCoefficient(1.75); // a fixed one may be fixed again
  EXPECT_EQ(dev->getRoutingCoefficient(), 1.75);
  dev->resetRoutingCoefficient();
  EXPECT_EQ(dev->getRoutingCoefficient(), 1.0);
  EXPECT_FALSE(DeviceTestAccess::data(*dev).m_sharedSettings->fixed);
  dev->setRoutingCoefficient(2.0);
  EXPECT_EQ(dev->getRoutingCoefficient(), 2.0);
}

TEST_F(DeviceTimingTest, SharingMergesTheCoefficients) {
  struct Side {
    double coefficient;
    bool fixed;
  };
  struct Case {
    Side self;
    Side other;
    double expected;
    bool expectedFixed;
  };
  const Case cases[] = {
      {{1.2, false}, {1.5, false}, 1.5, false}, // the larger unfixed one
      {{1.5, false}, {1.2, false}, 1.5, false},
      {{1.1, true}, {1.5, false}, 1.1, true}, // a fixed one beats any unfixed one
      {{1.5, false}, {1.1, true}, 1.1, true},
      {{1.3, true}, {1.7, true}, 1.7, true}, // the larger fixed one
      {{1.7, true}, {1.3, true}, 1.7, true},
  };
  for (const Case& c : cases) {
    Device* self = DeviceTestAccess::createDevice();
    Device* other = DeviceTestAccess::createDevice();
    auto apply = [](Device* dev, const Side& side) {
      if (side.fixed)
        dev->setFixedRoutingCoefficient(side.coefficient);
      else
        dev->setRoutingCoefficient(side.coefficient);
    };
    apply(self, c.self);
    apply(other, c.other);
    self->shareGlobalSettingsWith(*other);
    SCOPED_TRACE(testing::Message() << c.self.coefficient << "/" << c.self.fixed << " with "
                                    << c.other.coefficient << "/" << c.other.fixed);
    EXPECT_EQ(self->getRoutingCoefficient(), c.expected);
    EXPECT_EQ(other->getRoutingCoefficient(), c.expected);
    EXPECT_EQ(DeviceTestAccess::data(*self).m_sharedSettings->fixed, c.expectedFixed);
    EXPECT_EQ(DeviceTestAccess::data(*self).m_sharedSettings,
              DeviceTestAccess::data(*other).m_sharedSettings);
  }
}

TEST_F(DeviceTimingTest, SharingLinksOnlyTheOtherDeviceItself) {
  Device* self = DeviceTestAccess::createDevice();
  Device* selfCopy = DeviceTestAccess::copyDevice(*self);
  Device* other = DeviceTestAccess::createDevice();
  Device* otherCopy = DeviceTestAccess::copyDevice(*other);
  self->setRoutingCoefficient(1.25);
  other->setRoutingCoefficient(1.5);

  self->shareGlobalSettingsWith(*other);
  // The other device and everything that already shared this device's
  // settings see one coefficient from now on.
  for (Device* dev : {self, selfCopy, other})
    EXPECT_EQ(dev->getRoutingCoefficient(), 1.5);
  other->setRoutingCoefficient(2.0);
  for (Device* dev : {self, selfCopy, other})
    EXPECT_EQ(dev->getRoutingCoefficient(), 2.0);
  // The other device's old companions keep the old settings object.
  EXPECT_EQ(otherCopy->getRoutingCoefficient(), 1.5);
  otherCopy->setRoutingCoefficient(3.0);
  EXPECT_EQ(other->getRoutingCoefficient(), 2.0);

  // Sharing with a device that already shares the object changes nothing
  // but the merge.
  self->shareGlobalSettingsWith(*selfCopy);
  EXPECT_EQ(selfCopy->getRoutingCoefficient(), 2.0);
  EXPECT_EQ(DeviceTestAccess::data(*self).m_sharedSettings.use_count(), 3);
}

TEST_F(DeviceTimingTest, CopyWithLocalOverridesFollowsItsSourceCoefficient) {
  Device* dev = DeviceTestAccess::createDevice();
  Device* copy = dev->GetCopyWithLocalOverrides(25.0, -1, -1, -1);
  ASSERT_NE(copy, dev);
  dev->setFixedRoutingCoefficient(1.4);
  EXPECT_EQ(copy->getRoutingCoefficient(), 1.4);
  copy->setRoutingCoefficient(2.0); // fixed through the source
  EXPECT_EQ(dev->getRoutingCoefficient(), 1.4);
  copy->resetRoutingCoefficient();
  EXPECT_EQ(dev->getRoutingCoefficient(), 1.0);
}

} // namespace
