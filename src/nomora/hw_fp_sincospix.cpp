// The sine and cosine of pi x core. Input x and the enable; sin(pi x) and
// cos(pi x).

#include "nomora/hw_fp_sincospix.h"

// Stores the operand's two widths and passes requests for values, decomposition or kernel signals
// to nomora::raiseCoreNotBuilt; the output vectors of Function and decomposeKernel are unnamed and
// are not filled here.
DMFloatSinCosPiX::DMFloatSinCosPiX(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatSinCosPiX::DMFloatSinCosPiX(const DMFloatSinCosPiX& other) = default;
DMFloatSinCosPiX& DMFloatSinCosPiX::operator=(const DMFloatSinCosPiX& other) = default;
DMFloatSinCosPiX::~DMFloatSinCosPiX() = default;

int DMFloatSinCosPiX::getClassId() { return m_classId.getId(); }
int DMFloatSinCosPiX::getTypeId() const { return getClassId(); }

void DMFloatSinCosPiX::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                                std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatSinCosPiX");
}

// Of the three calls this one alone hands over the unit, and it must not return, since no bool
// follows.
bool DMFloatSinCosPiX::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatSinCosPiX", unit); }

void DMFloatSinCosPiX::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                       vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatSinCosPiX");
}
