#pragma once
// Wide-integer helpers of the simulation library.
//
// Two representations carry integer values: a SINT, a signed 64-bit value
// holding a width-bit two's-complement number sign-extended to 64 bits
// (widths 1..64), and an arbitrary-precision GMP integer for anything wider.
// MPZ is the owning record of one GMP integer.

#include <cstdint>
#include <type_traits>
#include <utility>

#include <gmp.h>

namespace simulation {

using SINT = std::int64_t;

// Entry i is 2^i for i = 0..63 (entry 63 holds the pattern of -2^63).
extern const SINT s_pow2[64];
// Entry i is 2^i - 1 for i = 0..63; entry 64 is -1 (all ones).
extern const SINT s_pow2mask[65];

// One GMP integer with value semantics: default 0, copies are independent,
// destruction clears the integer. Converts implicitly to the GMP pointer
// types so it can be passed wherever a GMP integer is expected.
struct MPZ {
  mpz_t value;

  MPZ() { mpz_init(value); }
  explicit MPZ(SINT v) { mpz_init_set_si(value, v); }
  explicit MPZ(mpz_srcptr v) { mpz_init_set(value, v); }
  MPZ(const MPZ& other) { mpz_init_set(value, other.value); }
  MPZ(MPZ&& other) noexcept {
    mpz_init(value);
    mpz_swap(value, other.value);
  }
  MPZ& operator=(const MPZ& other) {
    if (this != &other)
      mpz_set(value, other.value);
    return *this;
  }
  MPZ& operator=(MPZ&& other) noexcept {
    mpz_swap(value, other.value);
    return *this;
  }
  ~MPZ() { mpz_clear(value); }

  mpz_ptr get() { return value; }
  mpz_srcptr get() const { return value; }
  operator mpz_ptr() { return value; }
  operator mpz_srcptr() const { return value; }
};

// 2^(n mod 64): 1 shifted left by the low six bits of n.
inline SINT pow2(unsigned n) { return static_cast<SINT>(std::uint64_t{1} << (n & 63u)); }
inline void pow2(SINT& out, unsigned n) { out = pow2(n); }
// out = 2^n exactly, for any n.
void pow2(mpz_ptr out, unsigned n);

// True when v > 0 and v has exactly one bit set.
inline bool IsPow2(SINT v) { return v > 0 && (v & (v - 1)) == 0; }

// 0 for v <= 0, else the number of bits of v (1 -> 1, 2 and 3 -> 2, 255 -> 8).
inline unsigned bitsForValue(SINT v) {
  return v <= 0 ? 0u : 64u - static_cast<unsigned>(__builtin_clzll(static_cast<std::uint64_t>(v)));
}
// Two's-complement width of v: for v >= 0 the number of bits of v, for v < 0
// one more than the number of bits of -v-1, counting 0 as one bit
// (0 -> 1, -1 -> 2, -128 -> 8, -129 -> 9).
unsigned bitsForValueMPZ(mpz_srcptr v);
// The GMP form of bitsForValue, for MPZ records and mpz_t values. It is a
// constrained template so that integer arguments (a literal 0 included)
// always pick the 64-bit form above.
template <class T>
  requires(!std::is_arithmetic_v<T> && std::is_convertible_v<const T&, mpz_srcptr>)
inline unsigned bitsForValue(const T& v) {
  return bitsForValueMPZ(v);
}

// Address width for n locations: bitsForValue(n - 1) (n <= 1 -> 0).
inline unsigned bitsForAddr(SINT n) { return n <= 1 ? 0u : bitsForValue(n - 1); }

// The double truncated toward zero; NaN and values outside the 64-bit range
// give -2^63.
SINT AMInitVal(double d);

namespace detail {
// Out-of-line restriction reports, kept off the fast paths.
void reportWidthAbove64(const char* function, unsigned line);
void reportMaskWidthAbove64(const char* function, unsigned line);

void reportCarryWidth(const char* function, unsigned line);
void reportCarryIn(const char* function, unsigned line);

// v wrapped to width w (1..64): bits above w-1 copy bit w-1 (a left shift
// that drops them, then an arithmetic right shift that copies the sign).
inline SINT wrapTo(SINT v, int w) {
  const int s = 64 - w;
  return static_cast<SINT>(static_cast<std::uint64_t>(v) << s) >> s;
}

// One step of the carry forms below 64 bits: s = a +/- b +/- c in 64-bit
// wrap-around arithmetic; the carry is bit `width` of s.
inline SINT carryStep(bool subtract, SINT a, SINT b, SINT c, int width, SINT* carry) {
  const std::uint64_t ua = static_cast<std::uint64_t>(a);
  const std::uint64_t ub = static_cast<std::uint64_t>(b);
  const std::uint64_t uc = static_cast<std::uint64_t>(c);
  const std::uint64_t s = subtract ? ua - ub - uc : ua + ub + uc;
  *carry = static_cast<SINT>((s >> width) & 1u);
  return wrapTo(static_cast<SINT>(s), width);
}

inline SINT carryForm(bool subtract, SINT a, SINT b, SINT c, int width, SINT* carry,
                      const char* function, unsigned line) {
  SINT ignored = 0;
  if (!carry)
    carry = &ignored;
  if (width < 64) [[likely]] {
    if (width <= 0) {
      *carry = 0;
      return 0;
    }
    return carryStep(subtract, a, b, c, width, carry);
  }
  if (width != 64) [[unlikely]]
    reportCarryWidth(function, line);
  if (!(c > -(SINT(1) << 31) && c < (SINT(1) << 31))) [[unlikely]]
    reportCarryIn(function, line);
  // Two 32-bit halves: the low halves as unsigned values, the high halves
  // sign-extended, the low carry feeding the high half.
  SINT carryLow = 0;
  const SINT lo = carryStep(subtract, a & 0xffffffffLL, b & 0xffffffffLL, c, 32, &carryLow);
  const SINT hi = carryStep(subtract, a >> 32, b >> 32, carryLow, 32, carry);
  return static_cast<SINT>((static_cast<std::uint64_t>(hi) << 32) |
                           (static_cast<std::uint64_t>(lo) & 0xffffffffu));
}
} // namespace detail

// a + b wrapped to width. Width above 64 reports "width <= 64" and gives
// the 64-bit sum; width 0 or less gives 0.
inline SINT AMAdd(SINT a, SINT b, int width) {
  if (width > 64 || width <= 0) [[unlikely]] {
    if (width > 64)
      detail::reportWidthAbove64(__PRETTY_FUNCTION__, __LINE__);
    return width > 64 ? static_cast<SINT>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b)) : 0;
  }
  return detail::wrapTo(static_cast<SINT>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b)), width);
}

