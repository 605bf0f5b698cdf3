#pragma once
// The floating-to-fixed conversion core: an IEEE number of wE exponent and
// wF fraction bits to a fixed-point number of w bits with wf fraction bits.
// Inputs x, the rounding choice when the rounding selection is -1, and the
// enable; one output.

#include <cstdint>

#include "nomora/core_makeup.h"

class DMFPToFxP : public DecomposeMathFunc, public DMKernelDecomposition {
public:
  explicit DMFPToFxP(unsigned wE = 8, unsigned wF = 23, int w = 1, int wf = 0, int isSigned = 0, int rounding = 1);
  DMFPToFxP(const DMFPToFxP& other);
  DMFPToFxP& operator=(const DMFPToFxP& other);
  ~DMFPToFxP() override;

  static int getClassId();
  int getTypeId() const override;
  int countInputs() const override;
  int countOutputs() const override;

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;
  void decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
                       vorsk::FunctionGenerationOptions& options) override;

  // width of the fixed-point result
  int m_w;
  // fraction bits of the result
  int m_wf;
  // the result is signed (any non-zero argument)
  bool m_signed;
  // exponent width of the input
  std::uint32_t m_wE;
  // fraction width of the input
  std::uint32_t m_wF;
  // 1 round to nearest (ties away from zero), 0 truncate, -1 chosen by a
  // second one-bit input, -2 test for a non-zero input
  int m_rounding;

  static DMFUniqueId m_classId;
};
