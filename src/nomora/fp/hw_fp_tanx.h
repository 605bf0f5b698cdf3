#pragma once
// The tan(x) core. Input x and the enable; one output.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

struct TabGenParams;
namespace nomora {
struct TableParamsAccess;
}

class DMFloatTanX : public DMUnaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatTanX(unsigned wE = 8, unsigned wF = 23, SubnormalSupport subnormalSupport = SUBNORM_FROM_MODEL);
  DMFloatTanX(const DMFloatTanX& other);
  DMFloatTanX& operator=(const DMFloatTanX& other);
  ~DMFloatTanX() override;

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