// a - b wrapped to width (width handling as AMAdd).
inline SINT AMSub(SINT a, SINT b, int width) {
  if (width > 64 || width <= 0) [[unlikely]] {
    if (width > 64)
      detail::reportWidthAbove64(__PRETTY_FUNCTION__, __LINE__);
    return width > 64 ? static_cast<SINT>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)) : 0;
  }
  return detail::wrapTo(static_cast<SINT>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)), width);
}

// a + b + c wrapped to width, with the carry (bit `width` of the exact sum of
// the sign-extended operands) written to *carry. Width 64 is computed in two
// 32-bit halves. Width above 64 reports "width == 64"; at width 64 a carry-in
// with |c| >= 2^31 reports "abs(c) < (SINT(1) << 31)".
inline SINT AMAdd(SINT a, SINT b, SINT c, int width, SINT* carry) {
  return detail::carryForm(false, a, b, c, width, carry, __PRETTY_FUNCTION__, __LINE__);
}
// a - b - c wrapped to width, with the borrow written to *borrow.
inline SINT AMSub(SINT a, SINT b, SINT c, int width, SINT* borrow) {
  return detail::carryForm(true, a, b, c, width, borrow, __PRETTY_FUNCTION__, __LINE__);
}

// The unsigned width-bit value of v (width 64 returns v).
inline SINT AMMask(SINT v, int width) {
  if (width > 64 || width <= 0) [[unlikely]] {
    if (width > 64)
      detail::reportMaskWidthAbove64(__PRETTY_FUNCTION__, __LINE__);
    return width > 64 ? v : 0;
  }
  return v & s_pow2mask[width];
}

// v shifted as a width-bit number: shift > 0 shifts right (arithmetically
// when `arithmetic`, else filling zeros into the width-bit pattern),
// shift <= 0 shifts left by -shift; the result is wrapped to width.
inline SINT AMShift(SINT v, SINT shift, bool arithmetic, int width) {
  if (width > 64 || width <= 0) [[unlikely]] {
    if (width > 64)
      detail::reportWidthAbove64(__PRETTY_FUNCTION__, __LINE__);
    if (width <= 0)
      return 0;
    width = 64;
  }
  SINT r;
  if (shift > 0) {
    if (shift >= width)
      r = (arithmetic && v < 0) ? -1 : 0;
    else if (v >= 0)
      r = v >> shift;
    else {
      r = v >> shift;
      if (!arithmetic)
        r &= s_pow2mask[width - shift];
    }
  } else {
    const std::uint64_t s = std::uint64_t{0} - static_cast<std::uint64_t>(shift);
    r = s >= static_cast<std::uint64_t>(width) ? 0 : static_cast<SINT>(static_cast<std::uint64_t>(v) << s);
  }
  return detail::wrapTo(r, width);
}

// shift > 0: out = floor(in / 2^shift); shift <= 0: out = in * 2^-shift.
void AMShift_mpz(mpz_ptr out, mpz_srcptr in, int shift);

// Greatest common factor by Euclid's algorithm starting from (larger,
// smaller), remainders truncated toward zero: hcf(a, 0) = a for a >= 0,
// hcf(-4, 6) = 2, hcf(-4, 0) = -4.
int hcf(int a, int b);
SINT hcf(SINT a, SINT b);

// num/den within tolerance of f, found by a stepping search over the
// fractional part of f. A non-finite f, a tolerance of 0 or less, an f
// outside the int range or a search that would leave the int range is
// refused with a restriction report; then num = 0 and den = 1.
void rational(double f, int* num, int* den, double tolerance);

// Signed 64-bit value of v: the low 64 bits of |v|, negated when v < 0
// (2^63 -> -2^63, 2^64 - 1 -> -1); 0 when |v| >= 2^64.
SINT mpzToSINT(mpz_srcptr v);
// out = v exactly (also for -2^63).
void sintToMPZ(mpz_ptr out, SINT v);

// Self-test of the wrap-around helpers over fixed case tables; prints each
// mismatch on standard output and returns 1.
int AMTest();

} // namespace simulation
