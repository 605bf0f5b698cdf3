#pragma once
// The sin(x) core. Input x and the enable; one output.

#include <cstdint>
#include <vector>

#include "nomora/framework/core_makeup.h"

struct TabGenParams;
namespace nomora {
struct TableParamsAccess;
}
namespace vorsk {
class Signal;
}

class DMFloatSinX : public DMUnaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatSinX(unsigned wE = 8, unsigned wF = 23, bool noRangeReduction = false, bool useMemoryBlocks = false);
  DMFloatSinX(const DMFloatSinX& other);
  DMFloatSinX& operator=(const DMFloatSinX& other);
  ~DMFloatSinX() override;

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
  // the form without argument reduction (single precision on hard
  // floating point only)
  bool m_noRangeReduction;
  // tables in memory blocks
  bool m_useMemoryBlocks;

  static DMFUniqueId m_classId;

private:
  friend struct nomora::TableParamsAccess;

  // The table request of the fraction width w (body A of the selectors).
  static TabGenParams getTableParams(int w);
};

namespace nomora {

// sin |rrx| of a single-precision rrx on hard floating-point operators:
// |rrx| = a + b with a a multiple of 1/64 (its sine and cosine from tables
// of 2^(p + 1) entries) and b < 1/64 (short Taylor polynomials). p is 6
// (|rrx| < 2) or 8 (|rrx| < 8); o is the caller's one-bit constant 1.
struct HardSinEvaluation {
  vorsk::Signal* value;
  // Its sign bit, and its exponent and fraction (31 bits).
  vorsk::Signal* signBit;
  vorsk::Signal* expFrac;
};
HardSinEvaluation buildHardSinEvaluation(vorsk::Signal* rrx, int p, vorsk::Signal* o, vorsk::Signal* enable);

// The entries of the evaluation's mask table for p (6 or 8).
std::vector<std::int64_t> hardSinMaskTable(int p);

// Whether the sine or cosine of x is built on hard floating point: an IEEE
// single-precision operand without range reduction on a model whose device
// has hard single-precision multiply-add and hard floating point enabled.
bool sinCosHardArchitecture(vorsk::Signal* x, bool noRangeReduction);

// Whether |x| > 2 pi (both at 100 bits): outside the domain of the sine and
// cosine built without range reduction, whose models mark those results.
bool outsideTwoPi(mpfr_srcptr x);

} // namespace nomora
