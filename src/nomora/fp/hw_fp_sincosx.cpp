// The sine and cosine of x core. Input x and the enable; sin(x) and cos(x).

#include "nomora/fp/hw_fp_sincosx.h"

#include <algorithm>
#include <memory>

#include <gmpxx.h>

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
  // The stages work at the exponent width trigonometricExponentWidth, with
  // the reduction of trigonometricReduction.
  const unsigned wide = static_cast<unsigned>(trigonometricExponentWidth(static_cast<int>(wE), static_cast<int>(wF)));
  const TrigonometricReduction r = trigonometricReduction(wide, wF);
  const std::string working = rangeReductionCondition(wide, wF, r.shift);
  if (!working.empty()) return working;
  if ((1L << (wide - 1)) - 1 - r.shift - 4 < 0)
    return "the constant bias - " + std::to_string(r.shift + 4) + " of the small-argument tests is negative";
  return std::string();
}

namespace {

using namespace vorsk;

// The folded argument z (q + W bits) normalised, the table and polynomial
// of g(z) = sin(pi z / 2) / (2 z) at it, and the top bits of the
// normalised z: [g (p' fraction bits), leading-zero count, top bits]. The
// polynomial reads the offsetBits bits of z from the top, and the top
// bits are as many.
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
  Unsigned pType(offsetBits);
  Signal* pHigh = topRange(aligned, offsetBits, &pType, "pHigh" + tag);

  Fraction zFraction(zBits, false);
  Signal* zAddress = reinterpret(z, &zFraction, "zAddr" + tag);
  const std::unique_ptr<TableGeneratorOutput> tables(
      tableGenerator(zAddress, enable, TableGeneratorOptions(params, false, "sinpixo2o2x.cache"), tableName));
  const int k = tables->addressBits;
  requireTableFormat(core, static_cast<unsigned>(wE), static_cast<unsigned>(wF), k, offsetBits);
  Signal* zP = tablePoint(z, zBits - 1 - k, zBits - offsetBits, offsetBits, "zPPolyEval" + tag);
  Signal* pe = polynomialEvaluator(zP, tables->coefficients, enable, "peSinX" + tag);
  const int g = pe->fxp()->fraction();
  const int outBits = params.outPrecision;
  Fraction gType(outBits, false);
  Signal* res = range(pe, g - 1, g - outBits, &gType, "fxpSinRes" + tag);
  return {res, lzcZ, pHigh};
}

} // namespace

int trigonometricExponentWidth(int wE, int wF) {
  auto bias = [](int e) { return (1L << (e - 1)) - 1; };
  const long needed = 2L * (wE + wF) + 16;
  if (bias(wE) >= needed) return wE;
  int wide = wE + 1;
  while (bias(wide) < needed) ++wide;
  return wide;
}

Signal* widenExponent(Signal* x, int wideExponent, bool subnormals, Signal* enable, const std::string& name) {
  FloatingPoint* f = x->fp();
  const int wE = static_cast<int>(f->exp()), wF = static_cast<int>(f->frac());
  if (wideExponent == wE) return x;
  GenericModel* model = x->getModel();
  const std::string base = x->basename();
  const long delta = ((1L << (wideExponent - 1)) - 1) - ((1L << (wE - 1)) - 1);
  Unsigned wideType(wideExponent), fracType(wF);
  Signal* s = sign(x, name + "Sign");
  Signal* e = exponent(x, name + "Exp");
  Signal* fr = reinterpret(fraction(x, name + "Frac"), &fracType, name + "FracU");
  const std::vector<Signal*> exc = getExceptions(x, enable, !subnormals, false, name + "Exc");
  // A regular x moves by the difference of the biases; zeros, infinities
  // and NaNs keep their classes.
  Signal* eRegular = range(add(e, constant(model, &wideType, delta, name + "Delta", base), enable, name + "ExpSum"),
                           wideExponent - 1, 0, &wideType, name + "ExpRegular");
  Signal* zeroE = constant(model, &wideType, 0, name + "ZeroExp", base);
  Signal* onesE = constant(model, &wideType, (1L << wideExponent) - 1, name + "OnesExp", base);
  Unsigned codeType(2);
  Signal* code = reinterpret(conc(Or(exc[2], exc[3], enable, name + "Special"), Or(exc[1], exc[3], enable, name + "RegOrNaN"),
                                  name + "ClassBits"),
                             &codeType, name + "Class");
  Signal* zeroF = constant(model, &fracType, 0, name + "ZeroFrac", base);
  Signal* wideE = mux(zeroE, eRegular, onesE, onesE, code, enable, name + "WideExp");
  Signal* wideF = mux(zeroF, fr, zeroF, fr, code, enable, name + "WideFrac");
  if (subnormals) {
    // A subnormal 0.f 2^(1 - bias) is 1.g 2^(-bias - c) in the wider format,
    // c the leading zeros of f: its leading one shifted out.
    Signal* subnormal = Nor(exc[0], exc[1], exc[2], exc[3], enable, name + "Subnormal");
    const std::vector<Signal*> shifted = lzcShifter(fr, enable, name + "Norm");
    Signal* g = leftShift(shifted[0], one(model, name + "OneShift", base), 1, enable, name + "NormFrac");
    Signal* eSub = range(sub(constant(model, &wideType, delta, name + "DeltaSub", base), shifted[1], enable,
                             name + "ExpSubExt"),
                         wideExponent - 1, 0, &wideType, name + "ExpSub");
    wideE = mux(wideE, eSub, subnormal, enable, name + "WideExpSub");
    wideF = mux(wideF, reinterpret(g, &fracType, name + "NormFracU"), subnormal, enable, name + "WideFracSub");
  }
  FloatingPoint type(static_cast<unsigned>(wideExponent), static_cast<unsigned>(wF));
  return conc(s, wideE, wideF, name, &type);
}

