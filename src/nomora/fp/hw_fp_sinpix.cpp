// The sin(pi x) core. Input x and the enable; one output.

#include "nomora/fp/hw_fp_sinpix.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <gmpxx.h>

#include "mqx_common/builders.h"
#include "mqx_common/float_values.h"
#include "simulation/amath.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "nomora/fp/hw_fp_cospix.h"
#include "nomora/fp/hw_fp_sincosx.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

namespace nomora {

using namespace vorsk;

// Splits x into the parity of its integer part and its signed fraction. For x = -2.75 the
// truncation gives -2, half of it is the integer -1, so even is true and the fraction is -0.75.
// NaN and the infinities return early with a NaN fraction, and even keeps its default.
PiXParts piXParts(mpfr_srcptr x, mpfr_prec_t precision) {
  PiXParts out;
  if (!mpfr_number_p(x)) {
    out.fraction = std::nan("");
    return out;
  }
  mpfr_t n, f;
  // With x's own precision n holds the integer part exactly. A shorter n would round it and could
  // change the parity.
  mpfr_init2(n, std::max<mpfr_prec_t>(mpfr_get_prec(x), 2));
  mpfr_init2(f, precision);
  mpfr_trunc(n, x);
  mpfr_div_2ui(n, n, 1, MPFR_RNDN);
  out.even = mpfr_integer_p(n) != 0;
  // The fraction is rounded twice, to the given precision and then to a double, so one closer to 1
  // than a double can tell comes out as 1 in magnitude.
  mpfr_frac(f, x, MPFR_RNDN);
  out.fraction = mpfr_get_d(f, MPFR_RNDN);
  mpfr_clears(n, f, static_cast<mpfr_ptr>(nullptr));
  return out;
}

// Computes in the widest exponent range so that the intermediate steps neither overflow nor
// underflow. The result has the precision out was initialised with, and out must already be
// initialised.
void functionOfPiX(mpfr_ptr out, mpfr_srcptr x, PiXFunction f, mpfr_rnd_t rounding) {
  int ternary = 0;
  {
    mqx::MPFRExponentRange range;
    range.setWidest();
    if (f == PiXFunction::SINE) {
      ternary = mpfr_sinpi(out, x, rounding);
    } else if (f == PiXFunction::TANGENT) {
      ternary = mpfr_tanpi(out, x, rounding);
    } else {
      // 1 / tan(pi x) from a tangent 200 bits wider: exact where the
      // tangent is (+-1 at the odd multiples of 1/4), else rounded once as
      // closely as the format can tell.
      mpfr_t t;
      mpfr_init2(t, mpfr_get_prec(out) + 200);
      mpfr_tanpi(t, x, MPFR_RNDN);
      ternary = mpfr_ui_div(out, 1, t, rounding);
      mpfr_clear(t);
    }
  }
  // This runs after the inner block, when the widened range is out of scope. It needs the ternary
  // value of the last rounding to bring the result into the current exponent range without a wrong
  // second rounding.
  mpfr_check_range(out, ternary, rounding);
}

// Returns the reason a format is refused, or an empty string. The width test comes first because
// the shift by wE - 1 below relies on it. For (5,10) the bias is 15 and q is 6: 15 - 7 = 8 is not
// negative and 15 + 10 = 25 fits in 31. For (4,10) the sum 7 + 10 = 17 exceeds 15.
std::string piXCondition(unsigned wE, unsigned wF) {
  if (wE < 2 || wE > 30) return "the exponent width " + std::to_string(wE) + " is outside 2 to 30";
  const std::string fraction = tableFractionCondition(wF);
  if (!fraction.empty()) return fraction;
  const long bias = (1L << (wE - 1)) - 1;
  // The same q as in the datapath, and the two must stay equal, since these tests vouch for the
  // constants built there.
  const long q = (wF + 2) / 2;
  if (bias - q - 1 < 0)
    return "the constant bias - " + std::to_string(q + 1) + " of the small-argument tests is negative";
  if (bias + static_cast<long>(wF) > (1L << wE) - 1)
    return "the constant bias + " + std::to_string(wF) + " of the integer test does not fit the exponent field";
  return std::string();
}

Signal* piXFixedPoint(Signal* expX, Signal* oFracX, int wE, int wF, int q, Signal* enable,
                      const std::string& constantName, const std::string& resultName) {
  GenericModel* model = expX->getModel();
  const std::string base = expX->basename();
  const long bias = (1L << (wE - 1)) - 1;
  Unsigned expType(wE);
  Signal* shiftBias = constant(model, &expType, bias - q - 1, constantName, base);
  // The shift is e + q + 1, which is meaningful for e from -q - 1 to wF. Outside that the kept low
  // bits wrap and the output is arbitrary, so callers must override it with their small-argument
  // and large-integer tests.
  Signal* shiftValue = sub(expX, shiftBias, enable, "shiftValue");
  const int shiftBits = static_cast<int>(simulation::bitsForValue(static_cast<simulation::SINT>(wF + 2 + q)));
  Unsigned shiftType(shiftBits);
  Signal* shifterBits = range(shiftValue, shiftBits - 1, 0, &shiftType, "fxpShifterBits");
  Unsigned padType(q + 1);
  Signal* extended = conc(constant(model, &padType, 0, "cst01pWShift", base), oFracX, "extendedFracX");
  return leftShift(extended, shifterBits, shiftBits, enable, resultName);
}

// Gives the normalised z, its leading zero count and the table function at z. Normalising z apart
// from the function keeps the relative accuracy of a small z: its leading zeros go into the
// exponent and not into lost product bits.
PiXEvaluation evaluatePiX(Signal* z, Signal* enable, const TabGenParams& params, int wE, int wF, int q,
                          const std::string& tableName, const std::string& polynomialName, const std::string& core) {
  Unsigned zType(wF + q);
  Signal* yHigh = range(z, wF + q - 1, 0, &zType, "yHighWF");
  Signal* lzcZ = lzc(yHigh, enable, "lzcZ");
  Signal* alignedZ = leftShift(yHigh, lzcZ, lzcZ->fxp()->width(), enable, "alignedZ");
  Fraction zFraction(wF + q, false);
  const std::unique_ptr<TableGeneratorOutput> tables(
      tableGenerator(reinterpret(z, &zFraction, "zAddr"), enable,
                     TableGeneratorOptions(params, false, "sinpixo2o2x.cache"), tableName));
  const int k = tables->addressBits;
  requireTableFormat(core, static_cast<unsigned>(wE), static_cast<unsigned>(wF), k, wF);
  // The k top bits of z address the table, and the polynomial gets the wF - k bits below them. The
  // lowest q bits of z are left out here and count only through alignedZ.
  Signal* zP = tablePoint(z, wF + q - 1 - k, q, wF, "zPPolyEval");
  Signal* pe = polynomialEvaluator(zP, tables->coefficients, enable, polynomialName);
  const int g = pe->fxp()->fraction();
  Unsigned gType(params.outPrecision);
  // Takes the top outPrecision fraction bits. The function sin(pi z / 2) / (2 z) falls from pi/4
  // at z = 0 to 1/2 at z = 1, so the integer bits carry nothing and the first fraction bit is set.
  Signal* res = range(pe, g - 1, g - params.outPrecision, &gType, "fxpSinRes");
  return {alignedZ, lzcZ, res};
}

// Gives the narrowest exponent width, at least wE, whose bias reaches wF + 4. The smallest result
// next to an integer has the exponent field bias - wF, which then stays at 4 or more. (5,10) keeps
// width 5 because 15 >= 14, while (5,12) needs 16 and goes to width 6.
int piXExponentWidth(int wE, int wF) {
  auto bias = [](int e) { return (1L << (e - 1)) - 1; };
  int wide = wE;
  while (bias(wide) < wF + 4) ++wide;
  return wide;
}

// Checks the sine and the cosine table for this fraction width without building any signals: the
// probe generators serve just to learn the number of intervals, and so the address bits.
void requirePiXTables(const std::string& core, unsigned wE, unsigned wF) {
  const int w = static_cast<int>(wF);
  for (const TabGenParams& request : {DMFloatSinPiX::getTableParams(w), DMFloatCosPiX::getTableParams(w)}) {
    const DMFxPTableGenerator probe(false, {request}, {"sinpixo2o2x.cache"});
    requireTableFormat(core, wE, wF, static_cast<int>(simulation::bitsForAddr(probe.getIntervals())), w);
  }
}

// Normalises and rounds in a single addition on the joined exponent and fraction. The fraction
// keeps one extra bit; adding 1 there rounds half up, and a carry out of an all-ones fraction runs
// into the exponent, leaving the fraction 0.
std::pair<Signal*, Signal*> roundPiXProduct(Signal* product, Signal* expP, int wE, int wF, Signal* enable) {
  Unsigned bitType(1);
  Signal* normBit = msbU(product, "normBit");
  Fraction preType(wF + 1, false);
  Signal* fracPre = multNormNoLeadOne(product, wF + 1, &preType, enable, "fracRCompPreRnd");
  Signal* expFracPre = add(expP, fracPre, enable, "expFracPreRnd");
  // Joins two increments: the normalisation bit at the exponent's lowest place, for a product
  // whose top bit is set, and the rounding 1 at the extra fraction bit.
  Signal* rnd = add(reinterpret(normBit, &bitType, "normUpdate"), ulp(fracPre, "fracRCompPreRndULP"), enable,
                    "rndExpUpdate");
  Signal* expFrac = add(expFracPre, rnd, enable, "expFracComp");
  Unsigned fracType(wF);
  Unsigned expType(wE);
  return {range(expFrac, wF, 1, &fracType, "fracRComp"), range(expFrac, wF + wE, wF + 1, &expType, "expRCompwE")};
}

} // namespace nomora

