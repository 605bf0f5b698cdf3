// Packing and unpacking of floating-point bit patterns.

#include "mqx_common/float_values.h"

namespace mqx {

// MPFR's exponent range is shared state that outlives this object, so the constructor saves it and
// the destructor puts it back on every way out of the scope.
MPFRExponentRange::MPFRExponentRange() : m_emin(mpfr_get_emin()), m_emax(mpfr_get_emax()) {}

MPFRExponentRange::~MPFRExponentRange() {
  mpfr_set_emin(m_emin);
  mpfr_set_emax(m_emax);
}

// MPFR significands lie in [1/2, 1), so its exponents are one above the usual ones. For wE = 8, wF
// = 23 emax is 128, and with subnormals emin is -148, where the smallest value is 2^-149.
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

// The result is exact when out has at least wF + 1 bits of precision; with fewer, mpfr_set_z
// rounds.
void unpackFloat(mpfr_ptr out, mpz_srcptr bits, int wE, int wF, bool fplib, bool subnormalsAsValues) {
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
  const int signValue = negative ? -1 : 1;
  const bool fracZero = mpz_sgn(frac) == 0;

  enum { ZERO, REGULAR, INF, NAN_ } kind = REGULAR;
  // Here the two bits above the sign decide the kind alone, so an all-ones exponent under code 1
  // is an ordinary number.
  if (fplib) {
    mpz_fdiv_q_2exp(field, bits, static_cast<mp_bitcnt_t>(wE + wF + 1));
    mpz_fdiv_r_2exp(field, field, 2);
    const unsigned long code = mpz_get_ui(field);
    kind = code == 0 ? ZERO : code == 1 ? REGULAR : code == 2 ? INF : NAN_;
  } else if (exponent == allOnes) {
    kind = fracZero ? INF : NAN_;
  } else if (exponent == 0 && fracZero) {
    kind = ZERO;
  }

  // Flushing keeps the sign, so a negative subnormal becomes -0.
  if (kind == REGULAR && exponent == 0 && !subnormalsAsValues) kind = ZERO;
  switch (kind) {
  case ZERO:
    mpfr_set_zero(out, signValue);
    break;
  case INF:
    mpfr_set_inf(out, signValue);
    break;
  case NAN_:
    mpfr_set_nan(out);
    break;
  case REGULAR:
    if (exponent == 0) {
      // Subnormal: 0.frac * 2^(1 - bias).
      mpfr_set_z(out, frac, MPFR_RNDN);
      mpfr_mul_2si(out, out, 1 - bias - wF, MPFR_RNDN);
    } else {
      // Restores the implicit leading one. With wE = 8, wF = 23, exponent 127 and a zero fraction
      // give 2^23 * 2^(127 - 127 - 23) = 1.
      mpz_setbit(frac, static_cast<mp_bitcnt_t>(wF));
      mpfr_set_z(out, frac, MPFR_RNDN);
      mpfr_mul_2si(out, out, static_cast<long>(exponent) - bias - wF, MPFR_RNDN);
    }
    if (negative) mpfr_neg(out, out, MPFR_RNDN);
    break;
  }
  mpz_clear(frac);
  mpz_clear(field);
}

// Packing finishes before out is written, so out and x may be the same variable.
void roundToFloatFormat(mpfr_ptr out, mpfr_srcptr x, int wE, int wF, bool subnormals) {
  const simulation::MPZ bits = packFloatingPointToMPZ(x, wE, wF, false, subnormals);
  unpackFloat(out, bits, wE, wF, false, true);
}

} // namespace mqx

simulation::MPZ packFloatingPointToMPZ(mpfr_srcptr value, int wE, int wF, bool withException, bool subnormals) {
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
    // Every NaN packs to one pattern: sign 0, exponent all ones, fraction 1.
    negative = false;
    mpz_set_si(exponent, allOnes);
    mpz_set_ui(fraction, 1);
  } else if (mpfr_inf_p(value)) {
    code = 2;
    mpz_set_si(exponent, allOnes);
  } else if (mpfr_zero_p(value)) {
    code = 0;
  } else {
    // |value| rounded to wF + 1 significant bits, ties to even.
    mpfr_t rounded;
    mpfr_init2(rounded, wF + 1);
    // The exponent is read after this rounding because a carry can raise it: with wF = 2, 1.9375
    // becomes 2.
    mpfr_abs(rounded, value, MPFR_RNDN);
    // rounded is in [2^(e), 2^(e+1)).
    const long e = static_cast<long>(mpfr_get_exp(rounded)) - 1;
    const long biased = e + bias;
    if (biased >= allOnes) {
      code = 2;
      mpz_set_si(exponent, allOnes);
    } else if (biased >= 1) {
      // The scaling is exact and gives an integer in [2^wF, 2^(wF + 1)), whose top bit is the
      // implicit one cleared below.
      mpfr_mul_2si(rounded, rounded, wF - e, MPFR_RNDN);
      mpfr_get_z(fraction, rounded, MPFR_RNDN);
      mpz_clrbit(fraction, static_cast<mp_bitcnt_t>(wF));
      mpz_set_si(exponent, biased);
    } else if (!subnormals) {
      code = 0;
    } else {
      // The subnormal grid 2^(1 - bias - wF), rounded once from the value.
      mpfr_t scaled;
      // The value's own precision keeps the copy and the scaling exact, leaving mpfr_rint as the
      // only rounding.
      mpfr_init2(scaled, mpfr_get_prec(value));
      mpfr_abs(scaled, value, MPFR_RNDN);
      mpfr_mul_2si(scaled, scaled, bias - 1 + wF, MPFR_RNDN);
      mpfr_rint(scaled, scaled, MPFR_RNDN);
      mpfr_get_z(fraction, scaled, MPFR_RNDN);
      mpfr_clear(scaled);
      // A carry into bit wF means the smallest normal number. With wE = 3, wF = 2, 0.21875 is 3.5
      // grid steps and rounds to 4.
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
  // Fields are shifted in from the top: code, sign, exponent, fraction. For wE = 8, wF = 23, -1
  // gives 0xBF800000 without the code and 0x1BF800000 with it.
  if (withException) {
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
