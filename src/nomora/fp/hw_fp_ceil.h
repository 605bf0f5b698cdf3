#pragma once
// The ceiling core: the smallest integral value not below x.
// Input x and the enable; one output.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

class DMFloatCeil : public DMUnaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatCeil(int wE = 8, int wF = 23);
  DMFloatCeil(const DMFloatCeil& other);
  DMFloatCeil& operator=(const DMFloatCeil& other);
  ~DMFloatCeil() override;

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
