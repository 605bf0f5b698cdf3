#pragma once
// vokra: the support library of the generated C++ simulation models.
//
// A generated model class keeps its storage in a page of native cells
// (int64_t, for locations of at most 64 bits) and wide cells (mp_int), and
// its functions declare temporaries of the same two types ("n" and "w"). Each
// execution step becomes a call of one of the Step... operations below, which
// compute exactly what the execution step of the same kind computes on exact
// integers, under two conventions:
//   - an operand's value is the integer it holds: a native cell or temporary
//     is read as a signed 64-bit number, a wide one exactly, a constant as
//     written;
//   - a result is stored exactly into a wide cell and as its low 64 bits
//     (two's complement) into a native one, so a native cell always holds its
//     location's value modulo 2^64.
// Operands may be cells, temporaries, integer constants or GMP integers in
// any mix; an output may be the same cell as an input.
//
// The test-bench side: StimulusFile replays the stimulus records that the
// execution model writes, CompareStm compares a model field with a recorded
// one, Assert counts failed checks and makes the program's exit status 1.
// Fatal, Error, Warning and Info are declared here and defined by the
// program that includes this header (the generated test bench).
//
// Header-only, C++17, on GMP's C++ integer class (link with -lgmpxx -lgmp).

#include <gmpxx.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vokra {

// --- messages ------------------------------------------------------------------------------

// Defined by the program that uses the library (the generated test bench
// prints them on standard output).
void Fatal(const std::string& msg);
void Error(const std::string& msg);
void Warning(const std::string& msg);
void Info(const std::string& msg);

// --- wide integers ---------------------------------------------------------------------------

// A multiple-precision integer: GMP's integer class with a conversion to
// native integers. Built from integers or from decimal text
// (mp_int("-123")); ordered, so it serves as key and value of std::map.
class mp_int : public mpz_class {
public:
  using mpz_class::mpz_class;
  mp_int() = default;
  mp_int(const mpz_class& v) : mpz_class(v) {}
  mp_int(const mp_int&) = default;
  mp_int(mp_int&&) = default;
  mp_int& operator=(const mp_int&) = default;
  mp_int& operator=(mp_int&&) = default;
  using mpz_class::operator=;

  // The low bits of the two's-complement value, as many as T has: the
  // value modulo 2^(bits of T), read as a T. convert_to<int>() is the low 32
  // bits read as a signed number, as the execution model reads a control
  // value.
  template <class T>
  T convert_to() const;
};

namespace detail {

template <class T>
inline constexpr bool IsNative = std::is_integral_v<T>;

// The low 64 bits of v's two's complement.
inline std::uint64_t Low64(mpz_srcptr v) {
  std::uint64_t magnitude = 0;
  for (int i = 0; i * GMP_NUMB_BITS < 64; ++i)
    magnitude |= static_cast<std::uint64_t>(mpz_getlimbn(v, i)) << (i * GMP_NUMB_BITS);
  return mpz_sgn(v) < 0 ? 0u - magnitude : magnitude;
}

inline void SetUnsigned(mpz_class& r, unsigned long long v) {
  if constexpr (sizeof(unsigned long) >= sizeof(unsigned long long))
    mpz_set_ui(r.get_mpz_t(), static_cast<unsigned long>(v));
  else
    mpz_import(r.get_mpz_t(), 1, -1, sizeof v, 0, 0, &v);
}

inline void SetSigned(mpz_class& r, long long v) {
  if constexpr (sizeof(long) >= sizeof(long long)) {
    mpz_set_si(r.get_mpz_t(), static_cast<long>(v));
  } else {
    const unsigned long long magnitude = v < 0 ? 0ull - static_cast<unsigned long long>(v) : v;
    SetUnsigned(r, magnitude);
    if (v < 0) mpz_neg(r.get_mpz_t(), r.get_mpz_t());
  }
}

// r = the exact value of an operand.
template <class T>
inline void Load(mpz_class& r, const T& v) {
  if constexpr (std::is_same_v<T, bool>)
    r = v ? 1 : 0;
  else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
    SetSigned(r, static_cast<long long>(v));
  else if constexpr (std::is_integral_v<T>)
    SetUnsigned(r, static_cast<unsigned long long>(v));
  else
    r = v; // GMP integers and expressions
}

template <class T>
inline mpz_class Value(const T& v) {
  mpz_class r;
  Load(r, v);
  return r;
}

// Stores an exact value: exactly into a wide cell, as the low 64 bits into a
// native one.
template <class D>
inline void Store(D& dst, const mpz_class& v) {
  if constexpr (IsNative<D>)
    dst = static_cast<D>(static_cast<std::int64_t>(Low64(v.get_mpz_t())));
  else
    dst = v;
}

// A native operand read as a signed 64-bit number.
template <class T>
inline std::int64_t Native(const T& v) {
  return static_cast<std::int64_t>(v);
}

// floor(x / 2^p) for p > 0, x * 2^-p otherwise.
inline void ShiftDown(mpz_class& r, const mpz_class& x, long long p) {
  if (p > 0)
    mpz_fdiv_q_2exp(r.get_mpz_t(), x.get_mpz_t(), static_cast<mp_bitcnt_t>(p));
  else
    mpz_mul_2exp(r.get_mpz_t(), x.get_mpz_t(), static_cast<mp_bitcnt_t>(-p));
}

inline bool Bit(const mpz_class& x, unsigned long position) { return mpz_tstbit(x.get_mpz_t(), position) != 0; }

// The low 32 bits of a value read as a signed number.
template <class T>
inline int SignedInt(const T& v) {
  std::uint64_t bits;
  if constexpr (IsNative<T>)
    bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
  else
    bits = Low64(Value(v).get_mpz_t());
  return static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)));
}

} // namespace detail

