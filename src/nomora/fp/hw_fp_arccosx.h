#pragma once
// The acos(x) core. Input x and the enable; one output.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

struct TabGenParams;
namespace nomora {
struct TableParamsAccess;
}

class DMFloatArcCosX : public DMUnaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatArcCosX(unsigned wE = 8, unsigned wF = 23);
  DMFloatArcCosX(const DMFloatArcCosX& other);
  DMFloatArcCosX& operator=(const DMFloatArcCosX& other);
  ~DMFloatArcCosX() override;

  static int getClassId();
  int getTypeId() const override;

  // The table request of asin(x)/(2x) for the fraction width w (rule B: three guard bits).
  static TabGenParams getTableParamsAsin(int w);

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

private:
  friend struct nomora::TableParamsAccess;

  // The table request of the fraction width w (body A of the selectors).
  static TabGenParams getTableParamsAcos(int w);
};
