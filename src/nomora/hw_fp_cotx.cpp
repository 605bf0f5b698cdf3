// The cot(x) core. Input x and the enable; one output.

#include "nomora/hw_fp_cotx.h"

// Stores the number format of the cot(x) core and answers type queries through m_classId; the
// model, the decomposition and the kernel each report the class name through raiseCoreNotBuilt
// instead of producing a result.
DMFloatCotX::DMFloatCotX(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatCotX::DMFloatCotX(const DMFloatCotX& other) = default;
DMFloatCotX& DMFloatCotX::operator=(const DMFloatCotX& other) = default;
DMFloatCotX::~DMFloatCotX() = default;

int DMFloatCotX::getClassId() { return m_classId.getId(); }
int DMFloatCotX::getTypeId() const { return getClassId(); }

void DMFloatCotX::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                           std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatCotX");
}

// As a bool method with no return statement, this depends on the call not returning.
bool DMFloatCotX::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatCotX", unit); }

void DMFloatCotX::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                  vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatCotX");
}
