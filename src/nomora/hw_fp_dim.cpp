// The positive difference core: x - y when x > y, else +0. Inputs x, y and the
// enable; one output.

#include "nomora/hw_fp_dim.h"

DMFloatDim::DMFloatDim(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatDim::DMFloatDim(const DMFloatDim& other) = default;
DMFloatDim& DMFloatDim::operator=(const DMFloatDim& other) = default;
DMFloatDim::~DMFloatDim() = default;

int DMFloatDim::getClassId() { return m_classId.getId(); }
int DMFloatDim::getTypeId() const { return getClassId(); }

void DMFloatDim::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>, std::vector<mpfr_rnd_t>,
                          bool) {
  nomora::raiseCoreNotBuilt("DMFloatDim");
}

bool DMFloatDim::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatDim", unit); }

void DMFloatDim::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                 vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatDim");
}