DMFloatSinPiX::DMFloatSinPiX(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatSinPiX::DMFloatSinPiX(const DMFloatSinPiX& other) = default;
DMFloatSinPiX& DMFloatSinPiX::operator=(const DMFloatSinPiX& other) = default;
DMFloatSinPiX::~DMFloatSinPiX() = default;

int DMFloatSinPiX::getClassId() { return m_classId.getId(); }
int DMFloatSinPiX::getTypeId() const { return getClassId(); }

// sin(pi x) rounded once (exactly +-1 at the odd multiples of 1/2); zero
// of x's sign for integers, zeros and |x| >= 2^P; NaN for NaN and the
// infinities. A tiny x gives pi x in every exponent range, beyond a
// double's too.
void DMFloatSinPiX::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                             std::vector<mpfr_rnd_t> roundings, bool) {
  const mpfr_prec_t p = precisions[0];
  mpfr_ptr r = NumValue::allocateMPFR(p);
  out.emplace_back(r);
  mpfr_srcptr x = in[0].fp;
  if (mpfr_nan_p(x) || mpfr_inf_p(x)) {
    mpfr_set_nan(r);
    return;
  }
  mpfr_t n;
  mpfr_init2(n, p);
  mpfr_trunc(n, x);
  // The zero test must come before mpfr_get_exp, which has no meaning for a zero. MPFR
  // significands lie in [1/2, 1), so an exponent up to p means |x| < 2^p. There the truncation to
  // p bits is exact, and equality with n means x is an integer.
  const bool reduced = mpfr_cmpabs_ui(x, 0) != 0 && mpfr_get_exp(x) <= p && !mpfr_equal_p(x, n);
  mpfr_clear(n);
  if (reduced) {
    nomora::functionOfPiX(r, x, nomora::PiXFunction::SINE, roundings[0]);
    return;
  }
  mpfr_set_zero(r, mpfr_signbit(x) ? -1 : 1);
}

