// The pow core: x^y. Inputs x, y and the enable; one output.

#include "nomora/explog/hw_fp_pow.h"

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/explog/fp_explog_stages.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

DMFloatPow::DMFloatPow(unsigned wE, unsigned wF, SubnormalSupport subnormalSupport)
    : m_wE(wE), m_wF(wF), m_subnormalSupport(subnormalSupport) {}

DMFloatPow::DMFloatPow(const DMFloatPow& other) = default;
DMFloatPow& DMFloatPow::operator=(const DMFloatPow& other) = default;
DMFloatPow::~DMFloatPow() = default;

int DMFloatPow::getClassId() { return m_classId.getId(); }
int DMFloatPow::getTypeId() const { return getClassId(); }

// Correctly rounded at the first precision; subnormalised when asked.
void DMFloatPow::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                          std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  nomora::appendModelResult(out, precisions, roundings, subnormalize,
                            [&](mpfr_ptr r, mpfr_rnd_t rounding) { return mpfr_pow(r, in[0].fp, in[1].fp, rounding); });
}

namespace {

// The formats whose constants do not fit their fields, or whose tables
// cannot be made: empty when the format is served.
std::string powCondition(unsigned wE, unsigned wF) {
  const std::string power = nomora::powerFormatCondition(wE, wF);
  if (!power.empty())
    return power;
  const long bias = (1L << (wE - 1)) - 1;
  if (bias + static_cast<long>(wF) > (1L << wE) - 1)
    return "the constant bias + " + std::to_string(wF) + " of the integer test does not fit the exponent field";
  return std::string();
}

} // namespace

