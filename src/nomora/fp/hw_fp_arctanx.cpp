// The atan(x) core. Input x and the enable; one output.

#include "nomora/fp/hw_fp_arctanx.h"

#include <cmath>
#include <memory>

#include <gmpxx.h>

#include "mqx_common/builders.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

namespace nomora {

using namespace vorsk;

// Builds the signal graph of atan(x) for one IEEE operand, from stages that take names, tables and
// flags as arguments. decompose wraps the core in the frame from arcFrame; decomposeKernel checks
// the format, derives the exception flags, takes the magnitude from atanMagnitude and adds the
// sign and special results in packArcResult. Inside atanMagnitude the paths are built side by side
// and a two-bit code picks one, path 2 reusing the unrounded product of path 3. Function stands
// apart from the graph and computes the value with MPFR. The offset given to the format check has
// to match the smallest exponent constant the stages create, here bias - wF.
long arctanLowestOffset(unsigned wF) { return static_cast<long>(wF); }

// An empty string means the format is served; otherwise the text is the reason, and the first
// failing test wins. With the arctangent's offset, (8,23) gives 127 - 23 = 104 and passes, while
// (5,16) gives 15 - 16 = -1 and is refused.
std::string arcFormatCondition(unsigned wE, unsigned wF, long lowestOffset) {
  const std::string fraction = tableFractionCondition(wF);
  if (!fraction.empty()) return fraction;
  if (wF < 4)
    return "the fraction width " + std::to_string(wF) + " is below 4, the polynomials' evaluation points read three "
           "bits below the last fraction bit";
  // This test has to precede the bias: a width of 0 would make its shift count invalid. The upper
  // limit also keeps (1L << E) - 1 in packArcResult within a 32-bit long.
  if (wE < 2 || wE > 30) return "the exponent width " + std::to_string(wE) + " is outside 2 to 30";
  const long bias = (1L << (wE - 1)) - 1;
  if (bias - lowestOffset < 0)
    return "the exponent constant bias - " + std::to_string(lowestOffset) + " is negative";
  return std::string();
}

FPCoreFrame arcFrame(const std::string& core, const std::string& pattern, const std::string& resultNetExpression,
                     bool modelSubnormals, long (*lowestOffset)(unsigned wF)) {
  FPCoreFrame frame;
  frame.core = core;
  frame.operands = {{"x", FPCoreFrame::Operand::PLAIN_IEEE}};
  frame.acceptFPLib = false;
  frame.formatCheck = {"", core + ": input format unsupported"};
  // The function pointer is captured by value, so the check still works after arcFrame has
  // returned its frame. The offset is evaluated per fraction width, when the check is called.
  frame.unservable = [lowestOffset](unsigned wE, unsigned wF) {
    return arcFormatCondition(wE, wF, lowestOffset(wF));
  };
  if (modelSubnormals) {
    frame.subnormals = FPCoreFrame::Subnormals::FROM_MODEL;
    frame.options = {presenceOption(FUNC_GEN_OPT_SUBNORMALS, FPCoreFrame::Option::IF_SUBNORMALS)};
  }
  FPCoreFrame::Output output;
  output.namePattern = pattern;
  output.resultNetCheck = {resultNetExpression, ""};
  output.select = FrameLayout::ieee();
  frame.outputs = {output};
  return frame;
}

// The caller must guarantee that the leading one of v is at bit n or n - 1, and that n is at least
// bits + 1 so the lower range exists. With n = 5 and bits = 3, 101101 has bit 5 set and gives 011
// (bits 4 to 2); 011011 gives 101 (bits 3 to 1).
NormalisedFraction normalisedFraction(Signal* v, int n, int bits, Signal* enable, const std::string& name) {
  Fraction type(bits, false);
  Signal* normBit = of(v, n, name + "NormBit");
  Signal* high = range(v, n - 1, n - bits, &type, name + "High");
  Signal* low = range(v, n - 2, n - bits - 1, &type, name + "Low");
  return {normBit, mux(low, high, normBit, enable, name)};
}

RoundedFields roundHalfUp(Signal* exponent, Signal* fraction, int wE, int wF, Signal* enable,
                          const std::string& name) {
  Unsigned expType(wE);
  Unsigned fracType(wF);
  // The exponent is an integer and the fraction lies wholly below the binary point, so this
  // addition only places them side by side.
  Signal* joined = add(exponent, fraction, enable, name + "ExpFracConc");
  // The fraction carries one bit more than the result, so a unit of its last bit is half a unit of
  // the result. For wF = 4, fraction 11111 plus one becomes 00000 with a carry, which raises the
  // exponent by one as the rounded value reaches the next power of two.
  Signal* rounded = add(joined, ulp(fraction, name + "PreUlp"), enable, name + "PostRnd");
  return {range(rounded, wF, 1, &fracType, name + "Frac"), range(rounded, wF + wE, wF + 1, &expType, name + "Exp")};
}

Signal* tablePolynomial(Signal* address, int lowBit, const TabGenParams& params, const std::string& cache,
                        const std::string& tables, const std::string& polynomial, const std::string& core,
                        unsigned wE, unsigned wF, Signal* enable) {
  const int width = address->fxp()->width();
  const int fractionBits = address->fxp()->fraction() - lowBit;
  const std::unique_ptr<TableGeneratorOutput> table(tableGenerator(
      tableAddress(address, address->name() + "Addr"), enable, TableGeneratorOptions(params, false, cache), tables));
  const int k = table->addressBits;
  std::vector<Signal*> coefficients = table->coefficients;
  // Checked before the point is cut: with k above fractionBits, the range from bit width - k - 1
  // down to lowBit would be empty or reversed.
  requireTableFormat(core, wE, wF, k, fractionBits);
  Signal* point = tablePoint(address, width - k - 1, lowBit, fractionBits, polynomial + "In");
  return polynomialEvaluator(point, coefficients, enable, polynomial);
}

AtanMagnitude atanMagnitude(Signal* q, Signal* qInfinite, Signal* alsoPiO4, Signal* enable, const TabGenParams& params,
                            const AtanNames& names) {
  const int E = static_cast<int>(q->fp()->exp()), F = static_cast<int>(q->fp()->frac());
  const long bias = (1L << (E - 1)) - 1;
  // About half the significand's length; 12 for F = 23. It sets both the bound below which atan(u)
  // is taken as u and the width of the fixed-point form. The table point starts at bit s - 3, so s
  // must be at least 3, which F >= 4 ensures.
  const int s = static_cast<int>(std::ceil((F + 1) * 0.5));
  GenericModel* model = q->getModel();
  const std::string base = q->basename();
  auto cst = [&](int width, long value, const std::string& name) {
    Unsigned type(width);
    return constant(model, &type, value, name, base);
  };
  Unsigned expType(E);
  Unsigned fracType(F);

  // Fields and constants.
  Signal* expX = exponent(q, "expX");
  Signal* fracX = fraction(q, "fracX");
  Signal* cstBias = cst(E, bias, "cstBias");
  Signal* cstBiasM1 = cst(E, bias - 1, "cstBiasM1");
  // The smallest exponent constant of this stage; it must not be negative, which is what
  // arctanLowestOffset expresses to the format check.
  Signal* cstBiasMWF = cst(E, bias - F, "cstBiasMWF");
  Signal* cstWFP2 = cst(E, F + 2, "cstWFP2");
  Signal* o = cst(1, 1, "o");

  // The constant results: |q| = 1 gives pi/4, an infinite q pi/2, each cut
  // after F fraction bits (the sign is the caller's).
  Signal* fracXIsZero = compareEQ(fracX, cst(F, 0, "cstAllZWFCmp"), enable, "fracXIsZero");
  Signal* expXIsBias = compareEQ(expX, cstBias, enable, "expXIsBias");
  Signal* inIsOne = And(fracXIsZero, expXIsBias, enable, "inIsOne");
  Signal* piO2 = constantPiO2(model, F + 3, "piO2", base);
  Signal* cstPiO2 = halfPiFractionBelow(model, F, "cstPiO2", base);
  Signal* piO4 = constantPiO4(model, F + 1, "piO4", base);
  // pi/4 is 1.57 times 2^-1, so bit F of piO4 is the hidden one and the bits below it are the
  // fraction; the matching exponent is bias - 1.
  Signal* cstPiO4 = range(piO4, F - 1, 0, &fracType, "cstPiO4");
  // An infinite q takes precedence: if qInfinite and alsoPiO4 are both set, the result is pi/2.
  Signal* fracCst = mux(cstPiO4, cstPiO2, qInfinite, enable, "fracOutCst");
  Signal* expCst = mux(cstBiasM1, cstBias, qInfinite, enable, "expOutCst");
  Signal* arctanIsConst = alsoPiO4 != nullptr ? Or(qInfinite, inIsOne, alsoPiO4, enable, "arctanIsConst")
                                              : Or(qInfinite, inIsOne, enable, "arctanIsConst");

  // Reduction to |u| <= 1 through the faithful reciprocal.
  Signal* path2 = compareGTE(expX, cstBias, enable, "path2");
  // Built for every q but used only where |q| >= 1, through atan(q) = pi/2 - atan(1/q) for
  // positive q.
  Signal* z = fpRecip(q, enable, "z", false, false);
  Signal* u = mux(q, z, path2, enable, "u");
  Signal* expU = exponent(u, "expU");
  Signal* fracU = fraction(u, "fracU");
  Signal* oFracU = add(o, fracU, enable, "oFracU");
  Signal* atanUIsU = compareLTE(expU, cst(E, bias - s, "biasMwShift"), enable, "atanUIsU");

  // |u| in fixed point with one integer bit and s + F fraction bits.
  Signal* shiftValue = sub(expU, cst(E, bias - s - 1, "shiftBias"), enable, "shiftValue");
  // The shift count is expU - (bias - s - 1): s for |u| in [0.5, 1), 1 at expU = bias - s, and
  // negative for smaller exponents. Negative counts are replaced by 0, since their low bits would
  // otherwise read as a large left shift.
  Signal* negative = msbU(shiftValue, "msbShiftValNegDetect");
  Signed shiftType(shiftValue->fxp()->width());
  Signal* zS = constant(model, &shiftType, 0, "zS", base);
  Signal* shiftValuePostNeg = mux(shiftValue, zS, negative, enable, "shiftValuePostNeg");
  // The largest count is s + 1, reached at |u| = 1; for F = 23 that is 13, so four bits are kept.
  const int shiftBits = static_cast<int>(simulation::bitsForValue(s + 1));
  Unsigned shiftBitsType(shiftBits);
  Signal* fxpShifterBits = range(shiftValuePostNeg, shiftBits - 1, 0, &shiftBitsType, "fxpShifterBits");
  FixedPoint extType(s + F + 2, F, false);
  Signal* oFracUExt = conc(cst(s + 1, 0, "cst01pWShift"), oFracU, "oFracUExt", &extType);
  Signal* fxpU = leftShift(oFracUExt, fxpShifterBits, shiftBits, enable, "fxpU");
  Fraction yType(s + F, false);
  // Leaves out the integer bit at the top and one bit at the bottom. The integer bit is set only
  // for |u| = 1, which comes from |q| = 1, where the constant pi/4 is selected instead.
  Signal* y = range(fxpU, s + F, 1, &yType, "y");

  // Path 3: atan(|u|) = |u| g(|u|), g(y) = atan(y)/y from the table.
  Signal* pe = tablePolynomial(y, s - 3, params, "arctanxox.cache", names.tables, names.polynomial,
                               names.core, static_cast<unsigned>(E), static_cast<unsigned>(F), enable);
  const int fe = pe->fxp()->fraction();
  const int oBits = params.outPrecision;
  ZARN_ASSERT(fe >= oBits, "the arctangent's polynomial keeps the table's output bits");
  Unsigned gType(oBits + 1);
  // Keeps one integer bit above the oBits fraction bits because atan(y)/y reaches 1 as y goes to
  // 0.
  Signal* fxpAtanXOXRes = range(pe, fe, fe - oBits, &gType, "fxpAtanXOXRes");
  Signal* product = mult(oFracU, fxpAtanXOXRes, enable, "mulXAtanXOXRes");
  // The product of 1.f in [1, 2) and g in about [pi/4, 1] lies between 0.78 and 2, so its leading
  // one has weight 1 (bit width - 2) or 1/2, as normalisedFraction requires.
  const NormalisedFraction path3 =
      normalisedFraction(product, product->fxp()->width() - 2, F + 1, enable, "fracRPath3Pre");
  // Subtracts one when the product is below 1. For u = 0.5 at E = 8, expU is 126 and g is 0.9273;
  // the product 0.9273 lowers the exponent to 125, giving 1.8546 times 2^-2 = 0.46365.
  Signal* expRPath3Ext = sub(expU, inv(path3.normBit, enable, "invNormBit"), enable, "expRPath3Ext");
  Signal* expRPath3PreRnd = range(expRPath3Ext, E - 1, 0, &expType, "expRPath3PreRnd");
  const RoundedFields rounded3 = roundHalfUp(expRPath3PreRnd, path3.fraction, E, F, enable, "path3");

  // Path 2: pi/2 - atan(|u|) from the unrounded path-3 value aligned to the
  // units' place (shifted out below 2^-F).
  Signal* distance = sub(cstBias, expRPath3PreRnd, enable, "shiftValPath2PreSub");
  Signal* distanceR = range(distance, E - 1, 0, &expType, "shiftValPath2PreSubR");
  // Only alignBits bits of the distance reach the shifter, so a large distance must be replaced
  // first: with F = 23, five bits would read 40 as 8. The substitute F + 2 moves even the leading
  // one past the F + 1 fraction bits. Without shiftOut the distance is at most F + 1.
  Signal* shiftOut = compareLT(expU, cstBiasMWF, enable, "shiftOut");
  Signal* sValPostSOut = mux(distanceR, cstWFP2, shiftOut, enable, "sValPostSOut");
  const int alignBits = static_cast<int>(simulation::bitsForValue(F + 2));
  Unsigned alignType(alignBits);
  Signal* sValPostSOutR = range(sValPostSOut, alignBits - 1, 0, &alignType, "sValPostSOutR");
  Signal* oFracRPath2 = add(o, path3.fraction, enable, "oFracRPath2");
  Signal* fxpOp2Path2 = rightShiftNoSticky(oFracRPath2, sValPostSOutR, alignBits, enable, "fxpOp2Path2");
  // Uses the path-3 value before rounding, so path 2 rounds to the result format once, after the
  // subtraction.
  Signal* path2Diff = sub(piO2, fxpOp2Path2, enable, "path2Diff");
  const NormalisedFraction path2Fraction =
      normalisedFraction(path2Diff, path2Diff->fxp()->fraction(), F + 1, enable, "fracRPath2Pre");
  // The difference lies between pi/4 and pi/2, so the exponent is bias or bias - 1. For q = 2 it
  // is 1.1071 and keeps bias; for q = 1.5 it is 0.9828 and takes bias - 1.
  Signal* expRPath2Pre = mux(cstBiasM1, cstBias, path2Fraction.normBit, enable, "expRPath2Pre");
  const RoundedFields rounded2 = roundHalfUp(expRPath2Pre, path2Fraction.fraction, E, F, enable, "path2");

  // The choice: q itself (0), path 2 (1), path 3 (2), the constant (3).
  Signal* pathSelBits = conc(arctanIsConst, atanUIsU, path2, "pathSelBits");
  Unsigned codeType(2);
  // The index is arctanIsConst, atanUIsU, path2 from high bit to low. Index 3, a tiny reciprocal,
  // still needs path 2 because the result is near pi/2, not near u. Index 2 passes q's own fields
  // through, so zeros and subnormals come out unchanged here.
  Signal* code = table(pathSelBits, {2, 1, 0, 1, 3, 3, 3, 3}, &codeType, enable, "fracOutMuxSelEnc");
  Signal* fracXU = reinterpret(fracX, &fracType, "fracXU");
  Signal* fracRCalc = mux(fracXU, rounded2.fraction, rounded3.fraction, fracCst, code, enable, "fracRCalc");
  Signal* expRCalc = mux(expX, rounded2.exponent, rounded3.exponent, expCst, code, enable, "expRCalc");
  // No magnitude beyond pi/2: a value above it (path 2 rounded up past it
  // for a large |q|) is pi/2 cut after F bits, the largest value of the
  // format below pi/2.
  Signal* beyond = compareGT(conc(expRCalc, fracRCalc, "expFracRCalc"), conc(cstBias, cstPiO2, "expFracPiO2"), enable,
                             "beyondPiO2");
  // At F = 23 the nearest value to pi/2 is 1.57079637, which lies above it; the clamp returns
  // 1.57079625. With the exponent above the fraction, the joined fields compare as integers in
  // order of magnitude.
  Signal* fracRClamped = mux(fracRCalc, cstPiO2, beyond, enable, "fracRClamped");
  Signal* expRClamped = mux(expRCalc, cstBias, beyond, enable, "expRClamped");
  return {fracRClamped, expRClamped};
}

Signal* halfPiFractionBelow(GenericModel* model, int wF, const std::string& name, const std::string& base) {
  mpfr_t halfPi;
  // The variable first holds pi, and the scaling by 2^(wF - 1) turns it into pi/2 in units of
  // 2^-wF. Rounding down at each step equals one cut of the exact value; rounding to nearest at
  // any step could land above it. For wF = 4, 25.13 is cut to 25, and 25 - 16 = 9 stands for
  // 1.5625.
  mpfr_init2(halfPi, wF + 64);
  mpfr_const_pi(halfPi, MPFR_RNDD);
  mpfr_mul_2si(halfPi, halfPi, wF - 1, MPFR_RNDD);
  mpz_class cut;
  mpfr_get_z(cut.get_mpz_t(), halfPi, MPFR_RNDD);
  mpfr_clear(halfPi);
  cut -= mpz_class(1) << wF;  // the hidden one
  Unsigned type(static_cast<unsigned>(wF));
  return constant(model, &type, simulation::MPZ(cut.get_mpz_t()), name, base);
}

Signal* packArcResult(Signal* nan, Signal* isZero, Signal* sign, Signal* fraction, Signal* exponent, Signal* enable,
                      const std::string& name) {
  const int E = exponent->fxp()->width(), F = fraction->fxp()->width();
  GenericModel* model = fraction->getModel();
  const std::string base = fraction->basename();
  auto cst = [&](int width, long value, const std::string& n) {
    Unsigned type(width);
    return constant(model, &type, value, n, base);
  };
  Signal* excZero = isZero != nullptr ? isZero : zero(model, "excZ0", base);
  // The middle bit is constantly 0, so the infinity entries of the table below are not reached.
  Signal* excSelBits = conc(nan, zero(model, "excZ", base), excZero, "excSelBits");
  Unsigned codeType(2);
  // Code 0 is zero, 1 the computed fields, 2 infinity and 3 NaN. The nan and isZero flags must not
  // be set together: index 5 would select the computed fields.
  Signal* code = table(excSelBits, {1, 0, 2, 1, 3, 1, 1, 1}, &codeType, enable, "outMuxSelEnc");
  Unsigned fracType(F);
  Signal* allZF = cst(F, 0, "cstAllZWF");
  Signal* allOE = cst(E, (1L << E) - 1, "cstAllOWE");
  Signal* fracRCalcR = reinterpret(fraction, &fracType, "fracRCalcR");
  Signal* fracRPostExc = mux(allZF, fracRCalcR, allZF, cst(F, 1, "cstNaNWF"), code, enable, "fracRPostExc");
  Signal* expRPostExc = mux(cst(E, 0, "cstAllZWE"), exponent, allOE, allOE, code, enable, "expRPostExc");
  // Clears the sign for a NaN only, so a zero result keeps the sign of its operand.
  Signal* signR = sign != nullptr ? And(sign, inv(nan, enable, "invExcRNaN"), enable, "signR") : zero(model, "z", base);
  FloatingPoint type(static_cast<unsigned>(E), static_cast<unsigned>(F));
  return conc(signR, expRPostExc, fracRPostExc, name, &type);
}

} // namespace nomora

