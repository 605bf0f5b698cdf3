// The cos(x) core. Input x and the enable; one output.

#include "nomora/hw_fp_cosx.h"

DMFloatCosX::DMFloatCosX(unsigned wE, unsigned wF, bool noRangeReduction, bool useMemoryBlocks)
    : m_wE(wE), m_wF(wF), m_noRangeReduction(noRangeReduction), m_useMemoryBlocks(useMemoryBlocks) {}

DMFloatCosX::DMFloatCosX(const DMFloatCosX& other) = default;
DMFloatCosX& DMFloatCosX::operator=(const DMFloatCosX& other) = default;
DMFloatCosX::~DMFloatCosX() = default;

int DMFloatCosX::getClassId() { return m_classId.getId(); }
int DMFloatCosX::getTypeId() const { return getClassId(); }

void DMFloatCosX::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                           std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatCosX");
}

bool DMFloatCosX::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatCosX", unit); }

void DMFloatCosX::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                  vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatCosX");
}
