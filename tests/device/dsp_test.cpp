#include <algorithm>
#include <tuple>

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
using device::WandS;
using device_test::ScopedRecordingHandler;

namespace {

// ---------------------------------------------------------------------------
// Operand widths and signedness
// ---------------------------------------------------------------------------

TEST(WandS, ConstructionAndEquality) {
  const WandS none;
  EXPECT_EQ(none.width(), 0);
  EXPECT_FALSE(none.isSigned());
  EXPECT_EQ(WandS(65536 + 5, true).width(), 5); // the low 16 bits
  EXPECT_EQ(WandS(-3, false).width(), -3);
  EXPECT_TRUE(WandS(8, true) == WandS(8, true));
  EXPECT_FALSE(WandS(8, true) == WandS(8, false));
  EXPECT_TRUE(WandS(8, true) != WandS(9, true));
  EXPECT_FALSE(WandS(8, false) != WandS(8, false));
  WandS assigned;
  assigned = WandS(12, true);
  EXPECT_EQ(assigned, WandS(12, true));
}

TEST(WandS, FitsInto) {
  struct Case {
    WandS value, target;
    bool fits;
  };
  const Case cases[] = {
      {{8, false}, {9, true}, true},   {{8, false}, {8, true}, false},
      {{8, false}, {8, false}, true},  {{8, false}, {7, false}, false},
      {{8, true}, {8, true}, true},    {{8, true}, {9, true}, true},
      {{8, true}, {7, true}, false},   {{8, true}, {64, false}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.value.fitsInto(c.target), c.fits)
        << c.value.width() << (c.value.isSigned() ? "s" : "u") << " into " << c.target.width()
        << (c.target.isSigned() ? "s" : "u");
}

TEST(WandS, MaxAndMin) {
  EXPECT_EQ(device::maxWandS(WandS(8, false), WandS(8, true)), WandS(9, true));
  EXPECT_EQ(device::minWandS(WandS(8, false), WandS(8, true)), WandS(7, false));
  EXPECT_EQ(device::maxWandS(WandS(8, true), WandS(12, true)), WandS(12, true));
  EXPECT_EQ(device::minWandS(WandS(8, true), WandS(12, true)), WandS(8, true));
  EXPECT_EQ(device::maxWandS(WandS(8, false), WandS(12, false)), WandS(12, false));
  EXPECT_EQ(device::minWandS(WandS(8, false), WandS(12, false)), WandS(8, false));
  EXPECT_EQ(device::maxWandS(WandS(12, false), WandS(4, true)), WandS(13, true));
  EXPECT_EQ(device::minWandS(WandS(12, true), WandS(4, false)), WandS(4, false));
  // Every value of both operands fits the maximum.
  const WandS a(10, false), b(6, true);
  EXPECT_TRUE(a.fitsInto(device::maxWandS(a, b)));
  EXPECT_TRUE(b.fitsInto(device::maxWandS(a, b)));
  EXPECT_TRUE(device::minWandS(a, b).fitsInto(a));
  EXPECT_TRUE(device::minWandS(a, b).fitsInto(b));
}

// ---------------------------------------------------------------------------
// Precision modes
// ---------------------------------------------------------------------------

PrecisionMode mode(unsigned a, unsigned b, unsigned multAdd = 0, unsigned multsPerBlock = 1,
                   unsigned multAddsPerBlock = 0, unsigned chainBlocks = 0,
                   unsigned multsPerChainBlock = 0, double hybrid = 1.28) {
  return PrecisionMode(a, b, hybrid, multAdd, multsPerBlock, multAddsPerBlock, chainBlocks,
                       multsPerChainBlock);
}

TEST(PrecisionMode, FieldsAndHybridWidths) {
  const PrecisionMode pm(27, 18, 1.28, 2, 3, 4, 5, 6);
  EXPECT_EQ(pm.getWidthA(), 27u);
  EXPECT_EQ(pm.getWidthB(), 18u);
  EXPECT_EQ(pm.getMultAdd(), 2u);
  EXPECT_EQ(pm.getMultsPerBlock(), 3u);
  EXPECT_EQ(pm.getMultAddsPerBlock(), 4u);
  EXPECT_EQ(pm.getChainBlocksPerDSP(), 5u);
  EXPECT_EQ(pm.getMultsPerChainBlock(), 6u);
  EXPECT_EQ(pm.getHybridWidthA(), 34u); // 34.56 truncated
  EXPECT_EQ(pm.getHybridWidthB(), 23u); // 23.04 truncated
}

TEST(PrecisionMode, DefaultModifierWord) {
  struct Case {
    unsigned multAdd, multsPerBlock, flags;
  };
  const unsigned group0 = 0x15u;              // code 1 at 0, 2, 4
  const unsigned group6 = 0x15u << 6;         // 6, 8, 10
  const unsigned group12 = 0x15u << 12;       // 12, 14, 16
  const unsigned group18 = 0x15u << 18;       // 18, 20, 22
  const Case cases[] = {
      {0, 0, 0},
      {0, 1, group0},
      {1, 1, group0},
      {2, 1, group0 | group6 | group12},
      {3, 0, group6 | group12},
      {4, 1, group0 | group6 | group12 | group18},
      {8, 2, group0 | group6 | group12 | group18},
  };
  for (const Case& c : cases) {
    const PrecisionMode pm = mode(18, 18, c.multAdd, c.multsPerBlock);
    EXPECT_EQ(pm.getFlags(), c.flags) << c.multAdd << "/" << c.multsPerBlock;
  }
  const PrecisionMode pm = mode(18, 18, 2, 1);
  EXPECT_EQ(pm.getModifier(0, 4), 1u);
  EXPECT_EQ(pm.getModifier(6, 2), 1u);
  EXPECT_EQ(pm.getModifier(16, 0), 1u);
  EXPECT_EQ(pm.getModifier(18, 0), 0u);
  EXPECT_EQ(pm.getModifier(24, 0), 0u); // above the last group
}

TEST(PrecisionMode, SetFlagsAndModifierPositionWraps) {
  PrecisionMode pm = mode(18, 18);
  pm.setFlags((2 << 0) | (3 << 6) | (1 << 30));
  EXPECT_EQ(pm.getModifier(0, 0), 2u);
  EXPECT_EQ(pm.getModifier(2, 4), 3u);
  EXPECT_EQ(pm.getModifier(4, 2), 3u);
  EXPECT_EQ(pm.getModifier(30, 0), 1u);
  EXPECT_EQ(pm.getModifier(32, 0), 2u); // position modulo 32
  EXPECT_EQ(pm.getModifier(34, 4), 3u);
}

TEST(PrecisionMode, HybridMultFit) {
  const PrecisionMode pm = mode(18, 18); // hybrid widths 23 x 23
  EXPECT_EQ(pm.hybridMultFit(20, 20), 1);
  EXPECT_EQ(pm.hybridMultFit(23, 23), 1);
  EXPECT_EQ(pm.hybridMultFit(10, 20), 0);
  EXPECT_EQ(pm.hybridMultFit(20, 10), 0);
  EXPECT_EQ(pm.hybridMultFit(24, 20), 0);
  EXPECT_EQ(pm.hybridMultFit(18, 20), 0);
  EXPECT_EQ(pm.hybridMultFit(-1, 20), 0); // unsigned comparison: far too wide

  const PrecisionMode wide = mode(27, 18); // hybrid widths 34 x 23
  EXPECT_EQ(wide.hybridMultFit(30, 20), 1);
  EXPECT_EQ(wide.hybridMultFit(20, 30), -1);
  EXPECT_EQ(wide.hybridMultFit(30, 30), 0);
}

TEST(PrecisionMode, FitsInputWidths) {
  PrecisionMode pm = mode(27, 27);
  pm.setFlags(2); // code 2 at position 0 only
  EXPECT_FALSE(pm.fitsInputWidths(27, 27, 0, 0)); // fills the mode exactly
  EXPECT_TRUE(pm.fitsInputWidths(26, 27, 0, 0));
  EXPECT_TRUE(pm.fitsInputWidths(1, 1, 0, 0));
  EXPECT_FALSE(pm.fitsInputWidths(28, 1, 0, 0));
  EXPECT_FALSE(pm.fitsInputWidths(26, 27, 0, 2)); // no code at position 2
  pm.setFlags(1);
  EXPECT_TRUE(pm.fitsInputWidths(27, 27, 0, 0));

  const PrecisionMode rect = mode(27, 18); // code 1 at 0, 2, 4
  EXPECT_TRUE(rect.fitsInputWidths(18, 27, 0, 2)); // either orientation
  EXPECT_TRUE(rect.fitsInputWidths(27, 18, 0, 4));
  EXPECT_FALSE(rect.fitsInputWidths(27, 19, 0, 0));
  EXPECT_FALSE(rect.fitsInputWidths(-1, 1, 0, 0)); // unsigned comparison
}

TEST(PrecisionMode, FitsInputWidthSigned) {
  // Code 1 at position 2, none at position 6 = 2 + 4.
  const PrecisionMode pm = mode(18, 18);
  ASSERT_EQ(pm.getModifier(2, 0), 1u);
  ASSERT_EQ(pm.getModifier(2, 4), 0u);
  EXPECT_TRUE(pm.fitsInputWidthSigned(17, 17, true, true, 2, 4));
  EXPECT_FALSE(pm.fitsInputWidthSigned(18, 18, true, true, 2, 4));
  EXPECT_TRUE(pm.fitsInputWidthSigned(18, 17, false, true, 2, 4));
  // Only j = 4 falls back.
  EXPECT_FALSE(pm.fitsInputWidthSigned(17, 17, true, true, 4, 2));
  // The plain fit answers first.
  EXPECT_TRUE(pm.fitsInputWidthSigned(18, 18, true, true, 0, 2));

  // With a code of its own at i + 4 there is no fallback.
  PrecisionMode coded = mode(18, 18, 2, 1); // codes at 0..16
  EXPECT_FALSE(coded.fitsInputWidthSigned(19, 17, true, true, 2, 4));
  coded.setFlags(1 << 2); // code 1 at position 2 only
  EXPECT_TRUE(coded.fitsInputWidthSigned(17, 17, true, true, 2, 4));
}

// ---------------------------------------------------------------------------
// Device DSP queries
// ---------------------------------------------------------------------------

class DSPTest : public testing::Test {
protected:
  void SetUp() override {
    util::ClearFeatures();
    dev = DeviceTestAccess::createDevice();
  }
  void TearDown() override {
    device::deviceFactory.ClearDevices();
    util::ClearFeatures();
  }
  DevicePrivate& data() { return DeviceTestAccess::data(*dev); }

  Device* dev = nullptr;
};

TEST_F(DSPTest, ValuesAndDefaults) {
  EXPECT_EQ(dev->GetDSPBlockType(), device::DSP_Unknown);
  EXPECT_EQ(dev->GetDSPBlockAccumulators(), 0);
  EXPECT_FALSE(dev->SupportsMultAdd());
  EXPECT_FALSE(dev->SupportsChainMultAdd());
  EXPECT_FALSE(dev->SupportsMultAddRound());
  EXPECT_FALSE(dev->SupportsBiasedMultRound());
  EXPECT_FALSE(dev->DoesDSPHaveDirectionPort());
  EXPECT_FALSE(dev->ShouldWriteLPMForMult());
  EXPECT_EQ(dev->getMultiplierCostPerBlock(), 1);
  EXPECT_EQ(dev->getBasicDelayForMult(), 1);
  EXPECT_EQ(dev->GetPrecisionModeCount(), 0);
  EXPECT_EQ(dev->getMultSplitterTilingStrategy(), "");
  EXPECT_TRUE(dev->getMultSplitterTilingParams().empty());

  DevicePrivate& d = data();
  d.m_dspType = device::DSP_VP2;
  d.m_accumulators = 2;
  d.m_hasMultAdd = d.m_hasChainMultAdd = d.m_hasMultAddRound = true;
  d.m_hasBiasedMultRound = d.m_hasDirectionPort = d.m_writeLPMForMult = true;
  d.m_multiplierCostPerDSPBlock = 3;
  d.m_dspBlocksPerBlock = 2;
  d.m_requiredDelay = 4;
  d.m_precisionModes = {mode(18, 18), mode(27, 27)};
  d.m_multSplitterInfo.tilingStrategy = "greedy";
  d.m_multSplitterInfo.tilingParameters = {{"k", "v"}};
  EXPECT_EQ(dev->GetDSPBlockType(), device::DSP_VP2);
  EXPECT_EQ(dev->GetDSPBlockAccumulators(), 2);
  EXPECT_TRUE(dev->SupportsMultAdd());
  EXPECT_TRUE(dev->SupportsChainMultAdd());
  EXPECT_TRUE(dev->SupportsMultAddRound());
  EXPECT_TRUE(dev->SupportsBiasedMultRound());
  EXPECT_TRUE(dev->DoesDSPHaveDirectionPort());
  EXPECT_TRUE(dev->ShouldWriteLPMForMult());
  EXPECT_EQ(dev->getMultiplierCostPerBlock(), 6);
  EXPECT_EQ(dev->getBasicDelayForMult(), 4);
  ASSERT_EQ(dev->GetPrecisionModeCount(), 2);
  EXPECT_EQ(dev->GetPrecisionMode(1)->getWidthA(), 27u);
  EXPECT_EQ(dev->GetPrecisionMode(0), &d.m_precisionModes[0]);
  EXPECT_EQ(dev->getMultSplitterTilingStrategy(), "greedy");
  auto params = dev->getMultSplitterTilingParams();
  params["k"] = "changed"; // a copy
  EXPECT_EQ(dev->getMultSplitterTilingParams().at("k"), "v");
}

TEST_F(DSPTest, BlockTypeFamilies) {
  struct Case {
    device::DSP_TYPE type;
    bool variablePrecision, forkel;
    int spAdd, spMult, spMultAdd;
  };
  const Case cases[] = {
      {device::DSP_Unknown, false, false, -1, -1, -1}, {device::DSP_Quorvel, false, false, -1, -1, -1},
      {device::DSP_Forkel, false, true, -1, -1, -1},   {device::DSP_VP1, true, false, -1, -1, -1},
      {device::DSP_VP2, true, false, -1, -1, -1},      {device::DSP_VP3, true, false, 3, 3, 4},
      {device::DSP_VP4, true, false, 3, 4, 5},
  };
  data().m_hasChainMultAdd = true;
  for (const Case& c : cases) {
    data().m_dspType = c.type;
    EXPECT_EQ(dev->SupportsVariablePrecisionDSPBlock(), c.variablePrecision) << c.type;
    EXPECT_EQ(dev->SupportsHelvaneIIIDSPBlock(), c.forkel) << c.type;
    EXPECT_EQ(dev->SupportsChainMultAdd(), !c.forkel) << c.type;
    EXPECT_EQ(dev->GetSPAddLatency(), c.spAdd) << c.type;
    EXPECT_EQ(dev->GetSPMultLatency(), c.spMult) << c.type;
    EXPECT_EQ(dev->GetSPMultAddLatency(), c.spMultAdd) << c.type;
  }
}

TEST_F(DSPTest, RoutingRegisterFollowsClockAndThreshold) {
  DevicePrivate& d = data();
  d.m_outputRegisterThreshold = 450.0;
  d.m_requiredDelay = 3;
  dev->SetSystemSettings(400.0, 50.0, -1, -1, -1);
  EXPECT_TRUE(dev->useDSPRoutingRegister()); // 450 >= 450
  EXPECT_EQ(dev->getRequiredDelayForMult(true), 4);
  EXPECT_EQ(dev->getRequiredDelayForMult(false), 3);

  dev->SetSystemSettings(400.0, 49.0, -1, -1, -1);
  EXPECT_FALSE(dev->useDSPRoutingRegister());
  EXPECT_EQ(dev->getRequiredDelayForMult(true), 3);

  // The feature setting replaces the device's threshold.
  util::SetFeatureDouble("multOutputRegisterThreshold", 300.0);
  EXPECT_TRUE(dev->useDSPRoutingRegister());
  EXPECT_EQ(dev->getRequiredDelayForMult(true), 4);
}

TEST_F(DSPTest, SinglePrecisionMultAddFollowsDeviceAndSetting) {
  // A device without the mult-add never reads the setting: a setting of the
  // wrong kind would otherwise end the process through the keyed error.
  util::SetFeatureInteger("UseHardFloatingPoint", 5);
  EXPECT_FALSE(dev->SupportsSPMultAdd());
  EXPECT_EQ(dev->GetSPMultAddMaxLength(), 0);
  util::ClearFeatures();

  data().m_hasSPMultAdd = true;
  data().m_maxChainLength = 6;
  EXPECT_TRUE(dev->SupportsSPMultAdd()); // absent setting: true
  EXPECT_EQ(dev->GetSPMultAddMaxLength(), 6);
  util::SetFeatureInteger("maxDSPBlockChainLength", 9);
  EXPECT_EQ(dev->GetSPMultAddMaxLength(), 9);
  util::SetFeatureInteger("maxFPDSPBlockChainLength", 3);
  EXPECT_EQ(dev->GetSPMultAddMaxLength(), 3);

  util::SetFeatureBoolean("UseHardFloatingPoint", false);
  EXPECT_FALSE(dev->SupportsSPMultAdd());
  EXPECT_EQ(dev->GetSPMultAddMaxLength(), 0);
}

TEST_F(DSPTest, MultiplierQuantum) {
  struct Case {
    device::DSP_TYPE type;
    int a, b, quantum;
  };
  const Case cases[] = {
      {device::DSP_VP1, 18, 18, 2},     {device::DSP_VP1, 16, 16, 1},    {device::DSP_VP1, 19, 10, 1},
      {device::DSP_VP1, 18, 15, 2},     {device::DSP_VP1, 16, 16, 1},    {device::DSP_Forkel, 18, 18, 2},
      {device::DSP_Forkel, 9, 9, 2},    {device::DSP_Forkel, 19, 9, 1},  {device::DSP_VP2, 18, 18, 1},
      {device::DSP_Quorvel, 9, 9, 1},   {device::DSP_Unknown, 18, 18, 1},
  };
  for (const Case& c : cases) {
    data().m_dspType = c.type;
    EXPECT_EQ(dev->GetMultiplierQuantum(WandS(c.a, true), WandS(c.b, false)), c.quantum)
        << c.type << ": " << c.a << " x " << c.b;
  }
}

TEST_F(DSPTest, MultAddSizePrefersMostProductsPerBlock) {
  DevicePrivate& d = data();
  d.m_precisionModes = {mode(18, 18, 0, 2), mode(18, 18, 2, 2, 2), mode(27, 18, 0, 1)};
  EXPECT_EQ(dev->MultAddSize(WandS(18, true), WandS(18, true)), 2u);
  EXPECT_EQ(dev->MultAddSize(WandS(20, true), WandS(10, true)), 1u);
  // No swapped orientation: 10 x 20 fits no mode as (A, B).
  EXPECT_EQ(dev->MultAddSize(WandS(10, true), WandS(20, true)), 0u);
  EXPECT_EQ(dev->MultAddSize(WandS(30, true), WandS(1, true)), 0u);

  // Plain multipliers win when they give more products than the mult-add.
  d.m_precisionModes = {mode(18, 18, 2, 1, 1), mode(18, 18, 0, 4)};
  EXPECT_EQ(dev->MultAddSize(WandS(9, false), WandS(9, false)), 1u);
}

TEST_F(DSPTest, MultAddSizeAboveMultiBlockFMaxDividesRates) {
  DevicePrivate& d = data();
  d.m_precisionModes = {mode(18, 18, 0, 2), mode(18, 18, 4, 2, 1)};
  d.m_dspBlocksPerBlock = 2;
  d.m_dspMultiBlockFMax = 400.0;
  dev->SetSystemSettings(350.0, 50.0, -1, -1, -1); // 400: still fast
  EXPECT_EQ(dev->MultAddSize(WandS(18, true), WandS(18, true)), 4u);
  // Slow: plain rate 2 / 2 = 1; mult-add products 4 / 2 = 2 with
  // n = 4 / ceil(2 / 1) = 2.
  dev->SetSystemSettings(350.0, 51.0, -1, -1, -1);
  EXPECT_EQ(dev->MultAddSize(WandS(18, true), WandS(18, true)), 2u);
}

TEST_F(DSPTest, MultAddSizeModeWithoutMultAddsPerBlockIsARestriction) {
  ScopedRecordingHandler handler;
  data().m_precisionModes = {mode(18, 18, 2, 1, 0), mode(18, 18, 0, 3)};
  EXPECT_EQ(dev->MultAddSize(WandS(18, true), WandS(18, true)), 1u);
  ASSERT_EQ(handler.reports.size(), 1u);
  EXPECT_EQ(handler.reports[0].expression, "0 < pm->getMultAddsPerBlock()");
  EXPECT_THAT(handler.reports[0].function, testing::HasSubstr("device::Device::MultAddSize"));
  EXPECT_EQ(handler.reports[0].file, "src/device/device.cpp");
}

TEST_F(DSPTest, PrecisionModifierTakesTheTightestFittingMode) {
  PrecisionMode p27 = mode(27, 27);
  p27.setFlags(2);
  PrecisionMode p18 = mode(18, 18); // code 1 at 0
  PrecisionMode p36 = mode(36, 36);
  p36.setFlags(3);
  data().m_precisionModes = {p27, p18, p36};

  EXPECT_EQ(dev->GetPrecisionModifier(WandS(18, true), WandS(18, true), 0, 0), 1u);
  EXPECT_EQ(dev->GetPrecisionModifier(WandS(27, true), WandS(27, true), 0, 0), 3u); // p27 is filled exactly
  EXPECT_EQ(dev->GetPrecisionModifier(WandS(20, true), WandS(20, true), 0, 0), 2u);
  EXPECT_EQ(dev->GetPrecisionModifier(WandS(40, true), WandS(1, true), 0, 0), 0u);
  EXPECT_EQ(dev->GetPrecisionModifier(WandS(18, true), WandS(18, true), 0, 2), 1u); // only p18 has code 1 at 2
  EXPECT_EQ(dev->GetPrecisionModifier(WandS(18, true), WandS(18, true), 0, 8), 0u);

  // Equal slack: the later mode wins.
  PrecisionMode later = mode(18, 18);
  later.setFlags(3);
  data().m_precisionModes = {p18, later};
  EXPECT_EQ(dev->GetPrecisionModifier(WandS(10, true), WandS(10, true), 0, 0), 3u);
  // Swapped orientation counts its slack the same way.
  data().m_precisionModes = {mode(27, 18), p36};
  EXPECT_EQ(dev->GetPrecisionModifier(WandS(10, true), WandS(20, true), 0, 0), 1u);
}

TEST_F(DSPTest, ChainQuantumAndBlockSize) {
  data().m_precisionModes = {mode(18, 18, 0, 1, 0, 2, 2), mode(27, 27, 0, 1, 0, 1, 1),
                             mode(19, 18, 0, 1, 0, 1, 4)};
  struct Case {
    int a, b;
    unsigned quantum, blockSize;
  };
  const Case cases[] = {
      {18, 18, 4, 2}, // ties of 4: the first mode
      {19, 18, 4, 4}, // only the 19 x 18 and 27 x 27 modes
      {18, 19, 4, 4}, // either orientation
      {20, 20, 1, 1},
      {30, 30, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dev->GetChainMultAddQuantum(WandS(c.a, true), WandS(c.b, true)), c.quantum)
        << c.a << " x " << c.b;
    EXPECT_EQ(dev->GetChainMultAddBlockSize(WandS(c.a, true), WandS(c.b, true)), c.blockSize)
        << c.a << " x " << c.b;
  }
}

TEST_F(DSPTest, ChainMultAddMaxLength) {
  DevicePrivate& d = data();
  d.m_precisionModes = {mode(18, 18, 0, 1, 0, 1, 1), mode(9, 9, 0, 1, 0, 2, 2)};
  d.m_maxChainLength = 10;
  const WandS w18(18, true), w9(9, true);

  d.m_dspType = device::DSP_Quorvel; // not variable precision
  EXPECT_EQ(dev->GetChainMultAddMaxLength(w18, w18), 0);

  d.m_dspType = device::DSP_VP3;
  // q = 1, spare bits 64 - 36 = 28: min(2^28, 1 x 10).
  EXPECT_EQ(dev->GetChainMultAddMaxLength(w18, w18), 10);
  util::SetFeatureInteger("maxDSPBlockChainLength", 1 << 30);
  EXPECT_EQ(dev->GetChainMultAddMaxLength(w18, w18), 1 << 28);
  // q = 4, spare bits 44 - 18 = 26: min(2^26, 4 x 2^20).
  util::SetFeatureInteger("maxDSPBlockChainLength", 1 << 20);
  EXPECT_EQ(dev->GetChainMultAddMaxLength(w9, w9), 1 << 22);
  util::SetFeatureInteger("maxDSPBlockChainLength", 1 << 28);
  EXPECT_EQ(dev->GetChainMultAddMaxLength(w9, w9), 1 << 26);
  // No fitting mode: q = 0.
  EXPECT_EQ(dev->GetChainMultAddMaxLength(WandS(30, true), w9), 0);
}

TEST_F(DSPTest, ChainMultAddMaxLengthSpareBitsRestriction) {
  ScopedRecordingHandler handler;
  DevicePrivate& d = data();
  d.m_dspType = device::DSP_VP1;
  d.m_maxChainLength = 10;
  d.m_precisionModes = {mode(27, 27, 0, 1, 0, 2, 1), mode(36, 36, 0, 1, 0, 1, 1)};
  // q = 2: 44 - 27 - 18 = -1 spare bits.
  EXPECT_EQ(dev->GetChainMultAddMaxLength(WandS(27, true), WandS(18, true)), 0);
  // q = 1: 64 - 30 - 30 = 4 spare bits, below 7: reported, then min(2^4, 10).
  EXPECT_EQ(dev->GetChainMultAddMaxLength(WandS(30, true), WandS(30, true)), 10);
  EXPECT_THAT(handler.expressions(), testing::ElementsAre("7 <= spareBits && spareBits < 64",
                                                          "7 <= spareBits && spareBits < 64"));
}

// Records every call of the splitter's function.
class RecordingQORFunc : public device::MultQORFunc {
public:
  void operator()(int aWidth, int bWidth, int products, int signBits,
                  const device::MultQOR& qor) override {
    calls.emplace_back(aWidth, bWidth, products, signBits, qor.fmax, qor.costMultiplier);
  }
  std::vector<std::tuple<int, int, int, int, double, double>> calls;
};

TEST_F(DSPTest, InitializeMultSplitterCallsOncePerNamedPrecision) {
  device::DSPBlockDefinitionStore store;
  store.precisions["p18"] = {18, 18, 1, 10};
  store.precisions["p27"] = {27, 27, 2, 2};
  store.precisions["p9"] = {9, 9, 4, 5};
  store.precisions[""] = {1, 2, 3, 4};
  DevicePrivate& d = data();
  d.m_definitions = &store;

  RecordingQORFunc none;
  dev->InitializeMultSplitter(none);
  EXPECT_TRUE(none.calls.empty()); // empty QOR table: no call

  d.m_multSplitterInfo.qorTable["p18"] = {400.0, 1.5};
  d.m_multSplitterInfo.qorTable["p27,p9"] = {300.0, -1.0};
  d.m_multSplitterInfo.qorTable[""] = {-1.0, 2.0};
  RecordingQORFunc f;
  dev->InitializeMultSplitter(f);
  std::sort(f.calls.begin(), f.calls.end()); // the table's order is not fixed
  using Call = std::tuple<int, int, int, int, double, double>;
  EXPECT_THAT(f.calls, testing::ElementsAre(Call{1, 2, 3, 4, -1.0, 2.0},
                                            Call{9, 9, 4, 5, 300.0, -1.0},
                                            Call{18, 18, 1, 10, 400.0, 1.5},
                                            Call{27, 27, 2, 2, 300.0, -1.0}));
}

TEST_F(DSPTest, InitializeMultSplitterUnknownNameIsARestriction) {
  ScopedRecordingHandler handler;
  device::DSPBlockDefinitionStore store;
  store.precisions["p18"] = {18, 18, 1, 10};
  data().m_multSplitterInfo.qorTable["p18,missing"] = {400.0, 1.5};

  RecordingQORFunc withoutStore;
  dev->InitializeMultSplitter(withoutStore); // the device refers to no store
  EXPECT_TRUE(withoutStore.calls.empty());
  ASSERT_EQ(handler.reports.size(), 2u);

  data().m_definitions = &store;
  RecordingQORFunc f;
  dev->InitializeMultSplitter(f);
  EXPECT_EQ(f.calls.size(), 1u); // the known name is still served
  ASSERT_EQ(handler.reports.size(), 3u);
  for (const auto& r : handler.reports) {
    EXPECT_FALSE(r.hasExpression);
    EXPECT_EQ(r.message, "Code should be unreachable");
    EXPECT_THAT(r.function, testing::HasSubstr("device::DevicePrivate::InitializeMultSplitter"));
  }
}

} // namespace
