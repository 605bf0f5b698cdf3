#pragma once
// The rint core: the nearest integral value, ties to even.
// Input x and the enable; one output, IEEE or FPLib as the output port is.
//
// Rint and round (ties away from zero) share one datapath
// (rintRoundDatapath): a table addressed by the distance of the exponent
// from the last fraction bit masks the integer bits and the rounding bit of
// the significand, a second one gives the rounding bit alone, one addition
// rounds, and a 32-entry selection table driven by five flags (zero,
// infinity, NaN, small magnitude, already integral) chooses the fraction
// and the exponent among constants, the input's fields and the computed
// ones. Subnormal operands read as zeros of their sign.

#include <cstdint>
#include <string>

#include "nomora/framework/core_makeup.h"

class DMFloatRint : public DMUnaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatRint(int wE = 8, int wF = 23);
  DMFloatRint(const DMFloatRint& other);
  DMFloatRint& operator=(const DMFloatRint& other);
  ~DMFloatRint() override;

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

  static DMFUniqueId m_classId;
};

namespace nomora {

// The nearest integral value of the floating-point signal x of (wE, wF):
// ties to even with the rint's tie rule, else ties away from zero (the
// round). An FPLib result ("rintR") when fplibResult is set, else IEEE
// ("rintR" or "r").
vorsk::Signal* rintRoundDatapath(vorsk::Signal* x, vorsk::Signal* enable, int wE, int wF, bool tiesToEven,
                                 bool fplibResult);
// The kernel of rint and round: one floating-point input, the widths from
// its type (written to wE and wF), the format refused by
// nearestIntegralCondition naming the core, then the datapath.
vorsk::Signal* nearestKernel(const std::string& core, const std::vector<vorsk::Signal*>& is, vorsk::Signal* enable,
                             bool tiesToEven, bool fplibResult, std::uint32_t& wE, std::uint32_t& wF);

} // namespace nomora
