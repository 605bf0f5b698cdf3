#pragma once
// Port values: the raw bits of a value in one GMP integer plus the value
// type that says how to read them, and the IEEE single and double views that
// turn a 32- or 64-bit pattern into a float or double and back.

#include <bit>
#include <cstdint>
#include <type_traits>
#include <vector>

#include <gmp.h>

#include "simulation/value_types.h"

namespace simulation {

enum SIM_PORT_TYPE : std::int32_t {
  SPT_FIXED = 0,  // two's-complement integer, type WideFixedType::legacy
  SPT_SINGLE = 1, // 32-bit IEEE pattern, type SysSingleType::builtIn
  SPT_DOUBLE = 2, // 64-bit IEEE pattern, type SysDoubleType::builtIn
  SPT_CUSTOM = 3, // any other type: its packed pattern
};

// One port value. The record owns its integer: construction initialises it
// to 0, copies get an independent integer with the same value and
// destruction clears it.
struct WideTypedFormat {
  SIM_PORT_TYPE m_type;
  const VarType* m_varType; // never null; not owned
  mpz_t m_value;

  WideTypedFormat();
  WideTypedFormat(const WideTypedFormat& other);
  WideTypedFormat(WideTypedFormat&& other) noexcept;
  WideTypedFormat& operator=(const WideTypedFormat& other);
  WideTypedFormat& operator=(WideTypedFormat&& other) noexcept;
  ~WideTypedFormat();

  SIM_PORT_TYPE getSimPortType() const { return m_type; }
  const VarType* getVarType() const { return m_varType; }

  // Stores t and the matching built-in type; any other value reports
  // "Code should be unreachable" and keeps the type.
  void setSimPortType(SIM_PORT_TYPE t);
  // Stores vt and derives the port type by identity with the built-in types.
  void setVarType(const VarType* vt);

  bool isFixed() const { return m_type == SPT_FIXED; }
  bool isFloat() const { return m_type != SPT_FIXED; }
  // Single or double by representation and shape: a variable-precision type
  // with single's (double's) widths counts as single (double).
  bool isSingle() const;
  bool isDouble() const;
};

// The port type of a value type, by identity with the three built-in types.
SIM_PORT_TYPE portTypeOf(const VarType* vt);

void BIGNUM_Add_Func(WideTypedFormat& dst, const WideTypedFormat& a, const WideTypedFormat& b);
void BIGNUM_Sub_Func(WideTypedFormat& dst, const WideTypedFormat& a, const WideTypedFormat& b);
bool BIGNUM_CMPGT(const WideTypedFormat& a, const WideTypedFormat& b);
bool BIGNUM_CMPGE(const WideTypedFormat& a, const WideTypedFormat& b);
bool BIGNUM_CMPEQ(const WideTypedFormat& a, const WideTypedFormat& b);
bool BIGNUM_CMPNE(const WideTypedFormat& a, const WideTypedFormat& b);
bool BIGNUM_CMPLE(const WideTypedFormat& a, const WideTypedFormat& b);
bool BIGNUM_CMPLT(const WideTypedFormat& a, const WideTypedFormat& b);
// Copies the integer only.
void BIGNUM_Set(WideTypedFormat& dst, const WideTypedFormat& src);
// Copies the integer and the type; the port type is derived from the type.
void BIGNUM_Copy(WideTypedFormat& dst, const WideTypedFormat& src);
void BIGNUM_Neg(WideTypedFormat& dst, const WideTypedFormat& src);
std::int64_t BIGNUM_GetLong(const WideTypedFormat& w);
std::uint64_t BIGNUM_GetULong(const WideTypedFormat& w);
void BIGNUM_SetLong(WideTypedFormat& w, std::int64_t v);
void BIGNUM_SetULong(WideTypedFormat& w, std::uint64_t u);

// A growable array of port values that never shrinks.
class WideTypedFormatVector {
public:
  WideTypedFormatVector() = default;
  explicit WideTypedFormatVector(std::size_t n) { EnsureSize(n); }

  // Grows to exactly n elements when smaller; new elements are fixed-point
  // zeros. Growth may move the elements.
  void EnsureSize(std::size_t n) {
    if (m_items.size() < n)
      m_items.resize(n);
  }

