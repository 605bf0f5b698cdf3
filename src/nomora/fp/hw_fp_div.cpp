// The floating-point divider core: x / y. Inputs x, y and the enable; one
// output.

#include "nomora/fp/hw_fp_div.h"

#include <memory>

#include "mqx_common/builders.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

DMFloatDiv::DMFloatDiv(unsigned wE, unsigned wF, bool correctRounding, int version, SubnormalSupport subnormalSupport)
    : m_wE(wE), m_wF(wF), m_correctRounding(correctRounding), m_algoFR(version != 1 && version != 2),
      m_algoPANR(version == 1), m_algoV2(version == 2), m_subnormalSupport(subnormalSupport) {}

DMFloatDiv::DMFloatDiv(const DMFloatDiv& other) = default;
DMFloatDiv& DMFloatDiv::operator=(const DMFloatDiv& other) = default;
DMFloatDiv::~DMFloatDiv() = default;

int DMFloatDiv::getClassId() { return m_classId.getId(); }
int DMFloatDiv::getTypeId() const { return getClassId(); }

// The correctly rounded quotient, whatever the architecture.
void DMFloatDiv::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                          std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  const int ternary = mpfr_div(r, in[0].fp, in[1].fp, roundings[0]);
  if (subnormalize) mpfr_subnormalize(r, ternary, roundings[0]);
  out.emplace_back(r);
}

