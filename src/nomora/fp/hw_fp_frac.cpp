// The fractional part core: x - trunc(x), with the sign of x.

#include "nomora/fp/hw_fp_frac.h"

#include "mqx_common/builders.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fp/hw_fp_floor.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

namespace {

// Beyond the bound on bias + wF, the smallest fractional part, 2^-wF (of
// 1 + 2^-wF), must be a normal number: its biased exponent bias - wF is at
// least 1.
std::string fracCondition(unsigned wE, unsigned wF) {
  std::string condition = nomora::integralBoundCondition(wE, wF);
  if (condition.empty() && std::int64_t{wF} > (std::int64_t{1} << (wE - 1)) - 2)
    condition = "the smallest fractional part 2^-" + std::to_string(wF) + " is below the smallest normal number";
  return condition;
}

} // namespace

DMFloatFrac::DMFloatFrac(int wE, int wF) : m_wE(static_cast<std::uint32_t>(wE)), m_wF(static_cast<std::uint32_t>(wF)) {}

DMFloatFrac::DMFloatFrac(const DMFloatFrac& other) = default;
DMFloatFrac& DMFloatFrac::operator=(const DMFloatFrac& other) = default;
DMFloatFrac::~DMFloatFrac() = default;

int DMFloatFrac::getClassId() { return m_classId.getId(); }
int DMFloatFrac::getTypeId() const { return getClassId(); }

// mpfr_frac: the sign of the input; an integral or infinite input gives a
// zero of its sign.
void DMFloatFrac::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                           std::vector<mpfr_rnd_t>, bool) {
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  mpfr_frac(r, in[0].fp, MPFR_RNDN);
  out.emplace_back(r);
}

// An IEEE operand; the result as the output port is, an FPLib output asked
// for by FUNC_GEN_OPT_OUT_FPLIB.
bool DMFloatFrac::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame = nomora::integralFrame("DMFloatFrac", "fracR_uid%d", "sRN!=NULL", fracCondition);
  frame.options = {
      nomora::presenceOption(vorsk::FUNC_GEN_OPT_OUT_FPLIB, nomora::FPCoreFrame::Option::IF_OUTPUT_FPLIB)};
  frame.outputs[0].select = nomora::FrameLayout::ofOutputPort();
  frame.outputs[0].format = nomora::FrameLayout::ofOutputPort();
  return frame.decompose(unit, *this, m_wE, m_wF);
}

