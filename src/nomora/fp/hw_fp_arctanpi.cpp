// The atan(x)/pi core. Input x and the enable; one output.

#include "nomora/fp/hw_fp_arctanpi.h"

#include <algorithm>
#include <cmath>

#include "mqx_common/builders.h"
#include "mqx_common/float_values.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fp/hw_fp_arctanx.h"
#include "nomora/fp/hw_fp_sincosx.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

namespace nomora {

void overPiFunction(std::vector<NumValue>& out, const std::vector<NumValue>& in,
                    const std::vector<unsigned>& precisions, const std::vector<mpfr_rnd_t>& roundings,
                    int (*fOverPi)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)) {
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  fOverPi(r, in[0].fp, roundings[0]);
  out.emplace_back(r);
}

bool decomposeOverPi(CMathFunc* unit, DMKernelDecomposition& kernel, std::uint32_t& wE, std::uint32_t& wF,
                     const std::string& core, const std::string& pattern, const std::string& resultNetExpression,
                     long (*lowestOffset)(unsigned wF), bool modelSubnormals) {
  return arcFrame(core, pattern, resultNetExpression, modelSubnormals, lowestOffset).decompose(unit, kernel, wE, wF);
}

namespace {

// The relative error of the product near 2^emin, in units of 2^-wF: the
// inner core's bound 2^-(its guard bits) over the significand pi/2 of f(x)
// there, 1/pi's half unit 2^-(guardBits + 5) over its significand 4/pi.
double overPiError(const OverPiFormats& f, int wF, int bound) {
  const double quarterPi = std::atan(1.0);
  return bound * std::ldexp(1.0, -(f.innerF - wF)) / (2 * quarterPi) + std::ldexp(1.0, -(f.guardBits + 5)) * quarterPi;
}

} // namespace

OverPiFormats overPiFormats(int wE, int wF, const OverPiInner& inner) {
  OverPiFormats f;
  // The fewest guard bits whose error near 2^emin stays below a quarter
  // of a unit, then the inner fraction within the tables' reach.
  for (f.innerF = wF; overPiError(f, wF, inner.bound) >= 0.25; f.innerF = wF + f.guardBits) ++f.guardBits;
  f.innerF = std::min(wF + f.guardBits, static_cast<int>(kWidestTableFraction));
  f.constantF = wF + f.guardBits + 4;
  f.innerE = wE;
  while (f.innerE < 30 && !arcFormatCondition(static_cast<unsigned>(f.innerE), static_cast<unsigned>(f.innerF),
                                              inner.lowestOffset(static_cast<unsigned>(f.innerF)))
                               .empty())
    ++f.innerE;
  return f;
}

