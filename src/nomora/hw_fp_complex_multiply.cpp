// The complex multiplication core: (a + ib)(c + id). Inputs a, b, c, d and the
// enable; the real and the imaginary part.

#include "nomora/hw_fp_complex_multiply.h"

// Holds the exponent and fraction widths and the type id of the complex multiplier, while
// Function, decompose and decomposeKernel each hand over to raiseCoreNotBuilt with the class name.
// Their parameters are unnamed except unit, so no output list is touched before that call.
DMFloatComplexMultiply::DMFloatComplexMultiply(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatComplexMultiply::DMFloatComplexMultiply(const DMFloatComplexMultiply& other) = default;
DMFloatComplexMultiply& DMFloatComplexMultiply::operator=(const DMFloatComplexMultiply& other) = default;
DMFloatComplexMultiply::~DMFloatComplexMultiply() = default;

int DMFloatComplexMultiply::getClassId() { return m_classId.getId(); }
int DMFloatComplexMultiply::getTypeId() const { return getClassId(); }

// The enable counts as an input: four operands and the enable give 5.
int DMFloatComplexMultiply::countInputs() const { return 5; }
int DMFloatComplexMultiply::countOutputs() const { return 2; }

void DMFloatComplexMultiply::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                                      std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatComplexMultiply");
}

// No return follows the call, so this bool method relies on raiseCoreNotBuilt not coming back.
bool DMFloatComplexMultiply::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatComplexMultiply", unit); }

void DMFloatComplexMultiply::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                             vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatComplexMultiply");
}
