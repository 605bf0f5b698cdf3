#pragma once
// Exact powers of two as GMP integers.

#include <gmpxx.h>

namespace mqx {

// 2^e for e >= 0.
inline mpz_class power2(long e) {
  mpz_class v;
  mpz_setbit(v.get_mpz_t(), static_cast<mp_bitcnt_t>(e));
  return v;
}

} // namespace mqx