template <class T>
T mp_int::convert_to() const {
  static_assert(std::is_integral_v<T>, "mp_int converts to integer types only");
  const std::uint64_t bits = detail::Low64(get_mpz_t());
  if constexpr (std::is_same_v<T, bool>)
    return bits != 0;
  else if constexpr (std::is_signed_v<T> && sizeof(T) == 4)
    return static_cast<T>(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)));
  else if constexpr (std::is_signed_v<T>)
    return static_cast<T>(static_cast<std::int64_t>(bits));
  else
    return static_cast<T>(bits);
}

// --- the storage page ----------------------------------------------------------------------

// One page of NN native and NW wide cells, all 0 after construction and
// Reset(). Either count may be 0.
template <std::size_t NN, std::size_t NW>
class CPage {
public:
  CPage() { Reset(); }
  void Reset() {
    N.fill(0);
    for (mp_int& w : W) w = 0;
  }

  std::array<std::int64_t, NN> N;
  std::array<mp_int, NW> W;
};

// The page in use, as the static functions of a generated class (and the
// inline functions of its header) name it: entry CurrentPage of the class's
// State array.
#define Page (State[CurrentPage])

// --- free functions ------------------------------------------------------------------------

// dst = value, exactly into a wide destination, the low 64 bits into a
// native one.
template <class D, class V>
inline void Set(D& dst, const V& value) {
  if constexpr (detail::IsNative<D> && detail::IsNative<V>)
    dst = static_cast<D>(static_cast<std::int64_t>(value));
  else if constexpr (detail::IsNative<D>)
    detail::Store(dst, detail::Value(value));
  else
    detail::Load(dst, value);
}

// Bit P of the value's two's complement. A negative position, like one past
// the value's bits, reads the sign (the execution model takes the position as
// an unsigned 32-bit number).
template <int P, class T>
inline bool TestBit(const T& v) {
  const unsigned long position = static_cast<unsigned>(P);
  if constexpr (detail::IsNative<T>) {
    const std::int64_t x = detail::Native(v);
    return position < 64 ? ((static_cast<std::uint64_t>(x) >> position) & 1u) != 0 : x < 0;
  } else {
    return detail::Bit(detail::Value(v), position);
  }
}

// --- one-input steps -------------------------------------------------------------------------

// out = in.
struct StepForward {
  template <class O, class I>
  static void Execute(O& out, const I& in) {
    Set(out, in);
  }
};

// out = value (a native constant or an mp_int).
struct StepConst {
  template <class O, class V>
  static void Execute(O& out, const V& value) {
    Set(out, value);
  }
};

// out = -in - 1 (the complement, not masked).
struct StepNot {
  template <class O, class I>
  static void Execute(O& out, const I& in) {
    if constexpr (detail::IsNative<O> && detail::IsNative<I>) {
      out = static_cast<O>(static_cast<std::int64_t>(~static_cast<std::uint64_t>(detail::Native(in))));
    } else {
      mpz_class x = detail::Value(in);
      mpz_com(x.get_mpz_t(), x.get_mpz_t());
      detail::Store(out, x);
    }
  }
};

