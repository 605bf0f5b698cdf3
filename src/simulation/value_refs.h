#pragma once
// Value references: small handles on the storage of one value of a known
// representation. Operators compute through them; rebinding a reference lets
// the same operator code work on its own temporary, on model storage, on a
// port value, on a stack slot or on a vector or matrix element, without
// copying.
//
//   FixedRef     an exact GMP integer (fixed point)
//   SingleRef    an IEEE single held in a float
//   DoubleRef    an IEEE double held in a double
//   VarFloatRef  an MPFR float (var_float_ref.h)
//
// A reference owns nothing: it is built on the next temporary of its kind
// from the temporary-variable stacks (temp_stacks.h), which must exist.
// Copies of a reference share its storage. A FixedRef bound to a port value
// computes directly in the port's integer; the float references keep their
// own storage and move values to and from the port with read and write.

#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <gmp.h>

#include "simulation/amath.h"
#include "simulation/port_values.h"
#include "simulation/value_types.h"

namespace simulation {

class FixedRef;
class SingleRef;
class DoubleRef;
class VarFloatRef;

class TempVarStacks;

namespace detail {
// The temporary-variable stacks the references draw on. Building a reference
// without them is refused with a restriction report; should the handler
// return, the stacks are created so that the reference still gets storage.
TempVarStacks& referenceStacks();

// Throws std::out_of_range("invalid vector<T> subscript").
[[noreturn]] void throwInvalidSubscript();

inline void checkSubscript(int i, std::size_t size) {
  if (i < 0 || static_cast<std::size_t>(i) >= size)
    throwInvalidSubscript();
}
} // namespace detail

// The binding to a port value, shared by every reference kind.
class VariableRef {
public:
  WideTypedFormat* getIO() const { return m_io; }

  // Writes the minimum (sign < 0) or the maximum (sign >= 0) of a fixed-point
  // type into the bound port's integer; nothing when no port is bound. The
  // type is encoded in width: width > 0 is unsigned with width bits, width
  // <= 0 is signed with -width bits (width 0 is the one-value type {0}).
  void setError(int sign, int width) const;

protected:
  VariableRef() = default;

  WideTypedFormat* m_io = nullptr;
};

// An exact GMP integer.
class FixedRef : public VariableRef {
public:
  class VectorRef;
  class Array2D;

  // Requires a TR_MPZ type ("vType->getImpl() == TR_MPZ"); takes the next
  // integer temporary.
  explicit FixedRef(const VarType* vType);

  // Binds the port value and computes directly in its integer. A null port
  // rebinds the reference to its own temporary.
  void bindIO(WideTypedFormat* w) {
    m_io = w;
    m_value = w ? w->m_value : m_own;
  }
  void bind(mpz_ptr storage) { m_value = storage; }
  void bind(const FixedRef& other) { m_value = other.m_value; }
  void bindReset() {
    m_io = nullptr;
    m_value = m_own;
  }
  mpz_ptr getRef() const { return m_value; }

  // Value stack: push copies the value onto a new top slot; pop returns -1
  // on an empty stack, else removes the top slot and, unless discard is
  // set, copies it into the referenced storage and returns 0; bindStack
  // rebinds the reference to the slot depth places below the top (0 = top),
  // or returns -1 outside the stack.
  void push() const;
  int pop(bool discard = false);
  int bindStack(int depth);

  bool lessThan(const FixedRef& o) const { return mpz_cmp(m_value, o.m_value) < 0; }
  bool lessEqual(const FixedRef& o) const { return mpz_cmp(m_value, o.m_value) <= 0; }
  bool greaterThan(const FixedRef& o) const { return mpz_cmp(m_value, o.m_value) > 0; }
  bool greaterEqual(const FixedRef& o) const { return mpz_cmp(m_value, o.m_value) >= 0; }
  bool isEqual(const FixedRef& o) const { return mpz_cmp(m_value, o.m_value) == 0; }
  bool isZero() const { return mpz_sgn(m_value) == 0; }
  int getSgn() const { return mpz_sgn(m_value); }
  // Negative, zero or positive as the value is below, equal to or above v.
  int compare(long v) const { return mpz_cmp_si(m_value, v); }
  // Bit i of the two's-complement value (negative values have infinitely
  // many leading ones).
  bool testBit(unsigned i) const { return mpz_tstbit(m_value, i) != 0; }
  // The value wrapped to 32 bits (exact when it fits in an int).
  int getSignedInt() const;
  // The low 32 bits of the magnitude.
  unsigned getUnsignedInt() const;

