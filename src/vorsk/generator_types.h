#pragma once
// Number formats of the signals of the arithmetic generators: fixed point
// (with its largest magnitude and the weight of its least significant bit as
// multiple-precision numbers), IEEE-style floating point and the FPLib
// encoding. Formats are heap objects handed around by pointer; the static
// operations of FixedPoint give the format of the result of the basic
// operations.

#include <mpfr.h>

namespace vorsk {

// A number format: anything with a total bit width.
class Type {
public:
  Type() = default;
  Type(const Type&) = default;
  Type& operator=(const Type&) = default;
  virtual int width() const = 0;
  virtual ~Type() = default;
};

class FixedPoint : public Type {
public:
  enum TruncType : int {
    // Drop n least significant bits.
    BIT = 0,
    // Cut at the absolute bit position n.
    POS = 1
  };

  FixedPoint(int width, int fraction, bool sign);
  // The other's format: its sign and fraction, and its (virtual) width.
  explicit FixedPoint(FixedPoint* other);
  FixedPoint(const FixedPoint& other);
  FixedPoint& operator=(const FixedPoint& other);
  ~FixedPoint() override;

  bool sign() const { return mSign; }
  int width() const override { return mWidth; }
  int fraction() const { return mFraction; }
  // Largest magnitude in the format: for a signed format that of the most
  // negative value, for an unsigned one the largest value. Owned by this.
  mpfr_srcptr magnitude() const { return mMagnitude; }
  // 2^-fraction. Owned by this.
  mpfr_srcptr magnitudeLSB() const { return mMagnitudeLSB; }
  // Bit position (as a power of two) of the most significant bit.
  int msb() const { return mWidth - mFraction - 1; }
  // Bit position of the least significant bit.
  int lsb() const { return -mFraction; }

  void sign(bool sign);
  // A width of 0 or less is reported on standard output and set all the same.
  void width(int width);
  void fraction(int fraction);

  bool operator==(const FixedPoint& other) const;
  bool operator!=(const FixedPoint& other) const { return !(*this == other); }
  static bool identic(FixedPoint* a, FixedPoint* b);

  // Formats of results, new objects owned by the caller.
  static FixedPoint* mul(FixedPoint* a, FixedPoint* b);
  static FixedPoint* add(FixedPoint* a, FixedPoint* b);
  static FixedPoint* add(FixedPoint* a, FixedPoint* b, FixedPoint* c);
  static FixedPoint* sub(FixedPoint* a, FixedPoint* b);
  // BIT drops n bits; POS cuts at position n, which must not be left of the
  // most significant bit. An unknown type is reported on standard output and
  // gives null.
  static FixedPoint* trunc(FixedPoint* x, TruncType type, int n);

private:
  void computeMagnitude();
  void computeMagnitudeLSB();

  bool mSign;
  int mWidth;
  int mFraction;
  mpfr_t mMagnitude;
  mpfr_t mMagnitudeLSB;
};

class Boolean : public FixedPoint {
public:
  Boolean() : FixedPoint(1, 0, false) {}
};

class Unsigned : public FixedPoint {
public:
  explicit Unsigned(int w) : FixedPoint(w, 0, false) {}
};

class Signed : public FixedPoint {
public:
  explicit Signed(int w) : FixedPoint(w, 0, true) {}
};

class BitVector : public FixedPoint {
public:
  explicit BitVector(int w) : FixedPoint(w, 0, false) {}
};

// w bits, all of them fraction bits.
class Fraction : public FixedPoint {
public:
  Fraction(int w, bool s) : FixedPoint(w, w, s) {}
};

// A sign bit and f fraction bits.
class SignedFraction : public FixedPoint {
public:
  explicit SignedFraction(int f) : FixedPoint(f + 1, f, true) {}
};

// IEEE-style: sign, exponent and fraction (without the hidden bit).
class FloatingPoint : public Type {
public:
  FloatingPoint(unsigned exponentWidth, unsigned fractionWidth) : mExp(exponentWidth), mFrac(fractionWidth) {}
  explicit FloatingPoint(FloatingPoint* other) : mExp(other->mExp), mFrac(other->mFrac) {}
  FloatingPoint(const FloatingPoint&) = default;
  FloatingPoint& operator=(const FloatingPoint&) = default;

  unsigned exp() const { return mExp; }
  unsigned frac() const { return mFrac; }
  int width() const override { return static_cast<int>(mExp + mFrac + 1); }

  bool operator==(const FloatingPoint& other) const { return mExp == other.mExp && mFrac == other.mFrac; }
  bool operator!=(const FloatingPoint& other) const { return !(*this == other); }

protected:
  unsigned mExp;
  unsigned mFrac;
};

// The FPLib encoding: two bits wider than the IEEE-style one.
class FPLib : public FloatingPoint {
public:
  FPLib(unsigned exponentWidth, unsigned fractionWidth) : FloatingPoint(exponentWidth, fractionWidth) {}
  explicit FPLib(FPLib* other) : FloatingPoint(other) {}
  FPLib(const FPLib&) = default;
  FPLib& operator=(const FPLib&) = default;

  int width() const override { return static_cast<int>(mExp + mFrac + 3); }
};

} // namespace vorsk
