// The natural exponential core: e^x. Input x and the enable; one output.

#include "nomora/hw_fp_exp.h"

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/fp_explog_stages.h"
#include "nomora/hw_fp_sqrt.h"
#include "nomora/hw_fxp_table_generator.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

// Computes e^x as a reference value in Function and as a signal network in decomposeKernel.
// decompose prepares the frame with the ports, the subnormal rule and the options, then passes it
// this object and its widths. The kernel reduces the operand, evaluates a polynomial on the
// remainder and puts the power of two back.
DMFloatExpE::DMFloatExpE(unsigned wE, unsigned wF, bool flag) : m_wE(wE), m_wF(wF), m_flag(flag) {}

DMFloatExpE::DMFloatExpE(const DMFloatExpE& other) = default;
DMFloatExpE& DMFloatExpE::operator=(const DMFloatExpE& other) = default;
DMFloatExpE::~DMFloatExpE() = default;

int DMFloatExpE::getClassId() { return m_classId.getId(); }
int DMFloatExpE::getTypeId() const { return getClassId(); }

// Shares the square root core's table settings, so a change to sqrtFaithfulTableParams also
// changes this polynomial.
TabGenParams DMFloatExpE::getTableParamsCase1(int w) { return nomora::sqrtFaithfulTableParams(w); }

// Correctly rounded at the first precision; subnormalised when asked.
void DMFloatExpE::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                           std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  // The lambda returns MPFR's ternary value, which tells the direction of the rounding;
  // mpfr_subnormalize needs it to avoid rounding twice.
  nomora::appendModelResult(out, precisions, roundings, subnormalize,
                            [&](mpfr_ptr r, mpfr_rnd_t rounding) { return mpfr_exp(r, in[0].fp, rounding); });
}

bool DMFloatExpE::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame =
      nomora::explogFrame("DMFloatExpE", "DMFloatExpE: supported input formats are IEEE and FPLib", "expR_uid%d");
  // The condition lets FPLib ports pass as long as subnormals are off; with them on, port x must
  // be IEEE.
  nomora::subnormalsFromModel(
      frame, "!subnormals || (subnormals && portX.isIEEE())",
      "Floating-point exponential requires IEEE-754 formats on ports in order to support subnormal handling.");
  nomora::subnormalAndFPLibOptions(frame);
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// The generic datapath: k = floor(x / ln 2), y = x - k ln 2 in [0, 1), a
// table-driven polynomial of e^y / 2, the result 2^k e^y truncated. A zero
// operand gives +1.
void DMFloatExpE::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                  vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  using namespace vorsk;
  ZARN_ASSERT(is.size() == 1, nullptr);
  Signal* x = is[0];
  ZARN_ASSERT(x->fp() != NULL, nullptr);
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  const nomora::KernelFront front = nomora::kernelFront(x, enable, options);
  const nomora::KernelContext& k = front.k;
  // Taking the floor keeps y non-negative for negative operands too: x = -1 gives k = -2 and y =
  // -1 + 1.3863 = 0.3863, and e^y / 4 = 1.4715 / 4 = 0.3679.
  const nomora::Reduction r = nomora::reduceByConstant(k, front.expX, front.signX, front.fracX, false);
  Signal* pe = nomora::exponentialPolynomial(k, "DMFloatExpE", r.y, getTableParamsCase1(k.wF), "eatxo2.cache");
  // The polynomial saw only r.y, so the whole reduction is passed again to scale its result, along
  // with the front end's data.
  os.push_back(nomora::exponentialResult(front, r, pe, false, "RExpE"));
}
