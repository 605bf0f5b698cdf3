// The floating-point inverse core: 1 / x. Input x and the enable; one output.

#include "nomora/fp/hw_fp_inverse.h"

#include <memory>

#include "mqx_common/builders.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

DMFloatInverse::DMFloatInverse(unsigned wE, unsigned wF, bool correctRounding, SubnormalSupport subnormalSupport)
    : m_wE(wE), m_wF(wF), m_correctRounding(correctRounding), m_subnormalSupport(subnormalSupport) {}

DMFloatInverse::DMFloatInverse(const DMFloatInverse& other) = default;
DMFloatInverse& DMFloatInverse::operator=(const DMFloatInverse& other) = default;
DMFloatInverse::~DMFloatInverse() = default;

int DMFloatInverse::getClassId() { return m_classId.getId(); }
int DMFloatInverse::getTypeId() const { return getClassId(); }

// The faithful column: one more output bit than the class's precision; in
// the class up to 52 bits degree 4 on the device families 11 and 7, whose
// multipliers make the wider products cheap, else degree 5.
TabGenParams DMFloatInverse::getTableParams(int w) const {
  if (w <= 10) return {10, 11, 1};
  if (w <= 17) return {17, 18, 2};
  if (w <= 23) return {23, 24, 2};
  if (w <= 26) return {26, 27, 2};
  if (w <= 35) return {35, 36, 3};
  if (w <= 44) return {44, 45, 4};
  if (w <= 52) return {52, 53, getDeviceFamily() == 11 || getDeviceFamily() == 7 ? 4 : 5};
  return {52, 53, 5};
}

// 1 / x correctly rounded at the first precision (the number 1 held at
// 100 bits).
void DMFloatInverse::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                              std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  mpfr_t one;
  mpfr_init2(one, 100);
  mpfr_set_ui(one, 1, MPFR_RNDN);
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  const int ternary = mpfr_div(r, one, in[0].fp, roundings[0]);
  if (subnormalize) mpfr_subnormalize(r, ternary, roundings[0]);
  mpfr_clear(one);
  out.emplace_back(r);
}