// out = the low W bits of in, unsigned.
template <unsigned W>
struct StepMask {
  template <class O, class I>
  static void Execute(O& out, const I& in) {
    mpz_class x = detail::Value(in);
    mpz_fdiv_r_2exp(x.get_mpz_t(), x.get_mpz_t(), W);
    detail::Store(out, x);
  }
};

// out = the low W bits of in read as a W-bit two's-complement number; 0 for
// W = 0.
template <unsigned W>
struct StepReduce {
  template <class O, class I>
  static void Execute(O& out, const I& in) {
    mpz_class x = detail::Value(in);
    if (W == 0) {
      detail::Store(out, mpz_class(0));
      return;
    }
    const bool negative = detail::Bit(x, W - 1);
    mpz_fdiv_r_2exp(x.get_mpz_t(), x.get_mpz_t(), W - 1);
    if (negative) {
      mpz_class half;
      mpz_setbit(half.get_mpz_t(), W - 1);
      x -= half;
    }
    detail::Store(out, x);
  }
};

// Bit P of out = (in != 0); out's other bits keep their value.
template <unsigned P>
struct StepSetBit {
  template <class O, class I>
  static void Execute(O& out, const I& in) {
    const bool on = detail::Value(in) != 0;
    mpz_class x = detail::Value(out);
    if (on)
      mpz_setbit(x.get_mpz_t(), P);
    else
      mpz_clrbit(x.get_mpz_t(), P);
    detail::Store(out, x);
  }
};

// out = bit P of in, as 1 or 0.
template <unsigned P>
struct StepTestBit {
  template <class O, class I>
  static void Execute(O& out, const I& in) {
    Set(out, detail::Bit(detail::Value(in), P) ? 1 : 0);
  }
};

// S > 0: floor(in / 2^S); S <= 0: in * 2^-S.
template <int S>
struct StepShiftRight {
  template <class O, class I>
  static void Execute(O& out, const I& in) {
    mpz_class x;
    detail::ShiftDown(x, detail::Value(in), S);
    detail::Store(out, x);
  }
};

// The W-bit field of in that starts at bit P (P < 0: in shifted left by -P),
// read as a W-bit two's-complement number when Signed, else unsigned.
template <unsigned W, bool Signed, int P>
struct StepBitExtract {
  template <class O, class I>
  static void Execute(O& out, const I& in) {
    mpz_class x;
    detail::ShiftDown(x, detail::Value(in), P);
    if (W == 0) {
      detail::Store(out, mpz_class(0));
      return;
    }
    if (Signed && detail::Bit(x, W - 1))
      mpz_cdiv_r_2exp(x.get_mpz_t(), x.get_mpz_t(), W);
    else
      mpz_fdiv_r_2exp(x.get_mpz_t(), x.get_mpz_t(), W);
    detail::Store(out, x);
  }
};

// The low W bits of in in reverse order.
template <unsigned W>
struct StepBitReverse {
  template <class O, class I>
  static void Execute(O& out, const I& in) {
    const mpz_class x = detail::Value(in);
    mpz_class r;
    for (unsigned i = 0; i < W; ++i)
      if (detail::Bit(x, i)) mpz_setbit(r.get_mpz_t(), W - 1u - i);
    detail::Store(out, r);
  }
};

namespace detail {
template <unsigned W, bool Invert>
struct SignBit {
  template <class O, class I>
  static void Execute(O& out, const I& in) {
    // W = 0 asks for bit 2^32 - 1: the sign of any value.
    const bool bit = Bit(Value(in), static_cast<unsigned>(W - 1u));
    Set(out, bit != Invert ? 1 : 0);
  }
};

template <bool Invert>
struct OrReduce {
  template <class O, class I>
  static void Execute(O& out, const I& in) {
    const bool any = Value(in) != 0;
    Set(out, any != Invert ? 1 : 0);
  }
};

// The parity of bits 0 .. max(W, 1) - 1.
template <unsigned W, bool Invert>
struct XOrReduce {
  template <class O, class I>
  static void Execute(O& out, const I& in) {
    const mpz_class x = Value(in);
    const unsigned long n = W > 1 ? W : 1;
    const unsigned long stored = static_cast<unsigned long>(mpz_sizeinbase(x.get_mpz_t(), 2)) + 1;
    const unsigned long tested = n < stored ? n : stored;
    bool parity = false;
    for (unsigned long i = 0; i < tested; ++i) parity ^= Bit(x, i);
    // Bits past the stored ones all equal the sign.
    if (n > tested && sgn(x) < 0) parity ^= ((n - tested) & 1u) != 0;
    Set(out, parity != Invert ? 1 : 0);
  }
};

// Signed: in = -1. Unsigned: the low W bits are ones and bit W is clear.
template <unsigned W, bool Signed, bool Invert>
struct AndReduce {
  template <class O, class I>
  static void Execute(O& out, const I& in) {
    const mpz_class x = Value(in);
    bool all;
    if (Signed) {
      all = x == -1;
    } else {
      const mpz_class next = x + 1;
      all = Bit(next, W) && !Bit(x, W);
    }
    Set(out, all != Invert ? 1 : 0);
  }
};
} // namespace detail

