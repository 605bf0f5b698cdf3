// The cube root core. Input x and the enable; one output.

#include "nomora/hw_fp_cbrt.h"

#include "mqx_common/netlist.h"
#include "nomora/fp_explog_stages.h"
#include "util/zarn_assert.h"

// Models the cube root with MPFR and decomposes a unit through a frame shared with the exponential
// and logarithm cores; the widths held here go into that frame, while a direct kernel request goes
// to nomora::raiseCoreNotBuilt.
DMFloatCbrt::DMFloatCbrt(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatCbrt::DMFloatCbrt(const DMFloatCbrt& other) = default;
DMFloatCbrt& DMFloatCbrt::operator=(const DMFloatCbrt& other) = default;
DMFloatCbrt::~DMFloatCbrt() = default;

int DMFloatCbrt::getClassId() { return m_classId.getId(); }
int DMFloatCbrt::getTypeId() const { return getClassId(); }

// Correctly rounded at the first precision; never subnormalised (the
// model ignores subnormalize).
void DMFloatCbrt::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                           std::vector<mpfr_rnd_t> roundings, bool) {
  // A cube root divides the exponent by three, so it stays in the normal range: the smallest
  // single precision subnormal, 2^-149, gives about 2^-49.7. Negative inputs keep their sign, -8
  // giving -2.
  nomora::appendModelResult(out, precisions, roundings, false,
                            [&](mpfr_ptr r, mpfr_rnd_t rounding) { return mpfr_cbrt(r, in[0].fp, rounding); });
}

bool DMFloatCbrt::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame =
      nomora::explogFrame("DMFloatCbrt", "DMFloatCbrt: input format unsupported", "cbrtR_uid%d");
  // The result takes both its bit selection and its format from operand port 0, so it has the
  // format of x; both must be set before the frame runs.
  frame.outputs[0].select = nomora::FrameLayout::ofOperandPort(0);
  frame.outputs[0].format = nomora::FrameLayout::ofOperandPort(0);
  return frame.decompose(unit, *this, m_wE, m_wF);
}

void DMFloatCbrt::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                  vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatCbrt");
}
