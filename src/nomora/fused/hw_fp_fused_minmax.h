#pragma once
// The fused minimum/maximum core. Inputs x, y, the select (0 minimum, 1
// maximum) and the enable; one output.

#include <cstdint>
#include <string>

#include "nomora/framework/core_makeup.h"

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

namespace nomora {

// The model of the minimum and maximum cores on two numbers, in a new number
// of the precision (NumValue::allocateMPFR, the caller's): a NaN is passed
// over when the other operand is a number; of values, two zeros give -0 to
// the minimum unless both are +0 and +0 to the maximum unless both are -0,
// and two infinities of one sign, whose difference is NaN, set MPFR's
// range-error flag; of magnitudes, equal magnitudes give the positive
// operand to the maximum and the negative one to the minimum.
mpfr_ptr minMaxOf(mpfr_srcptr x, mpfr_srcptr y, bool maximum, bool magnitude, unsigned precision,
                  mpfr_rnd_t rounding);

// The datapath pieces the minimum and maximum datapaths share (the fused
// minimum and maximum, the multifunction unit).
// Whether a is the larger value of a and b, from the signs and |a| > |b|:
// a > b for two positive numbers, a >= b for two negative ones, +0 above
// -0.
vorsk::Signal* firstIsLarger(vorsk::Signal* signA, vorsk::Signal* signB, vorsk::Signal* aGTb, vorsk::Signal* enable,
                             const std::string& name);
// r with NaN operands passed over: the operand that is no NaN when exactly
// one of a and b is, the canonical NaN (sign 0, exponent all ones, fraction
// 1) when both are (nanBoth).
vorsk::Signal* passNaNOver(vorsk::Signal* r, vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* nanA,
                           vorsk::Signal* nanB, vorsk::Signal* nanBoth, vorsk::Signal* enable, const std::string& name);

} // namespace nomora
