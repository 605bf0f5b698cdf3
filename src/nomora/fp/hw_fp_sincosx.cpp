// The sine and cosine of x core. Input x and the enable; sin(x) and cos(x).

#include "nomora/fp/hw_fp_sincosx.h"

#include <algorithm>
#include <memory>

#include "mqx_common/builders.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fp/hw_fp_range_reduction.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

namespace nomora {

std::string sinCosXCondition(unsigned wE, unsigned wF) {
  if (wE < 2 || wE > 30) return "the exponent width " + std::to_string(wE) + " is outside 2 to 30";
  const std::string fraction = tableFractionCondition(wF);
  if (!fraction.empty()) return fraction;
  const std::string reduction = rangeReductionCondition(wE, wF);
  if (!reduction.empty()) return reduction;
  const long bias = (1L << (wE - 1)) - 1;
  const long q = rangeReductionShift(wF);
  if (bias - q - 3 < 0)
    return "the constant bias - " + std::to_string(q + 3) + " of the small-argument tests is negative";
  return std::string();
}

namespace {

using namespace vorsk;

// The folded argument z (Q + W bits) normalised, the table and polynomial
// of g(z) = sin(pi z / 2) / (2 z) at it, and the top wF + 3 bits of the
// normalised z: [g (p' fraction bits), leading-zero count, top bits].
struct Evaluation {
  Signal* g;
  Signal* lzcZ;
  Signal* pHigh;
};

Evaluation evaluateG(Signal* z, Signal* enable, const TabGenParams& params, int offsetBits, int wE, int wF,
                     int zBits, const std::string& tag, const std::string& tableName, const std::string& core) {
  Unsigned zType(zBits);
  Signal* yHigh = range(z, zBits - 1, 0, &zType, "yHighWF" + tag);
  Signal* lzcZ = lzc(yHigh, enable, "lzcZ" + tag);
  Signal* aligned = leftShift(yHigh, lzcZ, lzcZ->fxp()->width(), enable, "alignedZ" + tag);
  Unsigned pType(wF + 3);
  Signal* pHigh = topRange(aligned, wF + 3, &pType, "pHigh" + tag);

  Fraction zFraction(zBits, false);
  Signal* zAddress = reinterpret(z, &zFraction, "zAddr" + tag);
  const std::unique_ptr<TableGeneratorOutput> tables(
      tableGenerator(zAddress, enable, TableGeneratorOptions(params, false, "sinpixo2o2x.cache"), tableName));
  const int k = tables->addressBits;
  requireTableFormat(core, static_cast<unsigned>(wE), static_cast<unsigned>(wF), k, offsetBits);
  FixedPoint offsetType(offsetBits - k, offsetBits, false);
  Signal* zP = range(z, zBits - 1 - k, zBits - offsetBits, &offsetType, "zPPolyEval" + tag);
  Signal* pe = polynomialEvaluator(zP, tables->coefficients, enable, "peSinX" + tag);
  const int g = pe->fxp()->fraction();
  const int outBits = params.outPrecision;
  Fraction gType(outBits, false);
  Signal* res = range(pe, g - 1, g - outBits, &gType, "fxpSinRes" + tag);
  return {res, lzcZ, pHigh};
}

} // namespace

std::pair<Signal*, Signal*> buildSinCosX(Signal* x, Signal* enable, const TabGenParams& params,
                                         const SinCosXStages& st) {
  FloatingPoint* fpX = x->fp();
  ZARN_ASSERT(fpX!=NULL, nullptr);
  const unsigned uE = fpX->exp(), uF = fpX->frac();
  const std::string condition = sinCosXCondition(uE, uF);
  if (!condition.empty()) raiseFormatUnsupported(st.core, uE, uF, condition);
  const int wE = static_cast<int>(uE), wF = static_cast<int>(uF);
  const long bias = (1L << (wE - 1)) - 1;
  const int q = rangeReductionShift(uF);
  const int w = rangeReductionFractionWidth(wF);
  const bool single = st.form == SinCosXStages::SINGLE;
  GenericModel* model = x->getModel();
  const std::string base = x->basename();

  // 1. Fields, flags and constants.
  Signal* expX = exponent(x, "expX");
  Signal* fracX = fraction(x, "fracX");
  Signal* signX = sign(x, "signX");
  const std::vector<Signal*> exc = getExceptions(x, enable, !st.subnormals, false);
  Signal* zeroX = exc[0];
  Signal* regX = exc[1];
  Signal* infX = exc[2];
  Signal* nanX = exc[3];
  Unsigned expType(wE);
  Unsigned fracType(wF);
  Unsigned bitType(1);
  // The cotangent's stages give 4 sin x and 4 cos x: the one and the
  // exponents two higher.
  const long raise = st.timesFour ? 2 : 0;
  Signal* cstBias = constant(model, &expType, bias + raise, st.timesFour ? "cstBiasP2" : "cstBias", base);
  Signal* cstBiasM1 = constant(model, &expType, bias - 1 + raise, st.timesFour ? "cstBiasP1" : "cstBiasM1", base);
  Signal* cstBiasMwShift = constant(model, &expType, bias - q, "cstBiasMwShift", base);
  Signal* cstBiasMwShiftM2 = constant(model, &expType, bias - q - 2, "cstBiasMwShiftM2", base);
  Signal* cstBiasMwShiftM3 = constant(model, &expType, bias - q - 3, "cstBiasMwShiftM2", base);
  Unsigned padType(q + 2);
  Signal* cstZwShiftP1 = constant(model, &padType, 0, "cstZwShiftP1", base);
  Signal* o = constant(model, &bitType, 1, "o", base);
  Signal* cstAllZwF = constant(model, &fracType, 0, "cstAllZwF", base);
  Signal* cstAllZwE = constant(model, &expType, 0, "cstAllZwE", base);
  Signal* cstAllOwE = constant(model, &expType, (1L << wE) - 1, "cstAllOwE", base);
  Signal* cstNaNwF = constant(model, &fracType, 1, "cstNaNwF", base);

  // 2. r = frac(|x| / 2 pi), or |x| where the reduction passes it.
  Signal* px = fpAbs(x, enable, "px");
  Signal* rrx = fpRangeReduction(px, enable, "rrx");
  Signal* expXRR = CastSigned(exponent(rrx, "expXRRU"), "expXRR");
  Signal* fracXRR = fraction(rrx, "fracXRR");

  // 3. Small arguments.
  Signal* smallX = compareLTE(expX, cstBiasMwShift, enable, "sinXIsX");
  Signal* smallRR2 = compareLTE(expXRR, cstBiasMwShiftM2, enable, "sinXIsXRR");
  Signal* smallRR3 = compareLTE(expXRR, cstBiasMwShiftM3, enable, "cosXIsOneXRR");

  // 4. 2r with one integer bit: the parity of the half-turn and y = frac(2r).
  Signal* oFracXRR = add(o, fracXRR, enable, "oFracXRR");
  Signal* shiftExt = sub(expXRR, cstBiasMwShiftM3, enable, "fxpXShiftValExt");
  const int shiftBits = static_cast<int>(simulation::bitsForValue(static_cast<simulation::SINT>(q + 3)));
  Unsigned shiftType(shiftBits);
  Signal* shiftVal = range(shiftExt, shiftBits - 1, 0, &shiftType, "fxpXShiftVal");
  Signal* extendedFracX = conc(cstZwShiftP1, oFracXRR, "extendedFracX");
  Signal* fxpX = leftShift(extendedFracX, shiftVal, shiftBits, enable, "fxpX");
  Signal* parity = of(fxpX, q + w + 2, "intXParity");
  Fraction yType(q + w + 1, false);
  Signal* y = range(fxpX, q + w + 1, 1, &yType, "y");
  Signal* yIsZero = compareEQ(y, zero(model, "zeroY", base), enable, "yIsZero");
  Unsigned halfLowType(q + w);
  Signal* half = conc(o, constant(model, &halfLowType, 0, "cstZmwFRRPwSM1", base), "half", &yType);
  Signal* yIsHalf = compareEQ(y, half, enable, "yIsHalf");
  Signal* oneMinusY = sub(one(model, "one", base), y, enable, "oneMinusY");
  FixedPoint omyType(oneMinusY->fxp()->width(), oneMinusY->fxp()->fraction(), false);
  Signal* oMyR = reinterpret(oneMinusY, &omyType, "oMyR");
  Signal* cmp = compareGT(y, oMyR, enable, "cmpYToOneMinusY");
  Signal* invCmp = inv(cmp, enable, "invCmpYToOMY");

  // 5. Folding: the bottom of v is v without its bit of weight 1/2.
  Unsigned zType(q + w);
  auto bottom = [&](Signal* v, const std::string& name) {
    const int f = v->fxp()->fraction();
    return range(v, f - 2, f - 1 - w - q, &zType, name);
  };
  Signal* yBottom = bottom(y, "yBottom");
  Signal* oMyBottom = bottom(oMyR, "oMyBottom");
  const int offsetBits = single ? wF + 3 : params.inPrecision;
  Signal* fpSin = nullptr;
  Signal* fpCos = nullptr;
  Signal* excRNaN = Or(nanX, infX, enable, "excRNaN");
  FloatingPoint resultType(uE, uF);

  if (st.sine) {
    // 6 to 11. sin(pi y) = sin(pi z / 2), z = 2 min(y, 1 - y); on the small-r
    // path 2 pi r = pi 1.fracXRR 2^(e + 1).
    Signal* z = mux(yBottom, oMyBottom, cmp, enable, "zSin");
    const Evaluation ev = evaluateG(z, enable, params, offsetBits, wE, wF, q + w, "Sin", "sinXTables", st.core);
    Unsigned piType(wF + 3);
    Signal* piU = reinterpret(constantPi(model, wF + 3, "cPi", base), &piType, "cstPiU");
    Signal* p = mux(ev.pHigh, piU, smallRR2, enable, "p");
    Fraction smallType(params.outPrecision, false);
    Signal* oFracSmall = topRange(oFracXRR, params.outPrecision, &smallType, "oFracXRRSmallXRR");
    Signal* second = mux(ev.g, oFracSmall, smallRR2, enable, "multSecondOperand");
    Signal* mulSin = mult(p, second, enable, "mul2xSinRes");
    Signal* normBit = msbU(mulSin, "normBit");
    Fraction preType(wF + 1, false);
    Signal* fracPre = multNormNoLeadOne(mulSin, wF + 1, &preType, enable, "fracRCompPreRnd");
    Signal* expP = nullptr;
    if (single) {
      Signal* expHardCase = sub(cstBiasM1, ev.lzcZ, enable, "expHardCase");
      Signed expSType(wE + 1);
      Signal* expPH = range(expHardCase, wE, 0, &expSType, "expPH");
      Signal* signExt = reinterpret(conc(msbU(expXRR, "msbuExpXRR"), expXRR, "signExtExpXRR"), &expSType,
                                    "signExtExpXRRSigned");
      expP = mux(expPH, signExt, smallRR2, enable, "expP");
    } else {
      // The exponent as a signed number wide enough for the smallest sine
      // the stages can give, so that the rounded exponent shows an
      // underflow (step 13) instead of wrapping or stopping at 0: at narrow
      // exponent widths a sine near a multiple of pi lies below the normal
      // numbers, on the small-r path (expXRR itself then near or below 0)
      // and on the table path alike.
      // Its magnitude stays below bias + q + w + 2 (lzcZ counts at most
      // q + w bits).
      const int sw = std::max(wE + 2, static_cast<int>(simulation::bitsForValue(
                                          static_cast<simulation::SINT>(bias + q + w + 2))) + 1);
      Signed expSType(sw);
      Signal* expSinHC = rangeS(sub(cstBiasM1, ev.lzcZ, enable, "expSinHC"), &expSType, false, "expSinHCS");
      Signal* expXRRS = rangeS(expXRR, &expSType, false, "expXRRS");
      if (st.timesFour) {
        Unsigned twoBits(2);
        Signal* cst2 = constant(model, &twoBits, 2, "cst2", base);
        expXRRS = rangeS(add(expXRR, cst2, enable, "expXRRP2Ext"), &expSType, false, "expXRRP2");
      }
      expP = mux(expSinHC, expXRRS, smallRR2, enable, "expPSin");
    }
    // 12. Round to nearest, ties away, with the exponent update.
    Signal* expFracPre = add(expP, fracPre, enable, "expRCompFracRCompPreRnd");
    Signal* ulpPre = ulp(fracPre, "ulpFracRCompPreRnd");
    Unsigned twoType(2);
    Signal* normUpdate = reinterpret(conc(smallRR2, normBit, "concSinXIsXRRNormBit"), &twoType, "normUpdate");
    Signal* rndOp = add(normUpdate, ulpPre, enable, "rndOp");
    Signal* expFrac = add(expFracPre, rndOp, enable, "expRCompFracRComp");
    Signal* fracRComp = range(expFrac, wF, 1, &fracType, "fracRComp");
    Signal* expRCompWE = range(expFrac, wF + wE, wF + 1, &expType, "expRCompWE");
    // 13. The result class.
    Signal* excRZero = zeroX;
    if (st.exactZeroSineAtYZero) {
      Signal* yZero = And(inv(smallX, enable, "invSinXIsXZ"), inv(smallRR2, enable, "invSinXIsXRRZ"), yIsZero, enable,
                          "yZeroCond2");
      excRZero = Or(zeroX, yZero, enable, "excRZeroSin");
    }
    // A small x is its own sine: the computed path, which then worked on x
    // passed through the reduction, can show an exponent at or below 0 at
    // narrow formats, which must not turn the result into zero.
    Signal* notSmallX = inv(smallX, enable, "invSinXIsXUdf");
    if (!single) {
      // A rounded exponent of 0 or below would read as a subnormal encoding
      // of another value, or wrap: a regular x whose sine lies below the
      // normal numbers gives zero.
      Signed expSType(expP->fxp()->width() + 1);
      Signal* expRCompS = rangeS(expFrac, &expSType, false, "expRCompSinS");
      Signal* expLow = compareLTE(expRCompS, zero(model, "zeroESin", base), enable, "expRCompSinNotPositive");
      excRZero = Or(excRZero, And(regX, expLow, notSmallX, enable, "xRegAndExpZero"), enable, "excRZeroSinExp");
    } else {
      Signed expSType(wE + 1);
      Signal* expRCompE = range(expFrac, wE + wF + 1, wF + 1, &expSType, "expRCompE");
      Signal* udf = compareLTE(expRCompE, zero(model, "zeroE", base), enable, "udf");
      excRZero = Or(zeroX, And(regX, udf, notSmallX, enable, "xRegAndUdf"), enable, "excRZero");
    }
    Signal* excSel = muxSelectEnc(conc(excRNaN, excRZero, smallX, "excSelBits"), "0 1 2 2 3 3 0 0", &twoType,
                                  enable, "excSel");
    Signal* fracXU = reinterpret(fracX, &fracType, "fracXU");
    Signal* fracR = mux(fracRComp, fracXU, cstAllZwF, cstNaNwF, excSel, enable, "fracRPostExc");
    Signal* expXSel = expX;
    if (st.timesFour) {
      Unsigned twoBits(2);
      expXSel = range(add(expX, constant(model, &twoBits, 2, "cst2X", base), enable, "expXP2Ext"), wE - 1, 0, &expType,
                      "expXP2");
    }
    Signal* expR = mux(expRCompWE, expXSel, cstAllZwE, cstAllOwE, excSel, enable, "expRPostExc");
    Signal* invSmallX = inv(smallX, enable, "invSinXIsX");
    Signal* invSmallRR2 = inv(smallRR2, enable, "invSinXIsXRR");
    Signal* signComp = single ? And(regX, invSmallRR2, invSmallX, parity, enable, "signComp")
                              : And(invSmallRR2, invSmallX, parity, enable, "signComp");
    Signal* signR = Xor(signX, signComp, enable, "signR");
    if (!st.keepNaNSigns)
      signR = And(inv(nanX, enable, "invExcXNSin"), inv(infX, enable, "invExcXISin"), signR, enable, "signRSinFull");
    fpSin = conc(signR, expR, fracR, single ? "sinXR" : "fpSin", &resultType);
  }

  if (st.cosine) {
    // 6 to 12 for the cosine: |cos(pi y)| = sin(pi |2y - 1| / 2).
    Signal* z = mux(yBottom, oMyBottom, invCmp, enable, "zCos");
    const Evaluation ev = evaluateG(z, enable, params, offsetBits, wE, wF, q + w, "Cos", "cosXTables", st.core);
    Signal* mulCos = mult(ev.pHigh, ev.g, enable, "mulCos");
    Signal* normBit = msbU(mulCos, "normBitCos");
    Fraction preType(wF + 1, false);
    Signal* fracPre = multNormNoLeadOne(mulCos, wF + 1, &preType, enable, "fracRCosPreRnd");
    Signal* expP = sub(cstBiasM1, ev.lzcZ, enable, "expPCos");
    Signal* expFracPre = add(expP, fracPre, enable, "expFracRCosPreRnd");
    Signal* rndOp = add(reinterpret(normBit, &bitType, "normUpdateCos"), ulp(fracPre, "ulpFracRCosPreRnd"), enable,
                        "cosRndOp");
    Signal* expFrac = add(expFracPre, rndOp, enable, "expFracRCos");
    Signal* fracRComp = range(expFrac, wF, 1, &fracType, "fracRCompCos");
    Signal* expRComp = range(expFrac, wF + wE, wF + 1, &expType, "expRCompCosWE");
    Signal* expRCosIsNeg = of(expFrac, wF + wE + 1, "expRCosIsNeg");
    // 13. The result class.
    Signal* invSmallX = inv(smallX, enable, "invCosXIsOne");
    Signal* invSmallRR3 = inv(smallRR3, enable, "invCosXIsOneXRR");
    Signal* yHalf = And(yIsHalf, invSmallX, invSmallRR3, enable, "yHalfCosNotONe");
    // An exponent of 0 would read as a subnormal encoding of another value:
    // it underflows as a negative one does.
    Signal* expRCosIsZero = compareEQ(expRComp, cstAllZwE, enable, "expRCosIsZero");
    Signal* expRCosLow = Or(expRCosIsNeg, expRCosIsZero, enable, "expRCosNotPositive");
    Signal* udf = And(regX, expRCosLow, invSmallX, invSmallRR3, enable, "cosUnderflow");
    Signal* excRZeroCos = Or(udf, yHalf, enable, "excRZeroCos");
    Signal* zOrOne = Or(excRZeroCos, smallX, smallRR3, enable, "excZOrCosOne");
    Signal* fracR = mux(fracRComp, cstAllZwF, cstNaNwF, cstNaNwF, conc(excRNaN, zOrOne, "fracRPostExcSel"), enable,
                        "fracRPostExcCos");
    Unsigned twoType(2);
    Signal* expSel = muxSelectEnc(conc(smallX, smallRR3, excRZeroCos, excRNaN, "expSelBits"),
                                  "0 3 2 0 1 3 2 0 1 3 2 0 1 3 2 0", &twoType, enable, "expSelector");
    Signal* expR = mux(expRComp, cstBias, cstAllZwE, cstAllOwE, expSel, enable, "expRPostExcCos");
    // 14. The sign: negative in the second and third quarter-turns.
    Signal* cosXOne = Nor(smallX, smallRR3, enable, "cosXOne");
    Signal* invYIsZero = inv(yIsZero, enable, "invYIsZero");
    Signal* invParity = inv(parity, enable, "invIntParity");
    Signal* c1 = And(invYIsZero, invParity, cmp, cosXOne, enable, "signRCond1");
    Signal* c2 = And(invYIsZero, parity, invCmp, cosXOne, enable, "signRCond2");
    Signal* signR = Or(c1, c2, enable, "signRCos");
    if (!st.keepNaNSigns)
      signR = And(inv(nanX, enable, "invExcXN"), inv(infX, enable, "invExcXI"), signR, enable, "signRNotNaNOrInf");
    fpCos = conc(signR, expR, fracR, single ? "cosXR" : "fpCos", &resultType);
  }
  return {fpSin, fpCos};
}

} // namespace nomora

