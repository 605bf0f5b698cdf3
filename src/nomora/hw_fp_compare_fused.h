#pragma once
// The fused comparison core. Inputs x, y, the select of the relation (0 <,
// 1 <=, 2 =, 3 >=, 4 >, 5 !=) and the enable; a one-bit output.

#include <cstdint>

#include "nomora/core_makeup.h"

class DMFloatCompareFused : public DMInOutBase<4, 1>, public DMKernelDecomposition {
public:
  explicit DMFloatCompareFused(unsigned wE = 8, unsigned wF = 23);
  DMFloatCompareFused(const DMFloatCompareFused& other);
  DMFloatCompareFused& operator=(const DMFloatCompareFused& other);
  ~DMFloatCompareFused() override;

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
