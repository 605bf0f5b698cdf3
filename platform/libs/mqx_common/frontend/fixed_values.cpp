// Fixed-point values of the front ends: the smallest formats of constants
// and the rounding and saturating conversions into port values.

#include "mqx_common/fixed_values.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include <gmpxx.h>

#include "mqx_common/messages.h"
#include "simulation/port_values.h"

namespace {

// A finite double as m * 2^e with m odd (or zero).
struct Dyadic {
  // Exact integer: holds mantissas of up to 53 bits here, and grows beyond that when callers shift
  // it.
  mpz_class m;
  long e = 0;
};

// Splits the double with frexp, scales the mantissa to an integer and strips its trailing zero
// bits. For 6.0, frexp gives 0.75 and 3, so m is 3 * 2^51 with e = -50; dropping 51 zeros leaves m
// = 3, e = 1.
Dyadic dyadicOf(double value) {
  Dyadic out;
  // Zero has to leave here, because mpz_scan1 would find no set bit to count up to. NaN takes the
  // same exit and so becomes 0 * 2^0.
  if (value == 0.0 || std::isnan(value)) return out;
  int exponent = 0;
  const double mantissa = std::frexp(value, &exponent);
  // mantissa * 2^53 is an integer of at most 53 bits.
  out.m = static_cast<long>(std::ldexp(mantissa, 53));
  out.e = static_cast<long>(exponent) - 53;
  const mp_bitcnt_t zeros = mpz_scan1(out.m.get_mpz_t(), 0);
  // The bits shifted out are all zero, so the floor division is exact for negative m too.
  mpz_fdiv_q_2exp(out.m.get_mpz_t(), out.m.get_mpz_t(), zeros);
  out.e += static_cast<long>(zeros);
  return out;
}

void requireFinite(double value, const char* function) {
  // NaN passes this check; dyadicOf turns it into 0.
  if (!std::isinf(value)) return;
  std::ostringstream text;
  text << value;
  OSRLA_showErrorMessage("MQX_VALUE_NOT_FINITE", {{"function", function}, {"value", text.str()}});
}

// The bits a signed or unsigned integer needs.
long bitsFor(const mpz_class& v, bool isSigned) {
  // GMP reports one digit for 0, which the subtraction cancels; the outer max then still gives 0 a
  // width of 1.
  if (!isSigned) return std::max<long>(1, static_cast<long>(mpz_sizeinbase(v.get_mpz_t(), 2)) - (v == 0 ? 1 : 0));
  // Two's complement holds one more negative value than positive ones, so a negative v is measured
  // as -v - 1: -8 becomes 7, three bits plus the sign, 4 in all, while +8 needs 5.
  mpz_class magnitude = v < 0 ? mpz_class(-v - 1) : v;
  const long bits = magnitude == 0 ? 0 : static_cast<long>(mpz_sizeinbase(magnitude.get_mpz_t(), 2));
  return bits + 1;
}

// The common format of a list of values (NaN counting as 0).
void bestCommonType(const std::vector<double>& values, const char* function, int& width, int& fraction,
                    bool& isSigned) {
  // Two passes are needed, since no width can be measured before the common fraction and the sign
  // of the whole list are known. For {0.5, -3} the first pass gives fraction 1 and signed; the
  // second sees the integers 1 and -6, which need 2 and 4 bits, so the result is (4, 1, signed).
  std::vector<Dyadic> parts;
  parts.reserve(values.size());
  long f = 0;
  bool negative = false;
  for (double v : values) {
    requireFinite(v, function);
    parts.push_back(dyadicOf(v));
    // Whole numbers have e >= 0 and cannot pull f below its start of 0.
    if (parts.back().m != 0) f = std::max(f, -parts.back().e);
    if (parts.back().m < 0) negative = true;
  }
  long w = 1;
  for (const Dyadic& d : parts) {
    mpz_class v = d.m;
    // f is at least -e for every nonzero element, so the shift count is never negative and the
    // cast to an unsigned count holds.
    if (v != 0) mpz_mul_2exp(v.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(d.e + f));
    w = std::max(w, bitsFor(v, negative));
  }
  width = static_cast<int>(w);
  fraction = static_cast<int>(f);
  isSigned = negative;
}

// The bounds of a width-bit integer.
void rangeOf(int width, bool isSigned, mpz_class& low, mpz_class& high) {
  // Leaves before the shift below, whose count would be negative for a signed width of 0.
  if (width <= 0) {
    low = 0;
    high = 0;
    return;
  }
  mpz_class top = 1;
  // A signed width of 8 gives top = 128 and the range -128 to 127; unsigned, top = 256 and the
  // range is 0 to 255.
  mpz_mul_2exp(top.get_mpz_t(), top.get_mpz_t(), static_cast<mp_bitcnt_t>(isSigned ? width - 1 : width));
  low = isSigned ? mpz_class(-top) : mpz_class(0);
  high = top - 1;
}

// Changes the integer in place and reports whether it had to; a value equal to a bound is left
// alone and counts as not clamped.
bool clampInto(mpz_ptr value, int width, bool isSigned) {
  mpz_class low, high;
  rangeOf(width, isSigned, low, high);
  if (mpz_cmp(value, low.get_mpz_t()) < 0) {
    mpz_set(value, low.get_mpz_t());
    return true;
  }
  if (mpz_cmp(value, high.get_mpz_t()) > 0) {
    mpz_set(value, high.get_mpz_t());
    return true;
  }
  return false;
}

} // namespace

