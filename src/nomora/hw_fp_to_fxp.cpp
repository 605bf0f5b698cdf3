// The floating-to-fixed conversion core: an IEEE number of wE exponent and
// wF fraction bits to a fixed-point number of w bits with wf fraction bits.
// Inputs x, the rounding choice when the rounding selection is -1, and the
// enable; one output.

#include "nomora/hw_fp_to_fxp.h"

DMFPToFxP::DMFPToFxP(unsigned wE, unsigned wF, int w, int wf, int isSigned, int rounding)
    : m_w(w), m_wf(wf), m_signed(isSigned != 0), m_wE(wE), m_wF(wF), m_rounding(rounding) {}

DMFPToFxP::DMFPToFxP(const DMFPToFxP& other) = default;
DMFPToFxP& DMFPToFxP::operator=(const DMFPToFxP& other) = default;
DMFPToFxP::~DMFPToFxP() = default;

int DMFPToFxP::getClassId() { return m_classId.getId(); }
int DMFPToFxP::getTypeId() const { return getClassId(); }

int DMFPToFxP::countInputs() const { return m_rounding == -1 ? 3 : 2; }
int DMFPToFxP::countOutputs() const { return 1; }

void DMFPToFxP::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>, std::vector<mpfr_rnd_t>,
                         bool) {
  nomora::raiseCoreNotBuilt("DMFPToFxP");
}

bool DMFPToFxP::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFPToFxP", unit); }

void DMFPToFxP::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFPToFxP");
}
