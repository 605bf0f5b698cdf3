#pragma once
// What the JTAG tests share: the HIL link's constants, opening a node the way
// the link does, and bit strings written independently of the world's own
// helpers (least significant bit of byte 0 first, as the frames and scans
// carry them).

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "jtag_worlds.h"
#include "probehub/probehub.h"
#include "tapwire/jtagsim.h"
#include "tapwire/tapwire.h"

namespace jtag_test {

// The claim table, type word, application name and time limits of the link.
inline const std::uint32_t kHilClaims[8] = {1, 0, 1, 1, 1, 2, 0x101, 3};
inline constexpr std::uint32_t kHilTypeWord = 12398;
inline constexpr const char* kHilApplication = "OSRL HIL";
inline constexpr std::uint32_t kSyncMarker = 0x8A51C0;

// Finds the cable, locks its chain, opens the HIL node of the device at
// deviceIndex and unlocks the chain; then locks the node (10000, style 2)
// when `lock` is set. Null (with a test failure) when a step fails.
inline OZI_OPEN* openHil(const char* cable, std::uint32_t deviceIndex, bool lock = true) {
  OZI_HARDWARE record{};
  EXPECT_EQ(ozi_find_hardware(cable, &record, 5000), OZI_SUCCESS);
  EXPECT_EQ(ozi_lock_chain(record.chain, 10000), OZI_SUCCESS);
  OZI_OPEN* node = nullptr;
  std::uint32_t flags = 1;
  const OZI_ERROR found = ozi_find_node(record.chain, deviceIndex, 0, kHilTypeWord, kHilClaims, 4,
                                        kHilApplication, &node, &flags);
  EXPECT_EQ(ozi_unlock_chain(record.chain), OZI_SUCCESS);
  EXPECT_EQ(found, OZI_SUCCESS);
  if (found != OZI_SUCCESS) return nullptr;
  if (lock) {
    EXPECT_EQ(ozi_lock(node, 10000, OZI_PACK_LSB_FIRST), OZI_SUCCESS);
  }
  return node;
}

// The HIL node of jtag_worlds::hilWorld, opened and locked.
inline OZI_OPEN* openStandardHil() {
  return openHil(jtag_worlds::kCable, 1);
}

inline bool bitOf(const std::vector<std::uint8_t>& bytes, std::size_t bit) {
  return (bytes.at(bit / 8) >> (bit % 8)) & 1u;
}

inline void putBit(std::vector<std::uint8_t>& bytes, std::size_t bit, bool value) {
  if (value) bytes.at(bit / 8) |= static_cast<std::uint8_t>(1u << (bit % 8));
}

// `width` bits of value from bit `at` on.
inline void putBits(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value, unsigned width) {
  for (unsigned i = 0; i < width; ++i) putBit(bytes, at + i, (value >> i) & 1u);
}

inline std::uint64_t bitsOf(const std::vector<std::uint8_t>& bytes, std::size_t at, unsigned width) {
  std::uint64_t value = 0;
  for (unsigned i = 0; i < width; ++i)
    if (bitOf(bytes, at + i)) value |= std::uint64_t(1) << i;
  return value;
}

// The sync search of the link: for p from 4 to 495, the 32-bit little-endian
// word at byte p / 8 shifted right by p mod 8, 24 bits kept; the first p that
// shows the marker gives the offset p - 4. -1 when there is none.
inline int findSyncOffset(const std::vector<std::uint8_t>& captured) {
  for (int p = 4; p <= 495; ++p) {
    const std::size_t at = static_cast<std::size_t>(p / 8);
    const std::uint32_t word = std::uint32_t(captured.at(at)) | std::uint32_t(captured.at(at + 1)) << 8 |
                               std::uint32_t(captured.at(at + 2)) << 16 |
                               std::uint32_t(captured.at(at + 3)) << 24;
    if (((word >> (p % 8)) & 0xFFFFFFu) == kSyncMarker) return p - 4;
  }
  return -1;
}

// The offset width of the link: m the larger width, R = 8 (m / 8 + 1), c the
// smallest number, at least 3, with 2^c not below R.
inline unsigned offsetWidth(std::uint32_t inputWidth, std::uint32_t outputWidth) {
  const std::uint32_t m = inputWidth > outputWidth ? inputWidth : outputWidth;
  const std::uint64_t r = 8 * (std::uint64_t(m) / 8 + 1);
  unsigned c = 3;
  while ((std::uint64_t(1) << c) < r) ++c;
  return c;
}

}  // namespace jtag_test