void determineBestDataType(double value, int& width, int& fraction, bool& isSigned) {
  bestCommonType({value}, "determineBestDataType", width, fraction, isSigned);
}

void determineBestDataTypeForArray(const double* values, std::size_t count, int& width, int& fraction, bool& isSigned) {
  // A null pointer gives an empty list whatever the count says.
  std::vector<double> all(values, values + (values ? count : 0));
  bestCommonType(all, "determineBestDataTypeForArray", width, fraction, isSigned);
}

void determineBestDataTypeForVectorComplex(const double* real, const double* imag, std::size_t count, int& width,
                                           int& fraction, bool& isSigned) {
  std::vector<double> all;
  if (real) all.insert(all.end(), real, real + count);
  if (imag) all.insert(all.end(), imag, imag + count);
  bestCommonType(all, "determineBestDataTypeForVectorComplex", width, fraction, isSigned);
}

bool roundSatWideTypedFormat(simulation::WideTypedFormat& value, int width, bool isSigned) {
  // Only the integer is looked at; no fraction is passed in, so the caller must have scaled the
  // value already.
  const bool clamped = clampInto(value.m_value, width, isSigned);
  value.setSimPortType(simulation::SPT_FIXED);
  return clamped;
}

bool roundSatDoubleToWideTypedFormat(simulation::WideTypedFormat& value, double d, int width, int fraction,
                                     bool isSigned) {
  // Set before the early returns, so that NaN and infinity also leave a fixed-point value behind.
  value.setSimPortType(simulation::SPT_FIXED);
  if (std::isnan(d)) {
    mpz_set_ui(value.m_value, 0);
    return false;
  }
  if (std::isinf(d)) {
    mpz_class low, high;
    rangeOf(width, isSigned, low, high);
    mpz_set(value.m_value, (d > 0 ? high : low).get_mpz_t());
    return true;
  }
  // d * 2^fraction exactly, then to the nearest integer, ties away from 0.
  const Dyadic x = dyadicOf(d);
  // d * 2^fraction equals x.m * 2^shift; a negative shift means that bits below the binary point
  // remain to be rounded.
  const long shift = x.e + fraction;
  mpz_class rounded = x.m;
  if (shift >= 0) {
    mpz_mul_2exp(rounded.get_mpz_t(), rounded.get_mpz_t(), static_cast<mp_bitcnt_t>(shift));
  } else {
    // |x| / 2^-shift + 1/2, floored, with the sign put back.
    mpz_class magnitude = abs(x.m);
    // At least 1 in this branch, so s - 1 is a valid shift count. For d = -2.5 and fraction 0, x.m
    // is -5 and s is 1: (5 + 1) >> 1 = 3, and the sign makes it -3.
    const mp_bitcnt_t s = static_cast<mp_bitcnt_t>(-shift);
    mpz_class half = 1;
    mpz_mul_2exp(half.get_mpz_t(), half.get_mpz_t(), s - 1);
    magnitude += half;
    mpz_fdiv_q_2exp(magnitude.get_mpz_t(), magnitude.get_mpz_t(), s);
    rounded = x.m < 0 ? mpz_class(-magnitude) : magnitude;
  }
  mpz_set(value.m_value, rounded.get_mpz_t());
  // Clamping comes after rounding because rounding can step over the bound: 127.5 in 8 signed bits
  // at fraction 0 rounds to 128 and is then clamped to 127.
  return clampInto(value.m_value, width, isSigned);
}
