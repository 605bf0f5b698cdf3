#pragma once
// The sine and cosine of pi x core. Input x and the enable; sin(pi x) and
// cos(pi x).

#include <cstdint>

#include "nomora/framework/core_makeup.h"

class DMFloatSinCosPiX : public DM1In2OutFunc, public DMKernelDecomposition {
public:
  explicit DMFloatSinCosPiX(unsigned wE = 8, unsigned wF = 23);
  DMFloatSinCosPiX(const DMFloatSinCosPiX& other);
  DMFloatSinCosPiX& operator=(const DMFloatSinCosPiX& other);
  ~DMFloatSinCosPiX() override;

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
