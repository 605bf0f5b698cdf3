// Packing and unpacking of floating-point bit patterns.

#include "mqx_common/float_values.h"

#include <cstdio>

#include "util/zarn_assert.h"

namespace mqx {

MPFRExponentRange::MPFRExponentRange() : m_emin(mpfr_get_emin()), m_emax(mpfr_get_emax()) {}

MPFRExponentRange::~MPFRExponentRange() {
  mpfr_set_emin(m_emin);
  mpfr_set_emax(m_emax);
}

void MPFRExponentRange::setFor(int wE, int wF, bool subnormals) {
  const mpfr_exp_t half = mpfr_exp_t{1} << (wE - 1);
  mpfr_set_emin(mpfr_get_emin_min());
  mpfr_set_emax(half);
  mpfr_set_emin(subnormals ? 3 - half - wF : mpfr_get_emin_min());
}

void MPFRExponentRange::setWidest() {
  mpfr_set_emin(mpfr_get_emin_min());
  mpfr_set_emax(mpfr_get_emax_max());
}

namespace {

static_assert(GMP_NUMB_BITS == 64 && sizeof(unsigned long) == 8, "one GMP limb is one 64-bit word");

// The low n bits set, n < 64.
unsigned long lowMask(int n) { return (1ul << n) - 1; }

enum class PatternKind { ZERO, REGULAR, INF, NAN_ };

// The kind of a pattern: from the code of an FPLib pattern, else from the
// exponent and fraction fields; a subnormal pattern reads as a zero unless
// subnormalsAsValues.
PatternKind kindOf(bool fplib, unsigned long code, unsigned long exponent, unsigned long allOnes, bool fracZero,
                   bool subnormalsAsValues) {
  PatternKind kind = PatternKind::REGULAR;
  if (fplib) {
    kind = code == 0   ? PatternKind::ZERO
           : code == 1 ? PatternKind::REGULAR
           : code == 2 ? PatternKind::INF
                       : PatternKind::NAN_;
  } else if (exponent == allOnes) {
    kind = fracZero ? PatternKind::INF : PatternKind::NAN_;
  } else if (exponent == 0 && fracZero) {
    kind = PatternKind::ZERO;
  }
  if (kind == PatternKind::REGULAR && exponent == 0 && !subnormalsAsValues) kind = PatternKind::ZERO;
  return kind;
}

// Sets out to the zero, infinity or NaN of the kind and sign; false (out
// untouched) for a regular kind.
bool setSpecial(mpfr_ptr out, PatternKind kind, bool negative) {
  switch (kind) {
  case PatternKind::ZERO: mpfr_set_zero(out, negative ? -1 : 1); return true;
  case PatternKind::INF: mpfr_set_inf(out, negative ? -1 : 1); return true;
  case PatternKind::NAN_: mpfr_set_nan(out); return true;
  case PatternKind::REGULAR: break;
  }
  return false;
}

// unpackFloat for a nonnegative pattern of a format of at most 64 bits
// (code included): the fields by masks of the word, the value in one
// conversion. False for a pattern that takes the general path.
bool unpackFloatFromWord(mpfr_ptr out, mpz_srcptr bits, int wE, int wF, bool fplib, bool subnormalsAsValues) {
  if (wE + wF + 1 + (fplib ? 2 : 0) > 64 || mpz_sgn(bits) < 0) return false;
  // The fields read lie in the low 64 bits, the least significant limb.
  const unsigned long word = mpz_get_ui(bits);
  const unsigned long frac = word & lowMask(wF);
  const unsigned long exponent = (word >> wF) & lowMask(wE);
  const bool negative = ((word >> (wE + wF)) & 1ul) != 0;
  const long bias = (1l << (wE - 1)) - 1;
  const unsigned long code = fplib ? (word >> (wE + wF + 1)) & 3ul : 0;
  if (setSpecial(out, kindOf(fplib, code, exponent, lowMask(wE), frac == 0, subnormalsAsValues), negative)) return true;
  // Subnormal: 0.frac * 2^(1 - bias); normal: 1.frac * 2^(exponent - bias).
  if (exponent == 0)
    mpfr_set_ui_2exp(out, frac, 1 - bias - wF, MPFR_RNDN);
  else
    mpfr_set_ui_2exp(out, frac | (1ul << wF), static_cast<long>(exponent) - bias - wF, MPFR_RNDN);
  if (negative) mpfr_neg(out, out, MPFR_RNDN);
  return true;
}

} // namespace

void unpackFloat(mpfr_ptr out, mpz_srcptr bits, int wE, int wF, bool fplib, bool subnormalsAsValues) {
  MPFRExponentRange range;
  range.setWidest();
  if (!unpackFloatFromWord(out, bits, wE, wF, fplib, subnormalsAsValues))
    reference::unpackFloat(out, bits, wE, wF, fplib, subnormalsAsValues);
}

void reference::unpackFloat(mpfr_ptr out, mpz_srcptr bits, int wE, int wF, bool fplib, bool subnormalsAsValues) {
  MPFRExponentRange range;
  range.setWidest();
  mpz_t field;
  mpz_init(field);
  mpz_fdiv_r_2exp(field, bits, static_cast<mp_bitcnt_t>(wF));
  mpz_t frac;
  mpz_init_set(frac, field);
  mpz_fdiv_q_2exp(field, bits, static_cast<mp_bitcnt_t>(wF));
  mpz_fdiv_r_2exp(field, field, static_cast<mp_bitcnt_t>(wE));
  const unsigned long exponent = mpz_get_ui(field);
  const bool negative = mpz_tstbit(bits, static_cast<mp_bitcnt_t>(wE + wF)) != 0;
  const unsigned long allOnes = (1ul << wE) - 1;
  const long bias = (1l << (wE - 1)) - 1;
  unsigned long code = 0;
  if (fplib) {
    mpz_fdiv_q_2exp(field, bits, static_cast<mp_bitcnt_t>(wE + wF + 1));
    mpz_fdiv_r_2exp(field, field, 2);
    code = mpz_get_ui(field);
  }
  if (!setSpecial(out, kindOf(fplib, code, exponent, allOnes, mpz_sgn(frac) == 0, subnormalsAsValues), negative)) {
    if (exponent == 0) {
      // Subnormal: 0.frac * 2^(1 - bias).
      mpfr_set_z(out, frac, MPFR_RNDN);
      mpfr_mul_2si(out, out, 1 - bias - wF, MPFR_RNDN);
    } else {
      mpz_setbit(frac, static_cast<mp_bitcnt_t>(wF));
      mpfr_set_z(out, frac, MPFR_RNDN);
      mpfr_mul_2si(out, out, static_cast<long>(exponent) - bias - wF, MPFR_RNDN);
    }
    if (negative) mpfr_neg(out, out, MPFR_RNDN);
  }
  mpz_clear(frac);
  mpz_clear(field);
}

void roundToFloatFormat(mpfr_ptr out, mpfr_srcptr x, int wE, int wF, bool subnormals) {
  const simulation::MPZ bits = packFloatingPointToMPZ(x, wE, wF, false, subnormals);
  unpackFloat(out, bits, wE, wF, false, true);
}

} // namespace mqx

