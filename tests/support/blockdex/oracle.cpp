// SystemC's fixed-point assignment on GMP integers.

#include "blockdex_testing.h"

#include <stdexcept>

namespace blockdex::testing {

namespace {

// n must not be negative, since the cast would turn it into a huge exponent.
mpz_class power2(int n) {
  mpz_class p;
  mpz_ui_pow_ui(p.get_mpz_t(), 2, static_cast<unsigned long>(n));
  return p;
}

mpz_class quantise(const mpq_class& scaled, sc_dt::sc_q_mode mode) {
  const mpz_class& n = scaled.get_num();
  const mpz_class& d = scaled.get_den();
  mpz_class floor;
  mpz_fdiv_q(floor.get_mpz_t(), n.get_mpz_t(), d.get_mpz_t());
  // The division rounds down for negative values too, so the fraction lies in [0, 1): -5/2 gives
  // floor -3 and fraction 1/2.
  mpq_class fraction = scaled - mpq_class(floor);
  if (fraction == 0) return floor;
  mpz_class ceil = floor + 1;
  bool negative = scaled < 0;
  mpz_class towardZero = negative ? ceil : floor;
  mpz_class awayFromZero = negative ? floor : ceil;
  switch (mode) {
  case sc_dt::SC_TRN: return floor;
  case sc_dt::SC_TRN_ZERO: return towardZero;
  default: break;
  }
  int side = cmp(fraction, mpq_class(1, 2));
  if (side < 0) return floor;
  if (side > 0) return ceil;
  // Only exact ties get here. For -5/2, SC_RND and SC_RND_ZERO give -2, SC_RND_MIN_INF and
  // SC_RND_INF give -3, and SC_RND_CONV gives the even -2.
  switch (mode) {
  case sc_dt::SC_RND: return ceil;
  case sc_dt::SC_RND_ZERO: return towardZero;
  case sc_dt::SC_RND_MIN_INF: return floor;
  case sc_dt::SC_RND_INF: return awayFromZero;
  case sc_dt::SC_RND_CONV: return mpz_even_p(floor.get_mpz_t()) ? floor : ceil;
  default: break;
  }
  throw std::invalid_argument("unknown quantisation mode " + std::to_string(mode));
}

} // namespace

FixedOracle::FixedOracle(const FixedFormat& format) : format_(format) {
  // With a word length of 0 the signed range would ask power2 for an exponent of -1.
  if (format.wl < 1) throw std::invalid_argument("word length " + std::to_string(format.wl));
  if (format.o == sc_dt::SC_WRAP_SM) throw std::invalid_argument("SC_WRAP_SM is not modelled");
}

FixedResult FixedOracle::store(const mpq_class& value) const {
  int fraction = format_.wl - format_.iwl;
  mpq_class scaled = value;
  // The integer part may be wider than the word: wl 8 with iwl 10 divides by 4.
  if (fraction >= 0) {
    scaled *= mpq_class(power2(fraction));
  } else {
    scaled /= mpq_class(power2(-fraction));
  }
  scaled.canonicalize();
  mpz_class q = quantise(scaled, format_.q);

  mpz_class max = format_.isSigned ? power2(format_.wl - 1) - 1 : power2(format_.wl) - 1;
  mpz_class min = format_.isSigned ? mpz_class(-power2(format_.wl - 1)) : mpz_class(0);
  // Must come before the range check: in four signed bits it makes the range -7 to 7, so -8
  // overflows.
  if (format_.o == sc_dt::SC_SAT_SYM && format_.isSigned) min = -max;

  FixedResult result;
  result.overflow = q < min || q > max;
  if (!result.overflow) {
    result.stored = q;
    return result;
  }
  switch (format_.o) {
  case sc_dt::SC_SAT:
  case sc_dt::SC_SAT_SYM: result.stored = q < min ? min : max; break;
  case sc_dt::SC_SAT_ZERO: result.stored = 0; break;
  case sc_dt::SC_WRAP: {
    mpz_class r;
    // The remainder is never negative. In four signed bits 9 stays 9, exceeds 7 and becomes -7,
    // while -9 leaves 7.
    mpz_fdiv_r_2exp(r.get_mpz_t(), q.get_mpz_t(), static_cast<mp_bitcnt_t>(format_.wl));
    if (format_.isSigned && r > max) r -= power2(format_.wl);
    result.stored = r;
    break;
  }
  default: throw std::invalid_argument("unknown overflow mode " + std::to_string(format_.o));
  }
  return result;
}

} // namespace blockdex::testing
