// The ln(1 + x) core. Input x and the enable; one output.

#include "nomora/hw_fp_loge1px.h"

DMFloatLoge1px::DMFloatLoge1px(unsigned wE, unsigned wF, SubnormalSupport subnormalSupport)
    : m_wE(wE), m_wF(wF), m_subnormalSupport(subnormalSupport) {}

DMFloatLoge1px::DMFloatLoge1px(const DMFloatLoge1px& other) = default;
DMFloatLoge1px& DMFloatLoge1px::operator=(const DMFloatLoge1px& other) = default;
DMFloatLoge1px::~DMFloatLoge1px() = default;

int DMFloatLoge1px::getClassId() { return m_classId.getId(); }
int DMFloatLoge1px::getTypeId() const { return getClassId(); }

void DMFloatLoge1px::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                              std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatLoge1px");
}

bool DMFloatLoge1px::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatLoge1px", unit); }

void DMFloatLoge1px::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                     vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatLoge1px");
}
