// The test kit of the floating-point cores.

#include "fp_test_kit.h"

#include <algorithm>
#include <bit>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

#include "device/device.h"
#include "fp_frame_support.h"
#include "mqx_common/core_bases.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/float_values.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "mqx_common/testing/stimulus_writer.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"
#include "vorsk/generator_types.h"

namespace nomora_test {

namespace {

// The integer is copied with mpz_set, so the result and the pattern own separate limbs and either
// can change without the other.
mpz_class toClass(const Pattern& bits) {
  mpz_class out;
  mpz_set(out.get_mpz_t(), bits.get());
  return out;
}

Pattern fromClass(const mpz_class& value) {
  Pattern out;
  mpz_set(out.get(), value.get_mpz_t());
  return out;
}

// For example 10 bits give 1023, and 0 bits give 0.
mpz_class allOnes(int bits) {
  mpz_class v = 1;
  v <<= bits;
  return v - 1;
}

// The exponent field of infinities and NaNs, 255 for wE = 8. The shift is done in an unsigned
// long, so wE must stay below its width.
unsigned long maxExponentField(int wE) { return (1ul << wE) - 1; }

// An IEEE pattern of a random sign, exponent and fraction.
Pattern randomIEEE(gmp_randclass& random, int wE, int wF) {
  // Each encoding is equally likely, so infinities and NaNs turn up only about once in 2^wE draws.
  // That is why callers put the special patterns in front of the random ones.
  return fromClass(random.get_z_bits(static_cast<mp_bitcnt_t>(wE + wF + 1)));
}

} // namespace

// The fields are added, not masked: an exponentField of 2^wE or more, or a fraction outside 0 to
// 2^wF - 1, would carry into the field above. For (5, 10), exponent field 15 and fraction 0 give
// 15 << 10 = 0x3C00, which is 1.0.
Pattern ieeePattern(int wE, int wF, bool negative, unsigned long exponentField, const mpz_class& fraction) {
  mpz_class bits = negative ? 1 : 0;
  bits <<= wE;
  bits += exponentField;
  bits <<= wF;
  bits += fraction;
  return fromClass(bits);
}

// Takes a fast path on one machine word where the pattern fits, else splits with GMP divisions by
// powers of two. Both paths must give the same fields, since the classification helpers, valueOf
// and recodeToFPLib all build on this.
Fields fieldsOf(const Pattern& bits, int wE, int wF) {
  mpz_srcptr b = bits.get();
  Fields f;
  // A negative integer must not take the word path, because mpz_get_ui returns the magnitude and
  // drops the sign. The bounds on wF and wE keep the shifts below defined.
  if (mpz_sgn(b) >= 0 && wF < 64 && wE < 64 && mpz_sizeinbase(b, 2) <= 64) {
    // A pattern of one word (every pattern of the sweeps): the fields by
    // masks and shifts of the word.
    static_assert(sizeof(unsigned long) * 8 == 64, "a word of 64 bits");
    const unsigned long word = mpz_get_ui(b);
    f.fraction = word & ((1ul << wF) - 1);
    // When wF + wE reaches 64, the bits left above the fraction all belong to the exponent, so no
    // mask is needed. The sign would then lie at bit 64 or higher, outside the word, and so reads
    // as false. A double has wE + wF = 63 and still finds its sign in bit 63.
    f.exponent = wF + wE >= 64 ? word >> wF : (word >> wF) & ((1ul << wE) - 1);
    f.negative = wE + wF < 64 && ((word >> (wE + wF)) & 1ul) != 0;
    return f;
  }
  mpz_fdiv_r_2exp(f.fraction.get_mpz_t(), b, static_cast<mp_bitcnt_t>(wF));
  mpz_class e;
  mpz_fdiv_q_2exp(e.get_mpz_t(), b, static_cast<mp_bitcnt_t>(wF));
  mpz_fdiv_r_2exp(e.get_mpz_t(), e.get_mpz_t(), static_cast<mp_bitcnt_t>(wE));
  f.exponent = e.get_ui();
  f.negative = mpz_tstbit(b, static_cast<mp_bitcnt_t>(wE + wF)) != 0;
  return f;
}

// Builds 21 patterns per sign, 42 in all. Duplicates stay in the list: exponent 1 with fraction 0
// appears both as a power of two and as the smallest normal number, and small formats repeat more.
// For wE = 8 the powers of two use the exponent fields 1, 2, 126, 127, 128, 253 and 254.
std::vector<Pattern> furtherSpecialPatterns(int wE, int wF) {
  std::vector<Pattern> out;
  const unsigned long top = maxExponentField(wE);
  const unsigned long bias = (1ul << (wE - 1)) - 1;
  const mpz_class ones = allOnes(wF);
  for (bool negative : {false, true}) {
    // Powers of two.
    for (unsigned long e : {1ul, 2ul, bias - 1, bias, bias + 1, top - 2, top - 1})
      out.push_back(ieeePattern(wE, wF, negative, e, 0));
    // All-ones fractions (exponent field 0: the largest subnormal).
    for (unsigned long e : {0ul, 1ul, bias - 1, bias, bias + 1, top - 1})
      out.push_back(ieeePattern(wE, wF, negative, e, ones));
    // The largest normal numbers and their neighbours below.
    for (long below : {1, 2}) out.push_back(ieeePattern(wE, wF, negative, top - 1, ones - below));
    // The smallest subnormal and normal numbers of this sign.
    out.push_back(ieeePattern(wE, wF, negative, 0, 1));
    out.push_back(ieeePattern(wE, wF, negative, 1, 0));
    // NaNs with several payloads.
    mpz_class quiet = 1;
    // The top fraction bit, which marks a quiet NaN in the usual IEEE encoding.
    quiet <<= wF - 1;
    // Each payload has to be non-zero, because a zero fraction under the top exponent is an
    // infinity. The last one is a pattern of mixed bits: for wF = 10 it is 1023 / 3 + 1 = 342.
    for (const mpz_class& payload : {mpz_class(1), quiet, ones, mpz_class(ones / 3 + 1)})
      out.push_back(ieeePattern(wE, wF, negative, top, payload));
  }
  return out;
}

std::vector<Pattern> allSpecialPatterns(int wE, int wF) {
  std::vector<Pattern> out = mqx::testing::specialPatterns(Format::ieee(wE, wF));
  for (const Pattern& p : furtherSpecialPatterns(wE, wF)) out.push_back(p);
  return out;
}

// Patterns come in ascending order, so the index of an element equals its encoding. The width
// check precedes the reserve, so a large format throws instead of asking for a huge block; (5, 10)
// gives 65536 patterns.
std::vector<Pattern> everyEncoding(int wE, int wF) {
  const int width = wE + wF + 1;
  if (width > 20) throw std::invalid_argument("everyEncoding: at most 2^20 encodings");
  std::vector<Pattern> out;
  out.reserve(std::size_t{1} << width);
  for (unsigned long n = 0; n < (1ul << width); ++n) out.emplace_back(static_cast<simulation::SINT>(n));
  return out;
}

// The two-bit code sits directly above the sign. In (5, 10) the value 1.0, 0x3C00, becomes
// 0x13C00, and +infinity, 0x7C00, becomes 0x27C00.
Pattern recodeToFPLib(const Pattern& ieee, int wE, int wF) {
  const Fields f = fieldsOf(ieee, wE, wF);
  unsigned long code = 1;
  if (f.exponent == 0)
    code = 0;
  else if (f.exponent == maxExponentField(wE))
    code = f.fraction == 0 ? 2 : 3;
  mpz_class bits = code;
  bits <<= wE + wF + 1;
  bits += toClass(ieee);
  return fromClass(bits);
}

std::vector<Pattern> recodeToFPLib(const std::vector<Pattern>& ieee, int wE, int wF) {
  std::vector<Pattern> out;
  out.reserve(ieee.size());
  for (const Pattern& p : ieee) out.push_back(recodeToFPLib(p, wE, wF));
  return out;
}

Vectors single(const std::vector<Pattern>& patterns) {
  Vectors out;
  out.reserve(patterns.size());
  for (const Pattern& p : patterns) out.push_back({p});
  return out;
}

// The second list runs fastest: the pair of xs[i] and ys[j] is at index i * ys.size() + j. An
// empty list on either side gives no vectors.
Vectors pairs(const std::vector<Pattern>& xs, const std::vector<Pattern>& ys) {
  Vectors out;
  out.reserve(xs.size() * ys.size());
  for (const Pattern& x : xs)
    for (const Pattern& y : ys) out.push_back({x, y});
  return out;
}

// One generator serves all draws in sequence, so the random operands depend on the seed and on
// every draw before them. A change to the formats or to the special lists therefore also shifts
// the random vectors that follow.
Vectors seededVectors(const std::vector<Format>& inputs, std::size_t count, unsigned long seed) {
  gmp_randclass random(gmp_randinit_default);
  random.seed(seed);
  auto specials = [](const Format& f) {
    if (f.kind == Format::IEEE) return allSpecialPatterns(f.wE, f.wF);
    if (f.kind == Format::FPLIB) return recodeToFPLib(allSpecialPatterns(f.wE, f.wF), f.wE, f.wF);
    return mqx::testing::specialPatterns(f);
  };
  // FPLib operands are drawn as IEEE patterns and recoded, so that the code always agrees with the
  // exponent and fraction fields. Raw random bits would mostly give codes that contradict the
  // fields.
  auto draw = [&](const Format& f) {
    if (f.kind == Format::IEEE) return randomIEEE(random, f.wE, f.wF);
    if (f.kind == Format::FPLIB) return recodeToFPLib(randomIEEE(random, f.wE, f.wF), f.wE, f.wF);
    return fromClass(random.get_z_bits(static_cast<mp_bitcnt_t>(f.width())));
  };
  Vectors out;
  // Every combination of the special patterns of the first two inputs, the
  // others random.
  std::vector<std::vector<Pattern>> lists;
  for (const Format& f : inputs) lists.push_back(specials(f));
  // A single input needs its own branch, because the pairing below reads lists[1]. With no inputs
  // at all, the result is just count empty vectors.
  if (inputs.size() == 1) {
    out = single(lists[0]);
  } else if (!inputs.empty()) {
    for (const Pattern& a : lists[0])
      for (const Pattern& b : lists[1]) {
        std::vector<Pattern> v{a, b};
        // Inputs from the third on get a fresh draw for each pair, so they are not crossed with
        // their own special patterns here.
        for (std::size_t i = 2; i < inputs.size(); ++i) v.push_back(draw(inputs[i]));
        out.push_back(std::move(v));
      }
  }
  for (std::size_t n = 0; n < count; ++n) {
    std::vector<Pattern> v;
    for (const Format& f : inputs) v.push_back(draw(f));
    out.push_back(std::move(v));
  }
  return out;
}

// Besides the two values at each end, this takes the odd sixteenths of the fraction range and the
// middle, each with the value just below it: 22 entries. For wF = 10, segment 3 gives 192 and 191,
// and the middle gives 512 and 511. The shifts need wF to be at least 4.
std::vector<unsigned long> significandTable(int wF) {
  std::vector<unsigned long> fractions{0, (1ul << wF) - 1, 1, (1ul << wF) - 2};
  for (int segment = 1; segment < 16; segment += 2) {
    fractions.push_back(static_cast<unsigned long>(segment) << (wF - 4));
    fractions.push_back((static_cast<unsigned long>(segment) << (wF - 4)) - 1);
  }
  fractions.push_back(1ul << (wF - 1));
  fractions.push_back((1ul << (wF - 1)) - 1);
  return fractions;
}

std::string formatName(int wE, int wF) { return std::to_string(wE) + "_" + std::to_string(wF); }

// Leading zeros are kept, so two texts of the same width line up in a failure message. Bits at or
// above width are not shown.
std::string bitsText(const Pattern& bits, int width) {
  std::string text;
  for (int i = width - 1; i >= 0; --i) text += mpz_tstbit(bits.get(), static_cast<mp_bitcnt_t>(i)) ? '1' : '0';
  return text;
}

// These four reinterpret the bits without converting the value, so the sign of a zero and the
// exponent and fraction fields carry over as they are.
std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }
std::uint64_t bitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }
float floatOf(std::uint32_t bits) { return std::bit_cast<float>(bits); }
double doubleOf(std::uint64_t bits) { return std::bit_cast<double>(bits); }

