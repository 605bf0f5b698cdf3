#pragma once
// The fused minimum/maximum core. Inputs x, y, the select (0 minimum, 1
// maximum) and the enable; one output.

#include <cstdint>

#include "nomora/core_makeup.h"

class DMFloatFusedMinMax : public DMInOutBase<4, 1>, public DMKernelDecomposition {
public:
  explicit DMFloatFusedMinMax(unsigned wE = 8, unsigned wF = 23, bool magnitude = false);
  DMFloatFusedMinMax(const DMFloatFusedMinMax& other);
  DMFloatFusedMinMax& operator=(const DMFloatFusedMinMax& other);
  ~DMFloatFusedMinMax() override;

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
  // compare magnitudes
  bool m_magnitude;

  static DMFUniqueId m_classId;
};

// DMFloatMagMinMaxFused: the minimum or maximum by magnitude, as the select says. All its operations but the destructor
// are DMFloatFusedMinMax's, so it reports that class's identity.
class DMFloatMagMinMaxFused : public DMFloatFusedMinMax {
public:
  explicit DMFloatMagMinMaxFused(unsigned wE = 8, unsigned wF = 23);
  DMFloatMagMinMaxFused(const DMFloatMagMinMaxFused& other);
  DMFloatMagMinMaxFused& operator=(const DMFloatMagMinMaxFused& other);
  ~DMFloatMagMinMaxFused() override;
};
