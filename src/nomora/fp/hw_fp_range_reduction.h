#pragma once
// The trigonometric range reduction core: (x mod 2 pi) / 2 pi in [0, 1), x
// itself for small arguments. Input x and the enable; one output. Its
// kernel, which the trigonometric cores call on |x|, reduces |x|.

#include <cstdint>
#include <string>
#include <vector>

#include "nomora/framework/core_makeup.h"
#include "simulation/amath.h"

class DMFloatRangeReduction : public DMUnaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatRangeReduction(unsigned wE = 8, unsigned wF = 23);
  DMFloatRangeReduction(const DMFloatRangeReduction& other);
  DMFloatRangeReduction& operator=(const DMFloatRangeReduction& other);
  ~DMFloatRangeReduction() override;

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
  // The output gives +0 for a reduced value below its normal numbers. The
  // builder fpRangeReduction clears it: there the kernel keeps the low bits
  // of the exponent, which the trigonometric stages read as a signed
  // number (a sine 2 pi r may be normal where r is not).
  bool m_flushBelowNormal = true;

  static DMFUniqueId m_classId;
};

namespace nomora {

// The arguments of at most this magnitude, in units of the unbiased
// exponent, pass the range reduction unchanged: -rangeReductionShift(wF) is
// the largest exponent of its pass-through branch, ceil((wF + 1) / 2).
int rangeReductionShift(unsigned wF);

// Why the range reduction cannot be built for (wE, wF), or empty: its table
// (bias + Q + 2 entries) would pass 2^16 entries, or the constant bias - Q
// of its branch test does not fit the unsigned exponent field.
std::string rangeReductionCondition(unsigned wE, unsigned wF);

// The reduction's table for (wE, wF): entry k, for the unbiased exponent
// e = k - Q of the argument, is the R = 3 wF + 11 bit window of 1/(2 pi)
// from weight 2^(wF + 1 - e) down: floor(2^(e + 2 wF + 9) / (2 pi)) mod 2^R,
// from 1/(2 pi) at 2^wE + R bits. bias + Q + 2 entries.
std::vector<simulation::MPZ> rangeReductionTable(unsigned wE, unsigned wF);

} // namespace nomora
