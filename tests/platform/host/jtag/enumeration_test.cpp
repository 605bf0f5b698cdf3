// Enumeration: the count protocol of the client's cable and device lists
// (47 with the number needed, then a second call with room for all), keys
// that stay with their cable, and the hub's name lists in world order.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "jtag_test_support.h"

namespace jtag_enumeration_test {

// Records with a pattern in every byte, to show which ones a call wrote.
template <typename Record>
std::vector<Record> patterned(std::size_t count) {
  // Pointers in these records hold the pattern too, so a name may be read only from a record that
  // a call has filled.
  std::vector<Record> records(count);
  std::memset(static_cast<void*>(records.data()), 0xA5, count * sizeof(Record));
  return records;
}

// Compares whole records byte by byte, padding included, so a call that merely cleared a field or
// wrote a null pointer is noticed. It makes sense only for records that came from patterned.
template <typename Record>
bool untouched(const Record& record) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  for (std::size_t i = 0; i < sizeof(Record); ++i)
    if (bytes[i] != 0xA5) return false;
  return true;
}

// The parameter is the number of cables or devices in the world.
class CountProtocol : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(CountProtocol, CablesWithRoomForEightAnswerAllOrTheNumberNeeded) {
  const std::uint32_t present = GetParam();
  jtagsim::World world;
  for (std::uint32_t i = 0; i < present; ++i) world.addCable("cable-" + std::to_string(i));

  auto records = patterned<OZI_HARDWARE>(8);
  std::uint32_t count = 8;
  const OZI_ERROR first = ozi_get_hardware(&count, records.data(), 2147483647);
  // The count is the number present in both outcomes: the records written on success, the room
  // needed on failure.
  EXPECT_EQ(count, present);
  // Of the values used, only 9 comes here. The first call must not fill the eight records it had
  // room for; a partial list would look like a complete one.
  if (present > 8) {
    EXPECT_EQ(first, OZI_ARRAY_TOO_SMALL);
    for (const auto& record : records) EXPECT_TRUE(untouched(record));
    // The count from the failed call is both the size of the new array and the room announced to
    // the second call.
    records = patterned<OZI_HARDWARE>(count);
    ASSERT_EQ(ozi_get_hardware(&count, records.data(), 2147483647), OZI_SUCCESS);
    EXPECT_EQ(count, present);
  } else {
    EXPECT_EQ(first, OZI_SUCCESS);
    // Records past the number present stay as they were. With no cables that is all eight; with
    // eight cables the loop has nothing to check.
    for (std::size_t i = present; i < records.size(); ++i) EXPECT_TRUE(untouched(records[i])) << i;
  }
  // Whichever branch ran, records now holds the complete list in the order the cables were added.
  for (std::uint32_t i = 0; i < present; ++i) {
    EXPECT_STREQ(records[i].name, ("cable-" + std::to_string(i)).c_str());
    EXPECT_EQ(records[i].chain, world.cable(i).chain());
    EXPECT_EQ(records[i].key, world.cable(i).key());
  }
}

TEST_P(CountProtocol, DevicesWithRoomForEightAnswerAllOrTheNumberNeeded) {
  const std::uint32_t present = GetParam();
  jtagsim::World world;
  jtagsim::Cable& cable = world.addCable("c");
  // Identifiers start at 0x100 so that one cannot be mistaken for the device's index.
  for (std::uint32_t i = 0; i < present; ++i) cable.addDevice("dev-" + std::to_string(i), 0x100 + i);

  auto devices = patterned<OZI_DEVICE>(8);
  std::uint32_t count = 8;
  const OZI_ERROR first = ozi_read_device_chain(cable.chain(), &count, devices.data(), true);
  EXPECT_EQ(count, present);
  if (present > 8) {
    EXPECT_EQ(first, OZI_ARRAY_TOO_SMALL);
    for (const auto& device : devices) EXPECT_TRUE(untouched(device));
    devices = patterned<OZI_DEVICE>(count);
    ASSERT_EQ(ozi_read_device_chain(cable.chain(), &count, devices.data(), true), OZI_SUCCESS);
    EXPECT_EQ(count, present);
  } else {
    EXPECT_EQ(first, OZI_SUCCESS);
    for (std::size_t i = present; i < devices.size(); ++i) EXPECT_TRUE(untouched(devices[i])) << i;
  }
  for (std::uint32_t i = 0; i < present; ++i) {
    EXPECT_STREQ(devices[i].name, ("dev-" + std::to_string(i)).c_str());
    EXPECT_EQ(devices[i].identifier, 0x100 + i);
  }
}

// The edges of a room of eight: empty, one, exactly full and one too many.
INSTANTIATE_TEST_SUITE_P(JtagEnumeration, CountProtocol, ::testing::Values(0u, 1u, 8u, 9u));

TEST(JtagEnumeration, ACountQueryWithoutAnArrayAnswersTheNumberNeeded) {
  jtagsim::World world;
  world.addCable("a").addDevice("d", 1);
  world.addCable("b");
  std::uint32_t count = 0;
  // A null array with a count of 0 is a valid question, answered by the too-small result together
  // with the number.
  EXPECT_EQ(ozi_get_hardware(&count, nullptr, 0), OZI_ARRAY_TOO_SMALL);
  EXPECT_EQ(count, 2u);
  // Set back to 0, since the cable call left 2 there and the count is read as the room available.
  count = 0;
  EXPECT_EQ(ozi_read_device_chain(world.cable(0).chain(), &count, nullptr, false), OZI_ARRAY_TOO_SMALL);
  EXPECT_EQ(count, 1u);
  // An empty list needs no array.
  count = 0;
  EXPECT_EQ(ozi_read_device_chain(world.cable(1).chain(), &count, nullptr, false), OZI_SUCCESS);
  EXPECT_EQ(count, 0u);
}