DMFloatArcTanX::DMFloatArcTanX(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatArcTanX::DMFloatArcTanX(const DMFloatArcTanX& other) = default;
DMFloatArcTanX& DMFloatArcTanX::operator=(const DMFloatArcTanX& other) = default;
DMFloatArcTanX::~DMFloatArcTanX() = default;

int DMFloatArcTanX::getClassId() { return m_classId.getId(); }
int DMFloatArcTanX::getTypeId() const { return getClassId(); }

void DMFloatArcTanX::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                              std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  const int ternary = mpfr_atan(r, in[0].fp, roundings[0]);
  // The ternary value tells mpfr_subnormalize which way mpfr_atan rounded, so that cutting the
  // precision for a subnormal result does not round twice. It acts relative to MPFR's current
  // exponent range, which must already suit the format.
  if (subnormalize) mpfr_subnormalize(r, ternary, roundings[0]);
  out.emplace_back(r);
}

// IEEE ports only; subnormals follow the model's option; the output port's
// format is left as it is.
bool DMFloatArcTanX::decompose(CMathFunc* unit) {
  return nomora::arcFrame("DMFloatArcTanX", "atanR_uid%d", "sRN!=NULL", true, nomora::arctanLowestOffset)
      .decompose(unit, *this, m_wE, m_wF);
}