Pattern patternOf(float value) { return Pattern(static_cast<simulation::SINT>(bitsOf(value))); }

Pattern patternOf(double value) {
  const std::uint64_t raw = bitsOf(value);
  mpz_class bits;
  // The word is imported as an unsigned magnitude, so a set sign bit becomes bit 63 of a positive
  // integer rather than a negative number.
  mpz_import(bits.get_mpz_t(), 1, 1, sizeof(std::uint64_t), 0, 0, &raw);
  return fromClass(bits);
}

float floatOf(const Pattern& bits) { return floatOf(static_cast<std::uint32_t>(mpz_get_ui(bits.get()))); }

double doubleOf(const Pattern& bits) {
  // The start value matters: mpz_export writes no word at all for the integer zero, and +0.0 would
  // otherwise read an unset variable. The pattern must fit in 64 bits, as there is room for one
  // word only.
  std::uint64_t raw = 0;
  mpz_export(&raw, nullptr, 1, sizeof(std::uint64_t), 0, 0, bits.get());
  return doubleOf(raw);
}

// The sign is ignored and any non-zero fraction counts, so quiet and signalling NaNs both pass.
// Results can thus be compared by class when the payload does not matter.
bool isNaN(const Pattern& bits, int wE, int wF) {
  const Fields f = fieldsOf(bits, wE, wF);
  return f.exponent == maxExponentField(wE) && f.fraction != 0;
}

