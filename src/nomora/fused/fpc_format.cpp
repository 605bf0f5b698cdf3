// The FPC number format as bits.

#include "nomora/fused/fpc_format.h"

#include <vector>

#include "util/zarn_assert.h"

namespace nomora {

namespace {

// Translates between a packed FPC word and an MPFR value. decodeFPC takes the class from the code,
// slices the word with field and scales the integer mantissa by a power of two; encodeFPC goes the
// other way, looking for a mantissa that holds the value exactly and packing it with assemble.
// Both directions take the bias and the fraction width from FPCLayout, so a change to either
// formula moves both together.
mpz_class powerOfTwo(long n) {
  mpz_class p = 1;
  mpz_mul_2exp(p.get_mpz_t(), p.get_mpz_t(), static_cast<mp_bitcnt_t>(n));
  return p;
}

// The field of `width` bits starting at bit `low`.
mpz_class field(const mpz_class& bits, int low, int width) {
  mpz_class f;
  mpz_fdiv_q_2exp(f.get_mpz_t(), bits.get_mpz_t(), static_cast<mp_bitcnt_t>(low));
  mpz_fdiv_r_2exp(f.get_mpz_t(), f.get_mpz_t(), static_cast<mp_bitcnt_t>(width));
  return f;
}

// Assembles sign, exponent (two's complement in exponentWidth bits) and
// mantissa.
mpz_class assemble(const FPCLayout& layout, bool negative, long exponent, const mpz_class& mantissa) {
  mpz_class e = exponent;
  // The floor remainder turns a negative exponent into its two's-complement pattern: with 10 bits,
  // -3 becomes 1021. A truncating remainder would stay negative and borrow from the sign above.
  mpz_fdiv_r_2exp(e.get_mpz_t(), e.get_mpz_t(), static_cast<mp_bitcnt_t>(layout.exponentWidth));
  mpz_class bits = negative ? 1 : 0;
  bits = bits * powerOfTwo(layout.exponentWidth) + e;
  // The parts are added, not masked, so the mantissa must already lie below 2^mantissaWidth or it
  // carries into the exponent.
  return bits * powerOfTwo(layout.mantissaWidth) + mantissa;
}

// The mantissa of an infinity or NaN in the casts' form: the origin's
// fraction (0 or 1) placed as the cast places it.
mpz_class castMantissa(const FPCLayout& layout, long fraction) {
  if (!layout.explicitOne) return fraction;
  const int f = layout.originFractionWidth();
  // The leading one lands at bit f + headroom, which equals fractionBits(): for fpc(8, 23, 2) that
  // is bit 25, and a fraction of 1 sets bit 2.
  return (powerOfTwo(f) + fraction) * powerOfTwo(layout.headroom);
}

} // namespace

FPCLayout FPCLayout::fpcIEEE(int wEi, int wFi) {
  ZARN_ASSERT(wEi >= 2 && wFi >= 1, "an FPC-IEEE layout has an origin of at least (2, 1)");
  return {wEi + 2, wFi, false, 0};
}

FPCLayout FPCLayout::fpc(int wEi, int wFi, int headroom) {
  ZARN_ASSERT(wEi >= 2 && wFi >= 1 && headroom >= 0, "an FPC layout has an origin of at least (2, 1)");
  return {wEi + 2, wFi + 1 + 2 * headroom, true, headroom};
}

long FPCLayout::bias() const { return (1L << (originExponentWidth() - 1)) - 1; }

FPCClass fpcClassOfCode(unsigned code) {
  switch (code & 7u) {
  case 0:
    return FPCClass::Regular;
  case 1:
    return FPCClass::NaN;
  case 4:
    return FPCClass::Infinity;
  default:
    // The zero bit alone, or two or more bits: a zero, as the cast to IEEE
    // reads them.
    return FPCClass::Zero;
  }
}

FPCClass decodeFPC(const FPCLayout& layout, const mpz_class& bits, unsigned code, mpfr_ptr value) {
  const bool negative = field(bits, layout.exponentWidth + layout.mantissaWidth, 1) != 0;
  const int sign = negative ? -1 : 1;
  const FPCClass c = fpcClassOfCode(code);
  // Discards the old content of value, which must already be initialised. A mantissa with its
  // implied one has mantissaWidth + 1 bits, so the conversion from m does not round.
  mpfr_set_prec(value, layout.mantissaWidth + 2);
  switch (c) {
  case FPCClass::NaN:
    mpfr_set_nan(value);
    return c;
  case FPCClass::Infinity:
    mpfr_set_inf(value, sign);
    return c;
  case FPCClass::Zero:
    mpfr_set_zero(value, sign);
    return c;
  case FPCClass::Regular:
    break;
  }
  mpz_class e = field(bits, layout.mantissaWidth, layout.exponentWidth);
  if (e >= powerOfTwo(layout.exponentWidth - 1)) e -= powerOfTwo(layout.exponentWidth);
  mpz_class m = field(bits, 0, layout.mantissaWidth);
  if (!layout.explicitOne) m += powerOfTwo(layout.mantissaWidth);
  // Only an explicit mantissa can be zero here; the class stays Regular although the value is a
  // zero.
  if (m == 0) {
    mpfr_set_zero(value, sign);
    return c;
  }
  mpfr_set_z(value, m.get_mpz_t(), MPFR_RNDN);
  // With fpc(8, 23, 2), m = 2^25 and e = 127 give 2^(25 + 127 - 127 - 25) = 1.
  mpfr_mul_2si(value, value, e.get_si() - layout.bias() - layout.fractionBits(), MPFR_RNDN);
  if (negative) mpfr_neg(value, value, MPFR_RNDN);
  return c;
}

std::optional<FPCWord> encodeFPC(const FPCLayout& layout, mpfr_srcptr value, FPCClass c) {
  const bool negative = mpfr_signbit(value) != 0;
  const long allOnes = (1L << layout.originExponentWidth()) - 1;
  FPCWord word;
  word.code = fpcCodeOfClass(c);
  switch (c) {
  case FPCClass::Zero:
    word.bits = assemble(layout, negative, 0, castMantissa(layout, 0));
    return word;
  case FPCClass::Infinity:
    word.bits = assemble(layout, negative, allOnes, castMantissa(layout, 0));
    return word;
  case FPCClass::NaN:
    word.bits = assemble(layout, negative, allOnes, castMantissa(layout, 1));
    return word;
  case FPCClass::Regular:
    break;
  }
  if (!mpfr_number_p(value)) return std::nullopt;
  if (mpfr_zero_p(value)) {
    // Only the explicit mantissa holds a regular zero.
    if (!layout.explicitOne) return std::nullopt;
    word.bits = assemble(layout, negative, 0, 0);
    return word;
  }
  // |value| lies in [2^E, 2^(E + 1)).
  const long E = static_cast<long>(mpfr_get_exp(value)) - 1;
  const int fb = layout.fractionBits();
  const long eMin = -(1L << (layout.exponentWidth - 1));
  const long eMax = (1L << (layout.exponentWidth - 1)) - 1;
  // The bit positions of the leading one, the casts' first.
  std::vector<int> positions{fb};
  if (layout.explicitOne) {
    // Higher positions lower the exponent and leave room for more low bits; the lower ones, tried
    // last, raise it for values that would fall below eMin.
    for (int p = fb + 1; p < layout.mantissaWidth; ++p) positions.push_back(p);
    for (int p = fb - 1; p >= 0; --p) positions.push_back(p);
  }
  mpfr_t scaled;
  mpfr_init2(scaled, mpfr_get_prec(value));
  std::optional<FPCWord> result;
  for (int p : positions) {
    const long e = E - p + fb + layout.bias();
    if (e < eMin || e > eMax) continue;
    mpfr_abs(scaled, value, MPFR_RNDN);
    // The shift equals p - E, so the leading one moves to bit p. If a fraction remains, this
    // position cannot hold the value and the next is tried, so no result is ever rounded.
    mpfr_mul_2si(scaled, scaled, fb - (e - layout.bias()), MPFR_RNDN);
    if (!mpfr_integer_p(scaled)) continue;
    mpz_class m;
    mpfr_get_z(m.get_mpz_t(), scaled, MPFR_RNDN);
    if (!layout.explicitOne) m -= powerOfTwo(layout.mantissaWidth);
    word.bits = assemble(layout, negative, e, m);
    result = word;
    break;
  }
  mpfr_clear(scaled);
  return result;
}

} // namespace nomora
