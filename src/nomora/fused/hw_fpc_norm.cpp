// The FPC normaliser. Inputs the number, its exception code and the enable;
// the normalised number and its exception code.
//
// The input mantissa of Win bits has headroom D / 2 (D = Win - Wout, Wout
// the output port's mantissa width): its leading one may stand anywhere, or
// there may be none. A leading-zero count shifts it to the top, the
// exponent is adjusted by the headroom minus the count, and the mantissa is
// rounded once with the rounding type to Wout bits, the leading one explicit
// (Wout - 1 fraction bits); the round bit is added to the concatenation of
// exponent and mantissa, so a carry raises the exponent. An all-zero
// mantissa of a regular number gives the zero code with the input's sign.
// No overflow or underflow test is made.
//
// An output wider than the input (Wout above Win) has no such rounding and
// is refused, naming the core and both widths, before anything is built.
//
// There is no bit-accurate model: Function ends the process.

#include "nomora/fused/hw_fpc_norm.h"

#include <string>

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/fp_core_frame.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

DMFloatFPCNorm::DMFloatFPCNorm(unsigned wE, unsigned wFIn, unsigned wFOut, int roundingType)
    : m_wE(wE), m_wFIn(wFIn), m_wFOut(wFOut), m_roundingType(roundingType) {
  if (roundingType < 0 || roundingType > 3)
    zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__, "DMFloatFPCNorm: Unsupported rounding type");
}

DMFloatFPCNorm::DMFloatFPCNorm(const DMFloatFPCNorm& other) = default;
DMFloatFPCNorm& DMFloatFPCNorm::operator=(const DMFloatFPCNorm& other) = default;
DMFloatFPCNorm::~DMFloatFPCNorm() = default;

int DMFloatFPCNorm::getClassId() { return m_classId.getId(); }
int DMFloatFPCNorm::getTypeId() const { return getClassId(); }

void DMFloatFPCNorm::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                              std::vector<mpfr_rnd_t>, bool) {
  zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__,
                      "DMFloatFPCNorm doesnt have an implementation for Function()");
}