void DMFloatFrac::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                  vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  using namespace vorsk;
  // 1. Checks, widths, fields and classes.
  ZARN_ASSERT(is.size()==1, nullptr);
  Signal* x = is[0];
  ZARN_ASSERT(x->fp()!=NULL, nullptr);
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  const std::string condition = fracCondition(m_wE, m_wF);
  if (!condition.empty()) nomora::raiseFormatUnsupported("DMFloatFrac", m_wE, m_wF, condition);
  const bool fplibResult = options.isOptionValid(FUNC_GEN_OPT_OUT_FPLIB);
  const int wE = static_cast<int>(m_wE), wF = static_cast<int>(m_wF);
  GenericModel* model = x->getModel();
  const std::string base = x->basename();
  auto cst = [&](int width, std::int64_t value, const std::string& name) {
    Unsigned type(width);
    return constant(model, &type, value, name, base);
  };
  const nomora::IntegralFields fields = nomora::integralFields(x, enable, wF);
  Signal* expX = fields.expX;
  Signal* fracX = fields.fracX;
  Signal* signX = fields.signX;
  Signal* zeroX = fields.zeroX;
  Signal* regX = fields.regX;
  Signal* infX = fields.infX;
  Signal* nanX = fields.nanX;
  Unsigned fracType(wF);

  // 2. Constants.
  const std::int64_t bias = (std::int64_t{1} << (wE - 1)) - 1;
  Signal* cstBias = cst(wE, bias, "cstBias");
  Signal* cstBiasPwF = cst(wE, bias + wF, "cstBiasPwF");
  Signal* cstBiasM1 = cst(wE, bias - 1, "cstBiasM1");
  Signal* oneBit = one(model, "one", base);
  Signal* zeroBit = zero(model, "zero", base);
  const int countBits = static_cast<int>(simulation::bitsForValue(wF));
  Signal* cstWF = cst(countBits, wF, "cstWF");

  // 3. Integral (or infinite or NaN), or below one in magnitude.
  Signal* resIsZero = compareGTE(expX, cstBiasPwF, enable, "resIsZero");
  Signal* resIsX = compareLTE(expX, cstBiasM1, enable, "resIsX");

  // 4 and 5. The significand moved left by the unbiased exponent e (0 ..
  // wF - 1 in the computing range); its low wF bits are the bits below the
  // binary point.
  Unsigned sigType(wF + 1);
  Signal* oFracX = conc(oneBit, fracX, "oFracX", &sigType);
  Signal* shiftValue = sub(expX, cstBias, enable, "shiftValue");
  Unsigned amountType(countBits);
  Signal* shiftAmount = range(shiftValue, countBits - 1, 0, &amountType, "shiftAmount");
  Signal* alignedXFxP = leftShift(oFracX, shiftAmount, countBits, enable, "alignedXFxP");
  Signal* fracXPosFxP = range(alignedXFxP, wF - 1, 0, &fracType, "fracXPosFxP");

  // 6 to 8. Renormalised: the leading one at bit wF - 1, the biased exponent
  // bias - 1 - zeroCount.
  Signal* zeroCount = lzc(fracXPosFxP, enable, "zeroCount");
  Signal* fracIsZero = compareEQ(zeroCount, cstWF, enable, "fracIsZero");
  Signal* alignedFracFinal = leftShift(fracXPosFxP, zeroCount, countBits, enable, "alignedFracFinal");
  Signal* finalFrac = nullptr;
  if (wF >= 2) {
    Unsigned belowType(wF - 1);
    Signal* alignedFracFinalU = range(alignedFracFinal, wF - 2, 0, &belowType, "alignedFracFinalU");
    finalFrac = conc(alignedFracFinalU, zeroBit, "finalFrac", &fracType);
  } else {
    finalFrac = cst(wF, 0, "finalFrac");
  }
  Signal* finalExpExt = sub(cstBiasM1, zeroCount, enable, "finalExpExt");
  Unsigned expType(wE);
  Signal* finalExp = range(finalExpExt, wE - 1, 0, &expType, "finalExp");

  // 9 and 10. The fractional part, or x itself below one.
  Signal* invExcXN = inv(nanX, enable, "invExcXN");
  Signal* negAndNotNaN = And(signX, invExcXN, enable, "negAndNotNaN");
  FloatingPoint ieeeType(m_wE, m_wF);
  Signal* finalValFP = conc(negAndNotNaN, finalExp, finalFrac, "finalValFP", &ieeeType);
  Signal* muxFPPreExc = mux(finalValFP, x, resIsX, enable, "muxFPPreExc", false);
  Signal* preSign = sign(muxFPPreExc, "muxFPPreExcSign");
  Signal* preExp = exponent(muxFPPreExc, "muxFPPreExcExp");
  Signal* preFrac = reinterpret(fraction(muxFPPreExc, "muxFPPreExcFracF"), &fracType, "muxFPPreExcFrac");

  // 11 and 12. Zero results: zeros, infinities, integral values; the code
  // 0 zero, 1 regular, 3 NaN.
  Signal* invResIsX = inv(resIsX, enable, "invResIsX");
  Signal* invResIsZero = inv(resIsZero, enable, "invResIsZero");
  Signal* xRegAndFracZero = And(regX, invResIsZero, invResIsX, fracIsZero, enable, "xRegAndFracZero");
  Signal* xRegAndInt = And(regX, resIsZero, enable, "xRegAndInt");
  Signal* excRZero = Or(zeroX, infX, xRegAndInt, xRegAndFracZero, enable, "excRZero");
  Signal* concExc = conc(nanX, zeroBit, excRZero, "concExc");
  Unsigned codeType(2);
  Signal* excREnc = table(concExc, {1, 0, 2, 0, 3, 0, 0, 0}, &codeType, enable, "excREnc", false);

  // 13 to 15. The result.
  if (fplibResult) {
    FPLib resultType(m_wE, m_wF);
    os.push_back(conc(std::vector<Signal*>{preFrac, preExp, preSign, excREnc}, "RFrac", &resultType));
    return;
  }
  Signal* zeroFrac = cst(wF, 0, "zeroFracRPostExc");
  Signal* fracRPostExc = mux(zeroFrac, preFrac, zeroFrac, cst(wF, 1, "oneFracRPostExc2"), excREnc, enable,
                             "fracRPostExc");
  Signal* allOnes = cst(wE, (std::int64_t{1} << wE) - 1, "oneExpRPostExc2");
  Signal* expRPostExc = mux(cst(wE, 0, "zeroExpRPostExc"), preExp, allOnes, allOnes, excREnc, enable, "expRPostExc");
  os.push_back(conc(std::vector<Signal*>{fracRPostExc, expRPostExc, preSign}, "RFrac", &ieeeType));
}