// Bit W-1 of in (StepNSignBit: its inverse), as 1 or 0.
template <unsigned W>
struct StepSignBit : detail::SignBit<W, false> {};
template <unsigned W>
struct StepNSignBit : detail::SignBit<W, true> {};

// 1 when in is non-zero (StepNOrReduce: when it is zero).
struct StepOrReduce : detail::OrReduce<false> {};
struct StepNOrReduce : detail::OrReduce<true> {};

// The XOR of bits 0 .. W-1 (bit 0 alone for W = 0); StepNXOrReduce inverts.
template <unsigned W>
struct StepXOrReduce : detail::XOrReduce<W, false> {};
template <unsigned W>
struct StepNXOrReduce : detail::XOrReduce<W, true> {};

// The AND of the bits (signed: in = -1; unsigned: the low W bits are ones and
// bit W is clear); StepNAndReduce inverts.
template <unsigned W, bool Signed>
struct StepAndReduce : detail::AndReduce<W, Signed, false> {};
template <unsigned W, bool Signed>
struct StepNAndReduce : detail::AndReduce<W, Signed, true> {};

// Drops B low bits rounding half up: floor((in + 2^(B-1)) / 2^B); B <= 0
// shifts left by -B.
template <int B>
struct StepBiasedRound {
  template <class O, class I>
  static void Execute(O& out, const I& in) {
    mpz_class x = detail::Value(in);
    if (B > 0) {
      mpz_class half;
      mpz_setbit(half.get_mpz_t(), static_cast<mp_bitcnt_t>(B - 1));
      x += half;
    }
    detail::ShiftDown(x, x, B);
    detail::Store(out, x);
  }
};

// As StepBiasedRound, but an exact tie goes to the even neighbour (B = 0:
// every value is a tie, so odd values go up by one).
template <int B>
struct StepUnbiasedRound {
  template <class O, class I>
  static void Execute(O& out, const I& in) {
    mpz_class x = detail::Value(in);
    if (B < 0) {
      detail::ShiftDown(x, x, B);
      detail::Store(out, x);
      return;
    }
    const mp_bitcnt_t b = static_cast<mp_bitcnt_t>(B);
    mpz_class half;
    if (B >= 1) mpz_setbit(half.get_mpz_t(), b - 1);
    mpz_class remainder;
    mpz_fdiv_r_2exp(remainder.get_mpz_t(), x.get_mpz_t(), b);
    if (remainder != half) {
      if (B > 0) {
        x += half;
        mpz_fdiv_q_2exp(x.get_mpz_t(), x.get_mpz_t(), b);
      }
    } else {
      mpz_fdiv_q_2exp(x.get_mpz_t(), x.get_mpz_t(), b);
      if (mpz_odd_p(x.get_mpz_t())) x += 1;
    }
    detail::Store(out, x);
  }
};

// --- two-input steps -------------------------------------------------------------------------

