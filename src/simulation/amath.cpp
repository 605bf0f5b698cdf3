/*
 * Backs the inline integer helpers of the simulation library with the parts that need tables, GMP
 * or MPFR. The inline mask and shift helpers index the mask table by bit width, and when a width
 * or carry-in is out of range they call the report functions here, which pass a condition text to
 * the assertion handler. The GMP functions write into a result the caller has initialised, while
 * fpToFxP allocates its result and releaseFxPValue takes it back. AMTest runs the add, subtract
 * and wrap helpers over two fixed tables.
 */
#include "simulation/amath.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "simulation/amath_mpfr.h"
#include "simulation/simulation_messages.h"

namespace simulation {

namespace {
constexpr const char* kSource = "src/simulation/amath";

// The shift is done on an unsigned value, so bit(63) yields the sign-bit pattern without a signed
// overflow.
constexpr SINT bit(int i) { return static_cast<SINT>(std::uint64_t{1} << i); }
// Width 64 is a case of its own because shifting a 64-bit value by 64 is undefined. Below that,
// lowMask(3) is 8 - 1 = 7.
constexpr SINT lowMask(int i) { return i >= 64 ? -1 : static_cast<SINT>((std::uint64_t{1} << i) - 1); }
} // namespace

const SINT s_pow2[64] = {
    bit(0),  bit(1),  bit(2),  bit(3),  bit(4),  bit(5),  bit(6),  bit(7),  bit(8),  bit(9),  bit(10),
    bit(11), bit(12), bit(13), bit(14), bit(15), bit(16), bit(17), bit(18), bit(19), bit(20), bit(21),
    bit(22), bit(23), bit(24), bit(25), bit(26), bit(27), bit(28), bit(29), bit(30), bit(31), bit(32),
    bit(33), bit(34), bit(35), bit(36), bit(37), bit(38), bit(39), bit(40), bit(41), bit(42), bit(43),
    bit(44), bit(45), bit(46), bit(47), bit(48), bit(49), bit(50), bit(51), bit(52), bit(53), bit(54),
    bit(55), bit(56), bit(57), bit(58), bit(59), bit(60), bit(61), bit(62), bit(63)};

const SINT s_pow2mask[65] = {
    lowMask(0),  lowMask(1),  lowMask(2),  lowMask(3),  lowMask(4),  lowMask(5),  lowMask(6),
    lowMask(7),  lowMask(8),  lowMask(9),  lowMask(10), lowMask(11), lowMask(12), lowMask(13),
    lowMask(14), lowMask(15), lowMask(16), lowMask(17), lowMask(18), lowMask(19), lowMask(20),
    lowMask(21), lowMask(22), lowMask(23), lowMask(24), lowMask(25), lowMask(26), lowMask(27),
    lowMask(28), lowMask(29), lowMask(30), lowMask(31), lowMask(32), lowMask(33), lowMask(34),
    lowMask(35), lowMask(36), lowMask(37), lowMask(38), lowMask(39), lowMask(40), lowMask(41),
    lowMask(42), lowMask(43), lowMask(44), lowMask(45), lowMask(46), lowMask(47), lowMask(48),
    lowMask(49), lowMask(50), lowMask(51), lowMask(52), lowMask(53), lowMask(54), lowMask(55),
    lowMask(56), lowMask(57), lowMask(58), lowMask(59), lowMask(60), lowMask(61), lowMask(62),
    lowMask(63), lowMask(64)};

namespace detail {
// The function name and line come from the calling helper, so the report points at the place that
// found the bad width, not at this function.
void reportWidthAbove64(const char* function, unsigned line) {
  simulationAssertHandler("width <= 64", kSource, line, function, nullptr);
}
void reportMaskWidthAbove64(const char* function, unsigned line) {
  simulationAssertHandler("width <= 64", kSource, line, function,
                          "Bit-width is greater than 64 in SINT unsigned mask. This would result in "
                          "an error in simulation.");
}
void reportCarryWidth(const char* function, unsigned line) {
  simulationAssertHandler("width == 64", kSource, line, function, nullptr);
}
void reportCarryIn(const char* function, unsigned line) {
  simulationAssertHandler("abs(c) < (SINT(1) << 31)", kSource, line, function, nullptr);
}
} // namespace detail

// Clearing first leaves the new bit as the only one set; mpz_setbit enlarges the number as needed.
void pow2(mpz_ptr out, unsigned n) {
  mpz_set_ui(out, 0);
  mpz_setbit(out, n);
}

// GMP stores sign and magnitude, so the two's-complement width has to be derived from |v|. For
// -128, |v| has n = 8 bits and its lowest set bit is bit 7, so it is a power of two and the result
// is 7 + 1 = 8. For -129 the lowest set bit is bit 0, so the result is 8 + 1 = 9. For -1, n is 1
// and the n > 1 test keeps one magnitude bit, giving 2.
unsigned bitsForValueMPZ(mpz_srcptr v) {
  const unsigned n = static_cast<unsigned>(mpz_sizeinbase(v, 2)); // 1 for 0
  if (mpz_sgn(v) >= 0)
    return n;
  // v < 0: bits of |v| - 1 (0 counting as one bit), plus the sign bit. |v| - 1
  // has one bit fewer than |v| exactly when |v| is a power of two above 1.
  const bool powerOfTwo = mpz_scan1(v, 0) == n - 1;
  const unsigned magnitudeBits = (powerOfTwo && n > 1) ? n - 1 : n;
  return magnitudeBits + 1;
}

SINT AMInitVal(double d) {
  // 2^63 is exactly representable; the range is [-2^63, 2^63).
  constexpr double limit = 9223372036854775808.0;
  // Comparisons with NaN are false, so the negated test catches NaN along with out-of-range
  // values. Casting either to an integer would be undefined.
  if (!(d >= -limit && d < limit))
    return std::numeric_limits<SINT>::min();
  return static_cast<SINT>(d);
}

// The right shift rounds toward minus infinity, as an arithmetic shift does: -3 shifted by 1 gives
// -2, not -1. A shift of 0 takes the multiplying branch and copies the input.
void AMShift_mpz(mpz_ptr out, mpz_srcptr in, int shift) {
  if (shift > 0)
    mpz_fdiv_q_2exp(out, in, static_cast<mp_bitcnt_t>(shift));
  else
    mpz_mul_2exp(out, in, static_cast<mp_bitcnt_t>(-static_cast<long>(shift)));
}

namespace {
// For (12, 18) the pairs are (18, 12), (12, 6) and (6, 0), so the result is 6. The loop stops on a
// zero divisor, so two zeros give 0. The sign of the result follows the last non-zero divisor and
// can be negative.
template <class T> T euclid(T a, T b) {
  T r = a > b ? a : b;
  T c = a > b ? b : a;
  while (c != 0) {
    // Any value divided by -1 leaves no remainder; computing it could trap
    // for the most negative value.
    const T rem = (c == -1) ? T(0) : static_cast<T>(r % c);
    r = c;
    c = rem;
  }
  return r;
}
} // namespace

int hcf(int a, int b) { return euclid<int>(a, b); }
SINT hcf(SINT a, SINT b) { return euclid<SINT>(a, b); }

// For f = -0.25 and tolerance 0.01, the whole part is -1 and x is 0.75. The search steps through
// 0/1, 1/1, 1/2, 2/2, 2/3, 3/3 and stops at 3/4. Adding the whole part back gives 3 + (-1) * 4 =
// -1, so the result is -1/4. The outputs are set to 0/1 up front, so each early return leaves a
// valid fraction.
void rational(double f, int* num, int* den, double tolerance) {
  *num = 0;
  *den = 1;
  if (!std::isfinite(f)) {
    simulationAssertHandler("finite(f)", kSource, __LINE__, __PRETTY_FUNCTION__,
                            "Attempt to find the rational form of a non-finite number.");
    return;
  }
  if (!SIM_CHECK_MSG(tolerance > 0, kSource,
                     "Attempt to find the rational form with a tolerance that is not positive."))
    return;
  constexpr double intMin = static_cast<double>(std::numeric_limits<int>::min());
  constexpr double intMax = static_cast<double>(std::numeric_limits<int>::max());
  // Rounding down rather than toward zero keeps x at 0 or above for negative f too, so the search
  // never needs a negative numerator.
  const double whole = std::floor(f);
  if (!SIM_CHECK_MSG(whole >= intMin && whole <= intMax, kSource,
                     "Attempt to find the rational form of a number outside the int range."))
    return;
  const int i = static_cast<int>(whole);
  const double x = f - whole;
  // The stepping search, with the numerator and denominator kept in 64 bits
  // so that leaving the int range is detected instead of wrapping.
  long long n = 0;
  long long d = 1;
  const long long limit = std::numeric_limits<int>::max();
  while (std::fabs(static_cast<double>(n) / static_cast<double>(d) - x) > tolerance) {
    if (static_cast<double>(n) / static_cast<double>(d) - x > 0)
      ++d;
    else
      ++n;
    if (n > limit || d > limit) {
      SIM_REPORT(kSource, "Rational form does not fit an int within the tolerance.");
      return;
    }
  }
  // Both factors stay within the int range in magnitude, so the product and sum fit in 64 bits and
  // the range test below sees the exact value.
  const long long total = n + static_cast<long long>(i) * d;
  if (total > limit || total < std::numeric_limits<int>::min()) {
    SIM_REPORT(kSource, "Rational form does not fit an int within the tolerance.");
    return;
  }
  *num = static_cast<int>(total);
  *den = static_cast<int>(d);
}

// The size test looks at the magnitude alone. Negating in unsigned arithmetic lets -2^63 through
// without a signed overflow.
SINT mpzToSINT(mpz_srcptr v) {
  if (mpz_sizeinbase(v, 2) > 64)
    return 0;
  const std::uint64_t magnitude = static_cast<std::uint64_t>(mpz_getlimbn(v, 0));
  return static_cast<SINT>(mpz_sgn(v) < 0 ? std::uint64_t{0} - magnitude : magnitude);
}

void sintToMPZ(mpz_ptr out, SINT v) { mpz_set_si(out, v); }

namespace {
struct WrapCase {
  char op; // '+', '-' or 'w' (wrap a to the width)
  SINT a, b;
  int width;
  SINT expected;
};
// Operands are taken as sign-extended values, so the expected carry depends on how they are
// written: at width 8, 255 + 1 carries out, while -1 + 1 gives the same result with carry 0.
struct CarryCase {
  char op; // '+' or '-'
  SINT a, b, c;
  int width;
  SINT expected, expectedCarry;
};

constexpr SINT kMin64 = std::numeric_limits<SINT>::min();
constexpr SINT kMax64 = std::numeric_limits<SINT>::max();

const WrapCase kWrapCases[10] = {
    {'+', 127, 1, 8, -128},       {'-', -128, 1, 8, 127},         {'+', 3, 4, 3, -1},
    {'-', 0, 1, 1, -1},           {'+', kMax64, 1, 64, kMin64},   {'-', kMin64, 1, 64, kMax64},
    {'+', 32767, 32767, 16, -2},  {'w', 255, 0, 8, -1},           {'w', 256, 0, 8, 0},
    {'w', -129, 0, 8, 127}};

const CarryCase kCarryCases[13] = {
    {'+', 255, 1, 0, 8, 0, 1},
    {'+', -1, 1, 0, 8, 0, 0},
    {'-', 0, 1, 0, 8, -1, 1},
    {'+', 100, 27, 1, 8, -128, 0},
    {'+', 254, 0, 1, 8, -1, 0},
    {'-', 5, 3, 1, 8, 1, 0},
    {'-', 5, 5, 1, 8, -1, 1},
    {'+', 0xffffffffLL, 1, 0, 64, 0x100000000LL, 0},
    {'+', -1, 1, 0, 64, 0, 0},
    {'+', kMax64, 0, 1, 64, kMin64, 0},
    {'-', 0, 1, 0, 64, -1, 1},
    {'-', kMin64, 0, 1, 64, kMax64, 1},
    {'+', kMin64, kMin64, 0, 64, 0, 1}};
} // namespace

// The loop bounds repeat the sizes of the two case tables, so a new case needs both changed
// together.
int AMTest() {
  for (int i = 0; i < 10; ++i) {
    const WrapCase& t = kWrapCases[i];
    SINT r = 0;
    switch (t.op) {
    case '+': r = AMAdd(t.a, t.b, t.width); break;
    case '-': r = AMSub(t.a, t.b, t.width); break;
    default: r = detail::wrapTo(t.a, t.width); break;
    }
    if (r != t.expected)
      std::printf("Failed test2 %d with result %lld (%lld)\n", i, static_cast<long long>(r),
                  static_cast<long long>(t.expected));
  }
  for (int i = 0; i < 13; ++i) {
    const CarryCase& t = kCarryCases[i];
    SINT carry = 0;
    SINT r = 0;
    if (t.op == '+')
      r = AMAdd(t.a, t.b, t.c, t.width, &carry);
    else if (t.op == '-')
      r = AMSub(t.a, t.b, t.c, t.width, &carry);
    else
      SIM_UNREACHABLE(kSource);
    if (r != t.expected)
      std::printf("Failed test3 %d with result %lld (%lld)\n", i, static_cast<long long>(r),
                  static_cast<long long>(t.expected));
    if (carry != t.expectedCarry)
      std::printf("Failed test3 %d with carry %lld (%lld)\n", i, static_cast<long long>(carry),
                  static_cast<long long>(t.expectedCarry));
  }
  std::fflush(stdout);
  return 1;
}

// With width 8, 4 fraction bits and a sign, the range runs from -8 to 8 - 1/16 = 7.9375. An x of
// 2.53 has exponent 2, so it keeps 4 + 2 = 6 significant bits and becomes 40/16 = 2.5 when
// rounding to nearest.
mpfr_ptr fpToFxP(mpfr_srcptr x, int width, int fracBits, int isSigned, mpfr_rnd_t rnd) {
  const int s = isSigned ? 1 : 0;
  // A signed one-bit type still needs one bit of precision for -2^-f.
  const mpfr_prec_t precision = width - s >= 1 ? width - s : 1;
  mpfr_ptr result = new __mpfr_struct;
  mpfr_init2(result, precision);
  mpfr_set_zero(result, 1);
  if (mpfr_nan_p(x) || mpfr_zero_p(x))
    return result;
  // An MPFR exponent e means 2^(e-1) <= |x| < 2^e, so this test holds exactly when |x| <
  // 2^-fracBits. Infinity is excluded first because its exponent has no meaning; NaN and zero have
  // already returned.
  if (!mpfr_inf_p(x) && mpfr_get_exp(x) < 1 - static_cast<mpfr_exp_t>(fracBits))
    return result;

  // The range limits, exact at width + 1 bits.
  const mpfr_prec_t limitPrecision = width + 1 >= 2 ? width + 1 : 2;
  mpfr_t lo, hi;
  mpfr_init2(lo, limitPrecision);
  mpfr_init2(hi, limitPrecision);
  const long topExp = static_cast<long>(width) - fracBits - s; // max = 2^topExp - 2^-f
  mpfr_set_ui_2exp(hi, 1, topExp, MPFR_RNDN);
  mpfr_t ulp;
  mpfr_init2(ulp, 2);
  mpfr_set_ui_2exp(ulp, 1, -static_cast<long>(fracBits), MPFR_RNDN);
  mpfr_sub(hi, hi, ulp, MPFR_RNDN);
  if (s) {
    mpfr_set_ui_2exp(lo, 1, topExp, MPFR_RNDN);
    mpfr_neg(lo, lo, MPFR_RNDN);
  } else {
    mpfr_set_zero(lo, 1);
  }

  // Infinities are ordered by these comparisons like other values, so they saturate here and the
  // exponent is read only for finite x.
  if (mpfr_greater_p(x, hi)) {
    mpfr_set(result, hi, MPFR_RNDN);
  } else if (mpfr_less_p(x, lo)) {
    mpfr_set(result, lo, MPFR_RNDN);
  } else {
    // Round to the significant bits above 2^-f, so the value lands on the
    // fixed-point grid. |x| >= 2^-f here, so there is at least one such bit.
    const mpfr_prec_t bits = static_cast<mpfr_prec_t>(fracBits + mpfr_get_exp(x));
    mpfr_t t;
    mpfr_init2(t, bits >= 1 ? bits : 1);
    // This is the one place where rnd applies. A value inside the range needs no more bits than
    // the result holds, so the copy that follows does not round a second time.
    mpfr_set(t, x, rnd);
    mpfr_set(result, t, MPFR_RNDN);
    mpfr_clear(t);
  }
  mpfr_clear(ulp);
  mpfr_clear(hi);
  mpfr_clear(lo);
  return result;
}

void releaseFxPValue(mpfr_ptr value) {
  // Null is accepted and ignored. The limbs must be cleared before the struct is deleted, because
  // the struct holds the pointer to them.
  if (!value)
    return;
  mpfr_clear(value);
  delete value;
}

} // namespace simulation
