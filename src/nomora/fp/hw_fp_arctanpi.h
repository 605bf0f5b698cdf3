#pragma once
// The atan(x) / pi core. Input x and the enable; one output.

#include <cstdint>
#include <string>

#include <gmpxx.h>
#include <mpfr.h>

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

// The inner core of a form over pi: its builder (fpArcsinX, fpArccosX,
// fpArctanX), the name of its signal, the offset of its lowest exponent
// constant (the formats it serves, as arcFormatCondition), its error bound
// in units of its own format, and MPFR's function over pi with the inverse
// of it (mpfr_asinpi and mpfr_sinpi, ...).
using MPFRFunction = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
struct OverPiInner {
  vorsk::Signal* (*build)(vorsk::Signal*, vorsk::Signal*, std::string);
  std::string name;
  long (*lowestOffset)(unsigned wF);
  int bound;
  MPFRFunction overPi;
  MPFRFunction inverse;
};

// The formats of a form over pi at (wE, wF). The inner core computes f(x)
// with guardBits more fraction bits than the result (at most the 52 its
// tables are made for) at the exponent width it needs for them; 1/pi has
// guardBits + 4 fraction bits more than the result. Their product is
// rounded once into (wE, wF). Near the smallest normal number f(x) is
// about pi 2^emin, of significand pi/2, where its relative error stays
// below bound 2^-(wF + guardBits) / (pi/2): the guard bits are the fewest
// (3 for bounds 2 and 3, 4 for 4) for which that and 1/pi's error together
// stay below a quarter of a unit of 2^emin. The product then lies above
// the midpoint between 2^emin and the value a unit of the binade below it
// wherever the exact value reaches 2^emin, and rounds up to it, and below
// that midpoint where the exact value lies a unit of that binade or more
// below 2^emin (what rounds below 2^emin flushes to zero without
// subnormals); elsewhere the result lies within 0.5 + 1.28 bound
// 2^-guardBits + 0.05 2^-guardBits units of the exact value (faithful).
// Above wF = 52 - guardBits the inner core keeps fewer guard bits: see
// overPiNearSmallest.
struct OverPiFormats {
  int guardBits = 0;
  int innerE = 0;
  int innerF = 0;
  int constantF = 0;
};
OverPiFormats overPiFormats(int wE, int wF, const OverPiInner& inner);

// Where the inner core keeps fewer guard bits than its bound needs, the
// inputs of (wE, wF) whose exact value lies within the product's error of
// the midpoint T = 2^emin - 2^(emin - wF - 2) below the smallest normal
// number (found with MPFR, both signs), where the product could round to
// the wrong side of T: the magnitude patterns of x from first to
// first + nearest.size() - 1 and the magnitude pattern of each one's
// result, |f(x)/pi| rounded to nearest into (wE, wF), zero below the
// smallest normal number. signs: the inputs of either sign (an odd
// function, the result of x's sign), else the positive ones. None wherever
// the guard bits suffice.
struct OverPiNearSmallest {
  mpz_class first = 0;
  std::vector<mpz_class> nearest;
  bool signs = false;
};
OverPiNearSmallest overPiNearSmallest(int wE, int wF, const OverPiInner& inner);

// The kernel of the form `core`, refused (NOMORA_FORMAT_UNSUPPORTED) for
// the formats the inner core does not serve at (wE, wF), as by the
// wrapper: f(x) of the inner core on x widened exactly to the inner
// format (subnormal operands normalised with subnormals), times 1/pi,
// +1.(its constantF fraction bits, rounded to nearest) 2^-2, rounded once
// into (wE, wF) (the result `resultName`). The kernel's restriction text of
// a non-floating-point operand is `kernelText` (none when empty). With
// subnormals the product's results below the normal numbers are subnormal;
// without, the inputs of overPiNearSmallest take their results from its
// table (times 1).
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
vorsk::Signal* overPiKernel(const std::vector<vorsk::Signal*>& is, vorsk::Signal* enable, const std::string& core,
                            const OverPiInner& inner, const std::string& resultName, const std::string& kernelText,
                            std::uint32_t& wE, std::uint32_t& wF, const std::vector<OverPiPoint>& exact = {},
                            bool subnormals = false);

} // namespace nomora