namespace detail {
enum class Arith { Add, Sub, Mul, And };

// x op y on unsigned 64-bit numbers (modulo 2^64) or on exact integers.
template <Arith K, class T>
T Arithmetic(const T& x, const T& y) {
  if constexpr (K == Arith::Add)
    return x + y;
  else if constexpr (K == Arith::Sub)
    return x - y;
  else if constexpr (K == Arith::Mul)
    return x * y;
  else
    return x & y;
}

template <Arith K>
struct Binary {
  template <class O, class A, class B>
  static void Execute(O& out, const A& a, const B& b) {
    if constexpr (IsNative<O> && IsNative<A> && IsNative<B>) {
      // The low 64 bits of a sum, difference, product or AND depend only on
      // the low 64 bits of the operands.
      const std::uint64_t r =
          Arithmetic<K>(static_cast<std::uint64_t>(Native(a)), static_cast<std::uint64_t>(Native(b)));
      out = static_cast<O>(static_cast<std::int64_t>(r));
    } else {
      Store(out, Arithmetic<K>(Value(a), Value(b)));
    }
  }
};

template <bool Equal>
struct Compare {
  template <class O, class A, class B>
  static void Execute(O& out, const A& a, const B& b) {
    bool same;
    if constexpr (IsNative<A> && IsNative<B>)
      same = Native(a) == Native(b);
    else
      same = Value(a) == Value(b);
    Set(out, same == Equal ? 1 : 0);
  }
};
} // namespace detail

// out = a + b, a - b, a * b, a & b (two's complement), exactly.
struct StepAdd : detail::Binary<detail::Arith::Add> {};
struct StepSub : detail::Binary<detail::Arith::Sub> {};
struct StepMul : detail::Binary<detail::Arith::Mul> {};
struct StepAnd : detail::Binary<detail::Arith::And> {};

// out = 1 when a equals b (StepNotEqual: differs from b), else 0.
struct StepEqual : detail::Compare<true> {};
struct StepNotEqual : detail::Compare<false> {};

// out = in * 2^k for k >= 0, floor(in / 2^-k) for k < 0, where k is the low
// 32 bits of the control read as a signed number, negated when Reverse.
template <bool Reverse>
struct StepLdExp {
  template <class O, class I, class C>
  static void Execute(O& out, const I& in, const C& control) {
    long long k = detail::SignedInt(control);
    if (Reverse) k = -k;
    mpz_class x;
    detail::ShiftDown(x, detail::Value(in), -k);
    detail::Store(out, x);
  }
};

// --- logical chains ----------------------------------------------------------------------------

namespace detail {
enum class Logic { And, Or, XOr };

template <Logic K, class T>
T Bitwise(const T& x, const T& y) {
  if constexpr (K == Logic::And)
    return x & y;
  else if constexpr (K == Logic::Or)
    return x | y;
  else
    return x ^ y;
}

// out = a op b; with Mask, the low W bits of that; with Invert, then the
// complement -r - 1. A chain of these over n inputs, the inversion only in
// its last statement, computes the n-input operator.
template <Logic K, bool Invert, int W, bool Mask>
struct Logical {
  template <class O, class A, class B>
  static void Execute(O& out, const A& a, const B& b) {
    constexpr unsigned width = static_cast<unsigned>(W);
    if constexpr (IsNative<O> && IsNative<A> && IsNative<B>) {
      std::uint64_t r = Bitwise<K>(static_cast<std::uint64_t>(Native(a)), static_cast<std::uint64_t>(Native(b)));
      if (Mask && width < 64) r &= (std::uint64_t{1} << width) - 1u;
      if (Invert) r = ~r;
      out = static_cast<O>(static_cast<std::int64_t>(r));
    } else {
      mpz_class r = Bitwise<K>(Value(a), Value(b));
      if (Mask) mpz_fdiv_r_2exp(r.get_mpz_t(), r.get_mpz_t(), width);
      if (Invert) mpz_com(r.get_mpz_t(), r.get_mpz_t());
      Store(out, r);
    }
  }
};
} // namespace detail

template <int W, bool Mask>
struct StepLogicalAnd : detail::Logical<detail::Logic::And, false, W, Mask> {};
template <int W, bool Mask>
struct StepLogicalNAnd : detail::Logical<detail::Logic::And, true, W, Mask> {};
template <int W, bool Mask>
struct StepLogicalOr : detail::Logical<detail::Logic::Or, false, W, Mask> {};
template <int W, bool Mask>
struct StepLogicalNOr : detail::Logical<detail::Logic::Or, true, W, Mask> {};
template <int W, bool Mask>
struct StepLogicalXOr : detail::Logical<detail::Logic::XOr, false, W, Mask> {};
template <int W, bool Mask>
struct StepLogicalNXOr : detail::Logical<detail::Logic::XOr, true, W, Mask> {};

