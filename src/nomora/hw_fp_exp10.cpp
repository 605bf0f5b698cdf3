// The 10^x core. Input x and the enable; one output.

#include "nomora/hw_fp_exp10.h"

#include "mqx_common/netlist.h"
#include "nomora/fp_explog_stages.h"
#include "nomora/hw_fp_sqrt.h"
#include "nomora/hw_fxp_table_generator.h"
#include "util/zarn_assert.h"

// Gives 10^x as an MPFR reference value in Function, and in decompose sets up a frame with the
// formats, the subnormal rule and the options before passing it this object. decomposeKernel goes
// to raiseCoreNotBuilt.
DMFloatExp10::DMFloatExp10(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatExp10::DMFloatExp10(const DMFloatExp10 &other) = default;
DMFloatExp10 &DMFloatExp10::operator=(const DMFloatExp10 &other) = default;
DMFloatExp10::~DMFloatExp10() = default;

int DMFloatExp10::getClassId() { return m_classId.getId(); }
int DMFloatExp10::getTypeId() const { return getClassId(); }

TabGenParams DMFloatExp10::getTableParamsCase1(int w) { return nomora::sqrtFaithfulTableParams(w); }

// Correctly rounded at the first precision; subnormalised when asked.
void DMFloatExp10::Function(std::vector<NumValue> &out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                            std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  // in is this call's own copy and is captured by reference, so the lambda must not be kept after
  // Function returns.
  nomora::appendModelResult(out, precisions, roundings, subnormalize,
                            [&](mpfr_ptr r, mpfr_rnd_t rounding) { return mpfr_exp10(r, in[0].fp, rounding); });
}

bool DMFloatExp10::decompose(CMathFunc *unit) {
  // The frame is built first because the two calls below modify it in place; frame.decompose then
  // works from the finished description.
  nomora::FPCoreFrame frame =
      nomora::explogFrame("DMFloatExp10", "DMFloatExp10: supported input formats are IEEE and FPLib", "exp10R_uid%d");
  // FPLib input stays acceptable while subnormals are off; asking for them requires an IEEE port.
  nomora::subnormalsFromModel(
      frame, "!subnormals || (subnormals && portX.isIEEE())",
      "Floating-point exp10 requires IEEE-754 formats on ports in order to support subnormal handling.");
  nomora::subnormalAndFPLibOptions(frame);
  return frame.decompose(unit, *this, m_wE, m_wF);
}

void DMFloatExp10::decomposeKernel(std::vector<vorsk::Signal *> &, std::vector<vorsk::Signal *>, vorsk::Signal *,
                                   vorsk::FunctionGenerationOptions &) {
  nomora::raiseCoreNotBuilt("DMFloatExp10");
}
