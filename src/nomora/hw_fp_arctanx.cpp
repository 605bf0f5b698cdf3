// The atan(x) core. Input x and the enable; one output.

#include "nomora/hw_fp_arctanx.h"

// Keeps the type identity and the caller's format widths for an atan(x) core; neither width is
// read by the model, the decomposition or the kernel, which each call nomora::raiseCoreNotBuilt
// instead.
DMFloatArcTanX::DMFloatArcTanX(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatArcTanX::DMFloatArcTanX(const DMFloatArcTanX& other) = default;
DMFloatArcTanX& DMFloatArcTanX::operator=(const DMFloatArcTanX& other) = default;
DMFloatArcTanX::~DMFloatArcTanX() = default;

int DMFloatArcTanX::getClassId() { return m_classId.getId(); }
int DMFloatArcTanX::getTypeId() const { return getClassId(); }

void DMFloatArcTanX::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                              std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatArcTanX");
}

// With no return statement in the body, control must not come back from raiseCoreNotBuilt, which
// also gets the unit here.
bool DMFloatArcTanX::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatArcTanX", unit); }

void DMFloatArcTanX::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                     vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatArcTanX");
}
