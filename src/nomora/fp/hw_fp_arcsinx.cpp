// The asin(x) core. Input x and the enable; one output.

#include "nomora/fp/hw_fp_arcsinx.h"

#include <cmath>

#include "mqx_common/builders.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fp/hw_fp_arctanx.h"
#include "nomora/fp/hw_fp_sincosx.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

namespace nomora {

using namespace vorsk;

// Builds the signal graph of a floating-point asin core and, in Function, computes the matching
// reference value with MPFR. decompose passes the core to a shared frame, while decomposeKernel
// takes the format from its operand and overwrites m_wE and m_wF with it. The kernel computes its
// candidate results side by side, and a two-bit code selects one at the end, so a candidate may
// hold a meaningless value where it is not chosen. The namespace helpers supply the range test,
// the working exponent width and the square root argument.
long arcsinLowestOffset(unsigned wF) { return static_cast<long>(std::ceil((wF + 1) * 0.5)) + 1; }

long arccosLowestOffset(unsigned) { return 2; }

// Looks at the raw fields and ignores the sign, so infinities and NaNs also raise the flag; the
// caller has to combine it with the operand's class. With bias 127, 1.0 has exponent 127 and
// fraction 0 and stays in range, while the next larger value has fraction 1 and is flagged.
Signal* arcAboveOne(Signal* expX, Signal* fracX, Signal* cstBias, Signal* enable) {
  const int F = fracX->fxp()->width();
  Unsigned fracType(F);
  Signal* zeroF = constant(fracX->getModel(), &fracType, 0, "cstZWFCmp", fracX->basename());
  Signal* fracXIsZero = compareEQ(fracX, zeroF, enable, "fracXIsZero");
  Signal* expGT0 = compareGT(expX, cstBias, enable, "expGT0");
  Signal* expEQ0 = compareEQ(expX, cstBias, enable, "expEQ0");
  Signal* exp0FracNotZero = And(expEQ0, inv(fracXIsZero, enable, "fracXNotZero"), enable, "exp0FracNotZero");
  return Or(expGT0, exp0FracNotZero, enable, "inputOutOfRange");
}

// The integer division gives ceil((wF + 1)/2). For (5,10), w is 6 and the bias must reach 20:
// width 5 gives 15, so the result is 6 with bias 31. For (8,23) the need is 39, 127 covers it and
// the width stays 8.
int arcExponentWidth(int wE, int wF) {
  auto bias = [](int e) { return (1L << (e - 1)) - 1; };
  const long w = (wF + 2) / 2;
  int wide = wE;
  while (bias(wide) < wF + w + 4) ++wide;
  return wide;
}

// Needs y below 1: at y = 1 the difference has no leading one to normalise. For y = 3/4, 1 - y is
// .01 in binary, the count is 1 and the exponent becomes bias - 3, which is 1/8 = (1 - y)/2. The
// halving is done in the exponent alone.
Signal* halfOneMinusRoot(Signal* y, int wE, int wF, Signal* enable) {
  GenericModel* model = y->getModel();
  const std::string base = y->basename();
  const long bias = (1L << (wE - 1)) - 1;
  Unsigned bitType(1);
  Unsigned expType(wE);
  Unsigned fracType(wF);
  Signal* o = constant(model, &bitType, 1, "oOMy", base);
  Signal* oMy = sub(o, y, enable, "oMy");
  const int f = oMy->fxp()->fraction();
  Fraction lType(f, false);
  // The units bit can be dropped because 1 - y is at most 1/2 in the range this serves.
  Signal* l = range(oMy, f - 1, 0, &lType, "l");
  const std::vector<Signal*> shifted = lzcShifter(l, enable, "lzcL");
  Signal* expL = sub(constant(model, &expType, bias - 2, "cstBiasM2L", base), shifted[1], enable, "expL");
  Signal* expLRange = range(expL, wE - 1, 0, &expType, "expLRange");
  // Skips the leading one at bit f - 1, which becomes the hidden bit, and keeps the next wF bits.
  // For the kernel's y from 1/2 up, nothing is lost: such an x is a multiple of 2^-(wF + 1), and
  // so is 1 - y.
  Signal* fpLOutFrac = range(shifted[0], f - 2, f - wF - 1, &fracType, "fpLOutFrac");
  FloatingPoint type(static_cast<unsigned>(wE), static_cast<unsigned>(wF));
  Signal* fpL = conc(zero(model, "zL", base), expLRange, fpLOutFrac, "fpLR", &type);
  return fpSqrt(fpL, enable, "sqrtFPL", false);
}

} // namespace nomora