// IEEE or FPLib operands of one format; the result's format follows the
// output port. Subnormals need IEEE ports, the output port included: FPLib
// numbers have no subnormals.
bool DMFloatDiv::decompose(CMathFunc* unit) {
  using Option = nomora::FPCoreFrame::Option;
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatDiv";
  frame.operands = {{"x"}, {"y"}};
  frame.formatCheck = {"", "DMFloatDiv: input format unsupported"};
  frame.operandWidthCheck = {"", "DMFloatDiv: inputs must share a common floating-point format (for now)"};
  frame.subnormals = nomora::FPCoreFrame::Subnormals::FROM_SUPPORT;
  frame.support = m_subnormalSupport;
  frame.subnormalsNeedIEEEOutput = true;
  frame.subnormalCheck = {"!subnormals || (portX.isIEEE() && portY.isIEEE() && subnormals )",
                          "Floating-point divider requires IEEE-754 formats on ports in order to support subnormal "
                          "handling."};
  frame.unservable = [](unsigned, unsigned wF) { return nomora::tableFractionCondition(wF); };
  frame.options = {nomora::presenceOption(vorsk::FUNC_GEN_OPT_CORRECT_ROUNDING, Option::IF_FLAG, m_correctRounding),
                   nomora::presenceOption(vorsk::FUNC_GEN_OPT_SUBNORMALS, Option::IF_SUBNORMALS),
                   nomora::presenceOption(vorsk::FUNC_GEN_OPT_OUT_FPLIB, Option::IF_OUTPUT_FPLIB),
                   nomora::presenceOption(vorsk::FUNC_GEN_OPT_DIV_PANR, Option::IF_FLAG, m_algoPANR)};
  nomora::FPCoreFrame::Output output;
  output.namePattern = "divR_uid%d";
  output.resultNetCheck = {"sRN!=NULL", ""};
  output.select = nomora::FrameLayout::ofOutputPort();
  output.format = nomora::FrameLayout::ofOutputPort();
  frame.outputs = {output};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

namespace {

using vorsk::Signal;

// The pieces every architecture shares.
struct DivFront {
  vorsk::GenericModel* model;
  std::string base;
  Signal* enable;
  int wE, wF;
  bool subnormals;
  // The normalised mantissas with their leading one (wF + 1 bits, wF
  // fraction bits), y's fraction below its leading one, and whether that is
  // zero.
  Signal* mX;
  Signal* mY;
  Signal* fracYN;
  Signal* fracYNZero;
  // The biased exponent of the quotient of the mantissas' binade:
  // expX - expY + bias - 1, with subnormal operands at their normalised
  // exponents; and each operand's normalised exponent (biased).
  Signal* expR;
  Signal* expXN;
  Signal* expYN;

  Signal* cst(int width, std::int64_t value, const std::string& name) const {
    vorsk::Unsigned type(width);
    return constant(model, &type, value, name, base);
  }
};

// The quotient's exponent and fraction before exceptions: E (signed, the
// biased exponent field after rounding, 0 for a subnormal) and `bits`
// fraction bits rounded to nearest (ties up) from `bits` + 1 bits of the
// mantissa quotient q (W bits, one integer bit). With subnormals a result
// below the smallest normal number is aligned to the subnormal grid first.
struct Rounded {
  Signal* exponent;
  Signal* fraction;
};

Rounded roundQuotient(const DivFront& f, Signal* q, int bits, const std::string& prefix) {
  const int W = q->fxp()->width();
  Signal* norm = of(q, W - 1, "norm");
  // The bits + 1 bits below the leading one.
  vorsk::Unsigned roundType(bits + 1);
  Signal* below0 = range(q, W - 3, W - bits - 3, &roundType, prefix + "FracNorm0");
  Signal* below1 = range(q, W - 2, W - bits - 2, &roundType, prefix + "FracNorm1");
  Signal* normFracRnd = mux(below0, below1, norm, f.enable, "normFracRnd");
  Signal* expForRound = add(f.expR, norm, f.enable, "expRPostNormHandling");
  if (f.subnormals) {
    // E <= 0: the value is q 2^expR in units of the subnormal grid; its
    // bits + 1 bits below the units bit are those of q shifted right by
    // -expR.
    Signal* subnormalRes = compareLTE(expForRound, f.cst(1, 0, "zeroExp"), f.enable, "subnormalRes");
    Signal* negExpR = sub(f.cst(1, 0, "zeroE"), f.expR, f.enable, "mExpRPostNormHandling");
    Signal* amount = saturateShiftValue(negExpR, bits + 3, f.enable, "shiftAmount");
    vorsk::FixedPoint topType(bits + 3, bits + 2, false);
    Signal* top = range(q, W - 1, W - bits - 3, &topType, "mantissaTop");
    const int amountBits = amount->fxp()->width();
    Signal* aligned = rightShiftNoSticky(top, amount, amountBits, f.enable, "alignedResult");
    Signal* alignedResultFraction = range(aligned, bits + 1, 1, &roundType, "alignedResultFraction");
    normFracRnd = mux(normFracRnd, alignedResultFraction, subnormalRes, f.enable, "normFracRndSub");
    expForRound = mux(expForRound, f.cst(1, 0, "expZero"), subnormalRes, f.enable, "expRForRounding");
  }
  // Exponent and fraction as one number, plus one unit of the extra bit.
  vorsk::FixedPoint fracType(bits + 1, bits + 1, false);
  Signal* fracValue = reinterpret(normFracRnd, &fracType, "normFracRndF");
  Signal* expFracRnd = add(expForRound, fracValue, f.enable, "expFracRnd");
  Signal* expFracPostRnd = add(expFracRnd, ulp(fracValue, "rndOne"), f.enable, "expFracPostRnd");
  const int sumWidth = expFracPostRnd->fxp()->width();
  vorsk::Unsigned resultType(bits);
  vorsk::Signed expType(sumWidth - bits - 1);
  return {range(expFracPostRnd, sumWidth - 1, bits + 1, &expType, "expPostRnd"),
          range(expFracPostRnd, bits, 1, &resultType, "fracPostRnd")};
}

} // namespace

void DMFloatDiv::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                 vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  using namespace vorsk;
  ZARN_ASSERT(is.size()==2, nullptr);
  Signal* x = is[0];
  Signal* y = is[1];
  ZARN_ASSERT(x->fp()!=NULL, nullptr);
  ZARN_ASSERT(y->fp()!=NULL, nullptr);
  ZARN_ASSERT(x->fp()->exp()==y->fp()->exp() && x->fp()->frac()==y->fp()->frac(), nullptr);
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  m_correctRounding = options.isOptionValid(FUNC_GEN_OPT_CORRECT_ROUNDING);
  m_algoPANR = options.isOptionValid(FUNC_GEN_OPT_DIV_PANR);
  const bool subnormals = options.isOptionValid(FUNC_GEN_OPT_SUBNORMALS);
  const bool outFPLib = options.isOptionValid(FUNC_GEN_OPT_OUT_FPLIB);
  const int wE = static_cast<int>(m_wE), wF = static_cast<int>(m_wF);

  // The architecture: correct rounding, else the faithful polynomial
  // inverse, else the polynomial inverse with a Newton-Raphson step (double
  // precision only, no subnormals).
  enum { CR, FR, PANR } architecture = CR;
  if (m_correctRounding) {
    architecture = CR;
  } else if (m_algoFR) {
    architecture = FR;
  } else if (m_algoPANR) {
    ZARN_ASSERT(!subnormals, "Subnormals not supported in Div, FR and PA+NR algorithm");
    if (!(wE == 11 && wF == 52)) throw "Invalid choice of flags for the divider architecture";
    architecture = PANR;
  } else {
    throw "Invalid choice of flags for the divider architecture";
  }

  DivFront f{x->getModel(), x->basename(), enable, wE, wF, subnormals, nullptr, nullptr, nullptr, nullptr,
             nullptr, nullptr, nullptr};
  const std::int64_t bias = (std::int64_t{1} << (wE - 1)) - 1;
  Signal* expX = exponent(x, "expX");
  Signal* expY = exponent(y, "expY");
  Signal* fracX = fraction(x, "fracX");
  Signal* fracY = fraction(y, "fracY");
  Signal* signX = sign(x, "signX");
  Signal* signY = sign(y, "signY");
  const std::vector<Signal*> excX = getExceptions(x, enable, !subnormals, false, "excX");
  const std::vector<Signal*> excY = getExceptions(y, enable, !subnormals, false, "excY");
  Signal* cstBiasM1 = f.cst(wE, bias - 1, "cstBiasM1");
  Signal* signR = Xor(signX, signY, enable, "signR");

  Signal* xReg = excX[1];
  Signal* yReg = excY[1];
  if (!subnormals) {
    f.mX = addLeadingOne(fracX, "oFracX");
    f.mY = addLeadingOne(fracY, "oFracY");
    f.fracYN = fracY;
    f.fracYNZero = excY[4];
    f.expXN = expX;
    f.expYN = expY;
  } else {
    // A subnormal operand is none of the four classes; its exponent field
    // stands for 1, and its mantissa is normalised.
    Signal* excXSubnorm = Nor(excX[0], excX[1], excX[2], excX[3], enable, "excXSubnorm");
    Signal* excYSubnorm = Nor(excY[0], excY[1], excY[2], excY[3], enable, "excYSubnorm");
    xReg = Or(excX[1], excXSubnorm, enable, "xRegOrSubnormal");
    yReg = Or(excY[1], excYSubnorm, enable, "yRegOrSubnormal");
    vorsk::FixedPoint mantissaType(wF + 1, wF, false);
    Signal* oFracX = conc(excX[1], fracX, "oFracX", &mantissaType);
    Signal* oFracY = conc(excY[1], fracY, "oFracY", &mantissaType);
    const std::vector<Signal*> normX = lzcShifter(oFracX, enable, "normOFracX");
    const std::vector<Signal*> normY = lzcShifter(oFracY, enable, "normY");
    f.mX = normX[0];
    f.mY = normY[0];
    vorsk::Fraction fracType(wF, false);
    f.fracYN = range(f.mY, wF - 1, 0, &fracType, "ypn");
    f.fracYNZero = NOrR(f.fracYN, enable, "ypnZero");
    Signal* expXS = add(expX, excXSubnorm, enable, "expXSubnorm");
    Signal* expYS = add(expY, excYSubnorm, enable, "expYSubnorm");
    f.expXN = sub(expXS, normX[1], enable, "expXNorm");
    f.expYN = sub(expYS, normY[1], enable, "expYNorm");
  }
  f.expR = add(sub(f.expXN, f.expYN, enable, "expDiff"), cstBiasM1, enable, "expR");

  // The table of 1 / (1 + u) at the divisor's fraction, and the
  // polynomial at the bits below the table's address bits.
  auto inverse = [&](const TabGenParams& params, const std::string& cache, const std::string& tableName) {
    const std::unique_ptr<TableGeneratorOutput> tables(tableGenerator(
        nomora::tableAddress(f.fracYN, "addrFull"), enable, TableGeneratorOptions(params, false, cache), tableName));
    const int a = tables->addressBits;
    nomora::requireTableFormat("DMFloatDiv", m_wE, m_wF, a, wF);
    Signal* yPE = nomora::tablePoint(f.fracYN, wF - a - 1, 0, wF, "yPE");
    Signal* invYPE = polynomialEvaluator(yPE, tables->coefficients, enable, "invYPE");
    return invYPE;
  };

  Signal* fracYPow2 = nullptr;  // y's normalised mantissa is a power of two
  Signal* quotient = nullptr;   // the mantissa quotient, one integer bit
  int roundBits = wF;           // fraction bits the rounding produces
  switch (architecture) {
  case CR: {
    const TabGenParams params = getTableParamsPolyApproxCR(wF);
    const int w = params.outPrecision;
    Signal* invYPE = inverse(params, "inverse.cache", "invTables");
    const int F = invYPE->fxp()->fraction();
    ZARN_ASSERT(F >= w, "the inverse's polynomial keeps the table's output bits");
    vorsk::Fraction invType(w, false);
    Signal* invY = range(invYPE, F - 1, F - w, &invType, "invY");
    Signal* invYO = of(invYPE, F, "invYO");
    fracYPow2 = Or(f.fracYNZero, invYO, enable, "fracYPow2");
    Signal* product = truncMult(f.mX, invY, wF + 5, enable, "divValPreNormProd");
    vorsk::FixedPoint productType(wF + 5, wF + 4, false);
    Signal* padded = conc(f.mX, f.cst(4, 0, "padZeros"), "divValPreNormYPow2Exc", &productType);
    quotient = mux(product, padded, fracYPow2, enable, "divValPreNorm");
    roundBits = wF + 1;
    break;
  }
  case FR: {
    // The inverse at the polynomial's full precision and the product
    // floored at wF + 10 fraction bits: the quotient is then within half a
    // unit of its last bit of the exact one, so rounding it to nearest is
    // faithful. (Cut to the table's output bits first, the inverse's error
    // and the cuts exceed that bound just below the powers of two.)
    const TabGenParams params = getTableParamsPolyApproxFR(wF);
    const int w = params.outPrecision;
    Signal* invYPE = inverse(params, "inverse.cache", "invTables");
    const int F = invYPE->fxp()->fraction();
    ZARN_ASSERT(F >= w, "the inverse's polynomial keeps the table's output bits");
    Signal* inverseIsOne = of(invYPE, F, "inverseIsOne");
    fracYPow2 = Or(f.fracYNZero, inverseIsOne, enable, "fracYPostZ");
    Signal* full = mult(f.mX, invYPE, enable, "divValPreNormFull");
    vorsk::FixedPoint resultType(wF + 11, wF + 10, false);
    Signal* product = rangeS(full, &resultType, false, "divValPreNormT");
    Signal* oFracXSE = rangeS(f.mX, &resultType, false, "oFracXSE");
    quotient = mux(product, oFracXSE, fracYPow2, enable, "divValPreNormTrunc");
    break;
  }
  case PANR: {
    // A polynomial inverse of 28 fraction bits, one Newton-Raphson step:
    // 2 r - y r^2, taken to wF + 3 = 55 fraction bits.
    Signal* invYPE = inverse(TabGenParams{28, 29, 2}, "inv1o1pX.cache", "invTables");
    vorsk::Fraction invType(28, false);
    Signal* invY = rangeS(invYPE, &invType, false, "invY");
    Signal* invYSqr = mult(invY, invY, enable, "invYSqr");
    Signal* yTInvYSqr = truncMult(invYSqr, f.mY, wF + 5, enable, "yTInvYSqr");
    Signal* twoInvY = mul2si(invY, 1, "twoInvY");
    Signal* rnd = add(twoInvY, ulp(yTInvYSqr, "rndBit"), enable, "twoInvYRnd");
    Signal* nr = sub(rnd, yTInvYSqr, enable, "invYDPFull");
    vorsk::FixedPoint dpType(wF + 4, wF + 3, false);
    Signal* invYDP = rangeS(nr, &dpType, false, "invYDP");
    vorsk::FixedPoint lowType(wF + 2, wF + 3, false);
    Signal* invYDPLow = range(invYDP, wF + 1, 0, &lowType, "invYDPLow");
    vorsk::FixedPoint halfType(wF + 1, wF + 1, false);
    Signal* operand2 = reinterpret(f.mX, &halfType, "operand2");
    Signal* low = truncMult(f.mX, invYDPLow, wF + 4, enable, "divValPreNormLow");
    Signal* sum = add(operand2, low, enable, "divValPreNormSum");
    vorsk::FixedPoint resultType(wF + 3, wF + 2, false);
    Signal* pre = rangeS(sum, &resultType, false, "divValPreNormTruncPre");
    fracYPow2 = f.fracYNZero;
    quotient = mux(pre, rangeS(f.mX, &resultType, false, "oFracXSE"), fracYPow2, enable, "divValPreNormTrunc");
    break;
  }
  }

  const Rounded rounded = roundQuotient(f, quotient, roundBits, "q");
  Signal* expRPreExc = rounded.exponent;
  Signal* fracRPreExc = rounded.fraction;
  if (architecture == CR) {
    // q lies within a quarter unit of its last bit of the exact quotient.
    // When that bit is 1, q is the midpoint of two neighbours of wF bits:
    // q y against x decides the rounding, an exact tie (subnormal results
    // only) going to the even neighbour.
    Signal* q = fracRPreExc;
    Signal* betweenFPwF = of(q, 0, "betweenFPwF");
    Signal* lsbFrac = of(q, 1, "lsbFrac");
    Signal* hidden = compareGTE(expRPreExc, f.cst(1, 1, "one"), enable, "qHidden");
    vorsk::Unsigned candidateType(wF + 2);
    Signal* mC = conc(hidden, q, "qMantissa", &candidateType);
    vorsk::Unsigned mYType(wF + 1);
    Signal* qDivProd = mult(mC, reinterpret(f.mY, &mYType, "mYInt"), enable, "qDivProd");
    Signal* opA = conc(qDivProd, f.cst(2, 0, "twoZeros"), "qDivProdLTX_opA");
    // q y and x at one scale: x's mantissa shifted left by
    // eX - eC - eY + wF + 3, clamped to 0 .. wF + 6 where the comparison
    // is decided anyway.
    Signal* eC = mux(expRPreExc, f.cst(1, 1, "expOne"), inv(hidden, enable, "qSubnormal"), enable, "qExp");
    Signal* t = add(sub(sub(f.expXN, eC, enable, "tXC"), f.expYN, enable, "tXCY"),
                    f.cst(wE + 1, bias + wF + 3, "tBias"), enable, "qDivProdShift");
    Signal* shift = saturateShiftValue(t, wF + 6, enable, "qDivProdShiftSat");
    vorsk::Unsigned wideType(2 * wF + 8);
    Signal* mXWide = rangeS(reinterpret(f.mX, &mYType, "mXInt"), &wideType, false, "mXWide");
    const int shiftBits = shift->fxp()->width();
    Signal* opB = leftShift(mXWide, shift, shiftBits, enable, "qDivProdLTX_opB");
    Signal* qDividerProdLTX = compareLT(opA, opB, enable, "qDividerProdLTX");
    Signal* qDividerProdEQX = compareEQ(opA, opB, enable, "qDividerProdEQX");
    Signal* extraUlp0 = And(betweenFPwF, qDividerProdLTX, enable, "extraUlp0");
    Signal* extraUlp1 = And(betweenFPwF, qDividerProdEQX, lsbFrac, enable, "extraUlp1");
    Signal* extraUlp = Or(extraUlp0, extraUlp1, enable, "extraUlp");
    vorsk::Unsigned fracType(wF);
    Signal* fracPostRndFT = range(q, wF, 1, &fracType, "fracPostRndFT");
    Signal* fracRPreExcExt = add(fracPostRndFT, extraUlp, enable, "fracRPreExcExt");
    Signal* ovfIncRnd = of(fracRPreExcExt, wF, "ovfIncRnd");
    fracRPreExc = range(fracRPreExcExt, wF - 1, 0, &fracType, "fracRPreExc");
    expRPreExc = add(expRPreExc, ovfIncRnd, enable, "expRPreExc");
  }

  // Exceptions.
  Signal* zeroX = excX[0];
  Signal* infX = excX[2];
  Signal* nanX = excX[3];
  Signal* zeroY = excY[0];
  Signal* infY = excY[2];
  Signal* nanY = excY[3];
  Signal* expUdf = compareLTE(expRPreExc, f.cst(1, 0, "udfBound"), enable, "expUdf");
  Signal* expOvf = compareGTE(expRPreExc, f.cst(wE, (std::int64_t{1} << wE) - 1, "expWEOutAllO"), enable, "expOvf");
  Signal* underflow = expUdf;
  if (subnormals) {
    // The rounded result is the zero pattern (exponent 0, fraction 0).
    Signal* fracZero = NOrR(fracRPreExc, enable, "fracRZero");
    underflow = And(expUdf, fracZero, enable, "rUnderflow");
  }
  Signal* regReg = And(xReg, yReg, enable, "regByReg");
  Signal* excRZero = Or(And(zeroX, yReg, enable, "zeroByReg"), And(regReg, underflow, enable, "regUnderflow"),
                        And(Or(xReg, zeroX, enable, "xRegOrZero"), infY, enable, "byInf"), enable, "excRZero");
  Signal* excRInf = Or(And(xReg, zeroY, enable, "regByZero"), And(regReg, expOvf, enable, "regOverflow"),
                       And(infX, Or(zeroY, yReg, enable, "yZeroOrReg"), enable, "infByFinite"), enable, "excRInf");
  Signal* excRNaN = Or(And(zeroX, zeroY, enable, "zeroByZero"), nanX, nanY,
                       And(infX, infY, enable, "infByInf"), enable, "excRNaN");
  Signal* concExc = conc(excRNaN, excRInf, excRZero, "concExc");
  vorsk::Unsigned codeType(2);
  Signal* excREnc = table(concExc, std::vector<std::int64_t>{1, 0, 2, 0, 3, 0, 0, 0}, &codeType, enable, "excREnc");
  Signal* sRPostExc = And(signR, inv(excRNaN, enable, "invExcRNaN"), enable, "sRPostExc");
  vorsk::Unsigned expType(wE);
  Signal* expRField = range(expRPreExc, wE - 1, 0, &expType, "expRPreExcField");
  if (outFPLib) {
    vorsk::FPLib type(m_wE, m_wF);
    os.push_back(conc(excREnc, sRPostExc, conc(expRField, fracRPreExc, "expFracR"), "divR", &type));
    return;
  }
  vorsk::Unsigned fracType(wF);
  Signal* fracZeroC = f.cst(wF, 0, "fracZeroC");
  Signal* fracRPostExc = mux(fracZeroC, fracRPreExc, fracZeroC, f.cst(wF, 1, "fracNaN"), excREnc, enable, "fracRPostExc");
  Signal* expAllO = f.cst(wE, (std::int64_t{1} << wE) - 1, "expAllO");
  Signal* expRPostExc = mux(f.cst(wE, 0, "expZeroC"), expRField, expAllO, expAllO, excREnc, enable, "expRPostExc");
  vorsk::FloatingPoint type(m_wE, m_wF);
  os.push_back(conc(sRPostExc, expRPostExc, fracRPostExc, "divR", &type));
}
