// The trigonometric range reduction core: (x mod 2 pi) / 2 pi in [0, 1). Input
// x and the enable; one output.

#include "nomora/hw_fp_range_reduction.h"

// Keeps the exponent and fraction widths of the operand and identifies the class by a shared id; a
// call for the reference value, the decomposition or the kernel signals ends in
// nomora::raiseCoreNotBuilt.
DMFloatRangeReduction::DMFloatRangeReduction(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

// Copies take over the widths; the id belongs to the class and is the same for them.
DMFloatRangeReduction::DMFloatRangeReduction(const DMFloatRangeReduction& other) = default;
DMFloatRangeReduction& DMFloatRangeReduction::operator=(const DMFloatRangeReduction& other) = default;
DMFloatRangeReduction::~DMFloatRangeReduction() = default;

int DMFloatRangeReduction::getClassId() { return m_classId.getId(); }
int DMFloatRangeReduction::getTypeId() const { return getClassId(); }

void DMFloatRangeReduction::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                                     std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatRangeReduction");
}

// Control must not come back from this call, as no bool is returned after it.
bool DMFloatRangeReduction::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatRangeReduction", unit); }

void DMFloatRangeReduction::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                            vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatRangeReduction");
}
