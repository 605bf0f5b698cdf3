#pragma once
// The oracle of the accuracy tables: how far a floating-point result lies
// from the value MPFR gives, counted in steps of the format.
//
// The values of a format are numbered in their order, on the real line:
// both zeros are 0, the positive ones 1, 2, ... (the number of a value is
// its encoding's magnitude) up to the infinity one past the largest finite
// value, where it stands for 2^(emax + 1), the negative ones the same with a
// minus sign. Without subnormal numbers the numbers of the subnormal
// encodings name no value (such an encoding reads as zero): the smallest
// normal number is 2^wF steps from zero, as far as it lies on the real
// line. A value v of MPFR lies between two neighbours of the format (one,
// when it is a value of the format; zero and the smallest normal number
// inside that gap; the infinity alone from 2^(emax + 1) on): a result
// between them (or at them) is faithful; a result k numbers beyond the
// nearer one is k steps beyond faithful, and the error bound of the
// generator that accepts it is k + 1 (the test bench then accepts k values
// beyond each of the two neighbours). Past 2^(emax + 1) the steps go on in
// units of the top binade, 2^(emax - wF), so that the largest finite number
// lies as many steps from an overflow as units of its last place on the
// real line.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include <gmpxx.h>
#include <mpfr.h>

namespace accuracy_oracle {

struct FloatFormat {
  int wE = 8;
  int wF = 23;
  bool subnormals = false;