// IEEE or FPLib operands; the result in the output port's layout (key 8);
// subnormal operands count as zeros.
bool DMFloatSinPiX::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatSinPiX";
  frame.operands = {{"x"}};
  frame.formatCheck = {"", "DMFloatSinPiX: supported input formats are IEEE and FPLib"};
  // The frame gets the same condition that decomposeKernel tests, so both entry points refuse the
  // same formats for the same reasons.
  frame.unservable = nomora::piXCondition;
  // decomposeKernel reads this option to choose the layout of its result, so it must agree with
  // the output port's layout selected below.
  frame.options = {nomora::presenceOption(vorsk::FUNC_GEN_OPT_OUT_FPLIB, nomora::FPCoreFrame::Option::IF_OUTPUT_FPLIB)};
  nomora::FPCoreFrame::Output output;
  output.namePattern = "sinpixR_uid%d";
  output.resultNetCheck = {"sRN!=NULL", ""};
  output.select = nomora::FrameLayout::ofOutputPort();
  output.format = nomora::FrameLayout::ofOutputPort();
  frame.outputs = {output};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

namespace {

// The datapath of sin(pi x) at x's format: the result in IEEE layout, or
// FPLib with fplibOut.
vorsk::Signal* sinPiXDatapath(vorsk::Signal* x, vorsk::Signal* enable, const TabGenParams& params, bool fplibOut) {
  using namespace vorsk;
  const int wE = static_cast<int>(x->fp()->exp()), wF = static_cast<int>(x->fp()->frac());
  const long bias = (1L << (wE - 1)) - 1;
  // Below 2^-q the core returns pi x. The relative error there is under (pi^2 / 6) * 2^(-2q): with
  // wF = 10 and q = 6 about 1.64 * 2^-12, less than one unit in the last place.
  const int q = (wF + 2) / 2;
  GenericModel* model = x->getModel();
  const std::string base = x->basename();

  // 1. Fields, flags and constants.
  Signal* expX = exponent(x, "expX");
  Signal* fracX = fraction(x, "fracX");
  Signal* signX = sign(x, "signX");
  const std::vector<Signal*> exc = getExceptions(x, enable, true, false);
  Signal* zeroX = exc[0];
  Signal* regX = exc[1];
  Signal* infX = exc[2];
  Signal* nanX = exc[3];
  Unsigned expType(wE);
  Unsigned fracType(wF);
  Unsigned bitType(1);
  Signal* cstAllOWE = constant(model, &expType, (1L << wE) - 1, "cstAllOWE", base);
  Signal* cstAllZWF = constant(model, &fracType, 0, "cstAllZWF", base);
  Signal* cstBias = constant(model, &expType, bias, "cstBias", base);
  Signal* cstBiasPwF = constant(model, &expType, bias + wF, "cstBiasPwF", base);
  Signal* biasM1 = constant(model, &expType, bias - 1, "biasM1", base);
  Signal* biasMwShift = constant(model, &expType, bias - q, "biasMwShift", base);
  Signal* o = constant(model, &bitType, 1, "o", base);

  // 2. Range tests.
  Signal* xIntExp = compareGT(expX, cstBiasPwF, enable, "xIntExp");
  Signal* xFrac = compareLTE(expX, biasM1, enable, "xFrac");
  Signal* sinXIsX = compareLT(expX, biasMwShift, enable, "sinXIsX");

  // 3. |x| modulo 2: the parity and the fraction y.
  Signal* oFracX = add(o, fracX, enable, "oFracX");
  Signal* fixedPointX = nomora::piXFixedPoint(expX, oFracX, wE, wF, q, enable, "shiftBias", "fixedPointX");
  // The top bit is the units bit of |x|. An odd integer part negates the sine, as in sin(1.5 pi) =
  // -1.
  Signal* parity = of(fixedPointX, wF + q + 1, "intXParity");
  Unsigned yType(wF + q + 1);
  Signal* y = range(fixedPointX, wF + q, 0, &yType, "y");
  Signal* yIsZero = compareEQ(y, zero(model, "zeroY", base), enable, "yIsZero");
  Unsigned lowType(wF + q);
  Signal* half = conc(o, constant(model, &lowType, 0, "ozz", base), "yIsHalfCmpEqSecondOp");
  Signal* yIsHalf = compareEQ(y, half, enable, "yIsZero");
  Unsigned oneType(wF + q + 2);
  const mpz_class oneValue = mpz_class(1) << (wF + q + 1);
  Signal* cOne = constant(model, &oneType, simulation::MPZ(oneValue.get_mpz_t()), "cOne", base);
  Signal* oneMinusY = sub(cOne, y, enable, "oneMinusY");
  FixedPoint omyType(oneMinusY->fxp()->width(), oneMinusY->fxp()->fraction(), false);
  Signal* oMyR = reinterpret(oneMinusY, &omyType, "oMyR");
  // Folds y about 1/2, using sin(pi y) = sin(pi (1 - y)). At exactly 1/2 neither side is larger
  // and y itself is kept.
  Signal* cmp = compareGT(y, oMyR, enable, "cmpYToOneMinusY");

  // 4. z = 2 min(y, 1 - y).
  Signal* z = mux(range(y, wF + q - 1, 0, &lowType, "yBottom"), range(oMyR, wF + q - 1, 0, &lowType, "oMyBottom"), cmp,
                  enable, "z");

  // 5 and 7. Normalisation, table and polynomial.
  const nomora::PiXEvaluation ev =
      nomora::evaluatePiX(z, enable, params, wE, wF, q, "sinPiXTables", "peSinPiX", "DMFloatSinPiX");
  Unsigned topType(wF);
  Signal* alignedZLow = range(ev.alignedZ, wF + q - 1, q, &topType, "alignedZLow");
  FixedPoint pType(wF + 1, wF, false);
  // The appended zero gives the normalised z the same width and binary point as the significand of
  // x, so both can share one multiplier.
  Signal* pHardCase = conc(alignedZLow, zero(model, "zeroLsb", base), "pHardCase", &pType);
  Signal* p = mux(pHardCase, oFracX, sinXIsX, enable, "p");
  // 6. The exponents.
  Signal* expHardCase = range(sub(biasM1, ev.lzcZ, enable, "expHardCase"), wE - 1, 0, &expType, "expHardCaseR");
  // pi is 1.57 * 2, so the small path starts from expX + 1. The sum cannot overflow its field
  // because this path is chosen for expX < bias - q.
  Signal* expXP1 = range(add(expX, one(model, "oneE", base), enable, "expXP1"), wE - 1, 0, &expType, "expXP1R");
  Signal* expP = mux(expHardCase, expXP1, sinXIsX, enable, "expP");
  Unsigned gType(params.outPrecision);
  Signal* piU = reinterpret(constantPi(model, params.outPrecision, "piwFP2", base), &gType, "piU");
  Signal* multRightOp = mux(ev.g, piU, sinXIsX, enable, "multRightOp");
  // 8. Product and rounding.
  Signal* product = mult(p, multRightOp, enable, "mul2xSinRes");
  const auto [fracRComp, expRComp] = nomora::roundPiXProduct(product, expP, wE, wF, enable);

  // 9. Special values.
  Signal* notSmall = inv(sinXIsX, enable, "invSinXIsX");
  // yIsZero counts only for arguments that are not small, since the shift wraps for tiny x and
  // could leave y zero by chance.
  Signal* xIsInt = And(regX, Or(xIntExp, And(yIsZero, notSmall, enable, "yZSinXNX"), enable, "xIntYz"), enable,
                       "xIsInt");
  // Excluding small and very large exponents keeps a wrapped y from passing as 1/2. A true half
  // gives exactly +-1, so fraction and exponent are replaced by 0 and the bias.
  Signal* xRyHalf = And(regX, yIsHalf, notSmall, inv(xIntExp, enable, "invXIntExp"), enable, "xRyHalf");
  Signal* excRZero = Or(And(xIsInt, regX, enable, "regXAndInt"), zeroX, enable, "excRZero");
  Signal* excRInf = zero(model, "excRInf", base);
  Signal* excRNaN = Or(nanX, infX, enable, "excRNaN");
  Signal* frac = nullptr;
  Signal* exp = nullptr;
  Signal* code = nullptr;
  if (!fplibOut) {
    // 10. IEEE fields.
    Signal* xHalfRZI = Or(xRyHalf, excRZero, excRInf, enable, "xHalfRZI");
    Signal* frac1 = mux(fracRComp, cstAllZWF, xHalfRZI, enable, "fracRPostExc1");
    frac = mux(frac1, constant(model, &fracType, 1, "oneFracRPostExc2", base), excRNaN, enable, "fracRPostExc");
    Signal* rZOrXInt = Or(excRZero, xIsInt, enable, "rZOrXInt");
    Signal* exp1 = mux(expRComp, constant(model, &expType, 0, "zeroExpRPostExc", base), rZOrXInt, enable, "expRPostExc1");
    Signal* excRIoN = Or(excRInf, excRNaN, enable, "excRIoN");
    // The select is xRyHalf above excRIoN: 0 keeps the computed exponent, 1 gives all ones, 2 the
    // bias. The value 3 does not arise, because a half needs a regular x.
    exp = mux(exp1, cstAllOWE, cstBias, cstBias, conc(xRyHalf, excRIoN, "expRPostExc_r3"), enable, "expRPostExc");
  } else {
    // 11. FPLib fields and code.
    frac = mux(fracRComp, cstAllZWF, xRyHalf, enable, "fracRPostExc1");
    exp = mux(expRComp, cstBias, xRyHalf, enable, "expRPostExc1");
    Unsigned codeType(2);
    // The address is NaN, infinity, zero from the top bit down: 0 gives code 1 (regular), 1 gives
    // 0 (zero), 2 gives 2 (infinity), 4 gives 3 (NaN). The other entries are fillers for flag
    // combinations that exclude each other. The code marks zeros and NaNs, so their fields need no
    // override here.
    code = table(conc(excRNaN, excRInf, excRZero, "excRAddr"), std::vector<std::int64_t>{1, 0, 2, 0, 3, 0, 0, 0},
                 &codeType, enable, "excR");
  }
  // 12. The sign.
  Signal* signComp = And(inv(xIsInt, enable, "invXIsInt"), inv(xFrac, enable, "invXFrac"), parity, enable, "signComp");
  Signal* yZSC = And(inv(yIsZero, enable, "invYIsZero"), signComp, enable, "yZSC");
  // A NaN result (of a NaN or an infinity) is the positive NaN, as the
  // model and the other cores give it.
  Signal* signRComp = Xor(signX, yZSC, enable, "signRComp");
  Signal* signR = And(signRComp, inv(excRNaN, enable, "invExcRNaN"), enable, "signR");
  // 13.
  if (fplibOut) {
    FPLib resultType(static_cast<unsigned>(wE), static_cast<unsigned>(wF));
    return conc(std::vector<Signal*>{frac, exp, signR, code}, "R", &resultType);
  }
  FloatingPoint resultType(static_cast<unsigned>(wE), static_cast<unsigned>(wF));
  return conc(std::vector<Signal*>{frac, exp, signR}, "R", &resultType);
}

} // namespace

