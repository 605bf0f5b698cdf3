// The ln(1 + x) core. Input x and the enable; one output.

#include "nomora/hw_fp_loge1px.h"

#include "mqx_common/netlist.h"
#include "nomora/fp_explog_stages.h"
#include "util/zarn_assert.h"

// Provides the reference value of ln(1 + x) and the frame setup for decomposing such a unit. The
// subnormal policy given at construction takes effect in decompose, where it is combined with the
// unit; Function follows its own subnormalize argument instead.
DMFloatLoge1px::DMFloatLoge1px(unsigned wE, unsigned wF, SubnormalSupport subnormalSupport)
    : m_wE(wE), m_wF(wF), m_subnormalSupport(subnormalSupport) {}

DMFloatLoge1px::DMFloatLoge1px(const DMFloatLoge1px& other) = default;
DMFloatLoge1px& DMFloatLoge1px::operator=(const DMFloatLoge1px& other) = default;
DMFloatLoge1px::~DMFloatLoge1px() = default;

int DMFloatLoge1px::getClassId() { return m_classId.getId(); }
int DMFloatLoge1px::getTypeId() const { return getClassId(); }

// Correctly rounded at the first precision; subnormalised when asked.
void DMFloatLoge1px::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                              std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  // mpfr_log1p avoids rounding 1 + x first: at 24 bits, 1 + 2^-30 rounds to 1 and its logarithm
  // would be 0, not about 2^-30.
  nomora::appendModelResult(out, precisions, roundings, subnormalize,
                            [&](mpfr_ptr r, mpfr_rnd_t rounding) { return mpfr_log1p(r, in[0].fp, rounding); });
}

bool DMFloatLoge1px::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame = nomora::explogFrame(
      "DMFloatLoge1px", "DMFloatLoge1px: supported input formats are IEEE and FPLib", "ln1pxR_uid%d");
  // The handling is derived from the unit and the stored policy before the frame runs, as
  // decompose on the frame uses these settings.
  nomora::subnormalAndFPLibOptions(frame, nomora::subnormalsOfSupport(unit, m_subnormalSupport, false));
  return frame.decompose(unit, *this, m_wE, m_wF);
}

void DMFloatLoge1px::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                     vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatLoge1px");
}
