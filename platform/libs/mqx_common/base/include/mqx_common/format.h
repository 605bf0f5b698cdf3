#pragma once
// Number formats of nets, ports and nodes as plain values, and the helpers
// that read and write the bits of a net in a format.
//
// A net holds r, an integer 0 <= r < 2^w. Read in a fixed-point format
// (w, f, s) it stands for the integer V (r - 2^w when s and bit w-1 are set)
// and the value V * 2^-f. Floating-point formats are IEEE-style (sign,
// biased exponent, fraction) or FPLib (two exception-code bits on top).

#include <cstdint>
#include <string>

#include <gmp.h>

namespace vorsk {
class Type;
}

namespace mqx {

struct Format {
  enum Kind : std::uint8_t { NONE = 0, FIXED = 1, IEEE = 2, FPLIB = 3 };

  Kind kind = NONE;
  // Fixed point: width, fraction bits, signedness.
  int w = 0;
  int f = 0;
  bool s = false;
  // Floating point: exponent and fraction widths.
  int wE = 0;
  int wF = 0;

  static Format fixed(int width, int fraction, bool isSigned);
  static Format ieee(int exponentWidth, int fractionWidth);
  static Format fplib(int exponentWidth, int fractionWidth);
  // The format of a kit type: FPLib before FloatingPoint, FixedPoint; NONE
  // for null or any other type.
  static Format of(const vorsk::Type* type);

  bool isFixed() const { return kind == FIXED; }
  bool isFloat() const { return kind == IEEE || kind == FPLIB; }
  // Total bits: w for fixed point, wE + wF + 1 for IEEE, wE + wF + 3 for
  // FPLib, 0 for NONE.
  int width() const;
  // Integer bits w - f of a fixed-point format.
  int intBits() const { return w - f; }

  // A new kit type of the matching class (FixedPoint, FloatingPoint or
  // FPLib); null for NONE. The caller owns it.
  vorsk::Type* newType() const;

  // "(w,f,s)" or "(w,f,u)", "ieee(wE,wF)", "fplib(wE,wF)", "none".
  std::string toString() const;

  bool operator==(const Format& other) const;
  bool operator!=(const Format& other) const { return !(*this == other); }
};

// The integer V that raw bits r (0 <= r < 2^w) stand for in a fixed-point
// format; bits of r at or above w are ignored.
void decodeFixed(mpz_ptr out, mpz_srcptr raw, const Format& format);
// The raw bits of an integer in w bits: V mod 2^w.
void encodeFixed(mpz_ptr out, mpz_srcptr value, int width);
// The smallest and largest integer V of a fixed-point format.
void fixedMin(mpz_ptr out, const Format& format);
void fixedMax(mpz_ptr out, const Format& format);

} // namespace mqx
