#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "device/device.h"
#include "device/device_private.h"
#include "device_test_access.h"
#include "util/feature_map.h"

using device::Device;
using device::DevicePrivate;
using device::DeviceTestAccess;

namespace {

class DeviceQueryTest : public testing::Test {
protected:
  void SetUp() override { util::ClearFeatures(); }
  void TearDown() override {
    device::deviceFactory.ClearDevices();
    util::ClearFeatures();
  }

  static Device* deviceOfFamily(FAMILY family, const std::string& rawText = "Some Family") {
    Device* dev = DeviceTestAccess::createDevice();
    DeviceTestAccess::data(*dev).m_family = family;
    DeviceTestAccess::data(*dev).m_rawFamilyText = rawText;
    return dev;
  }
};

// ---------------------------------------------------------------------------
// Families
// ---------------------------------------------------------------------------

TEST(FamilyTable, FourteenTextsInOrder) {
  const std::vector<std::string> expected = {
      "UNKNOWN FAMILY", "QUORVEL IV GX", "QUORVEL IV E",           "QUORVEL V", "DORSA II GX",
      "DORSA II GZ",    "DORSA V",       "DORSA V GZ",             "DORSA 10",  "HELVANE 10 EARLY ACCESS",
      "HELVANE IV",     "HELVANE V",     "HELVANE 10",             "TINDAL 10"};
  ASSERT_EQ(expected.size(), 14u);
  for (int value = 0; value < 14; ++value) {
    EXPECT_EQ(device::getFamilyText(static_cast<FAMILY>(value)), expected[value]) << value;
    // Each text leads back to its own value.
    EXPECT_EQ(device::familyFromText(expected[value]), value) << expected[value];
  }
  EXPECT_EQ(FAMILY_HELVANE_10_EARLY_ACCESS, 9);
  EXPECT_EQ(FAMILY_HELVANE_IV, 10);
  EXPECT_EQ(FAMILY_HELVANE_10, 12);
  EXPECT_EQ(FAMILY_TINDAL_10, 13);
}

TEST(FamilyTable, FamilyFromTextIgnoresCaseOnly) {
  EXPECT_EQ(device::familyFromText("helvane v"), FAMILY_HELVANE_V);
  EXPECT_EQ(device::familyFromText("Helvane IV"), FAMILY_HELVANE_IV);
  EXPECT_EQ(device::familyFromText("hElVaNe 10 early ACCESS"), FAMILY_HELVANE_10_EARLY_ACCESS);
  EXPECT_EQ(device::familyFromText("helvane v gx"), FAMILY_UNKNOWN); // a further word
  EXPECT_EQ(device::familyFromText("HelvaneV"), FAMILY_UNKNOWN);
  EXPECT_EQ(device::familyFromText("Helvane  V"), FAMILY_UNKNOWN);
  EXPECT_EQ(device::familyFromText(" Helvane V"), FAMILY_UNKNOWN);
  EXPECT_EQ(device::familyFromText(""), FAMILY_UNKNOWN);
  EXPECT_EQ(device::familyFromText("UNKNOWN FAMILY"), FAMILY_UNKNOWN);
}

TEST_F(DeviceQueryTest, IdentityTexts) {
  Device* dev = deviceOfFamily(FAMILY_HELVANE_V, "Helvane V");
  DevicePrivate& d = DeviceTestAccess::data(*dev);
  d.m_subFamilyText = "Helvane V GX";
  d.m_speedGrade = "-8";
  d.m_partName = "HV5GX-A7";
  EXPECT_EQ(dev->GetFamily(), FAMILY_HELVANE_V);
  EXPECT_EQ(dev->GetRawFamilyText(), "Helvane V");
  EXPECT_EQ(dev->GetFamilyText(), "Helvane V");
  EXPECT_EQ(dev->GetSubFamilyText(), "Helvane V GX");
  EXPECT_EQ(dev->GetSpeedGrade(), "-8");
  EXPECT_EQ(dev->GetPartName(), "HV5GX-A7");
}

TEST_F(DeviceQueryTest, EarlyAccessFamilyReportsItsOwnText) {
  Device* early = deviceOfFamily(FAMILY_HELVANE_10_EARLY_ACCESS, "Helvane 10 Early Access");
  EXPECT_EQ(early->GetFamilyText(), "Dorsa 10");
  EXPECT_EQ(early->GetRawFamilyText(), "Helvane 10 Early Access");
  // One process-wide text.
  Device* another = deviceOfFamily(FAMILY_HELVANE_10_EARLY_ACCESS, "x");
  EXPECT_EQ(&early->GetFamilyText(), &another->GetFamilyText());

  for (FAMILY family : {FAMILY_UNKNOWN, FAMILY_DORSA_10, FAMILY_HELVANE_10, FAMILY_TINDAL_10}) {
    Device* dev = deviceOfFamily(family, "Raw Text");
    EXPECT_EQ(dev->GetFamilyText(), "Raw Text") << family;
  }
}

// ---------------------------------------------------------------------------
// Logic fabric
// ---------------------------------------------------------------------------

TEST_F(DeviceQueryTest, LogicCapabilitiesAndDefaults) {
  Device* dev = DeviceTestAccess::createDevice();
  EXPECT_FALSE(dev->SupportsXLUT());
  EXPECT_FALSE(dev->SupportsLE());
  EXPECT_EQ(dev->GetRegistersPerLUT4(), 1);
  EXPECT_FALSE(dev->SupportsHyperRegisters());
  EXPECT_FALSE(dev->SupportsShareChain());
  EXPECT_FALSE(dev->RequiresSynchronousReset());

  DevicePrivate& d = DeviceTestAccess::data(*dev);
  d.m_logicIsQLM = true;
  d.m_registersPerLUT4 = 2;
  d.m_hasHyperRegisters = true;
  d.m_hasShareChain = true;
  d.m_requiresSynchronousReset = true;
  EXPECT_TRUE(dev->SupportsXLUT());
  EXPECT_FALSE(dev->SupportsLE());
  EXPECT_EQ(dev->GetRegistersPerLUT4(), 2);
  EXPECT_TRUE(dev->SupportsHyperRegisters());
  EXPECT_TRUE(dev->SupportsShareChain());
  EXPECT_TRUE(dev->RequiresSynchronousReset());
}

// ---------------------------------------------------------------------------
// Family- and feature-dependent answers
// ---------------------------------------------------------------------------

TEST_F(DeviceQueryTest, TensegraOnTenthGenerationHelvaneOnly) {
  for (int value = 0; value < 14; ++value) {
    Device* dev = deviceOfFamily(static_cast<FAMILY>(value));
    EXPECT_EQ(dev->SupportsTensegra(), value == 9 || value == 12) << value;
  }
}

TEST_F(DeviceQueryTest, UseSLoadWithAdder) {
  Device* helvane10 = deviceOfFamily(FAMILY_HELVANE_10);
  Device* early = deviceOfFamily(FAMILY_HELVANE_10_EARLY_ACCESS);
  Device* helvane4 = deviceOfFamily(FAMILY_HELVANE_IV);

  EXPECT_TRUE(helvane4->UseSLoadWithAdder()); // absent setting: true
  EXPECT_FALSE(util::FeatureIsDefined("UseSLoadWithAdder"));
  EXPECT_FALSE(helvane10->UseSLoadWithAdder());

  util::SetFeatureBoolean("UseSLoadWithAdder", true);
  EXPECT_FALSE(helvane10->UseSLoadWithAdder());
  EXPECT_FALSE(early->UseSLoadWithAdder());
  EXPECT_TRUE(helvane4->UseSLoadWithAdder());

  util::SetFeatureBoolean("UseSLoadWithAdder", false);
  EXPECT_FALSE(helvane4->UseSLoadWithAdder());
}

TEST_F(DeviceQueryTest, RequiresWYSIWYGForAddWithLoadNeedsSettingAndDevice) {
  Device* requiring = DeviceTestAccess::createDevice();
  DeviceTestAccess::data(*requiring).m_requiresWYSIWYGForAddWithLoad = true;
  Device* plain = DeviceTestAccess::createDevice();

  EXPECT_FALSE(requiring->RequiresWYSIWYGForAddWithLoad()); // setting absent
  util::SetFeatureBoolean("UseWYSIWYGForAddWithLoad", true);
  EXPECT_TRUE(requiring->RequiresWYSIWYGForAddWithLoad());
  EXPECT_FALSE(plain->RequiresWYSIWYGForAddWithLoad());
  util::SetFeatureBoolean("UseWYSIWYGForAddWithLoad", false);
  EXPECT_FALSE(requiring->RequiresWYSIWYGForAddWithLoad());
}

// ---------------------------------------------------------------------------
// System settings and copies with local overrides
// ---------------------------------------------------------------------------

class LocalOverridesTest : public DeviceQueryTest {
protected:
  void SetUp() override {
    DeviceQueryTest::SetUp();
    dev = DeviceTestAccess::createDevice();
    DevicePrivate& d = DeviceTestAccess::data(*dev);
    d.m_memoryTypes.emplace_back("LARAM", 640);
    d.m_memoryTypes.emplace_back("BR20", 20480);
    d.m_memoryTypes.emplace_back("BR144", 147456);
    d.m_smallMemory = 0;
    d.m_mediumMemory = 1;
    d.m_largeMemory = 2;
    dev->SetSystemSettings(300.0, 10.0, 30, 500, 4000);
  }

