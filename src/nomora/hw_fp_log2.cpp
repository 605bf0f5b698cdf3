// The base-2 logarithm core. Input x and the enable; one output.

#include "nomora/hw_fp_log2.h"

// Carries the exponent and fraction widths and a per-class id; the model, decompose and kernel
// entry points all end in nomora::raiseCoreNotBuilt, named after this class.
DMFloatLog2::DMFloatLog2(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatLog2::DMFloatLog2(const DMFloatLog2& other) = default;
DMFloatLog2& DMFloatLog2::operator=(const DMFloatLog2& other) = default;
DMFloatLog2::~DMFloatLog2() = default;

int DMFloatLog2::getClassId() { return m_classId.getId(); }
// Gives the same number as the static getClassId, so an id read through an object matches one read
// from the class.
int DMFloatLog2::getTypeId() const { return getClassId(); }

void DMFloatLog2::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                           std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatLog2");
}

bool DMFloatLog2::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatLog2", unit); }

void DMFloatLog2::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                  vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatLog2");
}
