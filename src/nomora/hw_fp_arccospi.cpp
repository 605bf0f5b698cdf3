// The acos(x) / pi core. Input x and the enable; one output.

#include "nomora/hw_fp_arccospi.h"

// Holds the type identity and the caller's exponent and fraction widths for an acos(x) / pi core;
// the model, the decomposition and the kernel ignore their numeric arguments and signals and go
// straight to nomora::raiseCoreNotBuilt.
DMFloatArcCosPi::DMFloatArcCosPi(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatArcCosPi::DMFloatArcCosPi(const DMFloatArcCosPi& other) = default;
DMFloatArcCosPi& DMFloatArcCosPi::operator=(const DMFloatArcCosPi& other) = default;
DMFloatArcCosPi::~DMFloatArcCosPi() = default;

int DMFloatArcCosPi::getClassId() { return m_classId.getId(); }
int DMFloatArcCosPi::getTypeId() const { return getClassId(); }

void DMFloatArcCosPi::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                               std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatArcCosPi");
}

// The unit is passed on beside the name; without a return statement the bool result relies on that
// call not returning.
bool DMFloatArcCosPi::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatArcCosPi", unit); }

void DMFloatArcCosPi::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                      vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatArcCosPi");
}
