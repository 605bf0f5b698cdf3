// The shared divide, exponential and logarithm core. Inputs x, y, the opcode
// and the enable; the selected result, or e^x, ln x and x / y on three
// outputs.
//
// Opcode 0 selects e^x, 1 ln x, 2 and 3 x / y. The three datapaths are
// built side by side:
//   - e^x: x = E ln 2 + y with 0 <= y < ln 2, e^y / 2 from a table of its
//     own ("eatxo2.cache", three bits wider than the result) and the
//     fraction rounded to nearest from 2 p, as e^x's core does; E becomes
//     the exponent. e^(+-0) is +1 from the zero flag.
//   - ln x: x = 2^e (1 + z), e ln 2 + z P1(z), or (1 - z) P2(z) alone for x
//     in [1/2, 1), the magnitude normalised and rounded half up.
//   - x / y: (1 + fx) times the tabulated reciprocal of 1 + fy, normalised
//     and rounded to wF + 1 - Fr fraction bits; with Fr 0 a correction step
//     multiplies the midpoint candidate back by y and compares with x.
// The logarithm and the divider share one table of three functions
// (ln(1 + z)/z and ln((1 + z)/2)/(z - 1) in one quarter of the address
// space each, 1/(1 + f) in the upper half), one polynomial evaluator and
// one multiplier, steered by bit 1 of the opcode. Subnormal operands count
// as zeros; results below the normal range flush to zero.

#include "nomora/explog/hw_fp_div_exp_ln.h"

#include <cmath>
#include <memory>
#include <string>
#include <type_traits>

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/explog/fp_explog_stages.h"
#include "nomora/fp/hw_fp_sqrt.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

DMFloatDivExpLn::DMFloatDivExpLn(unsigned wE, unsigned wF, int Fr, int Sp) : m_wE(wE), m_wF(wF), m_Fr(Fr), m_Sp(Sp) {}

DMFloatDivExpLn::DMFloatDivExpLn(const DMFloatDivExpLn& other) = default;
DMFloatDivExpLn& DMFloatDivExpLn::operator=(const DMFloatDivExpLn& other) = default;
DMFloatDivExpLn::~DMFloatDivExpLn() = default;

int DMFloatDivExpLn::getClassId() { return m_classId.getId(); }
int DMFloatDivExpLn::getTypeId() const { return getClassId(); }

int DMFloatDivExpLn::countInputs() const { return 4; }
int DMFloatDivExpLn::countOutputs() const { return m_Sp != 0 ? 3 : 1; }

TabGenParams DMFloatDivExpLn::getTableParamsCaseEXP(int w) { return nomora::roundedExponentialTableParams(w); }
TabGenParams DMFloatDivExpLn::getTableParamsSQRT(int w) { return nomora::sqrtFaithfulTableParams(w); }

mpfr_ptr DMFloatDivExpLn::setupCstOOlog2() const {
  const mpfr_prec_t p = static_cast<mpfr_prec_t>(m_wF) + 6;
  mpfr_ptr r = NumValue::allocateMPFR(p);
  mpfr_t two;
  mpfr_init2(two, p);
  mpfr_set_ui(two, 2, MPFR_RNDN);
  mpfr_log(two, two, MPFR_RNDN);
  mpfr_ui_div(r, 1, two, MPFR_RNDN);
  mpfr_clear(two);
  return r;
}

mpfr_ptr DMFloatDivExpLn::setupCstlog2() const {
  mpfr_ptr r = NumValue::allocateMPFR(static_cast<mpfr_prec_t>(m_wF) + 11);
  mpfr_const_log2(r, MPFR_RNDN);
  return r;
}

namespace {

// The operation of result i: 0 e^x, 1 ln x, 2 x / y.
void operationValue(mpfr_ptr r, int i, mpfr_srcptr x, mpfr_srcptr y, mpfr_rnd_t rounding) {
  if (i == 0)
    mpfr_exp(r, x, rounding);
  else if (i == 1)
    mpfr_log(r, x, rounding);
  else
    mpfr_div(r, x, y, rounding);
}

} // namespace

