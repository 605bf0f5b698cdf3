#pragma once
// The operators of the primitive blocks that the simulation library does not
// supply: elementary functions, the functions of pi*x, conversions with
// shifts, the fixed-point wrapper that runs a variable-precision function on
// fixed-point values, rounding, extrema, remainders, powers, divisions with
// a shift and the complex products.
//
// Each operator is a class template over a value-reference kind:
//   S simulation::SingleRef    IEEE single arithmetic of the host and the C
//                              library's single-precision functions
//   D simulation::DoubleRef    the same in double
//   V simulation::VarFloatRef  MPFR, rounded to nearest (ties to even) at the
//                              precision of the receiving reference
//   F simulation::FixedRef     exact on the integer; a right shift rounds
//                              toward minus infinity
// It is built from the block's operator description (reading its
// parameters once) and held by value in a delegate, which binds the
// references and calls apply1Op(out, in) or apply2Op(out, a, b), a being the
// value folded so far and b the new operand. The result reference may be
// the same object as a (folding); every operator reads its operands before
// it writes the result.
//
// Saturation code c of a fixed-point result: c > 0 is unsigned c bits,
// [0, 2^c - 1]; c = -w is signed w bits, [-2^(w-1), 2^(w-1) - 1].
//
// With the delegate framework (mqx_prim_delegate_framework.h) and the
// delegate families (mqx_prim_delegate_families.h), which it includes, this
// header is what a factory of the primitive blocks includes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "mqx_prim_delegate_families.h"
#include "mqx_prim_delegate_framework.h"
#include "mqx_prim_helper.h"
#include "simulation/fixed_ops.h"
#include "simulation/float_arith_ops.h"
#include "simulation/operator_base.h"
#include "simulation/operator_info.h"
#include "simulation/select_ops.h"
#include "simulation/value_refs.h"
#include "simulation/var_float_ref.h"
#include "util/zarn_assert.h"

