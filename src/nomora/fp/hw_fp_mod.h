#pragma once
// The floating-point remainder core: x - trunc(x / y) y, with the sign of x.
// Inputs x, y and the enable; one output.
//
// It is built from other operators: the quotient q = x / y of the divider
// (rounded to nearest into the format), its truncation toward zero through
// the absolute value and the floor, the product of the truncated quotient
// and y, and the difference from x, each of the last two rounded to nearest
// into the format; subnormal operands read as zeros and results below the
// smallest normal number are flushed. The model takes the same steps, so the
// result reproduces the rounded quotient rather than the exact remainder.
//
// The range where it is the remainder: the exact x - trunc(x / y) y as long
// as the rounded quotient has the truncation of the exact one (it can round
// up onto the next integer when the exact quotient lies just below it, as
// x = 1, y = the single-precision number nearest 1/3 does, giving +0) and
// the product and difference are exact; integral operands below 2^(wF/2)
// always are. Outside it the result follows the steps: a quotient of at
// least 2^wF in magnitude is its own truncation, so the result is x minus
// the rounded product q y (at least 2^(wF+1) the product need not even lie
// within one unit of y of x); a quotient that overflows makes the product
// infinite and the result an infinity; y = 0 makes the product infinity
// times zero, a NaN.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

class DMFloatMod : public DMBinaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatMod(int wE = 8, int wF = 23);
  DMFloatMod(const DMFloatMod& other);
  DMFloatMod& operator=(const DMFloatMod& other);
  ~DMFloatMod() override;

  static int getClassId();
  int getTypeId() const override;

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;
  void decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
                       vorsk::FunctionGenerationOptions& options) override;

  // exponent width
  std::uint32_t m_wE;
  // fraction width (without the hidden bit)
  std::uint32_t m_wF;

  static DMFUniqueId m_classId;
};

namespace nomora {

// v rounded to nearest into (wE, wF), as a new number of precision wF + 1
// (allocated by NumValue::allocateMPFR): a NaN, an infinity or a zero is
// copied; a value below the smallest normal number 2^(2 - 2^(wE-1)) after
// rounding becomes a zero of v's sign, a value of 2^(2^(wE-1)) or more an
// infinity of v's sign. v is released (NumValue::releaseMPFR) unless keep
// is set. No input gives null.
mpfr_ptr roundToFormat(mpfr_ptr v, int wE, int wF, bool keep = false);

} // namespace nomora
