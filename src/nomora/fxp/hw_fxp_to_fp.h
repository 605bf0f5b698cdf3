#pragma once
// The fixed-to-floating conversion core: a fixed-point number to an IEEE
// number of wE exponent and wF fraction bits. Input x and the enable; one
// output.
//
// The value is rounded to nearest with ties away from zero (exactly when
// wF >= w - 1); a result below the smallest normal number is a zero of the
// input's sign, one beyond the largest finite number an infinity. Inputs of
// one or two bits select the exact float of each pattern from constants,
// with the same zeros and infinities; there an FPLib output gets each
// word's exception code. An FPLib output of a wider input ends the process
// (the general datapath gives IEEE words only). Function rounds the value
// as the datapath does, to nearest with ties away from zero, at precision
// element 0, whatever rounding mode it is given.
//
// The kernel reads its one fixed-point input, the output format (option
// FUNC_GEN_OPT_OUT_FP_TYPE) and whether the output is FPLib
// (FUNC_GEN_OPT_FPLIB_PORT), and appends one result.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

class DMFxPToFP : public DMUnaryFunc, public DMKernelDecomposition {
public:
  explicit DMFxPToFP(unsigned wE = 8, unsigned wF = 23);
  DMFxPToFP(const DMFxPToFP& other);
  DMFxPToFP& operator=(const DMFxPToFP& other);
  ~DMFxPToFP() override;

  static int getClassId();
  int getTypeId() const override;

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;
  void decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
                       vorsk::FunctionGenerationOptions& options) override;

  // width of the input
  std::int32_t m_w = 0;
  // fraction bits of the input
  std::int32_t m_f = 0;
  // the input is signed
  bool m_signed = false;
  // exponent width
  std::uint32_t m_wE;
  // fraction width (without the hidden bit)
  std::uint32_t m_wF;

  static DMFUniqueId m_classId;
};
