// The asin(x) / pi core. Input x and the enable; one output.

#include "nomora/hw_fp_arcsinpi.h"

// Carries the widths and the type identity of an asin(x) / pi core; a request for a value, a unit
// decomposition or a kernel is answered by nomora::raiseCoreNotBuilt, and the output vectors are
// left as they came in.
DMFloatArcSinPi::DMFloatArcSinPi(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatArcSinPi::DMFloatArcSinPi(const DMFloatArcSinPi& other) = default;
DMFloatArcSinPi& DMFloatArcSinPi::operator=(const DMFloatArcSinPi& other) = default;
DMFloatArcSinPi::~DMFloatArcSinPi() = default;

int DMFloatArcSinPi::getClassId() { return m_classId.getId(); }
int DMFloatArcSinPi::getTypeId() const { return getClassId(); }

void DMFloatArcSinPi::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                               std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatArcSinPi");
}

// The body has no return statement, so a caller gets a bool only if raiseCoreNotBuilt does not
// come back here.
bool DMFloatArcSinPi::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatArcSinPi", unit); }

// The signals, enable and options are unnamed because nothing here reads them.
void DMFloatArcSinPi::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                      vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatArcSinPi");
}
