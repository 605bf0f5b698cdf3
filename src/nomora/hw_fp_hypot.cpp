// The hypotenuse core: sqrt(x^2 + y^2). Inputs x, y and the enable; one
// output.

#include "nomora/hw_fp_hypot.h"

// Keeps the two widths as given, without a range check, and answers identity queries from
// m_classId, while evaluation and both decomposition entry points go straight to
// nomora::raiseCoreNotBuilt with the class name.
DMFloatHypot::DMFloatHypot(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatHypot::DMFloatHypot(const DMFloatHypot& other) = default;
DMFloatHypot& DMFloatHypot::operator=(const DMFloatHypot& other) = default;
DMFloatHypot::~DMFloatHypot() = default;

int DMFloatHypot::getClassId() { return m_classId.getId(); }
int DMFloatHypot::getTypeId() const { return getClassId(); }

// The parameters are unnamed because none is read, so out gains no entry here.
void DMFloatHypot::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                            std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatHypot");
}

// There is no return statement, so this relies on raiseCoreNotBuilt never returning normally.
bool DMFloatHypot::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatHypot", unit); }

void DMFloatHypot::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                   vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatHypot");
}
