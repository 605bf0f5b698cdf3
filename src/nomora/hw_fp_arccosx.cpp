// The acos(x) core. Input x and the enable; one output.

#include "nomora/hw_fp_arccosx.h"

// Holds the type identity and the two format widths for an acos(x) core, taken from the caller
// without a range check; evaluation and both decomposition entry points end in
// nomora::raiseCoreNotBuilt under the class name.
DMFloatArcCosX::DMFloatArcCosX(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatArcCosX::DMFloatArcCosX(const DMFloatArcCosX& other) = default;
DMFloatArcCosX& DMFloatArcCosX::operator=(const DMFloatArcCosX& other) = default;
DMFloatArcCosX::~DMFloatArcCosX() = default;

int DMFloatArcCosX::getClassId() { return m_classId.getId(); }
int DMFloatArcCosX::getTypeId() const { return getClassId(); }

void DMFloatArcCosX::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                              std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatArcCosX");
}

// Only this entry point has a unit to hand over; with no return statement it relies on the call
// not returning.
bool DMFloatArcCosX::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatArcCosX", unit); }

void DMFloatArcCosX::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                     vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatArcCosX");
}
