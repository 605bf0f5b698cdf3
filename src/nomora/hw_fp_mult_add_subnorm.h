#pragma once
// The multiply-or-add core with subnormal support: x y or x + y as a select
// says. Inputs x, y, the select and the enable; one output.

#include <cstdint>

#include "nomora/core_makeup.h"

class DMFloatMultOrAddWSubnorm : public DMTernaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatMultOrAddWSubnorm(unsigned wE = 8, unsigned wF = 23);
  DMFloatMultOrAddWSubnorm(const DMFloatMultOrAddWSubnorm& other);
  DMFloatMultOrAddWSubnorm& operator=(const DMFloatMultOrAddWSubnorm& other);
  ~DMFloatMultOrAddWSubnorm() override;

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