namespace {

// The exponent and fraction fields of a regular value taken as a number of
// the format: the significand cut toward zero onto the grid (the subnormal
// one below emin), an exponent outside the format an internal restriction.
// MPFR's range must be the widest.
void packInRange(mpfr_srcptr value, int wE, int wF, bool subnormals, simulation::MPZ& exponent,
                 simulation::MPZ& fraction) {
  const long bias = (1l << (wE - 1)) - 1;
  const long emin = 1 - bias;
  const long minExp = emin - (subnormals ? wF : 0);
  const long maxExp = bias;
  // |value| = m * 2^(e + 1) with m in [1/2, 1).
  const long e = static_cast<long>(mpfr_get_exp(value)) - 1;
  if (e < minExp || e > maxExp) {
    std::printf("minExp=%d, currentExponent%d, maxExponent=%d \n", static_cast<int>(minExp), static_cast<int>(e),
                static_cast<int>(maxExp));
    std::fflush(stdout);
    zarn_assert_handler("assertCondition", __FILE__, __LINE__, __PRETTY_FUNCTION__,
                        "packFloatingPointToMPZ input is out of FP range");
  }
  const long shift = e < emin ? emin - e : 0;
  mpfr_t scaled;
  mpfr_init2(scaled, mpfr_get_prec(value));
  mpfr_abs(scaled, value, MPFR_RNDN);
  mpfr_set_exp(scaled, 0);
  // Exact: only the exponent changes; the conversion truncates.
  mpfr_mul_2si(scaled, scaled, wF + 1 - shift, MPFR_RNDN);
  mpfr_get_z(fraction, scaled, MPFR_RNDZ);
  mpfr_clear(scaled);
  mpz_clrbit(fraction, static_cast<mp_bitcnt_t>(wF));
  mpz_set_si(exponent, shift != 0 ? 0 : e + bias);
}

} // namespace