namespace mqx_prim {

using simulation::DoubleRef;
using simulation::FixedRef;
using simulation::OperatorInfo;
using simulation::SingleRef;
using simulation::VarFloatRef;

// Integer parameter i of a description (a missing entry is an internal
// restriction).
int intParam(const OperatorInfo& info, std::size_t i);

// An operator built over a description that lacks what it needs: the
// internal restriction with the given text (ends the process).
#define MQX_PRIM_REQUIRE(condition, text)                                                                              \
  do {                                                                                                                 \
    if (!(condition)) ::zarn_assert_handler((text), __FILE__, __LINE__, __PRETTY_FUNCTION__, nullptr);                 \
  } while (0)

// Clamps the integer of r into the range of saturation code c; +1 after
// clamping from above, -1 from below, 0 when in range. Works on whatever
// the reference is bound to (a block value or an intermediate cell).
int saturateToCode(FixedRef& r, int c);
// The upper limit of code c for direction > 0, else the lower limit.
void setCodeLimit(FixedRef& r, int direction, int c);

namespace detail {
inline void setSignedZero(SingleRef& r, bool negative) { r.getRef() = negative ? -0.0f : 0.0f; }
inline void setSignedZero(DoubleRef& r, bool negative) { r.getRef() = negative ? -0.0 : 0.0; }
inline void setSignedZero(VarFloatRef& r, bool negative) { r.setZero(negative); }
// The sign bit, -0 and negative NaNs included.
inline bool signBit(const SingleRef& r) { return std::signbit(r.getRef()); }
inline bool signBit(const DoubleRef& r) { return std::signbit(r.getRef()); }
inline bool signBit(const VarFloatRef& r) { return mpfr_signbit(r.value()) != 0; }
} // namespace detail

// ---------------------------------------------------------------------------
// Unary functions of the float kinds (S, D, V): the reference's own function.

#define MQX_PRIM_UNARY(NAME, CALL)                                                                                     \
  template <class R>                                                                                                   \
  struct NAME : simulation::PBaseOp<R> {                                                                               \
    NAME() = default;                                                                                                  \
    explicit NAME(const OperatorInfo&) {}                                                                              \
    void apply1Op(R& out, R& in) { out.CALL(in); }                                                                     \
  };

MQX_PRIM_UNARY(PSin, setSin)
MQX_PRIM_UNARY(PCos, setCos)
MQX_PRIM_UNARY(PTan, setTan)
// 1 / tan(x), each rounded (MPFR: the cotangent itself).
MQX_PRIM_UNARY(PCot, setCot)
MQX_PRIM_UNARY(PASin, setASin)
MQX_PRIM_UNARY(PACos, setACos)
MQX_PRIM_UNARY(PATan, setATan)
MQX_PRIM_UNARY(PLog, setLog)
// log(x) / log(2) in the kind (MPFR: log2).
MQX_PRIM_UNARY(PLog2, setLog2)
MQX_PRIM_UNARY(PLog10, setLog10)
// Single and double raise a numeric error below -1 (domain) and at -1.
MQX_PRIM_UNARY(PLog1p, setLog1p)
MQX_PRIM_UNARY(PExp, setExp)
// exp(log(2) * x) in the kind (MPFR: exp2).
MQX_PRIM_UNARY(PExp2, setExp2)
// exp(log(10) * x) in the kind (MPFR: exp10).
MQX_PRIM_UNARY(PExp10, setExp10)
// Single and double raise a numeric error beyond the largest finite value.
MQX_PRIM_UNARY(PExpm1, setExpm1)
MQX_PRIM_UNARY(PSqrt, setSqrt)
MQX_PRIM_UNARY(PReciprocal, setRecip)
// Nearest integer, ties to even.
MQX_PRIM_UNARY(PRint, setRint)
// Nearest integer, ties away from zero; single and double raise a numeric
// error for NaN and infinities.
MQX_PRIM_UNARY(PRound, setRound)
MQX_PRIM_UNARY(PFloor, setFloor)
MQX_PRIM_UNARY(PCeil, setCeil)
// The fraction with the sign of x.
MQX_PRIM_UNARY(PFrac, setFrac)
// Flips the sign (NaNs and zeros too); F: exact negation.
MQX_PRIM_UNARY(PNeg, setNeg)
// S: x < 0 ? -x : x (-0 and NaNs unchanged); D: clears the sign bit; V: the
// absolute value rounded; F: exact.
MQX_PRIM_UNARY(PAbs, setAbs)

#undef MQX_PRIM_UNARY

// The cube root. The single and double root raises a numeric error for a
// NaN or an infinity; here those pass unchanged (the cube root of +-inf is
// +-inf), as every other function returns its special values unreported.
template <class R>
struct PCbrt : simulation::PBaseOp<R> {
  PCbrt() = default;
  explicit PCbrt(const OperatorInfo&) {}
  void apply1Op(R& out, R& in) {
    if constexpr (!std::is_same_v<R, VarFloatRef>) {
      if (in.isNaN() || in.isInf()) {
        out.setValue(in);
        return;
      }
    }
    out.setCbrt(in);
  }
};

// 1 / sqrt(x), two roundings (S, D).
template <class R>
struct PRecipSqrtLegacy : simulation::PBaseOp<R> {
  PRecipSqrtLegacy() = default;
  explicit PRecipSqrtLegacy(const OperatorInfo&) {}
  void apply1Op(R& out, R& in) {
    out.setSqrt(in);
    out.setRecip(out);
  }
};

// MPFR's reciprocal square root (V); 1/sqrt(-0) is -infinity.
template <class R>
struct PRecipSqrt : simulation::PBaseOp<R> {
  PRecipSqrt() = default;
  explicit PRecipSqrt(const OperatorInfo&) {}
  void apply1Op(R& out, R& in) {
    const bool negative = detail::signBit(in);
    out.setRecipSqrt(in);
    if (out.isInf() && negative) out.setInf(true);
  }
};

// asin(x) / pi, acos(x) / pi, atan(x) / pi. Single and double: the function
// rounded, divided by pi rounded to the output type (S: 3.1415927f, D:
// 3.141592653589793). Variable precision: MPFR's correctly rounded function
// of x/pi (Pi), one rounding at the output's precision; the quotient of the
// two rounded values lies up to 2 units in the last place from the exact
// result there (atan(33.41064453125) / pi at 18 bits), so the reference
// holding pi serves only the other kinds.
template <class R, void (R::*F)(const R&), int (*Pi)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)>
struct PInversePi : simulation::PBaseOp<R> {
  explicit PInversePi(const OperatorInfo& info) : m_pi(info.getVarTypeOut(0)) {}
  void apply1Op(R& out, R& in) {
    if constexpr (std::is_same_v<R, VarFloatRef>) {
      Pi(out.value(), in.value(), MPFR_RNDN);
    } else {
      m_pi.setPi();
      (out.*F)(in);
      out.setDiv(out, m_pi);
    }
  }
  R m_pi;
};
template <class R>
struct PASinPi : PInversePi<R, &R::setASin, mpfr_asinpi> {
  using PInversePi<R, &R::setASin, mpfr_asinpi>::PInversePi;
};
template <class R>
struct PACosPi : PInversePi<R, &R::setACos, mpfr_acospi> {
  using PInversePi<R, &R::setACos, mpfr_acospi>::PInversePi;
};
template <class R>
struct PATanPi : PInversePi<R, &R::setATan, mpfr_atanpi> {
  using PInversePi<R, &R::setATan, mpfr_atanpi>::PInversePi;
};

// ---------------------------------------------------------------------------
// Functions of pi*x (V). The product pi*x is formed in output type 1 (the
// factories give the wide "floatSilver"); the fraction of x in output type 0.

namespace detail {
// x is zero or its last significand bit weighs 1 or more (no fraction bits).
inline bool noFractionBits(const VarFloatRef& x) { return mpfr_zero_p(x.value()) || x.fracLength() <= 0; }
} // namespace detail

template <class R>
struct PSinPiX : simulation::PBaseOp<R> {
  explicit PSinPiX(const OperatorInfo& info) : m_wide(info.getVarTypeOut(1)) {}
  void apply1Op(R& out, R& in) {
    if (in.isNaN() || in.isInf()) return out.setNaN();
    if (detail::noFractionBits(in)) return out.setZero(in.getSignBit());
    m_wide.setPi();
    m_wide.setMult(in, m_wide);
    out.setSin(m_wide);
  }
  R m_wide;
};

