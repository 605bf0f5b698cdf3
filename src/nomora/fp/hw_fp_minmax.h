#pragma once
// The minimum and maximum cores: the smaller or the larger of x and y, of their
// magnitudes when asked. Inputs x, y and the enable; one output.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

class DMFloatMinMax : public DMBinaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatMinMax(unsigned wE = 8, unsigned wF = 23, bool maximum = true, bool magnitude = false);
  DMFloatMinMax(const DMFloatMinMax& other);
  DMFloatMinMax& operator=(const DMFloatMinMax& other);
  ~DMFloatMinMax() override;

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
  // true selects the larger operand
  bool m_maximum;
  // compare absolute values
  bool m_magnitude;

  static DMFUniqueId m_classId;
};

// DMFloatMagMin: the smaller of x and y by magnitude. All its operations but the destructor are
// DMFloatMinMax's, so it reports that class's identity.
class DMFloatMagMin : public DMFloatMinMax {
public:
  explicit DMFloatMagMin(unsigned wE = 8, unsigned wF = 23);
  DMFloatMagMin(const DMFloatMagMin& other);
  DMFloatMagMin& operator=(const DMFloatMagMin& other);
  ~DMFloatMagMin() override;
};

// DMFloatMagMax: the larger of x and y by magnitude. All its operations but the destructor are
// DMFloatMinMax's, so it reports that class's identity.
class DMFloatMagMax : public DMFloatMinMax {
public:
  explicit DMFloatMagMax(unsigned wE = 8, unsigned wF = 23);
  DMFloatMagMax(const DMFloatMagMax& other);
  DMFloatMagMax& operator=(const DMFloatMagMax& other);
  ~DMFloatMagMax() override;
};
