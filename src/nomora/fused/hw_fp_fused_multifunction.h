#pragma once
// The floating-point fused multifunction unit: minimum, maximum, comparisons,
// selection and clamping chosen by an opcode. Inputs x, y, z, the select,
// the opcode and the enable; the floating-point result and a flag.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

class DMFloatFusedMultiFunction : public DMInOutBase<6, 2>, public DMKernelDecomposition {
public:
  explicit DMFloatFusedMultiFunction(unsigned wE = 8, unsigned wF = 23);
  DMFloatFusedMultiFunction(const DMFloatFusedMultiFunction& other);
  DMFloatFusedMultiFunction& operator=(const DMFloatFusedMultiFunction& other);
  ~DMFloatFusedMultiFunction() override;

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
