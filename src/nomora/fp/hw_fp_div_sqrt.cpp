// The shared divide and square-root core. Inputs x, y, the select (0 x / y,
// 1 sqrt(x)) and the enable; one output, always IEEE.

#include "nomora/fp/hw_fp_div_sqrt.h"

#include <algorithm>
#include <memory>

#include "mqx_common/builders.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fp/hw_fp_sqrt.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

namespace {

// The three requests of the stacked table: the reciprocal's, then the two
// roots'. One memory feeds one polynomial evaluator, so the three must have
// one degree; where the selectors give different degrees (above 44 bits,
// degree 4 for the reciprocal and 5 for the roots), every request takes the
// highest of them, at the precisions its selector gives.
std::vector<TabGenParams> stackedRequests(TabGenParams inverse, TabGenParams root) {
  const std::int32_t degree = std::max(inverse.degree, root.degree);
  inverse.degree = degree;
  root.degree = degree;
  return {inverse, root, root};
}

} // namespace

DMFloatDivSqrt::DMFloatDivSqrt(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatDivSqrt::DMFloatDivSqrt(const DMFloatDivSqrt& other) = default;
DMFloatDivSqrt& DMFloatDivSqrt::operator=(const DMFloatDivSqrt& other) = default;
DMFloatDivSqrt::~DMFloatDivSqrt() = default;

int DMFloatDivSqrt::getClassId() { return m_classId.getId(); }
int DMFloatDivSqrt::getTypeId() const { return getClassId(); }

TabGenParams DMFloatDivSqrt::getTableParamsSQRT(int w) { return nomora::sqrtFaithfulTableParams(w); }

void DMFloatDivSqrt::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                              std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  const int ternary = mpfr_zero_p(in[2].fp) ? mpfr_div(r, in[0].fp, in[1].fp, roundings[0])
                                            : mpfr_sqrt(r, in[0].fp, roundings[0]);
  if (subnormalize) mpfr_subnormalize(r, ternary, roundings[0]);
  out.emplace_back(r);
}

// IEEE operands of one format, the select a plain Boolean; the IEEE result
// refuses an FPLib output port, which would ask for more bits than it has.
bool DMFloatDivSqrt::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatDivSqrt";
  frame.operands = {{"x"}, {"y"}, {"s", nomora::FPCoreFrame::Operand::ONE_BIT}};
  frame.acceptFPLib = false;
  frame.formatCheck = {"", "DMFloatDivSqrt: input format unsupported"};
  frame.operandWidthCheck = {"portX.getWE()==portY.getWE() && portX.getWF() == portY.getWF()",
                             "ports must have the same type"};
  frame.unservable = [](unsigned, unsigned wF) { return nomora::tableFractionCondition(wF); };
  nomora::FPCoreFrame::Output output;
  output.namePattern = "divSqrtR_uid%d";
  output.resultNetCheck = {"sRN!=NULL", ""};
  output.select = nomora::FrameLayout::ofOutputPort();
  output.result = nomora::FrameLayout::ieee();
  output.format = nomora::FrameLayout::ieee();
  frame.outputs = {output};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// The select s chooses everything: the table half (the reciprocal in the