// One output: the operation the opcode selects (exactly 0 e^x, exactly 1
// ln x, any other value x / y), flag 0. Three outputs: e^x, ln x and x / y;
// output i carries flag 0 only when it is the truncated opcode and x's
// flag is not 1.
void DMFloatDivExpLn::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                               std::vector<mpfr_rnd_t> roundings, bool) {
  ZARN_ASSERT(in.size() >= 3 && !precisions.empty() && !roundings.empty(),
              "the divide, exponential and logarithm core reads x, y and the opcode");
  mpfr_srcptr x = in[0].fp;
  mpfr_srcptr y = in[1].fp;
  const double opcode = mpfr_get_d(in[2].fp, MPFR_RNDN);
  const mpfr_prec_t p = static_cast<mpfr_prec_t>(precisions[0]);
  if (m_Sp == 0) {
    mpfr_ptr r = NumValue::allocateMPFR(p);
    operationValue(r, opcode == 0 ? 0 : opcode == 1 ? 1 : 2, x, y, roundings[0]);
    out.emplace_back(r);
    return;
  }
  const double selected = std::trunc(opcode);
  for (int i = 0; i < 3; ++i) {
    mpfr_ptr r = NumValue::allocateMPFR(p);
    operationValue(r, i, x, y, roundings[0]);
    out.emplace_back(r);
    out.back().flag = (selected == i && in[0].flag != 1) ? 0 : 1;
  }
}

