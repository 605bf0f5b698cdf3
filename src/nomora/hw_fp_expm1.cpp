// The e^x - 1 core. Input x and the enable; one output.

#include "nomora/hw_fp_expm1.h"

DMFloatExpEM1::DMFloatExpEM1(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatExpEM1::DMFloatExpEM1(const DMFloatExpEM1& other) = default;
DMFloatExpEM1& DMFloatExpEM1::operator=(const DMFloatExpEM1& other) = default;
DMFloatExpEM1::~DMFloatExpEM1() = default;

int DMFloatExpEM1::getClassId() { return m_classId.getId(); }
int DMFloatExpEM1::getTypeId() const { return getClassId(); }

void DMFloatExpEM1::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                             std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatExpEM1");
}

bool DMFloatExpEM1::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatExpEM1", unit); }

void DMFloatExpEM1::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                    vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatExpEM1");
}
