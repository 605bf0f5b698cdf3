// The floating-point comparison core: one relation of x and y (-2 <, -1 <=,
// 0 =, 1 >=, 2 >, 3 !=). Inputs x, y and the enable; a one-bit output.

#include "nomora/hw_fp_compare.h"

// Keeps the type identity, the operand format and the relation code of a comparison core; the code
// is stored as given, with no check that it lies in -2 to 3, and the model, decomposition and
// kernel all go to nomora::raiseCoreNotBuilt.
DMFloatCompare::DMFloatCompare(unsigned wE, unsigned wF, int cmpType) : m_wE(wE), m_wF(wF), m_cmpType(cmpType) {}

DMFloatCompare::DMFloatCompare(const DMFloatCompare& other) = default;
DMFloatCompare& DMFloatCompare::operator=(const DMFloatCompare& other) = default;
DMFloatCompare::~DMFloatCompare() = default;

int DMFloatCompare::getClassId() { return m_classId.getId(); }
int DMFloatCompare::getTypeId() const { return getClassId(); }

void DMFloatCompare::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                              std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatCompare");
}

// The unit accompanies the name; no return statement follows, so the bool result relies on the
// call not returning.
bool DMFloatCompare::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatCompare", unit); }

void DMFloatCompare::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                     vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatCompare");
}
