#pragma once
// The floating-point remainder core: x - trunc(x / y) y. Inputs x, y and the
// enable; one output.

#include <cstdint>

#include "nomora/core_makeup.h"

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