  void setZero() { mpz_set_ui(m_value, 0); }
  void setOne() { mpz_set_ui(m_value, 1); }
  int setValue(int v) {
    mpz_set_si(m_value, v);
    return 0;
  }
  void setBit(unsigned i, bool on) {
    if (on)
      mpz_setbit(m_value, i);
    else
      mpz_clrbit(m_value, i);
  }

  void setAdd(const FixedRef& a, const FixedRef& b) { mpz_add(m_value, a.m_value, b.m_value); }
  void setSub(const FixedRef& a, const FixedRef& b) { mpz_sub(m_value, a.m_value, b.m_value); }
  void setMult(const FixedRef& a, const FixedRef& b) { mpz_mul(m_value, a.m_value, b.m_value); }
  void setAdd(const FixedRef& a, unsigned long k) { mpz_add_ui(m_value, a.m_value, k); }
  void setSub(const FixedRef& a, unsigned long k) { mpz_sub_ui(m_value, a.m_value, k); }
  // floor(a / b). A zero divisor is refused with a restriction report and
  // leaves the value unchanged.
  void setDiv(const FixedRef& a, const FixedRef& b);
  // a mod |b|, never negative. A zero divisor is refused as in setDiv.
  void setMod(const FixedRef& a, const FixedRef& b);
  void setNeg(const FixedRef& a) { mpz_neg(m_value, a.m_value); }
  void setAbs(const FixedRef& a) { mpz_abs(m_value, a.m_value); }
  // n >= 0: a * 2^n; n < 0: floor(a / 2^-n).
  void setLdExp(const FixedRef& a, int n);
  // a * k rounded to the nearest integer, ties away from zero, computed
  // exactly. A non-finite k is refused with a restriction report and leaves
  // the value unchanged.
  void setScaleDouble(const FixedRef& a, double k);
  // a < b ? 0 : a - b
  void setDim(const FixedRef& a, const FixedRef& b);
  // Two's-complement bitwise operations; setNot gives -a - 1.
  void setAnd(const FixedRef& a, const FixedRef& b) { mpz_and(m_value, a.m_value, b.m_value); }
  void setOr(const FixedRef& a, const FixedRef& b) { mpz_ior(m_value, a.m_value, b.m_value); }
  void setXor(const FixedRef& a, const FixedRef& b) { mpz_xor(m_value, a.m_value, b.m_value); }
  void setNot(const FixedRef& a) { mpz_com(m_value, a.m_value); }
  // a mod 2^n: the low n bits as a non-negative number.
  void maskLower(const FixedRef& a, unsigned n) { mpz_fdiv_r_2exp(m_value, a.m_value, n); }
  // (a mod 2^n) - 2^n: the low n bits kept and every higher bit set.
  void setUpper(const FixedRef& a, unsigned n);

  // Range check against a fixed-point type encoded as in setError. Returns
  // 1 above the maximum, -1 below the minimum, else 0; when out of range and
  // a port is bound, the port's integer becomes the maximum or minimum.
  int saturate(int width) const;

