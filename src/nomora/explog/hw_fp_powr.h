#pragma once
// The powr core: x^y with the special cases of powr. Inputs x, y and the
// enable; one output.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

struct TabGenParams;
namespace nomora {
struct TableParamsAccess;
}

class DMFloatPowr : public DMBinaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatPowr(unsigned wE = 8, unsigned wF = 23, SubnormalSupport subnormalSupport = SUBNORM_FROM_MODEL);
  DMFloatPowr(const DMFloatPowr& other);
  DMFloatPowr& operator=(const DMFloatPowr& other);
  ~DMFloatPowr() override;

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
