// The 10^x core. Input x and the enable; one output.

#include "nomora/hw_fp_exp10.h"

DMFloatExp10::DMFloatExp10(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatExp10::DMFloatExp10(const DMFloatExp10& other) = default;
DMFloatExp10& DMFloatExp10::operator=(const DMFloatExp10& other) = default;
DMFloatExp10::~DMFloatExp10() = default;

int DMFloatExp10::getClassId() { return m_classId.getId(); }
int DMFloatExp10::getTypeId() const { return getClassId(); }

void DMFloatExp10::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                            std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatExp10");
}

bool DMFloatExp10::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatExp10", unit); }

void DMFloatExp10::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                   vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatExp10");
}
