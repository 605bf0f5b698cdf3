#pragma once
// The pow core: x^y. Inputs x, y and the enable; one output.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

struct TabGenParams;
namespace nomora {
struct TableParamsAccess;
}

class DMFloatPow : public DMBinaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatPow(unsigned wE = 8, unsigned wF = 23, SubnormalSupport subnormalSupport = SUBNORM_FROM_MODEL);
  DMFloatPow(const DMFloatPow& other);
  DMFloatPow& operator=(const DMFloatPow& other);
  ~DMFloatPow() override;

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

  // The table request of the fraction width w (body F of the selectors).
  static TabGenParams getTableParamsCase1Log(int w);
  // The table request of the fraction width w (body G of the selectors).
  static TabGenParams getTableParamsCase2Log(int w);
  // The table request of the fraction width w (body H of the selectors).
  static TabGenParams getTableParamsExp(int w);
};
