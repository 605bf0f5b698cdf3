#pragma once
// The complex multiplication core: (a + ib)(c + id). Inputs a, b, c, d and the
// enable; the real and the imaginary part.

#include <cstdint>

#include "nomora/core_makeup.h"

class DMFloatComplexMultiply : public DecomposeMathFunc, public DMKernelDecomposition {
public:
  explicit DMFloatComplexMultiply(unsigned wE = 8, unsigned wF = 23);
  DMFloatComplexMultiply(const DMFloatComplexMultiply& other);
  DMFloatComplexMultiply& operator=(const DMFloatComplexMultiply& other);
  ~DMFloatComplexMultiply() override;

  static int getClassId();
  int getTypeId() const override;
  int countInputs() const override;
  int countOutputs() const override;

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
