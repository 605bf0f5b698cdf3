// Queued scans: performed at the flush in the order queued, read buffers
// untouched before, repeat counts that fill the next bytes, write and read
// offsets within the register, and the record of every scan performed.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "jtag_test_support.h"

namespace jtag_scans_test {

using jtag_test::bitsOf;
using jtag_test::putBits;

class JtagScans : public ::testing::Test {
protected:
  void SetUp() override {
    hil = &jtag_worlds::hilWorld(world);
    node = jtag_test::openStandardHil();
    ASSERT_NE(node, nullptr);
  }

  jtagsim::World world;
  jtagsim::Node* hil = nullptr;
  OZI_OPEN* node = nullptr;
};

TEST_F(JtagScans, AReadBufferIsFilledAtTheFlushAndNotBefore) {
  ASSERT_EQ(ozi_access_overlay(node, 3, nullptr), OZI_SUCCESS);
  std::uint8_t read[2] = {0xEE, 0xEE};
  ASSERT_EQ(ozi_access_dr(node, 4, 0x11, 0, 0, nullptr, 0, 4, read), OZI_SUCCESS);
  EXPECT_EQ(read[0], 0xEE);
  EXPECT_FALSE(hil->selectedOverlay().has_value());
  ASSERT_EQ(ozi_flush(node), OZI_SUCCESS);
  EXPECT_EQ(read[0], 0x0E);  // r0: the low nibble of the validity code 0x6E
  EXPECT_EQ(read[1], 0xEE);
  EXPECT_EQ(hil->selectedOverlay(), 3u);
}

TEST_F(JtagScans, ScansAndSelectionsRunInTheOrderQueued) {
  // Each offset-register scan captures what the one before it wrote.
  std::uint32_t capturedBefore = 0;
  std::uint32_t capturedAfter = 0;
  ASSERT_EQ(ozi_access_overlay(node, 2, &capturedBefore), OZI_SUCCESS);
  const std::uint32_t values[3] = {5, 9, 0x80000001u};
  std::uint8_t read[3][4];
  std::memset(read, 0xEE, sizeof read);
  for (int i = 0; i < 3; ++i) {
    std::uint8_t write[4];
    std::memcpy(write, &values[i], 4);
    ASSERT_EQ(ozi_access_dr(node, 32, 0x11, 0, 32, write, 0, 32, read[i]), OZI_SUCCESS);
  }
  ASSERT_EQ(ozi_access_overlay(node, 3, &capturedAfter), OZI_SUCCESS);
  EXPECT_EQ(capturedBefore, 0u);
  ASSERT_EQ(ozi_flush(node), OZI_SUCCESS);

  std::uint32_t got[3];
  for (int i = 0; i < 3; ++i) std::memcpy(&got[i], read[i], 4);
  EXPECT_EQ(got[0], 0u);
  EXPECT_EQ(got[1], 5u);
  EXPECT_EQ(got[2], 9u);
  EXPECT_EQ(hil->offsetRegister(), 0x80000001u);
  // The selections captured the overlay selected before them.
  EXPECT_EQ(capturedBefore, 0xFFFFFFFFu);
  EXPECT_EQ(capturedAfter, 2u);

  ASSERT_EQ(world.scans().size(), 3u);
  const std::size_t flushLine = world.log().size() - 1;
  EXPECT_EQ(world.log()[flushLine], "ozi_flush(node 1) -> 0");
  for (int i = 0; i < 3; ++i) {
    const jtagsim::Scan& scan = world.scans()[i];
    EXPECT_EQ(scan.node, 1u);
    EXPECT_EQ(scan.overlay, 2u);
    EXPECT_EQ(scan.length, 32u);
    EXPECT_EQ(scan.flags, 0x11u);
    EXPECT_EQ(bitsOf(scan.written, 0, 32), values[i]);
    ASSERT_EQ(scan.captured.size(), 1u);
    EXPECT_EQ(bitsOf(scan.captured[0], 0, 32), i == 0 ? 0u : values[i - 1]);
    EXPECT_EQ(scan.flushLine, flushLine);
  }
}

TEST_F(JtagScans, EachRepetitionFillsTheNextBytes) {
  ASSERT_EQ(ozi_access_overlay(node, 3, nullptr), OZI_SUCCESS);
  std::vector<std::uint8_t> rom(20, 0xEE);
  ASSERT_EQ(ozi_access_dr(node, 4, 0x11, 0, 0, nullptr, 0, 4, rom.data(), 18), OZI_SUCCESS);
  ASSERT_EQ(ozi_flush(node), OZI_SUCCESS);
  const std::vector<std::uint8_t> expected = jtag_worlds::standardHil().rom();
  for (int i = 0; i < 18; ++i) EXPECT_EQ(rom[i], expected[i]) << "r" << i;
  EXPECT_EQ(rom[18], 0xEE);
  EXPECT_EQ(rom[19], 0xEE);

  // Reads of 12 bits of a 16-bit echo, three times: two bytes each, the
  // four bits past the read length cleared.
  std::vector<std::uint8_t> write(2, 0);
  putBits(write, 0, 0xFFFF, 16);
  std::vector<std::uint8_t> read(7, 0xEE);
  ASSERT_EQ(ozi_access_dr(node, 16, 0x11, 0, 16, write.data(), 0, 12, read.data(), 3), OZI_SUCCESS);
  ASSERT_EQ(ozi_flush(node), OZI_SUCCESS);
  // Offset 7: written bit i comes back at bit i + 11, so bit 11 is the first 1.
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(read[2 * r], 0x00) << r;
    EXPECT_EQ(read[2 * r + 1], 0x08) << r;
  }
  EXPECT_EQ(read[6], 0xEE);
  ASSERT_EQ(world.scans().back().captured.size(), 3u);
}

