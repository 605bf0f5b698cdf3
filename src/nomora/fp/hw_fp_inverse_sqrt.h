#pragma once
// The inverse square root core: 1 / sqrt(x). Input x and the enable; one
// output, always IEEE.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

struct TabGenParams;

class DMFloatInverseSqrt : public DMUnaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatInverseSqrt(unsigned wE = 8, unsigned wF = 23);
  DMFloatInverseSqrt(const DMFloatInverseSqrt& other);
  DMFloatInverseSqrt& operator=(const DMFloatInverseSqrt& other);
  ~DMFloatInverseSqrt() override;

  static int getClassId();
  int getTypeId() const override;

  // The table request for the fraction width w: the square root's faithful
  // column (nomora::sqrtFaithfulTableParams).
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

  static DMFUniqueId m_classId;
};