template <class R>
struct PCosPiX : simulation::PBaseOp<R> {
  explicit PCosPiX(const OperatorInfo& info) : m_wide(info.getVarTypeOut(1)) {}
  void apply1Op(R& out, R& in) {
    if (in.isNaN() || in.isInf()) return out.setNaN();
    // Zero, or an even integer (its last bit weighs 2 or more).
    if (mpfr_zero_p(in.value()) || in.fracLength() < 0) return out.setOne();
    m_wide.setPi();
    m_wide.setMult(in, m_wide);
    out.setCos(m_wide);
  }
  R m_wide;
};

// tan(pi*x) (Cot false) or cot(pi*x) (Cot true).
template <class R, bool Cot>
struct PTanCotPiX : simulation::PBaseOp<R> {
  explicit PTanCotPiX(const OperatorInfo& info) : m_wide(info.getVarTypeOut(1)), m_frac(info.getVarTypeOut(0)) {}
  void apply1Op(R& out, R& in) {
    if (in.isNaN() || in.isInf()) return out.setNaN();
    const bool negative = in.getSignBit();
    m_frac.setFrac(in);
    if (detail::noFractionBits(in) || mpfr_zero_p(m_frac.value())) {
      if (Cot) return out.setInf(negative);
      return out.setZero(negative);
    }
    if (mpfr_cmp_si_2exp(m_frac.value(), 1, -1) == 0 || mpfr_cmp_si_2exp(m_frac.value(), -1, -1) == 0) {
      if (Cot) return out.setZero(negative);
      return out.setInf(negative);
    }
    m_wide.setPi();
    m_wide.setMult(in, m_wide);
    if (Cot)
      out.setCot(m_wide);
    else
      out.setTan(m_wide);
  }
  R m_wide;
  R m_frac;
};
template <class R>
struct PTanPiX : PTanCotPiX<R, false> {
  using PTanCotPiX<R, false>::PTanCotPiX;
};
template <class R>
struct PCotPiX : PTanCotPiX<R, true> {
  using PTanCotPiX<R, true>::PTanCotPiX;
};

// ---------------------------------------------------------------------------
// Exponent, conversions and the fixed-point wrapper

// ilogb(x) of a float input written as an integer into a fixed-point
// output, limited to [integer parameter 0, integer parameter 1] (raised to
// the lower limit first, then lowered to the upper).
template <class R>
struct PILogB : simulation::PBaseOp<FixedRef> {
  explicit PILogB(const OperatorInfo& info) : m_low(intParam(info, 0)), m_high(intParam(info, 1)) {}
  void apply1Op(FixedRef& out, R& in) {
    int e = in.getILogB();
    if (e < m_low) e = m_low;
    if (e > m_high) e = m_high;
    out.setValue(e);
  }
  int m_low;
  int m_high;
};

// A conversion between two kinds (every pair but fixed to fixed) with an
// input shift (integer parameter 1), an output shift (parameter 0) and a
// saturation code (parameter 2) for fixed-point outputs.
template <class To, class From>
struct PConvertWithShift : simulation::PBaseOp<To> {
  explicit PConvertWithShift(const OperatorInfo& info)
      : m_scaled(info.getVarTypeIn(0)), m_inShift(intParam(info, 1)), m_outShift(intParam(info, 0)),
        m_code(intParam(info, 2)) {}
  void apply1Op(To& out, From& in) {
    From* source = &in;
    if (m_inShift != 0) {
      m_scaled.setLdExp(in, m_inShift);
      source = &m_scaled;
    }
    const int overflow = out.setValue(*source);
    if constexpr (std::is_same_v<To, FixedRef>) {
      if (overflow != 0) {
        setCodeLimit(out, overflow, m_code);
      } else if (m_outShift != 0) {
        out.setLdExp(out, m_outShift);
      }
      saturateToCode(out, m_code);
    } else {
      if (m_outShift != 0) out.setLdExp(out, m_outShift);
    }
  }
  From m_scaled;
  int m_inShift;
  int m_outShift;
  int m_code;
};

// Runs a variable-precision operator on fixed-point values: the input
// integer scaled by 2^-f_in (integer parameter 0) in the inner description's
// output type, the operator, the result scaled by 2^f_out (parameter 1),
// rounded to an integer (ties to even; infinities give the limit of code c,
// parameter 2, NaN gives 0) and saturated to code c.
template <class Op>
struct PUnaryFixed : simulation::PBaseOp<FixedRef> {
  explicit PUnaryFixed(const OperatorInfo& info);
  void setElement(unsigned e) { m_op.setElement(e); }
  void apply1Op(FixedRef& out, FixedRef& in) {
    toRealValue(m_x, in, m_fIn);
    m_op.apply1Op(m_y, m_x);
    toFixedCode(out, m_y, m_fOut, m_code);
  }

  static const OperatorInfo& inner(const OperatorInfo& info);
  // x = the integer of in times 2^-f, rounded to x's precision.
  static void toRealValue(VarFloatRef& x, const FixedRef& in, int f) {
    x.setValue(in);
    x.setLdExp(x, -f);
  }
  // out = y times 2^f rounded to an integer (ties to even; an infinity
  // gives the limit of code c in its direction, NaN 0), saturated to code
  // c. y is scaled in place.
  static void toFixedCode(FixedRef& out, VarFloatRef& y, int f, int c) {
    y.setLdExp(y, f);
    const int overflow = out.setValue(y);
    if (overflow != 0) setCodeLimit(out, overflow, c);
    saturateToCode(out, c);
  }