TEST(JtagEnumeration, KeysAndChainsStayWithTheirCableAlsoAfterAnotherCableIsAdded) {
  jtagsim::World world;
  world.addCable("a");
  world.addCable("b");
  OZI_HARDWARE before[2];
  std::uint32_t count = 2;
  ASSERT_EQ(ozi_get_hardware(&count, before, 0), OZI_SUCCESS);
  // Distinct values matter here: if all cables shared one key, the comparisons further down would
  // pass without proving anything.
  EXPECT_NE(before[0].key, before[1].key);
  EXPECT_NE(before[0].chain, before[1].chain);

  world.addCable("c");
  OZI_HARDWARE after[3];
  count = 3;
  ASSERT_EQ(ozi_get_hardware(&count, after, 0), OZI_SUCCESS);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(after[i].key, before[i].key) << i;
    EXPECT_EQ(after[i].chain, before[i].chain) << i;
  }
  EXPECT_NE(after[2].key, before[0].key);
  EXPECT_NE(after[2].key, before[1].key);

  // A cable taken away leaves the list; the others keep their keys.
  world.removeCable(world.cable(0));
  // The array still has room for three, while two cables are left to list.
  count = 3;
  ASSERT_EQ(ozi_get_hardware(&count, after, 0), OZI_SUCCESS);
  ASSERT_EQ(count, 2u);
  // The list closes up, so "b" moves from index 1 to 0 with its key unchanged; a key therefore
  // identifies a cable where an index does not.
  EXPECT_EQ(after[0].key, before[1].key);
  EXPECT_STREQ(after[1].name, "c");
  // The handle of the removed cable is refused and not passed on to a cable that took its place in
  // the list.
  EXPECT_EQ(ozi_lock_chain(before[0].chain, 0), OZI_INVALID_HANDLE);
}

TEST(JtagEnumeration, HubListsNamesInWorldOrderAndANameAddedTwiceTwice) {
  jtagsim::World world;
  jtagsim::Cable& first = world.addCable("usb-a");
  world.addCable("usb-b");
  world.addCable("usb-a");
  first.addDevice("flash", 1);
  first.addDevice("fpga", 2);
  first.addDevice(std::nullopt, 3);
  first.addDevice("flash", 4);

  // A start value that fits no expected answer: the hub call overwrites the count and does not
  // read it as room.
  std::uint32_t count = 99;
  const char** names = nullptr;
  ASSERT_EQ(prh_get_hardware(&count, &names), PRH_SUCCESS);
  ASSERT_EQ(count, 3u);
  EXPECT_STREQ(names[0], "usb-a");
  EXPECT_STREQ(names[1], "usb-b");
  EXPECT_STREQ(names[2], "usb-a");
  // The hub's array ends with a null pointer after the last name, so it can be walked without the
  // count.
  EXPECT_EQ(names[3], nullptr);
  // Unchanged world, unchanged array.
  const char** again = nullptr;
  ASSERT_EQ(prh_get_hardware(&count, &again), PRH_SUCCESS);
  // Compares the pointers themselves, not the texts.
  EXPECT_EQ(again, names);

  // The devices of "usb-a" are those of the last cable of that name: none.
  ASSERT_EQ(prh_get_device("usb-a", &count, &names), PRH_SUCCESS);
  EXPECT_EQ(count, 0u);
  // Index 2 is the second cable called "usb-a", the one that the name lookup reaches.
  world.cable(2).addDevice("fpga-x", 7);
  world.cable(2).addDevice("fpga-x", 8);
  ASSERT_EQ(prh_get_device("usb-a", &count, &names), PRH_SUCCESS);
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(names[0], "fpga-x");
  EXPECT_STREQ(names[1], "fpga-x");

  // Through the client, the first cable's chain lists its four devices in
  // chain order, the one without a name with a null name.
  OZI_DEVICE devices[4];
  count = 4;
  // The client goes by chain handle, so it can still list the first "usb-a", which the hub's
  // lookup by name passes over.
  ASSERT_EQ(ozi_read_device_chain(first.chain(), &count, devices, true), OZI_SUCCESS);
  EXPECT_STREQ(devices[0].name, "flash");
  EXPECT_STREQ(devices[1].name, "fpga");
  EXPECT_EQ(devices[2].name, nullptr);
  EXPECT_STREQ(devices[3].name, "flash");

  // prh_get_device of a cable that is not there fails and writes nothing.
  count = 99;
  names = nullptr;
  EXPECT_EQ(prh_get_device("usb-c", &count, &names), PRH_NO_CABLE);
  // Both outputs keep the values set before the call, so a caller must look at the result before
  // using them.
  EXPECT_EQ(count, 99u);
  EXPECT_EQ(names, nullptr);
}

TEST(JtagEnumeration, HubListsADeviceWithoutANameAsAnEmptyText) {
  jtagsim::World world;
  jtagsim::Cable& cable = world.addCable("c");
  cable.addDevice("flash", 1);
  cable.addDevice(std::nullopt, 2);
  std::uint32_t count = 0;
  const char** names = nullptr;
  ASSERT_EQ(prh_get_device("c", &count, &names), PRH_SUCCESS);
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(names[0], "flash");
  // The same device has a null name in the client's records; here null would read as the end of
  // the list.
  EXPECT_STREQ(names[1], "");
}

}  // namespace jtag_enumeration_test
