// The atan(x)/pi core. Input x and the enable; one output.

#include "nomora/fp/hw_fp_arctanpi.h"

#include "mqx_common/builders.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fp/hw_fp_arctanx.h"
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

vorsk::Signal* overPiKernel(const std::vector<vorsk::Signal*>& is, vorsk::Signal* enable,
                            vorsk::Signal* (*inner)(vorsk::Signal*, vorsk::Signal*, std::string),
                            const std::string& innerName, const std::string& resultName, const std::string& kernelText,
                            std::uint32_t& wE, std::uint32_t& wF, const std::vector<OverPiPoint>& exact,
                            bool subnormals) {
  using namespace vorsk;
  ZARN_ASSERT(is.size()==1, nullptr);
  FloatingPoint* fpX = is[0]->fp();
  ZARN_ASSERT(fpX!=NULL, kernelText.empty() ? nullptr : kernelText.c_str());
  wE = fpX->exp();
  wF = fpX->frac();
  const int E = static_cast<int>(wE), F = static_cast<int>(wF);
  const long bias = (1L << (E - 1)) - 1;
  GenericModel* model = is[0]->getModel();
  const std::string base = is[0]->basename();
  Signal* value = inner(is[0], enable, innerName);
  Unsigned expType(E);
  Unsigned fracType(F);
  Signal* cstBiasM2 = constant(model, &expType, bias - 2, "cstBiasM2", base);
  Signal* z = zero(model, "z", base);
  Signal* ooPi = constantOOPi(model, F + 1, "ooPi", base);
  Signal* fracOOPi = range(ooPi, F - 1, 0, &fracType, "fracOOPi");
  FloatingPoint type(wE, wF);
  Signal* fpOOPi = conc(z, cstBiasM2, fracOOPi, "fpOOPiR", &type);
  if (exact.empty()) return fpMul(value, fpOOPi, enable, resultName, false, subnormals);

  // The exact points, on the operand's classes and fields: their flags
  // index a table of the results, which goes into the product in place of
  // f(x), times 1 in place of 1/pi, where a flag is set.
  Signal* x = is[0];
  // With subnormals a subnormal x is a value (acos(x)/pi of the largest
  // one at (4,8) lies five steps below 1/2).
  const std::vector<Signal*> exc = getExceptions(x, enable, !subnormals, false, "excXPi");
  Signal* signX = sign(x, "signXPi");
  Signal* positive = inv(signX, enable, "positiveXPi");
  Signal* one = And(exc[1], compareEQ(exponent(x, "expXPi"), constant(model, &expType, bias, "cstBiasPi", base), enable,
                                      "expXIsBiasPi"),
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
  // The points exclude each other: entry k of the table (flag k alone) is
  // point k's result.
  std::vector<simulation::MPZ> entries(std::size_t{1} << exact.size());
  for (std::size_t k = 0; k < exact.size(); ++k) {
    const OverPiPoint& p = exact[k];
    simulation::MPZ& bits = entries[std::size_t{1} << k];
    if (p.zero) continue;
    mpz_set_si(bits.get(), bias + p.exponent);
    mpz_mul_2exp(bits.get(), bits.get(), static_cast<mp_bitcnt_t>(F));
    if (p.sign < 0) mpz_setbit(bits.get(), static_cast<mp_bitcnt_t>(E + F));
  }
  Signal* flagBits = conc(flags, "exactPiFlags");
  Signal* exactValue = table(flagBits, entries, &type, enable, "exactPiValues", false);
  Signal* any = OrR(flagBits, enable, "exactPi");
  Signal* fpOne = conc(z, constant(model, &expType, bias, "cstBiasOnePi", base),
                       constant(model, &fracType, 0, "cstZeroFracPi", base), "fpOnePi", &type);
  return fpMul(mux(value, exactValue, any, enable, "valueExactPi"), mux(fpOOPi, fpOne, any, enable, "factorExactPi"),
               enable, resultName, false, subnormals);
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
  os.push_back(nomora::overPiKernel(is, enable, fpArctanX, "atanX", "rAtanPi", "", m_wE, m_wF,
                                    {{P::PLUS_INFINITY, 1, -1}, {P::MINUS_INFINITY, -1, -1}, {P::PLUS_ONE, 1, -2},
                                     {P::MINUS_ONE, -1, -2}}));
}