bool isInf(const Pattern& bits, int wE, int wF) {
  const Fields f = fieldsOf(bits, wE, wF);
  return f.exponent == maxExponentField(wE) && f.fraction == 0;
}

bool isZero(const Pattern& bits, int wE, int wF) {
  const Fields f = fieldsOf(bits, wE, wF);
  return f.exponent == 0 && f.fraction == 0;
}

bool isSubnormal(const Pattern& bits, int wE, int wF) {
  const Fields f = fieldsOf(bits, wE, wF);
  return f.exponent == 0 && f.fraction != 0;
}

Pattern canonicalNaN(int wE, int wF) { return ieeePattern(wE, wF, false, maxExponentField(wE), 1); }

Pattern infinity(int wE, int wF, bool negative) { return ieeePattern(wE, wF, negative, maxExponentField(wE), 0); }

// Traced for v = 2 and wF = 10: the significand 2 has 2 bits, so t = 21, raised to 22 to make e -
// t even. The scaled value 2^23 has the integer root 2896 with a remainder. Then n = 1448, the
// round bit is 0 and k = -10, giving 1448 / 1024 = 1.4140625.
Pattern roundedSquareRoot(const mpq_class& v, int wE, int wF, bool subnormals) {
  // v = significand 2^e with an integer significand.
  mpz_class significand = v.get_num();
  // The denominator of a dyadic rational is a power of two, so its bit length less one is its
  // exponent. Any other denominator would give a wrong scale here.
  long e = -static_cast<long>(mpz_sizeinbase(v.get_den_mpz_t(), 2) - 1);
  const long bits = static_cast<long>(mpz_sizeinbase(significand.get_mpz_t(), 2));
  long t = 2 * wF + 3 - bits;
  // e - t must be even for the root to have an integer exponent. The extra + 2 is there because %
  // yields -1 for negative odd numbers in C++.
  if (((e - t) % 2 + 2) % 2 != 0) ++t;
  mpz_class scaled = significand;
  // Bits shifted out below count as a remainder: the root of the floor has
  // the same integer part.
  bool lost = false;
  if (t >= 0) {
    scaled <<= t;
  } else {
    scaled >>= -t;
    // The lowest set bit lies below the shift count exactly when a one was shifted out.
    lost = mpz_scan1(significand.get_mpz_t(), 0) < static_cast<mp_bitcnt_t>(-t);
  }
  mpz_class root, remainder;
  mpz_sqrtrem(root.get_mpz_t(), remainder.get_mpz_t(), scaled.get_mpz_t());
  // sqrt(v) = sqrt(scaled) 2^((e - t) / 2); root has wF + 2 bits.
  mpz_class n = root >> 1;
  const bool roundBit = mpz_tstbit(root.get_mpz_t(), 0) != 0;
  // The round bit alone means at least half a unit. Anything left in the remainder or shifted out
  // makes it more than half and rounds up; an exact half rounds up only when n is odd.
  if (roundBit && (remainder != 0 || lost || mpz_odd_p(n.get_mpz_t()))) ++n;
  mpq_class result = n;
  // The 1 added makes up for dropping the round bit, since n is the root halved.
  const long k = (e - t) / 2 + 1;
  if (k >= 0)
    mpq_mul_2exp(result.get_mpq_t(), result.get_mpq_t(), static_cast<mp_bitcnt_t>(k));
  else
    mpq_div_2exp(result.get_mpq_t(), result.get_mpq_t(), static_cast<mp_bitcnt_t>(-k));
  // n has wF + 1 significant bits, or is 2^(wF + 1) after a carry. In the normal range this call
  // therefore rounds nothing a second time and only builds the pattern.
  return roundRational(result, false, wE, wF, subnormals);
}

