#pragma once
// The floating-point comparison core: one relation of x and y (-2 <, -1 <=,
// 0 =, 1 >=, 2 >, 3 !=). Inputs x, y and the enable; a one-bit output.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

class DMFloatCompare : public DMBinaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatCompare(unsigned wE = 8, unsigned wF = 23, int cmpType = 0);
  DMFloatCompare(const DMFloatCompare& other);
  DMFloatCompare& operator=(const DMFloatCompare& other);
  ~DMFloatCompare() override;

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
  // the relation, -2 to 3
  int m_cmpType;

  static DMFUniqueId m_classId;
};
