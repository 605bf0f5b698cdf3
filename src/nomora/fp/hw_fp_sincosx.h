#pragma once
// The sine and cosine of x core. Input x and the enable; sin(x) and cos(x).

#include <cstdint>
#include <string>
#include <utility>

#include "nomora/framework/core_makeup.h"

struct TabGenParams;
namespace vorsk {
class Signal;
}
namespace nomora {
struct TableParamsAccess;
}

class DMFloatSinCosX : public DM1In2OutFunc, public DMKernelDecomposition {
public:
  explicit DMFloatSinCosX(unsigned wE = 8, unsigned wF = 23, SubnormalSupport subnormalSupport = SUBNORM_FROM_MODEL);
  DMFloatSinCosX(const DMFloatSinCosX& other);
  DMFloatSinCosX& operator=(const DMFloatSinCosX& other);
  ~DMFloatSinCosX() override;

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
  // subnormal handling
  SubnormalSupport m_subnormalSupport;

  static DMFUniqueId m_classId;

private:
  friend struct nomora::TableParamsAccess;

  // The table request of the fraction width w (body A of the selectors).
  static TabGenParams getTableParams(int w);
};

namespace nomora {

// The stages that reduce |x|, fold the reduced argument and evaluate the
// sine and the cosine of x with one table of sin(pi z / 2) / (2 z), shared
// by the sine, cosine and joint cores and by the tangent and cotangent.
struct SinCosXStages {
  // SINGLE: the sine and cosine cores (polynomial offset of wF + 3 bits, a
  // signed sine exponent with its underflow); JOINT: the joint core (offset
  // of t bits, the sine exponent clamped at 0). NaN results are positive in
  // both.
  enum Form { SINGLE, JOINT };
  Form form = JOINT;
  bool sine = true;
  bool cosine = true;
  // The subnormal operands are values (else zeros).
  bool subnormals = false;
  // The tangent's choices: a reduced argument whose position y in the
  // half-turn is exactly 0 gives an exact zero sine.
  bool exactZeroSineAtYZero = false;
  // The tangent's and cotangent's: NaN results keep the signs the parity
  // rules give (the other cores clear them).
  bool keepNaNSigns = false;
  // The cotangent's: both results four times too large (exponents raised
  // by 2), which leaves their quotient unchanged.
  bool timesFour = false;
  // The core's name in its refusals.
  std::string core;
};

// The sine and the cosine (null where not asked) of the IEEE operand x as
// IEEE (wE, wF) signals "sinXR" / "fpSin" and "cosXR" / "fpCos". Refuses
// formats the stages cannot serve with NOMORA_FORMAT_UNSUPPORTED.
std::pair<vorsk::Signal*, vorsk::Signal*> buildSinCosX(vorsk::Signal* x, vorsk::Signal* enable,
                                                       const TabGenParams& params, const SinCosXStages& stages);

// Why the stages cannot be built for (wE, wF), or empty: the constants
// bias - Q - 3 of the small-argument tests do not fit the unsigned exponent
// field, the range reduction cannot be built, or the tables cannot serve
// the fraction width.
std::string sinCosXCondition(unsigned wE, unsigned wF);

} // namespace nomora