// One input of a bit packing with N positions: input K (K >= 1) is placed at
// bit P and, when a position follows it, cut at bit Q; the first call (K = 1)
// also cuts the accumulated input 0 at bit P. out = acc OR the field.
template <unsigned long long N, unsigned long long K, int P, int Q>
struct StepBitCombine {
  static_assert(K >= 1 && K < N, "a bit packing input needs its position");
  template <class O, class A, class I>
  static void Execute(O& out, const A& acc, const I& in) {
    mpz_class field;
    detail::ShiftDown(field, detail::Value(in), -static_cast<long long>(P));
    if (K + 1 < N) mpz_fdiv_r_2exp(field.get_mpz_t(), field.get_mpz_t(), static_cast<mp_bitcnt_t>(Q > 0 ? Q : 0));
    mpz_class r = detail::Value(acc);
    if (K == 1) mpz_fdiv_r_2exp(r.get_mpz_t(), r.get_mpz_t(), static_cast<mp_bitcnt_t>(P > 0 ? P : 0));
    r |= field;
    detail::Store(out, r);
  }
};

// --- state and tables -------------------------------------------------------------------------

// A counter: when the enable is non-zero, state = (state + Increment) mod
// Modulo (never negative; no reduction for Modulo 0); then out = state +
// Offset.
template <unsigned Offset, unsigned Increment, unsigned Modulo>
struct StepCounter {
  template <class S, class O, class E>
  static void Execute(S& state, O& out, const E& enable) {
    mpz_class count = detail::Value(state);
    if (detail::Value(enable) != 0) {
      count += Increment;
      if (Modulo != 0) mpz_fdiv_r_ui(count.get_mpz_t(), count.get_mpz_t(), Modulo);
      detail::Store(state, count);
    }
    detail::Store(out, count + Offset);
  }
};

// A sparse table: out = the table's value for in, 0 when in is not a key;
// the four-argument form also sets hit to 1 on a hit and 0 on a miss.
struct StepLookupMap {
  template <class K, class V, class C, class O, class I>
  static void Execute(const std::map<K, V, C>& table, O& out, const I& in) {
    Find(table, out, in);
  }
  template <class K, class V, class C, class O, class H, class I>
  static void Execute(const std::map<K, V, C>& table, O& out, H& hit, const I& in) {
    const bool found = Find(table, out, in);
    Set(hit, found ? 1 : 0);
  }

private:
  template <class K, class V, class C, class O, class I>
  static bool Find(const std::map<K, V, C>& table, O& out, const I& in) {
    // The key is read before out is written: out may be the input cell.
    const mpz_class key = detail::Value(in);
    typename std::map<K, V, C>::const_iterator it = table.end();
    if constexpr (detail::IsNative<K>) {
      // A key the table's type cannot hold is not in the table.
      if (key >= detail::Value(std::numeric_limits<K>::min()) && key <= detail::Value(std::numeric_limits<K>::max()))
        it = table.find(static_cast<K>(detail::Low64(key.get_mpz_t())));
    } else {
      it = table.find(K(key));
    }
    if (it == table.end()) {
      Set(out, 0);
      return false;
    }
    Set(out, it->second);
    return true;
  }
};

// A dual-port memory of M bytes of W bits each, kept in M consecutive cells
// of the page from position L: native cells when Kind is 1, wide cells when
// it is 0. A port reads and writes words of n bytes at word address a, that
// is bytes a*n .. a*n+n-1, byte n-1 most significant.
template <int Kind, int M, int W, int L>
struct StepDualMem {
  // The value read for a word that does not lie wholly inside the memory.
  static constexpr unsigned long kInvalidMarker = 0xCDCDCDCDul;

  // word = the word at the address: a one-byte word as its cell holds it,
  // a longer one from its bytes cut to W bits; the invalid marker when the
  // word is not wholly inside the memory (or the address not an int).
  template <class P, class T, class A>
  static void GetWord(P& page, T& word, const A& address, int n) {
    const long long start = Start(address, n);
    if (start < 0) {
      Set(word, kInvalidMarker);
      return;
    }
    if (n == 1) {
      Set(word, detail::Value(Byte(page, start)));
      return;
    }
    mpz_class v;
    for (int k = n - 1; k >= 0; --k) {
      mpz_class b = detail::Value(Byte(page, start + k));
      mpz_fdiv_r_2exp(b.get_mpz_t(), b.get_mpz_t(), W);
      v = (v << W) + b;
    }
    detail::Store(word, v);
  }

