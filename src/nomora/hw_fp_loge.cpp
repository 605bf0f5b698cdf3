// The natural logarithm core: ln(x). Input x and the enable; one output.

#include "nomora/hw_fp_loge.h"

DMFloatLoge::DMFloatLoge(unsigned wE, unsigned wF, bool flag) : m_wE(wE), m_wF(wF), m_flag(flag) {}

DMFloatLoge::DMFloatLoge(const DMFloatLoge& other) = default;
DMFloatLoge& DMFloatLoge::operator=(const DMFloatLoge& other) = default;
DMFloatLoge::~DMFloatLoge() = default;

int DMFloatLoge::getClassId() { return m_classId.getId(); }
int DMFloatLoge::getTypeId() const { return getClassId(); }

void DMFloatLoge::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                           std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatLoge");
}

bool DMFloatLoge::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatLoge", unit); }

void DMFloatLoge::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                  vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatLoge");
}
