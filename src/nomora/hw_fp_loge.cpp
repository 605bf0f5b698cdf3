// The natural logarithm core: ln(x). Input x and the enable; one output.

#include "nomora/hw_fp_loge.h"

#include "mqx_common/netlist.h"
#include "nomora/fp_explog_stages.h"
#include "util/zarn_assert.h"

DMFloatLoge::DMFloatLoge(unsigned wE, unsigned wF, bool flag) : m_wE(wE), m_wF(wF), m_flag(flag) {}

DMFloatLoge::DMFloatLoge(const DMFloatLoge& other) = default;
DMFloatLoge& DMFloatLoge::operator=(const DMFloatLoge& other) = default;
DMFloatLoge::~DMFloatLoge() = default;

int DMFloatLoge::getClassId() { return m_classId.getId(); }
int DMFloatLoge::getTypeId() const { return getClassId(); }

// Correctly rounded at the first precision; subnormalised when asked.
void DMFloatLoge::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                           std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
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

void DMFloatLoge::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                  vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatLoge");
}
