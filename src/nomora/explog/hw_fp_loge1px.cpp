// The ln(1 + x) core. Input x and the enable; one output.

#include "nomora/explog/hw_fp_loge1px.h"

#include <memory>

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/explog/fp_explog_stages.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

DMFloatLoge1px::DMFloatLoge1px(unsigned wE, unsigned wF, SubnormalSupport subnormalSupport)
    : m_wE(wE), m_wF(wF), m_subnormalSupport(subnormalSupport) {}

DMFloatLoge1px::DMFloatLoge1px(const DMFloatLoge1px& other) = default;
DMFloatLoge1px& DMFloatLoge1px::operator=(const DMFloatLoge1px& other) = default;
DMFloatLoge1px::~DMFloatLoge1px() = default;

int DMFloatLoge1px::getClassId() { return m_classId.getId(); }
int DMFloatLoge1px::getTypeId() const { return getClassId(); }

// Correctly rounded at the first precision; subnormalised when asked.
void DMFloatLoge1px::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                              std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  nomora::appendModelResult(out, precisions, roundings, subnormalize,
                            [&](mpfr_ptr r, mpfr_rnd_t rounding) { return mpfr_log1p(r, in[0].fp, rounding); });
}

namespace {

// The formats whose constants do not fit their fields, or whose tables
// cannot be made: empty when the format is served.
std::string ln1pxCondition(unsigned wE, unsigned wF) {
  const std::string fraction = nomora::tableFractionCondition(wF);
  if (!fraction.empty())
    return fraction;
  const long bias = (1L << (wE - 1)) - 1;
  if (bias + static_cast<long>(wF) + 1 > (1L << wE) - 1)
    return "the constant bias + " + std::to_string(wF + 1) + " of the branch bounds does not fit the exponent field";
  if (bias < static_cast<long>(wF) + 1)
    return "the constant bias - " + std::to_string(wF + 1) + " of the bound below which x is returned is negative";
  return std::string();
}

} // namespace

