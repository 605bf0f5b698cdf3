#pragma once
// The sine and cosine of x core. Input x and the enable; sin(x) and cos(x).

#include <cstdint>

#include "nomora/core_makeup.h"

struct TabGenParams;
namespace nomora {
struct TableParamsAccess;
}

class DMFloatSinCosX : public DM1In2OutFunc, public DMKernelDecomposition {
public:
  explicit DMFloatSinCosX(unsigned wE = 8, unsigned wF = 23, SubnormalSupport subnormalSupport = SUBNORM_FROM_MODEL);
  DMFloatSinCosX(const DMFloatSinCosX& other);
  DMFloatSinCosX& operator=(const DMFloatSinCosX& other);
  ~DMFloatSinCosX() override;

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
  // subnormal handling
  SubnormalSupport m_subnormalSupport;

  static DMFUniqueId m_classId;

private:
  friend struct nomora::TableParamsAccess;

  // The table request of the fraction width w (body A of the selectors).
  static TabGenParams getTableParams(int w);
};