OverPiNearSmallest overPiNearSmallest(int wE, int wF, const OverPiInner& inner) {
  OverPiNearSmallest near;
  const OverPiFormats formats = overPiFormats(wE, wF, inner);
  const double error = overPiError(formats, wF, inner.bound);
  if (error < 0.25) return near;
  mqx::MPFRExponentRange exponents;
  exponents.setWidest();
  const long bias = (1L << (wE - 1)) - 1, emin = 1 - bias;
  const mpfr_prec_t precision = wF + 100;
  mpfr_t t, lo, hi, x, v;
  mpfr_inits2(precision, t, lo, hi, x, v, static_cast<mpfr_ptr>(nullptr));
  // T and the band T -+ 2 error 2^(emin - wF): the product of an exact
  // value below 2^(emin + 1) lies within that of it.
  mpfr_set_si_2exp(t, 1, emin, MPFR_RNDN);
  mpfr_set_si_2exp(v, 1, emin - wF - 2, MPFR_RNDN);
  mpfr_sub(t, t, v, MPFR_RNDN);
  mpfr_set_d(v, error, MPFR_RNDU);
  mpfr_mul_2si(v, v, emin - wF + 1, MPFR_RNDU);
  mpfr_sub(lo, t, v, MPFR_RNDD);
  mpfr_add(hi, t, v, MPFR_RNDU);
  // The magnitude pattern of a positive value rounded into (wE, wF) with
  // the rounding given: zero below the smallest normal number.
  auto patternOf = [&](mpfr_srcptr value, mpfr_rnd_t rounding) {
    mpfr_t y;
    mpfr_init2(y, wF + 1);
    mpfr_set(y, value, rounding);
    mpz_class code = 0;
    if (mpfr_cmp_si_2exp(y, 1, emin) >= 0) {
      const long e = static_cast<long>(mpfr_get_exp(y)) - 1;
      mpfr_mul_2si(y, y, wF - e, MPFR_RNDN);
      mpz_class m;
      mpfr_get_z(m.get_mpz_t(), y, MPFR_RNDN);
      code = (mpz_class(e + bias) << wF) + m - (mpz_class(1) << wF);
    }
    mpfr_clear(y);
    return code;
  };
  // The inputs around the inverse images of the band's ends.
  inner.inverse(x, lo, MPFR_RNDN);
  mpfr_abs(x, x, MPFR_RNDN);
  mpz_class from = patternOf(x, MPFR_RNDN);
  inner.inverse(x, hi, MPFR_RNDN);
  mpfr_abs(x, x, MPFR_RNDN);
  mpz_class to = patternOf(x, MPFR_RNDN);
  if (from > to) std::swap(from, to);
  const mpz_class largest = (mpz_class(1) << (wE + wF)) - (mpz_class(1) << wF) - 1;
  from = from > 2 ? mpz_class(from - 2) : mpz_class(0);
  to = std::min<mpz_class>(to + 2, largest);
  mpz_class first = 1, last = 0;
  for (mpz_class code = from; code <= to; ++code) {
    for (const bool minus : {false, true}) {
      const mpz_class bits = minus ? mpz_class(code + (mpz_class(1) << (wE + wF))) : code;
      mqx::unpackFloat(x, bits.get_mpz_t(), wE, wF, false, false);
      inner.overPi(v, x, MPFR_RNDN);
      mpfr_abs(v, v, MPFR_RNDN);
      if (mpfr_nan_p(v) || mpfr_cmp(v, lo) < 0 || mpfr_cmp(v, hi) > 0) continue;
      if (minus) {
        near.signs = true;
      } else {
        if (first > last) first = code;
        last = code;
      }
    }
  }
  if (first <= last) {
    near.first = first;
    for (mpz_class code = first; code <= last; ++code) {
      mqx::unpackFloat(x, code.get_mpz_t(), wE, wF, false, false);
      inner.overPi(v, x, MPFR_RNDN);
      near.nearest.push_back(patternOf(v, MPFR_RNDN));
    }
  }
  mpfr_clears(t, lo, hi, x, v, static_cast<mpfr_ptr>(nullptr));
  return near;
}

