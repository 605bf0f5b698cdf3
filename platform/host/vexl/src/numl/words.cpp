/*
 * Arithmetic on integers held as arrays of 32-bit words, least significant word first, in storage
 * the caller owns. Carries and borrows pass from word to word through 64-bit intermediates. AddSub
 * builds on the other routines: it widens both operands with Extend, runs Add or Sub with one
 * spare bit, then trims the result with Mask.
 */
#include "vexl/words.h"

#include <cstddef>
#include <vector>

namespace numl_int {

namespace {
int WordsOf(int width) { return width <= 0 ? 1 : (width + 31) / 32; }
} // namespace

uint32_t Add(uint32_t* r, const uint32_t* a, const uint32_t* b, int n, uint32_t carry) {
  uint64_t c = carry ? 1u : 0u;
  for (int i = 0; i < n; ++i) {
    const uint64_t s = uint64_t(a[i]) + b[i] + c;
    r[i] = uint32_t(s);
    c = s >> 32;
  }
  return uint32_t(c);
}

uint32_t Sub(uint32_t* r, const uint32_t* a, const uint32_t* b, int n, uint32_t borrow) {
  uint64_t c = borrow ? 1u : 0u;
  for (int i = 0; i < n; ++i) {
    const uint64_t d = uint64_t(a[i]) - b[i] - c;
    r[i] = uint32_t(d);
    // A negative difference wraps modulo 2^64, so its top bit is the borrow: 0 - 1 stores
    // 0xFFFFFFFF and borrows 1 from the next word.
    c = (d >> 63) & 1u;
  }
  return uint32_t(c);
}

// Schoolbook product modulo 2^(32n). r is cleared before the operands are read, so it must not
// overlap a or b.
void MulLow(uint32_t* r, const uint32_t* a, const uint32_t* b, int n) {
  for (int i = 0; i < n; ++i) r[i] = 0;
  for (int i = 0; i < n; ++i) {
    if (a[i] == 0) continue;
    uint64_t carry = 0;
    for (int j = 0; i + j < n; ++j) {
      // Cannot overflow: (2^32-1)^2 + 2(2^32-1) is exactly 2^64-1.
      const uint64_t t = uint64_t(a[i]) * b[j] + r[i + j] + carry;
      r[i + j] = uint32_t(t);
      carry = t >> 32;
    }
  }
}

int Compare(const uint32_t* a, const uint32_t* b, int n) {
  for (int i = n - 1; i >= 0; --i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

bool IsZero(const uint32_t* a, int n) {
  for (int i = 0; i < n; ++i)
    if (a[i]) return false;
  return true;
}

void Extend(uint32_t* r, int n, const uint32_t* a, int width, bool isSigned) {
  if (width < 1) width = 1;
  const int have = WordsOf(width);
  const int top = have - 1;
  // Bits used in the top word, 1 to 32: width 33 gives have = 2, top = 1 and topBits = 1.
  const int topBits = width - 32 * top;
  const bool negative = isSigned && ((a[top] >> (topBits - 1)) & 1u);
  const uint32_t topMask = topBits == 32 ? ~0u : ((1u << topBits) - 1u);
  for (int i = 0; i < n; ++i) {
    if (i < top) {
      r[i] = a[i];
    } else if (i == top) {
      r[i] = negative ? (a[i] | ~topMask) : (a[i] & topMask);
    } else {
      r[i] = negative ? ~0u : 0u;
    }
  }
}

void Mask(uint32_t* r, int n, int width) {
  for (int i = 0; i < n; ++i) {
    const int low = 32 * i;
    if (low >= width)
      r[i] = 0;
    else if (width - low < 32)
      r[i] &= (1u << (width - low)) - 1u;
  }
}

void ShiftLeft(uint32_t* r, int n, int bits) {
  if (bits <= 0) return;
  const int words = bits / 32, rest = bits % 32;
  // Runs from the top word down because the shift is in place and reads words at or below i;
  // ShiftRight runs upwards for the mirrored reason.
  for (int i = n - 1; i >= 0; --i) {
    const int from = i - words;
    uint32_t v = 0;
    if (from >= 0) {
      v = r[from] << rest;
      // With rest = 0 the neighbour adds nothing, and a shift by 32 would be undefined.
      if (rest && from - 1 >= 0) v |= r[from - 1] >> (32 - rest);
    }
    r[i] = v;
  }
}

void ShiftRight(uint32_t* r, int n, int bits) {
  if (bits <= 0) return;
  const int words = bits / 32, rest = bits % 32;
  for (int i = 0; i < n; ++i) {
    const int from = i + words;
    uint32_t v = 0;
    if (from < n) {
      v = r[from] >> rest;
      if (rest && from + 1 < n) v |= r[from + 1] << (32 - rest);
    }
    r[i] = v;
  }
}

uint32_t Increment(uint32_t* r, int n) {
  for (int i = 0; i < n; ++i)
    if (++r[i] != 0) return 0;
  return 1;
}

uint32_t Decrement(uint32_t* r, int n) {
  // The old value is tested: a zero word wraps to all ones and the borrow moves on, so 1 comes
  // back only when the whole number was zero.
  for (int i = 0; i < n; ++i)
    if (r[i]-- != 0) return 0;
  return 1;
}

void AddSub(uint32_t* r, const uint32_t* a, const uint32_t* b, int width, bool subtract, bool cin, bool* carryOut,
            bool* signedOverflow) {
  // One bit more than the operands holds the exact unsigned and the exact
  // signed result alike.
  const int n = WordsOf(width + 1);
  std::vector<uint32_t> x(std::size_t(3 * n));
  uint32_t* ea = x.data();
  uint32_t* eb = ea + n;
  uint32_t* s = eb + n;
  auto bitW = [&](const uint32_t* v, int i) { return ((v[i / 32] >> (i % 32)) & 1u) != 0; };

  Extend(ea, n, a, width, false);
  Extend(eb, n, b, width, false);
  if (subtract) {
    const uint32_t borrow = Sub(s, ea, eb, n, cin ? 1u : 0u);
    // On subtraction cin is a borrow in, but carryOut means "no borrow": 5 - 3 sets it, 3 - 5
    // clears it.
    if (carryOut) *carryOut = borrow == 0;
  } else {
    Add(s, ea, eb, n, cin ? 1u : 0u);
    if (carryOut) *carryOut = bitW(s, width);
  }
  for (int i = 0; i < WordsOf(width); ++i) r[i] = s[i];
  Mask(r, WordsOf(width), width);

  // This second pass reads a and b again after r was written, so r must not overlap them when
  // signedOverflow is requested. The result fits when its top two bits agree: in 4 bits, 7 + 1 =
  // 01000 has bit 4 clear and bit 3 set, an overflow.
  if (signedOverflow) {
    Extend(ea, n, a, width, true);
    Extend(eb, n, b, width, true);
    if (subtract)
      Sub(s, ea, eb, n, cin ? 1u : 0u);
    else
      Add(s, ea, eb, n, cin ? 1u : 0u);
    *signedOverflow = bitW(s, width) != bitW(s, width - 1);
  }
}

} // namespace numl_int