  Op m_op;
  VarFloatRef m_x;
  VarFloatRef m_y;
  int m_fIn;
  int m_fOut;
  int m_code;
};

// The complex form for an operator over both parts (apply(outRe, outIm,
// inRe, inIm)): each part of the input scaled by 2^-f_in in the inner
// description's output type, the operator, and each part of the result
// converted back as PUnaryFixed does, saturated to code c.
template <class Op>
struct PUnaryFixedReIm : simulation::PBaseOp<FixedRef> {
  explicit PUnaryFixedReIm(const OperatorInfo& info);
  void setElement(unsigned e) { m_op.setElement(e); }
  void apply(FixedRef& outRe, FixedRef& outIm, FixedRef& inRe, FixedRef& inIm) {
    PUnaryFixed<Op>::toRealValue(m_xRe, inRe, m_fIn);
    PUnaryFixed<Op>::toRealValue(m_xIm, inIm, m_fIn);
    m_op.apply(m_yRe, m_yIm, m_xRe, m_xIm);
    PUnaryFixed<Op>::toFixedCode(outRe, m_yRe, m_fOut, m_code);
    PUnaryFixed<Op>::toFixedCode(outIm, m_yIm, m_fOut, m_code);
  }

  Op m_op;
  VarFloatRef m_xRe, m_xIm;
  VarFloatRef m_yRe, m_yIm;
  int m_fIn;
  int m_fOut;
  int m_code;
};

// ---------------------------------------------------------------------------
// Two-operand operators (a is the value folded so far, b the new operand)

#define MQX_PRIM_BINARY(NAME, CALL)                                                                                    \
  template <class R>                                                                                                   \
  struct NAME : simulation::PBaseOp<R> {                                                                               \
    NAME() = default;                                                                                                  \
    explicit NAME(const OperatorInfo&) {}                                                                              \
    void apply2Op(R& out, R& a, R& b) { out.CALL(a, b); }                                                              \
  };

MQX_PRIM_BINARY(PDivOp, setDiv)
// atan2(a, b): a is the ordinate.
MQX_PRIM_BINARY(PATan2, setATan2)
MQX_PRIM_BINARY(PHypot, setHypot)
MQX_PRIM_BINARY(PPow, setPow)
// fmod(a, b) (S, D).
MQX_PRIM_BINARY(PModOp, setMod)
// S, D: a - b when b < a or either is NaN, else +0; V: mpfr_dim; F: a - b
// when a >= b, else 0.
MQX_PRIM_BINARY(PDim, setDim)

#undef MQX_PRIM_BINARY

// The power defined through exp(b * log a): NaN for a < 0, a NaN operand,
// 0^0, (+inf)^0 and 1^inf; +inf for 0^b with b < 0; otherwise pow(a, b).
template <class R>
struct PPowr : simulation::PBaseOp<R> {
  explicit PPowr(const OperatorInfo& info) : m_one(info.getVarTypeOut(0)) {}
  void apply2Op(R& out, R& a, R& b) {
    m_one.setOne();
    const bool aZero = !a.isNaN() && a.isZero();
    const bool bZero = !b.isNaN() && b.isZero();
    if (a.isNaN() || b.isNaN() || (!aZero && a.getSgn() < 0) || (aZero && bZero) ||
        (a.isInf() && a.getSgn() > 0 && bZero) || (a.isEqual(m_one) && b.isInf()))
      return out.setNaN();
    if (aZero && b.getSgn() < 0) return out.setInf(false);
    if (aZero) {
      // A negative zero counts as zero.
      m_one.setZero();
      return out.setPow(m_one, b);
    }
    out.setPow(a, b);
  }
  R m_one;
};

// The remainder with a truncated quotient (V only): q = a / b limited to the
// normal range of the output's exponent width, truncated, multiplied by b,
// limited again; the result is a - q.
template <class R>
struct PModTrunc : simulation::PBaseOp<R> {
  explicit PModTrunc(const OperatorInfo& info);
  void apply2Op(R& out, R& a, R& b) {
    m_q.setDiv(a, b);
    m_q.restrictRegular(m_exponentWidth, 3, false);
    m_q.setTrunc(m_q);
    m_q.setMult(m_q, b);
    m_q.restrictRegular(m_exponentWidth, 3, false);
    out.setSub(a, m_q);
  }
  int m_exponentWidth;
  R m_q;
};

// Maximum: b when b > a or a is NaN, else a (equal values, +0 and -0
// included, give a). F: b when a < b, else a.
template <class R>
struct PMax : simulation::PBaseOp<R> {
  PMax() = default;
  explicit PMax(const OperatorInfo&) {}
  void apply2Op(R& out, R& a, R& b) {
    bool takeB;
    if constexpr (std::is_same_v<R, FixedRef>)
      takeB = a.lessThan(b);
    else
      takeB = b.greaterThan(a) || a.isNaN();
    out.setValue(takeB ? b : a);
  }
};

// Minimum: b when b is not NaN and not b > a, else a (equal values give b).
// F: a when a < b, else b.
template <class R>
struct PMin : simulation::PBaseOp<R> {
  PMin() = default;
  explicit PMin(const OperatorInfo&) {}
  void apply2Op(R& out, R& a, R& b) {
    bool takeB;
    if constexpr (std::is_same_v<R, FixedRef>)
      takeB = !a.lessThan(b);
    else
      takeB = !b.isNaN() && !b.greaterThan(a);
    out.setValue(takeB ? b : a);
  }
};

