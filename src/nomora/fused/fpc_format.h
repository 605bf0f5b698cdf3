#pragma once
// The FPC number format as bits: decoding the pair (number, 3-bit exception
// code) of an FPC or FPC-IEEE number into an MPFR value and its class, and
// encoding a value and class into those bits in the form the casts from
// IEEE give.
//
// The number is, from the most significant bit, the sign, an exponent of
// wE = wEi + 2 bits read as a two's-complement number holding the biased
// exponent of the IEEE format of origin (wEi, wFi) with that format's bias
// B = 2^(wEi - 1) - 1, and a mantissa of W bits:
//   - FPC-IEEE (W = wFi): value = (-1)^s * (1 + m / 2^W) * 2^(e - B);
//   - FPC of headroom d (W = wFi + 1 + 2d): m has d + 1 integer bits,
//     value = (-1)^s * m * 2^-(W - d - 1) * 2^(e - B); a zero mantissa is a
//     zero of the number's sign.
// The code's bits are infinity (2), zero (1) and NaN (0); none set is a
// regular number. A code of two or more bits reads as a zero, as the cast
// to IEEE reads it. The exponent and mantissa of a number that is not
// regular carry no meaning; its sign is kept.
//
// Packing a value as an IEEE word of wEi + 2 exponent bits does not give
// this encoding: the exponent keeps the bias of the origin.

#include <optional>

#include <gmpxx.h>
#include <mpfr.h>

namespace nomora {

struct FPCLayout {
  // The number's exponent width (the origin's + 2) and mantissa width.
  int exponentWidth = 10;
  int mantissaWidth = 23;
  // FPC (the leading one explicit, with headroom) or FPC-IEEE.
  bool explicitOne = false;
  int headroom = 0;

  // FPC-IEEE of an origin (wEi, wFi).
  static FPCLayout fpcIEEE(int wEi, int wFi);
  // FPC of headroom d of an origin (wEi, wFi): W = wFi + 1 + 2d.
  static FPCLayout fpc(int wEi, int wFi, int headroom);

  int originExponentWidth() const { return exponentWidth - 2; }
  // The IEEE fraction width of the origin.
  int originFractionWidth() const { return explicitOne ? mantissaWidth - 1 - 2 * headroom : mantissaWidth; }
  long bias() const;
  // The mantissa's fraction bits: W for FPC-IEEE, W - d - 1 for FPC.
  int fractionBits() const { return explicitOne ? mantissaWidth - headroom - 1 : mantissaWidth; }
  int width() const { return 1 + exponentWidth + mantissaWidth; }
};

// The class of a decoded number, with the model's code numbers.
enum class FPCClass : unsigned { Regular = 0, NaN = 1, Zero = 2, Infinity = 4 };

// The class a 3-bit code stands for.
FPCClass fpcClassOfCode(unsigned code);
// The one-bit code of a class (the model's code number).
inline unsigned fpcCodeOfClass(FPCClass c) { return static_cast<unsigned>(c); }

// Sets value (its precision set to hold the number exactly) to the number
// and returns its class: a NaN for NaN, an infinity or a zero of the
// number's sign for those, the exact value of a regular number. Bits above
// the layout's width are ignored.
FPCClass decodeFPC(const FPCLayout& layout, const mpz_class& bits, unsigned code, mpfr_ptr value);

struct FPCWord {
  mpz_class bits;
  unsigned code = 0;
};

// The bits of a value of the class, in the form the casts from IEEE give:
// zeros with exponent 0 and a zero fraction, infinities with the origin's all-ones
// exponent and a zero fraction, NaN with that exponent and the fraction 1,
// and a regular number with its leading one where the cast puts it (the
// implied one of FPC-IEEE, bit W - d - 1 of FPC). A regular value that has
// no such form (too many significant bits, an exponent the field cannot
// hold, a zero or a non-number) gives nothing. NaN takes the value's sign
// bit; every other class the value's sign.
std::optional<FPCWord> encodeFPC(const FPCLayout& layout, mpfr_srcptr value, FPCClass c);

} // namespace nomora