bool DMFloatFPCNorm::decompose(CMathFunc* unit) {
  ZARN_ASSERT(unit != nullptr, "a floating-point core decomposes the unit that holds it");
  const CFuncUnit::Port* portX = unit->getInPort(0);
  if (!portX->isIEEE())
    zarn_assert_handler("portX.isIEEE()", __FILE__, __LINE__, __PRETTY_FUNCTION__,
                        "input must be in floating-point format");
  const CFuncUnit::Port* portR = unit->getOutPort(0);
  if (!portR->isIEEE())
    zarn_assert_handler("portR.isIEEE()", __FILE__, __LINE__, __PRETTY_FUNCTION__,
                        "output must be in floating-point format");
  m_wFOut = static_cast<std::uint32_t>(portR->getWF());
  if (portX->getWF() < portR->getWF() || portR->getWF() < 2) {
    const std::string message = "DMFloatFPCNorm: a normalisation from " + std::to_string(portX->getWF()) + " to " +
                                std::to_string(portR->getWF()) +
                                " mantissa bits is not a narrowing to two or more bits";
    ::zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__, message.c_str());
  }

  using Operand = nomora::FPCoreFrame::Operand;
  nomora::FPCoreFrame frame = nomora::fpcCoreFrame("DMFloatFPCNorm", {{"x"}, {"xExc", Operand::EXCEPTION_CODE}});
  frame.formatCheck = {"portX.isIEEE()", "input must be in floating-point format"};
  frame.outputs = {nomora::fpcNumberOutput("normR_uid%d", "rN!=NULL", false),
                   nomora::fpcCodeOutput("normRExc_uid%d", "rExcNN!=NULL")};
  return frame.decompose(
      unit,
      [this](const nomora::FPCoreFrame::Inputs& in) {
        CModel* model = in.model;
        vorsk::Signal* e = in.enable;
        const auto& f = in.fields[0];
        vorsk::Signal* xExc = in.signals[1];
        const int we = static_cast<int>(m_wE);
        const int win = static_cast<int>(m_wFIn);
        const int wout = static_cast<int>(m_wFOut);
        const int d = win - wout;
        auto unsignedType = [&](int w) { return model->adoptType(new vorsk::Unsigned(w)); };
        vorsk::Signal* rExcI = of(xExc, 2, "rExcI");
        vorsk::Signal* xExcZ = of(xExc, 1, "xExcZ");
        vorsk::Signal* rExcN = of(xExc, 0, "rExcN");

        // 2. The headroom raises the exponent by D / 2.
        vorsk::Signal* expPostOffset = f.exp;
        if (d / 2 > 0) {
          vorsk::Signal* offsetVal = constant(model, unsignedType(static_cast<int>(simulation::bitsForValue(d / 2))),
                                              d / 2, "offsetVal", in.base);
          expPostOffset = add(f.exp, offsetVal, e, "expPostOffset");
        }
        // 3 to 5. The leading one to the top.
        const std::vector<vorsk::Signal*> shifted = lzcShifter(f.frac, e, "shiftedFracCount");
        vorsk::Signal* s = shifted[0];
        vorsk::Signal* count = shifted[1];
        vorsk::Signal* countAllZeros = compareEQ(
            count, constant(model, count->getType(), win, "maxZeroCountMantisa", in.base), e, "countAllZeros");
        vorsk::Signal* expPostNorm = sub(expPostOffset, count, e, "expPostNorm");

        // 6 and 7. Rounding bits below bit D of the shifted mantissa.
        vorsk::Signal* zeroBit = zero(model, "noBit", in.base);
        vorsk::Signal* lsbBit = of(s, d, "lsbBit");
        vorsk::Signal* guardBit = d >= 1 ? of(s, d - 1, "guardBit") : zeroBit;
        vorsk::Signal* stickyBit = d >= 2 ? OrR(range(s, d - 2, 0, nullptr, "stickyRange"), e, "stickyBit") : zeroBit;
        vorsk::Signal* roundBit = nullptr;
        switch (m_roundingType) {
        case 0:
          roundBit = Or(And(guardBit, lsbBit, e, "rndCond1"),
                        And(inv(lsbBit, e, "invLsbBit"), guardBit, stickyBit, e, "rndCond2"), e, "roundBit");
          break;
        case 1:
          roundBit = And(f.sign, Or(guardBit, stickyBit, e, "rndCond0"), e, "roundBit");
          break;
        case 2:
          roundBit = And(inv(f.sign, e, "invSignX"), Or(guardBit, stickyBit, e, "rndCond0"), e, "roundBit");
          break;
        default:
          roundBit = nullptr;
          break;
        }

        // 8 to 11. Exponent and mantissa rounded together.
        vorsk::Signal* mantissaPreRnd =
            range(s, win - 2, d, unsignedType(wout - 1), "mantissaNormPreRndNoLeadingOne");
        vorsk::Signal* expBits = range(expPostNorm, we - 1, 0, unsignedType(we), "expPostNormRange");
        vorsk::Type* expFracType = model->adoptType(new vorsk::Signed(we + wout - 1));
        vorsk::Signal* expFracPreRnd = conc(expBits, mantissaPreRnd, "expFracPreRnd", expFracType);
        vorsk::Signal* expFracPostRnd = expFracPreRnd;
        if (roundBit != nullptr)
          expFracPostRnd = add(expFracPreRnd, roundBit, e, "expFracPostRnd");
        vorsk::Signal* rMantissaNoLeadOne =
            range(expFracPostRnd, wout - 2, 0, unsignedType(wout - 1), "rMantissaPostRndNoLeadOne");
        vorsk::Signal* rMantissa = conc(one(model, "leadingOne", in.base), rMantissaNoLeadOne, "rMantissa");
        vorsk::Signal* rExp =
            range(expFracPostRnd, wout + we - 2, wout - 1, model->adoptType(new vorsk::Signed(we)), "rExp");

        // 12. The code: an all-zero mantissa of a number is a zero.
        vorsk::Signal* rExcIOrN = Or(rExcI, rExcN, e, "rExcIOrN");
        vorsk::Signal* secondCondZR = And(inv(rExcIOrN, e, "invRExcIOrN"), countAllZeros, e, "secondCondZR");
        vorsk::Signal* rExcZ = Or(xExcZ, secondCondZR, e, "rExcZ");
        vorsk::Signal* rExc = conc(rExcI, rExcZ, rExcN, "rExc", unsignedType(3));
        vorsk::Signal* r = conc(f.sign, rExp, rMantissa, "r", model->adoptType(new vorsk::FloatingPoint(m_wE, m_wFOut)));
        return std::vector<vorsk::Signal*>{r, rExc};
      },
      m_wE, m_wFIn);
}
