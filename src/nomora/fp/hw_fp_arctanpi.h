#pragma once
// The atan(x) / pi core. Input x and the enable; one output.

#include <cstdint>
#include <string>

#include "nomora/framework/core_makeup.h"

class DMFloatArcTanPi : public DMUnaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatArcTanPi(unsigned wE = 8, unsigned wF = 23);
  DMFloatArcTanPi(const DMFloatArcTanPi& other);
  DMFloatArcTanPi& operator=(const DMFloatArcTanPi& other);
  ~DMFloatArcTanPi() override;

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

// What the cores over pi (arctangent, arcsine and arccosine over pi) share.

// f(x)/pi rounded once, at the result's precision, with the first rounding
// mode: fOverPi is MPFR's function over pi (mpfr_atanpi, mpfr_asinpi,
// mpfr_acospi). A quotient of f(x) and pi held at a fixed precision loses
// what lies below it: near +-1/2 (acos of a tiny x, atan of a huge one)
// both directed roundings then fell on one side of the exact value.
void overPiFunction(std::vector<NumValue>& out, const std::vector<NumValue>& in,
                    const std::vector<unsigned>& precisions, const std::vector<mpfr_rnd_t>& roundings,
                    int (*fOverPi)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t));

// The wrapper: IEEE input ports only, the operand a plain signal "x" of the
// port's widths, no options (with modelSubnormals the model's subnormal
// option, key 1), one IEEE result joined through a bit select
// named from `pattern`, the output port's format left as it is. The
// formats served are the inner core's (its lowest exponent constant bias -
// lowestOffset(wF)).
bool decomposeOverPi(CMathFunc* unit, DMKernelDecomposition& kernel, std::uint32_t& wE, std::uint32_t& wF,
                     const std::string& core, const std::string& pattern, const std::string& resultNetExpression,
                     long (*lowestOffset)(unsigned wF), bool modelSubnormals = false);

// The kernel: the inner core's unit through `inner` (signal `innerName`)
// times the floating-point constant 1/pi, +1.(low wF bits of the wF + 1-bit
// constant) 2^-2, through fpMul (the result `resultName`). The kernel's
// restriction text of a non-floating-point operand is `kernelText` (none
// when empty). With subnormals the product's results below the normal
// numbers are subnormal.
//
// The operands whose result is a power of two of the format (or zero) give
// it exactly (f(x) and 1/pi each cut before their product left 0.49999997
// for atan(+inf)/pi at (8,23)): each point is an operand class and the
// result's value, which the product takes times 1 in place of f(x) times
// 1/pi.
struct OverPiPoint {
  enum Kind { ZERO, PLUS_INFINITY, MINUS_INFINITY, PLUS_ONE, MINUS_ONE } kind;
  // +-2^exponent, or +0 when zero is set.
  int sign = 1;
  int exponent = 0;
  bool zero = false;
};
vorsk::Signal* overPiKernel(const std::vector<vorsk::Signal*>& is, vorsk::Signal* enable,
                            vorsk::Signal* (*inner)(vorsk::Signal*, vorsk::Signal*, std::string),
                            const std::string& innerName, const std::string& resultName, const std::string& kernelText,
                            std::uint32_t& wE, std::uint32_t& wF, const std::vector<OverPiPoint>& exact = {},
                            bool subnormals = false);

} // namespace nomora
