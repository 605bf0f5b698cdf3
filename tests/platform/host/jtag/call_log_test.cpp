// The call log against the call sequences the callers make: the HIL link's
// discovery, node open, lock and configuration-ROM read, made here by hand
// step by step, and the JTAG bridge's device-chain read with its retry.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "jtag_test_support.h"

namespace jtag_call_log_test {

using Lines = std::vector<std::string>;

// The position of the last entry equal to `wanted`, or -1.
int lastEqual(const char** names, std::uint32_t count, const char* wanted) {
  // The scan runs on after a match, so of two equal names the later position wins, in keeping with
  // prh_get_device, which takes a doubled cable name to mean the last cable.
  int found = -1;
  for (std::uint32_t i = 0; i < count; ++i)
    if (std::strcmp(names[i], wanted) == 0) found = static_cast<int>(i);
  return found;
}

// The log is compared as a whole, so an extra, missing or reordered call fails the test. A data
// exchange after that comparison shows when the queued offset scan runs.
TEST(JtagCallLog, TheLinksOpenLockAndRomReadLogTheirCallsInOrder) {
  // The C calls take no world argument; they act on the world that is alive, so it has to exist
  // before the first call and outlive the last.
  jtagsim::World world;
  jtagsim::Node& hil = jtag_worlds::hilWorld(world);

  // open, discovery.
  std::uint32_t count = 0;
  const char** cables = nullptr;
  ASSERT_EQ(prh_get_hardware(&count, &cables), 0);
  const int cableIndex = lastEqual(cables, count, jtag_worlds::kCable);
  ASSERT_GE(cableIndex, 0);
  // A copy, so that the later calls taking this name do not depend on how long the hub layer keeps
  // its array.
  const std::string cable = cables[cableIndex];
  const char** devices = nullptr;
  ASSERT_EQ(prh_get_device(cable.c_str(), &count, &devices), 0);
  const int deviceIndex = lastEqual(devices, count, jtag_worlds::kFpga);
  // The position in the hub's name list is used further down as the client's device index, so both
  // layers must count the chain's devices alike.
  ASSERT_EQ(deviceIndex, 1);
  std::int32_t hub = -1;
  ASSERT_EQ(prh_hub_open(cable.c_str(), devices[deviceIndex], &hub), 0);
  ASSERT_GE(hub, 0);
  std::uint8_t nodes = 0;
  ASSERT_EQ(prh_hub_get_number_of_nodes(hub, &nodes), 0);
  ASSERT_EQ(nodes, 1);
  PRH_NODE_INFO info;
  // Node 0 is asked for here and again just below, which is why the expected log holds the same
  // line twice.
  for (std::uint8_t i = 0; i < nodes; ++i) ASSERT_EQ(prh_hub_get_node_info(hub, i, &info), 0);
  ASSERT_EQ(prh_hub_get_node_info(hub, 0, &info), 0);
  ASSERT_EQ(info.instance, 0);
  ASSERT_EQ(info.manufacturer, 110);
  ASSERT_EQ(info.type, 6);
  ASSERT_EQ(info.version, 1);

  // open, node.
  OZI_HARDWARE record;
  // The result is not asserted here; the "-> 0" in the expected log line covers it.
  ozi_find_hardware(cable.c_str(), &record, 5000);
  ASSERT_EQ(ozi_lock_chain(record.chain, 10000), 0);
  OZI_OPEN* node = nullptr;
  std::uint32_t flags = 1;
  // 12398 is type 6 and manufacturer 110 in one word: 6 * 2048 + 110. The 4 counts pairs of claim
  // type and overlay, so the table holds eight words. The chain lock is held just for this search;
  // the node handle is used after it is released.
  ASSERT_EQ(ozi_find_node(record.chain, static_cast<std::uint32_t>(deviceIndex), 0, 12398,
                          jtag_test::kHilClaims, 4, "OSRL HIL", &node, &flags),
            0);
  ozi_unlock_chain(record.chain);

  // lock.
  ASSERT_EQ(ozi_lock(node, 10000, static_cast<OZI_PACK_STYLE>(2)), 0);

  // read_config_rom.
  ASSERT_EQ(ozi_access_overlay(node, 3, nullptr), 0);
  std::uint8_t rom[18];
  // One 4-bit scan repeated 18 times, with one value per byte of rom. The scan is queued, so rom
  // is not looked at until after the flush below.
  ozi_access_dr(node, 4, 0x11, 0, 0, nullptr, 0, 4, rom, 18);
  const std::uint32_t marker = 0x8A51C0;
  // Lowest byte first: 0x8A51C0 goes out as c0 51 8a 00, the form in which the log shows it.
  const std::uint8_t markerWord[4] = {std::uint8_t(marker), std::uint8_t(marker >> 8),
                                      std::uint8_t(marker >> 16), 0};
  // 65 bytes hold the 520 bits captured while the 32 marker bits are shifted through.
  std::vector<std::uint8_t> sync(65, 0);
  if (ozi_access_dr(node, 520, 0x11, 0, 32, markerWord, 0, 520, sync.data()) == 0) ozi_flush(node);
  // The lower-numbered value is the less significant nibble: 14 in rom[0] and 6 in rom[1] give 6 *
  // 16 + 14 = 110.
  ASSERT_EQ(rom[1] << 4 | rom[0], 110);
  std::uint32_t inputWidth = 0;
  std::uint32_t outputWidth = 0;
  // Counting down puts the highest-numbered value on top: a width of 24 is stored as 8, 1, 0, 0 in
  // rom[10] to rom[13] and comes out as 0x0018.
  for (int r = 13; r >= 10; --r) inputWidth = inputWidth << 4 | rom[r];
  for (int r = 17; r >= 14; --r) outputWidth = outputWidth << 4 | rom[r];
  const unsigned c = jtag_test::offsetWidth(inputWidth, outputWidth);
  const int offset = jtag_test::findSyncOffset(sync);
  ASSERT_EQ(offset, static_cast<int>(jtag_worlds::kOffset));
  // The offset register has c bits, 5 in this world, so an offset of 32 or more could not be
  // written in full by the scan below.
  ASSERT_LT(offset, 1 << c);
  ASSERT_EQ(ozi_access_overlay(node, 2, nullptr), 0);
  const std::uint8_t offsetWord[4] = {std::uint8_t(offset), 0, 0, 0};
  ASSERT_EQ(ozi_access_dr(node, c, 1, 0, c, offsetWord, 0, 0, nullptr), 0);

  EXPECT_EQ(
      world.log(),
      (Lines{
          "prh_get_hardware(out, out) -> 0",
          "prh_get_device(\"LabCable [USB-1]\", out, out) -> 0",
          "prh_hub_open(\"LabCable [USB-1]\", \"fpga_a\", out) -> 0",
          "prh_hub_get_number_of_nodes(0, out) -> 0",
          "prh_hub_get_node_info(0, 0, out) -> 0",
          "prh_hub_get_node_info(0, 0, out) -> 0",
          "ozi_find_hardware(\"LabCable [USB-1]\", out, 5000) -> 0",
          "ozi_lock_chain(chain 1, 10000) -> 0",
          "ozi_find_node(chain 1, 1, 0, 12398, {(0x1, 0), (0x1, 1), (0x1, 2), (0x101, 3)}, 4, \"OSRL HIL\", "
          "out, 0x1) -> 0",
          "ozi_unlock_chain(chain 1) -> 0",
          "ozi_lock(node 1, 10000, 2) -> 0",
          "ozi_access_overlay(node 1, 3, null) -> 0",
          "ozi_access_dr(node 1, 4, 0x11, 0, 0, null, 0, 4, out, 18) -> 0",
          "ozi_access_dr(node 1, 520, 0x11, 0, 32, [c0 51 8a 00], 0, 520, out, 1) -> 0",
          "ozi_flush(node 1) -> 0",
          "ozi_access_overlay(node 1, 2, null) -> 0",
          "ozi_access_dr(node 1, 5, 0x1, 0, 5, [07], 0, 0, null, 1) -> 0",
      }));
  // The offset scan waits for the next flush: the first transfer's.
  EXPECT_FALSE(hil.synchronised());
  // The ROM read counts as one scan in spite of its 18 repeats; the marker scan is the second.
  EXPECT_EQ(world.scans().size(), 2u);
  ASSERT_EQ(ozi_access_overlay(node, 0, nullptr), 0);
  std::vector<std::uint8_t> write(12, 0);
  // Bit 7 of a frame's last byte is its valid flag. The 12 bytes are three frames of 4: one input,
  // then two empty frames that give the answer time to come out at byte 8.
  write[3] = 0x80;
  write[0] = 41;
  std::vector<std::uint8_t> read(12, 0xEE);
  if (ozi_access_dr(node, 96, 0x11, 0, 96, write.data(), 0, 96, read.data()) == 0) ozi_flush(node);
  EXPECT_TRUE(hil.synchronised());
  ASSERT_EQ(world.scans().size(), 4u);
  // The offset scan keeps the overlay that was selected when it was queued, although overlay 0 has
  // been selected since.
  EXPECT_EQ(world.scans()[2].overlay, 2u);
  // Both are indices into the same log: the scan names the line of the flush that ran it, which is
  // the last line so far.
  EXPECT_EQ(world.scans()[2].flushLine, world.log().size() - 1);
  EXPECT_EQ(read[8], 42);  // the add-one design's answer, two frames on
}

// Nine devices against room for eight force the retry, so both reads have to appear between lock
// and unlock.
TEST(JtagCallLog, TheBridgesDeviceReadLogsLockReadRetryAndUnlock) {
  jtagsim::World world;
  jtagsim::Cable& cable = world.addCable("c");
  for (int i = 0; i < 9; ++i) cable.addDevice("d" + std::to_string(i), i);

  std::uint32_t count = 8;
  std::vector<OZI_HARDWARE> hardware(count);
  ASSERT_EQ(ozi_get_hardware(&count, hardware.data(), 2147483647), 0);
  OZI_CHAIN* chain = hardware[0].chain;

  // The count is room on the way in and number found on the way out; the cable call left 1 in it,
  // so it must be set again.
  count = 8;
  std::vector<OZI_DEVICE> records(count);
  ozi_lock_chain(chain, 2147483647);
  EXPECT_TRUE(cable.chainLocked());
  OZI_ERROR r = ozi_read_device_chain(chain, &count, records.data(), true);
  // 47 is OZI_ARRAY_TOO_SMALL, and count now holds 9. The array has to grow to that size before
  // the second call, which may then fill all nine records.
  if (r == 47) {
    records.assign(count, OZI_DEVICE{});
    r = ozi_read_device_chain(chain, &count, records.data(), true);
  }
  // The result is checked after the unlock, so a failed read still releases the chain.
  ozi_unlock_chain(chain);
  EXPECT_EQ(r, 0);
  EXPECT_FALSE(cable.chainLocked());
  // The ninth record exists only because of the retry.
  EXPECT_STREQ(records[8].name, "d8");
  EXPECT_EQ(world.log(), (Lines{
                             "ozi_get_hardware(8, out, 2147483647) -> 0",
                             "ozi_lock_chain(chain 1, 2147483647) -> 0",
                             "ozi_read_device_chain(chain 1, 8, out, true) -> 47",
                             "ozi_read_device_chain(chain 1, 9, out, true) -> 0",
                             "ozi_unlock_chain(chain 1) -> 0",
                         }));
}

TEST(JtagCallLog, ArgumentsTheWorldDoesNotKnowOrThatAreLongAreShownSo) {
  // Its address serves as a handle that the world never gave out; the log shows such a handle as
  // "?".
  static int somewhere = 0;
  jtagsim::World world;
  jtag_worlds::hilWorld(world);
  world.addCable("second");
  OZI_OPEN* node = jtag_test::openStandardHil();
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(ozi_access_overlay(node, 3, nullptr), 0);
  // Drops the lines of opening the node, so that the expected log starts with the first call
  // below.
  world.clearLog();
  EXPECT_TRUE(world.scans().empty());

  // 20 bytes match the 160 bits written; the log prints the first 16 and counts the rest as
  // "...+4".
  std::vector<std::uint8_t> write(20);
  for (std::size_t i = 0; i < write.size(); ++i) write[i] = static_cast<std::uint8_t>(i);
  ozi_access_dr(node, 160, 0x11, 0, 160, write.data(), 0, 0, nullptr);
  // With a write length of 0 the log shows an empty list, which tells a buffer that was passed but
  // not used from a null one.
  ozi_access_dr(node, 160, 0x11, 0, 0, write.data(), 0, 0, nullptr);
  // Chains are numbered from 1 in the log, so the cable at index 1 is "chain 2".
  ozi_lock_chain(world.cable(1).chain(), 1);
  ozi_lock_chain(reinterpret_cast<OZI_CHAIN*>(&somewhere), 1);
  ozi_unlock(reinterpret_cast<OZI_OPEN*>(&somewhere));
  ozi_find_hardware(nullptr, nullptr, 0);
  prh_hub_close(-3);
  EXPECT_EQ(world.log(), (Lines{
                             "ozi_access_dr(node 1, 160, 0x11, 0, 160, [00 01 02 03 04 05 06 07 08 09 0a 0b "
                             "0c 0d 0e 0f ...+4], 0, "
                             "0, null, 1) -> 0",
                             "ozi_access_dr(node 1, 160, 0x11, 0, 0, [], 0, 0, null, 1) -> 0",
                             "ozi_lock_chain(chain 2, 1) -> 0",
                             "ozi_lock_chain(chain ?, 1) -> 2",
                             "ozi_unlock(node ?) -> 2",
                             "ozi_find_hardware(null, null, 0) -> 1",
                             "prh_hub_close(-3) -> 5",
                         }));
}

TEST(JtagCallLog, AWorldStartsWithAnEmptyLog) {
  {
    // The inner block ends this world before the next one is made, so a line left over from it
    // would show in the second log.
    jtagsim::World world;
    world.addCable("c");
    std::uint32_t count = 0;
    ozi_get_hardware(&count, nullptr, 0);
    EXPECT_EQ(world.log().size(), 1u);
  }
  jtagsim::World world;
  EXPECT_TRUE(world.log().empty());
  EXPECT_TRUE(world.scans().empty());
}

}  // namespace jtag_call_log_test
