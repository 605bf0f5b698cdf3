// The inverse square root core: 1 / sqrt(x). Input x and the enable; one
// output.

#include "nomora/hw_fp_inverse_sqrt.h"

// Keeps the two format widths and gives the class one shared id. Function, decompose and
// decomposeKernel leave their arguments unread, apart from unit, and hand over to
// nomora::raiseCoreNotBuilt under the class name.
DMFloatInverseSqrt::DMFloatInverseSqrt(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatInverseSqrt::DMFloatInverseSqrt(const DMFloatInverseSqrt& other) = default;
DMFloatInverseSqrt& DMFloatInverseSqrt::operator=(const DMFloatInverseSqrt& other) = default;
DMFloatInverseSqrt::~DMFloatInverseSqrt() = default;

int DMFloatInverseSqrt::getClassId() { return m_classId.getId(); }
int DMFloatInverseSqrt::getTypeId() const { return getClassId(); }

void DMFloatInverseSqrt::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                                  std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatInverseSqrt");
}

// There is no return statement behind the bool, so this relies on raiseCoreNotBuilt not returning.
// Unlike the other two calls, it passes unit along.
bool DMFloatInverseSqrt::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatInverseSqrt", unit); }

void DMFloatInverseSqrt::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                         vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatInverseSqrt");
}
