#pragma once
// The fused add/subtract core. Inputs x, y and the enable; x + y and x - y.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

class DMFloatFusedAddSub : public DMInOutBase<3, 2>, public DMKernelDecomposition {
public:
  explicit DMFloatFusedAddSub(unsigned wE = 8, unsigned wF = 23, bool faithful = false);
  DMFloatFusedAddSub(const DMFloatFusedAddSub& other);
  DMFloatFusedAddSub& operator=(const DMFloatFusedAddSub& other);
  ~DMFloatFusedAddSub() override;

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
  // true: truncated (faithful) results; false: rounded to nearest, ties to
  // even
  bool m_faithful;

  static DMFUniqueId m_classId;
};
