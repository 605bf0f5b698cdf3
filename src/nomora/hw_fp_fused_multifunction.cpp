// The floating-point fused multifunction unit: minimum, maximum, comparisons,
// selection and clamping chosen by an opcode. Inputs x, y, z, the select,
// the opcode and the enable; the floating-point result and a flag.

#include "nomora/hw_fp_fused_multifunction.h"

DMFloatFusedMultiFunction::DMFloatFusedMultiFunction(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatFusedMultiFunction::DMFloatFusedMultiFunction(const DMFloatFusedMultiFunction& other) = default;
DMFloatFusedMultiFunction& DMFloatFusedMultiFunction::operator=(const DMFloatFusedMultiFunction& other) = default;
DMFloatFusedMultiFunction::~DMFloatFusedMultiFunction() = default;

int DMFloatFusedMultiFunction::getClassId() { return m_classId.getId(); }
int DMFloatFusedMultiFunction::getTypeId() const { return getClassId(); }

void DMFloatFusedMultiFunction::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                                         std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatFusedMultiFunction");
}

bool DMFloatFusedMultiFunction::decompose(CMathFunc* unit) {
  nomora::raiseCoreNotBuilt("DMFloatFusedMultiFunction", unit);
}

void DMFloatFusedMultiFunction::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>,
                                                vorsk::Signal*, vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatFusedMultiFunction");
}
