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
// +-2^q cbrt(2^r (1 + f)). No exponent arithmetic: two tables of the
// exponent field give r and q + bias, and one polynomial table, addressed by
// r and the top fraction bits, gives cbrt(2^r (1 + f))/2 in [1/2, 1), whose
// bits below the leading one are the fraction (truncated). Subnormal
// operands count as zeros; the result has the operand's layout.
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

  // r and q + bias of every exponent field. The all-ones field has an
  // entry too: an FPLib number may carry it (an IEEE one is an infinity or
  // a NaN there, which the exception code overrides).
  std::vector<std::int64_t> remainders, quotients;
  for (std::int64_t i = 0; i < (std::int64_t{1} << wE); ++i) {
    const std::int64_t e = i - bias;
    const std::int64_t q = e >= 0 ? e / 3 : -((-e + 2) / 3);
    remainders.push_back(e - 3 * q);
    quotients.push_back(q + bias);
  }
  Unsigned remType(2), expType(wE);
  Signal* divBy3Rem = table(front.expX, remainders, &remType, enable, "divBy3Rem", true);
  Signal* divBy3DivRes = table(front.expX, quotients, &expType, enable, "divBy3DivRes", true);

  const TabGenParams p = getTableParams(wF);
  Fraction addrType(wF + 2, false);
  Signal* addrFull = conc(divBy3Rem, CastUnsigned(front.fracX), "addrFull", &addrType);
  const std::unique_ptr<TableGeneratorOutput> tables(tableGenerator(
      nomora::tableAddress(addrFull, "addrFullAddr"), enable,
      TableGeneratorOptions({p, p, p}, false, {"cbrt1pxo2.cache", "cbrt2p2xo2.cache", "cbrt4p4xo2.cache"}),
      "cbrtTables"));
  const int kA = tables->addressBits;
  nomora::requireTableFormat("DMFloatCbrt", m_wE, m_wF, kA, wF + 2);
  FixedPoint pointType(wF - kA + 2, wF, false);
  Signal* y = range(front.fracX, wF - kA + 1, 0, &pointType, "y");
  Signal* peCbrt = polynomialEvaluator(y, tables->coefficients, enable, "peCbrt");
  // The bits from 2^-2 down to 2^-(wF + 1): the leading one at 2^-1 is
  // dropped (the records stay in [1/2, 1)).
  Fraction peType(wF + 1, false);
  Unsigned fracType(wF);
  Signal* fracR = range(rangeS(peCbrt, &peType, false, "peCbrtOR"), wF - 1, 0, &fracType, "fracR");

  Signal* code = nomora::exceptionCode(k, front.excX[3], front.excX[2], front.excX[0]);
  os.push_back(nomora::assembleResult(k, fracR, divBy3DivRes, front.signX, code, front.fplib, "RCbrt"));
}