  // Conversions; each returns a status.
  // Copy; 0.
  int setValue(const FixedRef& src) {
    mpz_set(m_value, src.m_value);
    return 0;
  }
  // A finite value is rounded to the nearest integer, ties away from zero,
  // and stored: 0. Non-finite values leave the value unchanged and return
  // -1 for -inf, 1 for +inf and NaN.
  int setValue(const SingleRef& src);
  int setValue(const DoubleRef& src);
  // Rounded to nearest, ties to even: 0. NaN stores 0 and returns 0; +-inf
  // store 0 and return 1 or -1.
  int setValue(const VarFloatRef& src);

private:
  mpz_ptr m_value;
  mpz_ptr m_own;
};

// A handle on a vector of integers; does not own it.
class FixedRef::VectorRef {
public:
  VectorRef() = default;
  explicit VectorRef(std::vector<MPZ>* v) : m_vector(v) {}
  void setReference(std::vector<MPZ>* v) { m_vector = v; }
  void setReference(Array2D& a);
  // Binds r to element i; throws std::out_of_range ("invalid vector<T>
  // subscript") when i is outside the vector, leaving r unchanged.
  void bindElem(FixedRef& r, int i) const {
    detail::checkSubscript(i, m_vector ? m_vector->size() : 0);
    r.bind((*m_vector)[static_cast<std::size_t>(i)].value);
  }

private:
  std::vector<MPZ>* m_vector = nullptr;
};

// An owned row-major matrix of integers, all 0 at construction.
class FixedRef::Array2D {
public:
  Array2D(const VarType* vType, unsigned rows, unsigned cols);
  // Row and column are not range checked.
  void bindElem(FixedRef& r, unsigned row, unsigned col) {
    r.bind(m_data[std::size_t{row} * m_cols + col].value);
  }
  unsigned getCols() const { return m_cols; }
  std::vector<MPZ>& elements() { return m_data; }

private:
  unsigned m_cols;
  std::vector<MPZ> m_data;
};

inline void FixedRef::VectorRef::setReference(Array2D& a) { m_vector = &a.elements(); }

// An IEEE single held in a float.
class SingleRef : public VariableRef {
public:
  class VectorRef;
  class Array2D;

  // Requires a TR_SP type ("vType->getImpl() == TR_SP"); takes the next float
  // temporary.
  explicit SingleRef(const VarType* vType);

  void bindIO(WideTypedFormat* w) { m_io = w; }
  void bind(float* storage) { m_value = storage; }
  void bind(const SingleRef& other) { m_value = other.m_value; }
  void bindReset() {
    m_io = nullptr;
    m_value = m_own;
  }
  float& getRef() const { return *m_value; }

  // Storage = the bound port's single pattern (subnormal switch applied).
  // The port must be single-shaped ("s.isSingle()").
  void read() {
    if (!m_io) [[unlikely]] {
      reportNoPort();
      return;
    }
    if (m_io->m_varType == &SysSingleType::builtIn) [[likely]] {
      IEEE_Single s(std::bit_cast<float>(static_cast<std::uint32_t>(mpz_getlimbn(m_io->m_value, 0))));
      *m_value = s.getFloat();
    } else {
      *m_value = IEEE_Single(*m_io).getFloat();
    }
  }
  // The bound port's integer = the storage's pattern (subnormal switch
  // applied); the port's type is not changed.
  void write() const {
    if (!m_io) [[unlikely]] {
      reportNoPort();
      return;
    }
    IEEE_Single(*m_value).Set(*m_io);
  }

  void push() const;
  int pop(bool discard = false);
  int bindStack(int depth);

  // Ordered IEEE comparisons: false whenever a NaN takes part.
  bool lessThan(const SingleRef& o) const { return *m_value < *o.m_value; }
  bool lessEqual(const SingleRef& o) const { return *m_value <= *o.m_value; }
  bool greaterThan(const SingleRef& o) const { return *m_value > *o.m_value; }
  bool greaterEqual(const SingleRef& o) const { return *m_value >= *o.m_value; }
  bool isEqual(const SingleRef& o) const { return *m_value == *o.m_value; }
  bool isZero() const { return *m_value == 0.0f; }
  // -1 below 0, 1 above 0, else 0 (zeros and NaN).
  int getSgn() const { return *m_value < 0.0f ? -1 : (*m_value > 0.0f ? 1 : 0); }
  // value < 0: -0 and NaN give false.
  bool getSignBit() const { return *m_value < 0.0f; }
  bool isNaN() const { return (bits() & 0x7fffffffu) > 0x7f800000u; }
  bool isInf() const { return (bits() & 0x7fffffffu) == 0x7f800000u; }
  // e with 2^e <= |x| < 2^(e+1), subnormals included; zeros and NaN give
  // -2^31, infinities 2^31 - 1.
  int getILogB() const;

  void setZero() { *m_value = 0.0f; }
  void setOne() { *m_value = 1.0f; }
  void setNaN();
  void setInf(bool negative);
  // The float nearest to pi.
  void setPi();