// A rational has no negative zero, so the sign of a zero survives only through negativeZero, which
// may be null. Callers that round the value again pass that flag on to roundRational.
mpq_class valueOf(const Pattern& bits, int wE, int wF, bool asValues, bool* negativeZero) {
  const Fields f = fieldsOf(bits, wE, wF);
  if (f.exponent == maxExponentField(wE)) throw std::invalid_argument("valueOf: not a finite pattern");
  const long bias = (1L << (wE - 1)) - 1;
  mpq_class value;
  if (f.exponent == 0) {
    // With asValues false the value keeps its initial zero and the fraction is dropped, so a
    // negative subnormal also reports a negative zero.
    if (asValues) {
      value = f.fraction;
      // Subnormals share the exponent of the smallest normal number. In (5, 10) the divisor is
      // 2^(10 + 15 - 1), so fraction 1 is 2^-24.
      mpq_div_2exp(value.get_mpq_t(), value.get_mpq_t(), static_cast<mp_bitcnt_t>(wF + bias - 1));
    }
  } else {
    mpz_class significand = 1;
    significand <<= wF;
    significand += f.fraction;
    value = significand;
    // The significand is an integer with wF fraction bits, hence the further - wF. For 1.0 in (5,
    // 10), e = 15 - 15 - 10 = -10 and 1024 / 2^10 = 1.
    const long e = static_cast<long>(f.exponent) - bias - wF;
    if (e >= 0)
      mpq_mul_2exp(value.get_mpq_t(), value.get_mpq_t(), static_cast<mp_bitcnt_t>(e));
    else
      mpq_div_2exp(value.get_mpq_t(), value.get_mpq_t(), static_cast<mp_bitcnt_t>(-e));
  }
  if (negativeZero) *negativeZero = f.negative && value == 0;
  return f.negative ? mpq_class(-value) : value;
}