Signal* narrowExponent(Signal* r, int wE, bool subnormals, Signal* enable, const std::string& name) {
  FloatingPoint* f = r->fp();
  const int wide = static_cast<int>(f->exp()), wF = static_cast<int>(f->frac());
  if (wide == wE) return r;
  GenericModel* model = r->getModel();
  const std::string base = r->basename();
  const long delta = ((1L << (wide - 1)) - 1) - ((1L << (wE - 1)) - 1);
  Unsigned expType(wE), fracType(wF), wideType(wide);
  Signed signedType(wide + 2);
  Signal* s = sign(r, name + "Sign");
  Signal* e2 = exponent(r, name + "Exp");
  Signal* fr = reinterpret(fraction(r, name + "Frac"), &fracType, name + "FracU");
  Signal* special = compareEQ(e2, constant(model, &wideType, (1L << wide) - 1, name + "OnesWide", base), enable,
                              name + "Special");
  Signal* zeroIn = compareEQ(e2, constant(model, &wideType, 0, name + "ZeroWide", base), enable, name + "ZeroIn");
  // The exponent in the narrow bias, as a signed number.
  Signal* e = rangeS(sub(e2, constant(model, &wideType, delta, name + "Delta", base), enable, name + "ExpExt"),
                     &signedType, false, name + "ExpNarrow");
  Signal* overflow = compareGTE(e, constant(model, &signedType, (1L << wE) - 1, name + "Max", base), enable,
                                name + "Overflow");
  Signal* below = compareLTE(e, constant(model, &signedType, 0, name + "Min", base), enable, name + "Below");
  Signal* onesE = constant(model, &expType, (1L << wE) - 1, name + "Ones", base);
  Signal* zeroE = constant(model, &expType, 0, name + "Zero", base);
  Signal* zeroF = constant(model, &fracType, 0, name + "ZeroFrac", base);
  Signal* normalE = range(e, wE - 1, 0, &expType, name + "ExpField");
  Signal* belowF = zeroF;
  if (subnormals) {
    // 1.f moved right by 1 - e under a zero exponent field, cut.
    Signal* amount = saturateShiftValue(sub(one(model, name + "OneSub", base), e, enable, name + "ShiftExt"), wF + 1,
                                        enable, name + "Shift");
    Signal* significand = conc(one(model, name + "Lead", base), fr, name + "Significand");
    Signal* shifted = rightShiftNoSticky(significand, amount, amount->getType()->width(), enable, name + "Shifted");
    belowF = range(shifted, wF - 1, 0, &fracType, name + "SubnormalFrac");
  }
  // 0 regular, 1 below the normal numbers (or a zero), 2 overflow to
  // infinity, 3 infinity or NaN as they are.
  Unsigned codeType(2);
  Signal* code = table(conc(special, overflow, Or(below, zeroIn, enable, name + "LowOrZero"), name + "CaseBits"),
                       std::vector<std::int64_t>{0, 1, 2, 2, 3, 3, 3, 3}, &codeType, enable, name + "Case", false);
  Signal* outE = mux(normalE, zeroE, onesE, onesE, code, enable, name + "OutExp");
  Signal* outF = mux(fr, belowF, zeroF, fr, code, enable, name + "OutFrac");
  FloatingPoint type(static_cast<unsigned>(wE), static_cast<unsigned>(wF));
  return conc(s, outE, outF, name, &type);
}

