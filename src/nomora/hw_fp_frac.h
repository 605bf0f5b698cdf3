#pragma once
// The fractional part core: x - trunc(x).
// Input x and the enable; one output.

#include <cstdint>

#include "nomora/core_makeup.h"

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
