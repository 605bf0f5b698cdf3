// The two-argument arctangent core: atan2(y, x). Inputs y, x and the enable;
// one output.

#include "nomora/hw_fp_arctan2.h"

// Keeps the type identity, the two format widths and the subnormal setting of an atan2(y, x) core;
// the setting is stored and copied but not consulted by the methods here, which all but the
// identity ones go to nomora::raiseCoreNotBuilt.
DMFloatArcTan2::DMFloatArcTan2(unsigned wE, unsigned wF, SubnormalSupport subnormalSupport)
    : m_wE(wE), m_wF(wF), m_subnormalSupport(subnormalSupport) {}

DMFloatArcTan2::DMFloatArcTan2(const DMFloatArcTan2& other) = default;
DMFloatArcTan2& DMFloatArcTan2::operator=(const DMFloatArcTan2& other) = default;
DMFloatArcTan2::~DMFloatArcTan2() = default;

int DMFloatArcTan2::getClassId() { return m_classId.getId(); }
int DMFloatArcTan2::getTypeId() const { return getClassId(); }

void DMFloatArcTan2::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                              std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatArcTan2");
}

// No return statement follows the call, so the bool result relies on raiseCoreNotBuilt not
// returning.
bool DMFloatArcTan2::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatArcTan2", unit); }

void DMFloatArcTan2::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                     vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatArcTan2");
}