DMFloatSinCosX::DMFloatSinCosX(unsigned wE, unsigned wF, SubnormalSupport subnormalSupport)
    : m_wE(wE), m_wF(wF), m_subnormalSupport(subnormalSupport) {}

DMFloatSinCosX::DMFloatSinCosX(const DMFloatSinCosX& other) = default;
DMFloatSinCosX& DMFloatSinCosX::operator=(const DMFloatSinCosX& other) = default;
DMFloatSinCosX::~DMFloatSinCosX() = default;

int DMFloatSinCosX::getClassId() { return m_classId.getId(); }
int DMFloatSinCosX::getTypeId() const { return getClassId(); }

// sin x at the first precision and cos x at the second, each rounded once
// (and subnormalised when asked) with the first rounding mode.
void DMFloatSinCosX::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                              std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  mpfr_ptr s = NumValue::allocateMPFR(precisions[0]);
  mpfr_ptr c = NumValue::allocateMPFR(precisions.size() > 1 ? precisions[1] : precisions[0]);
  int ts = mpfr_sin(s, in[0].fp, roundings[0]);
  int tc = mpfr_cos(c, in[0].fp, roundings[0]);
  if (subnormalize) {
    ts = mpfr_subnormalize(s, ts, roundings[0]);
    tc = mpfr_subnormalize(c, tc, roundings[0]);
  }
  out.emplace_back(s);
  out.emplace_back(c);
}

