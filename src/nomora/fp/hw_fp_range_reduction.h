#pragma once
// The trigonometric range reduction core: (x mod 2 pi) / 2 pi in [0, 1) of
// every finite x, a NaN for an infinity. Input x and the enable; one
// output. Its kernel, which the trigonometric cores call on |x|, reduces
// |x| and passes small arguments and infinities through.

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
  // The kernel's pass-through bound (arguments of unbiased exponent at most
  // -m_shift pass unchanged) and guard bits; -1 for the defaults:
  // rangeReductionShift(wF), and no guard bits (the unit's own datapath
  // takes rangeReductionGuardBits). The builder fpRangeReduction sets both
  // from trigonometricReduction.
  int m_shift = -1;
  int m_guardBits = -1;

  static DMFUniqueId m_classId;
};

namespace nomora {

// The arguments of at most this magnitude, in units of the unbiased
// exponent, pass the range reduction unchanged: -rangeReductionShift(wF) is
// the largest exponent of its pass-through branch, ceil((wF + 1) / 2).
int rangeReductionShift(unsigned wF);

// Why the range reduction cannot be built for (wE, wF) with the
// pass-through bound Q (shift; -1: rangeReductionShift(wF)), or empty: its
// table (bias + Q + 2 entries) would pass 2^16 entries, or the constant
// bias - Q of its branch test does not fit the unsigned exponent field.
std::string rangeReductionCondition(unsigned wE, unsigned wF, int shift = -1);

// The reduction's table for (wE, wF) with G guard bits and the
// pass-through bound Q (shift; -1: rangeReductionShift(wF)): entry k, for
// the unbiased exponent e = k - Q of the argument, is the R = 3 wF + 11 + G
// bit window of 1/(2 pi) from weight 2^(wF + 1 - e) down:
// floor(2^(e + 2 wF + 9 + G) / (2 pi)) mod 2^R, from 1/(2 pi) at
// 2^wE + R bits. bias + Q + 2 entries.
std::vector<simulation::MPZ> rangeReductionTable(unsigned wE, unsigned wF, unsigned guard = 0, int shift = -1);

// The guard bits of the range-reduction unit's own datapath (the kernel
// that the trigonometric cores call takes none): wE + 2. Its fraction of a
// turn then carries an absolute error below 2^-(2 wF + 8 + G), from above,
// which a result next to a multiple of 2 pi, as small as the format's
// floats come to one, still holds within a step: the truncated result is
// faithful.
unsigned rangeReductionGuardBits(unsigned wE);

// The reduction the trigonometric cores of x take (fpRangeReduction) for a
// working format (wE, wF): the pass-through bound Q + 3 (Q =
// rangeReductionShift(wF)), so that arguments down to 2^-(Q + 2), whose sine
// and cosine x and 1 would not be faithful enough for the quotients of the
// tangent and cotangent, are reduced; G = wE + 9 guard bits; and a reduced
// argument of 2 wF + 7 + G fraction bits, so that its cut adds no more than
// the product's error. The fraction of a turn r then lies within
// 2^-(2 wF + 7 + G) below or above the exact one. Near a multiple of pi/2,
// d quarter turns away, that moves the folded argument of the sine or
// cosine (which is d there) by 4 of those units, a relative error
// 2^-(2 wF + 5 + G) / d; every float of every format the cores serve lies
// at least 2^-(wF + wE + 9) quarter turns from a nonzero multiple of pi/2
// (checked for every format by the tests), so the error stays below
// 2^-(wF + 5), an eighth of what a faithful result leaves.
struct TrigonometricReduction {
  int shift;
  int guard;
  int fractionWidth;
};
TrigonometricReduction trigonometricReduction(unsigned wE, unsigned wF);

} // namespace nomora
