// The scaling core: x 2^n for an integer n. Inputs x, n and the enable; one
// output.

#include "nomora/hw_fp_ldexp.h"

// Stores the format widths, a flag and the width setting wI, and answers a request for a model
// value, a decomposition or a kernel by calling nomora::raiseCoreNotBuilt. The format widths
// arrive signed and are cast, so a negative one wraps (-1 becomes 4294967295), while flag and wI
// stay as given.
DMFloatLdExp::DMFloatLdExp(int wE, int wF, int flag, int wI)
    : m_wE(static_cast<std::uint32_t>(wE)), m_wF(static_cast<std::uint32_t>(wF)), m_flag(flag), m_wI(wI) {}

DMFloatLdExp::DMFloatLdExp(const DMFloatLdExp& other) = default;
DMFloatLdExp& DMFloatLdExp::operator=(const DMFloatLdExp& other) = default;
DMFloatLdExp::~DMFloatLdExp() = default;

int DMFloatLdExp::getClassId() { return m_classId.getId(); }
// A const method can call getClassId because that one is static.
int DMFloatLdExp::getTypeId() const { return getClassId(); }

void DMFloatLdExp::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                            std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatLdExp");
}

bool DMFloatLdExp::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatLdExp", unit); }

void DMFloatLdExp::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                   vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatLdExp");
}