vorsk::Signal* overPiKernel(const std::vector<vorsk::Signal*>& is, vorsk::Signal* enable, const std::string& core,
                            const OverPiInner& inner, const std::string& resultName, const std::string& kernelText,
                            std::uint32_t& wE, std::uint32_t& wF, const std::vector<OverPiPoint>& exact,
                            bool subnormals) {
  using namespace vorsk;
  ZARN_ASSERT(is.size()==1, nullptr);
  FloatingPoint* fpX = is[0]->fp();
  ZARN_ASSERT(fpX!=NULL, kernelText.empty() ? nullptr : kernelText.c_str());
  wE = fpX->exp();
  wF = fpX->frac();
  const int E = static_cast<int>(wE), F = static_cast<int>(wF);
  // The formats the inner core serves at the result's own width, as the
  // wrapper (its wider inner format would serve more).
  const std::string condition = arcFormatCondition(wE, wF, inner.lowestOffset(wF));
  if (!condition.empty()) raiseFormatUnsupported(core, wE, wF, condition);
  const OverPiFormats formats = overPiFormats(E, F, inner);
  GenericModel* model = is[0]->getModel();
  const std::string base = is[0]->basename();
  Signal* x = is[0];

  // x in the inner format, exactly: the exponent widened where the inner
  // core needs it, the fraction continued by zeros.
  FloatingPoint innerType(static_cast<unsigned>(formats.innerE), static_cast<unsigned>(formats.innerF));
  Signal* xInner = widenExponent(x, formats.innerE, subnormals, enable, "xPiWide");
  if (formats.innerF > F) {
    Unsigned padType(formats.innerF - F);
    xInner = conc(xInner, constant(model, &padType, 0, "xPiPad", base), "xPiInner", &innerType);
  }
  Signal* value = inner.build(xInner, enable, inner.name);

  // 1/pi = +1.(constantF bits) 2^-2, in the inner exponent width.
  const long innerBias = (1L << (formats.innerE - 1)) - 1;
  Unsigned constantExpType(formats.innerE);
  Unsigned constantFracType(formats.constantF);
  FloatingPoint constantType(static_cast<unsigned>(formats.innerE), static_cast<unsigned>(formats.constantF));
  Signal* z = zero(model, "z", base);
  Signal* ooPi = constantOOPi(model, formats.constantF + 1, "ooPi", base);
  Signal* fracOOPi = range(ooPi, formats.constantF - 1, 0, &constantFracType, "fracOOPi");
  Signal* fpOOPi =
      conc(z, constant(model, &constantExpType, innerBias - 2, "cstBiasM2", base), fracOOPi, "fpOOPiR", &constantType);
  FloatingPoint type(wE, wF);
  const long bias = (1L << (E - 1)) - 1;
  // Where a flag of the exact points or of the inputs next to the smallest
  // normal number is set, the product takes their value (special) in place
  // of f(x), times 1 in place of 1/pi.
  Signal* exactPoint = nullptr;
  Signal* special = nullptr;
  Signal* signX = sign(x, "signXPi");
  Signal* positive = inv(signX, enable, "positiveXPi");

  // The exact points, on the operand's classes and fields: their flags
  // index a table of the results (in the inner format).
  if (!exact.empty()) {
    Unsigned expType(E);
    // With subnormals a subnormal x is a value (acos(x)/pi of the largest
    // one at (4,8) lies five steps below 1/2).
    const std::vector<Signal*> exc = getExceptions(x, enable, !subnormals, false, "excXPi");
    Signal* one = And(
        exc[1],
        compareEQ(exponent(x, "expXPi"), constant(model, &expType, bias, "cstBiasPi", base), enable, "expXIsBiasPi"),
        exc[4], enable, "magnitudeOnePi");
    std::vector<Signal*> flags;
    for (const OverPiPoint& p : exact) {
      switch (p.kind) {
      case OverPiPoint::ZERO: flags.push_back(exc[0]); break;
      case OverPiPoint::PLUS_INFINITY: flags.push_back(And(exc[2], positive, enable, "plusInfPi")); break;
      case OverPiPoint::MINUS_INFINITY: flags.push_back(And(exc[2], signX, enable, "minusInfPi")); break;
      case OverPiPoint::PLUS_ONE: flags.push_back(And(one, positive, enable, "plusOnePi")); break;
      case OverPiPoint::MINUS_ONE: flags.push_back(And(one, signX, enable, "minusOnePi")); break;
      }
    }
    // The points exclude each other: entry k of the table (flag k alone)
    // is point k's result.
    std::vector<simulation::MPZ> entries(std::size_t{1} << exact.size());
    for (std::size_t k = 0; k < exact.size(); ++k) {
      const OverPiPoint& p = exact[k];
      simulation::MPZ& bits = entries[std::size_t{1} << k];
      if (p.zero) continue;
      mpz_set_si(bits.get(), innerBias + p.exponent);
      mpz_mul_2exp(bits.get(), bits.get(), static_cast<mp_bitcnt_t>(formats.innerF));
      if (p.sign < 0) mpz_setbit(bits.get(), static_cast<mp_bitcnt_t>(formats.innerE + formats.innerF));
    }
    Signal* flagBits = conc(flags, "exactPiFlags");
    exactPoint = OrR(flagBits, enable, "exactPi");
    special = table(flagBits, entries, &innerType, enable, "exactPiValues", false);
  }

  // The inputs next to the smallest normal number whose product its error
  // could put on the wrong side of the midpoint below it: their nearest
  // values from a table addressed by the low bits of |x|.
  const OverPiNearSmallest near = subnormals ? OverPiNearSmallest{} : overPiNearSmallest(E, F, inner);
  Signal* nearSmallest = nullptr;
  if (!near.nearest.empty()) {
    Unsigned magnitudeType(E + F);
    Signal* magnitude = range(x, E + F - 1, 0, &magnitudeType, "magnitudeXPi");
    const mpz_class last = near.first + near.nearest.size() - 1;
    nearSmallest = And(
        compareGTE(magnitude,
                   constant(model, &magnitudeType, simulation::MPZ(near.first.get_mpz_t()), "nearMinFirst", base),
                   enable, "nearMinAbove"),
        compareLTE(magnitude, constant(model, &magnitudeType, simulation::MPZ(last.get_mpz_t()), "nearMinLast", base),
                   enable, "nearMinBelow"),
        enable, "nearMinPi");
    if (!near.signs) nearSmallest = And(nearSmallest, positive, enable, "nearMinPositive");
    int b = 1;
    while ((std::size_t{1} << b) < near.nearest.size()) ++b;
    std::vector<simulation::MPZ> entries(std::size_t{1} << b);
    for (std::size_t k = 0; k < near.nearest.size(); ++k) {
      const mpz_class code = near.first + k;
      const mpz_class& r = near.nearest[k];
      mpz_class inInner = 0;
      if (r != 0) {
        const mpz_class exponentField = (r >> F) - bias + innerBias;
        const mpz_class fractionField = r & ((mpz_class(1) << F) - 1);
        inInner = (exponentField << formats.innerF) + (fractionField << (formats.innerF - F));
      }
      mpz_set(entries[mpz_class(code & ((mpz_class(1) << b) - 1)).get_ui()].get(), inInner.get_mpz_t());
    }
    Unsigned innerMagnitudeType(formats.innerE + formats.innerF);
    Signal* nearValue = conc(near.signs ? signX : z,
                             table(range(x, b - 1, 0, nullptr, "nearMinAddress"), entries, &innerMagnitudeType, enable,
                                   "nearMinValues", false),
                             "nearMinValue", &innerType);
    special = special ? mux(special, nearValue, nearSmallest, enable, "specialNearMinPi") : nearValue;
  }
  Signal* replace = exactPoint ? exactPoint : nearSmallest;
  if (exactPoint && nearSmallest) replace = Or(exactPoint, nearSmallest, enable, "replacedPi");
  if (!replace) return fpMulInto(value, fpOOPi, &type, enable, resultName, subnormals);
  Signal* fpOne = conc(z, constant(model, &constantExpType, innerBias, "cstBiasOnePi", base),
                       constant(model, &constantFracType, 0, "cstZeroFracPi", base), "fpOnePi", &constantType);
  return fpMulInto(mux(value, special, replace, enable, "valueExactPi"),
                   mux(fpOOPi, fpOne, replace, enable, "factorExactPi"), &type, enable, resultName, subnormals);
}

} // namespace nomora

