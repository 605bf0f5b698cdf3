// The fractional part core: x - trunc(x).
// Input x and the enable; one output.

#include "nomora/hw_fp_frac.h"

// Holds the format of the fractional part core, whose model, decomposition and kernel each go to
// raiseCoreNotBuilt. The int widths are cast to unsigned without a range check, so callers must
// pass non-negative values.
DMFloatFrac::DMFloatFrac(int wE, int wF) : m_wE(static_cast<std::uint32_t>(wE)), m_wF(static_cast<std::uint32_t>(wF)) {}

DMFloatFrac::DMFloatFrac(const DMFloatFrac& other) = default;
DMFloatFrac& DMFloatFrac::operator=(const DMFloatFrac& other) = default;
DMFloatFrac::~DMFloatFrac() = default;

int DMFloatFrac::getClassId() { return m_classId.getId(); }
int DMFloatFrac::getTypeId() const { return getClassId(); }

void DMFloatFrac::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                           std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatFrac");
}

// The call is the whole body of a bool method and therefore must not return.
bool DMFloatFrac::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatFrac", unit); }

void DMFloatFrac::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                  vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatFrac");
}
