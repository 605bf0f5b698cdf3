// The cube root core. Input x and the enable; one output.

#include "nomora/hw_fp_cbrt.h"

DMFloatCbrt::DMFloatCbrt(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatCbrt::DMFloatCbrt(const DMFloatCbrt& other) = default;
DMFloatCbrt& DMFloatCbrt::operator=(const DMFloatCbrt& other) = default;
DMFloatCbrt::~DMFloatCbrt() = default;

int DMFloatCbrt::getClassId() { return m_classId.getId(); }
int DMFloatCbrt::getTypeId() const { return getClassId(); }

void DMFloatCbrt::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                           std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatCbrt");
}

bool DMFloatCbrt::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatCbrt", unit); }

void DMFloatCbrt::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                  vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatCbrt");
}
