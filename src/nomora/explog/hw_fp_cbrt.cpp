// The cube root core. Input x and the enable; one output.

#include "nomora/explog/hw_fp_cbrt.h"

#include <memory>

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/explog/fp_explog_stages.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

DMFloatCbrt::DMFloatCbrt(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatCbrt::DMFloatCbrt(const DMFloatCbrt& other) = default;
DMFloatCbrt& DMFloatCbrt::operator=(const DMFloatCbrt& other) = default;
DMFloatCbrt::~DMFloatCbrt() = default;

int DMFloatCbrt::getClassId() { return m_classId.getId(); }
int DMFloatCbrt::getTypeId() const { return getClassId(); }

// Correctly rounded at the first precision; never subnormalised (the
// model ignores subnormalize).
void DMFloatCbrt::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                           std::vector<mpfr_rnd_t> roundings, bool) {
  nomora::appendModelResult(out, precisions, roundings, false,
                            [&](mpfr_ptr r, mpfr_rnd_t rounding) { return mpfr_cbrt(r, in[0].fp, rounding); });
}

// IEEE or FPLib operands; the result in the operand's layout, so a unit
// whose output port is in the other layout (a word of another width) is
// refused naming both ports.
bool DMFloatCbrt::decompose(CMathFunc* unit) {
  const CFuncUnit::Port* in = unit->getInPort(0);
  const CFuncUnit::Port* outPort = unit->getOutPort(0);
  if ((in->isIEEE() || in->isFPLib()) && outPort->getFormat().isFloat() && in->isFPLib() != outPort->isFPLib())
    ::zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__,
                          in->isFPLib() ? "DMFloatCbrt: the input port is FPLib and the output port IEEE"
                                        : "DMFloatCbrt: the input port is IEEE and the output port FPLib");
  nomora::FPCoreFrame frame =
      nomora::explogFrame("DMFloatCbrt", "DMFloatCbrt: input format unsupported", "cbrtR_uid%d");
  frame.outputs[0].select = nomora::FrameLayout::ofOperandPort(0);
  frame.outputs[0].format = nomora::FrameLayout::ofOperandPort(0);
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// With x = +-1.f 2^E and E = 3q + r (r in {0, 1, 2}): the root is
// +-2^q cbrt(2^r (1 + f)). A division of the exponent field by the
// constant 3 gives r and q + bias, and one polynomial table, addressed by
// r and the top fraction bits, gives cbrt(2^r (1 + f))/2 in [1/2, 1), whose
// bits below the leading one, rounded to nearest (ties upward), are the
// fraction: the polynomial within half a unit and the rounding keep the
// result within a unit of the exact root, faithful (cut, it was up to 1.4
// units away); a carry out of the fraction makes it 1, the exponent one
// more. Subnormal operands count as zeros; the result has the operand's
// layout.
void DMFloatCbrt::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                  vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  using namespace vorsk;
  ZARN_ASSERT(is.size() == 1, nullptr);
  Signal* x = is[0];
  FloatingPoint* fpX = x->fp();
  ZARN_ASSERT(fpX != NULL, "Cbrt decompose kernel only accepts IEEE754 or FPLib formats");
  m_wE = fpX->exp();
  m_wF = fpX->frac();
  nomora::KernelFront front = nomora::kernelFront(x, enable, options);
  front.subnormals = false;
  front.fplib = dynamic_cast<FPLib*>(fpX) != nullptr;
  const nomora::KernelContext& k = front.k;
  const int wE = k.wE, wF = k.wF;
  const std::int64_t bias = (std::int64_t{1} << (wE - 1)) - 1;

  // r and q + bias of the exponent field i by a division by the constant 3:
  // u = i + 3m - bias with m = ceil(bias / 3) is E + 3m, at least 0 and below
  // 2^(wE + 1), so floor(u / 3) = q + m and u - 3 floor(u / 3) = r.
  // floor(u / 3) is floor(u M / 2^s) with s = wE + 3 and M = floor(2^s / 3)
  // + 1: M exceeds 2^s / 3 by at most 2 / 3, which moves u / 3 by less
  // than 2^(wE + 1) (2/3) / 2^s = 1/6 and never past the next integer (the
  // fraction of u / 3 is at most 2/3). The all-ones field is divided too: an
  // FPLib number may carry it (an IEEE one is an infinity or a NaN there,
  // which the exception code overrides).
  const std::int64_t m = (bias + 2) / 3;
  const int s = wE + 3;
  const std::int64_t reciprocal = (std::int64_t{1} << s) / 3 + 1;
  Signal* u = add(front.expX, k.unsignedConstant(2, 3 * m - bias, "cstThreeMMBias"), enable, "expXPlus3MMBias");
  Signal* product = mult(u, k.unsignedConstant(s - 1, reciprocal, "cstOneThird"), enable, "expXTimesOneThird");
  Unsigned remType(2), expType(wE);
  Signal* quotientU = range(product, s + wE - 1, s, &expType, "expXDiv3");
  Signal* tripled = mult(quotientU, k.unsignedConstant(2, 3, "cstThree"), enable, "expXDiv3Times3");
  Signal* divBy3Rem = range(sub(u, tripled, enable, "expXMod3Ext"), 1, 0, &remType, "divBy3Rem");
  Signal* divBy3DivRes = range(add(quotientU, k.unsignedConstant(wE, bias - m, "cstBiasMM"), enable, "expRDiv3Ext"),
                               wE - 1, 0, &expType, "divBy3DivRes");

  const TabGenParams p = getTableParams(wF);
  Fraction addrType(wF + 2, false);
  Signal* addrFull = conc(divBy3Rem, CastUnsigned(front.fracX), "addrFull", &addrType);
  const std::unique_ptr<TableGeneratorOutput> tables(tableGenerator(
      nomora::tableAddress(addrFull, "addrFullAddr"), enable,
      TableGeneratorOptions({p, p, p}, false, {"cbrt1pxo2.cache", "cbrt2p2xo2.cache", "cbrt4p4xo2.cache"}),
      "cbrtTables"));
  const int kA = tables->addressBits;
  nomora::requireTableFormat("DMFloatCbrt", m_wE, m_wF, kA, wF + 2);
  Signal* y = nomora::tablePoint(front.fracX, wF - kA + 1, 0, wF, "y");
  Signal* peCbrt = polynomialEvaluator(y, tables->coefficients, enable, "peCbrt");
  // The bits from 2^-2 down to 2^-(wF + 1) and one more: the leading one
  // at 2^-1 is dropped (the records stay in [1/2, 1)).
  Fraction peType(wF + 2, false);
  Unsigned roundType(wF + 1), fracType(wF);
  Signal* peBits = reinterpret(range(rangeS(peCbrt, &peType, false, "peCbrtOR"), wF, 0, &roundType, "peCbrtBelowOne"),
                               &roundType, "peCbrtBits");
  Signal* rounded = add(peBits, k.unsignedConstant(1, 1, "cbrtHalfUlp"), enable, "peCbrtRounded");
  Signal* carry = of(rounded, wF + 1, "cbrtCarry");
  Signal* fracR = range(rounded, wF, 1, &fracType, "fracR");
  Signal* expR = range(add(divBy3DivRes, carry, enable, "expRCarryExt"), wE - 1, 0, &expType, "expR");

  Signal* code = nomora::exceptionCode(k, front.excX[3], front.excX[2], front.excX[0]);
  os.push_back(nomora::assembleResult(k, fracR, expR, front.signX, code, front.fplib, "RCbrt"));
}
