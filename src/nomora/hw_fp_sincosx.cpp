// The sine and cosine of x core. Input x and the enable; sin(x) and cos(x).

#include "nomora/hw_fp_sincosx.h"

// Holds the exponent width, fraction width and subnormal choice of the core and reports its class
// id. Function, decompose and decomposeKernel take no path of their own: they go straight to
// raiseCoreNotBuilt with the class name.
DMFloatSinCosX::DMFloatSinCosX(unsigned wE, unsigned wF, SubnormalSupport subnormalSupport)
    : m_wE(wE), m_wF(wF), m_subnormalSupport(subnormalSupport) {}

DMFloatSinCosX::DMFloatSinCosX(const DMFloatSinCosX& other) = default;
DMFloatSinCosX& DMFloatSinCosX::operator=(const DMFloatSinCosX& other) = default;
DMFloatSinCosX::~DMFloatSinCosX() = default;

int DMFloatSinCosX::getClassId() { return m_classId.getId(); }
int DMFloatSinCosX::getTypeId() const { return getClassId(); }

void DMFloatSinCosX::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                              std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatSinCosX");
}

// There is no return statement, so the bool result relies on raiseCoreNotBuilt not coming back.
bool DMFloatSinCosX::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatSinCosX", unit); }

void DMFloatSinCosX::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                     vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatSinCosX");
}