namespace detail {
template <class R>
bool isNaNOf(const R& r) {
  if constexpr (std::is_same_v<R, FixedRef>)
    return false;
  else
    return r.isNaN();
}
// |x| into m (negating a value below zero); answers whether x was negated.
template <class R>
bool magnitude(R& m, const R& x) {
  const bool negative = !isNaNOf(x) && x.getSgn() < 0;
  if (negative)
    m.setNeg(x);
  else
    m.setValue(x);
  return negative;
}
} // namespace detail

// The larger magnitude; on equal magnitudes b only when a is negative; a NaN
// b gives a.
template <class R>
struct PMagMax : simulation::PBaseOp<R> {
  explicit PMagMax(const OperatorInfo& info) : m_a(info.getVarTypeOut(0)), m_b(info.getVarTypeOut(0)) {}
  void apply2Op(R& out, R& a, R& b) {
    const bool aNegated = detail::magnitude(m_a, a);
    detail::magnitude(m_b, b);
    bool takeB = false;
    if (!detail::isNaNOf(b)) takeB = !m_b.lessThan(m_a) && (m_a.lessThan(m_b) || aNegated || detail::isNaNOf(a));
    out.setValue(takeB ? b : a);
  }
  R m_a;
  R m_b;
};

// The smaller magnitude; on equal magnitudes b only when b is negative; a
// NaN a gives b.
template <class R>
struct PMagMin : simulation::PBaseOp<R> {
  explicit PMagMin(const OperatorInfo& info) : m_a(info.getVarTypeOut(0)), m_b(info.getVarTypeOut(0)) {}
  void apply2Op(R& out, R& a, R& b) {
    detail::magnitude(m_a, a);
    const bool bNegated = detail::magnitude(m_b, b);
    bool takeA = false;
    if (!detail::isNaNOf(a)) takeA = !m_b.lessThan(m_a) && (m_a.lessThan(m_b) || !bNegated || detail::isNaNOf(b));
    out.setValue(takeA ? a : b);
  }
  R m_a;
  R m_b;
};

// (a * b) * 2^s, s = integer parameter 0 (F; floor for a negative s).
template <class R>
struct PMultWithShift;
template <>
struct PMultWithShift<FixedRef> : simulation::PReduce<FixedRef> {
  explicit PMultWithShift(const OperatorInfo& info) : m_shift(intParam(info, 0)) {}
  void apply2Op(FixedRef& out, FixedRef& a, FixedRef& b) {
    out.setMult(a, b);
    out.setLdExp(out, m_shift);
  }
  int m_shift;
};

// a * 2^k / b rounded to nearest, ties toward +infinity (F). Parameters: 0 k,
// 1 to 3 the sign-bit positions of numerator, denominator and result (-1
// for unsigned), 4 the result width. A zero denominator gives the largest
// value of the result (the most negative one's pattern 2^(w-1) for a
// negative signed numerator); a quotient that overflowed into the sign of a
// signed result gives 2^q - 1.
template <class R>
struct PDivWithShift;
template <>
struct PDivWithShift<FixedRef> : simulation::PReduce<FixedRef> {
  explicit PDivWithShift(const OperatorInfo& info);
  void apply2Op(FixedRef& out, FixedRef& a, FixedRef& b);
  int m_k;
  int m_numeratorSign;
  int m_denominatorSign;
  int m_resultSign;
  int m_width;
  FixedRef m_t;
  FixedRef m_u;
};

// ---------------------------------------------------------------------------
// Complex operators: apply(outRe, outIm, aRe, aIm, bRe, bIm); the results
// may be the operands a.

// (a.re b.re - a.im b.im, a.re b.im + a.im b.re). S, D: each product and
// the sum rounded to the kind; V: each product rounded to output type 0 and
// limited to its exponent range before the sum; F exact.
template <class R>
struct PComplexMultOp {
  explicit PComplexMultOp(const OperatorInfo& info);
  void setElement(unsigned) {}
  void initReduce(R& re, R& im) const {
    re.setOne();
    im.setZero();
  }
  void apply(R& outRe, R& outIm, R& aRe, R& aIm, R& bRe, R& bIm) {
    m_p[0].setMult(aRe, bRe);
    m_p[1].setMult(aIm, bIm);
    m_p[2].setMult(aRe, bIm);
    m_p[3].setMult(aIm, bRe);
    if constexpr (std::is_same_v<R, VarFloatRef>) {
      if (m_exponentWidth >= 0)
        for (R& p : m_p) p.restrictRegular(m_exponentWidth, 3, false);
    }
    outRe.setSub(m_p[0], m_p[1]);
    outIm.setAdd(m_p[2], m_p[3]);
  }
  // -1 unless output type 0 is a variable-precision type.
  int m_exponentWidth;
  R m_p[4];
};

