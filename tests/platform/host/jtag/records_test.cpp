// The records the callers read at fixed byte offsets: each field written
// through the world and read back from the raw bytes at the offset the
// callers use, not through the structure's member names.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "jtag_test_support.h"

namespace jtag_records_test {

// Pins the layout of the hardware, device and node-info records twice. Compile-time assertions fix
// sizes and offsets, then each test builds a world, fills records through the ozi or prh calls and
// reads the raw bytes back at literal offsets. Buffers are pre-filled with 0xA5, so a field that a
// call skipped cannot pass for one it wrote, not even a null pointer.
static_assert(sizeof(OZI_HARDWARE) == 64);
static_assert(offsetof(OZI_HARDWARE, chain) == 0 && offsetof(OZI_HARDWARE, key) == 8);
static_assert(offsetof(OZI_HARDWARE, name) == 16 && offsetof(OZI_HARDWARE, port) == 24);
static_assert(offsetof(OZI_HARDWARE, server) == 48);
static_assert(sizeof(OZI_DEVICE) == 24);
static_assert(offsetof(OZI_DEVICE, identifier) == 0 && offsetof(OZI_DEVICE, name) == 16);
static_assert(offsetof(PRH_NODE_INFO, instance) == 0 && offsetof(PRH_NODE_INFO, manufacturer) == 2);
static_assert(offsetof(PRH_NODE_INFO, type) == 4 && offsetof(PRH_NODE_INFO, version) == 5);

// Copies the bytes out instead of casting the pointer, so neither the alignment of the offset nor
// the aliasing rules matter. T must be trivially copyable, and offset plus sizeof(T) must stay
// within the record.
template <typename T>
T at(const unsigned char* bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

TEST(JtagRecords, HardwareRecordCarriesChainKeyAndTextsAtTheirOffsets) {
  jtagsim::World world;
  world.addCable("first");
  jtagsim::Cable& cable = world.addCable("second");
  // Only the second cable is changed; the first keeps its defaults, which the lookup by name below
  // expects to be "USB-1" and "localhost".
  cable.setPort("port-2").setServer(std::nullopt);

  OZI_HARDWARE records[2];
  std::memset(records, 0xA5, sizeof records);
  std::uint32_t count = 2;
  ASSERT_EQ(ozi_get_hardware(&count, records, 1000), OZI_SUCCESS);
  // Cables are listed in the order they were added, so "second" is at index 1, 64 bytes into the
  // array.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&records[1]);
  EXPECT_EQ(at<OZI_CHAIN*>(bytes, 0), cable.chain());
  EXPECT_EQ(at<std::uint32_t>(bytes, 8), cable.key());
  EXPECT_STREQ(at<const char*>(bytes, 16), "second");
  EXPECT_STREQ(at<const char*>(bytes, 24), "port-2");
  EXPECT_EQ(at<const char*>(bytes, 48), nullptr);

  OZI_HARDWARE found;
  std::memset(&found, 0xA5, sizeof found);
  ASSERT_EQ(ozi_find_hardware("first", &found, 5000), OZI_SUCCESS);
  bytes = reinterpret_cast<const unsigned char*>(&found);
  EXPECT_EQ(at<OZI_CHAIN*>(bytes, 0), world.cable(0).chain());
  EXPECT_EQ(at<std::uint32_t>(bytes, 8), world.cable(0).key());
  EXPECT_STREQ(at<const char*>(bytes, 16), "first");
  EXPECT_STREQ(at<const char*>(bytes, 24), "USB-1");
  EXPECT_STREQ(at<const char*>(bytes, 48), "localhost");
  // The bytes the callers do not read are cleared, not left as they were.
  for (std::size_t i : {12u, 32u, 40u, 56u}) EXPECT_EQ(bytes[i], 0) << "byte " << i;
}

TEST(JtagRecords, DeviceRecordCarriesIdentifierAndNameAtTheirOffsets) {
  jtagsim::World world;
  jtagsim::Cable& cable = world.addCable("c");
  cable.addDevice("dev", 0x8000ABCDu);
  // A device without a name must yield a null pointer at offset 16, not an empty string.
  cable.addDevice(std::nullopt, 0x1234u);

  OZI_DEVICE devices[2];
  std::memset(devices, 0xA5, sizeof devices);
  std::uint32_t count = 2;
  ASSERT_EQ(ozi_read_device_chain(cable.chain(), &count, devices, true), OZI_SUCCESS);
  ASSERT_EQ(count, 2u);
  const auto* first = reinterpret_cast<const unsigned char*>(&devices[0]);
  EXPECT_EQ(at<std::uint32_t>(first, 0), 0x8000ABCDu);
  EXPECT_STREQ(at<const char*>(first, 16), "dev");
  const auto* second = reinterpret_cast<const unsigned char*>(&devices[1]);
  EXPECT_EQ(at<std::uint32_t>(second, 0), 0x1234u);
  EXPECT_EQ(at<const char*>(second, 16), nullptr);
}

TEST(JtagRecords, NodeInfoCarriesInstanceManufacturerTypeAndVersionAtTheirBytes) {
  jtagsim::World world;
  jtagsim::Hub& hub = world.addCable("c").addDevice("fpga", 1).addHub();
  jtagsim::NodeInfo info;
  // The four values differ from one another, so two swapped fields would show.
  info.instance = 0x03;
  info.manufacturer = 0x1234;
  info.type = 0x56;
  info.version = 0x78;
  hub.addNode(info);

  std::int32_t handle = -1;
  ASSERT_EQ(prh_hub_open("c", "fpga", &handle), PRH_SUCCESS);
  // A plain byte buffer with the record's alignment lets the call write through the cast pointer
  // while the test still sees the gaps between fields.
  alignas(PRH_NODE_INFO) unsigned char bytes[sizeof(PRH_NODE_INFO)];
  std::memset(bytes, 0xA5, sizeof bytes);
  ASSERT_EQ(prh_hub_get_node_info(handle, 0, reinterpret_cast<PRH_NODE_INFO*>(bytes)), PRH_SUCCESS);
  EXPECT_EQ(bytes[0], 0x03);
  EXPECT_EQ(at<std::uint16_t>(bytes, 2), 0x1234);
  EXPECT_EQ(bytes[4], 0x56);
  EXPECT_EQ(bytes[5], 0x78);
  // Byte 1 lies between instance at 0 and manufacturer at 2; zero shows that the call cleared it,
  // as the fill was 0xA5.
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(prh_hub_close(handle), PRH_SUCCESS);
}

}  // namespace jtag_records_test