DMFloatArcTanPi::DMFloatArcTanPi(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatArcTanPi::DMFloatArcTanPi(const DMFloatArcTanPi& other) = default;
DMFloatArcTanPi& DMFloatArcTanPi::operator=(const DMFloatArcTanPi& other) = default;
DMFloatArcTanPi::~DMFloatArcTanPi() = default;

int DMFloatArcTanPi::getClassId() { return m_classId.getId(); }
int DMFloatArcTanPi::getTypeId() const { return getClassId(); }

void DMFloatArcTanPi::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                               std::vector<mpfr_rnd_t> roundings, bool) {
  nomora::overPiFunction(out, in, precisions, roundings, mpfr_atanpi);
}

bool DMFloatArcTanPi::decompose(CMathFunc* unit) {
  return nomora::decomposeOverPi(unit, *this, m_wE, m_wF, "DMFloatArcTanPi", "arctanR_uid%d", "rN!=NULL",
                                 nomora::arctanLowestOffset);
}

// An arctangent unit times 1/pi; +-1/2 at +-infinity and +-1/4 at +-1
// exactly.
void DMFloatArcTanPi::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                      vorsk::Signal* enable, vorsk::FunctionGenerationOptions&) {
  using P = nomora::OverPiPoint;
  os.push_back(nomora::overPiKernel(
      is, enable, "DMFloatArcTanPi", {fpArctanX, "atanX", nomora::arctanLowestOffset, 3, mpfr_atanpi, mpfr_tanpi},
      "rAtanPi", "", m_wE, m_wF,
      {{P::PLUS_INFINITY, 1, -1}, {P::MINUS_INFINITY, -1, -1}, {P::PLUS_ONE, 1, -2}, {P::MINUS_ONE, -1, -2}}));
}
