#pragma once
// The sin(pi x) core. Input x and the enable; one output.

#include <cstdint>

#include <mpfr.h>
#include <string>
#include <utility>

#include "nomora/framework/core_makeup.h"

struct TabGenParams;
namespace vorsk {
class Signal;
}

class DMFloatSinPiX : public DMUnaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatSinPiX(unsigned wE = 8, unsigned wF = 23);
  DMFloatSinPiX(const DMFloatSinPiX& other);
  DMFloatSinPiX& operator=(const DMFloatSinPiX& other);
  ~DMFloatSinPiX() override;

  static int getClassId();
  int getTypeId() const override;

  // The table request for the fraction width w (rule C: two guard bits).
  static TabGenParams getTableParams(int w);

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

// The stages the sine and the cosine of pi x share.
//
// |x| modulo 2 in fixed point: 1.fracX shifted left by expX - (bias - Q - 1)
// within wF + Q + 2 bits, one integer bit (the parity of the integer part)
// and wF + Q + 1 fraction bits.
vorsk::Signal* piXFixedPoint(vorsk::Signal* expX, vorsk::Signal* oFracX, int wE, int wF, int q, vorsk::Signal* enable,
                             const std::string& constantName, const std::string& resultName);

// The folded argument z (wF + Q bits) normalised, and the first t' bits of
// g(z) = sin(pi z / 2) / (2 z) from the table and polynomial at z.
struct PiXEvaluation {
  vorsk::Signal* alignedZ;
  vorsk::Signal* lzcZ;
  vorsk::Signal* g;
};
PiXEvaluation evaluatePiX(vorsk::Signal* z, vorsk::Signal* enable, const TabGenParams& params, int wE, int wF, int q,
                          const std::string& tableName, const std::string& polynomialName, const std::string& core);

// The product rounded to nearest (ties away) after its leading one, with
// the exponent raised by the normalisation bit and a rounding carry:
// [fraction (unsigned wF), the low wE bits of the exponent].
std::pair<vorsk::Signal*, vorsk::Signal*> roundPiXProduct(vorsk::Signal* product, vorsk::Signal* expP, int wE, int wF,
                                                          vorsk::Signal* enable);

// The parity of the integer part of a finite x (read from the MPFR value,
// so that integers past the range of a long keep theirs) and the fraction
// of x at the precision as a double (NaN for NaN and the infinities).
struct PiXParts {
  bool even = false;
  double fraction = 0.0;
};
PiXParts piXParts(mpfr_srcptr x, mpfr_prec_t precision);

// out = f(pi x) rounded once into out's precision with the rounding mode,
// computed in MPFR's widest exponent range and then held to the caller's:
// sin(pi x) and tan(pi x) as MPFR gives them (exact where the value is one
// of the format's: +-1 at the odd multiples of 1/2 and of 1/4), cot(pi x)
// as the reciprocal of a tangent 200 bits wider.
enum class PiXFunction { SINE, TANGENT, COTANGENT };
void functionOfPiX(mpfr_ptr out, mpfr_srcptr x, PiXFunction f, mpfr_rnd_t rounding);

// Why the sine and cosine of pi x cannot be built for (wE, wF), or empty.
std::string piXCondition(unsigned wE, unsigned wF);

// The exponent width at which the functions of pi x of (wE, wF) compute:
// wE where its range holds every result their datapaths form that is not
// zero (the smallest, next to a zero of the sine or the cosine, lies near
// 2^-(wF + 1): bias >= wF + 4), else the narrowest wider one. At narrow
// formats such results lie below the smallest normal number
// (cos(pi 0.498046875) is about 2^-8 at (4,7), whose normal numbers end at
// 2^-6), where the datapaths' exponents would wrap around, and a tangent
// there is a finite number of the format.
int piXExponentWidth(int wE, int wF);
// Refuses (wE, wF) for `core` where the sine's or the cosine's coefficient
// table of pi x reads more address bits than the fraction has: for the
// cores whose sine and cosine units are built later at the wider exponent,
// so that the refusal names the format asked for.
void requirePiXTables(const std::string& core, unsigned wE, unsigned wF);

} // namespace nomora
