// The inverse square root core: 1 / sqrt(x). Input x and the enable; one
// output, always IEEE.

#include "nomora/fp/hw_fp_inverse_sqrt.h"

#include <memory>

#include "mqx_common/builders.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fp/hw_fp_sqrt.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

DMFloatInverseSqrt::DMFloatInverseSqrt(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatInverseSqrt::DMFloatInverseSqrt(const DMFloatInverseSqrt& other) = default;
DMFloatInverseSqrt& DMFloatInverseSqrt::operator=(const DMFloatInverseSqrt& other) = default;
DMFloatInverseSqrt::~DMFloatInverseSqrt() = default;

int DMFloatInverseSqrt::getClassId() { return m_classId.getId(); }
int DMFloatInverseSqrt::getTypeId() const { return getClassId(); }

TabGenParams DMFloatInverseSqrt::getTableParams(int w) { return nomora::sqrtFaithfulTableParams(w); }

// MPFR gives +infinity for both zeros; the core keeps the sign of -0.
void DMFloatInverseSqrt::Function(std::vector<NumValue>& out, std::vector<NumValue> in,
                                  std::vector<unsigned> precisions, std::vector<mpfr_rnd_t> roundings,
                                  bool subnormalize) {
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  if (mpfr_zero_p(in[0].fp) && mpfr_signbit(in[0].fp)) {
    mpfr_set_inf(r, -1);
  } else {
    const int ternary = mpfr_rec_sqrt(r, in[0].fp, roundings[0]);
    if (subnormalize) mpfr_subnormalize(r, ternary, roundings[0]);
  }
  out.emplace_back(r);
}

// IEEE and FPLib operands, an IEEE result; subnormals follow the model's
// option and need an IEEE operand.
bool DMFloatInverseSqrt::decompose(CMathFunc* unit) {
  using Option = nomora::FPCoreFrame::Option;
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatInverseSqrt";
  frame.operands = {{"x"}};
  frame.formatCheck = {"", "DMFloatInverseSqrt: input format unsupported"};
  frame.subnormals = nomora::FPCoreFrame::Subnormals::FROM_MODEL;
  frame.subnormalCheck = {"!subnormals || portX.isIEEE()",
                          "Floating-point inverse square root requires IEEE-754 formats on ports in order to support "
                          "subnormal handling."};
  frame.unservable = [](unsigned, unsigned wF) { return nomora::tableFractionCondition(wF); };
  frame.options = {nomora::presenceOption(vorsk::FUNC_GEN_OPT_SUBNORMALS, Option::IF_SUBNORMALS)};
  nomora::FPCoreFrame::Output output;
  output.namePattern = "recipSqrtR_uid%d";
  output.resultNetCheck = {"sRN!=NULL", ""};
  // The IEEE result: an FPLib output port would ask for more bits than it
  // has, and is refused.
  output.select = nomora::FrameLayout::ofOutputPort();
  output.result = nomora::FrameLayout::ieee();
  frame.outputs = {output};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// One table of two functions, 1 / sqrt(2 + 2u) for odd and 1 / sqrt(1 + u)
// for even unbiased exponents, and a polynomial whose truncation is the
// fraction; the exponent comes from constants around (3 bias - 1) / 2.
void DMFloatInverseSqrt::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                         vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  using namespace vorsk;
  ZARN_ASSERT(is.size()==1, nullptr);
  Signal* x = is[0];
  ZARN_ASSERT(x->fp()!=NULL, nullptr);
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  const bool subnormals = options.isOptionValid(FUNC_GEN_OPT_SUBNORMALS);
  const int wE = static_cast<int>(m_wE), wF = static_cast<int>(m_wF);
  const std::int64_t bias = (std::int64_t{1} << (wE - 1)) - 1;
  GenericModel* model = x->getModel();
  const std::string base = x->basename();
  auto cst = [&](int width, std::int64_t value, const std::string& name) {
    Unsigned type(width);
    return constant(model, &type, value, name, base);
  };
  auto cstByValue = [&](std::int64_t value, const std::string& name) {
    return cst(static_cast<int>(simulation::bitsForValue(value)), value, name);
  };
  // With subnormals the inverse roots of the smallest subnormal numbers must
  // stay finite: the datapath builds no overflow.
  if (subnormals && wF >= bias)
    nomora::raiseFormatUnsupported("DMFloatInverseSqrt", m_wE, m_wF,
                                   "with subnormals, the inverse roots of the smallest subnormal numbers would "
                                   "overflow");

  Signal* cstAllOWE = cst(wE, (std::int64_t{1} << wE) - 1, "cstAllOWE");
  Signal* cstAllZWE = cst(wE, 0, "cstAllZWE");
  Signal* cstAllZWF = cst(wF, 0, "cstAllZWF");
  Signal* cstNaNWF = cst(wF, 1, "cstNaNWF");
  Signal* cstBias = cst(wE, bias, "cstBias");

  // 1.
  const std::vector<Signal*> exc = getExceptions(x, enable, !subnormals, false, "excX");
  Signal* zeroX = exc[0];
  Signal* regX = exc[1];
  Signal* infX = exc[2];
  Signal* nanX = exc[3];
  Signal* fz = exc[4];
  Signal* expX = exponent(x, "expX");
  Signal* signX = sign(x, "signX");

  // 2.
  Signal* fracX = fraction(x, "fracX");
  Signal* E = expX;
  if (subnormals) {
    Signal* xNotSubnormal = Or(zeroX, regX, infX, nanX, enable, "xNotSubnormal");
    Signal* excXSubnorm = inv(xNotSubnormal, enable, "excXSubnorm");
    FixedPoint mantissaType(wF + 1, wF, false);
    Signal* oFracX = conc(xNotSubnormal, fracX, "oFracX", &mantissaType);
    Signal* lzx = lzc(oFracX, enable, "lzx");
    Signal* aligX = leftShift(oFracX, lzx, lzx->getType()->width(), enable, "aligX");
    Fraction fracType(wF, false);
    fracX = range(aligX, wF - 1, 0, &fracType, "fracXNorm");
    E = sub(add(expX, excXSubnorm, enable, "expXSubnorm"), lzx, enable, "expXPostSubnorm");
  }

  // 3. The odd function (1 / sqrt(2 + 2u)) below the even one.
  Signal* evenOddExp = lsbU(E, "evenOddExp");
  const TabGenParams params = getTableParams(wF);
  Signal* addrYFull = conc(evenOddExp, fracX, "addrYFull");
  const std::unique_ptr<TableGeneratorOutput> tables(tableGenerator(
      nomora::tableAddress(addrYFull, "addrYFullPadded"), enable,
      TableGeneratorOptions({params, params}, false, {"recipSqrtOdd.cache", "recipSqrtEven.cache"}), "invSqrtTables"));
  const int k = tables->addressBits;
  nomora::requireTableFormat("DMFloatInverseSqrt", m_wE, m_wF, k - 1, wF);
  Signal* yPPolyEval = nomora::tablePoint(fracX, wF - k, 0, wF, "yPPolyEval");
  Signal* peInvSqrt = polynomialEvaluator(yPPolyEval, tables->coefficients, enable, "peInvSqrt");
  const int F = peInvSqrt->fxp()->fraction();
  ZARN_ASSERT(F >= wF + 1, "the inverse root's polynomial keeps the fraction's bits");

  // 4. The significand is 2 peInvSqrt: its leading one (weight 1/2) is
  // dropped, the bits below it truncated to wF.
  Unsigned fracType(wF);
  Signal* fxpInvSqrtRes = range(peInvSqrt, F - 1, F - wF - 1, nullptr, "fxpInvSqrtRes");
  Signal* fracRCalcR = range(fxpInvSqrtRes, wF - 1, 0, &fracType, "fracRCalcR");

  // 5. bias - e/2 - 1 for even unbiased e (bias - e/2 for a significand of
  // exactly 1), bias - (e - 1)/2 - 1 for odd e.
  Signal* expRExt = nullptr;
  // Results below the smallest normal number, zeros without subnormals:
  // 1/sqrt(x) < 2^(1 - bias) takes x > 2^(2 bias - 2), which the format
  // holds only at bias 1 (wE = 2, normal numbers from 1 to 4).
  Signal* underflow = nullptr;
  if (!subnormals) {
    Signal* cst3BiasM1o2 = cstByValue((3 * bias - 1) / 2, "cst3BiasM1o2");
    Signal* cst3BiasM1o2M1 = cstByValue((3 * bias - 1) / 2 - 1, "cst3BiasM1o2M1");
    Signal* cst3BiasP1o2M1 = cstByValue((3 * bias + 1) / 2 - 1, "cst3BiasP1o2M1");
    Signal* oddEvenSel = lsbU(expX, "oddEvenSel");
    Signal* sel = conc(fz, oddEvenSel, "concFracXIsZeroOddEvenSel");
    Signal* cstSel = mux(cst3BiasP1o2M1, cst3BiasM1o2M1, cst3BiasP1o2M1, cst3BiasM1o2, sel, enable, "cstSel");
    Unsigned halfType(wE - 1);
    Signal* expXHalf = range(expX, wE - 1, 1, &halfType, "expXHalf");
    expRExt = sub(cstSel, expXHalf, enable, "expRExt");
    if (bias < 3) underflow = And(regX, compareLTE(cstSel, expXHalf, enable, "expRNotPositive"), enable, "underflowR");
  } else {
    Signal* invOddEvenExp = inv(evenOddExp, enable, "invOddEvenExp");
    Signal* expXPostOdd = sub(E, invOddEvenExp, enable, "expXPostOdd");
    Signal* expXPostOddMBias = sub(expXPostOdd, cstBias, enable, "expXPostOddMBias");
    // An exact halving: the value is even.
    Signed halfType(wE + 1);
    Signal* expXPostOddMBiasDiv2 =
        rangeS(mul2si(expXPostOddMBias, -1, "expXPostOddMBiasHalf"), &halfType, false, "expXPostOddMBiasDiv2");
    Signal* expPostBias = sub(cstBias, expXPostOddMBiasDiv2, enable, "expPostBias");
    Signal* fracXZeroPostSubnormNot = OrR(fracX, enable, "fracXZeroPostSubnormNot");
    Signal* fracXIsZeroPreOrPostAlign =
        Or(fz, inv(fracXZeroPostSubnormNot, enable, "fracXZeroPostSubnorm"), enable, "fracXIsZeroPreOrPostAlign");
    Signal* fracZeroAndEvenExp = And(fracXIsZeroPreOrPostAlign, evenOddExp, enable, "fracZeroAndEvenExp");
    expRExt = sub(expPostBias, inv(fracZeroAndEvenExp, enable, "notFracZeroAndEvenExp"), enable, "expPostNorm");
  }
  Unsigned expType(wE);
  Signal* expR = range(expRExt, wE - 1, 0, &expType, "expR");

  // 6. +infinity gives +0; the zeros infinities of their sign; NaN and every
  // negative non-zero input the NaN.
  Signal* excRZero = And(inv(signX, enable, "invSignX"), infX, enable, "excRZero");
  if (underflow)
    excRZero = Or(excRZero, And(inv(signX, enable, "invSignXUdf"), underflow, enable, "underflowPositive"), enable,
                  "excRZeroOrUdf");
  Signal* xRegNeg = And(inv(zeroX, enable, "invExcXZ"), signX, enable, "xRegNeg");
  Signal* xNOxRNeg = Or(nanX, xRegNeg, enable, "xNOxRNeg");
  Signal* excRConc = conc(xNOxRNeg, zeroX, excRZero, "excRConc");
  Unsigned codeType(2);
  Signal* outMuxSelEnc = muxSelectEnc(excRConc, "1 0 2 0 3 0 2 1", &codeType, enable, "outMuxSelEnc");
  Signal* fracRPostExc = mux(cstAllZWF, fracRCalcR, cstAllZWF, cstNaNWF, outMuxSelEnc, enable, "fracRPostExc");
  Signal* expRPostExc = mux(cstAllZWE, expR, cstAllOWE, cstAllOWE, outMuxSelEnc, enable, "expRPostExc");
  Signal* signR = And(zeroX, signX, enable, "signR");

  // 7.
  FloatingPoint type(m_wE, m_wF);
  os.push_back(conc(signR, expRPostExc, fracRPostExc, "R", &type));
}
