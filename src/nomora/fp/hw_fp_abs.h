#pragma once
// The absolute value core: x with its sign cleared. Input x and the enable;
// one output.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

class DMFloatAbs : public DMUnaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatAbs();
  DMFloatAbs(const DMFloatAbs& other);
  DMFloatAbs& operator=(const DMFloatAbs& other);
  ~DMFloatAbs() override;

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
