// The 2^x core. Input x and the enable; one output.

#include "nomora/hw_fp_exp2.h"

#include "mqx_common/netlist.h"
#include "nomora/fp_explog_stages.h"
#include "nomora/hw_fp_sqrt.h"
#include "nomora/hw_fxp_table_generator.h"
#include "util/zarn_assert.h"

// Evaluates 2^x with MPFR in Function and describes the core's ports, checks and options in
// decompose; decomposeKernel goes to raiseCoreNotBuilt. The widths given to the constructor are
// the ones decompose passes to the frame.
DMFloatExp2::DMFloatExp2(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatExp2::DMFloatExp2(const DMFloatExp2 &other) = default;
DMFloatExp2 &DMFloatExp2::operator=(const DMFloatExp2 &other) = default;
DMFloatExp2::~DMFloatExp2() = default;

int DMFloatExp2::getClassId() { return m_classId.getId(); }
int DMFloatExp2::getTypeId() const { return getClassId(); }

TabGenParams DMFloatExp2::getTableParamsCase1(int w) { return nomora::sqrtFaithfulTableParams(w); }

// Correctly rounded at the first precision; subnormalised when asked.
void DMFloatExp2::Function(std::vector<NumValue> &out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                           std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  // mpfr_exp2 rounds the exact power once, so x = 3 gives 8 with a ternary value of 0, meaning no
  // rounding took place.
  nomora::appendModelResult(out, precisions, roundings, subnormalize,
                            [&](mpfr_ptr r, mpfr_rnd_t rounding) { return mpfr_exp2(r, in[0].fp, rounding); });
}

bool DMFloatExp2::decompose(CMathFunc *unit) {
  nomora::FPCoreFrame frame =
      nomora::explogFrame("DMFloatExp2", "DMFloatExp2: supported input formats are IEEE and FPLib", "exp2R_uid%d");
  // This ties subnormal handling to IEEE ports: the condition is true whenever subnormals are off,
  // whatever the format of port x.
  nomora::subnormalsFromModel(
      frame, "!subnormals || (subnormals && portX.isIEEE())",
      "Floating-point exp2 requires IEEE-754 formats on ports in order to support subnormal handling.");
  nomora::subnormalAndFPLibOptions(frame);
  // Both helpers above must have run by now, since the frame is used as it stands.
  return frame.decompose(unit, *this, m_wE, m_wF);
}

void DMFloatExp2::decomposeKernel(std::vector<vorsk::Signal *> &, std::vector<vorsk::Signal *>, vorsk::Signal *,
                                  vorsk::FunctionGenerationOptions &) {
  nomora::raiseCoreNotBuilt("DMFloatExp2");
}
