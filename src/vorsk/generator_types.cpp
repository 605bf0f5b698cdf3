// Fixed-point formats of the generators and the formats of operation results.

#include "vorsk/generator_types.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "vorsk/vorskassert.h"

namespace vorsk {

namespace {

// Magnitudes of unsigned formats are exact up to a width of 100 bits; from 101 bits on, 2^width -
// 1 rounds up to 2^width.
constexpr mpfr_prec_t kMagnitudePrecision = 100;

// Integer bits of a format, the sign bit included.
int intBits(const FixedPoint* x) { return x->width() - x->fraction(); }

// Gives null when the allocation fails. Nothing here keeps the pointer, so the caller owns the new
// format.
FixedPoint* make(int width, int fraction, bool sign) { return new (std::nothrow) FixedPoint(width, fraction, sign); }

} // namespace

FixedPoint::FixedPoint(int width, int fraction, bool sign) : mSign(sign), mWidth(width), mFraction(fraction) {
  mpfr_init2(mMagnitude, kMagnitudePrecision);
  mpfr_init2(mMagnitudeLSB, kMagnitudePrecision);
  computeMagnitude();
  computeMagnitudeLSB();
}

FixedPoint::FixedPoint(FixedPoint* other) : FixedPoint(other->width(), other->fraction(), other->sign()) {}

// Builds fresh MPFR variables from the three parameters. A memberwise copy would share the digit
// storage, and both destructors would then clear it.
FixedPoint::FixedPoint(const FixedPoint& other) : FixedPoint(other.mWidth, other.mFraction, other.mSign) {}

FixedPoint& FixedPoint::operator=(const FixedPoint& other) {
  if (this != &other) {
    mSign = other.mSign;
    mWidth = other.mWidth;
    mFraction = other.mFraction;
    // Both sides were initialised with the same precision, so these copies are exact and need no
    // new initialisation.
    mpfr_set(mMagnitude, other.mMagnitude, MPFR_RNDN);
    mpfr_set(mMagnitudeLSB, other.mMagnitudeLSB, MPFR_RNDN);
  }
  return *this;
}

FixedPoint::~FixedPoint() {
  mpfr_clear(mMagnitude);
  mpfr_clear(mMagnitudeLSB);
}

// Largest absolute value of the format: 2^(width-1) for a signed one, reached at its most negative
// number, and 2^width - 1 for an unsigned one, both divided by 2^fraction. With width 8 and
// fraction 4 that is 128/16 = 8 signed and 255/16 = 15.9375 unsigned.
void FixedPoint::computeMagnitude() {
  if (mSign) {
    mpfr_set_ui_2exp(mMagnitude, 1, mWidth - 1, MPFR_RNDN);
  } else {
    mpfr_set_ui_2exp(mMagnitude, 1, mWidth, MPFR_RNDN);
    mpfr_sub_ui(mMagnitude, mMagnitude, 1, MPFR_RNDN);
  }
  if (!mpfr_zero_p(mMagnitude)) mpfr_div_2si(mMagnitude, mMagnitude, mFraction, MPFR_RNDN);
}

void FixedPoint::computeMagnitudeLSB() { mpfr_set_si_2exp(mMagnitudeLSB, 1, -static_cast<long>(mFraction), MPFR_RNDN); }

// The LSB weight depends on the fraction alone, so changing the sign or the width refreshes just
// the magnitude.
void FixedPoint::sign(bool sign) {
  mSign = sign;
  computeMagnitude();
}

void FixedPoint::width(int width) {
  if (width <= 0) {
    std::fputs("Error in FixedPoint while setting new width. Signal width should be positive!", stdout);
    std::fflush(stdout);
  }
  mWidth = width;
  computeMagnitude();
}

void FixedPoint::fraction(int fraction) {
  mFraction = fraction;
  computeMagnitude();
  computeMagnitudeLSB();
}

// The magnitudes are derived from these three fields and need no comparison.
bool FixedPoint::operator==(const FixedPoint& other) const {
  return mWidth == other.mWidth && mFraction == other.mFraction && mSign == other.mSign;
}

bool FixedPoint::identic(FixedPoint* a, FixedPoint* b) {
  return a->fraction() == b->fraction() && a->width() == b->width() && a->sign() == b->sign();
}

// The full product always fits: unsigned 4 bits times signed 4 bits reaches 15 * -8 = -120, within
// 8 signed bits.
FixedPoint* FixedPoint::mul(FixedPoint* a, FixedPoint* b) {
  return make(a->width() + b->width(), a->fraction() + b->fraction(), a->sign() || b->sign());
}

namespace {

// Integer bits, fraction bits and the growth bit of a two-operand sum: the
// growth bit is needed when exactly one operand is signed and the unsigned
// one has the most integer bits (or ties).
struct SumShape {
  int intBits;
  int fracBits;
  int growth;
};

SumShape sumShape(FixedPoint* a, FixedPoint* b) {
  const int ia = intBits(a), ib = intBits(b);
  SumShape s{std::max(ia, ib), std::max(a->fraction(), b->fraction()), 0};
  if (a->sign() != b->sign()) {
    // An unsigned operand spends no bit on a sign, so at equal integer bits it reaches twice as
    // far as the signed one. Unsigned 8 plus signed 8 can give 255 + 127 = 382, which needs 10
    // signed bits: 8, the growth bit and the usual carry bit.
    const int unsignedInt = a->sign() ? ib : ia;
    if (unsignedInt == s.intBits) s.growth = 1;
  }
  return s;
}

} // namespace

FixedPoint* FixedPoint::add(FixedPoint* a, FixedPoint* b) {
  const SumShape s = sumShape(a, b);
  return make(s.intBits + s.fracBits + s.growth + 1, s.fracBits, a->sign() || b->sign());
}

FixedPoint* FixedPoint::sub(FixedPoint* a, FixedPoint* b) {
  const SumShape s = sumShape(a, b);
  // Signed even for two unsigned operands, since 0 - 255 is negative; unsigned 8 minus unsigned 8
  // gives 9 signed bits.
  return make(s.intBits + s.fracBits + s.growth + 1, s.fracBits, true);
}

FixedPoint* FixedPoint::add(FixedPoint* a, FixedPoint* b, FixedPoint* c) {
  FixedPoint* operands[3] = {a, b, c};
  const bool anySigned = a->sign() || b->sign() || c->sign();
  int fracBits = std::max({a->fraction(), b->fraction(), c->fraction()});
  // Magnitude bits of each operand: its integer bits without the sign bit.
  // Without any signed operand the sum is unsigned and one bit is taken off
  // every operand alike, the result's width adding it back.
  int m[3];
  for (int i = 0; i < 3; ++i)
    m[i] = anySigned && !operands[i]->sign() ? intBits(operands[i]) : intBits(operands[i]) - 1;
  const int largest = std::max({m[0], m[1], m[2]});
  const int atLargest = (m[0] == largest) + (m[1] == largest) + (m[2] == largest);
  // One carry bit is enough when a single operand is the largest, because the other two together
  // add at most as much as it does. Otherwise two are needed: for three unsigned 8-bit integers
  // each m is 7, outBits is 9 and the width 10, which holds 765.
  const int outBits = atLargest == 1 ? largest + 1 : largest + 2;
  return make(fracBits + outBits + 1, fracBits, anySigned);
}

FixedPoint* FixedPoint::trunc(FixedPoint* x, TruncType type, int n) {
  switch (type) {
  case BIT:
    // Drops the n lowest bits and keeps the integer bits: width 16, fraction 10 and n = 4 give
    // width 12, fraction 6.
    return make(x->width() - n, x->fraction() - n, x->sign());
  case POS: {
    const int xInt = intBits(x);
    // Here n is the weight exponent of the lowest bit to keep, so it must lie below the integer
    // bits for at least one bit to remain.
    if (!(n < xInt))
      vorskAssertHandler("n < msb", internal::sourcePath(__FILE__), __LINE__, __PRETTY_FUNCTION__,
                         "Error in FixedPoint trunc. The absolute truncation postition is left of MSB");
    // A cut below the operand's own LSB adds no bits. With 6 integer bits and n = -4 above the
    // LSB, the result has width 10 and fraction 4.
    const int position = std::max(x->lsb(), n);
    return make(xInt - position, -position, x->sign());
  }
  }
  // Reached for a type that is neither BIT nor POS; the caller then gets null instead of a format.
  std::fputs("Error in fixed point polynomial evaluator, FixedPoint function, truncation method: trucation "
             "typebe one of POS or BIT!",
             stdout);
  std::fflush(stdout);
  return nullptr;
}

} // namespace vorsk
