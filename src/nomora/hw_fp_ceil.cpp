// The ceiling core: the smallest integral value not below x.
// Input x and the enable; one output.

#include "nomora/hw_fp_ceil.h"

// Keeps the type identity and format widths of a ceiling core; the widths arrive signed and are
// stored unsigned, so a negative one would wrap to a huge value, and the model, decomposition and
// kernel all go to nomora::raiseCoreNotBuilt.
DMFloatCeil::DMFloatCeil(int wE, int wF) : m_wE(static_cast<std::uint32_t>(wE)), m_wF(static_cast<std::uint32_t>(wF)) {}

DMFloatCeil::DMFloatCeil(const DMFloatCeil& other) = default;
DMFloatCeil& DMFloatCeil::operator=(const DMFloatCeil& other) = default;
DMFloatCeil::~DMFloatCeil() = default;

int DMFloatCeil::getClassId() { return m_classId.getId(); }
int DMFloatCeil::getTypeId() const { return getClassId(); }

void DMFloatCeil::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                           std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatCeil");
}

// The bool result relies on raiseCoreNotBuilt not returning, since no return statement follows.
bool DMFloatCeil::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatCeil", unit); }

void DMFloatCeil::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                  vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatCeil");
}
