#pragma once
// Integer widths used to size counters, addresses and constants. They are
// called in inner loops, so they are constant-time bit manipulations.

#include <bit>
#include <cstdint>

namespace util {

// Significant bits of n (the position of its highest set bit plus one); 1 for 0.
constexpr unsigned int bitWidthU(std::uint32_t n) {
  return n == 0 ? 1u : static_cast<unsigned int>(std::bit_width(n));
}

// Bits needed for n: for n >= 0 as bitWidthU; for n < 0 the significant bits
// of |n| plus a sign bit (|n| taken unsigned, so the most negative value
// gives 33).
constexpr unsigned int bitWidth(std::int32_t n) {
  if (n >= 0) return bitWidthU(static_cast<std::uint32_t>(n));
  const std::uint32_t magnitude = 0u - static_cast<std::uint32_t>(n);
  return static_cast<unsigned int>(std::bit_width(magnitude)) + 1u;
}

// The same for 64-bit values; the most negative value gives 65.
constexpr unsigned int bitWidth(std::int64_t n) {
  if (n >= 0) {
    const std::uint64_t u = static_cast<std::uint64_t>(n);
    return u == 0 ? 1u : static_cast<unsigned int>(std::bit_width(u));
  }
  const std::uint64_t magnitude = std::uint64_t{0} - static_cast<std::uint64_t>(n);
  return static_cast<unsigned int>(std::bit_width(magnitude)) + 1u;
}

// Address bits of a memory of n words: the significant bits of n - 1 in
// unsigned 32-bit arithmetic, at least 1 (so 0 words give 32).
constexpr unsigned int addrWidth(std::uint32_t n) {
  const unsigned int bits = static_cast<unsigned int>(std::bit_width(n - 1u));
  return bits == 0 ? 1u : bits;
}

} // namespace util
