// The acos(x) core. Input x and the enable; one output.

#include "nomora/fp/hw_fp_arccosx.h"

#include <cmath>

#include "mqx_common/builders.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fp/hw_fp_arcsinx.h"
#include "nomora/fp/hw_fp_sincosx.h"
#include "nomora/fp/hw_fp_arctanx.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

// Computes acos(x) in fixed point along two paths that are both built and then selected by a
// multiplexer. |x| becomes the fraction y; from 1/2 upwards the result comes from a square root, a
// table polynomial and a multiplier, below 1/2 from a polynomial in y alone. Each path also forms
// pi minus its value for negative x. A two-bit code from the sign, |x| = 1 and the top bit of y
// picks the path or a constant, and the exception flag is applied last. Function is the MPFR
// reference.
DMFloatArcCosX::DMFloatArcCosX(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatArcCosX::DMFloatArcCosX(const DMFloatArcCosX& other) = default;
DMFloatArcCosX& DMFloatArcCosX::operator=(const DMFloatArcCosX& other) = default;
DMFloatArcCosX::~DMFloatArcCosX() = default;

int DMFloatArcCosX::getClassId() { return m_classId.getId(); }
int DMFloatArcCosX::getTypeId() const { return getClassId(); }

// The interface flag, not the argument, asks for subnormalisation.
void DMFloatArcCosX::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                              std::vector<mpfr_rnd_t> roundings, bool) {
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  const int ternary = mpfr_acos(r, in[0].fp, roundings[0]);
  // mpfr_subnormalize needs the ternary value of the acos rounding, as it tells on which side of
  // the exact value r lies and so prevents a double rounding error.
  if (m_interfaceFlag) mpfr_subnormalize(r, ternary, roundings[0]);
  out.emplace_back(r);
}

// IEEE ports only; subnormals follow the model's option.
bool DMFloatArcCosX::decompose(CMathFunc* unit) {
  return nomora::arcFrame("DMFloatArcCosX", "arcsinR_uid%d", "sRN!=NULL", true, nomora::arccosLowestOffset)
      .decompose(unit, *this, m_wE, m_wF);
}