// Works on the magnitude as an exact rational: find its exponent, express it in units of the last
// place, round that quotient once to an integer n, then build the fields from n. Nothing is
// rounded before that one step, so the result can serve as a reference.
Pattern roundRational(const mpq_class& value, bool negativeZero, int wE, int wF, bool subnormals) {
  const long bias = (1L << (wE - 1)) - 1;
  const long emin = 1 - bias;  // exponent of the smallest normal number
  const long emax = bias;      // exponent of the largest finite numbers
  const bool negative = value < 0 || (value == 0 && negativeZero);
  mpq_class magnitude = abs(value);
  if (magnitude == 0) return ieeePattern(wE, wF, negative, 0, 0);
  // e with 2^e <= magnitude < 2^(e+1).
  long e = static_cast<long>(mpz_sizeinbase(magnitude.get_num_mpz_t(), 2)) -
           static_cast<long>(mpz_sizeinbase(magnitude.get_den_mpz_t(), 2));
  auto pow2 = [](long k) {
    mpq_class p = 1;
    if (k >= 0)
      mpq_mul_2exp(p.get_mpq_t(), p.get_mpq_t(), static_cast<mp_bitcnt_t>(k));
    else
      mpq_div_2exp(p.get_mpq_t(), p.get_mpq_t(), static_cast<mp_bitcnt_t>(-k));
    return p;
  };
  // The difference of the bit lengths can be one too high. For 1/3 it is 1 - 2 = -1, but 1/3 is
  // below 1/2, so e becomes -2.
  if (magnitude < pow2(e)) --e;
  if (magnitude >= pow2(e + 1)) ++e;
  // With subnormals the unit stops shrinking at the smallest normal exponent, so small values lose
  // significant bits before the one rounding. In (5, 10), 2^-20 has the unit 2^-24 and gives n =
  // 16.
  const long quantumExponent = (subnormals ? std::max(e, emin) : e) - wF;
  // n = magnitude / 2^quantumExponent rounded to nearest, ties to even.
  mpq_class scaled = magnitude / pow2(quantumExponent);
  mpz_class n, remainder;
  mpz_fdiv_qr(n.get_mpz_t(), remainder.get_mpz_t(), scaled.get_num_mpz_t(), scaled.get_den_mpz_t());
  // Comparing twice the remainder with the denominator decides the half exactly. For 2049/2048 and
  // wF = 10 the quotient is 2049/2: n = 1024, a tie, and n stays because it is even.
  const mpz_class twice = remainder * 2;
  const int order = mpz_cmp(twice.get_mpz_t(), scaled.get_den_mpz_t());
  if (order > 0 || (order == 0 && mpz_odd_p(n.get_mpz_t()))) ++n;
  // The rounded value n 2^q, with its exponent again.
  mpz_class hidden = 1;
  hidden <<= wF;
  long q = quantumExponent;
  // Rounding up can carry n to exactly 2^(wF + 1); halving it is then exact and the exponent grows
  // by one.
  if (n >= 2 * hidden) {
    n /= 2;
    ++q;
  }
  if (n == 0) return ieeePattern(wE, wF, negative, 0, 0);
  if (n < hidden) {
    // Below the smallest normal number: a subnormal (only with subnormals),
    // else a zero.
    if (!subnormals) return ieeePattern(wE, wF, negative, 0, 0);
    return ieeePattern(wE, wF, negative, 0, n);
  }
  // The exponent is taken after rounding, so a subnormal that rounds up to 2^wF units becomes the
  // smallest normal number.
  const long exponent = q + wF;
  // Overflow is likewise judged after rounding. In (5, 10), 65520 is 2047.5 units of 32, a tie
  // that goes to 2048, so the exponent becomes 16, above 15, and the result is an infinity.
  if (exponent > emax) return infinity(wE, wF, negative);
  if (exponent < emin) return ieeePattern(wE, wF, negative, 0, 0);
  return ieeePattern(wE, wF, negative, static_cast<unsigned long>(exponent + bias), n - hidden);
}

