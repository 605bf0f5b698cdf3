/*
 * Checks the values a new device starts with, what copying and assigning its data share, how
 * memory thresholds are applied, and how texts become sizes, numbers, booleans and DSP types.
 * Devices made through DeviceTestAccess::createDevice land in the cache of the global
 * device::deviceFactory, so the tests hold plain pointers and the fixture empties the cache
 * afterwards. Tests of failing input put a ScopedRecordingHandler in place first; it collects the
 * reports in order and lets the call go on, where the default handler ends the process.
 */
#include <boost/lexical_cast.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "device/device.h"
#include "device/device_private.h"
#include "device_test_access.h"
#include "recording_handler.h"
#include "util/feature_map.h"
#include "util/message_interface.h"

using device::Device;
using device::DevicePrivate;
using device::DeviceTestAccess;
using device::MemoryType;
using device_test::ScopedRecordingHandler;

namespace {

class DeviceDataTest : public testing::Test {
protected:
  // Features are state of the whole process, so they are cleared before and after a test; one left
  // set could change the result of a test that runs later.
  void SetUp() override { util::ClearFeatures(); }
  void TearDown() override {
    // Destroys the devices the test made, so a Device pointer must not be kept beyond its test.
    device::deviceFactory.ClearDevices();
    util::ClearFeatures();
  }

  // A device with a medium and a large memory type (no small one).
  static Device* deviceWithMediumAndLarge() {
    Device* dev = DeviceTestAccess::createDevice();
    DevicePrivate& d = DeviceTestAccess::data(*dev);
    // The order of these three matters, because the class fields below are positions in this list.
    // LARAM at position 0 is given no class. The sizes are in bits: 20 x 1024 = 20480 and 144 x
    // 1024 = 147456.
    d.m_memoryTypes.emplace_back("LARAM", 640);
    d.m_memoryTypes.emplace_back("BR20", 20480);
    d.m_memoryTypes.emplace_back("BR144", 147456);
    // Three different values, so a test can tell from the list which thresholds a call has
    // changed.
    DeviceTestAccess::threshold(d.m_memoryTypes[0]) = 11;
    DeviceTestAccess::threshold(d.m_memoryTypes[1]) = 22;
    DeviceTestAccess::threshold(d.m_memoryTypes[2]) = 33;
    // The small class keeps its default of -1, which stands for a class the device does not have.
    d.m_mediumMemory = 1;
    d.m_largeMemory = 2;
    return dev;
  }