DMFloatArcSinX::DMFloatArcSinX(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatArcSinX::DMFloatArcSinX(const DMFloatArcSinX& other) = default;
DMFloatArcSinX& DMFloatArcSinX::operator=(const DMFloatArcSinX& other) = default;
DMFloatArcSinX::~DMFloatArcSinX() = default;

int DMFloatArcSinX::getClassId() { return m_classId.getId(); }
int DMFloatArcSinX::getTypeId() const { return getClassId(); }

void DMFloatArcSinX::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                              std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  // The ternary value tells mpfr_subnormalize which way this rounding went, so that the second
  // rounding to a subnormal does not become a double rounding.
  const int ternary = mpfr_asin(r, in[0].fp, roundings[0]);
  if (subnormalize) mpfr_subnormalize(r, ternary, roundings[0]);
  out.emplace_back(r);
}

// IEEE or FPLib ports; subnormals follow the model's option and need IEEE
// ports.
bool DMFloatArcSinX::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame =
      nomora::arcFrame("DMFloatArcSinX", "arcsinR_uid%d", "sRN!=NULL", true, nomora::arcsinLowestOffset);
  frame.operands = {{"x"}};
  frame.acceptFPLib = true;
  frame.subnormalCheck = {"!subnormals || (portX.isIEEE() && subnormals)",
                          "Floating-point square requires IEEE-754 formats on ports in order to support subnormal "
                          "handling."};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// x itself below 2^(1-w); 2|x| asin(y)/(2y) below 1/2; pi/2 - 2 asin(t),