// The datapath at the exponent width the results need (narrow formats
// compute wider and narrow the result, flushing it below the normal
// numbers).
void DMFloatSinPiX::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                    vorsk::Signal* enable, vorsk::FunctionGenerationOptions& genOp) {
  using namespace vorsk;
  ZARN_ASSERT(is.size()==1, nullptr);
  Signal* x = is[0];
  FloatingPoint* fpX = x->fp();
  ZARN_ASSERT(fpX!=NULL, nullptr);
  // The widths come from the operand signal and overwrite the constructor's, so the check, the
  // table request and the working exponent width below all follow the actual input.
  m_wE = fpX->exp();
  m_wF = fpX->frac();
  const std::string condition = nomora::piXCondition(m_wE, m_wF);
  if (!condition.empty()) nomora::raiseFormatUnsupported("DMFloatSinPiX", m_wE, m_wF, condition);
  const bool fplibOut = genOp.isOptionValid(FUNC_GEN_OPT_OUT_FPLIB);
  const TabGenParams params = getTableParams(static_cast<int>(m_wF));
  // The table request depends on the fraction width alone, which widening the exponent leaves
  // unchanged, so params fits at either width. The datapath derives its bias and constants from
  // the signal it is handed, not from m_wE.
  os.push_back(nomora::atExponentWidth(
      x, nomora::piXExponentWidth(static_cast<int>(m_wE), static_cast<int>(m_wF)), false, false, fplibOut,
      [&](Signal* xAt, bool fplib) { return sinPiXDatapath(xAt, enable, params, fplib); }, enable, "sinPiX"));
}