  WideTypedFormat& operator[](std::size_t i) { return m_items[i]; }
  const WideTypedFormat& operator[](std::size_t i) const { return m_items[i]; }

  // Address of the first element; null when empty.
  WideTypedFormat* GetDataPtr() { return m_items.empty() ? nullptr : m_items.data(); }
  const WideTypedFormat* GetDataPtr() const { return m_items.empty() ? nullptr : m_items.data(); }
  operator WideTypedFormat*() { return GetDataPtr(); }
  operator const WideTypedFormat*() const { return GetDataPtr(); }

  std::size_t size() const { return m_items.size(); }
  bool empty() const { return m_items.empty(); }

private:
  std::vector<WideTypedFormat> m_items;
};

namespace detail {
template <class T>
concept GmpIntegerArg = !std::is_arithmetic_v<T> && std::is_convertible_v<const T&, mpz_srcptr>;
template <class T>
concept GmpIntegerOut = !std::is_arithmetic_v<T> && std::is_convertible_v<T&, mpz_ptr>;
std::uint32_t low32(mpz_srcptr z);
} // namespace detail

// One 32-bit word read as a float or as its pattern. Every constructor but
// the default one flushes a subnormal to a zero of its sign while
// subnormalsToZero is set.
class IEEE_Single {
public:
  IEEE_Single() = default;
  IEEE_Single(float f) : m_bits(std::bit_cast<std::uint32_t>(f)) { flushSubnormals(); }
  // The low 32 bits of z's two's-complement value.
  template <detail::GmpIntegerArg Z> explicit IEEE_Single(const Z& z) : m_bits(detail::low32(z)) {
    flushSubnormals();
  }
  // Requires a single port value ("s.isSingle()"); the low 32 bits of the
  // integer's magnitude.
  explicit IEEE_Single(const WideTypedFormat& s);

  void flushSubnormals() {
    if (subnormalsToZero && (m_bits & 0x7f800000u) == 0)
      m_bits &= 0x80000000u;
  }

  // The integer becomes the pattern read as an unsigned 32-bit number.
  template <detail::GmpIntegerOut Z> void Set(Z& z) const { mpz_set_ui(z, m_bits); }
  void Set(WideTypedFormat& w) const { mpz_set_ui(w.m_value, m_bits); }

  float getFloat() const { return std::bit_cast<float>(m_bits); }
  std::uint32_t getBits() const { return m_bits; }
  unsigned getSign() const { return m_bits >> 31; }
  unsigned getExp() const { return (m_bits >> 23) & 0xffu; }
  std::uint32_t getMantissa() const { return m_bits & 0x7fffffu; }

  // Process-wide flush switch (default true).
  static bool subnormalsToZero;

private:
  std::uint32_t m_bits = 0;
};

// One 64-bit word read as a double or as its pattern; flushing as IEEE_Single.
class IEEE_Double {
public:
  IEEE_Double() = default;
  IEEE_Double(double d) : m_bits(std::bit_cast<std::uint64_t>(d)) { flushSubnormals(); }
  // Requires a double port value ("s.isDouble()"); the low 64 bits of the
  // integer's magnitude.
  explicit IEEE_Double(const WideTypedFormat& s);

  void flushSubnormals() {
    if (subnormalsToZero && (m_bits & 0x7ff0000000000000u) == 0)
      m_bits &= 0x8000000000000000u;
  }

  void Set(WideTypedFormat& w) const;

  double getDouble() const { return std::bit_cast<double>(m_bits); }
  std::uint64_t getBits() const { return m_bits; }
  unsigned getSign() const { return static_cast<unsigned>(m_bits >> 63); }
  unsigned getExp() const { return static_cast<unsigned>((m_bits >> 52) & 0x7ffu); }
  std::uint64_t getMantissa() const { return m_bits & 0xfffffffffffffu; }
  std::uint64_t getMantissaWithImplicitOneSet() const { return getMantissa() | (std::uint64_t{1} << 52); }

  static bool subnormalsToZero;

private:
  std::uint64_t m_bits = 0;
};

} // namespace simulation