namespace {

using vorsk::Signal;

// What a datapath hands the result stage.
struct Branch {
  Signal* nan = nullptr;
  Signal* infinity = nullptr;
  Signal* zero = nullptr;
  Signal* fraction = nullptr;
  Signal* exponent = nullptr;
  Signal* sign = nullptr;
};

// The operands and the model the three datapaths build on.
struct Operands {
  nomora::KernelContext k;
  Signal* s = nullptr;
  Signal* x = nullptr;
  Signal* y = nullptr;
  Signal* expX = nullptr;
  Signal* fracX = nullptr;
  Signal* signX = nullptr;
  Signal* expY = nullptr;
  Signal* fracY = nullptr;
  Signal* signY = nullptr;
  // zero, regular, infinity, NaN (flushed: a subnormal is a zero)
  std::vector<Signal*> excX, excY;
  std::int64_t bias = 0;
};

// e^x: the exponentials' reduction (four guard bits), polynomial (three
// bits wider than the result) and fields, the fraction rounded to nearest
// as e^x's own core rounds it: faithful; a zero x (a flushed subnormal too)
// gives +1.
Branch exponentialBranch(const Operands& o, TabGenParams params) {
  const nomora::KernelContext& k = o.k;
  const nomora::Reduction r = nomora::reduceByConstant(k, o.expX, o.signX, o.fracX, false, -1, 4);
  Signal* pe = nomora::exponentialPolynomial(k, "DMFloatDivExpLn", r.y, params, "eatxo2.cache");
  const nomora::ExpValue v = nomora::exponentialValue(k, r, pe, true);
  nomora::ExpResultFields fields = nomora::exponentialResultFields(k, v.e, v.fraction, false);
  const nomora::ExpExceptions exc = nomora::exponentialExceptions(k, o.excX, o.signX, r.overflow, fields, false);
  nomora::oneForZeroOperand(k, fields, o.excX[0]);
  Branch b;
  b.nan = o.excX[3];
  b.infinity = exc.infinity;
  b.zero = exc.zero;
  b.fraction = fields.fraction;
  b.exponent = fields.exponent;
  b.sign = k.unsignedConstant(1, 0, "zeroSignExp");
  return b;
}

// What the shared table, evaluator and multiplier give: the product, the
// logarithm's case split and z, and whether the reciprocal reached 1.
struct SharedProduct {
  Signal* postPEMul = nullptr;
  Signal* condBranchLn = nullptr;
  Signal* eLn2 = nullptr;
  Signal* invYOFused = nullptr;
};

SharedProduct sharedProduct(const Operands& o, TabGenParams case1, TabGenParams case2, TabGenParams inverse,
                            mpfr_srcptr ln2) {
  const nomora::KernelContext& k = o.k;
  const int wE = k.wE, wF = k.wF;
  Signal* enable = k.enable;
  SharedProduct sp;

  // The logarithm's operands.
  Signal* z = fraction(o.x, "z");
  Signal* cstBias = k.unsignedConstant(wE, o.bias, "cstBias");
  Signal* e = sub(o.expX, cstBias, enable, "e");
  sp.eLn2 = fxpCstMult(e, ln2, wF + wE + 4, enable, "eLn2", false, -1);
  sp.condBranchLn = compareEQ(o.expX, k.unsignedConstant(wE, o.bias - 1, "cstBiasMO"), enable, "condBranchLn");

  // One table of three functions: the logarithm's two in the lower half
  // (the case split on top), the reciprocal in the upper half.
  vorsk::Unsigned lnRangeType(wF - 1), addrType(wF);
  Signal* zRange = range(z, wF - 1, 1, &lnRangeType, "zRangewFm1DTo1");
  Signal* addrLnFull = conc(sp.condBranchLn, zRange, "addrLnFull", &addrType);
  Signal* addrDivFull = range(o.fracY, wF - 1, 0, &addrType, "addrDivFull");
  Signal* divSel = of(o.s, 1, "divSel");
  Signal* shortAddr = mux(addrLnFull, addrDivFull, divSel, enable, "fusedLnDivAddrShort");
  vorsk::Fraction fullType(wF + 1, false);
  Signal* addrFull = conc(divSel, shortAddr, "addrFusedLnDivFull", &fullType);
  const std::unique_ptr<TableGeneratorOutput> tables(tableGenerator(
      nomora::tableAddress(addrFull, "addrFusedLnDivFullAddr"), enable,
      TableGeneratorOptions({case1, case2, inverse}, false, {"log1pxox.cache", "log1pxo2oxm1.cache", "inverse.cache"}),
      "expTabGen"));
  const int K = tables->addressBits;
  // The divider addresses with K - 1 bits of y's fraction and evaluates at
  // the bits below them: at least one must be left.
  nomora::requireTableFormat("DMFloatDivExpLn", static_cast<unsigned>(wE), static_cast<unsigned>(wF), K, wF);

  // The evaluation point: z below its K - 2 address bits, or y's fraction
  // below its K - 1 address bits.
  vorsk::FixedPoint pointType(wF - K + 2, wF, false), divPointType(wF - K + 1, wF, false);
  Signal* zPPolyEval = range(z, wF - K + 1, 0, &pointType, "zPPolyEval");
  Signal* yPolyEvaluatorDiv = range(o.fracY, wF - K, 0, &divPointType, "yPolyEvaluatorDiv");
  Signal* yPEDivF = conc(k.unsignedConstant(1, 0, "zeroYPEDiv"), yPolyEvaluatorDiv, "yPEDivF", &pointType);
  Signal* yPELNDiv = mux(zPPolyEval, yPEDivF, divSel, enable, "yPELNDiv");
  Signal* peLn = polynomialEvaluator(yPELNDiv, tables->coefficients, enable, "peLn");
  const int f = peLn->fxp()->fraction();

  // The logarithm's polynomial from weight 1 down to 2^-(wF+3); the
  // reciprocal from weight 1/2 down, read at twice its weight (2 / (1 + f)
  // in (1, 2], 2 itself wrapping to 0 when the reciprocal reached 1).
  vorsk::FixedPoint peType(wF + 4, wF + 3, false);
  Signal* peORLn = rangeS(peLn, &peType, false, "peORLn");
  Signal* peORDiv = rangeS(mul2si(peLn, 1, "peLn2"), &peType, false, "peORDiv");
  Signal* invYO = of(peLn, f, "invYO");
  sp.invYOFused = And(divSel, invYO, enable, "invYOFused");

  // One multiplier: z or 1 - z, or the dividend's significand, times the
  // polynomial. The dividend's significand takes the type of the
  // logarithm's operand (its value kept), so that the product holds the
  // quotient at known weights whatever the merged type is.
  Signal* oMz = sub(k.unsignedConstant(1, 1, "o"), z, enable, "oMz");
  vorsk::Unsigned z2Type(2);
  Signal* sEz = conc(constant(k.model, &z2Type, 0, "z2", k.base), CastUnsigned(z), "sEz");
  Signal* rSEz = reinterpret(sEz, oMz->getType(), "rSEz");
  Signal* multTermOneLn = mux(rSEz, oMz, sp.condBranchLn, enable, "multTermOneLn");
  Signal* oFracX = addLeadingOne(o.fracX, "oFracX");
  vorsk::FixedPoint divOperandType(wF + 2, wF, true);
  Signal* oFracXS = conc(k.unsignedConstant(1, 0, "zeroOFracX"), CastUnsigned(oFracX), "oFracXS", &divOperandType);
  Signal* multTermOneDiv = rangeS(oFracXS, multTermOneLn->getType(), false, "multTermOneDiv");
  Signal* multTermOne = mux(multTermOneLn, multTermOneDiv, divSel, enable, "multTermOne");
  Signal* multTermTwo = mux(peORLn, peORDiv, divSel, enable, "multTermTwo");
  sp.postPEMul = mult(multTermOne, multTermTwo, enable, "postPEMul");
  return sp;
}

// ln x from the shared product: e ln 2 + z P1(z), or (1 - z) P2(z) alone,
// normalised and rounded half up.
Branch logarithmBranch(const Operands& o, const SharedProduct& sp) {
  const nomora::KernelContext& k = o.k;
  Signal* enable = k.enable;
  Signal* wideZero = constant(k.model, sp.eLn2->getType(), 0, "wideZero", k.base);
  Signal* addTermOne = mux(sp.eLn2, wideZero, sp.condBranchLn, enable, "addTermOne");
  Signal* finalSum = add(addTermOne, sp.postPEMul, enable, "finalSum");
  const nomora::NormalisedSum n = nomora::normaliseSum(k, finalSum);
  Branch b;
  nomora::roundHalfUp(k, n.exponent, n.magnitude, b.fraction, b.exponent);

  nomora::KernelFront front;
  front.k = k;
  front.expX = o.expX;
  front.signX = o.signX;
  front.fracX = o.fracX;
  front.excX = o.excX;
  const nomora::LogExceptions exc = nomora::logarithmExceptions(front, o.x);
  b.nan = exc.nan;
  b.infinity = exc.infinity;
  b.zero = exc.zero;

  // Negative in [1/2, 1) and for a negative sum; -infinity for a zero x;
  // a NaN has sign 0.
  Signal* signTerm2 = And(inv(exc.nan, enable, "notC"), n.negative, enable, "signTerm2");
  Signal* signRC1 = Or(sp.condBranchLn, signTerm2, enable, "signRC1");
  Signal* signRC11 = And(o.excX[1], signRC1, enable, "signRC11");
  Signal* signR = Or(o.excX[0], signRC11, enable, "signRLn");
  b.sign = And(inv(exc.nan, enable, "invExcRNaNLn"), signR, enable, "signRFull");
  return b;
}

// x / y from the shared product: normalised, rounded to n - 1 fraction bits
// (n = wF + 2 - Fr), x's own fraction for a divisor whose fraction is 0;
// with Fr 0 the midpoint candidate is checked against x.
Branch dividerBranch(const Operands& o, const SharedProduct& sp, int Fr) {
  const nomora::KernelContext& k = o.k;
  const int wE = k.wE, wF = k.wF;
  Signal* enable = k.enable;

  // The quotient of the significands, in [1/2, 2): half the product of
  // 1 + fx and 2 / (1 + fy).
  vorsk::FixedPoint quotientType(wF + 4, wF + 3, false);
  Signal* divValPreNorm = rangeS(mul2si(sp.postPEMul, -1, "postPEMulHalf"), &quotientType, false, "divValPreNorm");
  Signal* normDiv = of(divValPreNorm, wF + 3, "normDiv");
  const int n = Fr == 0 ? wF + 2 : wF + 1;
  vorsk::Fraction nType(n, false);
  Signal* high = range(divValPreNorm, wF + 2, wF + 3 - n, &nType, "divValPreNormHigh");
  Signal* low = range(divValPreNorm, wF + 1, wF + 2 - n, &nType, "divValPreNormLow");
  Signal* normFracRndDiv = mux(low, high, normDiv, enable, "normFracRndDiv");

  Signal* expXmYDiv = sub(o.expX, o.expY, enable, "expXmYDiv");
  Signal* expRDivBiased = add(expXmYDiv, k.unsignedConstant(wE, o.bias - 1, "cstBiasM1"), enable, "expRDivBiased");
  Signal* expFracRndDiv = add(expRDivBiased, normFracRndDiv, enable, "expFracRndDiv");
  Signal* normAndYODiv = Or(normDiv, sp.invYOFused, enable, "normAndYODiv");
  Signal* ulpExp = ulp(expRDivBiased, "ulpExpRDivBiased");
  Signal* normUlpExpDiv = reinterpret(normAndYODiv, ulpExp->getType(), "normUlpExpDiv");
  Signal* rndOneDiv = ulp(normFracRndDiv, "rndOneDiv");
  Signal* expFracPostRndDiv =
      add(expFracRndDiv, add(normUlpExpDiv, rndOneDiv, enable, "normUlpRndDiv"), enable, "expFracPostRndDiv");
  const int g = expFracPostRndDiv->fxp()->fraction();
  ZARN_ASSERT(g == n && expFracPostRndDiv->getType()->width() >= g + wE + 2,
              "the rounded quotient keeps its n fraction bits and a signed exponent of wE + 2 bits");

  vorsk::Fraction qType(wF + 1 - Fr, false);
  Signal* rounded = range(expFracPostRndDiv, g - 1, g - wF + Fr - 1, &qType, "fracPostRndDivFRange");
  Signal* fracXExt = Fr == 0 ? conc(o.fracX, k.unsignedConstant(1, 0, "zeroFracXExt"), "fracXExt", &qType)
                             : reinterpret(o.fracX, &qType, "fracXExt");
  Signal* fracPostRndDivF = mux(rounded, fracXExt, sp.invYOFused, enable, "fracPostRndDivF");
  vorsk::Unsigned expFieldType(wE);
  vorsk::Signed expSignedType(wE + 2);
  Signal* expField = range(expFracPostRndDiv, g + wE - 1, g, &expFieldType, "expPostRndDivFU");
  Signal* expSigned = range(expFracPostRndDiv, g + wE + 1, g, &expSignedType, "expPostRndDivF");

  Signal* fracRDiv = nullptr;
  Signal* E = expSigned;
  vorsk::Unsigned fracType(wF);
  if (Fr != 0) {
    fracRDiv = reinterpret(fracPostRndDivF, &fracType, "fracRDiv");
  } else {
    // q y against x, q the candidate of wF + 1 fraction bits: below x and
    // q between two numbers of wF bits, the quotient rounds up.
    Signal* oFracPostRndF = addLeadingOne(fracPostRndDivF, "oFracPostRndF");
    Signal* oFracY = addLeadingOne(o.fracY, "oFracY");
    Signal* qDivProd = mult(oFracPostRndF, oFracY, enable, "qDivProd");
    const int W = qDivProd->getType()->width();
    ZARN_ASSERT(W == 2 * wF + 3, "q y is the full product of two significands");
    Signal* qDivProdNorm = of(qDivProd, W - 1, "qDivProdNorm");
    vorsk::Fraction prodFracType(wF + 1, false);
    Signal* prodHigh = range(qDivProd, W - 2, W - wF - 2, &prodFracType, "qDivProdFracHigh");
    Signal* prodLow = range(qDivProd, W - 3, W - wF - 3, &prodFracType, "qDivProdFracLow");
    Signal* qDivProdFrac = mux(prodLow, prodHigh, qDivProdNorm, enable, "qDivProdFrac");
    Signal* opA = add(o.expY, expField, enable, "qDivProdExp_opA");
    Signal* opBs = sub(k.unsignedConstant(wE, o.bias, "cstBiasQ"), qDivProdNorm, enable, "qDivProdExp_opBs");
    Signal* qDivProdExp = sub(opA, opBs, enable, "qDivProdExp");
    Signal* qDivProdFracWF = range(qDivProdFrac, wF, 1, &fracType, "qDivProdFracWF");
    Signal* qExpLow = range(qDivProdExp, wE - 1, 0, &expFieldType, "qDivProdExpLow");
    Signal* ltA = conc(qExpLow, qDivProdFracWF, "qDivProdLTX_opA");
    Signal* ltB = conc(o.expX, CastUnsigned(o.fracX), "qDivProdLTX_opB");
    Signal* lt = compareLT(ltA, ltB, enable, "qDividerProdLTX");
    Signal* betweenFPwF = of(fracPostRndDivF, 0, "betweenFPwF");
    Signal* extraUlp = And(lt, betweenFPwF, enable, "extraUlp");
    Signal* fracPostRndFT = range(fracPostRndDivF, wF, 1, &fracType, "fracPostRndFT");
    Signal* fracRPreExcExt = add(fracPostRndFT, extraUlp, enable, "fracRPreExcExt");
    ZARN_ASSERT(fracRPreExcExt->getType()->width() == wF + 1, "the increment's carry is the sum's top bit");
    Signal* postUlp = range(fracRPreExcExt, wF - 1, 0, &fracType, "fracPostRndFPostUlp");
    fracRDiv = mux(fracPostRndFT, postUlp, extraUlp, enable, "fracRDiv");
    Signal* ovfIncRnd = msbU(fracRPreExcExt, "ovfIncRnd");
    Signal* inc = add(expSigned, ovfIncRnd, enable, "expFracPostRndInc");
    Signal* incR = range(inc, wE + 1, 0, &expSignedType, "expFracPostRndR");
    E = mux(expSigned, incR, extraUlp, enable, "expRDiv");
  }

  Signal* xZero = o.excX[0];
  Signal* xReg = o.excX[1];
  Signal* xInf = o.excX[2];
  Signal* xNaN = o.excX[3];
  Signal* yZero = o.excY[0];
  Signal* yReg = o.excY[1];
  Signal* yInf = o.excY[2];
  Signal* yNaN = o.excY[3];
  Signal* expUdfDiv = compareLTE(E, k.signedConstant(2, 0, "zeroExpDiv"), enable, "expUdfDiv");
  Signal* expOvfDiv =
      compareGTE(E, k.unsignedConstant(wE, (std::int64_t{1} << wE) - 1, "cstAllOWE"), enable, "expOvfDiv");
  Branch b;
  b.zero = Or({And(xZero, yReg, enable, "zeroOverReg"), And(expUdfDiv, xReg, yReg, enable, "regOverRegWithUf"),
               And(Or(xReg, xZero, enable, "xRegOrZero"), yInf, enable, "regOrZeroOverInf")},
              enable, "excRZeroDiv");
  b.infinity = Or({And(xReg, yZero, enable, "excXRYZ"), And(xReg, yReg, expOvfDiv, enable, "excXRYROvf"),
                   And(xInf, yZero, enable, "excXIYZ"), And(xInf, yReg, enable, "excXIYR")},
                  enable, "excRInfDiv");
  b.nan = Or({And(xZero, yZero, enable, "excXZYZ"), xNaN, yNaN, And(xInf, yInf, enable, "excXIYI")}, enable,
             "excRNaNDiv");
  Signal* signRD = Xor(o.signX, o.signY, enable, "signRD");
  b.sign = And(signRD, inv(b.nan, enable, "invExcRNaNDiv"), enable, "signRDiv");
  b.fraction = fracRDiv;
  b.exponent = range(E, wE - 1, 0, &expFieldType, "expRDivRange");
  return b;
}

} // namespace

