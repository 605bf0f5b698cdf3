/*
 * Implements computing through pointers to integers, floats and doubles that are stored elsewhere.
 * A constructor checks the type and takes a temporary; m_own remembers it while m_value moves to
 * whatever the reference is bound to. Set methods write through m_value, so a result lands in the
 * storage bound at that moment. Push and pop copy values to and from the stacks, while bindStack
 * makes the reference an alias of a stack slot. Range failures of fixed-point values are written
 * to the port in m_io.
 */
#include "simulation/value_refs.h"

#include <bit>
#include <climits>
#include <cmath>
#include <limits>

#include "simulation/simulation_messages.h"
#include "simulation/temp_stacks.h"

namespace simulation {

namespace {
constexpr const char* kSource = "src/simulation/amath_dataimpl";

TempVarStacks& stacks() { return detail::referenceStacks(); }

// out = the maximum (or minimum) of the fixed-point type encoded in width:
// width > 0 unsigned with width bits, width < 0 signed with -width bits,
// width 0 the one-value type {0}.
void typeBound(mpz_ptr out, int width, bool maximum) {
  if (width > 0) {
    if (maximum) {
      // mpz_setbit changes one bit of the existing value, so out is cleared first. Width 8 then
      // gives 2^8 - 1 = 255.
      mpz_set_ui(out, 0);
      mpz_setbit(out, static_cast<mp_bitcnt_t>(width));
      mpz_sub_ui(out, out, 1);
    } else {
      mpz_set_ui(out, 0);
    }
  } else if (width < 0) {
    // 2^(n-1) - 1 or -2^(n-1) for n = -width bits.
    const mp_bitcnt_t b = static_cast<mp_bitcnt_t>(-static_cast<long>(width) - 1);
    // Width -8 gives b = 7 and the bounds 127 and -128; width -1 gives b = 0 and the bounds 0 and
    // -1.
    mpz_set_ui(out, 0);
    mpz_setbit(out, b);
    if (maximum)
      mpz_sub_ui(out, out, 1);
    else
      mpz_neg(out, out);
  } else {
    mpz_set_ui(out, 0);
  }
}

// Non-finite source of a conversion to fixed point: -1 for -inf, 1 for +inf
// and NaN.
template <class F> int nonFiniteStatus(F x) { return (std::isinf(x) && x < 0) ? -1 : 1; }
} // namespace

namespace detail {
TempVarStacks& referenceStacks() {
  TempVarStacks* s = getTempVarStacks();
  if (!SIM_CHECK_MSG(s != nullptr, kSource,
                     "Value references need the temporary-variable stacks; call allocateTempVarStacks first.")) {
    allocateTempVarStacks();
    // s still holds the null read before the allocation, so it is fetched again.
    s = getTempVarStacks();
  }
  return *s;
}

void throwInvalidSubscript() { throw std::out_of_range("invalid vector<T> subscript"); }
} // namespace detail

// ---------------------------------------------------------------------------
// VariableRef

void VariableRef::setError(int sign, int width) const {
  if (!m_io)
    return;
  // After bindIO on a FixedRef, m_value and the port's integer are the same object, so the bound
  // also replaces the reference's own value.
  typeBound(m_io->m_value, width, sign >= 0);
}

// ---------------------------------------------------------------------------
// FixedRef

FixedRef::FixedRef(const VarType* vType) {
  SIM_CHECK(vType->getImpl() == TR_MPZ, kSource);
  // The integer stays the property of the stacks and is not set here, so an operator must store a
  // value before reading one. m_own lets bindReset return to it after other bindings.
  m_own = stacks().fixedStack().takeTemporary()->value;
  m_value = m_own;
}

void FixedRef::push() const { mpz_set(stacks().fixedStack().takeStackSlot()->value, m_value); }

int FixedRef::pop(bool discard) {
  MPZ* slot = stacks().fixedStack().popSlot();
  if (!slot)
    return -1;
  // The slot is read after it was popped, so its storage has to outlast the pop.
  if (!discard)
    mpz_set(m_value, slot->value);
  return 0;
}

int FixedRef::bindStack(int depth) {
  MPZ* slot = stacks().fixedStack().topSlot(depth);
  if (!slot)
    return -1;
  // From here on, writes through the reference change the stack entry itself. m_io is left as it
  // was, so a bound port still receives saturation results.
  m_value = slot->value;
  return 0;
}

int FixedRef::getSignedInt() const {
  // GMP stores sign and magnitude apart, so the two's-complement pattern is rebuilt in unsigned
  // arithmetic, which wraps without overflow. -5 has magnitude 5 and becomes 0xfffffffb, which is
  // -5 again; 2^32 + 7 gives 7.
  const std::uint32_t magnitude = static_cast<std::uint32_t>(mpz_getlimbn(m_value, 0));
  const std::uint32_t bits = mpz_sgn(m_value) < 0 ? 0u - magnitude : magnitude;
  return static_cast<int>(bits);
}

unsigned FixedRef::getUnsignedInt() const {
  // The sign is ignored: -5 gives 5, unlike the wrapped pattern of getSignedInt.
  return static_cast<unsigned>(static_cast<std::uint32_t>(mpz_getlimbn(m_value, 0)));
}

void FixedRef::setDiv(const FixedRef& a, const FixedRef& b) {
  if (!SIM_CHECK_MSG(mpz_sgn(b.m_value) != 0, kSource, "Fixed-point division by zero."))
    return;
  // Rounds toward minus infinity, so -7 / 2 gives -4, where C++ integer division gives -3.
  mpz_fdiv_q(m_value, a.m_value, b.m_value);
}

void FixedRef::setMod(const FixedRef& a, const FixedRef& b) {
  if (!SIM_CHECK_MSG(mpz_sgn(b.m_value) != 0, kSource, "Fixed-point modulo by zero."))
    return;
  // -7 mod 3 and -7 mod -3 both give 2. With a negative divisor this need not be the remainder
  // that belongs to setDiv: 7 and -3 give quotient -3 and modulus 1.
  mpz_mod(m_value, a.m_value, b.m_value);
}

void FixedRef::setLdExp(const FixedRef& a, int n) {
  if (n >= 0)
    mpz_mul_2exp(m_value, a.m_value, static_cast<mp_bitcnt_t>(n));
  else
    mpz_fdiv_q_2exp(m_value, a.m_value, static_cast<mp_bitcnt_t>(-static_cast<long>(n)));
}

void FixedRef::setScaleDouble(const FixedRef& a, double k) {
  if (!SIM_CHECK_MSG(std::isfinite(k), kSource, "Fixed-point value scaled by a non-finite factor."))
    return;
  // k = m * 2^e with an integer m of at most 53 bits, so a * k is the
  // integer a * m scaled by 2^e, and the rounding is exact.
  int e = 0;
  // frexp gives |f| in [1/2, 1), or 0 for k = 0, and multiplying by 2^53 turns every significant
  // bit of a double into an integer bit. For k = 0.75, m is 0.75 * 2^53 and e becomes -53.
  const double f = std::frexp(k, &e);
  const double m = std::ldexp(f, 53);
  e -= 53;
  mpz_t p;
  mpz_init_set_d(p, m);
  // The product goes into p and m_value is written only at the end, so a may share this
  // reference's storage.
  mpz_mul(p, p, a.m_value);
  // Here |k| is at least 2^52 or more, so it has no fraction and nothing is rounded.
  if (e >= 0) {
    mpz_mul_2exp(m_value, p, static_cast<mp_bitcnt_t>(e));
  } else {
    // Half away from zero: floor((|p| + 2^(s-1)) / 2^s) with the sign of p.
    const mp_bitcnt_t s = static_cast<mp_bitcnt_t>(-e);
    // The sign is taken off first because the shift below rounds down. For -2.5, adding a half
    // directly would give -2; working on 2.5 gives 3 and then -3.
    const bool negative = mpz_sgn(p) < 0;
    mpz_abs(p, p);
    mpz_t half;
    mpz_init(half);
    // s is at least 1 in this branch, so s - 1 cannot wrap.
    mpz_setbit(half, s - 1);
    mpz_add(p, p, half);
    mpz_fdiv_q_2exp(m_value, p, s);
    if (negative)
      mpz_neg(m_value, m_value);
    mpz_clear(half);
  }
  mpz_clear(p);
}

void FixedRef::setDim(const FixedRef& a, const FixedRef& b) {
  if (mpz_cmp(a.m_value, b.m_value) < 0)
    mpz_set_ui(m_value, 0);
  else
    mpz_sub(m_value, a.m_value, b.m_value);
}

void FixedRef::setUpper(const FixedRef& a, unsigned n) {
  // The remainder lies in 0 .. 2^n - 1, so the result is negative for any a. With n = 4 and a = 5
  // it is 5 - 16 = -11, whose low four bits are still 0101.
  mpz_fdiv_r_2exp(m_value, a.m_value, n);
  mpz_t p;
  mpz_init(p);
  mpz_setbit(p, n);
  mpz_sub(m_value, m_value, p);
  mpz_clear(p);
}

int FixedRef::saturate(int width) const {
  const int sign = mpz_sgn(m_value);
  int result = 0;
  if (width == 0) {
    result = sign;
  } else if (width > 0) {
    if (sign < 0)
      result = -1;
    else if (sign > 0 && mpz_sizeinbase(m_value, 2) > static_cast<std::size_t>(width))
      result = 1; // a set bit at index width or above
  } else {
    // Signed with n = -width bits: the range is -2^b .. 2^b - 1, b = n - 1.
    const std::size_t b = static_cast<std::size_t>(-static_cast<long>(width) - 1);
    // mpz_sizeinbase returns 1 for zero, so the sign tests below matter: at width -1, b is 0 and
    // zero would otherwise count as too large.
    const std::size_t bits = mpz_sizeinbase(m_value, 2); // of |v|
    // With width -8, b is 7: 127 has 7 bits and fits, 128 has 8 and does not. On the negative side
    // 8 bits fit only for -128, whose lowest set bit is bit 7; -129 has bit 0 set and is refused.
    if (sign > 0 && bits > b)
      result = 1;
    else if (sign < 0 && (bits > b + 1 || (bits == b + 1 && mpz_scan1(m_value, 0) != b)))
      result = -1; // |v| > 2^b
  }
  // The test is complete before the bound is written, which matters because the port's integer may
  // be the very value being tested. Without a port only the return value tells of the overflow.
  if (result != 0 && m_io)
    typeBound(m_io->m_value, width, result > 0);
  return result;
}

int FixedRef::setValue(const SingleRef& src) {
  const float x = src.getRef();
  // mpz_set_d cannot represent infinities or NaN, so they must be turned away first. Finite values
  // round as 2.5 to 3 and -2.5 to -3.
  if (!std::isfinite(x))
    return nonFiniteStatus(x);
  mpz_set_d(m_value, std::round(static_cast<double>(x)));
  return 0;
}

// Adding 1/2 to 0.49999999999999994 would round up to 1, while std::round gives 0. The result is
// integral, so the truncation in mpz_set_d loses nothing.
int FixedRef::setValue(const DoubleRef& src) {
  const double x = src.getRef();
  if (!std::isfinite(x))
    return nonFiniteStatus(x);
  // std::round is exact: half away from zero without the error of adding 1/2.
  mpz_set_d(m_value, std::round(x));
  return 0;
}

FixedRef::Array2D::Array2D(const VarType* vType, unsigned rows, unsigned cols)
    : m_cols(cols), m_data(std::size_t{rows} * cols) {
  // The members are initialized before this body runs, so the matrix is already allocated when the
  // type is checked.
  SIM_CHECK(vType->getImpl() == TR_MPZ, kSource);
}

// ---------------------------------------------------------------------------
// SingleRef

SingleRef::SingleRef(const VarType* vType) {
  SIM_CHECK(vType->getImpl() == TR_SP, kSource);
  // Unlike the integer case the temporary is the float itself, and it is separate from any port:
  // values cross only in read and write.
  m_own = stacks().singleStack().takeTemporary();
  m_value = m_own;
}

// read and write return right after this call, leaving both storage and port unchanged if the
// report returns.
void SingleRef::reportNoPort() {
  SIM_REPORT(kSource, "A single-precision reference was read or written without a bound port value.");
}

void SingleRef::push() const { *stacks().singleStack().takeStackSlot() = *m_value; }

int SingleRef::pop(bool discard) {
  float* slot = stacks().singleStack().popSlot();
  if (!slot)
    return -1;
  if (!discard)
    *m_value = *slot;
  return 0;
}

int SingleRef::bindStack(int depth) {
  float* slot = stacks().singleStack().topSlot(depth);
  if (!slot)
    return -1;
  m_value = slot;
  return 0;
}

int SingleRef::getILogB() const {
  const float x = *m_value;
  // std::ilogb has implementation-defined results for zero and NaN, so they are fixed here.
  // Ordinary values go through it: 0.75 gives -1.
  if (std::isnan(x) || x == 0.0f)
    return INT_MIN;
  if (std::isinf(x))
    return INT_MAX;
  return std::ilogb(x);
}

void SingleRef::setNaN() { *m_value = std::numeric_limits<float>::quiet_NaN(); }

void SingleRef::setInf(bool negative) {
  *m_value = negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
}

// The pattern is 0x40490fdb, about 3.1415927.
void SingleRef::setPi() { *m_value = std::bit_cast<float>(std::uint32_t{1078530011u}); }

void SingleRef::setNeg(const SingleRef& a) {
  *m_value = std::bit_cast<float>(std::bit_cast<std::uint32_t>(*a.m_value) ^ 0x80000000u);
}

void SingleRef::setLdExp(const SingleRef& a, int n) {
  *m_value = static_cast<float>(std::ldexp(static_cast<double>(*a.m_value), n));
}

int SingleRef::setFracExp(const SingleRef& a) {
  const double x = *a.m_value;
  int e = 0;
  const double m = std::frexp(x, &e);
  // frexp leaves the exponent unspecified for infinities and NaN, so 0 is returned with them and
  // the value itself is stored. For 6 the results are 0.75 and 3.
  if (!std::isfinite(x))
    e = 0;
  *m_value = static_cast<float>(m);
  return e;
}

void SingleRef::setDim(const SingleRef& a, const SingleRef& b) {
  // Both operands are read before the store, so either may share the destination. Two equal
  // infinities give 0, not the NaN of inf - inf.
  const float x = *a.m_value;
  const float y = *b.m_value;
  *m_value = (y < x || std::isnan(x) || std::isnan(y)) ? x - y : 0.0f;
}

void SingleRef::flushSubnormalsToZero() { *m_value = IEEE_Single(*m_value).getFloat(); }

// Two roundings can take place: 16777217 is exact as a double but becomes 16777216 as a float
// under the default rounding.
int SingleRef::setValue(const FixedRef& src) {
  *m_value = static_cast<float>(mpz_get_d(src.getRef()));
  return 0;
}

int SingleRef::setValue(const DoubleRef& src) {
  *m_value = static_cast<float>(src.getRef());
  return 0;
}

SingleRef::Array2D::Array2D(const VarType* vType, unsigned rows, unsigned cols)
    : m_cols(cols), m_data(std::size_t{rows} * cols, 0.0f) {
  SIM_CHECK(vType->getImpl() == TR_SP, kSource);
}

// ---------------------------------------------------------------------------
// DoubleRef

DoubleRef::DoubleRef(const VarType* vType) {
  SIM_CHECK(vType->getImpl() == TR_DP, kSource);
  m_own = stacks().doubleStack().takeTemporary();
  m_value = m_own;
}

void DoubleRef::reportNoPort() {
  SIM_REPORT(kSource, "A double-precision reference was read or written without a bound port value.");
}

void DoubleRef::push() const { *stacks().doubleStack().takeStackSlot() = *m_value; }

int DoubleRef::pop(bool discard) {
  double* slot = stacks().doubleStack().popSlot();
  if (!slot)
    return -1;
  if (!discard)
    *m_value = *slot;
  return 0;
}

int DoubleRef::bindStack(int depth) {
  double* slot = stacks().doubleStack().topSlot(depth);
  if (!slot)
    return -1;
  // Only m_value moves; bindReset still finds the temporary in m_own.
  m_value = slot;
  return 0;
}

int DoubleRef::getILogB() const {
  const double x = *m_value;
  if (std::isnan(x) || x == 0.0)
    return INT_MIN;
  if (std::isinf(x))
    return INT_MAX;
  return std::ilogb(x);
}

void DoubleRef::setNaN() { *m_value = std::numeric_limits<double>::quiet_NaN(); }

void DoubleRef::setInf(bool negative) {
  *m_value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
}

// The pattern is 0x400921fb54442d18.
void DoubleRef::setPi() { *m_value = std::bit_cast<double>(std::uint64_t{4614256656552045848u}); }

void DoubleRef::setNeg(const DoubleRef& a) {
  *m_value = std::bit_cast<double>(std::bit_cast<std::uint64_t>(*a.m_value) ^ 0x8000000000000000u);
}

// Also turns -0 into +0 and clears the sign of a NaN, which the comparison in SingleRef::setAbs
// does not do.
void DoubleRef::setAbs(const DoubleRef& a) {
  *m_value = std::bit_cast<double>(std::bit_cast<std::uint64_t>(*a.m_value) & 0x7fffffffffffffffu);
}

int DoubleRef::setFracExp(const DoubleRef& a) {
  const double x = *a.m_value;
  int e = 0;
  const double m = std::frexp(x, &e);
  if (!std::isfinite(x))
    e = 0;
  *m_value = m;
  return e;
}

void DoubleRef::setDim(const DoubleRef& a, const DoubleRef& b) {
  const double x = *a.m_value;
  const double y = *b.m_value;
  *m_value = (y < x || std::isnan(x) || std::isnan(y)) ? x - y : 0.0;
}

// mpz_get_d truncates instead of rounding to nearest: 9007199254740995 (2^53 + 3) gives
// 9007199254740994.
int DoubleRef::setValue(const FixedRef& src) {
  *m_value = mpz_get_d(src.getRef());
  return 0;
}

// Widening is exact for every finite float, so no status other than 0 is needed.
int DoubleRef::setValue(const SingleRef& src) {
  *m_value = static_cast<double>(src.getRef());
  return 0;
}

DoubleRef::Array2D::Array2D(const VarType* vType, unsigned rows, unsigned cols)
    : m_cols(cols), m_data(std::size_t{rows} * cols, 0.0) {
  SIM_CHECK(vType->getImpl() == TR_DP, kSource);
}

} // namespace simulation
