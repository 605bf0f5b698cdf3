#pragma once
// The value reference of a variable-precision float: an MPFR value of the
// type's fraction width + 1 bits, rounded to nearest at the destination's
// precision by every operation. It accepts every float type (TR_SP, TR_DP
// and TR_MPFR) and moves values to and from port values through the packer
// of the type's widths (float_packing.h).

#include <cstddef>
#include <vector>

#include "simulation/amath_mpfr.h"
#include "simulation/float_packing.h"
#include "simulation/temp_stacks.h"
#include "simulation/value_refs.h"

namespace simulation {

class VarFloatRef : public VariableRef {
public:
  class VectorRef;
  class Array2D;

  // Requires a float type ("tRep == TR_SP || tRep == TR_DP || tRep ==
  // TR_MPFR"); takes the next MPFR temporary of the type's fraction width
  // and the packer of its widths.
  explicit VarFloatRef(const VarType* vType);

  void bindIO(WideTypedFormat* w) { m_io = w; }
  void bind(MPFR* storage) { m_value = storage; }
  void bind(const VarFloatRef& other) { m_value = other.m_value; }
  void bindReset() {
    m_io = nullptr;
    m_value = m_own;
  }
  MPFR* getRef() const { return m_value; }
  mpfr_ptr value() const { return m_value->value; }
  const VarFloatPacker* getPacker() const { return m_packer; }

  // Storage = the bound port's bits unpacked; the port's integer = the
  // storage packed.
  void read();
  void write() const;

  // Value stack of the fraction width. bindStack copies the slot's value
  // into the current storage and keeps the binding.
  void push() const;
  int pop(bool discard = false);
  int bindStack(int depth);

  // MPFR's ordered predicates: false with a NaN.
  bool lessThan(const VarFloatRef& o) const { return mpfr_less_p(value(), o.value()) != 0; }
  bool lessEqual(const VarFloatRef& o) const { return mpfr_lessequal_p(value(), o.value()) != 0; }
  bool greaterThan(const VarFloatRef& o) const { return mpfr_greater_p(value(), o.value()) != 0; }
  bool greaterEqual(const VarFloatRef& o) const { return mpfr_greaterequal_p(value(), o.value()) != 0; }
  bool isEqual(const VarFloatRef& o) const { return mpfr_equal_p(value(), o.value()) != 0; }
  // MPFR comparison with 0: true for either zero and also for NaN (which
  // raises MPFR's range flag).
  bool isZero() const { return mpfr_cmp_ui(value(), 0) == 0; }
  // -1, 0, 1; NaN gives 0 and raises MPFR's range flag.
  int getSgn() const { return mpfr_sgn(value()); }
  // The sign is negative (-0 gives true).
  bool getSignBit() const { return mpfr_signbit(value()) != 0; }
  bool isNaN() const { return mpfr_nan_p(value()) != 0; }
  bool isInf() const { return mpfr_inf_p(value()) != 0; }
  // value = 1/2 and s >= 0, or value = -1/2 and s <= 0; a NaN compares equal
  // to both.
  bool isHalf(int s) const;
  // For a regular number precision - exponent (the last significand bit
  // weighs 2^-fracLength); zeros, infinities and NaN give 0.
  int fracLength() const;
  // Zeros and NaN give -2^31, infinities 2^31 - 1; a regular value the
  // exponent of its conversion to a double with separate exponent (rounded
  // to nearest), minus 1.
  int getILogB() const;

  void setZero(bool negative = false) { mpfr_set_zero(value(), negative ? -1 : 1); }
  void setOne() { mpfr_set_ui(value(), 1, MPFR_RNDN); }
  void setNaN() { mpfr_set_nan(value()); }
  void setInf(bool negative) { mpfr_set_inf(value(), negative ? -1 : 1); }
  void setPi() { mpfr_const_pi(value(), MPFR_RNDN); }

  void setAdd(const VarFloatRef& a, const VarFloatRef& b) { mpfr_add(value(), a.value(), b.value(), MPFR_RNDN); }
  void setSub(const VarFloatRef& a, const VarFloatRef& b) { mpfr_sub(value(), a.value(), b.value(), MPFR_RNDN); }
  void setMult(const VarFloatRef& a, const VarFloatRef& b) { mpfr_mul(value(), a.value(), b.value(), MPFR_RNDN); }
  void setDiv(const VarFloatRef& a, const VarFloatRef& b) { mpfr_div(value(), a.value(), b.value(), MPFR_RNDN); }
  void setMod(const VarFloatRef& a, const VarFloatRef& b) { mpfr_fmod(value(), a.value(), b.value(), MPFR_RNDN); }
  void setFrac(const VarFloatRef& a) { mpfr_frac(value(), a.value(), MPFR_RNDN); }
  void setNeg(const VarFloatRef& a) { mpfr_neg(value(), a.value(), MPFR_RNDN); }
  void setAbs(const VarFloatRef& a) { mpfr_abs(value(), a.value(), MPFR_RNDN); }
  // a * 2^n (exact at equal precisions).
  void setLdExp(const VarFloatRef& a, int n) { mpfr_mul_2si(value(), a.value(), n, MPFR_RNDN); }
  // For a non-zero regular a: returns e, the exponent of a's conversion to a
  // double with separate exponent (rounded to nearest), and stores a / 2^e.
  // Zeros, infinities and NaN are copied and give 0.
  int setFracExp(const VarFloatRef& a);
  void setRecip(const VarFloatRef& a) { mpfr_ui_div(value(), 1, a.value(), MPFR_RNDN); }
  void setScaleDouble(const VarFloatRef& a, double k) { mpfr_mul_d(value(), a.value(), k, MPFR_RNDN); }
  // Positive difference: a - b when a > b, +0 when a <= b, NaN with a NaN.
  void setDim(const VarFloatRef& a, const VarFloatRef& b) { mpfr_dim(value(), a.value(), b.value(), MPFR_RNDN); }

