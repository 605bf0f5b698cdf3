#pragma once
// The acos(x) / pi core. Input x and the enable; one output.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

class DMFloatArcCosPi : public DMUnaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatArcCosPi(unsigned wE = 8, unsigned wF = 23);
  DMFloatArcCosPi(const DMFloatArcCosPi& other);
  DMFloatArcCosPi& operator=(const DMFloatArcCosPi& other);
  ~DMFloatArcCosPi() override;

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
