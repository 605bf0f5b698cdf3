// The natural logarithm core: ln(x). Input x and the enable; one output.

#include "nomora/hw_fp_loge.h"

#include "mqx_common/netlist.h"
#include "nomora/fp_explog_stages.h"
#include "nomora/hw_fxp_table_generator.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

// Covers ln(x) in three ways: Function gives the MPFR reference value, decompose prepares the
// checked frame for a unit, and decomposeKernel builds the signals of the datapath. The kernel
// takes its format from the input signal and overwrites the stored widths, so these do not stay as
// constructed.
DMFloatLoge::DMFloatLoge(unsigned wE, unsigned wF, bool flag) : m_wE(wE), m_wF(wF), m_flag(flag) {}

DMFloatLoge::DMFloatLoge(const DMFloatLoge& other) = default;
DMFloatLoge& DMFloatLoge::operator=(const DMFloatLoge& other) = default;
DMFloatLoge::~DMFloatLoge() = default;

int DMFloatLoge::getClassId() { return m_classId.getId(); }
int DMFloatLoge::getTypeId() const { return getClassId(); }

// Correctly rounded at the first precision; subnormalised when asked.
void DMFloatLoge::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                           std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  // Needs at least one operand, since in[0] is read without a size check.
  nomora::appendModelResult(out, precisions, roundings, subnormalize,
                            [&](mpfr_ptr r, mpfr_rnd_t rounding) { return mpfr_log(r, in[0].fp, rounding); });
}

bool DMFloatLoge::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame =
      nomora::explogFrame("DMFloatLoge", "DMFloatLoge: supported input formats are IEEE and FPLib", "lnR_uid%d");
  nomora::subnormalsFromModel(
      frame, "!subnormals || (portX.isIEEE() && subnormals)",
      "Floating-point natural logarithm requires IEEE-754 formats on ports in order to support subnormal handling.");
  nomora::subnormalAndFPLibOptions(frame);
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// The generic datapath: e ln 2 + z P1(z) for x = 2^e (1 + z) outside
// [1/2, 1), (1 - z) P2(z) inside it, rounded half up.
void DMFloatLoge::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                  vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  using namespace vorsk;
  ZARN_ASSERT(is.size() == 1, nullptr);
  Signal* x = is[0];
  ZARN_ASSERT(x->fp() != NULL, nullptr);
  // Replaces the constructor's widths by those of x, so a later reader of the members sees the
  // format of the last kernel.
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  const nomora::KernelFront front = nomora::kernelFront(x, enable, options);
  // A reference into front, which must therefore stay alive as long as k is used.
  const nomora::KernelContext& k = front.k;
  nomora::LogScheme scheme;
  scheme.core = "DMFloatLoge";
  scheme.cacheNames = {"log1pxox.cache", "log1pxo2oxm1.cache"};
  // The second table set serves [1/2, 1), where e ln 2 + ln(1 + z) would cancel: 0.999 is 2^-1
  // times 1.998, giving -0.69315 + 0.69215.
  scheme.params = {getTableParamsCase1(k.wF), getTableParamsCase2(k.wF)};
  // For wF = 23 this is 26 bits in all, 24 of them fraction.
  scheme.peWidth = k.wF + 3;
  scheme.peFraction = k.wF + 1;
  scheme.peSigned = true;
  scheme.constant = nomora::LogScheme::LN2;
  scheme.termName = "eLn2";
  os.push_back(nomora::logarithm(front, x, scheme, "RLn"));
}