simulation::MPZ packFloatingPointToMPZ(mpfr_srcptr value, int wE, int wF, bool withException, bool subnormals) {
  mqx::FloatPacking how;
  how.withException = withException;
  how.subnormals = subnormals;
  return packFloatingPointToMPZ(value, wE, wF, how);
}

namespace {

// packFloatingPointToMPZ for a format of at most 64 bits (code included):
// the fields in machine words and the rounding into a number of one limb
// on the stack. False for a value that takes the general path (a value
// taken as a number of the format, or one that rounds onto the subnormal
// grid).
bool packFloatingPointInWord(mpfr_srcptr value, int wE, int wF, const mqx::FloatPacking& how, unsigned long& word) {
  if (wE + wF + 1 + (how.withException ? 2 : 0) > 64) return false;
  const unsigned long allOnes = (1ul << wE) - 1;
  const long bias = (1l << (wE - 1)) - 1;
  unsigned long code = 1;
  bool negative = mpfr_signbit(value) != 0;
  unsigned long exponent = 0;
  unsigned long fraction = 0;
  if (mpfr_nan_p(value)) {
    code = 3;
    negative = false;
    exponent = allOnes;
    fraction = how.quietNaN && wF >= 1 ? 1ul << (wF - 1) : 1ul;
  } else if (mpfr_inf_p(value)) {
    code = 2;
    exponent = allOnes;
  } else if (mpfr_zero_p(value)) {
    code = 0;
  } else {
    if (how.truncateInRange) return false;
    // |value| rounded to wF + 1 significant bits, ties to even; the
    // significand is the top wF + 1 bits of the limb.
    mp_limb_t limb[1];
    mpfr_t rounded;
    mpfr_custom_init(limb, wF + 1);
    mpfr_custom_init_set(rounded, MPFR_NAN_KIND, 0, wF + 1, limb);
    mpfr_abs(rounded, value, MPFR_RNDN);
    const long e = static_cast<long>(mpfr_get_exp(rounded)) - 1;
    const long biased = e + bias;
    if (biased >= static_cast<long>(allOnes)) {
      code = 2;
      exponent = allOnes;
    } else if (biased >= 1) {
      fraction = (limb[0] >> (GMP_NUMB_BITS - (wF + 1))) & ((1ul << wF) - 1);
      exponent = static_cast<unsigned long>(biased);
    } else if (!how.subnormals) {
      code = 0;
    } else {
      return false;
    }
  }
  word = how.withException ? code << 1 : 0;
  if (negative) word |= 1;
  word = (((word << wE) | exponent) << wF) | fraction;
  return true;
}

} // namespace

