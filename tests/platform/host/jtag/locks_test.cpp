// Locks and handles: the chain lock and the node lock as real states, and
// handles that are null, closed, unknown or from an earlier world, or
// arguments a scan cannot use, answered with an error and no write.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "jtag_test_support.h"

namespace jtag_locks_test {

using jtag_test::kHilApplication;
using jtag_test::kHilClaims;
using jtag_test::kHilTypeWord;

TEST(JtagLocks, AChainLockedOnceCannotBeLockedAgainUntilUnlocked) {
  jtagsim::World world;
  jtagsim::Cable& cable = world.addCable("c");
  EXPECT_EQ(ozi_unlock_chain(cable.chain()), OZI_CHAIN_NOT_LOCKED);
  EXPECT_EQ(ozi_lock_chain(cable.chain(), 10000), OZI_SUCCESS);
  EXPECT_TRUE(cable.chainLocked());
  EXPECT_EQ(ozi_lock_chain(cable.chain(), 10000), OZI_CHAIN_LOCKED);
  EXPECT_EQ(ozi_lock_chain(cable.chain(), 0), OZI_CHAIN_LOCKED);
  EXPECT_EQ(ozi_unlock_chain(cable.chain()), OZI_SUCCESS);
  EXPECT_FALSE(cable.chainLocked());
  EXPECT_EQ(ozi_lock_chain(cable.chain(), 10000), OZI_SUCCESS);
}

TEST(JtagLocks, FindNodeNeedsTheChainLock) {
  jtagsim::World world;
  jtag_worlds::hilWorld(world);
  OZI_CHAIN* chain = world.cable(0).chain();
  OZI_OPEN* node = reinterpret_cast<OZI_OPEN*>(&world);  // a value the call must not overwrite
  std::uint32_t flags = 1;
  EXPECT_EQ(ozi_find_node(chain, 1, 0, kHilTypeWord, kHilClaims, 4, kHilApplication, &node, &flags),
            OZI_CHAIN_NOT_LOCKED);
  EXPECT_EQ(node, reinterpret_cast<OZI_OPEN*>(&world));
  ASSERT_EQ(ozi_lock_chain(chain, 10000), OZI_SUCCESS);
  EXPECT_EQ(ozi_find_node(chain, 1, 0, kHilTypeWord, kHilClaims, 4, kHilApplication, &node, &flags),
            OZI_SUCCESS);
  EXPECT_NE(node, nullptr);
}

TEST(JtagLocks, TheNodeLockIsHeldByOneHandleAndGuardsSelectionsScansAndFlushes) {
  jtagsim::World world;
  jtagsim::Node& hil = jtag_worlds::hilWorld(world);
  OZI_OPEN* first = jtag_test::openHil(jtag_worlds::kCable, 1, false);
  OZI_OPEN* second = jtag_test::openHil(jtag_worlds::kCable, 1, false);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(first, second);

  std::uint8_t read[1] = {0xEE};
  // Without the lock.
  EXPECT_EQ(ozi_access_overlay(first, 3, nullptr), OZI_NODE_NOT_LOCKED);
  EXPECT_EQ(ozi_access_dr(first, 4, 0x11, 0, 0, nullptr, 0, 4, read), OZI_NODE_NOT_LOCKED);
  EXPECT_EQ(ozi_flush(first), OZI_NODE_NOT_LOCKED);
  EXPECT_EQ(ozi_unlock(first), OZI_NODE_NOT_LOCKED);

  EXPECT_EQ(ozi_lock(first, 10000, OZI_PACK_LSB_FIRST), OZI_SUCCESS);
  EXPECT_TRUE(hil.locked());
  EXPECT_EQ(ozi_lock(first, 10000, OZI_PACK_LSB_FIRST), OZI_NODE_LOCKED);
  EXPECT_EQ(ozi_lock(second, 10000, OZI_PACK_LSB_FIRST), OZI_NODE_LOCKED);
  // The other handle cannot use or give up the lock.
  EXPECT_EQ(ozi_access_overlay(second, 3, nullptr), OZI_NODE_NOT_LOCKED);
  EXPECT_EQ(ozi_unlock(second), OZI_NODE_NOT_LOCKED);
  EXPECT_EQ(ozi_access_overlay(first, 3, nullptr), OZI_SUCCESS);
  EXPECT_EQ(ozi_access_dr(first, 4, 0x11, 0, 0, nullptr, 0, 4, read), OZI_SUCCESS);
  EXPECT_EQ(ozi_flush(first), OZI_SUCCESS);
  EXPECT_EQ(read[0], 0xE);  // r0 of the validity code 0x6E

  EXPECT_EQ(ozi_unlock(first), OZI_SUCCESS);
  EXPECT_FALSE(hil.locked());
  EXPECT_EQ(ozi_lock(second, 10000, OZI_PACK_LSB_FIRST), OZI_SUCCESS);

  // Closing the handle that holds the lock releases it.
  EXPECT_EQ(ozi_close_device(second), OZI_SUCCESS);
  EXPECT_FALSE(hil.locked());
  EXPECT_EQ(ozi_lock(first, 10000, OZI_PACK_LSB_FIRST), OZI_SUCCESS);
}

TEST(JtagLocks, PackStylesAboveTwoAreRefused) {
  jtagsim::World world;
  jtag_worlds::hilWorld(world);
  OZI_OPEN* node = jtag_test::openHil(jtag_worlds::kCable, 1, false);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(ozi_lock(node, 10000, static_cast<OZI_PACK_STYLE>(3)), OZI_INVALID_ARGUMENT);
  for (OZI_PACK_STYLE style : {OZI_PACK_BITS, OZI_PACK_BYTES, OZI_PACK_LSB_FIRST}) {
    EXPECT_EQ(ozi_lock(node, 10000, style), OZI_SUCCESS) << style;
    EXPECT_EQ(ozi_unlock(node), OZI_SUCCESS);
  }
}

TEST(JtagHandles, AnUnknownCableNameFailsAndLeavesANullChain) {
  jtagsim::World world;
  world.addCable("c");
  OZI_HARDWARE record;
  std::memset(&record, 0xA5, sizeof record);
  EXPECT_EQ(ozi_find_hardware("C", &record, 5000), OZI_NOT_FOUND);
  EXPECT_EQ(record.chain, nullptr);
  EXPECT_EQ(record.name, nullptr);
  EXPECT_EQ(ozi_find_hardware(nullptr, &record, 5000), OZI_INVALID_ARGUMENT);
  EXPECT_EQ(ozi_find_hardware("c", nullptr, 5000), OZI_INVALID_ARGUMENT);
  // Of two cables of one name, the later one is found.
  jtagsim::Cable& later = world.addCable("c");
  ASSERT_EQ(ozi_find_hardware("c", &record, 5000), OZI_SUCCESS);
  EXPECT_EQ(record.chain, later.chain());
}

// A chain or node value the world must answer without touching memory: null,
// made up, one from a world that is gone, and (nodes) one already closed.
std::vector<std::pair<std::string, OZI_CHAIN*>> badChains() {
  OZI_CHAIN* stale = nullptr;
  {
    jtagsim::World old;
    stale = old.addCable("c").chain();
  }
  static int somewhere = 0;
  return {{"null", nullptr}, {"made up", reinterpret_cast<OZI_CHAIN*>(&somewhere)}, {"stale", stale}};
}

TEST(JtagHandles, EveryCallOnABadChainFailsWithoutWriting) {
  const auto bad = badChains();
  jtagsim::World world;
  jtag_worlds::hilWorld(world);
  for (const auto& [what, chain] : bad) {
    SCOPED_TRACE(what);
    EXPECT_EQ(ozi_lock_chain(chain, 10000), OZI_INVALID_HANDLE);
    EXPECT_EQ(ozi_unlock_chain(chain), OZI_INVALID_HANDLE);
    std::uint32_t count = 8;
    OZI_DEVICE devices[8];
    std::memset(devices, 0xA5, sizeof devices);
    EXPECT_EQ(ozi_read_device_chain(chain, &count, devices, true), OZI_INVALID_HANDLE);
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(devices[0].identifier, 0xA5A5A5A5u);
    OZI_OPEN* node = reinterpret_cast<OZI_OPEN*>(&count);
    std::uint32_t flags = 1;
    EXPECT_EQ(ozi_find_node(chain, 1, 0, kHilTypeWord, kHilClaims, 4, kHilApplication, &node, &flags),
              OZI_INVALID_HANDLE);
    EXPECT_EQ(node, reinterpret_cast<OZI_OPEN*>(&count));
    EXPECT_EQ(flags, 1u);
  }
}

TEST(JtagHandles, EveryCallOnABadNodeFailsWithoutWriting) {
  OZI_OPEN* stale = nullptr;
  {
    jtagsim::World old;
    jtag_worlds::hilWorld(old);
    stale = jtag_test::openStandardHil();
  }
  jtagsim::World world;
  jtag_worlds::hilWorld(world);
  OZI_OPEN* closed = jtag_test::openStandardHil();
  ASSERT_EQ(ozi_close_device(closed), OZI_SUCCESS);
  static int somewhere = 0;
  const std::pair<const char*, OZI_OPEN*> bad[] = {{"null", nullptr},
                                                   {"closed", closed},
                                                   {"stale", stale},
                                                   {"made up", reinterpret_cast<OZI_OPEN*>(&somewhere)}};
  for (const auto& [what, node] : bad) {
    SCOPED_TRACE(what);
    std::uint32_t captured = 0xEEEE;
    std::uint8_t read[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    const std::uint8_t write[4] = {1, 2, 3, 4};
    EXPECT_EQ(ozi_lock(node, 10000, OZI_PACK_LSB_FIRST), OZI_INVALID_HANDLE);
    EXPECT_EQ(ozi_unlock(node), OZI_INVALID_HANDLE);
    EXPECT_EQ(ozi_access_overlay(node, 3, &captured), OZI_INVALID_HANDLE);
    EXPECT_EQ(ozi_access_dr(node, 32, 0x11, 0, 32, write, 0, 32, read), OZI_INVALID_HANDLE);
    EXPECT_EQ(ozi_flush(node), OZI_INVALID_HANDLE);
    EXPECT_EQ(ozi_close_device(node), OZI_INVALID_HANDLE);
    EXPECT_EQ(captured, 0xEEEEu);
    EXPECT_EQ(read[0], 0xEE);
  }
  // The live handle of this world still works.
  OZI_OPEN* node = jtag_test::openStandardHil();
  EXPECT_EQ(ozi_access_overlay(node, 3, nullptr), OZI_SUCCESS);
}

TEST(JtagHandles, ArgumentsAScanCannotUseFailWithoutQueueingOrWriting) {
  jtagsim::World world;
  jtag_worlds::hilWorld(world);
  OZI_OPEN* node = jtag_test::openStandardHil();
  ASSERT_NE(node, nullptr);
  std::uint8_t read[8];
  std::memset(read, 0xEE, sizeof read);
  const std::uint8_t write[8] = {};

  // Before any overlay is selected, a scan has no register.
  EXPECT_EQ(ozi_access_dr(node, 4, 0x11, 0, 0, nullptr, 0, 4, read), OZI_NO_OVERLAY);
  ASSERT_EQ(ozi_access_overlay(node, 3, nullptr), OZI_SUCCESS);

  struct Case {
    const char* what;
    std::uint32_t length, writeOffset, writeLength;
    const std::uint8_t* writeBits;
    std::uint32_t readOffset, readLength;
    std::uint8_t* readBits;
    std::uint32_t repeat;
    OZI_ERROR result;
  };
  const Case cases[] = {
      {"zero length", 0, 0, 0, nullptr, 0, 0, nullptr, 1, OZI_INVALID_ARGUMENT},
      {"repeat 0", 4, 0, 0, nullptr, 0, 4, read, 0, OZI_INVALID_ARGUMENT},
      {"write bits missing", 32, 0, 8, nullptr, 0, 0, nullptr, 1, OZI_INVALID_ARGUMENT},
      {"read bits missing", 32, 0, 0, nullptr, 0, 8, nullptr, 1, OZI_INVALID_ARGUMENT},
      {"write past the register", 32, 30, 3, write, 0, 0, nullptr, 1, OZI_BAD_RANGE},
      {"read past the register", 32, 0, 0, nullptr, 1, 32, read, 1, OZI_BAD_RANGE},
      {"offset overflowing", 32, 0xFFFFFFFFu, 2, write, 0, 0, nullptr, 1, OZI_BAD_RANGE},
      {"more than 2^28 bits in repetitions", 0x10000, 0, 0, nullptr, 0, 4, read, 0x1001,
       OZI_INVALID_ARGUMENT},
      {"more than 2^28 bits at once", (1u << 28) + 1, 0, 0, nullptr, 0, 4, read, 1, OZI_INVALID_ARGUMENT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ozi_access_dr(node, c.length, 0x11, c.writeOffset, c.writeLength, c.writeBits, c.readOffset,
                            c.readLength, c.readBits, c.repeat),
              c.result)
        << c.what;
  }
  ASSERT_EQ(ozi_flush(node), OZI_SUCCESS);
  for (std::uint8_t byte : read) EXPECT_EQ(byte, 0xEE);
  EXPECT_TRUE(world.scans().empty());

  // Counts and arrays of the enumerations.
  EXPECT_EQ(ozi_get_hardware(nullptr, nullptr, 0), OZI_INVALID_ARGUMENT);
  std::uint32_t count = 4;
  EXPECT_EQ(ozi_get_hardware(&count, nullptr, 0), OZI_INVALID_ARGUMENT);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(ozi_read_device_chain(world.cable(0).chain(), nullptr, nullptr, true), OZI_INVALID_ARGUMENT);
  EXPECT_EQ(ozi_read_device_chain(world.cable(0).chain(), &count, nullptr, true), OZI_INVALID_ARGUMENT);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(prh_get_hardware(nullptr, nullptr), PRH_INVALID_ARGUMENT);
  const char** names = nullptr;
  EXPECT_EQ(prh_get_hardware(nullptr, &names), PRH_INVALID_ARGUMENT);
  EXPECT_EQ(prh_get_hardware(&count, nullptr), PRH_INVALID_ARGUMENT);
  EXPECT_EQ(prh_get_device(jtag_worlds::kCable, &count, nullptr), PRH_INVALID_ARGUMENT);
  EXPECT_EQ(prh_get_device(nullptr, &count, &names), PRH_INVALID_ARGUMENT);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(names, nullptr);
}

TEST(JtagHandles, CloseDeviceReleasesTheNodeAndDropsWhatWasQueued) {
  jtagsim::World world;
  jtagsim::Node& hil = jtag_worlds::hilWorld(world);
  OZI_OPEN* node = jtag_test::openStandardHil();
  ASSERT_NE(node, nullptr);
  std::uint8_t read[1] = {0xEE};
  std::uint32_t captured = 0xEEEE;
  ASSERT_EQ(ozi_access_overlay(node, 3, &captured), OZI_SUCCESS);
  ASSERT_EQ(ozi_access_dr(node, 4, 0x11, 0, 0, nullptr, 0, 4, read), OZI_SUCCESS);
  ASSERT_EQ(ozi_close_device(node), OZI_SUCCESS);
  EXPECT_FALSE(hil.locked());
  EXPECT_EQ(read[0], 0xEE);
  EXPECT_EQ(captured, 0xEEEEu);
  EXPECT_FALSE(hil.selectedOverlay().has_value());
  // The node can be opened and locked again.
  EXPECT_NE(jtag_test::openStandardHil(), nullptr);
  EXPECT_TRUE(hil.locked());
}

}  // namespace jtag_locks_test