  // Writes the word at the address: a one-byte word as given, a longer one
  // as n bytes of W bits (two's complement); nothing for a word that does
  // not lie wholly inside the memory.
  template <class P, class T, class A>
  static void PutWord(P& page, const T& word, const A& address, int n) {
    const long long start = Start(address, n);
    if (start < 0) return;
    if (n == 1) {
      Set(Byte(page, start), word);
      return;
    }
    const mpz_class v = detail::Value(word);
    for (int k = 0; k < n; ++k) {
      mpz_class b;
      mpz_fdiv_q_2exp(b.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(W) * static_cast<mp_bitcnt_t>(k));
      mpz_fdiv_r_2exp(b.get_mpz_t(), b.get_mpz_t(), W);
      detail::Store(Byte(page, start + k), b);
    }
  }

private:
  // The first byte of the word, or -1 when it is not wholly inside.
  template <class A>
  static long long Start(const A& address, int n) {
    const mpz_class a = detail::Value(address);
    if (!mpz_fits_sint_p(a.get_mpz_t()) || n < 1) return -1;
    const long long start = a.get_si() * static_cast<long long>(n);
    if (start < 0 || start + n > M) return -1;
    return start;
  }

  template <class P>
  static auto& Byte(P& page, long long i) {
    if constexpr (Kind == 1)
      return page.N[static_cast<std::size_t>(L + i)];
    else
      return page.W[static_cast<std::size_t>(L + i)];
  }
};

// --- test bench ---------------------------------------------------------------------------------

namespace detail {

// Failed checks of this program. The first one arranges for the exit status
// to become 1 when the program ends normally with failed checks counted.
inline int& FailureCount() {
  static int count = 0;
  return count;
}

inline void ExitWithFailure() {
  if (FailureCount() == 0) return;
  std::cout.flush();
  std::fflush(nullptr);
  std::_Exit(1);
}

inline void RecordFailure() {
  static bool registered = false;
  ++FailureCount();
  if (!registered) {
    registered = true;
    std::atexit(&ExitWithFailure);
  }
}

// The record width of every field that StimulusFile::Get filled, by
// address, so that CompareStm compares only the bits a record holds.
inline std::map<const void*, int>& FieldWidths() {
  static std::map<const void*, int> widths;
  return widths;
}

} // namespace detail

// Checks a condition: on failure reports the message through Error (with a
// line end) and makes the program's exit status 1.
inline void Assert(bool condition, const std::string& message) {
  if (condition) return;
  Error(message + "\n");
  detail::RecordFailure();
}

// Replays a stimulus file of the execution model: one record per line; a
// port of width W > 0 takes ceil(W / 32) signed 32-bit decimal words, least
// significant word first, together the low W bits of the value.
class StimulusFile {
public:
  // A file that cannot be opened is reported through Error, counts as a
  // failed check and reads as empty.
  explicit StimulusFile(const std::string& path) : m_path(path), m_stream(path) {
    if (!m_stream) {
      Error("Cannot open stimulus file " + path + "\n");
      detail::RecordFailure();
    }
  }
  StimulusFile(const StimulusFile&) = delete;
  StimulusFile& operator=(const StimulusFile&) = delete;

  // Reads the next record; false (and an empty record) at the end.
  bool NextLine() {
    m_words.clear();
    m_next = 0;
    std::string line;
    if (!m_stream || !std::getline(m_stream, line)) return false;
    ++m_line;
    std::istringstream in(line);
    std::string word;
    while (in >> word) {
      char* end = nullptr;
      const long long v = std::strtoll(word.c_str(), &end, 10);
      if (end == word.c_str() || *end != '\0') {
        Error("Bad word '" + word + "' in " + Where() + "\n");
        detail::RecordFailure();
        continue;
      }
      m_words.push_back(static_cast<std::uint32_t>(static_cast<unsigned long long>(v)));
    }
    return true;
  }

  // Reads and drops n records (fewer at the end of the file).
  void SkipLines(int n) {
    for (int i = 0; i < n; ++i)
      if (!NextLine()) return;
  }

