// The powr core: x^y with the special cases of powr. Inputs x, y and the
// enable; one output.

#include "nomora/hw_fp_powr.h"

DMFloatPowr::DMFloatPowr(unsigned wE, unsigned wF, SubnormalSupport subnormalSupport)
    : m_wE(wE), m_wF(wF), m_subnormalSupport(subnormalSupport) {}

DMFloatPowr::DMFloatPowr(const DMFloatPowr& other) = default;
DMFloatPowr& DMFloatPowr::operator=(const DMFloatPowr& other) = default;
DMFloatPowr::~DMFloatPowr() = default;

int DMFloatPowr::getClassId() { return m_classId.getId(); }
int DMFloatPowr::getTypeId() const { return getClassId(); }

void DMFloatPowr::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                           std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatPowr");
}

bool DMFloatPowr::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatPowr", unit); }

void DMFloatPowr::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                  vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatPowr");
}