  // Returns the thresholds in the order of the memory types, so for the device above the list
  // reads LARAM, BR20, BR144.
  static std::vector<int> thresholds(const Device& dev) {
    std::vector<int> result;
    for (const MemoryType& type : DeviceTestAccess::data(dev).m_memoryTypes)
      result.push_back(DeviceTestAccess::threshold(type));
    return result;
  }
};

TEST_F(DeviceDataTest, DefaultDeviceData) {
  Device* dev = DeviceTestAccess::createDevice();
  const DevicePrivate& d = DeviceTestAccess::data(*dev);
  EXPECT_EQ(d.m_family, FAMILY_UNKNOWN);
  EXPECT_EQ(d.m_clockFrequency, -1.0);
  EXPECT_EQ(d.m_clockMargin, 0.0);
  EXPECT_TRUE(d.m_memoryTypes.empty());
  EXPECT_EQ(d.m_smallMemory, -1);
  EXPECT_EQ(d.m_mediumMemory, -1);
  EXPECT_EQ(d.m_largeMemory, -1);
  EXPECT_TRUE(d.m_initialiseMemories);
  EXPECT_EQ(d.m_definitions, nullptr);
  // Fatal on failure, because the next two checks read through this pointer.
  ASSERT_NE(d.m_sharedSettings, nullptr);
  EXPECT_EQ(d.m_sharedSettings->routingCoefficient, 1.0);
  EXPECT_FALSE(d.m_sharedSettings->fixed);
  // A sample of the timing and DSP defaults that the queries read.
  EXPECT_EQ(d.m_registersPerLUT4, 1);
  EXPECT_EQ(d.m_lutInputs, -1);
  EXPECT_EQ(d.m_dspType, device::DSP_Unknown);
  EXPECT_EQ(d.m_hybridThreshold, 1.28);
  EXPECT_EQ(d.m_dspBlocksPerBlock, 1u);
  EXPECT_EQ(d.m_multiplierCostPerDSPBlock, 1u);
  EXPECT_EQ(d.m_dspOutputRegisterThreshold, 2000.0);
  EXPECT_EQ(d.m_requiredDelay, 1u);
  EXPECT_EQ(d.m_ternaryChainStart, 1.0);
  EXPECT_EQ(d.m_rippleGradient, -1.0);
  EXPECT_EQ(d.m_carryChainOffset, -1.0);
  EXPECT_EQ(d.m_rippleCarryChainBoundary, -1);
  EXPECT_EQ(d.m_dspMultiBlockFMax, 1000.0);
  EXPECT_EQ(d.m_outputRegisterThreshold, -1.0);
  EXPECT_EQ(d.m_highSpeedAdderThreshold, -1.0);
  EXPECT_FALSE(d.m_useSyncram);
  // Every device gets its own shared settings object.
  Device* other = DeviceTestAccess::createDevice();
  // Both devices are alive in the cache at this point, so equal addresses could only mean a shared
  // object.
  EXPECT_NE(DeviceTestAccess::data(*other).m_sharedSettings, d.m_sharedSettings);
}

TEST_F(DeviceDataTest, CopySharesSettingsButNothingElse) {
  Device* source = deviceWithMediumAndLarge();
  DevicePrivate& s = DeviceTestAccess::data(*source);
  // One entry in each of these containers, so that clearing or changing the copy's entries would
  // show in the source if they were shared.
  s.m_precisionModes.emplace_back(18, 18, 1.28, 0, 1, 0, 0, 0);
  s.m_routingCoefficientsByWidth[18] = 1.1;
  s.m_multSplitterInfo.qorTable["p"] = device::MultQOR{400.0, 1.5};

  // Made on the stack straight from the data, so this copy has no Device around it and is not in
  // the factory's cache. The use count of 2 is the source and the copy.
  DevicePrivate copy(s);
  EXPECT_EQ(copy.m_sharedSettings.get(), s.m_sharedSettings.get());
  EXPECT_EQ(s.m_sharedSettings.use_count(), 2);

  // The routing coefficient set through the copy is the source's too.
  copy.m_sharedSettings->routingCoefficient = 1.7;
  EXPECT_EQ(s.m_sharedSettings->routingCoefficient, 1.7);

  // Thresholds, memory types and the rest are the copy's own.
  DeviceTestAccess::threshold(copy.m_memoryTypes[1]) = 99;
  // The source had no mix group before, so its list must still be empty after the copy gains one.
  copy.m_memoryTypes[1].AddNewMixGroup();
  copy.m_precisionModes.clear();
  copy.m_routingCoefficientsByWidth[18] = 2.0;
  copy.m_multSplitterInfo.qorTable.clear();
  EXPECT_EQ(thresholds(*source), (std::vector<int>{11, 22, 33}));
  EXPECT_TRUE(s.m_memoryTypes[1].GetMixableDimensionsLists().empty());
  EXPECT_EQ(s.m_precisionModes.size(), 1u);
  EXPECT_EQ(s.m_routingCoefficientsByWidth[18], 1.1);
  EXPECT_EQ(s.m_multSplitterInfo.qorTable.size(), 1u);
}

TEST_F(DeviceDataTest, AssignmentTakesOverTheOthersSharedSettings) {
  Device* a = DeviceTestAccess::createDevice();
  Device* b = DeviceTestAccess::createDevice();
  DevicePrivate& da = DeviceTestAccess::data(*a);
  DevicePrivate& db = DeviceTestAccess::data(*b);
  // A weak pointer watches the old settings without keeping them alive. Device a is their one
  // owner, so they must be gone once the assignment has replaced its pointer.
  std::weak_ptr<device::SharedDeviceSettings> oldSettings = da.m_sharedSettings;
  db.m_rawFamilyText = "Helvane V";

  // The assignment replaces the pointer to the settings and does not write through it, so
  // afterwards both devices follow one object.
  da = db;
  EXPECT_EQ(da.m_sharedSettings.get(), db.m_sharedSettings.get());
  EXPECT_EQ(da.m_rawFamilyText, "Helvane V");
  EXPECT_TRUE(oldSettings.expired()); // freed with its last holder

  // The alias puts one object on both sides. An assignment that gave up its own settings before
  // reading the other's would lose them here.
  DevicePrivate& self = da;
  da = self; // assigning to itself changes nothing
  EXPECT_EQ(da.m_rawFamilyText, "Helvane V");
  EXPECT_EQ(da.m_sharedSettings.get(), db.m_sharedSettings.get());
}

TEST_F(DeviceDataTest, InitializeThresholdsAppliesToPresentClassesOnly) {
  Device* dev = deviceWithMediumAndLarge();
  // small -1 (and absent), medium 5, large 0.
  dev->SetSystemSettings(400.0, 0.0, -1, 5, 0);
  // LARAM has no class and keeps 11, the medium type goes from 22 to 5 and the large one from 33
  // to 0. A threshold of 0 is a value like any other; negative ones leave the type alone.
  EXPECT_EQ(thresholds(*dev), (std::vector<int>{11, 5, 0}));
  // A small threshold of 0 or more is ignored while the device has no small class.
  dev->SetSystemSettings(400.0, 0.0, 7, -1, -1);
  // The 7 finds no small type, and the two -1 leave the 5 and the 0 of the call before in place.
  EXPECT_EQ(thresholds(*dev), (std::vector<int>{11, 5, 0}));
}

struct MemorySizeCase {
  const char* text;
  unsigned expected;
};

// GoogleTest finds this function by argument lookup, so it must stay in the namespace of
// MemorySizeCase. Without it a failing case would be printed as the bytes of the struct.
void PrintTo(const MemorySizeCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class MemorySizeTest : public testing::TestWithParam<MemorySizeCase> {};

TEST_P(MemorySizeTest, ReadsTheNotation) {
  EXPECT_EQ(device::GetMemorySize(GetParam().text), GetParam().expected);
}

// K multiplies by 1024 and M by 1048576, in either case of the letter. The large entries are the
// last that fit in 32 bits: 4095M is 4294967296 - 1048576 and 4194303k is 4294967296 - 1024.
INSTANTIATE_TEST_SUITE_P(Sizes, MemorySizeTest,
                         testing::Values(MemorySizeCase{"20K", 20480}, MemorySizeCase{"20k", 20480},
                                         MemorySizeCase{"2M", 2097152}, MemorySizeCase{"1m", 1048576},
                                         MemorySizeCase{"4M", 4194304}, MemorySizeCase{"4095M", 4293918720u},
                                         MemorySizeCase{"512", 512}, MemorySizeCase{"0", 0},
                                         MemorySizeCase{"4194303k", 4294966272u},
                                         MemorySizeCase{"4294967295", 4294967295u}));

// One handler serves the three calls, so the reports add up and the indices 0, 1 and 2 follow the
// order of the calls.
TEST(MemorySize, RestrictionsOfTheNotation) {
  ScopedRecordingHandler handler;
  EXPECT_EQ(device::GetMemorySize(""), 0u);
  ASSERT_EQ(handler.reports.size(), 1u);
  EXPECT_EQ(handler.reports[0].expression, "!input.empty()");

  // A bad suffix: empty expression, the message, then the number is read
  // with the multiplier 1.
  EXPECT_EQ(device::GetMemorySize("2G"), 2u);
  ASSERT_EQ(handler.reports.size(), 2u);
  EXPECT_FALSE(handler.reports[1].hasExpression);
  EXPECT_EQ(handler.reports[1].message, "Illegal suffix to memory size");
  EXPECT_THAT(handler.reports[1].function, testing::HasSubstr("device::GetMemorySize"));

  // A letter alone: no number, whose conversion then fails.
  EXPECT_THROW(device::GetMemorySize("K"), boost::bad_lexical_cast);
  ASSERT_EQ(handler.reports.size(), 3u);
  EXPECT_EQ(handler.reports[2].expression, "!numericPart.empty()");
}

TEST(MemorySize, SizeBeyond32BitsIsRefusedNotWrapped) {
  ScopedRecordingHandler handler;
  // 4096 x 1048576 is exactly 2 to the power of 32, which a 32-bit product would turn into 0. The
  // second text, 4194304 x 1024, reaches the same number through the other suffix.
  const unsigned size = device::GetMemorySize("4096M");
  ASSERT_EQ(handler.reports.size(), 1u);
  EXPECT_EQ(handler.reports[0].message, "Memory size does not fit in 32 bits");
  EXPECT_NE(size, 0u); // not the wrapped product
  device::GetMemorySize("4194304k");
  EXPECT_EQ(handler.reports.size(), 2u);
}

TEST(MemorySize, DefaultHandlerEndsTheProcessOnAnOversizedSize) {
  // The threadsafe style starts the test program anew for the child process instead of going on
  // from a fork. No recording handler is in place, so the default one has to end the child with
  // status 1 and the message on standard error.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(device::GetMemorySize("4096M"), testing::ExitedWithCode(1),
              testing::HasSubstr("Memory size does not fit in 32 bits"));
}

// Numbers that cannot be read throw instead of being reported. The sign needs a refusal of its
// own, as boost::lexical_cast would wrap "-1" to 4294967295 for an unsigned. "4294967296" is too
// large as a number before any suffix counts, so it throws, while "4096M" above is reported.
TEST(MemorySize, MalformedNumbersThrow) {
  for (const char* text : {"20 K", " 20", "20 ", "-1", "-1k", "1.5k", "1x2", "4294967296", "20\n"})
    EXPECT_THROW(device::GetMemorySize(text), boost::bad_lexical_cast) << '"' << text << '"';
}

TEST(TextConversions, WholeTextOnly) {
  EXPECT_EQ(device::TextToInt("-12"), -12);
  EXPECT_EQ(device::TextToUnsigned("12"), 12u);
  EXPECT_EQ(device::TextToUnsigned("4294967295"), 4294967295u);
  EXPECT_EQ(device::TextToDouble("0.05"), 0.05);
  EXPECT_EQ(device::TextToDouble("-3"), -3.0);
  for (const char* text : {"", " 1", "1 ", "1\n", "1x", "0x10"}) {
    EXPECT_THROW(device::TextToInt(text), boost::bad_lexical_cast) << '"' << text << '"';
    EXPECT_THROW(device::TextToUnsigned(text), boost::bad_lexical_cast) << '"' << text << '"';
    EXPECT_THROW(device::TextToDouble(text), boost::bad_lexical_cast) << '"' << text << '"';
  }
  // A negative text is never an unsigned value.
  EXPECT_THROW(device::TextToUnsigned("-1"), boost::bad_lexical_cast);
  // The sign itself is refused: the value 0 would fit.
  EXPECT_THROW(device::TextToUnsigned("-0"), boost::bad_lexical_cast);
  EXPECT_THROW(device::TextToUnsigned("4294967296"), boost::bad_lexical_cast);
  EXPECT_THROW(device::TextToInt("2147483648"), boost::bad_lexical_cast);
}

// Three spellings mean true and other texts mean false without an error, "1" and "yes" among them.
TEST(TextConversions, Booleans) {
  EXPECT_TRUE(device::TextToBool("true"));
  EXPECT_TRUE(device::TextToBool("True"));
  EXPECT_TRUE(device::TextToBool("TRUE"));
  EXPECT_FALSE(device::TextToBool("yes"));
  EXPECT_FALSE(device::TextToBool("1"));
  EXPECT_FALSE(device::TextToBool(""));
  EXPECT_FALSE(device::TextToBool(" true"));
  EXPECT_TRUE(device::TextToBoolWithDefault("", true));
  EXPECT_FALSE(device::TextToBoolWithDefault("", false));
  EXPECT_TRUE(device::TextToBoolWithDefault("True", false));
  // The default stands in for an empty text alone. An unknown word is still read as false, even
  // where the default is true.
  EXPECT_FALSE(device::TextToBoolWithDefault("yes", true));
}

// Neither letter case nor a trailing space is forgiven; a text that matches no keyword gives
// DSP_Unknown and raises no error.
TEST(DSPTypeKeywords, ExactCaseSensitiveMatch) {
  EXPECT_EQ(device::GetDSPTypeFromKeyword("quorvel"), device::DSP_Quorvel);
  EXPECT_EQ(device::GetDSPTypeFromKeyword("forkel"), device::DSP_Forkel);
  EXPECT_EQ(device::GetDSPTypeFromKeyword("vp1"), device::DSP_VP1);
  EXPECT_EQ(device::GetDSPTypeFromKeyword("vp2"), device::DSP_VP2);
  EXPECT_EQ(device::GetDSPTypeFromKeyword("vp3"), device::DSP_VP3);
  EXPECT_EQ(device::GetDSPTypeFromKeyword("vp4"), device::DSP_VP4);
  EXPECT_EQ(device::GetDSPTypeFromKeyword("Forkel"), device::DSP_Unknown);
  EXPECT_EQ(device::GetDSPTypeFromKeyword("VP1"), device::DSP_Unknown);
  EXPECT_EQ(device::GetDSPTypeFromKeyword("vp1 "), device::DSP_Unknown);
  EXPECT_EQ(device::GetDSPTypeFromKeyword(""), device::DSP_Unknown);
}

TEST_F(DeviceDataTest, FactoryCacheOwnsCreatedDevicesAndCopies) {
  const std::size_t before = DeviceTestAccess::cachedDeviceCount();
  Device* dev = DeviceTestAccess::createDevice();
  Device* copy = dev->GetCopyWithLocalOverrides(5.0, -1, -1, -1);
  EXPECT_NE(copy, dev);
  // Counted from the size at the start, so devices left by others do not matter: one entry for the
  // device and one for its copy, which the factory therefore owns too.
  EXPECT_EQ(DeviceTestAccess::cachedDeviceCount(), before + 2);
  device::deviceFactory.ClearDevices();
  EXPECT_EQ(DeviceTestAccess::cachedDeviceCount(), 0u);
}

TEST_F(DeviceDataTest, UnknownDevice) {
  Device* unknown = device::deviceFactory.GetUnknownDevice();
  ASSERT_NE(unknown, nullptr);
  // A second request must return the same object, which is made once and kept.
  EXPECT_EQ(device::deviceFactory.GetUnknownDevice(), unknown);
  EXPECT_EQ(unknown->GetFamily(), FAMILY_UNKNOWN);
  EXPECT_EQ(unknown->GetRawFamilyText(), "Unknown");
  EXPECT_EQ(unknown->GetFamilyText(), "Unknown");
  EXPECT_EQ(unknown->GetDSPBlockType(), device::DSP_Unknown);
  EXPECT_TRUE(unknown->getInitialiseMemories());

  const DevicePrivate& d = DeviceTestAccess::data(*unknown);
  // The checks below index the list, so a wrong size has to stop the test here.
  ASSERT_EQ(d.m_memoryTypes.size(), 1u);
  const MemoryType& fake = d.m_memoryTypes[0];
  EXPECT_EQ(fake.GetName(), "FAKE_MEMORY");
  EXPECT_EQ(DeviceTestAccess::threshold(fake), 0);
  EXPECT_TRUE(fake.GetSupportsOldDataMode());
  EXPECT_TRUE(fake.DoesMemoryHaveOutputRegisters());
  EXPECT_FALSE(fake.CanMemoryBeUnregistered(0.0));
  EXPECT_FALSE(fake.IsLUTRAM());
  EXPECT_TRUE(fake.SupportsInitFiles());
  EXPECT_TRUE(fake.CanWritePortDataBeRead());
  EXPECT_EQ(fake.GetSimpleDualPortFMax(), 9999.0);
  EXPECT_EQ(fake.GetTrueDualPortFMax(), 9999.0);
  ASSERT_EQ(fake.GetMixableDimensionsLists().size(), 1u);
  ASSERT_EQ(fake.GetMixableDimensionsLists()[0].size(), 1u);
  EXPECT_EQ(fake.GetMixableDimensionsLists()[0][0].depth, 1048576u);
  EXPECT_EQ(fake.GetMixableDimensionsLists()[0][0].width, 1024u);
  EXPECT_EQ(fake.GetMinimumBlockDepth(1, 1048576), 1u);

  // Clearing the device cache leaves the unknown device alone.
  device::deviceFactory.ClearDevices();
  EXPECT_EQ(device::deviceFactory.GetUnknownDevice(), unknown);
  EXPECT_EQ(unknown->GetRawFamilyText(), "Unknown");
}

// A message interface that records info messages.
class RecordingInterface : public util::MessageInterface {
public:
  using util::MessageInterface::info;
  void error(const std::string&, const Parameters&) override {}
  void warning(const std::string&, const Parameters&) override {}
  void info(const std::string& id, const Parameters& parameters) override {
    // Stores copies, so the record stays valid after the sender's strings and parameters are gone.
    infos.emplace_back(id, parameters);
  }
  std::vector<std::pair<std::string, Parameters>> infos;
};

TEST(DeviceFactoryMessages, InfoGoesToTheInstalledInterface) {
  RecordingInterface recorder;
  device::setMessageInterface(&recorder);
  device::deviceFactory.showInfoMessage("Opening", {{"FILENAME", "/x/device.xml"}});
  // The factory's messages go to a pointer, and recorder lives on this stack, so it must be
  // replaced before the test returns. The message sent next shows that nothing reaches the old
  // interface: the record stays at one.
  device::setMessageInterface(&util::nullMessageInterface);
  device::deviceFactory.showInfoMessage("dropped", {});

  ASSERT_EQ(recorder.infos.size(), 1u);
  EXPECT_EQ(recorder.infos[0].first, "Opening");
  EXPECT_EQ(recorder.infos[0].second, (util::MessageInterface::Parameters{{"FILENAME", "/x/device.xml"}}));
}

} // namespace
