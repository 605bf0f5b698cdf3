// The 2^x core. Input x and the enable; one output.

#include "nomora/hw_fp_exp2.h"

DMFloatExp2::DMFloatExp2(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatExp2::DMFloatExp2(const DMFloatExp2& other) = default;
DMFloatExp2& DMFloatExp2::operator=(const DMFloatExp2& other) = default;
DMFloatExp2::~DMFloatExp2() = default;

int DMFloatExp2::getClassId() { return m_classId.getId(); }
int DMFloatExp2::getTypeId() const { return getClassId(); }

void DMFloatExp2::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                           std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatExp2");
}

bool DMFloatExp2::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatExp2", unit); }

void DMFloatExp2::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                  vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatExp2");
}
