// NumTypeSpec: construction, queries, mutators and type arithmetic.

#include "vorsk/types.h"

#include <algorithm>
#include <climits>

#include "vorsk/vorskassert.h"

namespace vorsk {

namespace {

// Widths are computed in long long and pass this range test before being narrowed to int, so an
// oversized result is caught instead of wrapping.
bool fitsInt(long long v) { return v >= INT_MIN && v <= INT_MAX; }

} // namespace

NumTypeSpec::NumTypeSpec(ValueRefBase<const Value> value, Context* ctx) { setToValue(value, ctx); }

NumTypeSpec NumTypeSpec::fixed(bool isSigned, int intBits, int fracBits) {
  return NumTypeSpec(isSigned ? SFIXED : UFIXED, intBits, fracBits);
}

NumTypeSpec NumTypeSpec::ufixed(int intBits, int fracBits) { return NumTypeSpec(UFIXED, intBits, fracBits); }

NumTypeSpec NumTypeSpec::sfixed(int intBits, int fracBits) { return NumTypeSpec(SFIXED, intBits, fracBits); }

NumTypeSpec NumTypeSpec::sfloatIEEE(int significandWidth, int exponentWidth) {
  return NumTypeSpec(SFLOAT_IEEE, significandWidth, exponentWidth);
}

NumTypeSpec NumTypeSpec::sfloatFPLib(int significandWidth, int exponentWidth) {
  return NumTypeSpec(SFLOAT_FPLIB, significandWidth, exponentWidth);
}

NumTypeSpec NumTypeSpec::sfloatAny(int significandWidth, int exponentWidth) {
  return sfloatIEEE(significandWidth, exponentWidth);
}

// With widths 23 and 8 this gives 32 for the IEEE-style classes and 34 for FPLib; fixed and
// invalid specs give 0.
int NumTypeSpec::floatBits() const {
  switch (mTypeClass) {
  case SFLOAT_FPLIB:
    return mIntOrSignificandBits + mFracOrExponentBits + 3;
  case SFLOAT_ANY:
  case SFLOAT_IEEE:
    return mIntOrSignificandBits + mFracOrExponentBits + 1;
  default:
    return 0;
  }
}

bool NumTypeSpec::canbeHardFloatSingle() const {
  return (mTypeClass == SFLOAT_ANY || mTypeClass == SFLOAT_IEEE) && mFracOrExponentBits == 8 &&
         mIntOrSignificandBits == 23;
}

// The valid() test makes two invalid specs unequal here, whereas operator== compares the fields
// and finds two default specs equal.
bool NumTypeSpec::scalarEquals(const NumTypeSpec& other) const {
  return valid() && mTypeClass == other.mTypeClass && mIntOrSignificandBits == other.mIntOrSignificandBits &&
         mFracOrExponentBits == other.mFracOrExponentBits;
}

int NumTypeSpec::vectorLength(std::size_t i) const {
  if (!valid()) return 0;
  return i < mVectors.size() ? mVectors[i] : 1;
}

// Layers are stored innermost first, so the index is mirrored: for {4, 2}, vectorLength(0) is 4
// and vectorLengthRev(0) is 2.
int NumTypeSpec::vectorLengthRev(std::size_t i) const {
  if (!valid()) return 0;
  if (i >= mVectors.size()) return 1;
  return mVectors[mVectors.size() - 1 - i];
}

void NumTypeSpec::setToFixed(bool isSigned, int intBits, int fracBits) {
  mTypeClass = isSigned ? SFIXED : UFIXED;
  mIntOrSignificandBits = intBits;
  mFracOrExponentBits = fracBits;
}

void NumTypeSpec::setToFloat(int significandWidth, int exponentWidth) {
  mTypeClass = SFLOAT_IEEE;
  mIntOrSignificandBits = significandWidth;
  mFracOrExponentBits = exponentWidth;
}

void NumTypeSpec::setToFloat(TypeClass c, int significandWidth, int exponentWidth) {
  if (c != SFLOAT_IEEE && c != SFLOAT_FPLIB) VORSK_UNREACHABLE("Code should be unreachable");
  mTypeClass = c;
  mIntOrSignificandBits = significandWidth;
  mFracOrExponentBits = exponentWidth;
}

void NumTypeSpec::setIntBits(int intBits) {
  if (isFixed())
    mIntOrSignificandBits = intBits;
  else
    invalidate();
}

void NumTypeSpec::setFracBits(int fracBits) {
  if (isFixed())
    mFracOrExponentBits = fracBits;
  else
    invalidate();
}

void NumTypeSpec::setFixedBits(int intBits, int fracBits) {
  if (isFixed()) {
    mIntOrSignificandBits = intBits;
    mFracOrExponentBits = fracBits;
  } else {
    invalidate();
  }
}

// Only the class changes and both widths stay, so a ufixed(8, 0) becomes sfixed(8, 0), whose
// integer bits now include the sign. An invalid spec is left as it is.
void NumTypeSpec::setSigned(bool isSigned) {
  if (isFixed())
    mTypeClass = isSigned ? SFIXED : UFIXED;
  else if (isFloat() && !isSigned)
    invalidate();
}

void NumTypeSpec::setComplex(bool isComplex) {
  if (valid()) mComplex = isComplex;
}

// Every field is reset, decorations included, so the spec then equals a default-constructed one
// under operator==.
void NumTypeSpec::invalidate() {
  mTypeClass = INVALID;
  mIntOrSignificandBits = 0;
  mFracOrExponentBits = 0;
  mComplex = false;
  mVectors.clear();
}

void NumTypeSpec::requireFixed() {
  if (!isFixed()) invalidate();
}

void NumTypeSpec::requireFloat() {
  if (!isFloat()) invalidate();
}

void NumTypeSpec::requireReal() {
  if (mComplex) invalidate();
}

void NumTypeSpec::requireComplex() {
  if (!mComplex) invalidate();
}

void NumTypeSpec::requireScalar() {
  if (!mVectors.empty()) invalidate();
}

// The checks can run in sequence because an invalidated spec stays invalid through the later ones.
// Signedness is not tested: sfixed(1, 0) passes as well as ufixed(1, 0).
void NumTypeSpec::requireBool(bool anyWidth) {
  requireFixed();
  requireReal();
  if (!anyWidth && (mIntOrSignificandBits != 1 || mFracOrExponentBits != 0)) invalidate();
}

void NumTypeSpec::addVector(int len) {
  VORSK_ASSERT(len > 0);
  mVectors.push_back(len);
}

// Lengths are always positive when added through addVector, so a returned 0 tells the caller that
// there was no layer and the spec is now invalid.
int NumTypeSpec::removeVector() {
  if (mVectors.empty()) {
    invalidate();
    return 0;
  }
  int len = mVectors.back();
  mVectors.pop_back();
  return len;
}

void NumTypeSpec::setVectors(const NumTypeSpec& other) {
  if (!valid()) return;
  if (!other.valid()) {
    invalidate();
    return;
  }
  mVectors = other.mVectors;
}

void NumTypeSpec::mergeVectors(const NumTypeSpec& other) {
  if (!valid()) return;
  if (!other.valid()) {
    invalidate();
    return;
  }
  // Only the layers both specs have are compared: {4} with {4, 2} gives {4, 2}, {4} with {2}
  // invalidates, and a spec without layers takes on the other's shape.
  std::size_t n = std::min(mVectors.size(), other.mVectors.size());
  if (!std::equal(mVectors.begin(), mVectors.begin() + static_cast<std::ptrdiff_t>(n), other.mVectors.begin())) {
    invalidate();
    return;
  }
  if (other.mVectors.size() > mVectors.size()) mVectors = other.mVectors;
}

void NumTypeSpec::mergeDecors(const NumTypeSpec& other) {
  mergeVectors(other);
  // mergeVectors may just have invalidated this spec, and an invalid one must not pick up the
  // complex flag.
  if (valid()) mComplex = mComplex || other.mComplex;
}

NumTypeSpec NumTypeSpec::typeOp(const NumTypeSpec& a, const NumTypeSpec& b, TypeOp op) {
  // The result starts out invalid and is given a type only where the operands combine, so each
  // unsupported pairing falls through to the end as invalid.
  NumTypeSpec result;
  if (a.isFixed() && b.isFixed()) {
    // Widened before the arithmetic, since the sum of two int widths could overflow int.
    const long long ia = a.mIntOrSignificandBits, ib = b.mIntOrSignificandBits;
    const long long fa = a.mFracOrExponentBits, fb = b.mFracOrExponentBits;
    const bool sa = a.mTypeClass == SFIXED, sb = b.mTypeClass == SFIXED;
    long long intBits = 0, fracBits = 0;
    bool isSigned = sa || sb;
    switch (op) {
    case OP_WIDEST:
    case OP_ADD:
      // For ufixed(8, 0) and sfixed(8, 0), OP_WIDEST gives sfixed(9, 0) and OP_ADD gives
      // sfixed(10, 0). With sfixed(9, 0) as the signed operand, OP_WIDEST needs no extra bit and
      // stays at 9.
      intBits = std::max(ia, ib);
      // Once a sign bit is added, the unsigned range needs one more bit
      // unless the signed operand already has more integer bits.
      if (sa != sb && (sa ? ib >= ia : ia >= ib)) ++intBits;
      if (op == OP_ADD) ++intBits; // the carry
      fracBits = std::max(fa, fb);
      break;
    // Unlike the other operations, the result is signed only if both operands are, and mixed signs
    // add no bit.
    case OP_LOGICAL:
      intBits = std::max(ia, ib);
      fracBits = std::max(fa, fb);
      isSigned = sa && sb;
      break;
    // Widths simply add up: sfixed(1, 15) times sfixed(1, 15) gives sfixed(2, 30).
    case OP_MULT:
      intBits = ia + ib;
      fracBits = fa + fb;
      break;
    default:
      VORSK_ASSERT(0 && "Unsupported op in NumTypeSpec::typeOp()");
    }
    // Widths beyond the 32-bit range describe no type.
    if (fitsInt(intBits) && fitsInt(fracBits))
      result.setToFixed(isSigned, static_cast<int>(intBits), static_cast<int>(fracBits));
  } else if (a.isFloat() && b.isFloat()) {
    // Floats combine only within one settled encoding; a mixture of
    // encodings has no common type.
    if (a.mTypeClass == b.mTypeClass && a.mTypeClass != SFLOAT_ANY)
      result.setToFloat(a.mTypeClass, std::max(a.mIntOrSignificandBits, b.mIntOrSignificandBits),
                        std::max(a.mFracOrExponentBits, b.mFracOrExponentBits));
  }
  // The result has no layers yet, so the first merge copies those of a and the second checks them
  // against b. An invalid result passes through both unchanged.
  result.mergeDecors(a);
  result.mergeDecors(b);
  return result;
}

NumTypeSpec NumTypeSpec::multiplyByConstant(mpfr_srcptr c, int bits, bool bitsAreFraction) const {
  NumTypeSpec result;
  if (!valid() || !mpfr_number_p(c)) return result;
  // Zero has no meaningful MPFR exponent, so it must be handled before mpfr_get_exp. The result is
  // ufixed(1, 0) whatever bits says.
  if (mpfr_zero_p(c)) {
    result.setToFixed(false, 1, 0);
  } else {
    const bool negative = mpfr_sgn(c) < 0;
    // c = m * 2^e with 1/2 <= |m| < 1: e is the number of integer bits of |c|.
    const long long e = mpfr_get_exp(c);
    // A float operand contributes no integer bits. For ufixed(8, 0) times -3, e is 2 and the sign
    // adds one, giving 11 integer bits.
    const long long intBits = (isFixed() ? mIntOrSignificandBits : 0) + e + (negative ? 1 : 0);
    // Continuing with 11 integer bits, bits = 16 as a total leaves 5 fraction bits, while bits = 4
    // as a fraction gives a width of 15.
    long long width = bitsAreFraction ? bits + intBits : bits;
    if (width < 1) width = 1;
    // This goes negative when the total is smaller than the integer part: 8 bits in total with 11
    // integer bits gives -3.
    const long long fracBits = width - intBits;
    if (!fitsInt(intBits) || !fitsInt(fracBits)) return result;
    result.setToFixed(negative || isSigned(), static_cast<int>(intBits), static_cast<int>(fracBits));
  }
  // The constant is a real scalar, so the product keeps this spec's shape and complex flag.
  result.mComplex = mComplex;
  result.mVectors = mVectors;
  return result;
}

} // namespace vorsk