// IEEE operands only: the stages read IEEE fields (an FPLib port is refused
// with the format message); both results in IEEE layout.
bool DMFloatSinCosX::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatSinCosX";
  frame.operands = {{"x"}};
  frame.acceptFPLib = false;
  frame.formatCheck = {"", "DMFloatSinCosX: input format unsupported"};
  frame.subnormals = nomora::FPCoreFrame::Subnormals::FROM_SUPPORT;
  frame.support = m_subnormalSupport;
  frame.unservable = nomora::sinCosXCondition;
  frame.options = {nomora::presenceOption(vorsk::FUNC_GEN_OPT_SUBNORMALS, nomora::FPCoreFrame::Option::IF_SUBNORMALS)};
  nomora::FPCoreFrame::Output sine;
  sine.namePattern = "sinXR_uid%d";
  sine.resultNetCheck = {"fpSinN!=NULL", ""};
  sine.select = nomora::FrameLayout::ieee();
  nomora::FPCoreFrame::Output cosine = sine;
  cosine.namePattern = "cosXR_uid%d";
  cosine.resultNetCheck = {"fpCosN!=NULL", ""};
  frame.outputs = {sine, cosine};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

void DMFloatSinCosX::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                     vorsk::Signal* enable, vorsk::FunctionGenerationOptions& genOp) {
  ZARN_ASSERT(is.size()==1, nullptr);
  vorsk::FloatingPoint* fpX = is[0]->fp();
  ZARN_ASSERT(fpX!=NULL, "DMFloatSinCosX decompose kernel only accepts IEEE754 or FPLib formats");
  ZARN_ASSERT(!is[0]->isFPL(), "DMFloatSinCosX: the kernel reads IEEE operands only");
  m_wE = fpX->exp();
  m_wF = fpX->frac();
  nomora::SinCosXStages stages;
  stages.form = nomora::SinCosXStages::JOINT;
  stages.subnormals = genOp.isOptionValid(vorsk::FUNC_GEN_OPT_SUBNORMALS);
  stages.core = "DMFloatSinCosX";
  const auto [sine, cosine] = nomora::buildSinCosX(is[0], enable, getTableParams(static_cast<int>(m_wF)), stages);
  os.push_back(sine);
  os.push_back(cosine);
}