  long bias() const { return (1L << (wE - 1)) - 1; }
  // The exponent of the smallest normal number and of the largest finite one.
  long emin() const { return 1 - bias(); }
  long emax() const { return bias(); }
  mpz_class maxMagnitudeCode() const { return (mpz_class(1) << (wE + wF)) - (mpz_class(1) << wF) - 1; }
};

// The number of an IEEE encoding's magnitude (exponent and fraction fields
// as one integer); without subnormal numbers every subnormal code counts as
// zero.
inline mpz_class magnitudeNumber(const mpz_class& code, const FloatFormat& f) {
  const mpz_class firstNormal = mpz_class(1) << f.wF;
  if (!f.subnormals && code < firstNormal) return 0;
  return code;
}

inline bool isNaNPattern(const mpz_class& bits, const FloatFormat& f) {
  const mpz_class magnitude = bits & ((mpz_class(1) << (f.wE + f.wF)) - 1);
  return magnitude > f.maxMagnitudeCode() + 1;
}

// The number of a finite or infinite IEEE encoding.
inline mpz_class numberOf(const mpz_class& bits, const FloatFormat& f) {
  const mpz_class magnitude = bits & ((mpz_class(1) << (f.wE + f.wF)) - 1);
  const bool negative = mpz_tstbit(bits.get_mpz_t(), static_cast<mp_bitcnt_t>(f.wE + f.wF)) != 0;
  const mpz_class n = magnitudeNumber(magnitude, f);
  return negative ? mpz_class(-n) : n;
}

// The numbers of the format's values just below and just above |v| (equal
// when |v| is one), for a finite v that is not zero.
inline void magnitudeNeighbours(mpfr_srcptr v, const FloatFormat& f, mpz_class& below, mpz_class& above) {
  mpfr_t a;
  mpfr_init2(a, mpfr_get_prec(v));
  mpfr_abs(a, v, MPFR_RNDN);
  const long e = static_cast<long>(mpfr_get_exp(a)) - 1;  // |v| in [2^e, 2^(e+1))
  const mpz_class top = f.maxMagnitudeCode();
  if (e > f.emax()) {
    // Between the largest finite number and 2^(emax + 1) those two; from
    // there on the numbers past the infinity's in steps of 2^(emax - wF)
    // (far beyond, from 2^(emax + 2), the infinity's number plus 2^(wF + 1)).
    const mpz_class inf = magnitudeNumber(top, f) + 1;
    if (e == f.emax() + 1) {
      mpfr_t s;
      mpfr_init2(s, mpfr_get_prec(v) + 2);
      mpfr_mul_2si(s, a, f.wF - f.emax(), MPFR_RNDN);
      const mpz_class infinity = mpz_class(1) << (f.wF + 1);
      mpfr_sub_z(s, s, infinity.get_mpz_t(), MPFR_RNDN);
      mpz_class m;
      mpfr_get_z(m.get_mpz_t(), s, MPFR_RNDZ);
      mpfr_clear(s);
      below = inf + m;
    } else {
      below = inf + (mpz_class(1) << (f.wF + 1));
    }
    above = below;
    mpfr_clear(a);
    return;
  }
  const long scale = (e >= f.emin() ? f.wF - e : f.wF - f.emin());
  mpfr_t s;
  mpfr_init2(s, mpfr_get_prec(v) + 2);
  mpfr_mul_2si(s, a, scale, MPFR_RNDN);
  mpz_class m;
  mpfr_get_z(m.get_mpz_t(), s, MPFR_RNDZ);
  const bool exact = mpfr_integer_p(s) != 0;
  mpfr_clear(s);
  mpfr_clear(a);
  mpz_class code;
  if (e >= f.emin()) {
    code = (mpz_class(e + f.bias()) << f.wF) + (m - (mpz_class(1) << f.wF));
  } else {
    code = m;  // a subnormal code, or zero
  }
  if (!f.subnormals && e < f.emin()) {
    below = 0;
    above = mpz_class(1) << f.wF;
    return;
  }
  below = magnitudeNumber(code, f);
  above = exact ? below : below + 1;
}

// The numbers of the neighbours of v, and whether v is a NaN.
struct Bracket {
  bool nan = false;
  mpz_class down, up;
};

// ternary is MPFR's sign of v minus the true value (0: v is exact). A v
// that was rounded onto a value of the format stands for a true value
// beside it: the bracket then reaches one step to that side.
inline Bracket bracketOf(mpfr_srcptr v, const FloatFormat& f, int ternary = 0) {
  Bracket b;
  if (mpfr_nan_p(v)) {
    b.nan = true;
    return b;
  }
  const mpz_class inf = magnitudeNumber(f.maxMagnitudeCode(), f) + 1;
  if (mpfr_inf_p(v)) {
    b.down = b.up = mpfr_signbit(v) ? mpz_class(-inf) : inf;
    return b;
  }
  if (mpfr_zero_p(v)) {
    b.down = b.up = 0;
    return b;
  }
  mpz_class lo, hi;
  magnitudeNeighbours(v, f, lo, hi);
  if (mpfr_signbit(v)) {
    b.down = -hi;
    b.up = -lo;
  } else {
    b.down = lo;
    b.up = hi;
  }
  if (b.down == b.up) {
    if (ternary > 0) b.down -= 1;
    if (ternary < 0) b.up += 1;
    // A true value in the gap below the smallest normal number has zero
    // for its lower neighbour.
    const mpz_class firstNormal = mpz_class(1) << f.wF;
    if (!f.subnormals) {
      if (b.down > 0 && b.down < firstNormal) b.down = 0;
      if (b.up < 0 && b.up > -firstNormal) b.up = 0;
    }
  }
  return b;
}

// Whether a result of this number is the infinity of the overflow of v: an
// exact value beyond the largest finite number rounds up to it.
inline bool infinityOfOverflow(const mpz_class& n, const Bracket& b, const FloatFormat& f) {
  const mpz_class inf = magnitudeNumber(f.maxMagnitudeCode(), f) + 1;
  if (n == inf) return b.up >= inf;
  if (n == -inf) return b.down <= -inf;
  return false;
}

// Steps of a result beyond the faithful neighbours of v: 0 when faithful;
// a NaN where v is none, or a number where v is NaN, is "far".
constexpr long kFar = std::numeric_limits<long>::max() / 4;

inline long stepsBeyond(const mpz_class& result, const Bracket& b, const FloatFormat& f) {
  const bool nan = isNaNPattern(result, f);
  if (b.nan || nan) return b.nan == nan ? 0 : kFar;
  const mpz_class n = numberOf(result, f);
  if (infinityOfOverflow(n, b, f)) return 0;
  mpz_class d = 0;
  if (n < b.down) d = b.down - n;
  if (n > b.up) d = n - b.up;
  return d.fits_slong_p() ? std::min<long>(d.get_si(), kFar) : kFar;
}

// The value of an IEEE encoding (subnormals as values or as zeros of their
// sign) in an MPFR number of at least wF + 1 bits.
inline void valueOf(mpfr_ptr out, const mpz_class& bits, const FloatFormat& f, bool subnormalsAsValues) {
  const bool negative = mpz_tstbit(bits.get_mpz_t(), static_cast<mp_bitcnt_t>(f.wE + f.wF)) != 0;
  const mpz_class frac = bits & ((mpz_class(1) << f.wF) - 1);
  const mpz_class expField = (bits >> f.wF) & ((mpz_class(1) << f.wE) - 1);
  const long allOnes = (1L << f.wE) - 1;
  if (expField == allOnes) {
    if (frac == 0)
      mpfr_set_inf(out, negative ? -1 : 1);
    else
      mpfr_set_nan(out);
    return;
  }
  if (expField == 0) {
    if (frac == 0 || !subnormalsAsValues) {
      mpfr_set_zero(out, negative ? -1 : 1);
      return;
    }
    mpfr_set_z_2exp(out, frac.get_mpz_t(), f.emin() - f.wF, MPFR_RNDN);
  } else {
    const mpz_class m = frac + (mpz_class(1) << f.wF);
    mpfr_set_z_2exp(out, m.get_mpz_t(), expField.get_si() - f.bias() - f.wF, MPFR_RNDN);
  }
  if (negative) mpfr_neg(out, out, MPFR_RNDN);
}

// The encoding of a value of the format (sign, fields) from its number.
inline mpz_class patternOfNumber(const mpz_class& number, const FloatFormat& f) {
  const bool negative = number < 0;
  mpz_class code = negative ? mpz_class(-number) : number;
  if (negative) code += mpz_class(1) << (f.wE + f.wF);
  return code;
}

} // namespace accuracy_oracle
