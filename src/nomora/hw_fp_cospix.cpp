// The cos(pi x) core. Input x and the enable; one output.

#include "nomora/hw_fp_cospix.h"

// Keeps the format widths and the type id of the cos(pi x) core; Function, decompose and
// decomposeKernel each go straight to raiseCoreNotBuilt, so none of them appends a result or a
// signal itself.
DMFloatCosPiX::DMFloatCosPiX(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatCosPiX::DMFloatCosPiX(const DMFloatCosPiX& other) = default;
DMFloatCosPiX& DMFloatCosPiX::operator=(const DMFloatCosPiX& other) = default;
DMFloatCosPiX::~DMFloatCosPiX() = default;

int DMFloatCosPiX::getClassId() { return m_classId.getId(); }
int DMFloatCosPiX::getTypeId() const { return getClassId(); }

void DMFloatCosPiX::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                             std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatCosPiX");
}

// unit goes along with the name. There is no return value here, so the call must not return.
bool DMFloatCosPiX::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatCosPiX", unit); }

void DMFloatCosPiX::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                    vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatCosPiX");
}