// The ports: "x" and "y" IEEE of the same widths, "s" the 2-bit opcode, the
// enable; the result (or e^x, ln x and x / y) IEEE or FPLib as its port.
bool DMFloatDivExpLn::decompose(CMathFunc* unit) {
  if (m_Fr != 0 && m_Fr != 1) {
    const std::string message = "DMFloatDivExpLn: the divider's rounding Fr must be 0 (correctly rounded) or 1 "
                                "(faithfully rounded), not " +
                                std::to_string(m_Fr);
    zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__, message.c_str());
  }
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatDivExpLn";
  frame.operands = {{"x", nomora::FPCoreFrame::Operand::PLAIN_IEEE},
                    {"y", nomora::FPCoreFrame::Operand::PLAIN_IEEE},
                    {"s", nomora::FPCoreFrame::Operand::PLAIN_UNSIGNED, 2}};
  frame.acceptFPLib = false;
  frame.formatCheck = {"", "DMFloatDivExpLn: input format unsupported"};
  frame.operandWidthCheck = {"portX.getWE()==portY.getWE() && portX.getWF() == portY.getWF()",
                             "ports must have the same type"};
  frame.unservable = [](unsigned, unsigned wF) { return nomora::tableFractionCondition(wF); };
  const bool split = m_Sp != 0;
  const char* const prefixes[3] = {"exp", "ln", "div"};
  for (int i = 0; i < (split ? 3 : 1); ++i) {
    nomora::FPCoreFrame::Output output;
    output.namePattern = split ? "%s_R_uid%d" : "div_exp_ln_R_uid%d";
    output.namePrefix = split ? prefixes[i] : "";
    output.resultNetCheck = {"sRN!=NULL", ""};
    output.select = nomora::FrameLayout::ofOutputPort();
    output.format = nomora::FrameLayout::ofOutputPort();
    frame.outputs.push_back(output);
  }
  std::vector<bool> fplibOutputs;
  for (CFuncUnit::Port* port : unit->getOutPorts()) fplibOutputs.push_back(port->isFPLib());

  return frame.decompose(
      unit,
      [&](const nomora::FPCoreFrame::Inputs& in) {
        Operands o;
        o.x = in.signals[0];
        o.y = in.signals[1];
        o.s = in.signals[2];
        o.k = nomora::kernelContext(o.x, in.enable);
        const int wE = o.k.wE, wF = o.k.wF;
        o.bias = (std::int64_t{1} << (wE - 1)) - 1;
        o.expX = in.fields[0].exp;
        o.fracX = in.fields[0].frac;
        o.signX = in.fields[0].sign;
        o.expY = in.fields[1].exp;
        o.fracY = in.fields[1].frac;
        o.signY = in.fields[1].sign;
        o.excX = getExceptions(o.x, in.enable, true, true, "excX");
        o.excY = getExceptions(o.y, in.enable, true, true, "excY");

        const Branch ex = exponentialBranch(o, getTableParamsCaseEXP(wF));
        // Freed also when a format the tables cannot serve is refused.
        using OwnedNumber = std::unique_ptr<std::remove_pointer_t<mpfr_ptr>, void (*)(mpfr_ptr)>;
        const OwnedNumber ln2(setupCstlog2(), &NumValue::releaseMPFR);
        const SharedProduct sp = sharedProduct(o, getTableParamsCase1Ln(wF), getTableParamsCase2Ln(wF),
                                               getTableParamsDivPolyApproxCR(wF), ln2.get());
        const Branch ln = logarithmBranch(o, sp);
        const Branch div = dividerBranch(o, sp, m_Fr);

        const nomora::KernelContext& k = o.k;
        auto result = [&](const Branch& b, std::size_t i, const std::string& suffix) {
          Signal* code = nomora::exceptionCode(k, b.nan, b.infinity, b.zero);
          return nomora::assembleResult(k, b.fraction, b.exponent, b.sign, code, fplibOutputs.at(i),
                                        "RDivExpLn" + suffix);
        };
        if (split) return std::vector<Signal*>{result(ex, 0, "0"), result(ln, 1, "1"), result(div, 2, "2")};
        Signal* enable = k.enable;
        vorsk::Unsigned fracType(wF);
        Branch r;
        r.zero = mux(ex.zero, ln.zero, div.zero, div.zero, o.s, enable, "excRZero");
        r.infinity = mux(ex.infinity, ln.infinity, div.infinity, div.infinity, o.s, enable, "excRInf");
        r.nan = mux(ex.nan, ln.nan, div.nan, div.nan, o.s, enable, "excRNaN");
        Signal* fracEx = reinterpret(ex.fraction, &fracType, "fracRExp");
        Signal* fracLn = reinterpret(ln.fraction, &fracType, "fracRLnU");
        Signal* fracDiv = reinterpret(div.fraction, &fracType, "fracRDivU");
        r.fraction = mux(fracEx, fracLn, fracDiv, fracDiv, o.s, enable, "fracR");
        r.exponent = mux(ex.exponent, ln.exponent, div.exponent, div.exponent, o.s, enable, "expR");
        r.sign = mux(ex.sign, ln.sign, div.sign, div.sign, o.s, enable, "signR");
        return std::vector<Signal*>{result(r, 0, "")};
      },
      m_wE, m_wF);
}