TEST_F(JtagScans, WriteAndReadOffsetsPlaceTheBitsWithinTheRegister) {
  ASSERT_EQ(ozi_access_overlay(node, 3, nullptr), OZI_SUCCESS);
  // The echo delays by offset + 4 = 11 bits: written bits 3..10 come back at
  // 14..21.
  const std::uint8_t write[1] = {0xA5};
  std::uint8_t read[1] = {0};
  ASSERT_EQ(ozi_access_dr(node, 32, 0x11, 3, 8, write, 14, 8, read), OZI_SUCCESS);
  ASSERT_EQ(ozi_flush(node), OZI_SUCCESS);
  EXPECT_EQ(read[0], 0xA5);
  const jtagsim::Scan& scan = world.scans().back();
  EXPECT_EQ(bitsOf(scan.written, 0, 32), 0xA5u << 3);
  EXPECT_EQ(bitsOf(scan.captured[0], 0, 32), 0xA5u << 14);
}

TEST_F(JtagScans, TheQueueOutlivesAnUnlockAndWaitsForTheNextFlush) {
  ASSERT_EQ(ozi_access_overlay(node, 3, nullptr), OZI_SUCCESS);
  std::uint8_t read[1] = {0xEE};
  ASSERT_EQ(ozi_access_dr(node, 4, 0x11, 0, 0, nullptr, 0, 4, read), OZI_SUCCESS);
  ASSERT_EQ(ozi_unlock(node), OZI_SUCCESS);
  EXPECT_EQ(read[0], 0xEE);
  ASSERT_EQ(ozi_lock(node, 10000, OZI_PACK_LSB_FIRST), OZI_SUCCESS);
  EXPECT_EQ(read[0], 0xEE);
  ASSERT_EQ(ozi_flush(node), OZI_SUCCESS);
  EXPECT_EQ(read[0], 0x0E);
  // A flush with nothing queued does nothing.
  read[0] = 0xEE;
  ASSERT_EQ(ozi_flush(node), OZI_SUCCESS);
  EXPECT_EQ(read[0], 0xEE);
}

TEST(JtagScansOfOtherNodes, ANodeThatIsNotAHilNodeCapturesZeros) {
  jtagsim::World world;
  jtagsim::NodeInfo info = jtag_worlds::otherNode();
  jtag_worlds::hubWithoutNodes(world).addNode(info);
  OZI_HARDWARE record{};
  ASSERT_EQ(ozi_find_hardware(jtag_worlds::kCable, &record, 5000), OZI_SUCCESS);
  ASSERT_EQ(ozi_lock_chain(record.chain, 10000), OZI_SUCCESS);
  OZI_OPEN* node = nullptr;
  const std::uint32_t claims[] = {1, 0, 1, 1};
  ASSERT_EQ(ozi_find_node(record.chain, 1, 0, info.typeWord(), claims, 2, "OSRL PROBE", &node, nullptr),
            OZI_SUCCESS);
  ASSERT_EQ(ozi_lock(node, 10000, OZI_PACK_LSB_FIRST), OZI_SUCCESS);
  for (std::uint32_t overlay : {0u, 1u}) {
    ASSERT_EQ(ozi_access_overlay(node, overlay, nullptr), OZI_SUCCESS);
    const std::uint8_t write[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    std::uint8_t read[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_EQ(ozi_access_dr(node, 32, 0x11, 0, 32, write, 0, 32, read), OZI_SUCCESS);
    ASSERT_EQ(ozi_flush(node), OZI_SUCCESS);
    for (std::uint8_t byte : read) EXPECT_EQ(byte, 0) << overlay;
  }
}

}  // namespace jtag_scans_test