bool DMFloatLoge1px::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame = nomora::explogFrame(
      "DMFloatLoge1px", "DMFloatLoge1px: supported input formats are IEEE and FPLib", "ln1pxR_uid%d");
  nomora::subnormalAndFPLibOptions(frame, nomora::subnormalsOfSupport(unit, m_subnormalSupport, false));
  frame.unservable = ln1pxCondition;
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// v = 1 + x with wF + 1 fraction bits by one of four branches (x taken for
// 1 + x from 2^(wF+1) on; 1 added into the significand from 1 on; |x|
// shifted below 1 for 0 < x < 1; 1 - |x| normalised for -1 < x < 0), then
// ln v = e ln 2 + f P1(f), or (v in (1/2, 1)) |ln v| = 2|x| P2(f), rounded
// half up once. For 0 < x < 1 and in (1/2, 1) the polynomial multiplies x's
// own significand, the exponent corrected by x's, so that a small x keeps
// its relative precision; |x| below 2^-(wF+1) is returned as it is.
void DMFloatLoge1px::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                     vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  using namespace vorsk;
  ZARN_ASSERT(is.size() == 1, nullptr);
  Signal* x = is[0];
  ZARN_ASSERT(x->fp() != NULL, nullptr);
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  const std::string condition = ln1pxCondition(m_wE, m_wF);
  if (!condition.empty())
    nomora::raiseFormatUnsupported("DMFloatLoge1px", m_wE, m_wF, condition);
  const nomora::KernelFront front = nomora::kernelFront(x, enable, options);
  const nomora::KernelContext& k = front.k;
  const int wE = k.wE, wF = k.wF;
  const std::int64_t bias = (std::int64_t{1} << (wE - 1)) - 1;
  const int s = static_cast<int>(simulation::bitsForValue(wF + 1));
  Signal* expX = front.expX;
  Signal* signX = front.signX;
  Signal* fracX = front.fracX;
  Signal* zeroX = front.excX[0];
  Signal* regularX = front.excX[1];
  Signal* infX = front.excX[2];
  Signal* nanX = front.excX[3];
  Signal* cstAllZWF = k.unsignedConstant(wF, 0, "cstAllZWF");
  Signal* cstBias = k.unsignedConstant(wE, bias, "cstBias");
  Signal* cstBiasMO = k.unsignedConstant(wE, bias - 1, "cstBiasMO");
  Signal* o = k.unsignedConstant(1, 1, "o");
  Signal* cstBiasPWFP1 = k.unsignedConstant(wE, bias + wF + 1, "cstBiasPWFP1");
  Signal* cstBiasMWFP1 = k.unsignedConstant(wE, bias - (wF + 1), "cstBiasMWFP1");
  Signal* oFracX = conc(o, CastUnsigned(fracX), "oFracX");
  Unsigned sType(s), fracType(wF), vType(wF + 1), expType(wE);

  // 1 + x for -1 < x < 1: |x| exactly below the units bit; 1 + |x| takes
  // its top wF + 1 fraction bits, 1 - |x| (exact) is normalised.
  Signal* shifterAddr =
      range(sub(cstBias, expX, enable, "shifterAddrExt"), s - 1, 0, &sType, "shifterAddr");
  FixedPoint significandType(wF + 1, wF, false);
  Signal* fracXRSExt = rightShift(reinterpret(oFracX, &significandType, "oFracXR"), shifterAddr, wF + 1, enable,
                                  "fracXRSExt", false);
  Fraction vFraction(wF + 1, false);
  Signal* fracXRSRange = reinterpret(rangeS(fracXRSExt, &vFraction, false, "fracXRS"), &vType, "fracXRSRange");
  Signal* oMfracXRSExt = sub(o, fracXRSExt, enable, "oMfracXRSExt");
  Fraction lowType(2 * wF + 1, false);
  Unsigned lowBits(2 * wF + 1);
  Signal* redLO = reinterpret(rangeS(oMfracXRSExt, &lowType, false, "oMfracXRS"), &lowBits, "redLO");
  Signal* leadingZeros = lzc(range(redLO, 2 * wF, wF, &vType, "oMfracXRSLZCIn"), enable, "leadingZeros");
  Signal* expBran3Pre =
      range(sub(cstBiasMO, leadingZeros, enable, "expBran3PreExt"), wE - 1, 0, &expType, "expBran3Pre");
  Signal* fracXBranch4Ext =
      leftShift(redLO, leadingZeros, leadingZeros->getType()->width(), enable, "fracXBranch4Ext");
  Signal* fracXBranch4Red = range(fracXBranch4Ext, 2 * wF - 1, wF - 1, &vType, "fracXBranch4Red");

  // 1 + x for 1 <= x < 2^(wF+1): 1 is 2^(wF - E) units of x's last bit.
  Signal* addrMask = range(sub(expX, cstBias, enable, "addrMaskExt"), s - 1, 0, &sType, "addrMask");
  std::vector<std::int64_t> increments;
  for (int i = 0; i <= wF; ++i)
    increments.push_back(std::int64_t{1} << (wF - i));
  Signal* maskIncrementTable = table(addrMask, increments, &vType, enable, "maskIncrementTable", true);
  Signal* oPlusOFracX = add(oFracX, maskIncrementTable, enable, "oPlusOFracX");
  Unsigned sumType(wF + 2);
  Signal* oPlusOFracXR = range(oPlusOFracX, wF + 1, 0, &sumType, "oPlusOFracXR");
  Signal* msbUoPlusOFracX = msbU(oPlusOFracXR, "msbUoPlusOFracX");
  Signal* eUpdateOPOFracXRed = range(add(expX, msbUoPlusOFracX, enable, "eUpdateOPOFracX"), wE - 1, 0, &expType,
                                     "eUpdateOPOFracXRed");
  Signal* oPlusOFracXNorm = multNormNoLeadOne(oPlusOFracXR, wF + 1, &vType, enable, "oPlusOFracXNorm");

  // The branch.
  Signal* resIsX = compareLT(expX, cstBiasMWFP1, enable, "resIsX");
  Signal* invSignX = inv(signX, enable, "invSignX");
  Signal* branch1 = And(invSignX, compareGTE(expX, cstBiasPWFP1, enable, "branch12"), enable, "branch1");
  Signal* branch2 = And(invSignX, compareLT(expX, cstBiasPWFP1, enable, "branch221"),
                        compareGTE(expX, cstBias, enable, "branch22"), enable, "branch2");
  Signal* branch30 = compareLT(expX, cstBias, enable, "branch30");
  Signal* invResIsX = inv(resIsX, enable, "invResIsX");
  Signal* branch3 = And(branch30, invResIsX, invSignX, enable, "branch3");
  Signal* branch4 = And(branch30, invResIsX, signX, enable, "branch4");
  Unsigned codeType(2);
  Signal* branEnc = table(conc(branch4, branch3, branch2, branch1, "concBranch"),
                          std::vector<std::int64_t>{0, 0, 1, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}, &codeType,
                          enable, "branEnc", false);
  Signal* expB = mux(expX, eUpdateOPOFracXRed, cstBias, expBran3Pre, branEnc, enable, "expB");
  Signal* fracXz = conc(CastUnsigned(fracX), zero(k.model, "zeroFracXz", k.base), "fracXz");
  Signal* fracB = mux(fracXz, oPlusOFracXNorm, fracXRSRange, fracXBranch4Red, branEnc, enable, "fracB");

  // ln v: e ln 2 plus the polynomial term.
  // ln 2 at wF + 8 bits and e ln 2 at wF + 5 fraction bits: where the sum
  // cancels (v in [1/4, 1/2), ln v next to -1) the term's error reaches the
  // result's last place in full (at wF + 2 and wF + 3 bits the result lay
  // a step beyond faithful at (6,12) for x = -0.50646973 and 17 others).
  mpfr_t ln2;
  mpfr_init2(ln2, wF + 8);
  mpfr_const_log2(ln2, MPFR_RNDN);
  Signal* e = sub(expB, cstBias, enable, "e");
  Signal* eLn2 = fxpCstMult(e, ln2, wF + wE + 6, enable, "eLn2", false, -1);
  mpfr_clear(ln2);
  Signal* c = And(branch4, compareLT(expX, cstBiasMO, enable, "expXIsMo"), enable, "c");
  Fraction addrType(wF + 2, false);
  Signal* addrFull = conc(c, fracB, "addrFull", &addrType);
  const std::unique_ptr<TableGeneratorOutput> tables(
      tableGenerator(nomora::tableAddress(addrFull, "addrFullAddr"), enable,
                     TableGeneratorOptions({getTableParamsCase1(wF), getTableParamsCase2(wF)}, false,
                                           {"log1pxox.cache", "log1pxo2oxm1.cache"}),
                     "lnTables"));
  const int a = tables->addressBits;
  nomora::requireTableFormat("DMFloatLoge1px", m_wE, m_wF, a, wF + 2);
  // Every bit of v's fraction below the address, the last one included.
  Signal* zPPolyEval = nomora::tablePoint(fracB, wF + 1 - a, 0, wF + 1, "zPPolyEval");
  Signal* peLn = polynomialEvaluator(zPPolyEval, tables->coefficients, enable, "peLn");
  // Two bits beyond the cut at wF + 2 fraction bits: a sum below 1/2 would
  // otherwise find the cut at its rounding bit.
  FixedPoint peType(wF + 5, wF + 4, false);
  Signal* peOR = rangeS(peLn, &peType, false, "peOR");
  Signal* branch3OrC = Or(branch3, c, enable, "branch3OrC");
  // The multiplicand: the fraction of v (all wF + 1 bits), or x's own
  // significand in branch 3 and case c.
  FixedPoint multiplicandType(wF + 3, wF + 1, false);
  Unsigned z2Type(2);
  Signal* zeroBit = zero(k.model, "zeroSEz", k.base);
  Signal* sEz = mux(conc(constant(k.model, &z2Type, 0, "z2", k.base), fracB, "sEz"),
                    conc(zeroBit, oFracX, zeroBit, "sEz"), branch3OrC, enable, "sEz");
  Signal* postPEMul = mult(reinterpret(sEz, &multiplicandType, "rSEz"), peOR, enable, "postPEMul");
  Signal* wideZero = constant(k.model, eLn2->getType(), 0, "wideZero", k.base);
  Signal* addTermOne = mux(eLn2, wideZero, branch3OrC, enable, "addTermOne");
  Signal* finalSum = add(addTermOne, postPEMul, enable, "finalSum");

  // Normalised, the exponent corrected by x's in branch 3 and case c
  // (bias - ex - c), rounded; x itself below 2^-(wF+1).
  const nomora::NormalisedSum n = nomora::normaliseSum(k, finalSum);
  Unsigned expExtType(wE + 1);
  Signal* expRExt0 = range(n.exponent, wE, 0, &expExtType, "expRExt0");
  Signal* branch4ExpCorrection = sub(shifterAddr, c, enable, "branch4ExpCorrection");
  Signal* expRExt1Red =
      range(sub(n.exponent, branch4ExpCorrection, enable, "expRExt1"), wE, 0, &expExtType, "expRExt1Red");
  Signal* expRExt = mux(expRExt0, expRExt1Red, branch3OrC, enable, "expRExt");
  Signal* fracR0 = nullptr;
  Signal* expR0 = nullptr;
  nomora::roundHalfUp(k, expRExt, n.magnitude, fracR0, expR0);
  Signal* fracR = mux(fracR0, CastUnsigned(fracX), resIsX, enable, "fracR");
  Signal* expR = mux(expR0, expX, resIsX, enable, "expR");

  // Exceptions: -1 gives -infinity, below -1 NaN (+), the sign of x
  // otherwise.
  Unsigned xType(wF + wE + 1);
  Signal* xVal = range(x, wF + wE, 0, &xType, "xVal");
  Signal* xM1 = compareEQ(xVal, conc(o, cstBias, cstAllZWF, "mO"), enable, "xM1");
  Signal* xLTM1 = compareGT(xVal, conc(o, cstBias, cstAllZWF, "mO"), enable, "xLTM1");
  Signal* excRInf0 = And(regularX, xM1, enable, "excRInf0");
  Signal* posInf = And(invSignX, infX, enable, "posInf");
  Signal* excRInf = Or(posInf, excRInf0, enable, "excRInf0");
  Signal* negInf = And(signX, infX, enable, "negInf");
  Signal* excRNaN = Or(nanX, And(regularX, xLTM1, enable, "excRNaN0"), negInf, enable, "excRNaN");
  Signal* signRFull = And(inv(excRNaN, enable, "invExcRNaN"), signX, enable, "signRFull");
  Signal* code = nomora::exceptionCode(k, excRNaN, excRInf, zeroX);
  os.push_back(nomora::assembleResult(k, fracR, expR, signRFull, code, front.fplib, "RLn1px"));
}
