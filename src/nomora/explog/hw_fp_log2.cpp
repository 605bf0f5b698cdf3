// The base-2 logarithm core. Input x and the enable; one output.

#include "nomora/explog/hw_fp_log2.h"

#include "mqx_common/netlist.h"
#include "nomora/explog/fp_explog_stages.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

// Gives the base-2 logarithm both as an MPFR reference value and as a netlist. Function produces
// the first; decompose prepares the frame and passes it this object, and decomposeKernel describes
// the datapath in a LogScheme for the shared logarithm stage. The widths are members that the
// kernel rewrites from its operand.
DMFloatLog2::DMFloatLog2(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatLog2::DMFloatLog2(const DMFloatLog2& other) = default;
DMFloatLog2& DMFloatLog2::operator=(const DMFloatLog2& other) = default;
DMFloatLog2::~DMFloatLog2() = default;

int DMFloatLog2::getClassId() { return m_classId.getId(); }
int DMFloatLog2::getTypeId() const { return getClassId(); }

// Correctly rounded at the first precision; subnormalised when asked.
void DMFloatLog2::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                           std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  nomora::appendModelResult(out, precisions, roundings, subnormalize,
                            [&](mpfr_ptr r, mpfr_rnd_t rounding) { return mpfr_log2(r, in[0].fp, rounding); });
}

bool DMFloatLog2::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame =
      nomora::explogFrame("DMFloatLog2", "DMFloatLog2: supported input formats are IEEE and FPLib", "log2R_uid%d");
  nomora::subnormalsFromModel(
      frame, "!subnormals || (portX.isIEEE() && subnormals)",
      "Floating-point base 2 logarithm requires IEEE-754 formats on ports in order to support subnormal handling.");
  nomora::subnormalAndFPLibOptions(frame);
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// e + 2z P1(z) for x = 2^e (1 + z) outside [1/2, 1), (1 - z) P2(z) inside
// it, rounded half up; an exact power of two gives its exponent exactly.
void DMFloatLog2::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                  vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  using namespace vorsk;
  ZARN_ASSERT(is.size() == 1, nullptr);
  Signal* x = is[0];
  // Only a floating-point operand has the exponent and fraction widths read next.
  ZARN_ASSERT(x->fp() != NULL, nullptr);
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  const nomora::KernelFront front = nomora::kernelFront(x, enable, options);
  const nomora::KernelContext& k = front.k;
  nomora::LogScheme scheme;
  scheme.core = "DMFloatLog2";
  scheme.cacheNames = {"log21pxo2x.cache", "log21pxo2oxm1.cache"};
  // Same order as the cache names: first case, then second.
  scheme.params = {getTableParamsCase1(k.wF), getTableParamsCase2(k.wF)};
  // One integer bit more than the fraction needs: at x = 1/2, z = 0 and P2 must reach 1 to give
  // |log2 x| = 1.
  scheme.peWidth = k.wF + 3;
  scheme.peFraction = k.wF + 2;
  // Doubling z halves P1, which then peaks near 0.7213 instead of 1.4427. For x = 6, e = 2 and z =
  // 0.5, so 2 + 1 * 0.58496 = 2.58496. No constant is set, since e log2 2 is e itself.
  scheme.twoZ = true;
  os.push_back(nomora::logarithm(front, x, scheme, "RLog2"));
}
