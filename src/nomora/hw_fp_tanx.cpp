// The tan(x) core. Input x and the enable; one output.

#include "nomora/hw_fp_tanx.h"

// Stores the widths and the subnormal choice, and identifies the core by its class id. Evaluating
// or decomposing it leads to raiseCoreNotBuilt, with the unit added in the case of decompose.
DMFloatTanX::DMFloatTanX(unsigned wE, unsigned wF, SubnormalSupport subnormalSupport)
    : m_wE(wE), m_wF(wF), m_subnormalSupport(subnormalSupport) {}

DMFloatTanX::DMFloatTanX(const DMFloatTanX& other) = default;
DMFloatTanX& DMFloatTanX::operator=(const DMFloatTanX& other) = default;
DMFloatTanX::~DMFloatTanX() = default;

int DMFloatTanX::getClassId() { return m_classId.getId(); }
int DMFloatTanX::getTypeId() const { return getClassId(); }

void DMFloatTanX::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                           std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatTanX");
}

bool DMFloatTanX::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatTanX", unit); }

// Neither os nor the options are touched, so no signal is appended here.
void DMFloatTanX::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                  vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatTanX");
}
