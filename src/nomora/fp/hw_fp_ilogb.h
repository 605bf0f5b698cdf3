#pragma once
// The ilogb core: the unbiased exponent of x. Input x and the enable; one
// output.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

class DMFloatILogB : public DMUnaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatILogB(unsigned wE = 8, unsigned wF = 23);
  DMFloatILogB(const DMFloatILogB& other);
  DMFloatILogB& operator=(const DMFloatILogB& other);
  ~DMFloatILogB() override;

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
