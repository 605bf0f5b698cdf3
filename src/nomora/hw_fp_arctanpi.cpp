// The atan(x) / pi core. Input x and the enable; one output.

#include "nomora/hw_fp_arctanpi.h"

// Keeps the type identity and the caller's format widths for an atan(x) / pi core; the model, the
// unit decomposition and the kernel each hand control to nomora::raiseCoreNotBuilt and append
// nothing to their output vectors.
DMFloatArcTanPi::DMFloatArcTanPi(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatArcTanPi::DMFloatArcTanPi(const DMFloatArcTanPi& other) = default;
DMFloatArcTanPi& DMFloatArcTanPi::operator=(const DMFloatArcTanPi& other) = default;
DMFloatArcTanPi::~DMFloatArcTanPi() = default;

int DMFloatArcTanPi::getClassId() { return m_classId.getId(); }
int DMFloatArcTanPi::getTypeId() const { return getClassId(); }

void DMFloatArcTanPi::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                               std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatArcTanPi");
}

// The unit is handed over with the class name; the bool result relies on the call not returning,
// as no return statement follows.
bool DMFloatArcTanPi::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatArcTanPi", unit); }

void DMFloatArcTanPi::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                      vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatArcTanPi");
}