  void setAdd(const SingleRef& a, const SingleRef& b) { *m_value = *a.m_value + *b.m_value; }
  void setSub(const SingleRef& a, const SingleRef& b) { *m_value = *a.m_value - *b.m_value; }
  void setMult(const SingleRef& a, const SingleRef& b) { *m_value = *a.m_value * *b.m_value; }
  void setDiv(const SingleRef& a, const SingleRef& b) { *m_value = *a.m_value / *b.m_value; }
  // fmod(a, b): the sign of a.
  void setMod(const SingleRef& a, const SingleRef& b) { *m_value = std::fmod(*a.m_value, *b.m_value); }
  // fmod(a, 1)
  void setFrac(const SingleRef& a) { *m_value = std::fmod(*a.m_value, 1.0f); }
  // Flips the sign bit (NaNs and zeros too).
  void setNeg(const SingleRef& a);
  // a < 0 ? -a : a: -0 and NaNs keep their sign bit.
  void setAbs(const SingleRef& a) { *m_value = *a.m_value < 0.0f ? -*a.m_value : *a.m_value; }
  // a * 2^n computed in double, then rounded to float.
  void setLdExp(const SingleRef& a, int n);
  // frexp through double: the mantissa in [1/2, 1) is stored and the exponent
  // returned; a zero stores 0 and returns 0.
  int setFracExp(const SingleRef& a);
  void setRecip(const SingleRef& a) { *m_value = 1.0f / *a.m_value; }
  // a * k computed in double, then rounded to float.
  void setScaleDouble(const SingleRef& a, double k) {
    *m_value = static_cast<float>(static_cast<double>(*a.m_value) * k);
  }
  // a - b when b < a or either is NaN, else +0.
  void setDim(const SingleRef& a, const SingleRef& b);
  // While IEEE_Single::subnormalsToZero is set, a subnormal becomes a zero
  // of its sign.
  void flushSubnormalsToZero();

  // Conversions, each returning 0. From a FixedRef: the integer truncated
  // toward zero to a double, then rounded to float; from a VarFloatRef: to
  // double (nearest), then to float.
  int setValue(const FixedRef& src);
  int setValue(const SingleRef& src) {
    *m_value = *src.m_value;
    return 0;
  }
  int setValue(const DoubleRef& src);
  int setValue(const VarFloatRef& src);

  // Elementary functions (float_ref_functions.cpp). setRound throws
  // boost::math::rounding_error for a non-finite value, setExpm1 throws
  // std::overflow_error when the result is beyond the float range, setLog1p
  // throws std::domain_error below -1 and std::overflow_error at -1.
  void setSqrt(const SingleRef& a);
  void setCbrt(const SingleRef& a);
  void setLog(const SingleRef& a);
  void setLog2(const SingleRef& a);
  void setLog10(const SingleRef& a);
  void setLog1p(const SingleRef& a);
  void setExp(const SingleRef& a);
  void setExp2(const SingleRef& a);
  void setExp10(const SingleRef& a);
  void setExpm1(const SingleRef& a);
  void setTrunc(const SingleRef& a);
  void setRint(const SingleRef& a);
  void setRound(const SingleRef& a);
  void setFloor(const SingleRef& a);
  void setCeil(const SingleRef& a);
  void setSin(const SingleRef& a);
  void setCos(const SingleRef& a);
  void setTan(const SingleRef& a);
  void setCot(const SingleRef& a);
  void setASin(const SingleRef& a);
  void setACos(const SingleRef& a);
  void setATan(const SingleRef& a);
  void setATan2(const SingleRef& a, const SingleRef& b);
  void setHypot(const SingleRef& a, const SingleRef& b);
  void setPow(const SingleRef& a, const SingleRef& b);

private:
  std::uint32_t bits() const { return std::bit_cast<std::uint32_t>(*m_value); }
  static void reportNoPort();

