#pragma once
// The e^x - 1 core. Input x and the enable; one output.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

struct TabGenParams;
namespace nomora {
struct TableParamsAccess;
}

class DMFloatExpEM1 : public DMUnaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatExpEM1(unsigned wE = 8, unsigned wF = 23);
  DMFloatExpEM1(const DMFloatExpEM1& other);
  DMFloatExpEM1& operator=(const DMFloatExpEM1& other);
  ~DMFloatExpEM1() override;

  static int getClassId();
  int getTypeId() const override;

  // The table request of the exponential's polynomial for the fraction width
  // w: the faithful column, one output bit more than the class's precision.
  static TabGenParams getTableParamsCase1(int w);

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

private:
  friend struct nomora::TableParamsAccess;

  // The table request of the fraction width w (body E of the selectors).
  static TabGenParams getTableParamsCase2(int w);
};
