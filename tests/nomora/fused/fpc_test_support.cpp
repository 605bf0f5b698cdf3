// What the tests of the FPC cores share.

#include "fpc_test_support.h"

#include <gmpxx.h>

namespace nomora_test {

// Decodes a bit pattern into an exact MPFR value plus its class, and maps rounding type numbers to
// MPFR modes; the caller must have initialised v, whose precision and old value are replaced.
nomora::FPCClass ieeeValue(const Pattern& p, int wE, int wF, mpfr_ptr v) {
  const Fields f = fieldsOf(p, wE, wF);
  const int sign = f.negative ? -1 : 1;
  mpfr_set_prec(v, wF + 2);
  // The fraction is not looked at, so subnormals also become signed zeros.
  if (f.exponent == 0) {
    mpfr_set_zero(v, sign);
    return nomora::FPCClass::Zero;
  }
  if (f.exponent == (1ul << wE) - 1) {
    if (f.fraction == 0) {
      mpfr_set_inf(v, sign);
      return nomora::FPCClass::Infinity;
    }
    mpfr_set_nan(v);
    return nomora::FPCClass::NaN;
  }
  mpz_class m = (mpz_class(1) << wF) + f.fraction;
  mpfr_set_z(v, m.get_mpz_t(), MPFR_RNDN);
  // With wE 8, wF 23, exponent 127 and fraction 0, m is 2^23 and the shift is 127 - 127 - 23 =
  // -23, giving 1.
  mpfr_mul_2si(v, v, static_cast<long>(f.exponent) - ((1l << (wE - 1)) - 1) - wF, MPFR_RNDN);
  if (f.negative) mpfr_neg(v, v, MPFR_RNDN);
  return nomora::FPCClass::Regular;
}

mpfr_rnd_t roundingModeOf(int roundingType) {
  switch (roundingType) {
  case 1:
    return MPFR_RNDD;
  case 2:
    return MPFR_RNDU;
  case 3:
    return MPFR_RNDZ;
  // Type 0 lands here, as does any number outside 1 to 3.
  default:
    return MPFR_RNDN;
  }
}

} // namespace nomora_test
