// The asin(x) core. Input x and the enable; one output.

#include "nomora/hw_fp_arcsinx.h"

// Carries the widths and the type identity of an asin(x) core; its model, decomposition and kernel
// do no arithmetic of their own and report through nomora::raiseCoreNotBuilt with the class name.
DMFloatArcSinX::DMFloatArcSinX(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatArcSinX::DMFloatArcSinX(const DMFloatArcSinX& other) = default;
DMFloatArcSinX& DMFloatArcSinX::operator=(const DMFloatArcSinX& other) = default;
DMFloatArcSinX::~DMFloatArcSinX() = default;

int DMFloatArcSinX::getClassId() { return m_classId.getId(); }
int DMFloatArcSinX::getTypeId() const { return getClassId(); }

void DMFloatArcSinX::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                              std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatArcSinX");
}

// The unit goes along with the name; as no return statement follows, the bool result depends on
// the call not returning.
bool DMFloatArcSinX::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatArcSinX", unit); }

void DMFloatArcSinX::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                     vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatArcSinX");
}
