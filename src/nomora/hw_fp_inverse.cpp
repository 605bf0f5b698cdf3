// The floating-point inverse core: 1 / x. Input x and the enable; one output.

#include "nomora/hw_fp_inverse.h"

// Records the widths, the rounding choice and the subnormal mode unchecked, yet none of them
// alters the outcome below, since evaluation and decomposition call nomora::raiseCoreNotBuilt
// unconditionally.
DMFloatInverse::DMFloatInverse(unsigned wE, unsigned wF, bool correctRounding, SubnormalSupport subnormalSupport)
    : m_wE(wE), m_wF(wF), m_correctRounding(correctRounding), m_subnormalSupport(subnormalSupport) {}

DMFloatInverse::DMFloatInverse(const DMFloatInverse& other) = default;
DMFloatInverse& DMFloatInverse::operator=(const DMFloatInverse& other) = default;
DMFloatInverse::~DMFloatInverse() = default;

int DMFloatInverse::getClassId() { return m_classId.getId(); }
// The id does not depend on the settings, so two objects that differ only in correctRounding
// report the same one.
int DMFloatInverse::getTypeId() const { return getClassId(); }

void DMFloatInverse::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                              std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatInverse");
}

// The caller gets no true or false from this body; it depends on the helper leaving by another way
// than a normal return.
bool DMFloatInverse::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatInverse", unit); }

void DMFloatInverse::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                     vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatInverse");
}
