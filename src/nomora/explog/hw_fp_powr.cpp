// The powr core: x^y with the special cases of powr. Inputs x, y and the
// enable; one output.

#include "nomora/explog/hw_fp_powr.h"

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/explog/fp_explog_stages.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

// Models and builds x^y as e^(y ln x) for IEEE and FPLib operands. decompose describes the two
// operands, the format limits and the options to a frame, and decomposeKernel builds the datapath
// from the operand signals. There the logarithm of x feeds the product with y, which feeds the
// exponential, while class flags computed beside them select zero, infinity, NaN, one or x itself
// instead of the computed value. Function gives the reference value through MPFR, with x as the
// first operand and y as the second.
DMFloatPowr::DMFloatPowr(unsigned wE, unsigned wF, SubnormalSupport subnormalSupport)
    : m_wE(wE), m_wF(wF), m_subnormalSupport(subnormalSupport) {}

DMFloatPowr::DMFloatPowr(const DMFloatPowr& other) = default;
DMFloatPowr& DMFloatPowr::operator=(const DMFloatPowr& other) = default;
DMFloatPowr::~DMFloatPowr() = default;

int DMFloatPowr::getClassId() { return m_classId.getId(); }
int DMFloatPowr::getTypeId() const { return getClassId(); }

// Correctly rounded at the first precision; subnormalised when asked.
void DMFloatPowr::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                           std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  nomora::appendModelResult(out, precisions, roundings, subnormalize, [&](mpfr_ptr r, mpfr_rnd_t rounding) {
    return nomora::powrValue(r, in[0].fp, in[1].fp, rounding);
  });
}