bool DMFloatPow::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame =
      nomora::explogFrame("DMFloatPow", "DMFloatPow: supported input formats are IEEE and FPLib", "pow_uid%d");
  frame.operands = {{"x"}, {"y"}};
  frame.operandWidthCheck = {"m_wEX==m_wEY && m_wFX==m_wFY",
                             "The same wE/wF format is expected on both inputs in FPPowr"};
  nomora::subnormalAndFPLibOptions(frame, nomora::subnormalsOfSupport(unit, m_subnormalSupport, true));
  frame.unservable = powCondition;
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// x^y = 2^E e^r with z = y ln|x| (ln|x| with the guard bits of
// powerFractionBits), E = floor(z / ln 2) and r = z - E ln 2; the special
// cases of IEEE 754's pow decided from the operands' classes, whether y is
// an integer and whether it is odd, and the sign negative only for a
// negative x to an odd integer.
void DMFloatPow::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                 vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  using namespace vorsk;
  ZARN_ASSERT(is.size() == 2, nullptr);
  Signal* x = is[0];
  Signal* y = is[1];
  ZARN_ASSERT(x->fp() != NULL, nullptr);
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  ZARN_ASSERT(y->fp() != NULL && y->fp()->exp() == m_wE && y->fp()->frac() == m_wF, nullptr);
  const std::string condition = powCondition(m_wE, m_wF);
  if (!condition.empty())
    nomora::raiseFormatUnsupported("DMFloatPow", m_wE, m_wF, condition);
  const nomora::KernelFront front = nomora::kernelFront(x, enable, options);
  const nomora::KernelFront frontY = nomora::kernelFront(y, enable, options);
  const nomora::KernelContext& k = front.k;
  const int wE = k.wE, wF = k.wF;
  const std::int64_t bias = (std::int64_t{1} << (wE - 1)) - 1;
  Signal* cstAllZWF = k.unsignedConstant(wF, 0, "cstAllZWF");
  Signal* cstBias = k.unsignedConstant(wE, bias, "cstBias");
  Signal* o = k.unsignedConstant(1, 1, "o");
  Signal* z = k.unsignedConstant(1, 0, "z");
  Signal* cstBiasPWF = k.unsignedConstant(wE, bias + wF, "cstBiasPWF");
  const nomora::PowerOperand X = nomora::powerOperand(front, "X");
  const nomora::PowerOperand Y = nomora::powerOperand(frontY, "Y");

  // Is y an integer, and is it odd: the fraction bits below the units bit
  // of 1.f 2^(ey - bias), and the units bit. The tables are addressed by
  // bitsForAddr(wF + 1) bits, so that an exponent of exactly wF above the
  // bias reads its own entry (the last fraction bit is then the units bit)
  // also where wF is a power of two.
  Signal* expIsGTEWF = compareGTE(Y.exponent, cstBiasPWF, enable, "expIsGTEWF");
  Signal* expIsGTWF = compareGT(Y.exponent, cstBiasPWF, enable, "expIsGTWF");
  Signal* expIsGTZ = compareGTE(Y.exponent, cstBias, enable, "expIsGTZ");
  const int a = static_cast<int>(simulation::bitsForAddr(wF + 1));
  Unsigned addrType(a), fracType(wF), sigType(wF + 1);
  Signal* expYMBiasRed = range(sub(Y.exponent, cstBias, enable, "expYMBias"), a - 1, 0, &addrType, "expYMBiasRed");
  std::vector<std::int64_t> fractionMasks, unitMasks;
  for (int i = 0; i < wF; ++i)
    fractionMasks.push_back(((std::int64_t{1} << wF) - 1) >> i);
  for (int i = 0; i <= wF; ++i)
    unitMasks.push_back((std::int64_t{1} << wF) >> i);
  Signal* maskTable = table(expYMBiasRed, fractionMasks, &fracType, enable, "maskTable", true);
  Signal* fracYPostMask = And(maskTable, CastUnsigned(Y.fraction), enable, "fracYPostMask");
  Signal* yHasSomeFracBits = compareGT(fracYPostMask, z, enable, "yHasSomeFracBits");
  Signal* expIsGTZAndNoFracBits =
      And(expIsGTZ, inv(yHasSomeFracBits, enable, "invYHasSomeFracBits"), enable, "expIsGTZAndNoFracBits");
  Signal* yIsInt = Or(Y.zero, expIsGTEWF, expIsGTZAndNoFracBits, enable, "yIsInt");
  Signal* oFracY = add(o, Y.fraction, enable, "oFracY");
  Signal* maskTableParity = table(expYMBiasRed, unitMasks, &sigType, enable, "maskTableParity", true);
  Signal* oFracYPostMask = And(maskTableParity, reinterpret(oFracY, &sigType, "oFracYBits"), enable, "oFracYPostMask");
  Signal* intYHasOddItPart = compareGT(oFracYPostMask, z, enable, "intYHasOddItPart");
  Signal* notZeroOrBigEven = Or(Y.zero, expIsGTWF, enable, "notZeroOrBigEven");
  Signal* yIsOddInt =
      And(yIsInt, inv(notZeroOrBigEven, enable, "invNotZeroOrBigEven"), intYHasOddItPart, enable, "yIsOddInt");

  // ln|x|, z = y ln|x| and e^z.
  const nomora::PowerLog log = nomora::powerLogarithm(k, "DMFloatPow", X.fraction, X.exponent, X.regular,
                                                      getTableParamsCase1Log(nomora::powerLogTableWidth(wE, wF)),
                                                      getTableParamsCase2Log(nomora::powerLogTableWidth(wE, wF)));
  const nomora::PowerProduct prod = nomora::powerProduct(k, oFracY, log.fraction);
  Signal* expProdPhase2 = add(add(Y.exponent, log.exponent, enable, "expProdPhase1"), prod.normBit, enable,
                              "expProdPhase2");
  Signal* expProd = sub(expProdPhase2, cstBias, enable, "expProd");
  Signal* signProd = Xor(log.sign, Y.sign, enable, "signProd");
  const nomora::PowerExp ez = nomora::powerExponential(k, "DMFloatPow", prod.fraction, expProd, signProd,
                                                       front.subnormals, getTableParamsExp(wF + 10));
  Signal* expOvfInitialExp = ez.initialOverflow;

  // |x| against 1 on the raw fields, x = -1 and x = +1.
  Signal* cstOneFPExpFrac = conc(cstBias, cstAllZWF, "cstOneFPExpFrac");
  Signal* expFracX = conc(front.expX, CastUnsigned(front.fracX), "expFracX");
  Signal* xLTOneAbs = compareLT(expFracX, cstOneFPExpFrac, enable, "xLTOneAbs");
  Signal* xGTOneAbs = compareGT(expFracX, cstOneFPExpFrac, enable, "xGTOneAbs");
  Signal* xEQOneAbs = compareEQ(expFracX, cstOneFPExpFrac, enable, "xEQOneAbs");
  Unsigned xType(wF + wE + 1);
  Signal* xFPPart = range(x, wF + wE, 0, &xType, "xFPPart");
  Signal* excXM1 = compareEQ(xFPPart, conc(o, cstOneFPExpFrac, "CstM1"), enable, "excXM1");
  Signal* excX1 = compareEQ(xFPPart, conc(z, cstOneFPExpFrac, "Cst1"), enable, "excX1");
  Signal* excXRI = Or(X.regular, X.infinity, enable, "excXRI");
  Signal* excYRI = Or(Y.regular, Y.infinity, enable, "excYRI");
  Signal* invSignX = inv(X.sign, enable, "invSignX");
  Signal* invSignY = inv(Y.sign, enable, "invSignY");
  Signal* invXIsOne = inv(xEQOneAbs, enable, "invXIsOne");
  Signal* invSignProd = inv(signProd, enable, "invSignProd");

  // The result classes.
  Signal* excRZeroSubCon11 = And(inv(excXM1, enable, "invExcXM1"), X.regular, X.sign, Y.regular, yIsInt, enable,
                                 "excRZeroSubCon11");
  Signal* excRZeroSubCon10 = And(X.regular, invSignX, Y.regular, enable, "excRZeroSubCon10");
  Signal* excRZeroSubCon1 = Or(excRZeroSubCon10, excRZeroSubCon11, enable, "excRZeroSubCon1");
  const nomora::ExpResultFields& f = ez.fields;
  Signal* excRZero =
      Or({And(X.zero, excYRI, invSignY, enable, "zeroCase0"), And(X.regular, xLTOneAbs, Y.infinity, invSignY, enable, "zeroCase2"),
          And(excXRI, xGTOneAbs, Y.infinity, Y.sign, enable, "zeroCase3"),
          And(X.infinity, invSignX, Y.regular, Y.sign, enable, "zeroCase4"),
          And(excRZeroSubCon1, f.underflow, enable, "zeroCase5"),
          And(excRZeroSubCon1, invXIsOne, expOvfInitialExp, signProd, enable, "zeroCase6"),
          And(X.infinity, X.sign, Y.regular, Y.sign, enable, "zeroCase7")},
         enable, "excRZero");
  Signal* excRInf =
      Or({And(X.zero, excYRI, Y.sign, enable, "infCase0"), And(excXRI, xGTOneAbs, Y.infinity, invSignY, enable, "infCase2"),
          And(X.regular, xLTOneAbs, Y.infinity, Y.sign, enable, "infCase3"),
          And(X.infinity, invSignX, Y.regular, invSignY, enable, "infCase4"),
          And(X.infinity, X.sign, Y.regular, invSignY, enable, "infCase5"),
          And(excRZeroSubCon1, inv(expOvfInitialExp, enable, "expOvfInitialExp"), f.overflow, enable, "infCase6"),
          And({X.regular, invSignX, Y.regular, expOvfInitialExp, invSignProd, invXIsOne}, enable, "infCase7"),
          And({X.regular, X.sign, Y.regular, yIsInt, expOvfInitialExp, invSignProd, invXIsOne}, enable, "infCase7")},
         enable, "excRInf");
  Signal* excRNaN = Or(And(Y.nan, inv(excX1, enable, "invExcX1"), enable, "nanCase0"),
                       And(X.nan, inv(Y.zero, enable, "invExcYZ"), enable, "nanCase1"),
                       And(X.regular, X.sign, inv(yIsInt, enable, "invYIsInt"), enable, "nanCase2"), enable, "excRNaN");
  Signal* excROne = Or(Y.zero, And(excXM1, X.regular, enable, "oneCase1"), And(X.regular, excX1, enable, "oneCase2"), enable,
                       "excROne");
  // x = +-1 has ln|x| = 0, whose normalisation reads as any exponent: its
  // numerical underflow and overflow cases give way to the result 1.
  Signal* invExcROne = inv(excROne, enable, "invExcROne");
  excRZero = And(excRZero, invExcROne, enable, "excRZeroNotOne");
  excRInf = And(excRInf, invExcROne, enable, "excRInfNotOne");

  // The sign: a negative x (regular, infinite or zero) to a regular odd
  // integer.
  Signal* signR = Or(And(Y.regular, yIsOddInt, X.sign, X.zero, enable, "signRCond0"),
                     And(X.infinity, X.sign, Y.regular, yIsOddInt, enable, "signRCond1"),
                     And(X.regular, X.sign, Y.regular, yIsOddInt, enable, "signRCond2"), enable, "signR");
  // x^1 is x itself.
  Signal* expFracY = conc(frontY.expX, CastUnsigned(frontY.fracX), "expFracY");
  Signal* yIsOne = And(frontY.excX[1], inv(Y.sign, enable, "invSignYOne"),
                       compareEQ(expFracY, cstOneFPExpFrac, enable, "expFracYIsOne"), enable, "yIsOne");
  nomora::ExpResultFields fields = f;
  nomora::operandItself(k, front, And(yIsOne, X.regular, enable, "resultIsX"), fields, excRZero, excRInf, signR);
  os.push_back(nomora::powerResult(k, fields, excROne, excRNaN, excRInf, excRZero, signR, front.fplib, "RPow"));
}
