// The sin(x) core. Input x and the enable; one output.

#include "nomora/hw_fp_sinx.h"

DMFloatSinX::DMFloatSinX(unsigned wE, unsigned wF, bool noRangeReduction, bool useMemoryBlocks)
    : m_wE(wE), m_wF(wF), m_noRangeReduction(noRangeReduction), m_useMemoryBlocks(useMemoryBlocks) {}

DMFloatSinX::DMFloatSinX(const DMFloatSinX& other) = default;
DMFloatSinX& DMFloatSinX::operator=(const DMFloatSinX& other) = default;
DMFloatSinX::~DMFloatSinX() = default;

int DMFloatSinX::getClassId() { return m_classId.getId(); }
int DMFloatSinX::getTypeId() const { return getClassId(); }

void DMFloatSinX::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                           std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatSinX");
}

bool DMFloatSinX::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatSinX", unit); }

void DMFloatSinX::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                  vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatSinX");
}