// The magnitude from the arctangent stages; +-0 keeps its sign, a NaN gives
// the canonical NaN.
void DMFloatArcTanX::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                     vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  using namespace vorsk;
  ZARN_ASSERT(is.size()==1, nullptr);
  Signal* x = is[0];
  ZARN_ASSERT(x->fp()!=NULL, nullptr);
  ZARN_ASSERT(!x->isFPL(), "DMFloatArcTanX: the kernel reads IEEE operands only");
  // The operand's format replaces the widths from the constructor, and every later step, including
  // the table request, follows it.
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  // Repeated here so that a direct call of the kernel is also refused before any constant or table
  // is built.
  const std::string condition = nomora::arcFormatCondition(m_wE, m_wF, nomora::arctanLowestOffset(m_wF));
  if (!condition.empty()) nomora::raiseFormatUnsupported("DMFloatArcTanX", m_wE, m_wF, condition);
  const bool subnormals = options.isOptionValid(FUNC_GEN_OPT_SUBNORMALS);
  const std::vector<Signal*> exc = getExceptions(x, enable, !subnormals, false, "excX");
  // The flags are used by position: 0 as zero, 2 as infinity, 3 as NaN. The arctangent has no
  // further case that gives pi/4, hence the null argument.
  const nomora::AtanMagnitude m = nomora::atanMagnitude(x, exc[2], nullptr, enable, getTableParamsAtanxOx(static_cast<int>(m_wF)),
                                                        {"DMFloatArcTanX", "arctanXTables", "peAtanXOXOut"});
  // atan is odd, so the magnitude is computed from the exponent and fraction fields alone and the
  // operand's sign is attached here.
  os.push_back(nomora::packArcResult(exc[3], exc[0], sign(x, "signX"), m.fraction, m.exponent, enable, "R"));
}
