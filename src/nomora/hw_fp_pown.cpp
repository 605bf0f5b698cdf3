// The pown core: x^n for a signed integer n. Inputs x, n and the enable; one
// output.

#include "nomora/hw_fp_pown.h"

#include "mqx_common/netlist.h"
#include "nomora/fp_explog_stages.h"
#include "util/zarn_assert.h"

DMFloatPown::DMFloatPown(unsigned wE, unsigned wF, SubnormalSupport subnormalSupport)
    : m_wE(wE), m_wF(wF), m_subnormalSupport(subnormalSupport) {}

DMFloatPown::DMFloatPown(const DMFloatPown& other) = default;
DMFloatPown& DMFloatPown::operator=(const DMFloatPown& other) = default;
DMFloatPown::~DMFloatPown() = default;

int DMFloatPown::getClassId() { return m_classId.getId(); }
int DMFloatPown::getTypeId() const { return getClassId(); }

// Correctly rounded at the first precision; subnormalised when asked.
void DMFloatPown::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                           std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  nomora::appendModelResult(out, precisions, roundings, subnormalize, [&](mpfr_ptr r, mpfr_rnd_t rounding) {
    return nomora::pownValue(r, in[0].fp, in[1].fp, rounding);
  });
}

bool DMFloatPown::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame =
      nomora::explogFrame("DMFloatPown", "DMFloatPown: supported input formats are IEEE and FPLib", "powN_uid%d");
  // n is an integer port: the frame does not check it, so the core does.
  if (unit->countInPorts() == 3 && !unit->getInPort(1)->isFixedPoint())
    ::zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__,
                          "DMFloatPown: supported input formats are IEEE and FPLib");
  frame.operands = {{"x"}, {"y", nomora::FPCoreFrame::Operand::PORT_INTEGER}};
  nomora::subnormalAndFPLibOptions(frame, nomora::subnormalsOfSupport(unit, m_subnormalSupport, true));
  return frame.decompose(unit, *this, m_wE, m_wF);
}

void DMFloatPown::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                  vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatPown");
}