// lower half of the addresses, the two roots one eighth each at top bits
// 100 and 101), the polynomial's argument, the second multiplicand (1.fx
// for the quotient, 1 for the root), the exponent and the exceptions. The
// polynomial's bits below weight 1 times that multiplicand give the
// significand, rounded to nearest (ties up).
void DMFloatDivSqrt::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                     vorsk::Signal* enable, vorsk::FunctionGenerationOptions&) {
  using namespace vorsk;
  // 1.
  ZARN_ASSERT(is.size()==3, nullptr);
  Signal* x = is[0];
  Signal* y = is[1];
  Signal* s = is[2];
  ZARN_ASSERT(x->fp()!=NULL, nullptr);
  ZARN_ASSERT(y->fp()!=NULL, nullptr);
  ZARN_ASSERT(x->fp()->exp()==y->fp()->exp() && x->fp()->frac()==y->fp()->frac(), nullptr);
  ZARN_ASSERT(s->getType()->width()==1, nullptr);
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  const int wE = static_cast<int>(m_wE), wF = static_cast<int>(m_wF);
  // The kernel also runs without its wrapper: the formats the table cannot
  // serve are refused before anything is built. No table of the three
  // functions is addressed by fewer than three bits of the divisor's
  // fraction.
  nomora::requireTableFormat("DMFloatDivSqrt", m_wE, m_wF, 3, wF);
  const std::int64_t bias = (std::int64_t{1} << (wE - 1)) - 1;
  GenericModel* model = x->getModel();
  const std::string base = x->basename();
  auto cst = [&](int width, std::int64_t value, const std::string& name) {
    Unsigned type(width);
    return constant(model, &type, value, name, base);
  };

  // 2.
  const std::vector<Signal*> excX = getExceptions(x, enable, true, false, "excX");
  const std::vector<Signal*> excY = getExceptions(y, enable, true, false, "excY");
  Signal* xZero = excX[0];
  Signal* xReg = excX[1];
  Signal* xInf = excX[2];
  Signal* xNaN = excX[3];
  Signal* yZero = excY[0];
  Signal* yReg = excY[1];
  Signal* yInf = excY[2];
  Signal* yNaN = excY[3];
  Signal* expX = exponent(x, "expX");
  Signal* fracX = fraction(x, "fracX");
  Signal* signX = sign(x, "signX");
  Signal* expY = exponent(y, "expY");
  Signal* fracY = fraction(y, "fracY");
  Signal* signY = sign(y, "signY");
  Signal* cstBias = cst(wE, bias, "cstBias");
  Signal* cstBiasM1 = cst(wE, bias - 1, "cstBiasM1");

  // 3. The root's exponent (expX + bias + lsb(expX)) / 2, the quotient's
  // expX - expY + bias - 1 (one more when the quotient of the significands
  // is at least 1).
  Signal* expOddSel = lsbU(expX, "expOddSel");
  Signal* expEvenSig = add(expX, cstBias, enable, "expEvenSig");
  Signal* sqrtExpRL = add(expEvenSig, expOddSel, enable, "sqrt_expRL");
  const int rootExpWidth = sqrtExpRL->getType()->width();
  Unsigned halfType(rootExpWidth - 1);
  Signed rootExpType(rootExpWidth);
  Signal* sqrtExpR = conc(zero(model, "sqrt_expRTop", base),
                          range(sqrtExpRL, rootExpWidth - 1, 1, &halfType, "sqrt_expRHalf"), "sqrt_expR", &rootExpType);
  Signal* expXmY = sub(expX, expY, enable, "expXmY");
  Signal* divExpR = add(expXmY, cstBiasM1, enable, "div_expR");

  // 4 to 6. The table, its address s, then for the root 0, the parity and
  // the fraction's top bits, for the quotient y's fraction.
  Unsigned addrType(wF);
  Unsigned rootAddrType(wF - 2);
  Signal* sqrtFracXForAddr = range(fracX, wF - 1, 2, &rootAddrType, "sqrt_fracXForAddr");
  Signal* invSqrtExpOddSel = inv(expOddSel, enable, "invSqrt_expOddSel");
  Signal* sqrtAddrFull =
      conc(zero(model, "sqrt_addrTop", base), invSqrtExpOddSel, sqrtFracXForAddr, "sqrt_addrFull", &addrType);
  Signal* divFracXAddrFull = range(fracY, wF - 1, 0, &addrType, "div_fracXAddrFull");
  Signal* selAddrFull = mux(divFracXAddrFull, sqrtAddrFull, s, enable, "sel_addrFull");
  Signal* fusedAddrFull = conc(s, selAddrFull, "fused_addrFull");
  const std::unique_ptr<TableGeneratorOutput> tables(tableGenerator(
      nomora::tableAddress(fusedAddrFull, "fused_addrFullPadded"), enable,
      TableGeneratorOptions(stackedRequests(getTableParamsINVERSE(wF), getTableParamsSQRT(wF)), false,
                            {"inverse.cache", "sqrt1pxo2.cache", "sqrt2p2xo2.cache"}),
      "divSqrtTab"));
  const int K = tables->addressBits;
  // The quotient reads K - 1 bits of y's fraction, the root K - 3 of x's.
  nomora::requireTableFormat("DMFloatDivSqrt", m_wE, m_wF, K - 1, wF);

  // 7. The polynomial's argument: the fraction bits below the address.
  FixedPoint pointType(wF - K + 3, wF, false);
  Signal* sqrtZ = range(fracX, wF - K + 2, 0, &pointType, "sqrt_z");
  // When every bit of y's fraction addresses the table, the quotient's
  // argument is 0.
  Signal* divZ = cst(2, 0, "z2");
  if (wF - K + 1 > 0) {
    FixedPoint divPointType(wF - K + 1, wF, false);
    divZ = conc(divZ, range(fracY, wF - K, 0, &divPointType, "div_z_s"), "div_z");
  }
  Signal* divZR = reinterpret(divZ, &pointType, "div_z_r");
  Signal* fusedZ = mux(divZR, sqrtZ, s, enable, "fused_z");
  Signal* pe = polynomialEvaluator(fusedZ, tables->coefficients, enable, "divSqrtPe");
  const int f = pe->fxp()->fraction();
  ZARN_ASSERT(f >= wF + 3, "the polynomial keeps the bits the significand is cut from");

  // 8. The value below weight 1: every record the core reads stays below 1.
  Fraction fracRType(wF + 3, false);
  Signal* fracR = range(pe, f - 1, f - wF - 3, &fracRType, "fracR");

  // 9 and 10.
  Fraction wFType(wF, false);
  Signal* cZwF = constant(model, &wFType, 0, "cZwF", base);
  Signal* fracZ = mux(fracX, cZwF, s, enable, "fracZ");
  Signal* oFracZ = addLeadingOne(fracZ, "oFracZ");
  Signal* valPreNorm = truncMult(fracR, oFracZ, wF + 3, enable, "valPreNorm", true);
  Signal* norm = msbU(valPreNorm, "norm");
  Fraction normType(wF + 1, false);
  Signal* normFracQ = multNormNoLeadOne(valPreNorm, wF + 1, &normType, enable, "normFracQ");
  Signal* invS = inv(s, enable, "invS");
  // A quotient of equal fractions is the power of two 2^(expX - expY)
  // exactly; where that is the smallest normal number 2^emin (the
  // exponent before the normalisation is 0), the approximation of the
  // quotient of significands may lie just below 1 and round to a value
  // below 2^emin, which would flush to zero: it takes 2^emin itself.
  Signal* fracEqual = compareEQ(fracX, fracY, enable, "div_fracEqual");
  Signal* expBelowNormal = compareEQ(divExpR, cst(divExpR->getType()->width(), 0, "cstDivExpZero"), enable,
                                     "div_expBelowNormal");
  Signal* toSmallestNormal = And(And(fracEqual, expBelowNormal, enable, "div_eqAtZeroExp"), invS, enable,
                                 "div_toSmallestNormal");
  Signal* normFracRnd =
      mux(normFracQ, constant(model, &normType, 0, "normFracZero", base), toSmallestNormal, enable, "normFracRnd");

  // 11. The exponent with the wF + 1 fraction bits as one number. Its
  // exponent part keeps wE + 2 bits: a quotient of a large x by a small y
  // reaches a biased exponent of about 3 bias, which must still compare as
  // an overflow.
  Signal* fusedExpR = mux(divExpR, sqrtExpR, s, enable, "fused_expR");
  Signal* expFracRnd = conc(fusedExpR, normFracRnd, "expFracRnd");
  ZARN_ASSERT(fusedExpR->getType()->width() >= wE + 2, "the exponent holds three times the bias");
  Signed expFracType(wF + wE + 3);
  Signal* expFracRndR = range(expFracRnd, wF + wE + 2, 0, &expFracType, "expFracRndR");

  // 12. One at the last of the wF + 1 fraction bits (dropped below), and
  // one at the exponent's last bit for a quotient of significands of at
  // least 1.
  Signal* normInc = Or(And(norm, invS, enable, "NormIncQ"), toSmallestNormal, enable, "NormInc");
  Signal* rndOp = conc({one(model, "rndOne", base), cst(wF, 0, "zwf"), normInc}, "rndOp");
  Signal* expFracPostRnd = add(expFracRndR, rndOp, enable, "expFracPostRnd");

  // 13.
  const int W = expFracPostRnd->getType()->width();
  Signed expExtType(W - wF - 1);
  Signal* expRExt = range(expFracPostRnd, W - 1, wF + 1, &expExtType, "expRExt");
  Signal* expUdf = compareLTE(expRExt, cst(1, 0, "cstZero"), enable, "expUdf");
  Signal* expOvf = compareGTE(expRExt, cst(wE, (std::int64_t{1} << wE) - 1, "expWEOutAllO"), enable, "expOvf");
  Signal* fracRPreExc = range(expFracPostRnd, wF, 1, &addrType, "fracRPreExc");
  Unsigned expType(wE);
  Signal* excRPreExc = range(expFracPostRnd, wF + wE, wF + 1, &expType, "excRPreExc");

  // 14. The root: NaN for NaN and every negative non-zero x, +infinity for
  // +infinity, zeros for zeros.
  Signal* xNotZero = inv(xZero, enable, "xNotZero");
  Signal* sqrtExcRN0 = And(xNotZero, signX, enable, "sqrt_excRN_0");
  Signal* sqrtExcRN = Or(sqrtExcRN0, xNaN, enable, "sqrt_excRN");
  Signal* xPosInf = And(xInf, inv(signX, enable, "invSignX"), enable, "xPosInf");
  Signal* sqrtConcExc = conc(sqrtExcRN, xPosInf, xZero, "sqrt_concExc");

  // 15. The quotient.
  Signal* zeroOverReg = And(xZero, yReg, enable, "zeroOverReg");
  Signal* regOverRegWithUf = And(expUdf, xReg, yReg, enable, "regOverRegWithUf");
  Signal* excXOYR = Or(xReg, xZero, enable, "excXOYR");
  Signal* regOrZeroOverInf = And(excXOYR, yInf, enable, "regOrZeroOverInf");
  Signal* divExcRZero = Or(zeroOverReg, regOverRegWithUf, regOrZeroOverInf, enable, "div_excRZero");
  Signal* excXYZ = And(xReg, yZero, enable, "excXYZ");
  Signal* excXYROvf = And(xReg, yReg, expOvf, enable, "excXYROvf");
  Signal* excXIYZ = And(xInf, yZero, enable, "excXIYZ");
  Signal* excXIYR = And(xInf, yReg, enable, "excXIYR");
  Signal* divExcRInf = Or(excXYZ, excXYROvf, excXIYZ, excXIYR, enable, "div_excRInf");
  Signal* excXYZZ = And(xZero, yZero, enable, "excXYZZ");
  Signal* excXYI = And(xInf, yInf, enable, "excXYI");
  Signal* divExcRNaN = Or(excXYZZ, xNaN, yNaN, excXYI, enable, "div_excRNaN");
  Signal* divConcExc = conc(divExcRNaN, divExcRInf, divExcRZero, "div_concExc");

  // 16. Code 0 zero, 1 the value, 2 infinity, 3 NaN.
  Signal* concExc = mux(divConcExc, sqrtConcExc, s, enable, "concExc");
  Unsigned codeType(2);
  Signal* excREnc = table(concExc, std::vector<std::int64_t>{1, 0, 2, 0, 3, 0, 0, 0}, &codeType, enable, "excREnc");
  Signal* cstAllOWE = cst(wE, (std::int64_t{1} << wE) - 1, "cstAllOWE");
  Signal* fracRPostExc = mux(cst(wF, 0, "cstAllZWF"), fracRPreExc, cst(wF, 0, "cstInfWF"), cst(wF, 1, "cstNaNWF"),
                             excREnc, enable, "fracRPostExc");
  Signal* expRPostExc =
      mux(cst(wE, 0, "cstAllZWE"), excRPreExc, cstAllOWE, cstAllOWE, excREnc, enable, "expRPostExc");

  // 17. The quotient's sign, zeros included, but a NaN quotient is
  // positive, as every floating-point unit gives it; the root of -0 is -0,
  // every other root positive.
  Signal* divSignXor = Xor(signX, signY, enable, "div_signXor");
  Signal* divSign = And(divSignXor, inv(divExcRNaN, enable, "div_invExcRNaN"), enable, "div_sign");
  Signal* excMZero = And(signX, xZero, enable, "excMZero");
  Signal* signR = mux(divSign, excMZero, s, enable, "signR");

  // 18.
  FloatingPoint type(m_wE, m_wF);
  os.push_back(conc(signR, expRPostExc, fracRPostExc, "fusedSqrtDivR", &type));
}
