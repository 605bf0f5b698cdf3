#pragma once
// The floating-to-fixed conversion core: an IEEE number of wE exponent and
// wF fraction bits to a fixed-point number of w bits with wf fraction bits.
// Inputs x, the rounding choice when the rounding selection is -1, and the
// enable; one output.
//
// Rounding selections: 1 to nearest with ties away from zero, 0 toward
// zero, -1 by the one-bit rounding input (1 rounds, 0 truncates), -2 a test
// for a non-zero input (a one-bit result). Values beyond the format
// saturate, infinities and NaN by their sign, negative values of an
// unsigned result give 0, subnormal inputs read as zeros. The input port is
// IEEE or FPLib; an FPLib operand is read as FPLib (its exception code
// decides zero, infinity and NaN). Selections above 1, and a result of the
// zero test other than (1,0,u), are refused with NOMORA_FORMAT_UNSUPPORTED; selections
// below -2, and the zero test into more than one bit, end the process with
// the core's restriction.
//
// The kernel reads the result format (option FUNC_GEN_OPT_OUT_FXP_TYPE) and
// the selection (FUNC_GEN_OPT_FPTOFXP_RND_TYPE), and the operand's layout
// from its type.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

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
