#pragma once
// The fractional part core: x - trunc(x), with the sign of x.
// Input x (IEEE) and the enable; one output, IEEE or FPLib as the output
// port is.
//
// The datapath aligns the significand by the unbiased exponent, keeps the
// bits below the binary point and renormalises them with a leading-zero
// count; a magnitude below one passes unchanged, and zero, integral,
// infinite and NaN operands are resolved by an exception code that is also
// the FPLib exception field. The result is exact. Subnormal operands read
// as zeros of their sign.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

class DMFloatFrac : public DMUnaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatFrac(int wE = 8, int wF = 23);
  DMFloatFrac(const DMFloatFrac& other);
  DMFloatFrac& operator=(const DMFloatFrac& other);
  ~DMFloatFrac() override;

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