  // Fills a field of a W-bit port from the next words of the current record:
  // the value is the record's W bits read as a W-bit two's-complement number
  // (so a negative value of a signed port comes back as it was; an unsigned
  // port with its top bit set comes back as the negative number with the
  // same bits). W <= 0 takes no word and gives 0. A record that ends early
  // is reported and reads the missing words as 0.
  template <int W, class T>
  void Get(T& field) {
    mpz_class value;
    if (W > 0) {
      const int words = (W + 31) / 32;
      for (int k = 0; k < words; ++k) {
        std::uint32_t word = 0;
        if (m_next < m_words.size()) {
          word = m_words[m_next++];
        } else if (!m_reportedShort) {
          m_reportedShort = true;
          Error("Record too short in " + Where() + "\n");
          detail::RecordFailure();
        }
        mpz_class piece;
        detail::SetUnsigned(piece, word);
        mpz_mul_2exp(piece.get_mpz_t(), piece.get_mpz_t(), static_cast<mp_bitcnt_t>(32 * k));
        value |= piece;
      }
      mpz_fdiv_r_2exp(value.get_mpz_t(), value.get_mpz_t(), static_cast<mp_bitcnt_t>(W));
      if (detail::Bit(value, static_cast<unsigned long>(W - 1))) {
        mpz_class range;
        mpz_setbit(range.get_mpz_t(), static_cast<mp_bitcnt_t>(W));
        value -= range;
      }
    }
    detail::Store(field, value);
    detail::FieldWidths()[static_cast<const void*>(&field)] = W;
  }

  const std::string& GetPath() const { return m_path; }
  // The number of the current record's line (1 for the first line).
  int GetLineNumber() const { return m_line; }

private:
  std::string Where() const { return m_path + " line " + std::to_string(m_line); }

  std::string m_path;
  std::ifstream m_stream;
  std::vector<std::uint32_t> m_words;
  std::size_t m_next = 0;
  int m_line = 0;
  bool m_reportedShort = false;
};

// Compares a recorded field with the model's: when StimulusFile::Get filled
// the recorded one for a W-bit port, only the low W bits take part (a record
// holds no more); otherwise the values must be equal.
template <class R, class M>
inline bool CompareStm(const R& recorded, const M& model) {
  const mpz_class a = detail::Value(recorded);
  const mpz_class b = detail::Value(model);
  const auto it = detail::FieldWidths().find(static_cast<const void*>(&recorded));
  if (it == detail::FieldWidths().end() || it->second <= 0) return a == b;
  mpz_class difference = a - b;
  mpz_fdiv_r_2exp(difference.get_mpz_t(), difference.get_mpz_t(), static_cast<mp_bitcnt_t>(it->second));
  return difference == 0;
}

} // namespace vokra

// --- steps without a C++ form ------------------------------------------------------------------
//
// The generator writes a bare marker word for a step kind that the C++
// model cannot compute. Each stops the compilation with a message that names
// the kind.
#define VOKRA_NO_CPP_FORM(kind)                                                                                        \
  static_assert(false, "vokra: the step kind " kind " has no C++ model form; this model cannot be compiled");
#define StepModelRead VOKRA_NO_CPP_FORM("StepModelRead (nested model read)")
#define StepModelWrite VOKRA_NO_CPP_FORM("StepModelWrite (nested model write)")
#define StepAddSub VOKRA_NO_CPP_FORM("StepAddSub (controlled add/subtract)")
#define StepDecode VOKRA_NO_CPP_FORM("StepDecode (field decoder)")
#define StepLoadableCounter VOKRA_NO_CPP_FORM("StepLoadableCounter (loadable counter)")
#define StepSequencer VOKRA_NO_CPP_FORM("StepSequencer (sequencer)")
#define StepLoops VOKRA_NO_CPP_FORM("StepLoops (nested loops)")
#define StepForLoopA VOKRA_NO_CPP_FORM("StepForLoopA (for loop, first stage)")
#define StepForLoopB VOKRA_NO_CPP_FORM("StepForLoopB (for loop, second stage)")
#define StepFIFO VOKRA_NO_CPP_FORM("StepFIFO (FIFO)")
#define StepFPAdd VOKRA_NO_CPP_FORM("StepFPAdd (single-precision add with flush)")
#define StepFPMult VOKRA_NO_CPP_FORM("StepFPMult (single-precision multiply with flush)")
#define StepFPSub VOKRA_NO_CPP_FORM("StepFPSub (single-precision subtract with flush)")
#define StepFPAcc VOKRA_NO_CPP_FORM("StepFPAcc (single-precision accumulator)")
#define StepFPMultAcc VOKRA_NO_CPP_FORM("StepFPMultAcc (single-precision multiply-accumulator)")
