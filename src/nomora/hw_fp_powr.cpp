// The powr core: x^y with the special cases of powr. Inputs x, y and the
// enable; one output.

#include "nomora/hw_fp_powr.h"

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/builder_fp.h"
#include "nomora/fp_explog_stages.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

// Computes powr as a reference value, frames a unit for decomposition and builds the signal
// datapath. The kernel unpacks and normalises both operands, takes ln|x|, multiplies by y and
// exponentiates. Beside this arithmetic it derives flags for the results zero, infinity, NaN and
// one from the operand classes, the signs and the range flags of the exponential. The final step
// combines the flags with the computed fields. Widths stored at construction are replaced by those
// of x when the kernel runs.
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
    // powrValue stands in for mpfr_pow because the special cases differ: pow(0, 0) is 1, while
    // powr(0, 0) is NaN, as nanCase2 below has it.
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
  // Set before y is examined, since the next assertion compares y with the format just taken from
  // x.
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  ZARN_ASSERT(y->fp() != NULL && y->fp()->exp() == m_wE && y->fp()->frac() == m_wF, nullptr);
  const nomora::KernelFront front = nomora::kernelFront(x, enable, options);
  const nomora::KernelFront frontY = nomora::kernelFront(y, enable, options);
  const nomora::KernelContext& k = front.k;
  const int wE = k.wE, wF = k.wF;
  // For wE = 8 this is 127. Followed by wF zero bits it forms the encoding of 1.0, which the
  // comparisons with one use.
  const std::int64_t bias = (std::int64_t{1} << (wE - 1)) - 1;
  Signal* cstAllZWF = k.unsignedConstant(wF, 0, "cstAllZWF");
  Signal* cstBias = k.unsignedConstant(wE, bias, "cstBias");
  Signal* o = k.unsignedConstant(1, 1, "o");
  Signal* zeroX = front.excX[0];
  Signal* infX = front.excX[2];
  Signal* nanX = front.excX[3];
  Signal* zeroY = frontY.excX[0];
  Signal* infY = frontY.excX[2];
  Signal* nanY = frontY.excX[3];
  Signal* signX = front.signX;
  Signal* signY = frontY.signX;
  const nomora::NormalisedOperand nx =
      nomora::normalisedOperand(k, front.fracX, front.expX, front.excX, front.subnormals, "X");
  const nomora::NormalisedOperand ny =
      nomora::normalisedOperand(k, frontY.fracX, frontY.expX, frontY.excX, front.subnormals, "Y");
  Signal* excXR = nx.regular;
  Signal* excYR = ny.regular;
  Signal* cstOneFPExpFrac = conc(cstBias, cstAllZWF, "cstOneFPExpFrac");
  // The sign is left out, so x = -1 matches too; nanCase4 picks that input up through signX.
  Signal* xEQOneAbs =
      compareEQ(conc(nx.exponent, CastUnsigned(nx.fraction), "expFracX"), cstOneFPExpFrac, enable, "xEQOneAbs");

  // ln|x|, z = y ln|x| (a product exponent below zero taken as 0: z is then
  // aligned away and e^z = 1) and e^z.
  const nomora::PowerLog log = nomora::powerLogarithm(k, "DMFloatPowr", nx.fraction, nx.exponent, excXR,
                                                      getTableParamsCase1Log(wF), getTableParamsCase2Log(wF));
  // Adding o restores the hidden one: y = 3 is 1.5 times 2^1 and has the fraction 0.5, giving 1.5
  // here.
  const nomora::PowerProduct prod = nomora::powerProduct(k, add(o, ny.fraction, enable, "oFracY"), log.fraction);
  // Both exponents carry a bias, so one must come off. With wE = 8, y = 3 and ln x = 2 both have
  // exponent 128; with normBit 0 the result is 128 + 128 - 127 = 129, which is 2^2, and 1.5 times
  // 4 is 6.
  Signal* expProdPre = sub(add(add(ny.exponent, log.exponent, enable, "expProdPhase1"), prod.normBit, enable,
                               "expProdPhase2"),
                           cstBias, enable, "expProdPre");
  // The top bit of the difference acts as its sign: 10 + 20 - 127 = -97 sets it and selects 0.
  Signal* expProd = mux(expProdPre, constant(k.model, expProdPre->getType(), 0, "cstZeroExpProd", k.base),
                        msbU(expProdPre, "msbuExpProdPre"), enable, "expProd");
  // For 0.5^-2 the logarithm and y are both negative, so the product is positive and the result,
  // 4, lies above 1.
  Signal* signProd = Xor(log.sign, signY, enable, "signProd");
  const nomora::PowerExp ez = nomora::powerExponential(k, "DMFloatPowr", prod.fraction, expProd, signProd,
                                                       front.subnormals, getTableParamsExp(wF + 10));
  Signal* expOvfInitialExp = ez.initialOverflow;
  const nomora::ExpResultFields& f = ez.fields;

  // x against 1 on the raw fields.
  Signal* expFracX = conc(front.expX, CastUnsigned(front.fracX), "expFracX");
  Signal* invSignX = inv(signX, enable, "invSignX");
  Signal* invSignY = inv(signY, enable, "invSignY");
  Signal* invXIsOne = inv(xEQOneAbs, enable, "invXIsOne");
  Signal* invSignProd = inv(signProd, enable, "invSignProd");
  // Comparing the joined fields as integers orders magnitudes, because the exponent sits above the
  // fraction. The sign is not in them and needs its own term.
  Signal* xGTOne =
      And(invSignX, compareGT(expFracX, cstOneFPExpFrac, enable, "expFracXGTExpFracOne"), enable, "xGTOne");
  Signal* xAbsEQOne = compareEQ(expFracX, cstOneFPExpFrac, enable, "xAbsEQOne");
  // An exponent below the bias means a magnitude below 1: for wE = 8, 0.5 has 126.
  Signal* xInZOZPos = And(invSignX, compareLT(nx.exponent, cstBias, enable, "xInZO"), enable, "xInZOZPos");
  Signal* yRegOrInf = Or(excYR, infY, enable, "yRegOrInf");

  // Covers limits such as 0^2, 0.5^inf, 2^-inf and inf^-2, then the numerical cases: a regular
  // result that underflows, or a product too large in magnitude with a negative sign, where e^z
  // tends to 0.
  Signal* excRZero =
      Or({And(zeroX, yRegOrInf, invSignY, enable, "zeroCase0"),
          And(zeroX, invSignX, infY, invSignY, enable, "zeroCase1"),
          And(infY, invSignY, excXR, xInZOZPos, enable, "zeroCase2"),
          And(infY, signY, excXR, xGTOne, invSignX, enable, "zeroCase3"),
          And(infX, invSignX, yRegOrInf, signY, enable, "zeroCase4"),
          And(excXR, invSignX, excYR, f.underflow, enable, "zeroCase5"),
          And({excXR, invSignX, excYR, expOvfInitialExp, signProd, invXIsOne}, enable, "zeroCase6")},
         enable, "excRZero");
  // Mirrors the zero cases with the sign of y or of the product reversed. f.overflow counts only
  // without the initial overflow; with it, the sign of the product decides instead.
  Signal* excRInf =
      Or({And(zeroX, yRegOrInf, signY, enable, "infCase0"), And(excXR, xGTOne, infY, invSignY, enable, "infCase1"),
          And(excXR, xInZOZPos, infY, signY, enable, "infCase2"),
          And(infX, invSignX, yRegOrInf, invSignY, enable, "infCase3"),
          And(excXR, invSignX, excYR, inv(expOvfInitialExp, enable, "invExpOvfInitialExp"), f.overflow, enable,
              "infCase4"),
          And({excXR, invSignX, excYR, expOvfInitialExp, invSignProd, invXIsOne}, enable, "infCase5")},
         enable, "excRInf");
  // Catches 1^inf, 0^0, inf^0, a negative nonzero x and NaN operands. Negative zero escapes
  // nanCase4, as that asks for a regular or infinite x, so (-0)^2 still gives 0.
  Signal* excRNaN = Or({And(excXR, xAbsEQOne, infY, enable, "nanCase1"), And(zeroX, zeroY, enable, "nanCase2"),
                        And(infX, invSignX, zeroY, enable, "nanCase3"),
                        And(Or(excXR, infX, enable, "xRegOrInf"), signX, enable, "nanCase4"),
                        Or(nanX, nanY, enable, "oneIsNaN")},
                       enable, "excRNaN");
  Signal* excROne = Or(zeroY, xEQOneAbs, enable, "excROne");
  // |x| = 1 has ln|x| = 0, whose normalisation reads as any exponent: its
  // numerical underflow and overflow cases give way to the result 1.
  Signal* invExcROne = inv(excROne, enable, "invExcROne");
  // NaN is not masked in the same way: for 0^0 both excROne and excRNaN are high, and the choice
  // between them falls to powerResult.
  excRZero = And(excRZero, invExcROne, enable, "excRZeroNotOne");
  excRInf = And(excRInf, invExcROne, enable, "excRInfNotOne");
  os.push_back(nomora::powerResult(k, f, excROne, excRNaN, excRInf, excRZero, k.unsignedConstant(1, 0, "z"),
                                   front.fplib, "RPowr"));
}
