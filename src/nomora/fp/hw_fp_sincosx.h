#pragma once
// The sine and cosine of x core. Input x and the enable; sin(x) and cos(x).

#include <cstdint>
#include <functional>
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
  // SINGLE: the sine and cosine cores (a signed sine exponent with its
  // underflow); JOINT: the joint core (the sine exponent clamped at 0).
  // Both take a polynomial offset of wF + 3 bits. NaN results are positive
  // in both.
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
  // Where the stages work at a wider exponent (trigonometricExponentWidth),
  // the results come back in the operand's format; the tangent's and
  // cotangent's keep the wider one for their quotient.
  bool narrowResults = true;
  // The guard bits of the evaluation: the normalised argument, the
  // polynomial's argument and the table's values keep wF + 3 + this many
  // bits (the table's output precision at least that).
  int evaluationGuard = 3;
  // When above 0 (and above wF), the results also before their rounding,
  // with this many fraction bits (the quotients' operands).
  int preciseBits = 0;
};

// The stages' results: the sine and the cosine (null where not asked) as
// IEEE (wE, wF) signals, and with SinCosXStages::preciseBits each also as
// the significand 1.f of that many fraction bits (unsigned fixed point)
// and its exponent field, in the stages' working format: the value before
// the rounding where it is computed, the result itself where it is given
// (x, 1, a zero or NaN).
struct SinCosXResult {
  vorsk::Signal* sine = nullptr;
  vorsk::Signal* cosine = nullptr;
  vorsk::Signal* sineSignificand = nullptr;
  vorsk::Signal* sineExponent = nullptr;
  vorsk::Signal* cosineSignificand = nullptr;
  vorsk::Signal* cosineExponent = nullptr;
};

// The sine and the cosine (null where not asked) of the IEEE operand x as
// IEEE (wE, wF) signals "sinXR" / "fpSin" and "cosXR" / "fpCos". Refuses
// formats the stages cannot serve with NOMORA_FORMAT_UNSUPPORTED.
std::pair<vorsk::Signal*, vorsk::Signal*> buildSinCosX(vorsk::Signal* x, vorsk::Signal* enable,
                                                       const TabGenParams& params, const SinCosXStages& stages);
SinCosXResult buildSinCosXStages(vorsk::Signal* x, vorsk::Signal* enable, const TabGenParams& params,
                                 const SinCosXStages& stages);

// The tangent (or with cotangent the cotangent) of the IEEE operand x in
// its format: the stages with their guard bits for a quotient, the
// faithful divider's quotient of the two rounded results at the stages'
// working format, corrected by the residual of the values before the
// rounding and rounded once (faithful), then brought into the format.
vorsk::Signal* buildTrigQuotient(vorsk::Signal* x, vorsk::Signal* enable, const TabGenParams& params,
                                 SinCosXStages stages, bool cotangent);

// The exponent width the stages work at for an IEEE (wE, wF) operand: wE
// where its exponent range holds every sine and cosine the stages give
// that is not zero, every reduced argument and every quotient of the two
// (bias >= 2 (wE + wF) + 16), else the narrowest wider one that does. At
// narrow formats the cosine of a float next to an odd multiple of pi/2 lies
// below the normal numbers while the tangent there is a finite number of
// the format (tan 532.5 at (5,10)), and the reduced argument's exponent
// leaves the field at exponent width 4.
int trigonometricExponentWidth(int wE, int wF);
// x (IEEE, without or with subnormal numbers) in the format of the same
// fraction width and the exponent width `wide`: exactly, a subnormal x
// normalised; zeros, infinities and NaNs as they are.
vorsk::Signal* widenExponent(vorsk::Signal* x, int wide, bool subnormals, vorsk::Signal* enable,
                             const std::string& name);
// r (IEEE) in the format of its fraction width and the exponent width wE:
// beyond the largest finite number an infinity of its sign, below the
// smallest normal number a zero of its sign (with subnormals, 1.f moved
// onto the subnormal grid, cut); infinities and NaNs as they are.
vorsk::Signal* narrowExponent(vorsk::Signal* r, int wE, bool subnormals, vorsk::Signal* enable,
                              const std::string& name);
// datapath(x', fplib) at the exponent width `wide`: on x itself (its
// result in the layout fplibResult asks) where that is x's own width; else
// on x widened (a subnormal x normalised with subnormalOperands, else a
// zero), the IEEE result narrowed back (below the normal numbers a zero of
// its sign, or with subnormalResults 1.f on the subnormal grid, cut;
// beyond the largest number an infinity) and recoded to FPLib where
// fplibResult asks. For the cores whose intermediate values or results at
// narrow exponents lie outside the format's range.
vorsk::Signal* atExponentWidth(vorsk::Signal* x, int wide, bool subnormalOperands, bool subnormalResults,
                               bool fplibResult,
                               const std::function<vorsk::Signal*(vorsk::Signal* x, bool fplibResult)>& datapath,
                               vorsk::Signal* enable, const std::string& name);

// Why the stages cannot be built for (wE, wF), or empty: the constants
// bias - Q - 3 of the small-argument tests do not fit the unsigned exponent
// field, the range reduction cannot be built, or the tables cannot serve
// the fraction width.
std::string sinCosXCondition(unsigned wE, unsigned wF);

} // namespace nomora