  float* m_value;
  float* m_own;
};

// A handle on a vector of floats; does not own it.
class SingleRef::VectorRef {
public:
  VectorRef() = default;
  explicit VectorRef(std::vector<float>* v) : m_vector(v) {}
  void setReference(std::vector<float>* v) { m_vector = v; }
  void setReference(Array2D& a);
  void bindElem(SingleRef& r, int i) const {
    detail::checkSubscript(i, m_vector ? m_vector->size() : 0);
    r.bind(&(*m_vector)[static_cast<std::size_t>(i)]);
  }

private:
  std::vector<float>* m_vector = nullptr;
};

// An owned row-major matrix of floats, all 0 at construction.
class SingleRef::Array2D {
public:
  Array2D(const VarType* vType, unsigned rows, unsigned cols);
  void bindElem(SingleRef& r, unsigned row, unsigned col) { r.bind(&at(row, col)); }
  // v rounded to float.
  void setElem(unsigned row, unsigned col, double v) { at(row, col) = static_cast<float>(v); }
  // Copies the element into r's storage.
  void getElem(SingleRef& r, unsigned row, unsigned col) const { r.getRef() = m_data[index(row, col)]; }
  unsigned getCols() const { return m_cols; }
  std::vector<float>& elements() { return m_data; }

private:
  std::size_t index(unsigned row, unsigned col) const { return std::size_t{row} * m_cols + col; }
  float& at(unsigned row, unsigned col) { return m_data[index(row, col)]; }

  unsigned m_cols;
  std::vector<float> m_data;
};

inline void SingleRef::VectorRef::setReference(Array2D& a) { m_vector = &a.elements(); }

// An IEEE double held in a double.
class DoubleRef : public VariableRef {
public:
  class VectorRef;
  class Array2D;

  // Requires a TR_DP type ("vType->getImpl() == TR_DP"); takes the next
  // double temporary.
  explicit DoubleRef(const VarType* vType);

  void bindIO(WideTypedFormat* w) { m_io = w; }
  void bind(double* storage) { m_value = storage; }
  void bind(const DoubleRef& other) { m_value = other.m_value; }
  void bindReset() {
    m_io = nullptr;
    m_value = m_own;
  }
  double& getRef() const { return *m_value; }

  // Storage = the bound port's double pattern (subnormal switch applied).
  // The port must be double-shaped ("s.isDouble()").
  void read() {
    if (!m_io) [[unlikely]] {
      reportNoPort();
      return;
    }
    if (m_io->m_varType == &SysDoubleType::builtIn) [[likely]] {
      IEEE_Double d(std::bit_cast<double>(static_cast<std::uint64_t>(mpz_getlimbn(m_io->m_value, 0))));
      *m_value = d.getDouble();
    } else {
      *m_value = IEEE_Double(*m_io).getDouble();
    }
  }
  void write() const {
    if (!m_io) [[unlikely]] {
      reportNoPort();
      return;
    }
    IEEE_Double(*m_value).Set(*m_io);
  }

  void push() const;
  int pop(bool discard = false);
  int bindStack(int depth);

  bool lessThan(const DoubleRef& o) const { return *m_value < *o.m_value; }
  bool lessEqual(const DoubleRef& o) const { return *m_value <= *o.m_value; }
  bool greaterThan(const DoubleRef& o) const { return *m_value > *o.m_value; }
  bool greaterEqual(const DoubleRef& o) const { return *m_value >= *o.m_value; }
  bool isEqual(const DoubleRef& o) const { return *m_value == *o.m_value; }
  bool isZero() const { return *m_value == 0.0; }
  int getSgn() const { return *m_value < 0.0 ? -1 : (*m_value > 0.0 ? 1 : 0); }
  bool getSignBit() const { return *m_value < 0.0; }
  bool isNaN() const { return (bits() & 0x7fffffffffffffffu) > 0x7ff0000000000000u; }
  bool isInf() const { return (bits() & 0x7fffffffffffffffu) == 0x7ff0000000000000u; }
  int getILogB() const;

  void setZero() { *m_value = 0.0; }
  void setOne() { *m_value = 1.0; }
  void setNaN();
  void setInf(bool negative);
  // The double nearest to pi.
  void setPi();

