// The ilogb core: the unbiased exponent of x. Input x and the enable; one
// output.

#include "nomora/hw_fp_ilogb.h"

// Supplies an identity and stored widths for the core, but hands each evaluation or decomposition
// call to nomora::raiseCoreNotBuilt before looking at an operand.
DMFloatILogB::DMFloatILogB(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatILogB::DMFloatILogB(const DMFloatILogB& other) = default;
DMFloatILogB& DMFloatILogB::operator=(const DMFloatILogB& other) = default;
DMFloatILogB::~DMFloatILogB() = default;

int DMFloatILogB::getClassId() { return m_classId.getId(); }
int DMFloatILogB::getTypeId() const { return getClassId(); }

void DMFloatILogB::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                            std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatILogB");
}

// Control must not come back from raiseCoreNotBuilt: a bool function that runs off its end has
// undefined behavior.
bool DMFloatILogB::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatILogB", unit); }

// Neither the output list nor the options are touched, so no signal is added to the caller's list
// here.
void DMFloatILogB::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                   vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatILogB");
}
