// The two-argument arctangent core: atan2(y, x). Inputs y, x and the enable;
// one output.

#include "nomora/fp/hw_fp_arctan2.h"

#include "mqx_common/builders.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fp/hw_fp_arctanx.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

DMFloatArcTan2::DMFloatArcTan2(unsigned wE, unsigned wF, SubnormalSupport subnormalSupport)
    : m_wE(wE), m_wF(wF), m_subnormalSupport(subnormalSupport) {}

DMFloatArcTan2::DMFloatArcTan2(const DMFloatArcTan2& other) = default;
DMFloatArcTan2& DMFloatArcTan2::operator=(const DMFloatArcTan2& other) = default;
DMFloatArcTan2::~DMFloatArcTan2() = default;

int DMFloatArcTan2::getClassId() { return m_classId.getId(); }
int DMFloatArcTan2::getTypeId() const { return getClassId(); }

void DMFloatArcTan2::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                              std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  const int ternary = mpfr_atan2(r, in[0].fp, in[1].fp, roundings[0]);
  if (subnormalize) mpfr_subnormalize(r, ternary, roundings[0]);
  out.emplace_back(r);
}

// IEEE ports of one format (y on port 0, x on port 1). FPLib ports are
// refused: the divider and the reciprocal the datapath builds take IEEE
// operands. Subnormals follow the core's setting.
bool DMFloatArcTan2::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame =
      nomora::arcFrame("DMFloatArcTan2", "atan2R_uid%d", "sRN!=NULL", true, nomora::arctanLowestOffset);
  frame.operands = {{"yIn"}, {"xIn"}};
  frame.operandWidthCheck = {"", "DMFloatArcTan2: inputs have different formats (wE,wF). Currently unsupported."};
  frame.subnormals = nomora::FPCoreFrame::Subnormals::FROM_SUPPORT;
  frame.support = m_subnormalSupport;
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// The arctangent stages on the faithful quotient y/x, then pi - |atan(y/x)|
// (truncated) for x negative or zero; the sign of y.
void DMFloatArcTan2::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                     vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  using namespace vorsk;
  ZARN_ASSERT(is.size()==2, nullptr);
  FloatingPoint* fpYIn = is[0]->fp();
  FloatingPoint* fpXIn = is[1]->fp();
  ZARN_ASSERT(fpXIn!=NULL && fpYIn!=NULL && (*fpXIn)==(*fpYIn),
              "ArcTan2 decompose kernel only accepts IEEE754 or FPLib formats");
  ZARN_ASSERT(!is[0]->isFPL() && !is[1]->isFPL(), "DMFloatArcTan2: the kernel reads IEEE operands only");
  Signal* y = is[0];
  Signal* x = is[1];
  m_wE = fpXIn->exp();
  m_wF = fpXIn->frac();
  const std::string condition = nomora::arcFormatCondition(m_wE, m_wF, nomora::arctanLowestOffset(m_wF));
  if (!condition.empty()) nomora::raiseFormatUnsupported("DMFloatArcTan2", m_wE, m_wF, condition);
  const bool subnormals = options.isOptionValid(FUNC_GEN_OPT_SUBNORMALS);
  const int E = static_cast<int>(m_wE), F = static_cast<int>(m_wF);
  const long bias = (1L << (E - 1)) - 1;
  GenericModel* model = x->getModel();
  const std::string base = x->basename();
  auto cst = [&](int width, long value, const std::string& name) {
    Unsigned type(width);
    return constant(model, &type, value, name, base);
  };
  Unsigned expType(E);
  Unsigned fracType(F);

  // 1. The operands' flags. A zero is read as the divider reads it: by its
  // bits with subnormals, and a subnormal operand counts as a zero of its
  // sign without them.
  const std::vector<Signal*> excX = getExceptions(x, enable, !subnormals, false, "excXIn");
  const std::vector<Signal*> excY = getExceptions(y, enable, !subnormals, false, "excYIn");
  Signal* yInSign = sign(y, "yInSign");
  Signal* xInSign = sign(x, "xInSign");
  Signal* yInZero = excY[0];
  Signal* xInZero = excX[0];

  // 2 to 8. |atan(q)| of the faithful quotient q = y/x; both operands
  // infinite give pi/4.
  Signal* q = fpDiv(y, x, enable, "div", false, subnormals);
  const std::vector<Signal*> excQ = getExceptions(q, enable, !subnormals, false, "excQ");
  Signal* xyInInf = And(excX[2], excY[2], enable, "xyInInf");
  const nomora::AtanMagnitude m = nomora::atanMagnitude(q, excQ[2], xyInInf, enable, getTableParamsAtanxOx(F),
                                                        {"DMFloatArcTan2", "atan2Tables", "peAtan2"});

  // 9. x negative or zero: pi - |atan(y/x)|, the subtrahend aligned to the
  // units' place (shifted out below 2^-F and for a zero y), truncated.
  Signal* cstPi = constantPi(model, 2 * F + 1, "cstPi", base);
  Signal* sValAlignRes = sub(cst(E, bias, "cstBiasAlign"), m.exponent, enable, "sValAlignRes");
  Signal* sValAlignResRange = range(sValAlignRes, E - 1, 0, &expType, "sValAlignResRange");
  Signal* sOutAlignRes = compareLT(m.exponent, cst(E, bias - F, "cstBiasMWFAlign"), enable, "sOutAlignRes");
  Signal* shiftedOut = Or(sOutAlignRes, yInZero, enable, "yInZOrsOutAlignRes");
  Signal* sValPostSAlignOut = mux(sValAlignResRange, cst(E, F + 1, "cstWFP1"), shiftedOut, enable, "sValPostSAlignOut");
  const int alignBits = static_cast<int>(simulation::bitsForValue(F + 1));
  Unsigned alignType(alignBits);
  Signal* sValPostSOutRange = range(sValPostSAlignOut, alignBits - 1, 0, &alignType, "sValPostSOutRange");
  Fraction fracCalcType(F, false);
  Signal* oFracRCalc = add(cst(1, 1, "oAlign"), reinterpret(m.fraction, &fracCalcType, "fracRCalcF"), enable,
                           "oFracRCalc");
  Signal* fxpAlignedRes = rightShift(oFracRCalc, sValPostSOutRange, F + 1, enable, "fxpAlignedRes", false);
  FixedPoint alignedType(2 * F + 2, 2 * F + 1, false);
  Signal* fxpAlignedResR = reinterpret(fxpAlignedRes, &alignedType, "fxpAlignedResR");
  Signal* subRes = sub(cstPi, fxpAlignedResR, enable, "subRes");
  const nomora::NormalisedFraction sub2 =
      nomora::normalisedFraction(subRes, subRes->fxp()->fraction() + 1, F, enable, "fracRSub");
  Signal* expRSub =
      mux(cst(E, bias, "cstBiasSub"), cst(E, bias + 1, "cstBiasP1"), sub2.normBit, enable, "expRSub");
  Signal* xInIsLTEZero = Or(xInSign, xInZero, enable, "xInIsLTEZero");
  Signal* fracRFinal = mux(m.fraction, sub2.fraction, xInIsLTEZero, enable, "fracRFinal");
  Signal* expRFinal = mux(m.exponent, expRSub, xInIsLTEZero, enable, "expRFinal");

  // 10 and 11. Zeros: a zero quotient of positive operands, and +-0 over +0;
  // a NaN operand gives the NaN; the sign of y.
  Signal* excRZero1 = And(excQ[0], inv(yInSign, enable, "invYInSign"), inv(xInSign, enable, "invXInSign"), enable,
                          "excRZero1");
  Signal* excRZero2 = And(xInZero, yInZero, inv(xInSign, enable, "invXInSign2"), enable, "excRZero2");
  Signal* excRZero = Or(excRZero1, excRZero2, enable, "excRZero");
  Signal* excRNaN = Or(excX[3], excY[3], enable, "excRNaN");
  os.push_back(nomora::packArcResult(excRNaN, excRZero, yInSign, fracRFinal, expRFinal, enable, "R"));
}
