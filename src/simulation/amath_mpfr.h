#pragma once
// MPFR values at the library's interfaces and the conversion of an MPFR
// value to a fixed-point value. Kept apart from amath.h so that users of the
// integer helpers do not pull in mpfr.h.

#include <mpfr.h>

namespace simulation {

// One MPFR float. Its owner chooses the precision at creation; destruction
// clears the float. Records are handled by pointer and are not copyable.
struct MPFR {
  mpfr_t value;

  // A NaN of the given precision in bits.
  explicit MPFR(mpfr_prec_t precision) { mpfr_init2(value, precision); }
  MPFR(const MPFR&) = delete;
  MPFR& operator=(const MPFR&) = delete;
  ~MPFR() { mpfr_clear(value); }

  mpfr_ptr get() { return value; }
  mpfr_srcptr get() const { return value; }
  operator mpfr_ptr() { return value; }
  operator mpfr_srcptr() const { return value; }
};

// x converted to the nearest value of a width-bit fixed-point type with
// fracBits fraction bits, signed when isSigned is 1, rounding with rnd.
// Zeros, NaN and |x| < 2^-fracBits give +0; values beyond the range
// (infinities included) saturate to its maximum or minimum; any other value
// is rounded to a multiple of 2^-fracBits.
// The result is a new MPFR value of precision width - isSigned bits owned by
// the caller, who releases it with releaseFxPValue (mpfr_clear, then delete).
mpfr_ptr fpToFxP(mpfr_srcptr x, int width, int fracBits, int isSigned, mpfr_rnd_t rnd);

// Clears and frees a value returned by fpToFxP.
void releaseFxPValue(mpfr_ptr value);

} // namespace simulation
