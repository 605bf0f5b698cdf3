// The fixed-to-floating conversion core: a fixed-point number to an IEEE
// number of wE exponent and wF fraction bits. Input x and the enable; one
// output.

#include "nomora/hw_fxp_to_fp.h"

DMFxPToFP::DMFxPToFP(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFxPToFP::DMFxPToFP(const DMFxPToFP& other) = default;
DMFxPToFP& DMFxPToFP::operator=(const DMFxPToFP& other) = default;
DMFxPToFP::~DMFxPToFP() = default;

int DMFxPToFP::getClassId() { return m_classId.getId(); }
int DMFxPToFP::getTypeId() const { return getClassId(); }

void DMFxPToFP::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>, std::vector<mpfr_rnd_t>,
                         bool) {
  nomora::raiseCoreNotBuilt("DMFxPToFP");
}

bool DMFxPToFP::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFxPToFP", unit); }

void DMFxPToFP::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFxPToFP");
}
