// The base-10 logarithm core. Input x and the enable; one output.

#include "nomora/hw_fp_log10.h"

#include "mqx_common/netlist.h"
#include "nomora/fp_explog_stages.h"
#include "util/zarn_assert.h"

// Evaluates log10 as a reference value through MPFR and sets up the port and subnormal checks for
// decomposing a log10 unit. Function and decompose are independent paths: the first works on
// numbers, the second fills an FPCoreFrame and lets it do the work with this object's widths.
DMFloatLog10::DMFloatLog10(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatLog10::DMFloatLog10(const DMFloatLog10& other) = default;
DMFloatLog10& DMFloatLog10::operator=(const DMFloatLog10& other) = default;
DMFloatLog10::~DMFloatLog10() = default;

int DMFloatLog10::getClassId() { return m_classId.getId(); }
int DMFloatLog10::getTypeId() const { return getClassId(); }

// Correctly rounded at the first precision; subnormalised when asked.
void DMFloatLog10::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                            std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  // The lambda reads in[0] unchecked, so the caller must supply an operand. It returns MPFR's
  // ternary value, which tells on which side of the exact result the rounding fell.
  nomora::appendModelResult(out, precisions, roundings, subnormalize,
                            [&](mpfr_ptr r, mpfr_rnd_t rounding) { return mpfr_log10(r, in[0].fp, rounding); });
}

bool DMFloatLog10::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame =
      nomora::explogFrame("DMFloatLog10", "DMFloatLog10: supported input formats are IEEE and FPLib", "log10R_uid%d");
  // Subnormals with a non-IEEE port x make this condition false; without subnormals it holds for
  // either format.
  nomora::subnormalsFromModel(
      frame, "!subnormals || (portX.isIEEE() && subnormals)",
      "Floating-point base 10 logarithm requires IEEE-754 formats on ports in order to support subnormal handling.");
  nomora::subnormalAndFPLibOptions(frame);
  return frame.decompose(unit, *this, m_wE, m_wF);
}

void DMFloatLog10::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                   vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatLog10");
}
