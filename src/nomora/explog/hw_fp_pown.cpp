// The pown core: x^n for a signed integer n. Inputs x, n and the enable; one
// output.

#include "nomora/explog/hw_fp_pown.h"

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/explog/fp_explog_stages.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

DMFloatPown::DMFloatPown(unsigned wE, unsigned wF, SubnormalSupport subnormalSupport)
    : m_wE(wE), m_wF(wF), m_subnormalSupport(subnormalSupport) {}

DMFloatPown::DMFloatPown(const DMFloatPown& other) = default;
DMFloatPown& DMFloatPown::operator=(const DMFloatPown& other) = default;
DMFloatPown::~DMFloatPown() = default;

int DMFloatPown::getClassId() { return m_classId.getId(); }
int DMFloatPown::getTypeId() const { return getClassId(); }

// Correctly rounded at the first precision; subnormalised when asked.
void DMFloatPown::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                           std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  nomora::appendModelResult(out, precisions, roundings, subnormalize, [&](mpfr_ptr r, mpfr_rnd_t rounding) {
    return nomora::pownValue(r, in[0].fp, in[1].fp, rounding);
  });
}

// IEEE or FPLib x; n a signed integer port without fraction bits: an
// unsigned port (whose top bit would read as the sign) or one with
// fraction bits would be read as another number than the model's, so it
// is refused before anything is detached.
bool DMFloatPown::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame =
      nomora::explogFrame("DMFloatPown", "DMFloatPown: supported input formats are IEEE and FPLib", "powN_uid%d");
  // n is an integer port: the frame does not check it, so the core does.
  if (unit->countInPorts() == 3 && !unit->getInPort(1)->isFixedPoint())
    ::zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__,
                          "DMFloatPown: supported input formats are IEEE and FPLib");
  if (unit->countInPorts() == 3) {
    const CFuncUnit::Port* n = unit->getInPort(1);
    const CFuncUnit::Port* x = unit->getInPort(0);
    const unsigned wE = static_cast<unsigned>(x->getWE()), wF = static_cast<unsigned>(x->getWF());
    if (!n->isSigned())
      nomora::raiseFormatUnsupported("DMFloatPown", wE, wF,
                                     "the integer port " + n->getName() + " is unsigned (n is read as signed)");
    if (n->getWF() != 0)
      nomora::raiseFormatUnsupported("DMFloatPown", wE, wF,
                                     "the integer port " + n->getName() + " has " + std::to_string(n->getWF()) +
                                         " fraction bits (n is read as an integer)");
  }
  frame.operands = {{"x"}, {"y", nomora::FPCoreFrame::Operand::PORT_INTEGER}};
  nomora::subnormalAndFPLibOptions(frame, nomora::subnormalsOfSupport(unit, m_subnormalSupport, true));
  frame.unservable = nomora::powerFormatCondition;
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// pown(x, n) = x^n: pow's arithmetic with |n| normalised from the integer
// (its exponent unbiased), the parity of n its last bit, and the special
// cases of IEEE 754's pown.
void DMFloatPown::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                  vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  using namespace vorsk;
  ZARN_ASSERT(is.size() == 2, nullptr);
  Signal* x = is[0];
  Signal* n = is[1];
  ZARN_ASSERT(x->fp() != NULL, nullptr);
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  m_wY = static_cast<std::uint32_t>(n->getType()->width());
  const int wY = static_cast<int>(m_wY);
  const std::string condition = nomora::powerFormatCondition(m_wE, m_wF);
  if (!condition.empty())
    nomora::raiseFormatUnsupported("DMFloatPown", m_wE, m_wF, condition);
  const nomora::KernelFront front = nomora::kernelFront(x, enable, options);
  const nomora::KernelContext& k = front.k;
  const int wE = k.wE, wF = k.wF;
  const std::int64_t bias = (std::int64_t{1} << (wE - 1)) - 1;
  Signal* cstAllZWF = k.unsignedConstant(wF, 0, "cstAllZWF");
  Signal* cstBias = k.unsignedConstant(wE, bias, "cstBias");
  const nomora::PowerOperand X = nomora::powerOperand(front, "X");

  // |n| as 1.f 2^expY (the most negative n as 2^(wY - 1)); its parity.
  Unsigned nBits(wY);
  Signal* nRaw = reinterpret(n, &nBits, "nBits");
  Signal* signY = msbU(nRaw, "signY");
  Signal* yOnesC = Xor(CastSigned(nRaw), CastSigned(signY), enable, "yOnesC");
  Signal* yTwosC = add(yOnesC, CastUnsigned(signY), enable, "yTwosC");
  Signal* yAbs = range(yTwosC, wY - 1, 0, &nBits, "yAbs");
  Signal* lzYAbs = lzc(yAbs, enable, "lzYAbs");
  Signal* yIsZero = compareEQ(
      lzYAbs, k.unsignedConstant(static_cast<int>(simulation::bitsForValue(wY)), wY, "cstWY"), enable, "yIsZero");
  Signal* yNormFull = leftShift(yAbs, lzYAbs, lzYAbs->getType()->width(), enable, "yNormFull");
  FixedPoint sigType(wY, wY - 1, false);
  Signal* oFracY = reinterpret(yNormFull, &sigType, "oFracY");
  Signal* expY = sub(k.unsignedConstant(static_cast<int>(simulation::bitsForValue(wY - 1)), wY - 1, "cstWYM1"),
                     lzYAbs, enable, "expY");
  Signal* yIsOddInt = of(nRaw, 0, "yIsOddInt");

  // ln|x|, z = n ln|x| and e^z ("expY" carries no bias).
  const nomora::PowerLog log = nomora::powerLogarithm(k, "DMFloatPown", X.fraction, X.exponent, X.regular,
                                                      getTableParamsCase1Log(nomora::powerLogTableWidth(wE, wF)),
                                                      getTableParamsCase2Log(nomora::powerLogTableWidth(wE, wF)));
  const nomora::PowerProduct prod = nomora::powerProduct(k, oFracY, log.fraction);
  Signal* expProd = add(add(expY, log.exponent, enable, "expProdPhase1"), prod.normBit, enable, "expProd");
  Signal* signProd = Xor(log.sign, signY, enable, "signProd");
  const nomora::PowerExp ez = nomora::powerExponential(k, "DMFloatPown", prod.fraction, expProd, signProd,
                                                       front.subnormals, getTableParamsExp(wF + 10));
  Signal* expOvfInitialExp = ez.initialOverflow;
  const nomora::ExpResultFields& f = ez.fields;

  Signal* xEQOneAbs = compareEQ(conc(X.exponent, CastUnsigned(X.fraction), "expFracX"),
                                conc(cstBias, cstAllZWF, "cstOneFPExpFrac"), enable, "xEQOneAbs");
  Signal* invXIsOne = inv(xEQOneAbs, enable, "invXIsOne");
  Signal* yIsNotZero = inv(yIsZero, enable, "yIsNotZero");
  Signal* yPositive = inv(signY, enable, "yPositive");
  Signal* notOvfInitial = inv(expOvfInitialExp, enable, "notOvfInitial");

  Signal* excRZero = Or(And(X.infinity, signY, enable, "infAtMInt"),
                        And(X.zero, yPositive, yIsNotZero, enable, "xZeroYPositiveNonZero"),
                        And(X.regular, invXIsOne, notOvfInitial, f.underflow, enable, "xRegularExpUnderflow"),
                        And(X.regular, invXIsOne, expOvfInitialExp, signProd, enable, "xRegularNegOvfArgExp"), enable,
                        "excRZero");
  Signal* excRInf = Or(And(X.infinity, yIsNotZero, yPositive, enable, "xInfYNotZero"),
                       And(X.regular, notOvfInitial, f.overflow, enable, "xRegOvfFinal"),
                       And(X.regular, expOvfInitialExp, inv(signProd, enable, "invSignProd"), enable, "xRegOvfArgExp"),
                       And(X.zero, signY, enable, "xIsZeroAndYIsNeg"), enable, "excRInf");
  Signal* excRNaN = And(X.nan, yIsNotZero, enable, "excRNaN");
  Signal* excROne = Or(xEQOneAbs, yIsZero, enable, "excROne");
  // |x| = 1 and n = 0 give +-1 whatever the numerical path says (ln|x| = 0
  // normalises to any exponent).
  Signal* invExcROne = inv(excROne, enable, "invExcROne");
  excRZero = And(excRZero, invExcROne, enable, "excRZeroNotOne");
  excRInf = And(excRInf, invExcROne, enable, "excRInfNotOne");

  // The sign: a negative x (not NaN) to an odd n.
  Signal* xNotNanAndYOdd = And(inv(X.nan, enable, "xNotNaN"), yIsOddInt, X.sign, inv(X.zero, enable, "xIsNotZero"),
                               enable, "xNotNanAndYOdd");
  Signal* signR2 = And({X.zero, X.sign, yPositive, yIsNotZero, yIsOddInt}, enable, "singR2");
  Signal* signR1 = And(X.zero, X.sign, signY, yIsOddInt, enable, "signR1");
  Signal* signR = Or(signR1, signR2, xNotNanAndYOdd, enable, "signR");
  // x^1 is x itself. A one-bit n takes -1 and 0 only (the bit pattern of 1
  // is -1 there).
  Signed nType(wY);
  Signal* nIsOne = wY >= 2 ? compareEQ(n, constant(k.model, &nType, 1, "cstOneN", k.base), enable, "nIsOne")
                           : k.unsignedConstant(1, 0, "nIsNeverOne");
  nomora::ExpResultFields fields = f;
  nomora::operandItself(k, front, And(nIsOne, X.regular, enable, "resultIsX"), fields, excRZero, excRInf, signR);
  os.push_back(nomora::powerResult(k, fields, excROne, excRNaN, excRInf, excRZero, signR, front.fplib, "RPowN"));
}
