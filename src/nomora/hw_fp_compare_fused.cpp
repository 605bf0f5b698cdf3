// The fused comparison core. Inputs x, y, the select of the relation (0 <,
// 1 <=, 2 =, 3 >=, 4 >, 5 !=) and the enable; a one-bit output.

#include "nomora/hw_fp_compare_fused.h"

DMFloatCompareFused::DMFloatCompareFused(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatCompareFused::DMFloatCompareFused(const DMFloatCompareFused& other) = default;
DMFloatCompareFused& DMFloatCompareFused::operator=(const DMFloatCompareFused& other) = default;
DMFloatCompareFused::~DMFloatCompareFused() = default;

int DMFloatCompareFused::getClassId() { return m_classId.getId(); }
int DMFloatCompareFused::getTypeId() const { return getClassId(); }

void DMFloatCompareFused::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                                   std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatCompareFused");
}

bool DMFloatCompareFused::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatCompareFused", unit); }

void DMFloatCompareFused::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                          vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatCompareFused");
}
