#pragma once
// The cos(pi x) core. Input x and the enable; one output.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

struct TabGenParams;

class DMFloatCosPiX : public DMUnaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatCosPiX(unsigned wE = 8, unsigned wF = 23);
  DMFloatCosPiX(const DMFloatCosPiX& other);
  DMFloatCosPiX& operator=(const DMFloatCosPiX& other);
  ~DMFloatCosPiX() override;

  static int getClassId();
  int getTypeId() const override;

  // The table request for the fraction width w (rule C: two guard bits).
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
