#pragma once
// The floating-point divider core: x / y. Inputs x, y and the enable; one
// output.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

struct TabGenParams;
namespace nomora {
struct TableParamsAccess;
}

class DMFloatDiv : public DMBinaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatDiv(unsigned wE = 8, unsigned wF = 23, bool correctRounding = false, int version = 0,
                      SubnormalSupport subnormalSupport = SUBNORM_FROM_MODEL);
  DMFloatDiv(const DMFloatDiv& other);
  DMFloatDiv& operator=(const DMFloatDiv& other);
  ~DMFloatDiv() override;

  static int getClassId();
  int getTypeId() const override;

  // The table request of the correctly rounded polynomial inverse for the fraction width w (rule A: four guard bits).
  static TabGenParams getTableParamsPolyApproxCR(int w);

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;
  void decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
                       vorsk::FunctionGenerationOptions& options) override;

  // exponent width
  std::uint32_t m_wE;
  // fraction width (without the hidden bit)
  std::uint32_t m_wF;
  // correctly rounded quotient instead of a faithful one
  bool m_correctRounding;
  // version 0 (and any version other than 1 and 2): polynomial inverse,
  // faithful rounding
  bool m_algoFR;
  // version 1: polynomial inverse and one Newton-Raphson step
  bool m_algoPANR;
  // version 2
  bool m_algoV2;
  // subnormal handling
  SubnormalSupport m_subnormalSupport;

  static DMFUniqueId m_classId;

private:
  friend struct nomora::TableParamsAccess;

  // The table request of the fraction width w (body C of the selectors).
  static TabGenParams getTableParamsPolyApproxFR(int w);
};
