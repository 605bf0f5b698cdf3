// The debug hub: opening the hub of a configured FPGA, the node count as one
// byte, the identity of each node, and handles that stop working once closed.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "jtag_test_support.h"

namespace jtag_hub_test {

jtagsim::NodeInfo identity(std::uint8_t instance, std::uint16_t manufacturer, std::uint8_t type,
                           std::uint8_t version) {
  jtagsim::NodeInfo info;
  info.instance = instance;
  info.manufacturer = manufacturer;
  info.type = type;
  info.version = version;
  info.application = "node";
  return info;
}

TEST(JtagHub, OpensTheHubOfAConfiguredFpgaOnly) {
  jtagsim::World world;
  jtag_worlds::fpgaWithoutHub(world);
  jtagsim::Cable& other = world.addCable("other");
  other.addDevice("fpga", 5).addHub();

  struct Case {
    const char* cable;
    const char* device;
    int result;
  };
  const Case cases[] = {
      {"other", "fpga", PRH_SUCCESS},
      {jtag_worlds::kCable, jtag_worlds::kFpga, PRH_NO_HUB},
      {jtag_worlds::kCable, jtag_worlds::kFlash, PRH_NO_HUB},
      {"absent", "fpga", PRH_NO_CABLE},
      {"other", "absent", PRH_NO_DEVICE},
      {nullptr, "fpga", PRH_INVALID_ARGUMENT},
      {"other", nullptr, PRH_INVALID_ARGUMENT},
  };
  for (const Case& c : cases) {
    std::int32_t hub = -7;
    EXPECT_EQ(prh_hub_open(c.cable, c.device, &hub), c.result)
        << (c.cable ? c.cable : "null") << " / " << (c.device ? c.device : "null");
    if (c.result == PRH_SUCCESS)
      EXPECT_GE(hub, 0);
    else
      EXPECT_EQ(hub, -7);
  }
  EXPECT_EQ(prh_hub_open("other", "fpga", nullptr), PRH_INVALID_ARGUMENT);

  // Once configured, the FPGA's hub opens; two opens give two handles.
  world.cable(0).device(1).addHub();
  std::int32_t a = -1;
  std::int32_t b = -1;
  EXPECT_EQ(prh_hub_open(jtag_worlds::kCable, jtag_worlds::kFpga, &a), PRH_SUCCESS);
  EXPECT_EQ(prh_hub_open(jtag_worlds::kCable, jtag_worlds::kFpga, &b), PRH_SUCCESS);
  EXPECT_GE(a, 0);
  EXPECT_GE(b, 0);
  EXPECT_NE(a, b);
}

TEST(JtagHub, TheNodeCountIsExactlyOneByte) {
  jtagsim::World world;
  jtagsim::Hub& hub = jtag_worlds::hubWithoutNodes(world);
  std::int32_t handle = -1;
  ASSERT_EQ(prh_hub_open(jtag_worlds::kCable, jtag_worlds::kFpga, &handle), PRH_SUCCESS);

  std::uint8_t bytes[2] = {0xEE, 0xEE};
  ASSERT_EQ(prh_hub_get_number_of_nodes(handle, bytes), PRH_SUCCESS);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[1], 0xEE);

  for (int i = 0; i < 3; ++i) hub.addNode(identity(0, 1, 1, 1));
  ASSERT_EQ(prh_hub_get_number_of_nodes(handle, bytes), PRH_SUCCESS);
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(bytes[1], 0xEE);

  // 255 nodes still fit the byte; a 256th cannot be added.
  for (int i = 3; i < 255; ++i) hub.addNode(identity(0, 1, 1, 1));
  ASSERT_EQ(prh_hub_get_number_of_nodes(handle, bytes), PRH_SUCCESS);
  EXPECT_EQ(bytes[0], 255);
  EXPECT_EQ(bytes[1], 0xEE);
  EXPECT_THROW(hub.addNode(identity(0, 1, 1, 1)), std::length_error);
  EXPECT_EQ(prh_hub_get_number_of_nodes(handle, nullptr), PRH_INVALID_ARGUMENT);
}