// Decodes the operands into MPFR numbers, lets the core compute, then packs each result into its
// format. inputs must hold at least one format and one per operand, as both are indexed without a
// check.
FunctionResults FunctionCall::results(DecomposeMathFunc& core, const std::vector<Pattern>& operands) const {
  std::vector<NumValue> in;
  std::vector<mpfr_ptr> owned;
  {
    // Operands are decoded under the widest exponent range, in a block of its own, so that this
    // range object is gone before the one for the call is made.
    mqx::MPFRExponentRange range;
    range.setWidest();
    for (std::size_t i = 0; i < operands.size(); ++i) {
      const Format& f = inputs[i];
      // wF + 1 bits hold the hidden bit and the fraction, and w + 2 bits hold any w-bit integer,
      // so the operands enter without rounding.
      mpfr_ptr v = NumValue::allocateMPFR(f.isFloat() ? f.wF + 1 : f.w + 2);
      owned.push_back(v);
      if (f.isFloat()) {
        mqx::unpackFloat(v, operands[i].get(), f.wE, f.wF, f.kind == Format::FPLIB, subnormalsAsValues);
      } else {
        mpz_class value;
        mqx::decodeFixed(value.get_mpz_t(), operands[i].get(), f);
        mpfr_set_z(v, value.get_mpz_t(), MPFR_RNDN);
        // Moves the binary point: with f = 4 the integer 24 becomes 1.5.
        mpfr_mul_2si(v, v, -f.f, MPFR_RNDN);
      }
      in.emplace_back(v);
    }
  }
  std::vector<Format> outputs{output};
  outputs.insert(outputs.end(), further.begin(), further.end());
  std::vector<unsigned> wanted = precisions;
  if (wanted.empty())
    for (const Format& f : outputs) wanted.push_back(static_cast<unsigned>(f.isFloat() ? f.wF + 1 : f.w + 64));
  const Format* rangeFormat = &inputs[0];
  // Walking backwards leaves the first floating-point output as the last one stored. If all
  // outputs are fixed point, the first input's format stays.
  for (auto it = outputs.rbegin(); it != outputs.rend(); ++it)
    if (it->isFloat()) rangeFormat = &*it;
  std::vector<NumValue> out;
  {
    mqx::MPFRExponentRange range;
    range.setFor(rangeFormat->wE, rangeFormat->wF, subnormals);
    core.Function(out, in, wanted, roundings, subnormals);
  }
  FunctionResults results;
  // Results beyond the known output formats are not reported, but the loop over out below still
  // releases them.
  for (std::size_t k = 0; k < out.size() && k < outputs.size(); ++k) {
    const Format& f = outputs[k];
    Pattern bits;
    if (f.isFloat()) {
      bits = packFloatingPointToMPZ(out[k].fp, f.wE, f.wF, f.kind == Format::FPLIB, subnormals);
    } else {
      mpz_class value;
      // A fixed-point result is read as an integer already, with no scaling by the format's
      // fraction bits.
      mpfr_get_z(value.get_mpz_t(), out[k].fp, MPFR_RNDN);
      mpz_set(bits.get(), value.get_mpz_t());
    }
    results.bits.push_back(bits);
    results.flags.push_back(out[k].flag);
    results.spares.push_back(out[k].spare);
  }
  // The numbers the core put into out are released here together with the operands, after packing,
  // since the packing reads them.
  for (NumValue& v : out) NumValue::releaseMPFR(v.fp);
  for (mpfr_ptr v : owned) NumValue::releaseMPFR(v);
  return results;
}

// at throws std::out_of_range if the core returned no result.
Pattern FunctionCall::operator()(DecomposeMathFunc& core, const std::vector<Pattern>& operands) const {
  return results(core, operands).bits.at(0);
}

// count is the number of random values only; the special values come in addition, ahead of them.
// Random bits are reinterpreted, so NaNs, infinities and subnormals can occur among them too.
std::vector<float> someFloats(std::size_t count, unsigned seed) {
  std::vector<float> out;
  for (const Pattern& p : allSpecialPatterns(8, 23)) out.push_back(floatOf(p));
  std::mt19937 random(seed);
  for (std::size_t n = 0; n < count; ++n) out.push_back(floatOf(static_cast<std::uint32_t>(random())));
  return out;
}

std::vector<double> someDoubles(std::size_t count, unsigned seed) {
  std::vector<double> out;
  for (const Pattern& p : allSpecialPatterns(11, 52)) out.push_back(doubleOf(p));
  // The 64-bit engine fills a whole double with one draw.
  std::mt19937_64 random(seed);
  for (std::size_t n = 0; n < count; ++n) out.push_back(doubleOf(static_cast<std::uint64_t>(random())));
  return out;
}

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name instead of
// its raw bytes.
void PrintTo(const SpecialRow& r, std::ostream* os) { *os << r.name; }

