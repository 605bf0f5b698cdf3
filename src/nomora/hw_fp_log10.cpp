// The base-10 logarithm core. Input x and the enable; one output.

#include "nomora/hw_fp_log10.h"

DMFloatLog10::DMFloatLog10(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatLog10::DMFloatLog10(const DMFloatLog10& other) = default;
DMFloatLog10& DMFloatLog10::operator=(const DMFloatLog10& other) = default;
DMFloatLog10::~DMFloatLog10() = default;

int DMFloatLog10::getClassId() { return m_classId.getId(); }
int DMFloatLog10::getTypeId() const { return getClassId(); }

void DMFloatLog10::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                            std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatLog10");
}

bool DMFloatLog10::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatLog10", unit); }

void DMFloatLog10::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                   vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatLog10");
}
