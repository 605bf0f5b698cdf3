// The sin(pi x) core. Input x and the enable; one output.

#include "nomora/hw_fp_sinpix.h"

// Keeps the two format widths and the class id of the core. Evaluation and both decomposition
// entry points end in raiseCoreNotBuilt, which receives the class name.
DMFloatSinPiX::DMFloatSinPiX(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatSinPiX::DMFloatSinPiX(const DMFloatSinPiX& other) = default;
DMFloatSinPiX& DMFloatSinPiX::operator=(const DMFloatSinPiX& other) = default;
DMFloatSinPiX::~DMFloatSinPiX() = default;

int DMFloatSinPiX::getClassId() { return m_classId.getId(); }
// Delegates to the static id, so a query through a base pointer and one through the class give the
// same number.
int DMFloatSinPiX::getTypeId() const { return getClassId(); }

void DMFloatSinPiX::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                             std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatSinPiX");
}

bool DMFloatSinPiX::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatSinPiX", unit); }

void DMFloatSinPiX::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                    vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatSinPiX");
}
