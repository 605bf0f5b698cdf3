// The powr core: x^y with the special cases of powr. Inputs x, y and the
// enable; one output.

#include "nomora/hw_fp_powr.h"

#include "mqx_common/netlist.h"
#include "nomora/fp_explog_stages.h"
#include "util/zarn_assert.h"

DMFloatPowr::DMFloatPowr(unsigned wE, unsigned wF, SubnormalSupport subnormalSupport)
    : m_wE(wE), m_wF(wF), m_subnormalSupport(subnormalSupport) {}

DMFloatPowr::DMFloatPowr(const DMFloatPowr& other) = default;
DMFloatPowr& DMFloatPowr::operator=(const DMFloatPowr& other) = default;
DMFloatPowr::~DMFloatPowr() = default;

int DMFloatPowr::getClassId() { return m_classId.getId(); }
int DMFloatPowr::getTypeId() const { return getClassId(); }

// Correctly rounded at the first precision; subnormalised when asked.
void DMFloatPowr::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                           std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  nomora::appendModelResult(out, precisions, roundings, subnormalize, [&](mpfr_ptr r, mpfr_rnd_t rounding) {
    return nomora::powrValue(r, in[0].fp, in[1].fp, rounding);
  });
}

bool DMFloatPowr::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame =
      nomora::explogFrame("DMFloatPowr", "DMFloatPowr: supported input formats are IEEE and FPLib", "powrR_uid%d");
  frame.operands = {{"x"}, {"y"}};
  frame.operandWidthCheck = {"m_wEX==m_wEY && m_wFX==m_wFY",
                             "The same wE/wF format is expected on both inputs in FPPowr"};
  nomora::subnormalAndFPLibOptions(frame, nomora::subnormalsOfSupport(unit, m_subnormalSupport, true));
  return frame.decompose(unit, *this, m_wE, m_wF);
}

void DMFloatPowr::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                  vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatPowr");
}
