#pragma once
// The base-2 logarithm core. Input x and the enable; one output.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

struct TabGenParams;

class DMFloatLog2 : public DMUnaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatLog2(unsigned wE = 8, unsigned wF = 23);
  DMFloatLog2(const DMFloatLog2& other);
  DMFloatLog2& operator=(const DMFloatLog2& other);
  ~DMFloatLog2() override;

  static int getClassId();
  int getTypeId() const override;

  // The table request of the first case for the fraction width w (rule C: two guard bits).
  static TabGenParams getTableParamsCase1(int w);
  // The table request of the second case for the fraction width w (rule C: two guard bits).
  static TabGenParams getTableParamsCase2(int w);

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
