#pragma once
// The floating-point square root core. Input x and the enable; one output.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

struct TabGenParams;

class DMFloatSqrt : public DMUnaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatSqrt(unsigned wE = 8, unsigned wF = 23, bool correctRounding = true);
  DMFloatSqrt(const DMFloatSqrt& other);
  DMFloatSqrt& operator=(const DMFloatSqrt& other);
  ~DMFloatSqrt() override;

  static int getClassId();
  int getTypeId() const override;

  // The table request of the correctly rounded root for the fraction width w (rule C: two guard bits).
  static TabGenParams getTableParamsCR(int w);
  // The table request of the faithful root for the fraction width w
  // (nomora::sqrtFaithfulTableParams).
  static TabGenParams getTableParams(int w);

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

  static DMFUniqueId m_classId;
};

namespace nomora {
// The faithful square-root column of table requests, by the first class
// bound (10, 17, 23, 26, 35, 44) that the fraction width does not exceed,
// else the class of 52 bits: one output bit more than the class. The
// inverse square root, the hypotenuses and the divider-and-root cores read
// it too.
TabGenParams sqrtFaithfulTableParams(int wF);
} // namespace nomora
