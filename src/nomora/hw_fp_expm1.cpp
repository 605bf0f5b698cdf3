// The e^x - 1 core. Input x and the enable; one output.

#include "nomora/hw_fp_expm1.h"

#include "mqx_common/netlist.h"
#include "nomora/fp_explog_stages.h"
#include "nomora/hw_fp_sqrt.h"
#include "nomora/hw_fxp_table_generator.h"
#include "util/zarn_assert.h"

// Gives the reference value of e^x - 1 in Function and describes the core in decompose, using the
// frame shared with the exponentials but a shorter option list. decomposeKernel goes to
// raiseCoreNotBuilt.
DMFloatExpEM1::DMFloatExpEM1(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatExpEM1::DMFloatExpEM1(const DMFloatExpEM1& other) = default;
DMFloatExpEM1& DMFloatExpEM1::operator=(const DMFloatExpEM1& other) = default;
DMFloatExpEM1::~DMFloatExpEM1() = default;

int DMFloatExpEM1::getClassId() { return m_classId.getId(); }
int DMFloatExpEM1::getTypeId() const { return getClassId(); }

TabGenParams DMFloatExpEM1::getTableParamsCase1(int w) { return nomora::sqrtFaithfulTableParams(w); }

// Correctly rounded at the first precision; never subnormalised (the
// model ignores subnormalize).
void DMFloatExpEM1::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                             std::vector<mpfr_rnd_t> roundings, bool) {
  // mpfr_expm1 rounds the difference itself. Rounding e^x first and then subtracting 1 would lose
  // the digits of a small result: for x = 1e-10 the answer is also about 1e-10.
  nomora::appendModelResult(out, precisions, roundings, false,
                            [&](mpfr_ptr r, mpfr_rnd_t rounding) { return mpfr_expm1(r, in[0].fp, rounding); });
}

bool DMFloatExpEM1::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame = nomora::explogFrame(
      "DMFloatExpEM1", "DMFloatExpEM1: supported input formats are IEEE and FPLib", "expEM1R_uid%d");
  // The assignment replaces whatever options the frame held, leaving the FPLib output option
  // alone; no subnormal option is added, in line with Function.
  frame.options = {nomora::presenceOption(vorsk::FUNC_GEN_OPT_OUT_FPLIB, nomora::FPCoreFrame::Option::IF_OUTPUT_FPLIB)};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

void DMFloatExpEM1::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                    vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatExpEM1");
}