Signal* atExponentWidth(Signal* x, int wide, bool subnormalOperands, bool subnormalResults, bool fplibResult,
                        const std::function<Signal*(Signal* x, bool fplibResult)>& datapath, Signal* enable,
                        const std::string& name) {
  if (wide == static_cast<int>(x->fp()->exp())) return datapath(x, fplibResult);
  const ReportedExponentWidth asked(x->fp()->exp());
  Signal* xWide = widenExponent(x, wide, subnormalOperands, enable, name + "XWide");
  Signal* r = narrowExponent(datapath(xWide, false), static_cast<int>(x->fp()->exp()), subnormalResults, enable,
                             name + "Narrow");
  return fplibResult ? convertIEE754ToFPLib(r, enable, name + "FPLib", false) : r;
}

namespace {

SinCosXResult buildSinCosXAt(Signal* x, Signal* enable, const TabGenParams& params, const SinCosXStages& st);

} // namespace

SinCosXResult buildSinCosXStages(Signal* x, Signal* enable, const TabGenParams& params, const SinCosXStages& st) {
  FloatingPoint* fpX = x->fp();
  ZARN_ASSERT(fpX!=NULL, nullptr);
  const unsigned uE = fpX->exp(), uF = fpX->frac();
  const std::string condition = sinCosXCondition(uE, uF);
  if (!condition.empty()) raiseFormatUnsupported(st.core, uE, uF, condition);
  const int wE = static_cast<int>(uE), wF = static_cast<int>(uF);
  const int wide = trigonometricExponentWidth(wE, wF);
  if (wide == wE) return buildSinCosXAt(x, enable, params, st);
  const ReportedExponentWidth asked(uE);
  Signal* xWide = widenExponent(x, wide, st.subnormals, enable, "xWide");
  SinCosXResult r = buildSinCosXAt(xWide, enable, params, st);
  if (!st.narrowResults) return r;
  if (r.sine) r.sine = narrowExponent(r.sine, wE, st.subnormals, enable, "sinNarrow");
  if (r.cosine) r.cosine = narrowExponent(r.cosine, wE, st.subnormals, enable, "cosNarrow");
  return r;
}

std::pair<Signal*, Signal*> buildSinCosX(Signal* x, Signal* enable, const TabGenParams& params,
                                         const SinCosXStages& st) {
  const SinCosXResult r = buildSinCosXStages(x, enable, params, st);
  return {r.sine, r.cosine};
}

