// The cot(pi x) core. Input x and the enable; one output.

#include "nomora/hw_fp_cotpix.h"

// Carries the widths and the type id of the cot(pi x) core; each of Function, decompose and
// decomposeKernel consists of one call to raiseCoreNotBuilt, made without looking at operands,
// precisions or options.
DMFloatCotPiX::DMFloatCotPiX(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatCotPiX::DMFloatCotPiX(const DMFloatCotPiX& other) = default;
DMFloatCotPiX& DMFloatCotPiX::operator=(const DMFloatCotPiX& other) = default;
DMFloatCotPiX::~DMFloatCotPiX() = default;

int DMFloatCotPiX::getClassId() { return m_classId.getId(); }
int DMFloatCotPiX::getTypeId() const { return getClassId(); }

void DMFloatCotPiX::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                             std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatCotPiX");
}

// The method ends without a return statement, which is valid just as long as the call does not
// return.
bool DMFloatCotPiX::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatCotPiX", unit); }

void DMFloatCotPiX::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                    vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatCotPiX");
}