  // Clamps a regular value to the exponent range of a wE-bit exponent
  // (emin = 2 - 2^(wE-1), emax = 2^(wE-1) - 1, each widened by one when
  // extended): with flags bit 0 a value below 2^emin becomes a zero of its
  // sign; with flags bit 1 a value of 2^(emax+1) or more becomes an infinity
  // of its sign. Zeros, infinities and NaN are left alone.
  void restrictRegular(int wE, int flags, bool extended);

  // Conversions, each rounding to nearest at this precision and returning 0.
  int setValue(const FixedRef& src);
  int setValue(const SingleRef& src);
  int setValue(const DoubleRef& src);
  int setValue(const VarFloatRef& src) {
    mpfr_set(value(), src.value(), MPFR_RNDN);
    return 0;
  }

  // Elementary functions, MPFR's correctly rounded ones
  // (float_ref_functions.cpp).
  void setSqrt(const VarFloatRef& a);
  void setRecipSqrt(const VarFloatRef& a);
  void setCbrt(const VarFloatRef& a);
  void setLog(const VarFloatRef& a);
  void setLog2(const VarFloatRef& a);
  void setLog10(const VarFloatRef& a);
  void setLog1p(const VarFloatRef& a);
  void setExp(const VarFloatRef& a);
  void setExp2(const VarFloatRef& a);
  void setExp10(const VarFloatRef& a);
  void setExpm1(const VarFloatRef& a);
  void setTrunc(const VarFloatRef& a);
  void setRint(const VarFloatRef& a);
  void setRound(const VarFloatRef& a);
  void setFloor(const VarFloatRef& a);
  void setCeil(const VarFloatRef& a);
  void setSin(const VarFloatRef& a);
  void setCos(const VarFloatRef& a);
  void setTan(const VarFloatRef& a);
  void setCot(const VarFloatRef& a);
  void setASin(const VarFloatRef& a);
  void setACos(const VarFloatRef& a);
  void setATan(const VarFloatRef& a);
  void setATan2(const VarFloatRef& a, const VarFloatRef& b);
  void setHypot(const VarFloatRef& a, const VarFloatRef& b);
  void setPow(const VarFloatRef& a, const VarFloatRef& b);
  void setPown(const VarFloatRef& a, int n);

private:
  static void reportNoPort();

  MPFR* m_value;
  MPFR* m_own;
  const VarFloatPacker* m_packer;
  VarFloatStackHandler* m_stack;
};

// A handle on a vector of MPFR pointers; does not own it.
class VarFloatRef::VectorRef {
public:
  VectorRef() = default;
  explicit VectorRef(std::vector<MPFR*>* v) : m_vector(v) {}
  void setReference(std::vector<MPFR*>* v) { m_vector = v; }
  void setReference(Array2D& a);
  void bindElem(VarFloatRef& r, int i) const {
    detail::checkSubscript(i, m_vector ? m_vector->size() : 0);
    r.bind((*m_vector)[static_cast<std::size_t>(i)]);
  }

private:
  std::vector<MPFR*>* m_vector = nullptr;
};

// An owned row-major matrix of MPFR values of the type's fraction width + 1
// bits, all +0 at construction. Copies get new values of the same precision.
class VarFloatRef::Array2D {
public:
  Array2D(const VarType* vType, unsigned rows, unsigned cols);
  Array2D(const Array2D& other);
  Array2D& operator=(const Array2D& other);
  ~Array2D();

  void bindElem(VarFloatRef& r, unsigned row, unsigned col) { r.bind(m_data[index(row, col)]); }
  // v rounded to nearest.
  void setElem(unsigned row, unsigned col, double v) {
    mpfr_set_d(m_data[index(row, col)]->value, v, MPFR_RNDN);
  }
  // Copies the element into r's storage, rounded to r's precision.
  void getElem(VarFloatRef& r, unsigned row, unsigned col) const {
    mpfr_set(r.value(), m_data[index(row, col)]->value, MPFR_RNDN);
  }
  unsigned getCols() const { return m_cols; }
  std::vector<MPFR*>& elements() { return m_data; }

private:
  std::size_t index(unsigned row, unsigned col) const { return std::size_t{row} * m_cols + col; }
  void release();

  unsigned m_cols;
  std::vector<MPFR*> m_data;
};

inline void VarFloatRef::VectorRef::setReference(Array2D& a) { m_vector = &a.elements(); }

} // namespace simulation