// 2 asin(t), t = sqrt((1 - |x|)/2), from 1/2 up to 1 (t times 2 asin(t)/t
// through the multiplier); acos(y)/2 doubled below 1/2; negative x as
// pi - acos(|x|), truncated; the constants 0 at 1 and pi at -1.
void DMFloatArcCosX::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                     vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  using namespace vorsk;
  ZARN_ASSERT(is.size()==1, nullptr);
  FloatingPoint* fpX = is[0]->fp();
  ZARN_ASSERT(fpX!=NULL, "ArcCosPi decompose kernel only accepts IEEE754 or FPLib formats");
  Signal* x = is[0];
  m_wE = fpX->exp();
  m_wF = fpX->frac();
  const std::string condition = nomora::arcFormatCondition(m_wE, m_wF, nomora::arccosLowestOffset(m_wF));
  if (!condition.empty()) nomora::raiseFormatUnsupported("DMFloatArcCosX", m_wE, m_wF, condition);
  const bool subnormals = options.isOptionValid(FUNC_GEN_OPT_SUBNORMALS);
  // Narrow exponents: the datapath of a core at the wider exponent.
  const int wide = nomora::arcExponentWidth(static_cast<int>(m_wE), static_cast<int>(m_wF));
  // The wide core is a separate object, so m_wE here keeps the format of the port. Its own kernel
  // runs the same width test, and the recursion ends only when arcExponentWidth returns the width
  // it was given.
  if (wide != static_cast<int>(m_wE)) {
    os.push_back(nomora::atExponentWidth(
        x, wide, subnormals, subnormals, false,
        [&](Signal* xWide, bool) {
          DMFloatArcCosX core(static_cast<unsigned>(wide), m_wF);
          std::vector<Signal*> r;
          core.decomposeKernel(r, {xWide}, enable, options);
          return r.at(0);
        },
        enable, "acosX"));
    return;
  }
  const int E = static_cast<int>(m_wE), F = static_cast<int>(m_wF);
  const long bias = (1L << (E - 1)) - 1;
  const int w = static_cast<int>(std::ceil((F + 1) * 0.5));
  GenericModel* model = x->getModel();
  const std::string base = x->basename();
  auto cst = [&](int width, long value, const std::string& name) {
    Unsigned type(width);
    return constant(model, &type, value, name, base);
  };
  Unsigned expType(E);
  Unsigned fracType(F);
  FloatingPoint floatType(m_wE, m_wF);

  // 1.
  Signal* expX = exponent(x, "expX");
  Signal* fracX = fraction(x, "fracX");
  Signal* signX = sign(x, "singX");
  Signal* cstBias = cst(E, bias, "cstBias");
  Signal* cstBiasP1 = cst(E, bias + 1, "cstBiasP1");
  Signal* o = cst(1, 1, "o");
  Signal* z = zero(model, "z", base);
  const std::vector<Signal*> exc = getExceptions(x, enable, !subnormals, false, "excX");
  Signal* inputOutOfRange = nomora::arcAboveOne(expX, fracX, cstBias, enable);

  // 2. |x| truncated to a pure fraction y of w + F bits (0 when tiny).
  Signal* oFracX = add(o, fracX, enable, "oFracX");
  Signed tinyType(E + 1);
  // At E = 8 and F = 23, w is 12 and the limit is 127 - 23 - 12 = 92, so every |x| below 2^-34 is
  // taken as tiny. Zero and subnormal inputs have exponent 0 and fall here too, which makes the
  // leading one added in oFracX harmless for them.
  Signal* cstTiny = constant(model, &tinyType, bias - F - w, "cstBiasMwFMwShift", base);
  Signal* tiny = compareLTE(expX, cstTiny, enable, "shiftValueTiny");
  Signal* shiftValuePre = sub(cstBias, expX, enable, "shiftValuePre");
  const int shiftBits = static_cast<int>(simulation::bitsForValue(F + w + 1));
  Unsigned shiftType(shiftBits);
  Signal* fxpShifterBits = range(shiftValuePre, shiftBits - 1, 0, &shiftType, "fxpShifterBits");
  // oFracXExt has F + w + 2 bits, so this shift moves the leading one down to bit 0, the bit that
  // y drops, and y becomes 0.
  Signal* shiftOutVal = cst(shiftBits, F + w + 1, "shiftOutVal");
  Signal* shiftValue = mux(fxpShifterBits, shiftOutVal, tiny, enable, "shiftValue");
  Signal* oFracXExt = conc(oFracX, cst(w + 1, 0, "cst01pWShift"), "oFracXExt");
  Signal* fxpX = rightShiftNoSticky(oFracXExt, shiftValue, shiftBits, enable, "fxpX");
  // Bit F + w + 1 weighs 1 and is set when the shift is 0, that is for |x| in [1, 2). Inputs above
  // 1 end as NaN, so where the flag matters it means |x| = 1.
  Signal* inputIsMax = of(fxpX, F + w + 1, "inputIsMax");
  Fraction yType(w + F, false);
  Signal* y = range(fxpX, w + F, 1, &yType, "y");
  // The top bit of y weighs 1/2. For x = 0.75 the shift is 1 and y is 0.11 in binary, so path 1 is
  // taken; for x = 0.25 the bit is clear.
  Signal* firstPath = of(y, w + F - 1, "firstPath");

  // 3. From 1/2 up to 1: acos(|x|) = t (2 asin(t)/t).
  Signal* sqrtFPL = nomora::halfOneMinusRoot(y, E, F, enable);
  // Read as a pure fraction, the significand of t has its leading one at weight 1/2, so the shift
  // counts from exponent bias - 1. On path 1 t is at most 1/2, reached at |x| = 1/2 with shift 0.
  Signal* srVal = sub(cst(E, bias - 1, "cstBiasM1"), exponent(sqrtFPL, "expSqrtFPL"), enable, "srVal");
  const int alignBits = static_cast<int>(simulation::bitsForValue(F + 1));
  Unsigned alignType(alignBits);
  Fraction tType(F + 1, false);
  Signal* oSqrtFPLFrac = conc(o, fraction(sqrtFPL, "fracSqrtFPL"), "oSqrtFPLFrac", &tType);
  Signal* alignSqrt = rightShiftNoSticky(oSqrtFPLFrac, range(srVal, alignBits - 1, 0, &alignType, "srValRange"),
                                         alignBits, enable, "alignSqrt");
  const TabGenParams ra = getTableParamsAsin(F);
  Signal* peA = nomora::tablePolynomial(alignSqrt, 1, ra, "arcsinxo2x.cache", "arcCosXTables", "peAtan2",
                                        "DMFloatArcCosX", m_wE, m_wF, enable);
  const int fa = peA->fxp()->fraction();
  const int pa = ra.outPrecision;
  ZARN_ASSERT(fa >= pa, "the arccosine's polynomial keeps the table's output bits");
  Fraction gType(pa, false);
  Signal* g = range(peA, fa - 1, fa - pa, &gType, "fxpArcSinXO2XRes");
  Signal* gFraction = range(g, pa - 2, pa - F - 1, &fracType, "fxpArcsinXO2XResWFRange");
  // g holds asin(t)/(2t), which starts at 1/2, so its top bit is the leading one and is dropped.
  // Exponent bias + 1 multiplies g by 4 to give 2 asin(t)/t. At t = 1/2, g = 0.5236 becomes 2.094,
  // and the product with t is 1.047 = acos(1/2).
  Signal* fpG = conc(z, cstBiasP1, gFraction, "fpArcsinXO2XResR", &floatType);
  Signal* arcsinL = fpMul(sqrtFPL, fpG, enable, "arcsinL", false, false);
  // Negative x: pi - arcsinL, truncated.
  Signal* srValArcsinL = sub(cstBias, exponent(arcsinL, "expArcsinL"), enable, "srValArcsinL");
  Signal* oFracArcsinL = conc(o, fraction(arcsinL, "fracArcsinL"), "oFracArcsinL");
  Signal* alignArcsinL =
      rightShiftNoSticky(oFracArcsinL, range(srValArcsinL, alignBits - 1, 0, &alignType, "srValArcsinLRange"),
                         alignBits, enable, "alignArcsinL");
  FixedPoint arcsinLType(F + 1, F, false);
  Signal* fxpArcsinL = reinterpret(alignArcsinL, &arcsinLType, "fxpArcsinL");
  Signal* pi = constantPi(model, F + 5, "pi", base);
  Signal* negDiff1 = sub(pi, fxpArcsinL, enable, "path1NegCase");
  const nomora::NormalisedFraction neg1 =
      nomora::normalisedFraction(negDiff1, negDiff1->fxp()->fraction() + 1, F, enable, "path1NegCaseFrac");
  Signal* exp1Neg =
      range(add(cstBias, neg1.normBit, enable, "path1NegCaseExp"), E - 1, 0, &expType, "path1NegCaseExpRange");
  Signal* path1Neg = conc(z, exp1Neg, neg1.fraction, "path1NegCaseUR", &floatType);
  Signal* path1ResFP = mux(arcsinL, path1Neg, signX, enable, "path1ResFP");

  // 4. Below 1/2: acos(|x|) = 2 (acos(y)/2); negative x as pi minus it.
  const TabGenParams rc = getTableParamsAcos(F);
  Signal* peC = nomora::tablePolynomial(y, w, rc, "arccosxo2.cache", "arcCosX2Tables", "peArccosX",
                                        "DMFloatArcCosX", m_wE, m_wF, enable);
  const int fc = peC->fxp()->fraction();
  ZARN_ASSERT(fc >= F + 4, "the arccosine's polynomial keeps the result's bits");
  // The polynomial gives acos(y)/2 below 1. Reading its top F + 4 bits with one integer bit
  // doubles it without an adder: at y = 0, 0.785 becomes 1.571. For y below 1/2 the result lies
  // between 1.047 and 1.571, so the exponent is the bias.
  FixedPoint acosType(F + 4, F + 3, false);
  Signal* fxpArccosX = range(peC, fc - 1, fc - F - 4, &acosType, "fxpArccosX");
  Signal* posFraction = range(fxpArccosX, F + 2, 3, &fracType, "path2PosCaseFPFraction");
  Signal* path2Pos = conc(z, cstBias, posFraction, "path2PosCaseFP", &floatType);
  Signal* pi2 = constantPi(model, F + 4, "pi2", base);
  Signal* negDiff2 = sub(pi2, fxpArccosX, enable, "path2Diff");
  const nomora::NormalisedFraction neg2 =
      nomora::normalisedFraction(negDiff2, negDiff2->fxp()->fraction() + 1, F, enable, "path2NegCaseFPFrac");
  // The difference lies on either side of 2: x = -0.25 gives 1.823 with exponent bias, x = -0.45
  // gives 2.038 with bias + 1.
  Signal* exp2Neg = mux(cstBias, cstBiasP1, neg2.normBit, enable, "path2NegCaseExp");
  Signal* path2Neg = conc(z, exp2Neg, neg2.fraction, "path2NegCaseFP", &floatType);
  Signal* path2ResFP = mux(path2Pos, path2Neg, signX, enable, "path2ResFP");

  // 5. The choice: path 1 (0), path 2 (1), pi (2, x = -1), zero (3, x = 1).
  Signal* piF = nomora::halfPiFractionBelow(model, F, "piF", base);
  Signal* pathSelBits = conc(signX, inputIsMax, firstPath, "pathSelBits");
  Unsigned codeType(2);
  // The index is 4 signX + 2 inputIsMax + firstPath. x = -1 gives 6 and code 2; x = 1 gives 2 and
  // code 3. Once inputIsMax is set firstPath has no say, hence the equal pairs. The same code
  // drives the fraction and exponent multiplexers, which must list their inputs in the same order.
  Signal* code = table(pathSelBits, {1, 0, 3, 3, 1, 0, 2, 2}, &codeType, enable, "fracOutMuxSelEnc");
  Signal* fracRCalc = mux(reinterpret(fraction(path1ResFP, "fracPath1ResFPF"), &fracType, "fracPath1ResFP"),
                          reinterpret(fraction(path2ResFP, "fracPath2ResFPF"), &fracType, "fracPath2ResFP"), piF,
                          cst(F, 0, "inputZero"), code, enable, "fracRCalc");
  Signal* expRCalc = mux(exponent(path1ResFP, "expPath1ResFP"), exponent(path2ResFP, "exppath2ResFP"), cstBiasP1,
                         cst(E, 0, "cstAllZWERes"), code, enable, "expRCalc");

  // 6 and 7. NaN, the infinities and |x| > 1 give the NaN; every other
  // result is positive.
  Signal* xRegAndOutOfRange = And(exc[1], inputOutOfRange, enable, "xRegAndOutOfRange");
  Signal* excRNaN = Or(exc[3], exc[2], xRegAndOutOfRange, enable, "excRNaN");
  os.push_back(nomora::packArcResult(excRNaN, nullptr, nullptr, fracRCalc, expRCalc, enable, "sR"));
}