  void setAdd(const DoubleRef& a, const DoubleRef& b) { *m_value = *a.m_value + *b.m_value; }
  void setSub(const DoubleRef& a, const DoubleRef& b) { *m_value = *a.m_value - *b.m_value; }
  void setMult(const DoubleRef& a, const DoubleRef& b) { *m_value = *a.m_value * *b.m_value; }
  void setDiv(const DoubleRef& a, const DoubleRef& b) { *m_value = *a.m_value / *b.m_value; }
  void setMod(const DoubleRef& a, const DoubleRef& b) { *m_value = std::fmod(*a.m_value, *b.m_value); }
  void setFrac(const DoubleRef& a) { *m_value = std::fmod(*a.m_value, 1.0); }
  void setNeg(const DoubleRef& a);
  // Clears the sign bit.
  void setAbs(const DoubleRef& a);
  void setLdExp(const DoubleRef& a, int n) { *m_value = std::ldexp(*a.m_value, n); }
  // frexp: the mantissa in [1/2, 1) is stored and the exponent returned; a
  // zero stores 0 and returns 0.
  int setFracExp(const DoubleRef& a);
  void setRecip(const DoubleRef& a) { *m_value = 1.0 / *a.m_value; }
  void setScaleDouble(const DoubleRef& a, double k) { *m_value = *a.m_value * k; }
  // a - b when b < a or either is NaN, else +0.
  void setDim(const DoubleRef& a, const DoubleRef& b);

  // Conversions, each returning 0. From a FixedRef: the integer truncated
  // toward zero to a double; from a VarFloatRef: to double (nearest).
  int setValue(const FixedRef& src);
  int setValue(const SingleRef& src);
  int setValue(const DoubleRef& src) {
    *m_value = *src.m_value;
    return 0;
  }
  int setValue(const VarFloatRef& src);

  // Elementary functions (float_ref_functions.cpp); the Boost-based members
  // throw as those of SingleRef.
  void setSqrt(const DoubleRef& a);
  void setCbrt(const DoubleRef& a);
  void setLog(const DoubleRef& a);
  void setLog2(const DoubleRef& a);
  void setLog10(const DoubleRef& a);
  void setLog1p(const DoubleRef& a);
  void setExp(const DoubleRef& a);
  void setExp2(const DoubleRef& a);
  void setExp10(const DoubleRef& a);
  void setExpm1(const DoubleRef& a);
  void setTrunc(const DoubleRef& a);
  void setRint(const DoubleRef& a);
  void setRound(const DoubleRef& a);
  void setFloor(const DoubleRef& a);
  void setCeil(const DoubleRef& a);
  void setSin(const DoubleRef& a);
  void setCos(const DoubleRef& a);
  void setTan(const DoubleRef& a);
  void setCot(const DoubleRef& a);
  void setASin(const DoubleRef& a);
  void setACos(const DoubleRef& a);
  void setATan(const DoubleRef& a);
  void setATan2(const DoubleRef& a, const DoubleRef& b);
  void setHypot(const DoubleRef& a, const DoubleRef& b);
  void setPow(const DoubleRef& a, const DoubleRef& b);

private:
  std::uint64_t bits() const { return std::bit_cast<std::uint64_t>(*m_value); }
  static void reportNoPort();

  double* m_value;
  double* m_own;
};

class DoubleRef::VectorRef {
public:
  VectorRef() = default;
  explicit VectorRef(std::vector<double>* v) : m_vector(v) {}
  void setReference(std::vector<double>* v) { m_vector = v; }
  void setReference(Array2D& a);
  void bindElem(DoubleRef& r, int i) const {
    detail::checkSubscript(i, m_vector ? m_vector->size() : 0);
    r.bind(&(*m_vector)[static_cast<std::size_t>(i)]);
  }

private:
  std::vector<double>* m_vector = nullptr;
};

class DoubleRef::Array2D {
public:
  Array2D(const VarType* vType, unsigned rows, unsigned cols);
  void bindElem(DoubleRef& r, unsigned row, unsigned col) { r.bind(&at(row, col)); }
  void setElem(unsigned row, unsigned col, double v) { at(row, col) = v; }
  void getElem(DoubleRef& r, unsigned row, unsigned col) const { r.getRef() = m_data[index(row, col)]; }
  unsigned getCols() const { return m_cols; }
  std::vector<double>& elements() { return m_data; }

private:
  std::size_t index(unsigned row, unsigned col) const { return std::size_t{row} * m_cols + col; }
  double& at(unsigned row, unsigned col) { return m_data[index(row, col)]; }

  unsigned m_cols;
  std::vector<double> m_data;
};

inline void DoubleRef::VectorRef::setReference(Array2D& a) { m_vector = &a.elements(); }

} // namespace simulation
