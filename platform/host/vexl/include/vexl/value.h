#pragma once
// The values that the model libraries and their support libraries pass
// among themselves. Both are plain structures, complete in this header, so
// that no support library depends on another for them.
//
// Value: a number of a fixed width in 32-bit words (word 0 least
// significant, bits at and above the width zero), or undefined as a whole.
// Module arithmetic works on these: a result computed from an undefined
// operand is undefined.
//
// PortValue: what an input port holds, exactly as it was set: value words,
// unknown-bit words and the four whole-value flags of the simulator's bit
// vectors (undefined 1, high impedance 2, weak low 4, weak high 8).

#include <cstdint>
#include <vector>

namespace vexl {

inline int WordsFor(int width) { return width <= 0 ? 1 : (width + 31) / 32; }
inline uint32_t TopMask(int width) {
  const int r = width & 31;
  return r ? ((1u << r) - 1u) : ~0u;
}

struct Value {
  int width = 1;
  bool undefined = false;
  std::vector<uint32_t> words = std::vector<uint32_t>(1, 0u);

  Value() = default;
  explicit Value(int w) : width(w < 1 ? 1 : w), words(size_t(WordsFor(w)), 0u) {}
  // The number n masked to the width.
  Value(int w, uint64_t n) : Value(w) {
    words[0] = uint32_t(n);
    if (words.size() > 1) words[1] = uint32_t(n >> 32);
    mask();
  }
  static Value Undefined(int w) {
    Value v(w);
    v.undefined = true;
    return v;
  }
  static Value Ones(int w) {
    Value v(w);
    for (uint32_t& x : v.words) x = ~0u;
    v.mask();
    return v;
  }

  int numWords() const { return int(words.size()); }
  void mask() { words.back() &= TopMask(width); }
  bool bit(int i) const { return i >= 0 && i < width && ((words[size_t(i >> 5)] >> (i & 31)) & 1u) != 0; }
  void setBit(int i, bool on) {
    if (i < 0 || i >= width) return;
    uint32_t& w = words[size_t(i >> 5)];
    const uint32_t m = 1u << (i & 31);
    w = on ? (w | m) : (w & ~m);
  }
  bool isZero() const {
    for (uint32_t x : words)
      if (x) return false;
    return true;
  }
  uint64_t low64() const { return uint64_t(words[0]) | (words.size() > 1 ? uint64_t(words[1]) << 32 : 0u); }
  // Zero-extended or cut to a new width; undefined stays undefined.
  Value fit(int w) const {
    Value r(w);
    r.undefined = undefined;
    for (size_t i = 0; i < r.words.size() && i < words.size(); ++i) r.words[i] = words[i];
    r.mask();
    return r;
  }
  // Bits [low, low + w) as a value of width w (bits beyond the width read 0).
  Value slice(int low, int w) const {
    Value r(w);
    r.undefined = undefined;
    for (int i = 0; i < w; ++i) r.setBit(i, bit(low + i));
    return r;
  }
  bool operator==(const Value& o) const { return width == o.width && undefined == o.undefined && words == o.words; }
  bool operator!=(const Value& o) const { return !(*this == o); }
};

struct PortValue {
  static constexpr uint32_t kUndefined = 1u, kHighImpedance = 2u, kWeakLow = 4u, kWeakHigh = 8u;

  int width = 1;
  std::vector<uint32_t> value = std::vector<uint32_t>(1, 0u);
  std::vector<uint32_t> unknown = std::vector<uint32_t>(1, 0u);
  uint32_t flags = 0;

  PortValue() = default;
  explicit PortValue(int w) : width(w < 1 ? 1 : w), value(size_t(WordsFor(w)), 0u), unknown(size_t(WordsFor(w)), 0u) {}

  // Cut or zero-extended to a new width: value and unknown words alike,
  // flags kept.
  PortValue fit(int w) const {
    PortValue r(w);
    for (size_t i = 0; i < r.value.size() && i < value.size(); ++i) {
      r.value[i] = value[i];
      r.unknown[i] = unknown[i];
    }
    r.value.back() &= TopMask(r.width);
    r.unknown.back() &= TopMask(r.width);
    r.flags = flags;
    return r;
  }
  bool hasUnknown() const {
    for (uint32_t x : unknown)
      if (x) return true;
    return false;
  }
  // Not a number: an unknown bit, the undefined flag or high impedance.
  bool notANumber() const { return (flags & (kUndefined | kHighImpedance)) != 0 || hasUnknown(); }
  // The value bits (unknown bits read by their value bits).
  Value bits() const {
    Value r(width);
    for (size_t i = 0; i < r.words.size(); ++i) r.words[i] = value[i];
    r.mask();
    return r;
  }
};

} // namespace vexl
