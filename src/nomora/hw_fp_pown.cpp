// The pown core: x^n for a signed integer n. Inputs x, n and the enable; one
// output.

#include "nomora/hw_fp_pown.h"

DMFloatPown::DMFloatPown(unsigned wE, unsigned wF, SubnormalSupport subnormalSupport)
    : m_wE(wE), m_wF(wF), m_subnormalSupport(subnormalSupport) {}

DMFloatPown::DMFloatPown(const DMFloatPown& other) = default;
DMFloatPown& DMFloatPown::operator=(const DMFloatPown& other) = default;
DMFloatPown::~DMFloatPown() = default;

int DMFloatPown::getClassId() { return m_classId.getId(); }
int DMFloatPown::getTypeId() const { return getClassId(); }

void DMFloatPown::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                           std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatPown");
}

bool DMFloatPown::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatPown", unit); }

void DMFloatPown::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                  vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatPown");
}