TEST(JtagHub, NodeInfoFillsTheFourFieldsPerIndexAndFailsBeyondTheLast) {
  jtagsim::World world;
  jtagsim::Hub& hub = jtag_worlds::hubWithoutNodes(world);
  hub.addNode(identity(0, 110, 2, 1));
  hub.addHilNode(jtag_worlds::standardHil());
  hub.addNode(identity(4, 0x7FF, 31, 9));
  std::int32_t handle = -1;
  ASSERT_EQ(prh_hub_open(jtag_worlds::kCable, jtag_worlds::kFpga, &handle), PRH_SUCCESS);

  struct Expected {
    std::uint8_t instance;
    std::uint16_t manufacturer;
    std::uint8_t type;
    std::uint8_t version;
  };
  const Expected expected[] = {{0, 110, 2, 1}, {0, 110, 6, 1}, {4, 0x7FF, 31, 9}};
  for (std::uint8_t i = 0; i < 3; ++i) {
    PRH_NODE_INFO info;
    std::memset(&info, 0xA5, sizeof info);
    ASSERT_EQ(prh_hub_get_node_info(handle, i, &info), PRH_SUCCESS) << int(i);
    EXPECT_EQ(info.instance, expected[i].instance) << int(i);
    EXPECT_EQ(info.manufacturer, expected[i].manufacturer) << int(i);
    EXPECT_EQ(info.type, expected[i].type) << int(i);
    EXPECT_EQ(info.version, expected[i].version) << int(i);
  }
  for (std::uint8_t beyond : {std::uint8_t(3), std::uint8_t(255)}) {
    PRH_NODE_INFO info;
    std::memset(&info, 0xA5, sizeof info);
    EXPECT_EQ(prh_hub_get_node_info(handle, beyond, &info), PRH_NO_NODE);
    EXPECT_EQ(info.instance, 0xA5);
    EXPECT_EQ(info.type, 0xA5);
  }
  EXPECT_EQ(prh_hub_get_node_info(handle, 0, nullptr), PRH_INVALID_ARGUMENT);
}

TEST(JtagHub, CloseReleasesTheHandleAndCallsOnItFailWithoutWriting) {
  jtagsim::World world;
  jtag_worlds::hilWorld(world);
  std::int32_t handle = -1;
  ASSERT_EQ(prh_hub_open(jtag_worlds::kCable, jtag_worlds::kFpga, &handle), PRH_SUCCESS);
  ASSERT_EQ(prh_hub_close(handle), PRH_SUCCESS);

  for (std::int32_t bad : {handle, handle + 1, std::int32_t(-1), std::int32_t(12345)}) {
    std::uint8_t count = 0xEE;
    EXPECT_EQ(prh_hub_get_number_of_nodes(bad, &count), PRH_INVALID_HANDLE) << bad;
    EXPECT_EQ(count, 0xEE);
    PRH_NODE_INFO info;
    std::memset(&info, 0xA5, sizeof info);
    EXPECT_EQ(prh_hub_get_node_info(bad, 0, &info), PRH_INVALID_HANDLE) << bad;
    EXPECT_EQ(info.instance, 0xA5);
    EXPECT_EQ(prh_hub_close(bad), PRH_INVALID_HANDLE) << bad;
  }
}

TEST(JtagHub, OfTwoDevicesOfOneNameTheLaterIsOpened) {
  jtagsim::World world;
  jtagsim::Cable& cable = world.addCable("c");
  cable.addDevice("fpga", 1).addHub().addNode(identity(0, 1, 1, 1));
  jtagsim::Hub& later = cable.addDevice("fpga", 2).addHub();
  later.addNode(identity(0, 1, 1, 1));
  later.addNode(identity(0, 1, 1, 1));
  std::int32_t handle = -1;
  ASSERT_EQ(prh_hub_open("c", "fpga", &handle), PRH_SUCCESS);
  std::uint8_t count = 0;
  ASSERT_EQ(prh_hub_get_number_of_nodes(handle, &count), PRH_SUCCESS);
  EXPECT_EQ(count, 2);
}

}  // namespace jtag_hub_test
