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
// Whether the result lies below the smallest normal number: its biased
// exponent bias - 1 - lzcZ, plus 1 where the product (roundPiXProduct's)
// has its leading one at the top, is 0 or below (next to the zeros of the
// function at narrow exponents, e.g. cos(pi (1/2 - 2^-16)) at (5,15)). Such
// a result is zero: its exponent would wrap in the field (a pattern of
// exponent 0 or an infinity came out).
vorsk::Signal* piXBelowNormal(const PiXEvaluation& ev, vorsk::Signal* product, int wE, vorsk::Signal* enable);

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

// out = f(pi x), pi x formed at `bits` bits and as many more as x has
// integer bits, in MPFR's widest exponent range; rounded once into out's
// precision with the rounding mode, within the caller's exponent range.
void functionOfPiX(mpfr_ptr out, mpfr_srcptr x, long bits, int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t),
                   mpfr_rnd_t rounding);

// Why the sine and cosine of pi x cannot be built for (wE, wF), or empty.
std::string piXCondition(unsigned wE, unsigned wF);
// The same for their quotients, the tangent and the cotangent of pi x,
// which divide by a sine or cosine of the same format: besides, the
// divisor's smallest values next to its zeros, pi 2^-(wF + 2), must be
// normal numbers (wF at most bias - 2); flushed to zero, they gave an
// infinite quotient where the result is finite.
std::string piXQuotientCondition(unsigned wE, unsigned wF);

} // namespace nomora
