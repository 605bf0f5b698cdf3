#include "simulation/float_packing.h"

#include <cstdint>

#include "simulation/simulation_messages.h"

namespace simulation {

namespace {
constexpr const char* kSource = "src/simulation/amath_dataimpl";
// The exponent arithmetic of the layout (2^(wE+1) - 1) stays within 32 bits.
constexpr int kMaxExponentWidth = 30;

bool widthsSupported(int wE, int wF) {
  return SIM_CHECK(wE >= 1 && wE <= kMaxExponentWidth && wF >= 1, kSource);
}

// Widths of w's float type, or false when w's type is not a float type.
bool floatWidths(const WideTypedFormat* w, int& wE, int& wF) {
  const VarType* vt = w->getVarType();
  const TypeRepr tRep = vt->getImpl();
  if (!SIM_CHECK(tRep == TR_SP || tRep == TR_DP || tRep == TR_MPFR, kSource))
    return false;
  const auto* ft = dynamic_cast<const VarFloatType*>(vt);
  if (!ft)
    return false;
  wE = ft->getWE();
  wF = ft->getWF();
  return true;
}

// Significand of a regular x of precision p <= 64 as a p-bit integer.
std::uint64_t smallSignificand(mpfr_srcptr x, mpfr_prec_t p) {
  const auto* limbs = static_cast<const mp_limb_t*>(mpfr_custom_get_significand(x));
  return static_cast<std::uint64_t>(limbs[0]) >> (64 - p);
}

// Rounds m / 2^k to nearest, ties to even (k >= 1).
std::uint64_t shiftRoundEven(std::uint64_t m, long k) {
  if (k > 64)
    return 0;
  if (k == 64)
    return m > (std::uint64_t{1} << 63) ? 1 : 0; // a tie rounds to the even 0
  const std::uint64_t q = m >> k;
  const std::uint64_t rem = m & ((std::uint64_t{1} << k) - 1);
  const std::uint64_t half = std::uint64_t{1} << (k - 1);
  return (rem > half || (rem == half && (q & 1u))) ? q + 1 : q;
}

void roundEvenMpz(mpz_ptr q, mpz_srcptr m, unsigned long k) {
  // q = floor(m / 2^k); round up when the remainder is above half, or equal
  // to half with an odd quotient.
  mpz_t rem;
  mpz_init(rem);
  mpz_fdiv_q_2exp(q, m, k);
  mpz_fdiv_r_2exp(rem, m, k);
  const bool remNonZero = mpz_sgn(rem) != 0;
  const bool halfBit = mpz_tstbit(rem, k - 1);
  mpz_clrbit(rem, k - 1);
  const bool belowHalfNonZero = mpz_sgn(rem) != 0;
  if (remNonZero && halfBit && (belowHalfNonZero || mpz_odd_p(q)))
    mpz_add_ui(q, q, 1);
  mpz_clear(rem);
}
} // namespace

bool VarFloatPacker::subnormalsToZero = true;

void VarFloatPacker::flushSubnormalsToZero(bool on) {
  subnormalsToZero = on;
  IEEE_Single::subnormalsToZero = on;
  IEEE_Double::subnormalsToZero = on;
}

void VarFloatPackerDefault::packBits(mpfr_srcptr x, int wE, int wF, mpz_ptr out) const {
  if (!widthsSupported(wE, wF)) {
    mpz_set_ui(out, 0);
    return;
  }
  const unsigned long signPos = static_cast<unsigned long>(wE) + static_cast<unsigned long>(wF);
  const long allOnes = (1L << wE) - 1;
  const bool negative = mpfr_signbit(x) != 0;

  if (mpfr_nan_p(x)) {
    // Sign 1, exponent all ones, fraction 3 (cut to the fraction width).
    mpz_set_ui(out, static_cast<unsigned long>((1L << (wE + 1)) - 1));
    mpz_mul_2exp(out, out, static_cast<mp_bitcnt_t>(wF));
    mpz_add_ui(out, out, wF >= 2 ? 3u : 1u);
    mpfr_set_erangeflag();
    return;
  }
  if (mpfr_zero_p(x) || mpfr_inf_p(x)) {
    mpz_set_ui(out, mpfr_inf_p(x) ? static_cast<unsigned long>(allOnes) : 0u);
    mpz_mul_2exp(out, out, static_cast<mp_bitcnt_t>(wF));
    if (negative)
      mpz_setbit(out, signPos);
    return;
  }

  // x at precision wF + 1 (rounded to nearest when it comes at another).
  const mpfr_prec_t p = static_cast<mpfr_prec_t>(wF) + 1;
  mpfr_srcptr v = x;
  mpfr_t rounded;
  const bool needRound = mpfr_get_prec(x) != p;
  if (needRound) {
    mpfr_init2(rounded, p);
    mpfr_set(rounded, x, MPFR_RNDN);
    v = rounded;
  }
  // x = z * 2^(exp - p) with a p-bit z; the biased exponent is
  // 2^(wE-1) + (exp - p) + wF - 1.
  const long f = (1L << (wE - 1)) + static_cast<long>(mpfr_get_exp(v)) - 2;

  if (f >= allOnes) {
    mpz_set_ui(out, static_cast<unsigned long>(allOnes));
    mpz_mul_2exp(out, out, static_cast<mp_bitcnt_t>(wF));
  } else if (f <= 0 && subnormalsToZero) {
    mpz_set_ui(out, 0);
  } else if (p <= 64) {
    const std::uint64_t z = smallSignificand(v, p);
    if (f > 0) {
      mpz_set_ui(out, static_cast<unsigned long>(f));
      mpz_mul_2exp(out, out, static_cast<mp_bitcnt_t>(wF));
      mpz_add_ui(out, out, static_cast<unsigned long>(z - (std::uint64_t{1} << wF)));
    } else {
      // Subnormal: a fraction that rounds up to 2^wF reads back as the
      // smallest normal number, which is the right pattern.
      mpz_set_ui(out, static_cast<unsigned long>(shiftRoundEven(z, 1 - f)));
    }
  } else {
    mpz_t z;
    mpz_init(z);
    mpfr_get_z_2exp(z, v);
    mpz_abs(z, z);
    if (f > 0) {
      mpz_clrbit(z, static_cast<mp_bitcnt_t>(wF));
      mpz_set_ui(out, static_cast<unsigned long>(f));
      mpz_mul_2exp(out, out, static_cast<mp_bitcnt_t>(wF));
      mpz_add(out, out, z);
    } else if (1 - f > p + 1) {
      mpz_set_ui(out, 0); // below half the smallest subnormal
    } else {
      roundEvenMpz(out, z, static_cast<unsigned long>(1 - f));
    }
    mpz_clear(z);
  }
  if (negative)
    mpz_setbit(out, signPos);
  if (needRound)
    mpfr_clear(rounded);
}

void VarFloatPackerDefault::unpackBits(mpfr_ptr x, int wE, int wF, mpz_srcptr in) const {
  if (!widthsSupported(wE, wF)) {
    mpfr_set_nan(x);
    return;
  }
  const long bias = (1L << (wE - 1)) - 1;
  const long allOnes = (1L << wE) - 1;
  const int total = wE + wF + 1;
  bool negative;
  long exponent;
  if (total <= 64 && mpz_sgn(in) >= 0) {
    const std::uint64_t bits = static_cast<std::uint64_t>(mpz_getlimbn(in, 0));
    negative = (bits >> (wE + wF)) & 1u;
    exponent = static_cast<long>((bits >> wF) & static_cast<std::uint64_t>(allOnes));
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << wF) - 1);
    if (exponent == allOnes) {
      if (fraction == 0)
        mpfr_set_inf(x, 1);
      else
        mpfr_set_nan(x);
    } else if (exponent == 0) {
      // The sign is applied below.
      if (fraction == 0 || subnormalsToZero)
        mpfr_set_zero(x, 1);
      else
        mpfr_set_ui_2exp(x, static_cast<unsigned long>(fraction), 1 - bias - wF, MPFR_RNDN);
    } else {
      mpfr_set_ui_2exp(x, static_cast<unsigned long>(fraction | (std::uint64_t{1} << wF)),
                       exponent - bias - wF, MPFR_RNDN);
    }
  } else {
    // Fields of the two's-complement pattern, one GMP operation each.
    mpz_t fraction, field;
    mpz_init(fraction);
    mpz_init(field);
    negative = mpz_tstbit(in, static_cast<mp_bitcnt_t>(wE + wF));
    mpz_fdiv_q_2exp(field, in, static_cast<mp_bitcnt_t>(wF));
    mpz_fdiv_r_2exp(field, field, static_cast<mp_bitcnt_t>(wE));
    exponent = static_cast<long>(mpz_get_ui(field));
    mpz_fdiv_r_2exp(fraction, in, static_cast<mp_bitcnt_t>(wF));
    const bool fractionZero = mpz_sgn(fraction) == 0;
    if (exponent == allOnes) {
      if (fractionZero)
        mpfr_set_inf(x, 1);
      else
        mpfr_set_nan(x);
    } else if (exponent == 0) {
      if (fractionZero || subnormalsToZero)
        mpfr_set_zero(x, 1);
      else
        mpfr_set_z_2exp(x, fraction, 1 - bias - wF, MPFR_RNDN);
    } else {
      mpz_setbit(fraction, static_cast<mp_bitcnt_t>(wF));
      mpfr_set_z_2exp(x, fraction, exponent - bias - wF, MPFR_RNDN);
    }
    mpz_clear(field);
    mpz_clear(fraction);
  }
  if (mpfr_nan_p(x))
    return; // a NaN carries no sign
  // The magnitude was set above; negation is exact and gives signed zeros
  // and infinities too.
  if (negative)
    mpfr_neg(x, x, MPFR_RNDN);
}

