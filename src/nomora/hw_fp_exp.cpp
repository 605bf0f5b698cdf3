// The natural exponential core: e^x. Input x and the enable; one output.

#include "nomora/hw_fp_exp.h"

DMFloatExpE::DMFloatExpE(unsigned wE, unsigned wF, bool flag) : m_wE(wE), m_wF(wF), m_flag(flag) {}

DMFloatExpE::DMFloatExpE(const DMFloatExpE& other) = default;
DMFloatExpE& DMFloatExpE::operator=(const DMFloatExpE& other) = default;
DMFloatExpE::~DMFloatExpE() = default;

int DMFloatExpE::getClassId() { return m_classId.getId(); }
int DMFloatExpE::getTypeId() const { return getClassId(); }

void DMFloatExpE::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                           std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatExpE");
}

bool DMFloatExpE::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatExpE", unit); }

void DMFloatExpE::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                  vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatExpE");
}
