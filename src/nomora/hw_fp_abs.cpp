// The absolute value core: x with its sign cleared. Input x and the enable;
// one output.

#include "nomora/hw_fp_abs.h"

// Keeps the identity and the format of an absolute value core, with exponent width 8 and fraction
// width 23 set here rather than by the caller; each of its three working entry points goes
// straight to nomora::raiseCoreNotBuilt.
DMFloatAbs::DMFloatAbs() : m_wE(8), m_wF(23) {}

DMFloatAbs::DMFloatAbs(const DMFloatAbs& other) = default;
DMFloatAbs& DMFloatAbs::operator=(const DMFloatAbs& other) = default;
DMFloatAbs::~DMFloatAbs() = default;

int DMFloatAbs::getClassId() { return m_classId.getId(); }
int DMFloatAbs::getTypeId() const { return getClassId(); }

void DMFloatAbs::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>, std::vector<mpfr_rnd_t>,
                          bool) {
  nomora::raiseCoreNotBuilt("DMFloatAbs");
}

// There is no return statement, so the bool result relies on raiseCoreNotBuilt not returning.
bool DMFloatAbs::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatAbs", unit); }

void DMFloatAbs::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                 vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatAbs");
}
