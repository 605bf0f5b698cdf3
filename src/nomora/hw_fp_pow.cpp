// The pow core: x^y. Inputs x, y and the enable; one output.

#include "nomora/hw_fp_pow.h"

#include "mqx_common/netlist.h"
#include "nomora/fp_explog_stages.h"
#include "util/zarn_assert.h"

// Computes x^y with MPFR as the reference and sets up the two-operand frame for decomposing a pow
// unit. Both paths take the base first and the exponent second. The stored subnormal policy
// matters to decompose alone.
DMFloatPow::DMFloatPow(unsigned wE, unsigned wF, SubnormalSupport subnormalSupport)
    : m_wE(wE), m_wF(wF), m_subnormalSupport(subnormalSupport) {}

DMFloatPow::DMFloatPow(const DMFloatPow& other) = default;
DMFloatPow& DMFloatPow::operator=(const DMFloatPow& other) = default;
DMFloatPow::~DMFloatPow() = default;

int DMFloatPow::getClassId() { return m_classId.getId(); }
int DMFloatPow::getTypeId() const { return getClassId(); }

// Correctly rounded at the first precision; subnormalised when asked.
void DMFloatPow::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                          std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  // Reads in[0] and in[1] unchecked, so two operands are required, in this order: 2^3 is 8 but 3^2
  // is 9.
  nomora::appendModelResult(out, precisions, roundings, subnormalize,
                            [&](mpfr_ptr r, mpfr_rnd_t rounding) { return mpfr_pow(r, in[0].fp, in[1].fp, rounding); });
}

bool DMFloatPow::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame =
      nomora::explogFrame("DMFloatPow", "DMFloatPow: supported input formats are IEEE and FPLib", "pow_uid%d");
  frame.operands = {{"x"}, {"y"}};
  // Mixed formats fail this condition, for example x with widths 8/23 and y with 11/52.
  frame.operandWidthCheck = {"m_wEX==m_wEY && m_wFX==m_wFY",
                             "The same wE/wF format is expected on both inputs in FPPowr"};
  // Operands, width check and options must all be set before frame.decompose, which works from the
  // frame as it then stands.
  nomora::subnormalAndFPLibOptions(frame, nomora::subnormalsOfSupport(unit, m_subnormalSupport, true));
  return frame.decompose(unit, *this, m_wE, m_wF);
}

void DMFloatPow::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                 vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatPow");
}
