#pragma once
// The natural logarithm core: ln(x). Input x and the enable; one output.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

struct TabGenParams;
namespace nomora {
struct TableParamsAccess;
}

class DMFloatLoge : public DMUnaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatLoge(unsigned wE = 8, unsigned wF = 23, bool flag = true);
  DMFloatLoge(const DMFloatLoge& other);
  DMFloatLoge& operator=(const DMFloatLoge& other);
  ~DMFloatLoge() override;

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
  // kept; it changes nothing
  bool m_flag;

  static DMFUniqueId m_classId;

  // Whether the kernel takes the single-precision datapath on hard
  // floating-point nodes: an IEEE (8,23) operand without subnormal handling
  // (the datapath reads a subnormal operand as its raw encoding), a device
  // with hard single-precision multiply-add and hard floating point enabled
  // on the model.
  static bool hardArchitecture(vorsk::Signal* x, bool subnormals);

private:
  friend struct nomora::TableParamsAccess;

  // The table request of the fraction width w (body C of the selectors).
  static TabGenParams getTableParamsCase1(int w);
  // The table request of the fraction width w (body C of the selectors).
  static TabGenParams getTableParamsCase2(int w);
};
