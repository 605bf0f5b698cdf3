// The floating-point square root core. Input x and the enable; one output.

#include "nomora/hw_fp_sqrt.h"

// Records the format widths and the correct-rounding choice and answers class id queries. The
// numeric model and both decomposition entry points hand over to raiseCoreNotBuilt under the class
// name.
DMFloatSqrt::DMFloatSqrt(unsigned wE, unsigned wF, bool correctRounding)
    : m_wE(wE), m_wF(wF), m_correctRounding(correctRounding) {}

DMFloatSqrt::DMFloatSqrt(const DMFloatSqrt& other) = default;
DMFloatSqrt& DMFloatSqrt::operator=(const DMFloatSqrt& other) = default;
DMFloatSqrt::~DMFloatSqrt() = default;

int DMFloatSqrt::getClassId() { return m_classId.getId(); }
int DMFloatSqrt::getTypeId() const { return getClassId(); }

void DMFloatSqrt::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                           std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatSqrt");
}

// Passes the unit along with the name, unlike Function and decomposeKernel, which pass the name
// alone.
bool DMFloatSqrt::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatSqrt", unit); }

void DMFloatSqrt::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                  vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatSqrt");
}
