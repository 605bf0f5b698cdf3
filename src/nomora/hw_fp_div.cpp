// The floating-point divider core: x / y. Inputs x, y and the enable; one
// output.

#include "nomora/hw_fp_div.h"

// Records how a divider is configured and reports through raiseCoreNotBuilt when its model,
// decomposition or kernel is asked for. The constructor turns version into three flags of which
// exactly one is true: 1 sets m_algoPANR, 2 sets m_algoV2, and every other value, such as 0 or 7,
// sets m_algoFR.
DMFloatDiv::DMFloatDiv(unsigned wE, unsigned wF, bool correctRounding, int version, SubnormalSupport subnormalSupport)
    : m_wE(wE), m_wF(wF), m_correctRounding(correctRounding), m_algoFR(version != 1 && version != 2),
      m_algoPANR(version == 1), m_algoV2(version == 2), m_subnormalSupport(subnormalSupport) {}

DMFloatDiv::DMFloatDiv(const DMFloatDiv& other) = default;
DMFloatDiv& DMFloatDiv::operator=(const DMFloatDiv& other) = default;
DMFloatDiv::~DMFloatDiv() = default;

int DMFloatDiv::getClassId() { return m_classId.getId(); }
int DMFloatDiv::getTypeId() const { return getClassId(); }

void DMFloatDiv::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>, std::vector<mpfr_rnd_t>,
                          bool) {
  nomora::raiseCoreNotBuilt("DMFloatDiv");
}

// Control must not come back from this call, because no bool is returned after it.
bool DMFloatDiv::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatDiv", unit); }

void DMFloatDiv::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                 vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatDiv");
}