bool DMFloatPowr::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame =
      nomora::explogFrame("DMFloatPowr", "DMFloatPowr: supported input formats are IEEE and FPLib", "powrR_uid%d");
  frame.operands = {{"x"}, {"y"}};
  frame.operandWidthCheck = {"m_wEX==m_wEY && m_wFX==m_wFY",
                             "The same wE/wF format is expected on both inputs in FPPowr"};
  nomora::subnormalAndFPLibOptions(frame, nomora::subnormalsOfSupport(unit, m_subnormalSupport, true));
  frame.unservable = nomora::powerFormatCondition;
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// powr(x, y) = e^(y ln x): pow's arithmetic without the integer tests of
// y, a product exponent below zero taken as z = 0, the special cases of
// IEEE 754's powr, and a result that is never negative.
void DMFloatPowr::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                  vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  using namespace vorsk;
  ZARN_ASSERT(is.size() == 2, nullptr);
  Signal* x = is[0];
  Signal* y = is[1];
  ZARN_ASSERT(x->fp() != NULL, nullptr);
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  // One kernel context, taken from x, serves both operands from here on, which holds only because
  // y has the same exponent and fraction widths.
  ZARN_ASSERT(y->fp() != NULL && y->fp()->exp() == m_wE && y->fp()->frac() == m_wF, nullptr);
  const std::string condition = nomora::powerFormatCondition(m_wE, m_wF);
  if (!condition.empty())
    nomora::raiseFormatUnsupported("DMFloatPowr", m_wE, m_wF, condition);
  const nomora::KernelFront front = nomora::kernelFront(x, enable, options);
  const nomora::KernelFront frontY = nomora::kernelFront(y, enable, options);
  const nomora::KernelContext& k = front.k;
  const int wE = k.wE, wF = k.wF;
  const std::int64_t bias = (std::int64_t{1} << (wE - 1)) - 1;
  Signal* cstAllZWF = k.unsignedConstant(wF, 0, "cstAllZWF");
  Signal* cstBias = k.unsignedConstant(wE, bias, "cstBias");
  Signal* o = k.unsignedConstant(1, 1, "o");
  const nomora::PowerOperand X = nomora::powerOperand(front, "X");
  const nomora::PowerOperand Y = nomora::powerOperand(frontY, "Y");
  // The value 1.0 is the bias as exponent over a zero fraction. With the exponent placed above the
  // fraction, an unsigned comparison of such words orders magnitudes; at wE = 8 and wF = 23 the
  // word is 127 followed by 23 zero bits.
  Signal* cstOneFPExpFrac = conc(cstBias, cstAllZWF, "cstOneFPExpFrac");
  Signal* xEQOneAbs =
      compareEQ(conc(X.exponent, CastUnsigned(X.fraction), "expFracX"), cstOneFPExpFrac, enable, "xEQOneAbs");

  // ln|x|, z = y ln|x| and e^z. A product exponent below zero is passed on
  // as it is: the exponential's alignment shifts such a z by the distance
  // to its own threshold (taken as 0, z = 1.57 2^-9 at wE = 4 weighed as
  // 1.57 2^-7, and (1 + 2^-10)^pi came out 12 units above 1 for 3).
  const nomora::PowerLog log = nomora::powerLogarithm(k, "DMFloatPowr", X.fraction, X.exponent, X.regular,
                                                      getTableParamsCase1Log(nomora::powerLogTableWidth(wE, wF)),
                                                      getTableParamsCase2Log(nomora::powerLogTableWidth(wE, wF)));
  const nomora::PowerProduct prod = nomora::powerProduct(k, add(o, Y.fraction, enable, "oFracY"), log.fraction);
  // Both exponents carry the bias, so one is taken off again, and normBit adds one when the
  // product of the significands reaches 2. For x = 2 and y = 3 at wE = 8, 1.386 times 1.5 is
  // 2.079, so the sum is 128 + 126 + 1 - 127 = 128, which reads as 1.04 times 2^1.
  Signal* expProd = sub(add(add(Y.exponent, log.exponent, enable, "expProdPhase1"), prod.normBit, enable,
                            "expProdPhase2"),
                        cstBias, enable, "expProd");
  Signal* signProd = Xor(log.sign, Y.sign, enable, "signProd");
  const nomora::PowerExp ez = nomora::powerExponential(k, "DMFloatPowr", prod.fraction, expProd, signProd,
                                                       front.subnormals, getTableParamsExp(wF + 10));
  Signal* expOvfInitialExp = ez.initialOverflow;
  const nomora::ExpResultFields& f = ez.fields;

  // x against 1 on the raw fields.
  Signal* expFracX = conc(front.expX, CastUnsigned(front.fracX), "expFracX");
  Signal* invSignX = inv(X.sign, enable, "invSignX");
  Signal* invSignY = inv(Y.sign, enable, "invSignY");
  Signal* invXIsOne = inv(xEQOneAbs, enable, "invXIsOne");
  Signal* invSignProd = inv(signProd, enable, "invSignProd");
  Signal* xGTOne =
      And(invSignX, compareGT(expFracX, cstOneFPExpFrac, enable, "expFracXGTExpFracOne"), enable, "xGTOne");
  Signal* xAbsEQOne = compareEQ(expFracX, cstOneFPExpFrac, enable, "xAbsEQOne");
  Signal* xInZOZPos = And(invSignX, compareLT(X.exponent, cstBias, enable, "xInZO"), enable, "xInZOZPos");
  // Leaves out y = 0 and NaN, so the zero and infinity terms built on it stay quiet for 0^0 and
  // inf^0, which belong to the NaN terms.
  Signal* yRegOrInf = Or(Y.regular, Y.infinity, enable, "yRegOrInf");

  // Zero comes from 0^y with y > 0, (+inf)^y with y < 0, x below 1 to +inf, x above 1 to -inf, and
  // numerical underflow. zeroCase0 ignores the sign of x, so -0 counts as 0. zeroCase6 covers a
  // negative z whose exponent is already too large for the exponential.
  Signal* excRZero =
      Or({And(X.zero, yRegOrInf, invSignY, enable, "zeroCase0"),
          And(X.zero, invSignX, Y.infinity, invSignY, enable, "zeroCase1"),
          And(Y.infinity, invSignY, X.regular, xInZOZPos, enable, "zeroCase2"),
          And(Y.infinity, Y.sign, X.regular, xGTOne, invSignX, enable, "zeroCase3"),
          And(X.infinity, invSignX, yRegOrInf, Y.sign, enable, "zeroCase4"),
          And(X.regular, invSignX, Y.regular, f.underflow, enable, "zeroCase5"),
          And({X.regular, invSignX, Y.regular, expOvfInitialExp, signProd, invXIsOne}, enable, "zeroCase6")},
         enable, "excRZero");
  // Mirrors the zero cases with the sign of y or of the product turned. infCase4 takes the
  // overflow flag only when the first exponent check was quiet; otherwise infCase5 decides by the
  // sign of the product, so the two never overlap.
  Signal* excRInf =
      Or({And(X.zero, yRegOrInf, Y.sign, enable, "infCase0"), And(X.regular, xGTOne, Y.infinity, invSignY, enable, "infCase1"),
          And(X.regular, xInZOZPos, Y.infinity, Y.sign, enable, "infCase2"),
          And(X.infinity, invSignX, yRegOrInf, invSignY, enable, "infCase3"),
          And(X.regular, invSignX, Y.regular, inv(expOvfInitialExp, enable, "invExpOvfInitialExp"), f.overflow, enable,
              "infCase4"),
          And({X.regular, invSignX, Y.regular, expOvfInitialExp, invSignProd, invXIsOne}, enable, "infCase5")},
         enable, "excRInf");
  // The forms 1^inf, 0^0 and inf^0 give NaN, and so does a negative nonzero x even when y is an
  // integer: (-2)^2 is NaN here, not 4. A zero x is absent from nanCase4, so -0 is not treated as
  // negative.
  Signal* excRNaN = Or({And(X.regular, xAbsEQOne, Y.infinity, enable, "nanCase1"), And(X.zero, Y.zero, enable, "nanCase2"),
                        And(X.infinity, invSignX, Y.zero, enable, "nanCase3"),
                        And(Or(X.regular, X.infinity, enable, "xRegOrInf"), X.sign, enable, "nanCase4"),
                        Or(X.nan, Y.nan, enable, "oneIsNaN")},
                       enable, "excRNaN");
  // This flag also rises for operands that excRNaN claims, such as 0^0 or x = -1, so the packing
  // has to rank NaN above 1.
  Signal* excROne = Or(Y.zero, xEQOneAbs, enable, "excROne");
  // |x| = 1 has ln|x| = 0, whose normalisation reads as any exponent: its
  // numerical underflow and overflow cases give way to the result 1.
  Signal* invExcROne = inv(excROne, enable, "invExcROne");
  excRZero = And(excRZero, invExcROne, enable, "excRZeroNotOne");
  excRInf = And(excRInf, invExcROne, enable, "excRInfNotOne");
  // x^1 is x itself (x positive: a negative x gives NaN).
  Signal* expFracY = conc(frontY.expX, CastUnsigned(frontY.fracX), "expFracYOne");
  Signal* yIsOne = And(frontY.excX[1], invSignY, compareEQ(expFracY, cstOneFPExpFrac, enable, "expFracYIsOne"), enable,
                       "yIsOne");
  nomora::ExpResultFields fields = f;
  Signal* signR = k.unsignedConstant(1, 0, "z");
  // operandItself gets the copied fields, both flags and signR, which powerResult packs
  // afterwards, so it has to come first. invSignX keeps a negative x out of this case, leaving it
  // to the NaN flag.
  nomora::operandItself(k, front, And(yIsOne, X.regular, invSignX, enable, "resultIsX"), fields, excRZero, excRInf,
                        signR);
  os.push_back(nomora::powerResult(k, fields, excROne, excRNaN, excRInf, excRZero, signR, front.fplib, "RPowr"));
}