simulation::MPZ packFloatingPointToMPZ(mpfr_srcptr value, int wE, int wF, const mqx::FloatPacking& how) {
  unsigned long word = 0;
  bool inWord;
  {
    mqx::MPFRExponentRange range;
    range.setWidest();
    inWord = packFloatingPointInWord(value, wE, wF, how, word);
  }
  if (!inWord) return mqx::reference::packFloatingPointToMPZ(value, wE, wF, how);
  simulation::MPZ bits;
  mpz_set_ui(bits, word);
  return bits;
}

simulation::MPZ mqx::reference::packFloatingPointToMPZ(mpfr_srcptr value, int wE, int wF,
                                                       const mqx::FloatPacking& how) {
  const bool subnormals = how.subnormals;
  mqx::MPFRExponentRange range;
  range.setWidest();
  const long bias = (1l << (wE - 1)) - 1;
  const long allOnes = (1l << wE) - 1;
  unsigned code = 1;
  bool negative = mpfr_signbit(value) != 0;
  simulation::MPZ exponent;
  simulation::MPZ fraction;

  if (mpfr_nan_p(value)) {
    code = 3;
    negative = false;
    mpz_set_si(exponent, allOnes);
    if (how.quietNaN && wF >= 1)
      mpz_setbit(fraction, static_cast<mp_bitcnt_t>(wF - 1));
    else
      mpz_set_ui(fraction, 1);
  } else if (mpfr_inf_p(value)) {
    code = 2;
    mpz_set_si(exponent, allOnes);
  } else if (mpfr_zero_p(value)) {
    code = 0;
  } else if (how.truncateInRange) {
    packInRange(value, wE, wF, subnormals, exponent, fraction);
  } else {
    // |value| rounded to wF + 1 significant bits, ties to even.
    mpfr_t rounded;
    mpfr_init2(rounded, wF + 1);
    mpfr_abs(rounded, value, MPFR_RNDN);
    // rounded is in [2^(e), 2^(e+1)).
    const long e = static_cast<long>(mpfr_get_exp(rounded)) - 1;
    const long biased = e + bias;
    if (biased >= allOnes) {
      code = 2;
      mpz_set_si(exponent, allOnes);
    } else if (biased >= 1) {
      mpfr_mul_2si(rounded, rounded, wF - e, MPFR_RNDN);
      mpfr_get_z(fraction, rounded, MPFR_RNDN);
      mpz_clrbit(fraction, static_cast<mp_bitcnt_t>(wF));
      mpz_set_si(exponent, biased);
    } else if (!subnormals) {
      code = 0;
    } else {
      // The subnormal grid 2^(1 - bias - wF), rounded once from the value.
      mpfr_t scaled;
      mpfr_init2(scaled, mpfr_get_prec(value));
      mpfr_abs(scaled, value, MPFR_RNDN);
      mpfr_mul_2si(scaled, scaled, bias - 1 + wF, MPFR_RNDN);
      mpfr_rint(scaled, scaled, MPFR_RNDN);
      mpfr_get_z(fraction, scaled, MPFR_RNDN);
      mpfr_clear(scaled);
      if (mpz_tstbit(fraction, static_cast<mp_bitcnt_t>(wF))) {
        mpz_set_ui(fraction, 0);
        mpz_set_ui(exponent, 1);
      } else if (mpz_sgn(fraction.get()) == 0) {
        code = 0;
      }
    }
    mpfr_clear(rounded);
  }

  simulation::MPZ bits;
  if (how.withException) {
    mpz_set_ui(bits, code);
    mpz_mul_2exp(bits, bits, 1);
  }
  if (negative) mpz_setbit(bits, 0);
  mpz_mul_2exp(bits, bits, static_cast<mp_bitcnt_t>(wE));
  mpz_ior(bits, bits, exponent);
  mpz_mul_2exp(bits, bits, static_cast<mp_bitcnt_t>(wF));
  mpz_ior(bits, bits, fraction);
  return bits;
}