// Checks twice: first the evaluator's output bits against the row, where a different NaN payload
// fails, then the same operands through the harness.
void checkSpecialRow(const SpecialRow& r) {
  mqx::testing::HarnessOptions options = r.options;
  if (options.comparisons.empty()) options.comparisons = {mqx::testing::Comparison::Exact()};
  std::vector<Format> outputs{r.output};
  outputs.insert(outputs.end(), r.furtherOutputs.begin(), r.furtherOutputs.end());
  std::vector<Pattern> expected{r.expected};
  expected.insert(expected.end(), r.furtherExpected.begin(), r.furtherExpected.end());
  // The fatal assertion leaves the function on a mismatch, which keeps expected[k] below within
  // bounds.
  ASSERT_EQ(outputs.size(), expected.size()) << r.name;
  mqx::testing::CoreHarness harness(r.core, r.inputs, outputs, options);
  mqx::Evaluator& ev = harness.evaluator();
  for (std::size_t i = 0; i < r.operands.size(); ++i) ev.setInput(static_cast<int>(i), r.operands[i].get());
  ev.evaluate();
  for (std::size_t k = 0; k < outputs.size(); ++k)
    EXPECT_EQ(bitsText(Pattern(ev.output(static_cast<int>(k))), outputs[k].width()),
              bitsText(expected[k], outputs[k].width()))
        << r.name << ", output " << k;
  const mqx::testing::HarnessReport report = harness.run({r.operands});
  EXPECT_TRUE(report.passed()) << r.name << ": " << report.describe();
}

mqx::testing::HarnessOptions coreOptions(bool correctRounding, bool subnormals) {
  mqx::testing::HarnessOptions options;
  options.comparisons = {correctRounding ? mqx::testing::Comparison::Exact() : mqx::testing::Comparison::Faithful()};
  options.subnormals = subnormals;
  options.subnormalOperands =
      subnormals ? mqx::testing::SubnormalOperands::AsValues : mqx::testing::SubnormalOperands::AsZeros;
  if (subnormals) options.optionValues = {{&floatOption::subnormals, 1}};
  return options;
}

SubnormalSupport subnormalSupport(bool subnormals) { return subnormals ? SUBNORM_ON : SUBNORM_OFF; }

// EXPECT_NE records a failure but does not return, so a null lookup result still reaches the
// caller.
device::Device* hardMultAddDevice() {
  device::Device* d = device::deviceFactory.GetDevice("Helvane 10", "", "fast", "auto");
  EXPECT_NE(d, nullptr);
  return d;
}

device::Device* deviceWithoutHardMultAdd() {
  device::Device* d = device::deviceFactory.GetDevice("Helvane IV", "", "fast", "auto");
  EXPECT_NE(d, nullptr);
  return d;
}

void PrintTo(const Sweep& s, std::ostream* os) { *os << s.name; }

mqx::testing::CoreHarness::UnitFactory builderUnit(std::vector<Format> operands, BuilderCall build) {
  // The formats and the builder are moved into the closure, so the factory stays usable after
  // builderUnit has returned.
  return [operands = std::move(operands), build = std::move(build)](CModel* model) -> CFuncUnit* {
    std::vector<vorsk::Signal*> signals;
    for (std::size_t i = 0; i < operands.size(); ++i) {
      auto* net = new CNet(model);
      net->SetWidth(operands[i].width());
      const std::string name = "x" + std::to_string(i);
      signals.push_back(new vorsk::Signal(model, net, model->newType(operands[i]), name, name));
    }
    build(signals);
    CMathFunc* unit = nullptr;
    // The loop keeps overwriting unit, so the last CMathFunc in the model's list wins. If the
    // builder made none, the factory returns null.
    for (CFuncUnit* u : model->GetFuncUnits())
      if (auto* m = dynamic_cast<CMathFunc*>(u)) unit = m;
    return unit;
  };
}

void checkSweep(const Sweep& s) {
  // The variant holds either kind of factory; the generic lambda is compiled for both and picks
  // the matching harness constructor.
  std::visit(
      [&s](const auto& factory) {
        // The vectors are generated only now, so a table of sweeps costs little until its test
        // runs.
        const Vectors vectors = s.vectors();
        mqx::testing::HarnessOptions options = s.options;
        options.allowedSkips = s.skipsPerVector * vectors.size();
        mqx::testing::CoreHarness harness(factory, s.inputs, s.outputs, options);
        const mqx::testing::HarnessReport report = harness.run(vectors);
        EXPECT_TRUE(report.passed()) << s.name << ": " << report.describe();
        EXPECT_EQ(report.checked, vectors.size());
        // The count is compared for equality, so skipping fewer results than declared fails as
        // well.
        EXPECT_EQ(report.skipped, s.skipsPerVector * vectors.size());
      },
      s.core);
}

void PrintTo(const GhdlRow& r, std::ostream* os) { *os << r.name; }

