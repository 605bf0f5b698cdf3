// The rint core: the nearest integral value, ties to even.
// Input x and the enable; one output.

#include "nomora/hw_fp_rint.h"

// Casts the int widths to unsigned storage, where a negative value would wrap to a huge one, and
// routes the model, decompose and kernel entry points to nomora::raiseCoreNotBuilt.
DMFloatRint::DMFloatRint(int wE, int wF) : m_wE(static_cast<std::uint32_t>(wE)), m_wF(static_cast<std::uint32_t>(wF)) {}

DMFloatRint::DMFloatRint(const DMFloatRint& other) = default;
DMFloatRint& DMFloatRint::operator=(const DMFloatRint& other) = default;
DMFloatRint::~DMFloatRint() = default;

int DMFloatRint::getClassId() { return m_classId.getId(); }
int DMFloatRint::getTypeId() const { return getClassId(); }

void DMFloatRint::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                           std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatRint");
}

// Passes unit as well as the name, and depends on the call not returning because no value follows
// it.
bool DMFloatRint::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatRint", unit); }

void DMFloatRint::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                  vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatRint");
}