// The exact complex product, each part then scaled by 2^s (s = integer
// parameter 0; floor for a negative s).
template <class R>
struct PComplexMultWithShift;
template <>
struct PComplexMultWithShift<FixedRef> : PComplexMultOp<FixedRef> {
  explicit PComplexMultWithShift(const OperatorInfo& info)
      : PComplexMultOp<FixedRef>(info), m_shift(intParam(info, 0)) {}
  void apply(FixedRef& outRe, FixedRef& outIm, FixedRef& aRe, FixedRef& aIm, FixedRef& bRe, FixedRef& bIm) {
    PComplexMultOp<FixedRef>::apply(outRe, outIm, aRe, aIm, bRe, bIm);
    outRe.setLdExp(outRe, m_shift);
    outIm.setLdExp(outIm, m_shift);
  }
  int m_shift;
};

// (a.re - b.re, a.im + b.im): combines partial products into a complex
// product.
template <class R>
struct PComplexSubAdd {
  explicit PComplexSubAdd(const OperatorInfo&) {}
  void setElement(unsigned) {}
  void initReduce(R& re, R& im) const {
    re.setZero();
    im.setZero();
  }
  void apply(R& outRe, R& outIm, R& aRe, R& aIm, R& bRe, R& bIm) {
    outRe.setSub(aRe, bRe);
    outIm.setAdd(aIm, bIm);
  }
};

// (x.re, -x.im); S and D flip the sign bit (a zero imaginary part gives -0).
template <class R>
struct PComplexConjugate {
  explicit PComplexConjugate(const OperatorInfo&) {}
  void setElement(unsigned) {}
  void apply(R& outRe, R& outIm, R& inRe, R& inIm) {
    outRe.setValue(inRe);
    outIm.setNeg(inIm);
  }
};

// ---------------------------------------------------------------------------
// Comparisons: a fixed-point 1 or 0. A NaN on either side gives 0; +0 and -0
// are equal; fixed point compares the stored integers.

// a < b.
template <class R>
struct PCompareLT : simulation::PBaseOp<R> {
  PCompareLT() = default;
  explicit PCompareLT(const OperatorInfo&) {}
  void apply2Op(FixedRef& out, const R& a, const R& b) const { out.setValue(a.lessThan(b) ? 1 : 0); }
};

// a >= b.
template <class R>
struct PCompareGTE : simulation::PBaseOp<R> {
  PCompareGTE() = default;
  explicit PCompareGTE(const OperatorInfo&) {}
  void apply2Op(FixedRef& out, const R& a, const R& b) const { out.setValue(a.greaterEqual(b) ? 1 : 0); }
};

// ---------------------------------------------------------------------------
// Operators with control inputs: the control values (one 32-bit value per
// listed control port) are read by the delegate before each evaluation.

namespace detail {
template <class R>
struct CtrlBase : simulation::PBaseOp<R> {
  simulation::ControlSignals* controlVector() { return &m_ctrl; }
  simulation::ControlSignals m_ctrl;
};
} // namespace detail

// The relation chosen by control value 0: 0 a < b, 1 a <= b, 2 a = b,
// 3 a >= b, 4 a > b, any other value a != b (less or greater). A NaN operand
// gives 0 for every code; fixed point compares the stored integers.
template <class R>
struct PCompareCtrl : detail::CtrlBase<R> {
  explicit PCompareCtrl(const OperatorInfo&) { this->m_ctrl.controlPort(0); }
  void apply2Op(FixedRef& out, const R& a, const R& b) const {
    bool r;
    switch (this->m_ctrl.m_ctrlValues[0]) {
    case 0: r = a.lessThan(b); break;
    case 1: r = a.lessEqual(b); break;
    case 2: r = a.isEqual(b); break;
    case 3: r = a.greaterEqual(b); break;
    case 4: r = a.greaterThan(b); break;
    default:
      if constexpr (std::is_same_v<R, FixedRef>)
        r = !a.isEqual(b);
      else
        r = a.lessThan(b) || b.lessThan(a);
    }
    out.setValue(r ? 1 : 0);
  }
};

// Minimum (control value 0) or maximum (any other value) of the running
// value x (input 1) and y (input 2). Float kinds: a NaN y gives x; equal
// values give y; a NaN x that would be kept gives y. Fixed point: x when it
// is strictly smaller (larger), else y.
template <class R>
struct PMinMaxCtrl : detail::CtrlBase<R> {
  explicit PMinMaxCtrl(const OperatorInfo&) { this->m_ctrl.controlPort(0); }
  void apply2Op(R& out, const R& x, const R& y) const {
    const bool minimum = this->m_ctrl.m_ctrlValues[0] == 0;
    bool keepX;
    if constexpr (std::is_same_v<R, FixedRef>) {
      keepX = minimum ? x.lessThan(y) : y.lessThan(x);
    } else {
      if (y.isNaN()) {
        out.setValue(x);
        return;
      }
      keepX = minimum ? y.greaterThan(x) : x.greaterThan(y);
      if (keepX && x.isNaN()) keepX = false;
    }
    out.setValue(keepX ? x : y);
  }
};

// x * 2^e with e control value 0 (input 1), negated when integer parameter
// 0 is non-zero: single through double, double with ldexp, variable
// precision exact then rounded once (fixed point: the library's floor shift).
template <class R>
struct PLdExpFloat : detail::CtrlBase<R> {
  explicit PLdExpFloat(const OperatorInfo& info) : m_negate(!info.m_intParams.empty() && info.m_intParams[0] != 0) {
    this->m_ctrl.controlPort(1);
  }
  void apply1Op(R& out, R& in) const {
    const int e = this->m_ctrl.m_ctrlValues[0];
    out.setLdExp(in, m_negate ? -e : e);
  }
  bool m_negate;
};
template <class R>
using PLdExp = std::conditional_t<std::is_same_v<R, FixedRef>, simulation::PLdExp<FixedRef>, PLdExpFloat<R>>;