// t = sqrt((1 - |x|)/2), from 1/2 up to 1; pi/2 at |x| = 1.
void DMFloatArcSinX::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                     vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  using namespace vorsk;
  ZARN_ASSERT(is.size()==1, nullptr);
  FloatingPoint* fpX = is[0]->fp();
  ZARN_ASSERT(fpX!=NULL, "ArcSinX decompose kernel only accepts IEEE754 or FPLib formats");
  Signal* x = is[0];
  m_wE = fpX->exp();
  m_wF = fpX->frac();
  const std::string condition = nomora::arcFormatCondition(m_wE, m_wF, nomora::arcsinLowestOffset(m_wF));
  if (!condition.empty()) nomora::raiseFormatUnsupported("DMFloatArcSinX", m_wE, m_wF, condition);
  const bool subnormals = options.isOptionValid(FUNC_GEN_OPT_SUBNORMALS);
  // Narrow exponents: the datapath of a core at the wider exponent.
  const int wide = nomora::arcExponentWidth(static_cast<int>(m_wE), static_cast<int>(m_wF));
  // The inner kernel finds its own width already sufficient and does not recurse again. The format
  // check above has by then run on the operand's own exponent width.
  if (wide != static_cast<int>(m_wE)) {
    os.push_back(nomora::atExponentWidth(
        x, wide, subnormals, subnormals, false,
        [&](Signal* xWide, bool) {
          DMFloatArcSinX core(static_cast<unsigned>(wide), m_wF);
          std::vector<Signal*> r;
          core.decomposeKernel(r, {xWide}, enable, options);
          return r.at(0);
        },
        enable, "asinX"));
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

  // 1 and 2.
  Signal* expX = exponent(x, "expX");
  Signal* fracX = fraction(x, "fracX");
  Signal* signX = sign(x, "singX");
  Signal* cstBias = cst(E, bias, "cstBias");
  Signal* cstBiasM1 = cst(E, bias - 1, "cstBiasM1");
  Signal* o = cst(1, 1, "o");
  // Entries used below: 0 zero, 1 regular number, 2 infinity, 3 NaN. Without subnormal support a
  // subnormal operand counts as a zero.
  const std::vector<Signal*> exc = getExceptions(x, enable, !subnormals, false, "excX");
  Signal* inputOutOfRange = nomora::arcAboveOne(expX, fracX, cstBias, enable);
  // Here asin(x) - x is about x^3/6, less than one unit in the last place of x. At F = 23, w is 12
  // and biased exponents up to 115 take this path.
  Signal* arcsinXIsX = compareLTE(expX, cst(E, bias - w, "biasMwShift"), enable, "arcsinXIsX");

  // 3. |x| as a pure fraction y of w + F bits.
  Signal* oFracX = add(o, fracX, enable, "oFracX");
  // The shift is w + 1 for |x| in [1, 2) and one less for each halving. At F = 23, x = 0.25 has
  // exponent 125 and shifts by 125 - 114 = 11. For much smaller x the difference goes negative and
  // its low bits wrap, so fxpX is then meaningless; the selection table must let arcsinXIsX win.
  Signal* shiftValue = sub(expX, cst(E, bias - w - 1, "shiftBias"), enable, "shiftValue");
  const int shiftBits = static_cast<int>(simulation::bitsForValue(w + 1));
  Unsigned shiftType(shiftBits);
  Signal* fxpShifterBits = range(shiftValue, shiftBits - 1, 0, &shiftType, "fxpShifterBits");
  FixedPoint extType(w + F + 2, F, false);
  Signal* oFracXExt = conc(cst(w + 1, 0, "cst01pWShift"), oFracX, "oFracXExt", &extType);
  Signal* fxpX = leftShift(oFracXExt, fxpShifterBits, shiftBits, enable, "fxpX");
  Signal* arcsinIsMax = of(fxpX, w + F + 1, "arcsinIsMax");
  Fraction yType(w + F, false);
  // Bit 0 is left out without loss, since the shift is at least 1 wherever y is used.
  Signal* y = range(fxpX, w + F, 1, &yType, "y");
  Signal* path2 = inv(of(y, w + F - 1, "yTopBitFrac"), enable, "path2");

  // 4. Below 1/2: 2|x| asin(y)/(2y).
  const TabGenParams r2 = getTableParamsArcsinxo2x(F);
  Signal* pe2 = nomora::tablePolynomial(y, w - 3, r2, "arcsinxo2x.cache", "arcSinXTables", "peArcsinXO2X",
                                        "DMFloatArcSinX", m_wE, m_wF, enable);
  const int f2 = pe2->fxp()->fraction();
  const int p2 = r2.outPrecision;
  ZARN_ASSERT(f2 >= p2, "the arcsine's polynomial keeps the table's output bits");
  Unsigned gType(p2);
  // asin(y)/(2y) lies between 1/2 and about 0.524 on this path, so the fraction bits alone hold
  // it.
  Signal* g = range(pe2, f2 - 1, f2 - p2, &gType, "fxpArcSinXO2XRes");
  Signal* product = mult(oFracX, g, enable, "mul2XArcsinXO2XRes");
  // The exponent is expX + normBit; the sum's carry out of the fraction
  // increments it.
  const nomora::NormalisedFraction path2Fraction =
      nomora::normalisedFraction(product, F + p2, F + 1, enable, "fracRPath2Pre");
  Unsigned bitType(1);
  Signal* normUpdate = reinterpret(path2Fraction.normBit, &bitType, "normUpdate");
  Signal* expRPath2Pre = range(add(expX, normUpdate, enable, "expXNorm"), E - 1, 0, &expType, "expRPath2Pre");
  const nomora::RoundedFields rounded2 =
      nomora::roundHalfUp(expRPath2Pre, path2Fraction.fraction, E, F, enable, "path2");

  // 5. From 1/2 up to 1: pi/2 - 2 asin(t).
  Signal* sqrtFPL = nomora::halfOneMinusRoot(y, E, F, enable);
  // t is at most 1/2, whose exponent is bias - 1, so the shift is not negative on this path. For x
  // = 0.75, t is 0.3536 with exponent bias - 2 and shifts by 1.
  Signal* srVal = sub(cstBiasM1, exponent(sqrtFPL, "expSqrtFPL"), enable, "srVal");
  const int alignBits = static_cast<int>(simulation::bitsForValue(F + 1));
  Unsigned alignType(alignBits);
  Signal* srValRange = range(srVal, alignBits - 1, 0, &alignType, "srValRange");
  Signal* oSqrtFPLFrac = conc(o, fraction(sqrtFPL, "fracSqrtFPL"), "oSqrtFPLFrac");
  Fraction tType(F + 3, false);
  Signal* oSqrtFPLFracZ2 = conc(oSqrtFPLFrac, cst(2, 0, "z2"), "oSqrtFPLFracZ2", &tType);
  Signal* alignSqrt = rightShiftNoSticky(oSqrtFPLFracZ2, srValRange, alignBits, enable, "alignSqrt");
  const TabGenParams r3 = getTableParams(F);
  Signal* pe3 = nomora::tablePolynomial(alignSqrt, 1, r3, "arcsinx.cache", "arcCosX2Tables", "peArcsinX",
                                        "DMFloatArcSinX", m_wE, m_wF, enable);
  const int f3 = pe3->fxp()->fraction();
  const int p3 = r3.outPrecision;
  ZARN_ASSERT(f3 >= p3 + 2, "the arcsine's polynomial keeps the table's output bits");
  FixedPoint twiceType(p3 + 2, p3 + 1, false);
  // Reading the top fraction bit as the units bit doubles asin(t) without an adder. For x = 0.75,
  // asin(t) = 0.3614 is read as 0.7227, and pi/2 less that is 0.8481.
  Signal* fxpArcsinX = range(pe3, f3 - 1, f3 - p3 - 2, &twiceType, "fxpArcsinX");
  Signal* piO2 = constantPiO2(model, p3 + 2, "piO2", base);
  Signal* path3Diff = sub(piO2, fxpArcsinX, enable, "path3Diff");
  const nomora::NormalisedFraction path3Fraction =
      nomora::normalisedFraction(path3Diff, path3Diff->fxp()->fraction(), F + 1, enable, "fracRPath3");
  // The difference runs from pi/6 to below pi/2, so these two exponents suffice: 0.75 gives 0.848
  // with bias - 1, 0.9 gives 1.120 with bias.
  Signal* expRPath3Pre = mux(cstBiasM1, cstBias, path3Fraction.normBit, enable, "expRPath3");
  const nomora::RoundedFields rounded3 =
      nomora::roundHalfUp(expRPath3Pre, path3Fraction.fraction, E, F, enable, "path3");

  // 6 and 7. The choice: pi/2 (0), x itself (1), path 2 (2), path 3 (3).
  Signal* piO2OutRange = nomora::halfPiFractionBelow(model, F, "piO2OutRange", base);
  Signal* pathSelBits = conc(arcsinIsMax, arcsinXIsX, path2, "pathSelBits");
  Unsigned codeType(2);
  // arcsinIsMax is the high address bit and path2 the low one. Entries 6 and 7 are 1, not 0, so
  // that a wrapped shift for a tiny x cannot select pi/2.
  Signal* code = table(pathSelBits, {3, 2, 1, 1, 0, 0, 1, 1}, &codeType, enable, "fracOutMuxSelEnc");
  Signal* fracXU = reinterpret(fracX, &fracType, "fracXU");
  Signal* fracRCalc = mux(piO2OutRange, fracXU, rounded2.fraction, rounded3.fraction, code, enable, "fracRCalc");
  Signal* expRCalc = mux(cstBias, expX, rounded2.exponent, rounded3.exponent, code, enable, "expRCalc");

  // 8 and 9. NaN, the infinities and |x| > 1 give the NaN; zeros keep
  // their sign.
  Signal* xRegInOutOfRange = And(exc[1], inputOutOfRange, enable, "xRegInOutOfRange");
  Signal* excRNaN = Or(exc[3], exc[2], xRegInOutOfRange, enable, "excRNaN");
  os.push_back(nomora::packArcResult(excRNaN, exc[0], signX, fracRCalc, expRCalc, enable, "R"));
}
