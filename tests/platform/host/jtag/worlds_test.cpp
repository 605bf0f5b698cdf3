// The world states that the callers' tests build (tests/support/jtag_worlds.h),
// each shown to answer as its name says, and the rule of one current world.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "jtag_test_support.h"

namespace jtag_worlds_test {

// Builds each prepared world and questions it through the same prh and ozi calls that a client
// makes. One helper walks the FPGA's hub and returns the node identities, which are compared with
// the standard HIL identity, instance 0 included; another reads the node's ROM through queued
// scans. The last tests cover the rule of one current world: without one the calls answer as if
// nothing were attached, a second one cannot be constructed beside the first, and chains of a
// world that is gone are refused.
bool isHilIdentity(const PRH_NODE_INFO& info) {
  return info.instance == 0 && info.manufacturer == 110 && info.type == 6 && info.version == 1;
}

// The identities of the nodes of the FPGA's hub, through the hub's calls.
std::vector<PRH_NODE_INFO> hubNodes() {
  std::vector<PRH_NODE_INFO> result;
  std::int32_t hub = -1;
  // The checks are EXPECT and not ASSERT because ASSERT returns without a value, which does not
  // compile in a function that returns a vector.
  EXPECT_EQ(prh_hub_open(jtag_worlds::kCable, jtag_worlds::kFpga, &hub), PRH_SUCCESS);
  std::uint8_t count = 0;
  EXPECT_EQ(prh_hub_get_number_of_nodes(hub, &count), PRH_SUCCESS);
  for (std::uint8_t i = 0; i < count; ++i) {
    PRH_NODE_INFO info{};
    EXPECT_EQ(prh_hub_get_node_info(hub, i, &info), PRH_SUCCESS);
    result.push_back(info);
  }
  EXPECT_EQ(prh_hub_close(hub), PRH_SUCCESS);
  return result;
}

// The ROM values of the standard HIL node's place in the world.
std::vector<std::uint8_t> readRom() {
  OZI_OPEN* node = jtag_test::openStandardHil();
  // 0xEE is larger than any 4-bit ROM value, so an entry that was never read stands out. The same
  // filler is returned when the node cannot be opened.
  std::vector<std::uint8_t> rom(18, 0xEE);
  if (!node) return rom;
  EXPECT_EQ(ozi_access_overlay(node, 3, nullptr), OZI_SUCCESS);
  // Eighteen repetitions of a 4-bit read put one nibble in each byte, so rom[i] is ROM value i.
  // The buffer must stay alive and in place until the flush, which is what fills it.
  EXPECT_EQ(ozi_access_dr(node, 4, 0x11, 0, 0, nullptr, 0, 4, rom.data(), 18), OZI_SUCCESS);
  EXPECT_EQ(ozi_flush(node), OZI_SUCCESS);
  EXPECT_EQ(ozi_close_device(node), OZI_SUCCESS);
  return rom;
}

TEST(JtagWorlds, TheWorkingSetUpHasTheFpgaSecondAndItsHilNodeFirst) {
  jtagsim::World world;
  jtagsim::Node& hil = jtag_worlds::hilWorld(world);
  std::uint32_t count = 0;
  const char** names = nullptr;
  ASSERT_EQ(prh_get_device(jtag_worlds::kCable, &count, &names), PRH_SUCCESS);
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(names[0], jtag_worlds::kFlash);
  EXPECT_STREQ(names[1], jtag_worlds::kFpga);
  const auto nodes = hubNodes();
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_TRUE(isHilIdentity(nodes[0]));
  const std::vector<std::uint8_t> rom = readRom();
  // Nibbles come lowest first. The first two give 6 << 4 | 14 = 110, the validity code; the next
  // eight, read from r9 down to r2, give 0x12345678.
  EXPECT_EQ(rom, (std::vector<std::uint8_t>{14, 6, 8, 7, 6, 5, 4, 3, 2, 1, 8, 1, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(hil.hil()->offset, 7u);
  EXPECT_EQ(hil.hil()->frameBytes(), 4u);
}

TEST(JtagWorlds, NoCable) {
  jtagsim::World world;
  jtag_worlds::noCable(world);
  // Starts above zero, so the zero checked below must have been written by the call.
  std::uint32_t count = 5;
  const char** names = nullptr;
  ASSERT_EQ(prh_get_hardware(&count, &names), PRH_SUCCESS);
  EXPECT_EQ(count, 0u);
  // The count works both ways: on entry the room in the array, on return the number of records
  // found.
  count = 8;
  OZI_HARDWARE records[8];
  ASSERT_EQ(ozi_get_hardware(&count, records, 0), OZI_SUCCESS);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(ozi_find_hardware(jtag_worlds::kCable, records, 5000), OZI_NOT_FOUND);
}

TEST(JtagWorlds, ACableWithoutDevices) {
  jtagsim::World world;
  jtagsim::Cable& cable = jtag_worlds::cableWithoutDevices(world);
  std::uint32_t count = 5;
  const char** names = nullptr;
  ASSERT_EQ(prh_get_device(jtag_worlds::kCable, &count, &names), PRH_SUCCESS);
  EXPECT_EQ(count, 0u);
  // The name list ends with a null pointer even when it holds no names.
  EXPECT_EQ(names[0], nullptr);
  count = 8;
  OZI_DEVICE devices[8];
  ASSERT_EQ(ozi_read_device_chain(cable.chain(), &count, devices, true), OZI_SUCCESS);
  EXPECT_EQ(count, 0u);
}

TEST(JtagWorlds, AnFpgaWithoutAHub) {
  jtagsim::World world;
  jtag_worlds::fpgaWithoutHub(world);
  std::int32_t hub = -1;
  EXPECT_EQ(prh_hub_open(jtag_worlds::kCable, jtag_worlds::kFpga, &hub), PRH_NO_HUB);
  // A failed open leaves the caller's handle as it was.
  EXPECT_EQ(hub, -1);
}

TEST(JtagWorlds, AHubWithoutNodes) {
  jtagsim::World world;
  jtag_worlds::hubWithoutNodes(world);
  EXPECT_TRUE(hubNodes().empty());
}

TEST(JtagWorlds, TwoHilNodes) {
  jtagsim::World world;
  jtag_worlds::twoHilNodes(world);
  const auto nodes = hubNodes();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_TRUE(isHilIdentity(nodes[0]));
  EXPECT_TRUE(isHilIdentity(nodes[1]));
}

TEST(JtagWorlds, TheHilNodeAtIndexOne) {
  jtagsim::World world;
  jtag_worlds::hilNodeAtIndex1(world);
  const auto nodes = hubNodes();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_FALSE(isHilIdentity(nodes[0]));
  EXPECT_TRUE(isHilIdentity(nodes[1]));
  // The client still finds it, by identity.
  EXPECT_NE(jtag_test::openStandardHil(), nullptr);
}

TEST(JtagWorlds, ANodeOfInstanceOne) {
  jtagsim::World world;
  jtag_worlds::nodeOfInstance1(world);
  const auto nodes = hubNodes();
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].instance, 1);
  // The instance alone is enough to fail the identity: manufacturer and type, checked next, are
  // those of a HIL node.
  EXPECT_FALSE(isHilIdentity(nodes[0]));
  EXPECT_EQ(nodes[0].manufacturer, 110);
  EXPECT_EQ(nodes[0].type, 6);
  OZI_CHAIN* chain = world.cable(0).chain();
  ASSERT_EQ(ozi_lock_chain(chain, 10000), OZI_SUCCESS);
  OZI_OPEN* node = nullptr;
  // The same type word and claims are searched twice, and only the instance argument differs: 0
  // finds nothing, 1 finds the node.
  EXPECT_EQ(ozi_find_node(chain, 1, 0, jtag_test::kHilTypeWord, jtag_test::kHilClaims, 4, "OSRL HIL", &node,
                          nullptr),
            OZI_NOT_FOUND);
  EXPECT_EQ(ozi_find_node(chain, 1, 1, jtag_test::kHilTypeWord, jtag_test::kHilClaims, 4, "OSRL HIL", &node,
                          nullptr),
            OZI_SUCCESS);
}

TEST(JtagWorlds, AWrongDesignId) {
  jtagsim::World world;
  jtag_worlds::wrongDesignId(world);
  const std::vector<std::uint8_t> rom = readRom();
  std::uint32_t id = 0;
  // Starts at the highest nibble and shifts it up as the others follow: nibbles 1, 2, 3 would give
  // 0x1, 0x12, 0x123.
  for (int r = 9; r >= 2; --r) id = id << 4 | rom[r];
  EXPECT_EQ(id, jtag_worlds::kWrongDesignId);
  EXPECT_NE(id, jtag_worlds::kDesignId);
  // The validity code is still right, so the design id is the part of the ROM that tells this
  // world apart.
  EXPECT_EQ(rom[1] << 4 | rom[0], 110);
}

TEST(JtagWorlds, AWrongValidityCode) {
  jtagsim::World world;
  jtag_worlds::wrongValidityCode(world);
  const std::vector<std::uint8_t> rom = readRom();
  EXPECT_NE(rom[1] << 4 | rom[0], 110);
  EXPECT_FALSE(rom[1] == 6 && rom[0] == 14);
}

TEST(JtagOneWorld, CallsWithoutAWorldAnswerAsAnEmptyWorld) {
  std::uint32_t count = 8;
  OZI_HARDWARE records[8];
  EXPECT_EQ(ozi_get_hardware(&count, records, 0), OZI_SUCCESS);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(ozi_find_hardware("c", records, 0), OZI_NOT_FOUND);
  // After a failed find the record holds a null chain, not a leftover pointer.
  EXPECT_EQ(records[0].chain, nullptr);
  const char** names = nullptr;
  count = 3;
  EXPECT_EQ(prh_get_hardware(&count, &names), PRH_SUCCESS);
  EXPECT_EQ(count, 0u);
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names[0], nullptr);
  std::int32_t hub = -1;
  EXPECT_EQ(prh_hub_open("c", "d", &hub), PRH_NO_CABLE);
  EXPECT_EQ(prh_hub_close(0), PRH_INVALID_HANDLE);
  EXPECT_EQ(ozi_lock_chain(nullptr, 0), OZI_INVALID_HANDLE);
}

TEST(JtagOneWorld, ASecondWorldOnlyAfterTheFirstIsGone) {
  // Declared outside the block so that the handle outlives its world and can be tried again
  // afterwards.
  OZI_CHAIN* first = nullptr;
  {
    jtagsim::World world;
    first = world.addCable("c").chain();
    EXPECT_THROW(jtagsim::World second, std::logic_error);
    // The failed second world left the first one current.
    EXPECT_EQ(ozi_lock_chain(first, 0), OZI_SUCCESS);
  }
  // Without a world, the old cable is gone.
  EXPECT_EQ(ozi_unlock_chain(first), OZI_INVALID_HANDLE);
  jtagsim::World world;
  OZI_CHAIN* again = world.addCable("c").chain();
  // The new cable has the same name but must get another handle; if the old value were reused, the
  // stale handle would be accepted on the next line.
  EXPECT_NE(again, first);
  EXPECT_EQ(ozi_unlock_chain(first), OZI_INVALID_HANDLE);
  EXPECT_EQ(ozi_lock_chain(again, 0), OZI_SUCCESS);
}

}  // namespace jtag_worlds_test
