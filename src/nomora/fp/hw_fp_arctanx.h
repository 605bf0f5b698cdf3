#pragma once
// The atan(x) core. Input x and the enable; one output.

#include <cstdint>
#include <string>

#include "nomora/framework/core_makeup.h"
#include "nomora/framework/fp_core_frame.h"

struct TabGenParams;
namespace nomora {
struct TableParamsAccess;
}
namespace vorsk {
class Signal;
}

class DMFloatArcTanX : public DMUnaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatArcTanX(unsigned wE = 8, unsigned wF = 23);
  DMFloatArcTanX(const DMFloatArcTanX& other);
  DMFloatArcTanX& operator=(const DMFloatArcTanX& other);
  ~DMFloatArcTanX() override;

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

private:
  friend struct nomora::TableParamsAccess;

  // The table request of the fraction width w (body B of the selectors).
  static TabGenParams getTableParamsAtanxOx(int w);
};

namespace nomora {

// The formats the inverse trigonometric cores cannot serve: a fraction width
// the coefficient tables are not made for or below 4 (the polynomials read
// three bits below the last fraction bit), and a format whose smallest
// exponent constant, bias - lowestOffset, would be negative.
std::string arcFormatCondition(unsigned wE, unsigned wF, long lowestOffset);
// The offset of the arctangent's lowest exponent constant, bias - wF.
long arctanLowestOffset(unsigned wF);

// The wrapper of the one-operand inverse trigonometric cores: IEEE ports,
// the operand a plain IEEE signal "x", subnormals from the model option
// (with FUNC_GEN_OPT_SUBNORMALS) when `modelSubnormals`, else none, one IEEE
// result through a bit select named from `pattern`, the output port's
// format left as it is; the formats served those of arcFormatCondition
// with bias - lowestOffset(wF).
FPCoreFrame arcFrame(const std::string& core, const std::string& pattern, const std::string& resultNetExpression,
                     bool modelSubnormals, long (*lowestOffset)(unsigned wF));

// The `bits` bits below bit n of v when bit n is set, else the `bits` bits
// below bit n - 1: the fraction of a value whose leading one is bit n or
// bit n - 1, cut.
struct NormalisedFraction {
  vorsk::Signal* normBit;
  vorsk::Signal* fraction;
};
NormalisedFraction normalisedFraction(vorsk::Signal* v, int n, int bits, vorsk::Signal* enable,
                                      const std::string& name);

// The exponent (wE bits) joined to the fraction (wF + 1 bits) plus one
// unit of the fraction's last bit: rounded to nearest with ties away from
// zero, a carry out of the fraction incrementing the exponent; the wF
// fraction bits and the wE exponent bits of the sum.
struct RoundedFields {
  vorsk::Signal* fraction;
  vorsk::Signal* exponent;
};
RoundedFields roundHalfUp(vorsk::Signal* exponent, vorsk::Signal* fraction, int wE, int wF, vorsk::Signal* enable,
                          const std::string& name);

// The polynomial of the coefficient table of the cache file `cache` (one
// request `params`, a unit named `tables`) addressed by the top bits of
// `address`, evaluated (a unit named `polynomial`) at the bits of
// `address` below the address bits down to bit `lowBit`, an unsigned
// fixed-point number whose last bit is `address`'s bit lowBit. A table that
// reads more address bits than the fraction bits above bit lowBit is
// refused with NOMORA_FORMAT_UNSUPPORTED naming `core` and (wE, wF).
vorsk::Signal* tablePolynomial(vorsk::Signal* address, int lowBit, const TabGenParams& params,
                               const std::string& cache, const std::string& tables, const std::string& polynomial,
                               const std::string& core, unsigned wE, unsigned wF, vorsk::Signal* enable);

// The names the arctangent stages give their table and polynomial.
struct AtanNames {
  std::string core;
  std::string tables;
  std::string polynomial;
};

// The magnitude of atan(q) as exponent and fraction fields, from the
// operand's fields and three paths: q itself for |u| < 2^(1-s), u = q or
// its faithful reciprocal when |q| >= 1; u atan(u)/u from the table of
// "arctanxox.cache" rounded to nearest (path 3), pi/2 - atan(u) rounded to
// nearest for |q| >= 1 (path 2), and the constants pi/2 (q infinite) and
// pi/4 (|q| = 1 or `alsoPiO4`), cut after wF bits; never above pi/2 cut
// after wF bits.
struct AtanMagnitude {
  vorsk::Signal* fraction;
  vorsk::Signal* exponent;
};
AtanMagnitude atanMagnitude(vorsk::Signal* q, vorsk::Signal* qInfinite, vorsk::Signal* alsoPiO4,
                            vorsk::Signal* enable, const TabGenParams& params, const AtanNames& names);

// The fraction field of the largest value of wF fraction bits at or below
// pi/2 (pi/2 cut after wF bits: 1.f 2^0), as Unsigned(wF); also that of pi
// (1.f 2^1, the same significand). Cutting a constant rounded to nearest
// at a few more bits instead can carry into the field and land above pi/2
// (at wF + 3 bits: wF = 11 to 14, 93, 106 and 114) or pi (at wF + 5 bits:
// wF = 11 and 12).
vorsk::Signal* halfPiFractionBelow(vorsk::GenericModel* model, int wF, const std::string& name,
                                   const std::string& base);

// The result of the inverse trigonometric cores from their exception
// flags: the canonical NaN when `nan`, a zero when `isZero` (none when
// null), else the computed fields; the sign is `sign` (0 when null) and 0
// for the NaN.
vorsk::Signal* packArcResult(vorsk::Signal* nan, vorsk::Signal* isZero, vorsk::Signal* sign, vorsk::Signal* fraction,
                             vorsk::Signal* exponent, vorsk::Signal* enable, const std::string& name);

} // namespace nomora
