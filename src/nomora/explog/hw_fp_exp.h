#pragma once
// The natural exponential core: e^x. Input x and the enable; one output.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

struct TabGenParams;
namespace nomora {
struct TableParamsAccess;
}

class DMFloatExpE : public DMUnaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatExpE(unsigned wE = 8, unsigned wF = 23, bool flag = true);
  DMFloatExpE(const DMFloatExpE& other);
  DMFloatExpE& operator=(const DMFloatExpE& other);
  ~DMFloatExpE() override;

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
  // kept; it changes nothing
  bool m_flag;

  static DMFUniqueId m_classId;

  // Whether the kernel takes the single-precision datapath on hard
  // floating-point nodes: an IEEE (8,23) operand, an IEEE result, a device
  // with hard single-precision multiply-add and hard floating point enabled
  // on the model.
  static bool hardArchitecture(vorsk::Signal* x, bool fplibResult);

private:
  friend struct nomora::TableParamsAccess;

  // The table request of the fraction width w (body C of the selectors).
  static TabGenParams getTableParamsCase2(int w);
};