namespace {

// The value before the rounding where the result is computed (the product's
// kept fraction bits below its leading one, the exponent before the
// rounding expP + normUpdate), else the result itself (x, 1 or a special
// value; the class code `code` not 0): the significand 1.f of `bits`
// fraction bits and the exponent field.
void preciseResult(Signal* fracKept, Signal* expP, Signal* normUpdate, Signal* fracR, Signal* expR, Signal* code,
                   int bits, int wE, int wF, Signal* enable, const std::string& tag, Signal*& significand,
                   Signal*& exponentField) {
  GenericModel* model = fracR->getModel();
  const std::string base = fracR->basename();
  Fraction fracType(bits, false);
  Signal* computedFraction = topRange(fracKept, bits, &fracType, "frac" + tag + "Precise");
  Signal* computedExponent = add(expP, normUpdate, enable, "exp" + tag + "PreRnd");
  Signal* given = OrR(code, enable, tag + "NotComputed");
  FixedPoint significandType(bits + 1, bits, false);
  Signal* o = one(model, "oPrecise" + tag, base);
  Signal* computed = conc(o, computedFraction, "sigPreRnd" + tag, &significandType);
  Signal* result = nullptr;
  if (bits > wF) {
    Unsigned padType(bits - wF);
    result = conc(o, fracR, constant(model, &padType, 0, "sigPad" + tag, base), "sigResult" + tag, &significandType);
  } else {
    result = conc(o, fracR, "sigResult" + tag, &significandType);
  }
  significand = mux(computed, result, given, enable, "sigPrecise" + tag);
  Unsigned expType(wE);
  Signal* computedField = range(computedExponent, wE - 1, 0, &expType, "expPreRndField" + tag);
  exponentField = mux(computedField, expR, given, enable, "expPrecise" + tag);
}

// The stages on an operand whose format buildSinCosXStages checked (a
// wider exponent only relaxes its conditions).
//
// Error budget, relative to the result (a faithful result needs less than
// 2^-(wF + 2) before the rounding to nearest): with g the evaluation's guard
// bits, the normalised argument cut to wF + 3 + g bits, the polynomial's
// value (its table accurate to 2^-p' with p' >= wF + 3 + g, cut to p' bits,
// on values of at least 1/2) and the polynomial's argument cut to
// wF + 3 + g bits take 3.5 2^-(wF + 2 + g) together; the reduction at most
// 2^-(wF + 5) (trigonometricReduction); the small arguments' values x, 1
// and 2 pi r below 2^-(wF + 6). With g = 3 (sine, cosine) that leaves the
// rounded results faithful; the quotients take g = 5 and the values before
// the rounding.
SinCosXResult buildSinCosXAt(Signal* x, Signal* enable, const TabGenParams& params, const SinCosXStages& st) {
  const unsigned uE = x->fp()->exp(), uF = x->fp()->frac();
  ZARN_ASSERT(sinCosXCondition(uE, uF).empty(), "the trigonometric stages serve the working format");
  const int wE = static_cast<int>(uE), wF = static_cast<int>(uF);
  const long bias = (1L << (wE - 1)) - 1;
  const TrigonometricReduction reduction = trigonometricReduction(uE, uF);
  const int q = reduction.shift;
  const int w = reduction.fractionWidth;
  const int pBits = wF + 3 + st.evaluationGuard;
  ZARN_ASSERT(params.outPrecision >= pBits, "the table holds the evaluation's bits");
  const int precise = st.preciseBits;
  ZARN_ASSERT(precise == 0 || precise > wF, "the values before the rounding are wider than the results");
  const int keptBits = std::max(wF + 1, precise);
  const bool single = st.form == SinCosXStages::SINGLE;
  GenericModel* model = x->getModel();
  const std::string base = x->basename();
  SinCosXResult out;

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
  Signal* cstBiasMwShiftM3 = constant(model, &expType, bias - q - 3, "cstBiasMwShiftM3", base);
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

  // 3. Small arguments: |x| < 2^(1 - q), whose sine is x and cosine 1, and
  // r < 2^-(q + 3), below the fixed-point form of step 4, whose sine is
  // 2 pi r and cosine 1. Their cubic and square terms lie below 2^-(wF + 6)
  // of the result (q = ceil((wF + 1) / 2) + 3).
  Signal* smallX = compareLTE(expX, cstBiasMwShift, enable, "sinXIsX");
  Signed smallType(wE + 2);
  Signal* smallRR =
      compareLTE(expXRR, constant(model, &smallType, bias - q - 4, "cstBiasMwShiftM4", base), enable, "sinXIsXRR");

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
  Signal* excRNaN = Or(nanX, infX, enable, "excRNaN");
  FloatingPoint resultType(uE, uF);
  Fraction keptType(keptBits, false);
  Fraction preType(wF + 1, false);
  Unsigned twoType(2);

  if (st.sine) {
    // 6 to 11. sin(pi y) = sin(pi z / 2), z = 2 min(y, 1 - y); on the small-r
    // path 2 pi r = pi 1.fracXRR 2^(e + 1).
    Signal* z = mux(yBottom, oMyBottom, cmp, enable, "zSin");
    const Evaluation ev = evaluateG(z, enable, params, pBits, wE, wF, q + w, "Sin", "sinXTables", st.core);
    Unsigned piType(pBits);
    Signal* piU = reinterpret(constantPi(model, pBits, "cPi", base), &piType, "cstPiU");
    Signal* p = mux(ev.pHigh, piU, smallRR, enable, "p");
    Fraction smallFracType(params.outPrecision, false);
    Signal* oFracSmall = topRange(oFracXRR, params.outPrecision, &smallFracType, "oFracXRRSmallXRR");
    Signal* second = mux(ev.g, oFracSmall, smallRR, enable, "multSecondOperand");
    Signal* mulSin = mult(p, second, enable, "mul2xSinRes");
    Signal* normBit = msbU(mulSin, "normBit");
    Signal* fracKept = multNormNoLeadOne(mulSin, keptBits, &keptType, enable, "fracRCompKept");
    Signal* fracPre = topRange(fracKept, wF + 1, &preType, "fracRCompPreRnd");
    Signal* expP = nullptr;
    if (single) {
      Signal* expHardCase = sub(cstBiasM1, ev.lzcZ, enable, "expHardCase");
      Signed expSType(wE + 1);
      Signal* expPH = range(expHardCase, wE, 0, &expSType, "expPH");
      Signal* signExt = reinterpret(conc(msbU(expXRR, "msbuExpXRR"), expXRR, "signExtExpXRR"), &expSType,
                                    "signExtExpXRRSigned");
      expP = mux(expPH, signExt, smallRR, enable, "expP");
    } else {
      // The exponent as a signed number wide enough for the smallest sine
      // the stages can give, so that the rounded exponent shows an
      // underflow (step 13) instead of wrapping or stopping at 0.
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
      expP = mux(expSinHC, expXRRS, smallRR, enable, "expPSin");
    }
    // 12. Round to nearest, ties away, with the exponent update.
    Signal* normUpdate = reinterpret(conc(smallRR, normBit, "concSinXIsXRRNormBit"), &twoType, "normUpdate");
    Signal* expFracPre = add(expP, fracPre, enable, "expRCompFracRCompPreRnd");
    Signal* ulpPre = ulp(fracPre, "ulpFracRCompPreRnd");
    Signal* rndOp = add(normUpdate, ulpPre, enable, "rndOp");
    Signal* expFrac = add(expFracPre, rndOp, enable, "expRCompFracRComp");
    Signal* fracRComp = range(expFrac, wF, 1, &fracType, "fracRComp");
    Signal* expRCompWE = range(expFrac, wF + wE, wF + 1, &expType, "expRCompWE");
    // 13. The result class.
    Signal* excRZero = zeroX;
    if (st.exactZeroSineAtYZero) {
      Signal* yZero = And(inv(smallX, enable, "invSinXIsXZ"), inv(smallRR, enable, "invSinXIsXRRZ"), yIsZero, enable,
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
    Signal* invSmallRR = inv(smallRR, enable, "invSinXIsXRR");
    Signal* signComp = single ? And(regX, invSmallRR, invSmallX, parity, enable, "signComp")
                              : And(invSmallRR, invSmallX, parity, enable, "signComp");
    Signal* signR = Xor(signX, signComp, enable, "signR");
    if (!st.keepNaNSigns)
      signR = And(inv(nanX, enable, "invExcXNSin"), inv(infX, enable, "invExcXISin"), signR, enable, "signRSinFull");
    out.sine = conc(signR, expR, fracR, single ? "sinXR" : "fpSin", &resultType);
    if (precise > 0)
      preciseResult(fracKept, expP, normUpdate, fracR, expR, excSel, precise, wE, wF, enable, "Sin",
                    out.sineSignificand, out.sineExponent);
  }

  if (st.cosine) {
    // 6 to 12 for the cosine: |cos(pi y)| = sin(pi |2y - 1| / 2); 1 on both
    // small-argument paths.
    Signal* z = mux(yBottom, oMyBottom, invCmp, enable, "zCos");
    const Evaluation ev = evaluateG(z, enable, params, pBits, wE, wF, q + w, "Cos", "cosXTables", st.core);
    Signal* mulCos = mult(ev.pHigh, ev.g, enable, "mulCos");
    Signal* normBit = msbU(mulCos, "normBitCos");
    Signal* fracKept = multNormNoLeadOne(mulCos, keptBits, &keptType, enable, "fracRCosKept");
    Signal* fracPre = topRange(fracKept, wF + 1, &preType, "fracRCosPreRnd");
    Signal* expP = sub(cstBiasM1, ev.lzcZ, enable, "expPCos");
    Signal* expFracPre = add(expP, fracPre, enable, "expFracRCosPreRnd");
    Signal* normUpdate = reinterpret(normBit, &bitType, "normUpdateCos");
    Signal* rndOp = add(normUpdate, ulp(fracPre, "ulpFracRCosPreRnd"), enable, "cosRndOp");
    Signal* expFrac = add(expFracPre, rndOp, enable, "expFracRCos");
    Signal* fracRComp = range(expFrac, wF, 1, &fracType, "fracRCompCos");
    Signal* expRComp = range(expFrac, wF + wE, wF + 1, &expType, "expRCompCosWE");
    Signal* expRCosIsNeg = of(expFrac, wF + wE + 1, "expRCosIsNeg");
    // 13. The result class.
    Signal* invSmallX = inv(smallX, enable, "invCosXIsOne");
    Signal* invSmallRR = inv(smallRR, enable, "invCosXIsOneXRR");
    Signal* yHalf = And(yIsHalf, invSmallX, invSmallRR, enable, "yHalfCosNotONe");
    // An exponent of 0 would read as a subnormal encoding of another value:
    // it underflows as a negative one does.
    Signal* expRCosIsZero = compareEQ(expRComp, cstAllZwE, enable, "expRCosIsZero");
    Signal* expRCosLow = Or(expRCosIsNeg, expRCosIsZero, enable, "expRCosNotPositive");
    Signal* udf = And(regX, expRCosLow, invSmallX, invSmallRR, enable, "cosUnderflow");
    Signal* excRZeroCos = Or(udf, yHalf, enable, "excRZeroCos");
    Signal* zOrOne = Or(excRZeroCos, smallX, smallRR, enable, "excZOrCosOne");
    Signal* fracR = mux(fracRComp, cstAllZwF, cstNaNwF, cstNaNwF, conc(excRNaN, zOrOne, "fracRPostExcSel"), enable,
                        "fracRPostExcCos");
    Signal* expSel = muxSelectEnc(conc(smallX, smallRR, excRZeroCos, excRNaN, "expSelBits"),
                                  "0 3 2 0 1 3 2 0 1 3 2 0 1 3 2 0", &twoType, enable, "expSelector");
    Signal* expR = mux(expRComp, cstBias, cstAllZwE, cstAllOwE, expSel, enable, "expRPostExcCos");
    // 14. The sign: negative in the second and third quarter-turns.
    Signal* cosXOne = Nor(smallX, smallRR, enable, "cosXOne");
    Signal* invYIsZero = inv(yIsZero, enable, "invYIsZero");
    Signal* invParity = inv(parity, enable, "invIntParity");
    Signal* c1 = And(invYIsZero, invParity, cmp, cosXOne, enable, "signRCond1");
    Signal* c2 = And(invYIsZero, parity, invCmp, cosXOne, enable, "signRCond2");
    Signal* signR = Or(c1, c2, enable, "signRCos");
    if (!st.keepNaNSigns)
      signR = And(inv(nanX, enable, "invExcXN"), inv(infX, enable, "invExcXI"), signR, enable, "signRNotNaNOrInf");
    out.cosine = conc(signR, expR, fracR, single ? "cosXR" : "fpCos", &resultType);
    if (precise > 0)
      preciseResult(fracKept, expP, normUpdate, fracR, expR, expSel, precise, wE, wF, enable, "Cos",
                    out.cosineSignificand, out.cosineExponent);
  }
  return out;
}

} // namespace

namespace {

// The quotient q0 (IEEE, the working format) of two values n and d given
// also before their rounding (significands N and M of P fraction bits and
// exponent fields), corrected to the quotient of those values and rounded
// once: with q0 = Q 2^e, the residual D = N 2^k - Q M (k = e_n - e_d - e)
// is exact, |D| < 6 2^-wF since q0 is faithful to the quotient of the
// rounded values, and Q + D / M is n / d over 2^e; with 1 / M from a table
// of 2^8 entries (within 2^-8.8 of it) and the cuts of D and of D / M the
// corrected significand lies within 2^-(wF + 7.2) + 2^-(P + 2) of it.
// Where q0 is not a normal number away from the ends of the exponent range
// (zeros, infinities, NaN, subnormals), q0 itself.
Signal* correctQuotient(Signal* q0, Signal* nSig, Signal* nExp, Signal* dSig, Signal* dExp, Signal* enable) {
  FloatingPoint* f = q0->fp();
  const int wE = static_cast<int>(f->exp()), wF = static_cast<int>(f->frac());
  const int p = dSig->fxp()->fraction();
  const int g = p - wF;
  ZARN_ASSERT(g >= 2, "the values before the rounding carry guard bits");
  const long bias = (1L << (wE - 1)) - 1;
  GenericModel* model = q0->getModel();
  const std::string base = q0->basename();
  Unsigned expType(wE), fracType(wF);
  Signal* eq = exponent(q0, "expQ0");
  Signal* fq = reinterpret(fraction(q0, "fracQ0"), &fracType, "fracQ0U");
  Signal* sq = sign(q0, "signQ0");
  Signal* regular = getExceptions(q0, enable, true, false, "excQ0")[1];

  // k + 1 = e_n - e_d - e + bias + 1, in 0 .. 3 for every quotient the
  // faithful divider gives of the rounded values.
  Signed kType(wE + 3);
  Signal* kExt = add(sub(sub(nExp, dExp, enable, "quotientExpDiff"), eq, enable, "quotientExpDiffQ"),
                     constant(model, &kType, bias + 1, "cstQuotientBiasP1", base), enable, "quotientKP1Ext");
  Signal* kp1 = rangeS(kExt, &kType, false, "quotientKP1");
  Signal* kInRange = And(compareGTE(kp1, constant(model, &kType, 0, "cstQuotientK0", base), enable, "quotientKLow"),
                         compareLTE(kp1, constant(model, &kType, 3, "cstQuotientK3", base), enable, "quotientKHigh"),
                         enable, "quotientKInRange");
  Unsigned twoType(2);
  Signal* kSel = range(kp1, 1, 0, &twoType, "quotientKSel");

  // N 2^k with p + 1 fraction bits: the bits of N moved by k + 1.
  FixedPoint shiftedType(p + 4, p + 1, false);
  std::vector<Signal*> shifted;
  for (int s = 0; s < 4; ++s) {
    std::vector<Signal*> parts;  // lowest first
    if (s > 0) {
      Unsigned lowType(s);
      parts.push_back(constant(model, &lowType, 0, "cstQuotientLow" + std::to_string(s), base));
    }
    parts.push_back(nSig);
    if (s < 3) {
      Unsigned highType(3 - s);
      parts.push_back(constant(model, &highType, 0, "cstQuotientHigh" + std::to_string(s), base));
    }
    shifted.push_back(conc(parts, "quotientNShift" + std::to_string(s), &shiftedType));
  }
  Signal* nShifted = mux(shifted[0], shifted[1], shifted[2], shifted[3], kSel, enable, "quotientN2K");
  FixedPoint qType(wF + 1, wF, false);
  Signal* qSig = conc(one(model, "oQuotient", base), fq, "quotientQ", &qType);
  Signal* qm = mult(qSig, dSig, enable, "quotientQM");
  Signal* residual = sub(nShifted, qm, enable, "quotientResidualExt");
  // |D| < 6 2^-wF: from 2^-(wF - 4) (the sign) down to 2^-(wF + g + 4).
  FixedPoint dType(g + 9, wF + g + 4, true);
  Signal* d = rangeS(residual, &dType, false, "quotientResidual");

  // 1 / M at the middle of each of 2^8 intervals of M, 12 bits.
  const int indexBits = std::min(8, p);
  Unsigned indexType(indexBits);
  Signal* index = range(dSig, p - 1, p - indexBits, &indexType, "quotientInvIndex");
  std::vector<mpfr_ptr> inverses;
  for (long i = 0; i < (1L << indexBits); ++i) {
    mpfr_ptr v = NumValue::allocateMPFR(64);
    mpfr_set_si_2exp(v, 2 * i + 1, -(indexBits + 1), MPFR_RNDN);
    mpfr_add_ui(v, v, 1, MPFR_RNDN);
    mpfr_ui_div(v, 1, v, MPFR_RNDN);
    inverses.push_back(v);
  }
  Fraction invType(12, false);
  Signal* inverse = table(index, inverses, &invType, enable, "quotientInv", true);
  for (mpfr_ptr v : inverses) NumValue::releaseMPFR(v);
  Signal* step = mult(d, inverse, enable, "quotientStepExt");
  FixedPoint stepType(g + 7, wF + g + 2, true);
  Signal* stepCut = rangeS(step, &stepType, false, "quotientStep");
  Signal* m = add(qSig, stepCut, enable, "quotientSigExt");
  // Q + D / M in [1 - 2^-(wF - 3), 2 + 2^-(wF - 3)): two integer bits.
  FixedPoint mType(wF + g + 4, wF + g + 2, false);
  Signal* mU = rangeS(m, &mType, false, "quotientSig");
  Signal* two = of(mU, wF + g + 3, "quotientSigTwo");
  Signal* unit = of(mU, wF + g + 2, "quotientSigOne");
  Fraction preType(wF + 1, false);
  Signal* fracHigh = range(mU, wF + g + 2, g + 2, &preType, "quotientFracHigh");
  Signal* fracMid = range(mU, wF + g + 1, g + 1, &preType, "quotientFracMid");
  Signal* fracLow = range(mU, wF + g, g, &preType, "quotientFracLow");
  Signal* fracPre = mux(mux(fracLow, fracMid, unit, enable, "quotientFracOne"), fracHigh, two, enable,
                        "quotientFracPreRnd");
  // e - 1 + 2 [M >= 2] + [1 <= M < 2].
  Signal* adjust = reinterpret(conc(two, And(unit, inv(two, enable, "quotientNotTwo"), enable, "quotientOnlyOne"),
                                    "quotientAdjustBits"),
                               &twoType, "quotientAdjust");
  Signal* expAdjusted = range(sub(add(eq, adjust, enable, "quotientExpAdjusted"), one(model, "oQuotientExp", base),
                                  enable, "quotientExpPreRndExt"),
                              wE - 1, 0, &expType, "quotientExpPreRnd");
  Signal* expFracPre = add(expAdjusted, fracPre, enable, "quotientExpFracPreRnd");
  Signal* expFrac = add(expFracPre, ulp(fracPre, "quotientUlp"), enable, "quotientExpFrac");
  Signal* fracR = range(expFrac, wF, 1, &fracType, "quotientFracR");
  Signal* expR = range(expFrac, wF + wE, wF + 1, &expType, "quotientExpR");
  FloatingPoint resultType(static_cast<unsigned>(wE), static_cast<unsigned>(wF));
  Signal* corrected = conc(sq, expR, fracR, "quotientCorrected", &resultType);

  // Away from the ends of the exponent range the corrected exponent stays
  // inside it.
  Signal* inside = And(compareGTE(eq, constant(model, &expType, 2, "cstQuotientExpLow", base), enable, "quotientExpLow"),
                       compareLTE(eq, constant(model, &expType, (1L << wE) - 4, "cstQuotientExpHigh", base), enable,
                                  "quotientExpHigh"),
                       enable, "quotientExpInside");
  Signal* use = And(regular, kInRange, inside, enable, "quotientCorrect");
  return mux(q0, corrected, use, enable, "quotientFinal");
}

} // namespace

Signal* buildTrigQuotient(Signal* x, Signal* enable, const TabGenParams& params, SinCosXStages st, bool cotangent) {
  // The budget of a faithful quotient, 2^-(wF + 2) of its value before the
  // rounding: the evaluation of each operand with 5 guard bits takes 0.11
  // of it, each operand's significand cut to wF + 6 bits 0.06, the
  // reduction's error on the operand next to its zero 0.13, the small
  // arguments' values x, 1 and 2 pi r 0.06 and the correction 0.13: 0.66
  // together.
  const int wE = static_cast<int>(x->fp()->exp()), wF = static_cast<int>(x->fp()->frac());
  st.evaluationGuard = 5;
  st.preciseBits = wF + 6;
  // At narrow formats the quotient is taken at the stages' wider exponent
  // and then brought into the format: next to a pole the divisor may lie
  // below the format's normal numbers where the quotient does not.
  st.narrowResults = false;
  const SinCosXResult r = buildSinCosXStages(x, enable, params, st);
  Signal* n = cotangent ? r.cosine : r.sine;
  Signal* d = cotangent ? r.sine : r.cosine;
  Signal* q0 = fpDiv(n, d, enable, "fpTanXComp", false, st.subnormals);
  Signal* q = correctQuotient(q0, cotangent ? r.cosineSignificand : r.sineSignificand,
                              cotangent ? r.cosineExponent : r.sineExponent,
                              cotangent ? r.sineSignificand : r.cosineSignificand,
                              cotangent ? r.sineExponent : r.cosineExponent, enable);
  return narrowExponent(q, wE, st.subnormals, enable, "quotientNarrow");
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
