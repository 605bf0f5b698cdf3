// The floating-point remainder core: x - trunc(x / y) y. Inputs x, y and the
// enable; one output.

#include "nomora/hw_fp_mod.h"

// Records the format, by default 8 exponent and 23 fraction bits, and directs model, decompose and
// kernel calls to nomora::raiseCoreNotBuilt. The int widths are cast to unsigned, so a negative
// one wraps.
DMFloatMod::DMFloatMod(int wE, int wF) : m_wE(static_cast<std::uint32_t>(wE)), m_wF(static_cast<std::uint32_t>(wF)) {}

// Declaring the copy members suppresses the implicit moves, so std::move on a core copies it.
DMFloatMod::DMFloatMod(const DMFloatMod& other) = default;
DMFloatMod& DMFloatMod::operator=(const DMFloatMod& other) = default;
DMFloatMod::~DMFloatMod() = default;

int DMFloatMod::getClassId() { return m_classId.getId(); }
int DMFloatMod::getTypeId() const { return getClassId(); }

void DMFloatMod::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>, std::vector<mpfr_rnd_t>,
                          bool) {
  nomora::raiseCoreNotBuilt("DMFloatMod");
}

bool DMFloatMod::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatMod", unit); }

void DMFloatMod::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                 vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatMod");
}