// IEEE or FPLib operand; the result's layout follows the output port, whose
// format the wrapper leaves as it is. Subnormals need correct rounding and
// IEEE ports, the output port included.
bool DMFloatInverse::decompose(CMathFunc* unit) {
  using Option = nomora::FPCoreFrame::Option;
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatInverse";
  frame.operands = {{"x"}};
  frame.formatCheck = {"", "DMFloatInverse: input format unsupported"};
  frame.subnormals = nomora::FPCoreFrame::Subnormals::FROM_SUPPORT;
  frame.support = m_subnormalSupport;
  frame.subnormalsAllowed = m_correctRounding;
  frame.subnormalsNeedIEEEOutput = true;
  frame.subnormalCheck = {"!subnormals || (portX.isIEEE() && m_correctRounding)",
                          "Floating-point inverse requires correct rounding and IEEE-754 formats on ports in order to "
                          "support subnormal handling."};
  frame.unservable = [](unsigned, unsigned wF) { return nomora::tableFractionCondition(wF); };
  frame.options = {nomora::presenceOption(vorsk::FUNC_GEN_OPT_CORRECT_ROUNDING, Option::IF_FLAG, m_correctRounding),
                   nomora::presenceOption(vorsk::FUNC_GEN_OPT_SUBNORMALS, Option::IF_SUBNORMALS),
                   nomora::presenceOption(vorsk::FUNC_GEN_OPT_OUT_FPLIB, Option::IF_OUTPUT_FPLIB)};
  nomora::FPCoreFrame::Output output;
  output.namePattern = "recipR_uid%d";
  output.resultNetCheck = {"sRN!=NULL", ""};
  output.select = nomora::FrameLayout::ofOutputPort();
  frame.outputs = {output};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// The mantissa's inverse from the polynomial table, truncated (faithful),
// or checked by back-multiplication and rounded (correct rounding, the only
// mode with subnormal operands and results).
void DMFloatInverse::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                     vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  using namespace vorsk;
  ZARN_ASSERT(is.size()==1, nullptr);
  Signal* x = is[0];
  ZARN_ASSERT(x->fp()!=NULL, nullptr);
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  m_correctRounding = options.isOptionValid(FUNC_GEN_OPT_CORRECT_ROUNDING);
  const bool subnormals = options.isOptionValid(FUNC_GEN_OPT_SUBNORMALS);
  const bool outFPLib = options.isOptionValid(FUNC_GEN_OPT_OUT_FPLIB);
  const int wE = static_cast<int>(m_wE), wF = static_cast<int>(m_wF);
  GenericModel* model = x->getModel();
  const std::string base = x->basename();
  auto cst = [&](int width, std::int64_t value, const std::string& name) {
    Unsigned type(width);
    return constant(model, &type, value, name, base);
  };

  // 1.
  Signal* expX = exponent(x, "expX");
  Signal* fracX = fraction(x, "fracX");
  Signal* singX = sign(x, "singX");
  const std::int64_t allOnes = (std::int64_t{1} << wE) - 1;
  Signal* cstAllOWE = cst(wE, allOnes, "cstAllOWE");
  Signal* cstAllZWF = cst(wF, 0, "cstAllZWF");
  Signal* cstNaNWF = cst(wF, 1, "cstNaNWF");
  Signal* cstAllZWE = cst(wE, 0, "cstAllZWE");
  Signal* cst2BiasM1 = cst(wE, allOnes - 2, "cst2BiasM1");
  Signal* cst2Bias = cst(wE, allOnes - 1, "cst2Bias");
  Signal* o = one(model, "o", base);
  const std::vector<Signal*> excX = getExceptions(x, enable, !subnormals, false, "excX");
  Signal* zeroX = excX[0];
  Signal* regX = excX[1];
  Signal* infX = excX[2];
  Signal* nanX = excX[3];
  Signal* excXSubnorm = Nor(zeroX, regX, infX, nanX, enable, "excXSubnorm");

  // 2.
  FixedPoint mantissaType(wF + 1, wF, false);
  Signal* oFracX = conc(o, fracX, "oFracX", &mantissaType);
  Signal* fracXIsZero = excX[4];

  // 3. A subnormal operand: its top three fraction bits give the shift k
  // that, plus one, brings its leading one to the units bit.
  Signal* normFracX = oFracX;
  Signal* yIsOne = fracXIsZero;
  Signal* k = nullptr;
  Signal* smallSubnormalInput = nullptr;
  if (subnormals) {
    ZARN_ASSERT(wF >= 4, "the inverse with subnormals needs at least four fraction bits");
    Signal* topRangeFracX3bit = topRange(fracX, 3, nullptr, "topRangeFracX3bit");
    Unsigned countType(2);
    k = table(topRangeFracX3bit, std::vector<std::int64_t>{3, 2, 1, 1, 0, 0, 0, 0}, &countType, enable, "lzcFracX");
    std::vector<Signal*> aligned;
    const char* zeroNames[] = {"Z", "ZZ", "ZZZ", "ZZZZ"};
    for (int shift = 0; shift < 4; ++shift) {
      Unsigned bodyType(wF - shift);
      Signal* body = range(fracX, wF - 1 - shift, 0, &bodyType, "fracXBody" + std::to_string(shift));
      aligned.push_back(conc(body, cst(shift + 1, 0, zeroNames[shift]), "fracAligned" + std::to_string(shift),
                             &mantissaType));
    }
    Signal* subnormalMantissa = mux(aligned, k, enable, "fracAligned");
    normFracX = mux(oFracX, subnormalMantissa, excXSubnorm, enable, "normFracX");
    Unsigned fracType(wF);
    yIsOne = NOrR(range(normFracX, wF - 1, 0, &fracType, "normFracXLow"), enable, "yIsOne");
    smallSubnormalInput = And(excXSubnorm, NOrR(topRangeFracX3bit, enable, "top3Zero"), enable, "smallSubnormalInput");
  }

  // 4. The table of 1 / (1 + u) and the polynomial below its address bits.
  Fraction yType(wF, false);
  Signal* y = range(normFracX, wF - 1, 0, &yType, "y");
  const TabGenParams params = m_correctRounding ? getTableParamsCR(wF) : getTableParams(wF);
  const std::unique_ptr<TableGeneratorOutput> tables(
      tableGenerator(nomora::tableAddress(y, "yAddr"), enable, TableGeneratorOptions(params, false, "inverse.cache"),
                     "inverseTables"));
  const int a = tables->addressBits;
  nomora::requireTableFormat("DMFloatInverse", m_wE, m_wF, a, wF);
  Signal* yPPolyEval = nomora::tablePoint(y, wF - a - 1, 0, wF, "yPPolyEval");
  Signal* peInverse = polynomialEvaluator(yPPolyEval, tables->coefficients, enable, "peInverse");

  // 5. The exponent, as a signed number: 2 bias - 1 - expX, or 2 bias -
  // expX when the mantissa is exactly one.
  Signal* expXUsed = expX;
  if (subnormals) {
    // Both as signed numbers of wE + 2 bits, so that the select keeps the
    // sign of -k.
    Signed expSType(wE + 2);
    Signal* expXWhenSubnorm = rangeS(sub(cstAllZWE, k, enable, "expXWhenSubnormD"), &expSType, false, "expXWhenSubnorm");
    expXUsed = mux(rangeS(expX, &expSType, false, "expXS"), expXWhenSubnorm, excXSubnorm, enable, "expXPostSubnorm");
  }
  Signal* expRComp = sub(cst2BiasM1, expXUsed, enable, "expRComp");
  Signal* expRCompYIsOne = sub(cst2Bias, expXUsed, enable, "expRCompYIsOne");

  // 6.
  const int resultBits = m_correctRounding ? wF + 2 : wF + 1;
  FixedPoint resType(resultBits + 1, resultBits, false);
  Signal* fxpInverseRes = rangeS(peInverse, &resType, false, "fxpInverseRes");

  // 7 and 8. The wF + 1 fraction bits of the inverse: truncated, or the
  // candidate c raised by one unit of its last bit when c times the
  // mantissa is below 1, then cut to wF + 1 bits. With subnormals the
  // candidate is first cut to the bits a subnormal result keeps and moved
  // to the subnormal grid.
  Signal* expRCalcForSubnorm = mux(expRComp, expRCompYIsOne, yIsOne, enable, "expRCalcForSubnorm");
  FixedPoint postType(wF + 1, wF + 1, false);
  Signal* fxpInvPostRnd = nullptr;
  Signal* powerOfTwo = yIsOne;
  if (!m_correctRounding) {
    fxpInvPostRnd = range(fxpInverseRes, wF, 0, &postType, "fxpInvPostRnd");
  } else {
    Signal* candidate = fxpInverseRes;
    Signal* shiftValueBoth = nullptr;
    if (subnormals) {
      // The mask by e: bit 3 e > 0, bit 2 e < 0, bits 1 and 0 e's low
      // bits. e = 0 keeps all but the last bit, each lower e one bit less.
      Signal* ePositive = compareGT(expRCalcForSubnorm, cst(1, 0, "zeroE"), enable, "ePositive");
      Signal* eNegative = msbU(expRCalcForSubnorm, "eNegative");
      Unsigned lowType(2);
      Signal* eLow = range(expRCalcForSubnorm, 1, 0, &lowType, "eLow");
      Signal* maskSelectInput3 = conc(ePositive, eNegative, eLow, "maskSelectInput3");
      FixedPoint maskType(wF + 2, 0, true);
      Signal* mask = table(maskSelectInput3,
                           std::vector<std::int64_t>{-2, -1, -1, -1, -32, -16, -8, -4, -1, -1, -1, -1, -1, -1, -1, -1},
                           &maskType, enable, "maskSelectOutput");
      candidate = reinterpret(And(fxpInverseRes, mask, enable, "fracInverseResPostMaskRaw"), &resType,
                              "fracInverseResPostMask");
      // A subnormal result (e <= 0) moves right by 1 - e (at most 3).
      Signal* subnormalResult = inv(ePositive, enable, "subnormalResult");
      Signal* shiftValueSubnorm =
          saturateShiftValue(sub(cst(1, 1, "oneE"), expRCalcForSubnorm, enable, "oneMinusE"), 3, enable,
                             "shiftValueSubnorm");
      shiftValueBoth = mux(cst(2, 0, "noShift"), shiftValueSubnorm, subnormalResult, enable, "shiftValueBoth");
    }
    FixedPoint normType(wF + 1, wF, false);
    Signal* p = mult(candidate, reinterpret(normFracX, &normType, "normFracXF"), enable, "p");
    Signal* pLTOne = inv(compareGTE(p, o, enable, "pGTEOne"), enable, "pLTOne");
    Signal* shiftedValueNorm = subnormals ? rightShiftNoSticky(candidate, shiftValueBoth, 2, enable, "shiftedValueNorm")
                                          : candidate;
    FixedPoint ulpType(1, resultBits, false);
    Signal* fxpInverseResUlp = reinterpret(pLTOne, &ulpType, "fxpInverseResUlp");
    Signal* postUpdate = add(shiftedValueNorm, fxpInverseResUlp, enable, "fxpInverseResPostUpdateE");
    Signal* fxpInverseResExpUpdate = of(postUpdate, resultBits, "fxpInverseResExpUpdate");
    fxpInvPostRnd = range(postUpdate, resultBits - 1, 1, &postType, "fxpInvPostRnd");
    Signal* invIsOnePostCR = And(inv(yIsOne, enable, "yIsNotOne"), fxpInverseResExpUpdate, enable, "invIsOnePostCR");
    powerOfTwo = Or(yIsOne, invIsOnePostCR, enable, "invOneCond");
  }

  // 9. The result before exceptions: a power of two has fraction 0 (with
  // subnormals, at exponent 0, the subnormal fraction 1000...0).
  Unsigned fracType(wF);
  Signal* powerOfTwoFrac = cstAllZWF;
  if (subnormals) {
    powerOfTwoFrac = conc(NOrR(expRCompYIsOne, enable, "expRCompYIsOneZero"), cst(wF - 1, 0, "zerosWFM1"),
                          "cstFracRCalc");
  }
  Signal* fxpInverseResFrac = range(fxpInvPostRnd, wF - 1, 0, &fracType, "fxpInverseResFrac");
  Signal* fracRCalc = mux(fxpInverseResFrac, powerOfTwoFrac, powerOfTwo, enable, "fracRCalc");
  Signal* expRCalc = mux(expRComp, expRCompYIsOne, powerOfTwo, enable, "expRCalc");
  // Without subnormals a result exponent of 0 or below is a zero (an
  // exponent field of 0 would read as a subnormal number).
  Signal* udf = compareLTE(expRCalc, cstAllZWE, enable, "udf");
  if (subnormals) expRCalc = mux(expRCalc, cstAllZWE, msbU(expRCalc, "expRCalcNegative"), enable, "expRCalcPostSubnormal");
  Unsigned expType(wE);
  Signal* expRField = range(expRCalc, wE - 1, 0, &expType, "expRCalcField");

  // 10. Exceptions.
  Signal* excRInf = zeroX;
  Signal* excRZero = infX;
  if (subnormals) {
    Signal* maxExponentVal = compareGTE(expRCalc, cstAllOWE, enable, "maxExponentVal");
    Signal* subnormalAndCalcExpOvf = And(excXSubnorm, maxExponentVal, enable, "subnormalAndCalcExpOvf");
    excRInf = Or(zeroX, smallSubnormalInput, subnormalAndCalcExpOvf, enable, "excRInf");
  } else {
    Signal* xRegAndUdf = And(regX, udf, enable, "xRegAndUdf");
    excRZero = Or(infX, xRegAndUdf, enable, "xIOrXRUdf");
  }
  Signal* excSelBits = conc(nanX, excRInf, excRZero, outFPLib ? "excRAddr" : "excSelBits");
  Unsigned codeType(2);
  Signal* code = outFPLib
                     ? table(excSelBits, std::vector<std::int64_t>{1, 0, 2, 0, 3, 0, 0, 0}, &codeType, enable, "excR")
                     : table(excSelBits, std::vector<std::int64_t>{1, 0, 2, 1, 3, 1, 1, 1}, &codeType, enable,
                             "outMuxSelEnc");
  Signal* signR = And(singX, inv(nanX, enable, "invExcRNaN"), enable, "signR");

  // 11.
  if (outFPLib) {
    FPLib type(m_wE, m_wF);
    os.push_back(conc(code, signR, conc(expRField, fracRCalc, "expFracR"), "R", &type));
    return;
  }
  Signal* fracRPostExc = mux(cstAllZWF, fracRCalc, cstAllZWF, cstNaNWF, code, enable, "fracRPostExc");
  Signal* expRPostExc = mux(cstAllZWE, expRField, cstAllOWE, cstAllOWE, code, enable, "expRPostExc");
  FloatingPoint type(m_wE, m_wF);
  os.push_back(conc(signR, expRPostExc, fracRPostExc, "R", &type));
}
