// The fused add/subtract core. Inputs x, y and the enable; x + y and x - y.

#include "nomora/hw_fp_fused_addsub.h"

// Stores the widths and the faithful flag of the core that yields a sum and a difference together.
// Function, decompose and decomposeKernel each call raiseCoreNotBuilt, so neither of the two
// results is appended here and m_faithful is kept without being read by them.
DMFloatFusedAddSub::DMFloatFusedAddSub(unsigned wE, unsigned wF, bool faithful)
    : m_wE(wE), m_wF(wF), m_faithful(faithful) {}

DMFloatFusedAddSub::DMFloatFusedAddSub(const DMFloatFusedAddSub& other) = default;
DMFloatFusedAddSub& DMFloatFusedAddSub::operator=(const DMFloatFusedAddSub& other) = default;
DMFloatFusedAddSub::~DMFloatFusedAddSub() = default;

int DMFloatFusedAddSub::getClassId() { return m_classId.getId(); }
int DMFloatFusedAddSub::getTypeId() const { return getClassId(); }

void DMFloatFusedAddSub::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                                  std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatFusedAddSub");
}

// Relies on the call not returning, since the method has no return statement.
bool DMFloatFusedAddSub::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatFusedAddSub", unit); }

void DMFloatFusedAddSub::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                         vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatFusedAddSub");
}