// x^n with n control value 0 (input 1), rounded once (V only).
template <class R>
struct PPown : detail::CtrlBase<R> {
  explicit PPown(const OperatorInfo&) { this->m_ctrl.controlPort(1); }
  void apply1Op(R& out, R& in) const { out.setPown(in, this->m_ctrl.m_ctrlValues[0]); }
};

// A bank of polynomials chosen by control value 0 (input 1, read only with
// more than one bank; a choice at or beyond the last bank takes the last),
// one polynomial per vector element of the bank, evaluated by Horner's rule
// with each product and sum rounded to the kind. Integer parameters: bank
// count, polynomial count, coefficient count; coefficient j of polynomial i
// is double parameter i + j * polynomial count (all constant terms first).
template <class R>
struct PPolynomialBank : detail::CtrlBase<R> {
  explicit PPolynomialBank(const OperatorInfo& info)
      : m_banks(intParam(info, 0)), m_polynomials(intParam(info, 1)), m_coefficients(intParam(info, 2)),
        m_coefficient(info.getVarTypeOut(0)), m_x(info.getVarTypeOut(0)),
        m_table(info.getVarTypeOut(0), static_cast<unsigned>(std::max(m_polynomials, 1)),
                static_cast<unsigned>(std::max(m_coefficients, 1))),
        m_perBank(m_banks > 0 ? m_polynomials / m_banks : m_polynomials) {
    if (m_banks > 1) this->m_ctrl.controlPort(1);
    for (int i = 0; i < m_polynomials; ++i)
      for (int j = 0; j < m_coefficients; ++j)
        m_table.setElem(static_cast<unsigned>(i), static_cast<unsigned>(j),
                        info.getDoubleParam(static_cast<unsigned>(i + j * m_polynomials), false));
  }
  void setElement(unsigned e) { m_element = e; }
  void apply1Op(R& out, R& in) {
    unsigned bank = 0;
    if (m_banks > 1) {
      bank = static_cast<unsigned>(this->m_ctrl.m_ctrlValues[0]);
      if (bank >= static_cast<unsigned>(m_banks)) bank = static_cast<unsigned>(m_banks - 1);
    }
    const unsigned perBank = static_cast<unsigned>(std::max(m_perBank, 1));
    const unsigned row = m_element % perBank + bank * perBank;
    m_table.bindElem(m_coefficient, row, static_cast<unsigned>(m_coefficients - 1));
    // The operand may be the result reference: read it first.
    m_x.setValue(in);
    out.setValue(m_coefficient);
    for (int k = m_coefficients - 2; k >= 0; --k) {
      out.setMult(out, m_x);
      m_table.bindElem(m_coefficient, row, static_cast<unsigned>(k));
      out.setAdd(out, m_coefficient);
    }
  }
  int m_banks;
  int m_polynomials;
  int m_coefficients;
  R m_coefficient;
  R m_x;
  typename R::Array2D m_table;
  int m_perBank;
  unsigned m_element = 0;
};

// ---------------------------------------------------------------------------
// Operators over whole operand sets (applyOp(outputs, inputs)); d0, d1, ...
// are the data inputs and r0, r1, ... the data outputs in declared order.

namespace detail {
template <class R>
R& dataIn(simulation::POperands<R>& in, size_t i) {
  return *in.m_dataRefs.at(i);
}
} // namespace detail

// r0 = d2 when control value 0 (input 2) is non-zero (synchronous load),
// else d0 + d1 rounded to the kind.
template <class R>
struct PAddSload : detail::CtrlBase<R> {
  explicit PAddSload(const OperatorInfo&) { this->m_ctrl.controlPort(2); }
  void applyOp(simulation::POperands<R>& out, simulation::POperands<R>& in) {
    R& r0 = detail::dataIn(out, 0);
    if (this->m_ctrl.m_ctrlValues[0] != 0)
      r0.setValue(detail::dataIn(in, 2));
    else
      r0.setAdd(detail::dataIn(in, 0), detail::dataIn(in, 1));
  }
};

// r0 = d0 + d1 and r1 = d0 - d1 from the same operands.
template <class R>
struct PAddSubFused : simulation::PBaseOp<R> {
  explicit PAddSubFused(const OperatorInfo&) {}
  void applyOp(simulation::POperands<R>& out, simulation::POperands<R>& in) {
    R& d0 = detail::dataIn(in, 0);
    R& d1 = detail::dataIn(in, 1);
    detail::dataIn(out, 1).setSub(d0, d1);
    detail::dataIn(out, 0).setAdd(d0, d1);
  }
};

// d0 limited to the upper limit d1 and then raised to the lower limit d2: t
// = d0 when d0 < d1, else d1; r0 = d2 when t < d2, else t. The tests fail on
// a NaN, so a NaN d0 gives d1 and a NaN d2 leaves t; crossed limits give d2.
template <class R>
struct PSaturate : simulation::PBaseOp<R> {
  explicit PSaturate(const OperatorInfo&) {}
  void applyOp(simulation::POperands<R>& out, simulation::POperands<R>& in) {
    R& d0 = detail::dataIn(in, 0);
    R& d1 = detail::dataIn(in, 1);
    R& d2 = detail::dataIn(in, 2);
    R* t = d1.greaterThan(d0) ? &d0 : &d1;
    if (d2.greaterThan(*t)) t = &d2;
    detail::dataIn(out, 0).setValue(*t);
  }
};