void VarFloatPackerDefault::packBits(mpfr_srcptr x, WideTypedFormat* w) const {
  int wE = 0, wF = 0;
  if (!floatWidths(w, wE, wF))
    return;
  packBits(x, wE, wF, w->m_value);
}

void VarFloatPackerDefault::unpackBits(mpfr_ptr x, const WideTypedFormat* w) const {
  int wE = 0, wF = 0;
  if (!floatWidths(w, wE, wF))
    return;
  unpackBits(x, wE, wF, w->m_value);
}

void VFPackerSingle::packBits(mpfr_srcptr x, WideTypedFormat* w) const {
  const double d = mpfr_get_d(x, MPFR_RNDN);
  const IEEE_Single s(static_cast<float>(d));
  s.Set(*w);
}

void VFPackerSingle::unpackBits(mpfr_ptr x, const WideTypedFormat* w) const {
  const IEEE_Single s(*w);
  mpfr_set_flt(x, s.getFloat(), MPFR_RNDN);
}

void VFPackerDouble::packBits(mpfr_srcptr x, WideTypedFormat* w) const {
  const IEEE_Double d(mpfr_get_d(x, MPFR_RNDN));
  d.Set(*w);
}

void VFPackerDouble::unpackBits(mpfr_ptr x, const WideTypedFormat* w) const {
  const IEEE_Double d(*w);
  mpfr_set_d(x, d.getDouble(), MPFR_RNDN);
}

const VarFloatPackerDefault varFloatPackerDefault;
const VFPackerSingle vfPackerSingle;
const VFPackerDouble vfPackerDouble;

const VarFloatPacker* packerForWidths(int wE, int wF) {
  if (wE == 8 && wF == 23)
    return &vfPackerSingle;
  if (wE == 11 && wF == 52)
    return &vfPackerDouble;
  return &varFloatPackerDefault;
}

} // namespace simulation
