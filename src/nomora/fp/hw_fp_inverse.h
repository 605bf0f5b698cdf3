#pragma once
// The floating-point inverse core: 1 / x. Input x and the enable; one output.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

struct TabGenParams;

class DMFloatInverse : public DMUnaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatInverse(unsigned wE = 8, unsigned wF = 23, bool correctRounding = true,
                          SubnormalSupport subnormalSupport = SUBNORM_FROM_MODEL);
  DMFloatInverse(const DMFloatInverse& other);
  DMFloatInverse& operator=(const DMFloatInverse& other);
  ~DMFloatInverse() override;

  static int getClassId();
  int getTypeId() const override;

  // The table request of the correctly rounded inverse for the fraction width w (rule C: two guard bits).
  static TabGenParams getTableParamsCR(int w);
  // The table request of the faithful inverse for the fraction width w; in
  // the class up to 52 bits the degree follows the device family of the
  // core's model (getDeviceFamily).
  TabGenParams getTableParams(int w) const;

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;
  void decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
                       vorsk::FunctionGenerationOptions& options) override;

  // exponent width
  std::uint32_t m_wE;
  // fraction width (without the hidden bit)
  std::uint32_t m_wF;
  // correctly rounded result instead of a faithful one
  bool m_correctRounding;
  // subnormal handling
  SubnormalSupport m_subnormalSupport;

  static DMFUniqueId m_classId;
};
