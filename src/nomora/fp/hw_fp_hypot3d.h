#pragma once
// The three-dimensional hypotenuse core: sqrt(x^2 + y^2 + z^2). Inputs x, y, z
// and the enable; one output.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

struct TabGenParams;

class DMFloatHypot3d : public DMTernaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatHypot3d(unsigned wE = 8, unsigned wF = 23);
  DMFloatHypot3d(const DMFloatHypot3d& other);
  DMFloatHypot3d& operator=(const DMFloatHypot3d& other);
  ~DMFloatHypot3d() override;

  static int getClassId();
  int getTypeId() const override;

  // The table request of the general architecture for the fraction width w:
  // the square root's faithful column (nomora::sqrtFaithfulTableParams).
  static TabGenParams getTableParams(int w);
  // Whether a single-precision datapath takes the hard floating-point
  // architecture on this model: its device has hard single-precision
  // multiply-add and the model enables hard floating point.
  static bool hardArchitecture(unsigned wE, unsigned wF, vorsk::GenericModel* model);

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
