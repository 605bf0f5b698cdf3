// The base-10 logarithm core. Input x and the enable; one output.

#include "nomora/explog/hw_fp_log10.h"

#include "mqx_common/netlist.h"
#include "nomora/explog/fp_explog_stages.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

// Computes log10(x) twice over: as a reference value through MPFR in Function, and as a netlist in
// decomposeKernel. decompose sets up the frame with the accepted formats and the subnormal rule,
// then hands it this object and both widths. The kernel replaces those widths by its operand's,
// fills a LogScheme and leaves the datapath to the shared logarithm stage.
DMFloatLog10::DMFloatLog10(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatLog10::DMFloatLog10(const DMFloatLog10& other) = default;
DMFloatLog10& DMFloatLog10::operator=(const DMFloatLog10& other) = default;
DMFloatLog10::~DMFloatLog10() = default;

int DMFloatLog10::getClassId() { return m_classId.getId(); }
int DMFloatLog10::getTypeId() const { return getClassId(); }

// Correctly rounded at the first precision; subnormalised when asked.
void DMFloatLog10::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                            std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  nomora::appendModelResult(out, precisions, roundings, subnormalize,
                            [&](mpfr_ptr r, mpfr_rnd_t rounding) { return mpfr_log10(r, in[0].fp, rounding); });
}

bool DMFloatLog10::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame =
      nomora::explogFrame("DMFloatLog10", "DMFloatLog10: supported input formats are IEEE and FPLib", "log10R_uid%d");
  // The condition holds whenever subnormals are off; with them on it holds for IEEE ports only, so
  // FPLib ports with subnormals fail it.
  nomora::subnormalsFromModel(
      frame, "!subnormals || (portX.isIEEE() && subnormals)",
      "Floating-point base 10 logarithm requires IEEE-754 formats on ports in order to support subnormal handling.");
  nomora::subnormalAndFPLibOptions(frame);
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// e log10 2 + z P1(z) for x = 2^e (1 + z) outside [1/2, 1), (1 - z) P2(z)
// inside it, rounded half up. Both polynomials stay below 1/2: their bits
// from weight 2^-1 down are read.
void DMFloatLog10::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                   vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  using namespace vorsk;
  ZARN_ASSERT(is.size() == 1, nullptr);
  Signal* x = is[0];
  ZARN_ASSERT(x->fp() != NULL, nullptr);
  // The operand's format overrides the constructor's widths, so the object is changed by building
  // a kernel.
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  const nomora::KernelFront front = nomora::kernelFront(x, enable, options);
  const nomora::KernelContext& k = front.k;
  nomora::LogScheme scheme;
  scheme.core = "DMFloatLog10";
  scheme.cacheNames = {"tlog101pxox.cache", "tlog101pxo2ox.cache"};
  scheme.params = {getTableParamsCase1(k.wF), getTableParamsCase2(k.wF)};
  // Equal width and fraction leave no integer bit: wF = 23 reads 25 bits, weights 2^-1 to 2^-25.
  // P1 peaks near 0.4343 at z = 0, P2 at log10 2 = 0.3010.
  scheme.peWidth = k.wF + 2;
  scheme.peFraction = k.wF + 2;
  scheme.constant = nomora::LogScheme::LOG10_2;
  scheme.termName = "eLog102";
  os.push_back(nomora::logarithm(front, x, scheme, "RLog10"));
}