void checkGhdlRow(const GhdlRow& r, unsigned seed) {
  std::vector<Format> outputs{r.output};
  outputs.insert(outputs.end(), r.furtherOutputs.begin(), r.furtherOutputs.end());
  mqx::testing::CoreHarness harness(r.core, r.inputs, outputs, at300MHz(r.options));
  const mqx::testing::GhdlRun run = runHarnessInGhdl(harness, 300, seed);
  EXPECT_TRUE(run.passed()) << run.describe();
  EXPECT_EQ(run.errors, 0);
  // Without this, a run that compared nothing would pass with zero errors.
  EXPECT_GT(run.checked, 0);
}

// Wraps the row's own setFields instead of replacing it. The earlier callback runs first, so the
// three fields set here win over it.
mqx::testing::HarnessOptions at300MHz(mqx::testing::HarnessOptions options) {
  auto previous = options.setFields;
  options.setFields = [previous](CModelOptions& fields) {
    if (previous) previous(fields);
    fields.clockFrequencyMHz = 300.0;
    // The bench reads bit strings; one expected value per output line.
    fields.stimulusBase2 = true;
    fields.errors = {0.5f};
  };
  return options;
}

std::vector<mqx::testing::StimulusLine> harnessStimulus(mqx::testing::CoreHarness& harness, int randomCount,
                                                        unsigned seed, const std::string& caller,
                                                        std::vector<Format>& formats) {
  CModel& model = harness.model();
  // An exact comparison is enough, because 300 has an exact floating-point representation and
  // at300MHz assigns that same constant.
  if (model.GetOptions().clockFrequencyMHz != 300.0)
    throw std::invalid_argument(caller + ": the harness is to be made at 300 MHz (at300MHz)");
  // Earlier contents are discarded; afterwards formats[i] belongs to the i-th data input port.
  formats.clear();
  for (CFuncUnit::Port* port : model.GetInputDataPorts()) formats.push_back(port->getFormat());
  return mqx::testing::seededStimulus(model, randomCount, seed);
}

mqx::testing::GhdlRun runHarnessInGhdl(mqx::testing::CoreHarness& harness, int randomCount, unsigned seed) {
  std::vector<Format> formats;
  std::vector<mqx::testing::StimulusLine> lines =
      harnessStimulus(harness, randomCount, seed, "runHarnessInGhdl", formats);
  // Lines of the further special classes of each floating-point input, the
  // other inputs taking the further classes of theirs in turn.
  std::vector<std::vector<Pattern>> further;
  for (const Format& f : formats) {
    if (f.kind == Format::IEEE)
      further.push_back(furtherSpecialPatterns(f.wE, f.wF));
    else if (f.kind == Format::FPLIB)
      further.push_back(recodeToFPLib(furtherSpecialPatterns(f.wE, f.wF), f.wE, f.wF));
    else
      further.push_back(mqx::testing::specialPatterns(f));
  }
  std::size_t longest = 0;
  for (const auto& list : further) longest = std::max(longest, list.size());
  // The first input follows the row and the second the column, so two inputs meet in every pair:
  // two IEEE inputs with 42 patterns each add 1764 lines.
  for (std::size_t row = 0; row < longest; ++row)
    for (std::size_t column = 0; column < longest; ++column) {
      mqx::testing::StimulusLine line;
      for (std::size_t i = 0; i < further.size(); ++i) {
        const std::vector<Pattern>& list = further[i];
        // Inputs from the third on step along with the column, each shifted by one more place, so
        // they do not multiply the number of lines. The modulo lets shorter lists repeat and needs
        // every list to be non-empty.
        const std::size_t pick = i == 0 ? row : (column + i - 1);
        line.inputs.push_back(list[pick % list.size()]);
      }
      // The channel continues from the seeded lines already present and wraps after 255.
      line.channel = static_cast<int>(lines.size() % 256);
      lines.push_back(std::move(line));
      // With one input the column has no effect, so a single line per row avoids repeats.
      if (further.size() == 1) break;
    }
  return mqx::testing::runGhdl(harness.model(), lines);
}

// Two requests might read "(8,20,2)(9,18,1)"; an empty list gives an empty text.
std::string describe(const std::vector<TabGenParams>& requests) {
  std::string text;
  for (const TabGenParams& p : requests)
    text += "(" + std::to_string(p.inPrecision) + "," + std::to_string(p.outPrecision) + "," + std::to_string(p.degree) + ")";
  return text;
}

// Units that are not function cores, or whose core is not a table generator, fail a dynamic_cast
// and are passed over. Equal requests of different units are all kept, so the list also shows how
// often a table was asked for.
std::vector<TabGenParams> madeTableRequests(const CModel& model) {
  std::vector<TabGenParams> requests;
  for (const CFuncUnit* unit : model.GetFuncUnits())
    if (auto* math = dynamic_cast<const CMathFunc*>(unit))
      if (auto* table = dynamic_cast<const DMFxPTableGenerator*>(math->GetCore()))
        requests.insert(requests.end(), table->m_params.begin(), table->m_params.end());
  return requests;
}

} // namespace nomora_test