// sqrt(d0^2 + d1^2 + d2^2), each step rounded to the input precision, in
// the operator's own copies of the operands (the block's values are kept).
template <class R>
struct PHypot3d : simulation::PBaseOp<R> {
  explicit PHypot3d(const OperatorInfo& info)
      : m_x(info.getVarTypeIn(0)), m_y(info.getVarTypeIn(0)), m_z(info.getVarTypeIn(0)) {}
  void applyOp(simulation::POperands<R>& out, simulation::POperands<R>& in) {
    m_x.setMult(detail::dataIn(in, 0), detail::dataIn(in, 0));
    m_y.setMult(detail::dataIn(in, 1), detail::dataIn(in, 1));
    m_z.setMult(detail::dataIn(in, 2), detail::dataIn(in, 2));
    m_x.setAdd(m_x, m_y);
    m_x.setAdd(m_x, m_z);
    m_x.setSqrt(m_x);
    detail::dataIn(out, 0).setValue(m_x);
  }
  R m_x, m_y, m_z;
};

// Four one-bit outputs of a float input: zero (of either sign), the sign
// bit, infinite, NaN.
template <class R>
struct PFloatClassifier : simulation::PBaseOp<R> {
  explicit PFloatClassifier(const OperatorInfo&) {}
  void applyOp(simulation::POperands<FixedRef>& out, simulation::POperands<R>& in) {
    R& x = detail::dataIn(in, 0);
    const bool nan = x.isNaN();
    bool sign;
    if constexpr (std::is_same_v<R, VarFloatRef>)
      sign = mpfr_signbit(x.value()) != 0;
    else
      sign = std::signbit(x.getRef());
    detail::dataIn(out, 0).setValue(!nan && x.isZero() ? 1 : 0);
    detail::dataIn(out, 1).setValue(sign ? 1 : 0);
    detail::dataIn(out, 2).setValue(x.isInf() ? 1 : 0);
    detail::dataIn(out, 3).setValue(nan ? 1 : 0);
  }
};

// Copies data input 0 into every data output.
template <class R>
struct PFanout : simulation::PBaseOp<R> {
  explicit PFanout(const OperatorInfo&) {}
  void applyOp(simulation::POperands<R>& out, simulation::POperands<R>& in) {
    for (R* r : out.m_dataRefs) r->setValue(detail::dataIn(in, 0));
  }
};

// ---------------------------------------------------------------------------
// Out-of-line members

template <class R>
PComplexMultOp<R>::PComplexMultOp(const OperatorInfo& info)
    : m_exponentWidth(-1), m_p{R(info.getVarTypeOut(0)), R(info.getVarTypeOut(0)), R(info.getVarTypeOut(0)),
                               R(info.getVarTypeOut(0))} {
  const simulation::VarType* t = info.getVarTypeOut(0);
  if (t->getImpl() == simulation::TR_MPFR) m_exponentWidth = static_cast<const simulation::VarFloatType*>(t)->getWE();
}

template <class Op>
const OperatorInfo& PUnaryFixed<Op>::inner(const OperatorInfo& info) {
  const auto* p = dynamic_cast<const POperatorInfo*>(&info);
  const OperatorInfo* innerInfo = p ? p->innerInfo : nullptr;
  MQX_PRIM_REQUIRE(innerInfo != nullptr, "opInfo.innerInfo != NULL");
  return *innerInfo;
}

template <class Op>
PUnaryFixed<Op>::PUnaryFixed(const OperatorInfo& info)
    : m_op(inner(info)), m_x(inner(info).getVarTypeOut(0)), m_y(inner(info).getVarTypeOut(0)), m_fIn(intParam(info, 0)),
      m_fOut(intParam(info, 1)), m_code(intParam(info, 2)) {}

template <class Op>
PUnaryFixedReIm<Op>::PUnaryFixedReIm(const OperatorInfo& info)
    : m_op(PUnaryFixed<Op>::inner(info)), m_xRe(PUnaryFixed<Op>::inner(info).getVarTypeOut(0)),
      m_xIm(PUnaryFixed<Op>::inner(info).getVarTypeOut(0)), m_yRe(PUnaryFixed<Op>::inner(info).getVarTypeOut(0)),
      m_yIm(PUnaryFixed<Op>::inner(info).getVarTypeOut(0)), m_fIn(intParam(info, 0)), m_fOut(intParam(info, 1)),
      m_code(intParam(info, 2)) {}

template <class R>
PModTrunc<R>::PModTrunc(const OperatorInfo& info) : m_exponentWidth(0), m_q(info.getVarTypeOut(0)) {
  const simulation::VarType* t = info.getVarTypeOut(0);
  MQX_PRIM_REQUIRE(t->getImpl() == simulation::TR_MPFR, "opInfo.getVarTypeOut(0)->getImpl() == simulation::TR_MPFR");
  m_exponentWidth = static_cast<const simulation::VarFloatType*>(t)->getWE();
}

} // namespace mqx_prim
