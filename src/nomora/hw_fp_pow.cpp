// The pow core: x^y. Inputs x, y and the enable; one output.

#include "nomora/hw_fp_pow.h"

DMFloatPow::DMFloatPow(unsigned wE, unsigned wF, SubnormalSupport subnormalSupport)
    : m_wE(wE), m_wF(wF), m_subnormalSupport(subnormalSupport) {}

DMFloatPow::DMFloatPow(const DMFloatPow& other) = default;
DMFloatPow& DMFloatPow::operator=(const DMFloatPow& other) = default;
DMFloatPow::~DMFloatPow() = default;

int DMFloatPow::getClassId() { return m_classId.getId(); }
int DMFloatPow::getTypeId() const { return getClassId(); }

void DMFloatPow::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>, std::vector<mpfr_rnd_t>,
                          bool) {
  nomora::raiseCoreNotBuilt("DMFloatPow");
}

bool DMFloatPow::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatPow", unit); }

void DMFloatPow::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                 vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatPow");
}
