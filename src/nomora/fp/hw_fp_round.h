#pragma once
// The round core: the nearest integral value, ties away from zero.
// Input x and the enable; one output (IEEE only). Subnormal operands read as
// zeros of their sign.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

class DMFloatRound : public DMUnaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatRound(int wE = 8, int wF = 23);
  DMFloatRound(const DMFloatRound& other);
  DMFloatRound& operator=(const DMFloatRound& other);
  ~DMFloatRound() override;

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