  std::vector<int> thresholds(const Device* device) const {
    std::vector<int> result;
    for (const auto& type : DeviceTestAccess::data(*device).m_memoryTypes)
      result.push_back(DeviceTestAccess::threshold(type));
    return result;
  }

  Device* dev = nullptr;
};

TEST_F(LocalOverridesTest, SystemSettingsStoreClockAndThresholds) {
  const DevicePrivate& d = DeviceTestAccess::data(*dev);
  EXPECT_EQ(d.m_clockFrequency, 300.0);
  EXPECT_EQ(d.m_clockMargin, 10.0);
  EXPECT_EQ(thresholds(dev), (std::vector<int>{30, 500, 4000}));

  // The command-line settings change no threshold.
  dev->SetSystemSettings(400.0, 0.0, -1, -1, -1);
  EXPECT_EQ(d.m_clockFrequency, 400.0);
  EXPECT_EQ(d.m_clockMargin, 0.0);
  EXPECT_EQ(thresholds(dev), (std::vector<int>{30, 500, 4000}));
}

TEST_F(LocalOverridesTest, InitialiseMemoriesFlag) {
  EXPECT_TRUE(dev->getInitialiseMemories());
  dev->setInitialiseMemories(false);
  EXPECT_FALSE(dev->getInitialiseMemories());
}

TEST_F(LocalOverridesTest, NothingChangedGivesTheSamePointer) {
  const std::size_t cached = DeviceTestAccess::cachedDeviceCount();
  EXPECT_EQ(dev->GetCopyWithLocalOverrides(10.0, 30, 500, 4000), dev);
  EXPECT_EQ(DeviceTestAccess::cachedDeviceCount(), cached);

  // A class that the device lacks counts as equal.
  Device* noClasses = DeviceTestAccess::createDevice();
  EXPECT_EQ(noClasses->GetCopyWithLocalOverrides(0.0, 1, 2, 3), noClasses);
}

TEST_F(LocalOverridesTest, ChangedMarginGivesACopySharingRoutingSettings) {
  Device* copy = dev->GetCopyWithLocalOverrides(25.0, 30, 500, 4000);
  ASSERT_NE(copy, dev);
  const DevicePrivate& c = DeviceTestAccess::data(*copy);
  const DevicePrivate& d = DeviceTestAccess::data(*dev);
  EXPECT_EQ(c.m_clockMargin, 25.0);
  EXPECT_EQ(d.m_clockMargin, 10.0);
  EXPECT_EQ(c.m_clockFrequency, 300.0); // copied

  // The routing coefficient changes for both when the source's changes.
  ASSERT_EQ(c.m_sharedSettings.get(), d.m_sharedSettings.get());
  d.m_sharedSettings->routingCoefficient = 1.35;
  d.m_sharedSettings->fixed = true;
  EXPECT_EQ(c.m_sharedSettings->routingCoefficient, 1.35);
  EXPECT_TRUE(c.m_sharedSettings->fixed);

  // A further identical request on the copy returns the copy itself.
  EXPECT_EQ(copy->GetCopyWithLocalOverrides(25.0, 30, 500, 4000), copy);
}

TEST_F(LocalOverridesTest, ChangedThresholdsApplyToTheCopyOnly) {
  Device* copy = dev->GetCopyWithLocalOverrides(10.0, -1, 700, 4000);
  ASSERT_NE(copy, dev);
  EXPECT_EQ(thresholds(copy), (std::vector<int>{30, 700, 4000}));
  EXPECT_EQ(thresholds(dev), (std::vector<int>{30, 500, 4000}));

  // A negative threshold differs from the current one: a new copy whose
  // thresholds are unchanged.
  Device* unchanged = dev->GetCopyWithLocalOverrides(10.0, -1, 500, 4000);
  EXPECT_NE(unchanged, dev);
  EXPECT_NE(unchanged, copy);
  EXPECT_EQ(thresholds(unchanged), (std::vector<int>{30, 500, 4000}));
  EXPECT_EQ(DeviceTestAccess::data(*unchanged).m_clockMargin, 10.0);
}

} // namespace
