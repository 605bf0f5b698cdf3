// The minimum and maximum cores: the smaller or the larger of x and y, of their
// magnitudes when asked. Inputs x, y and the enable; one output.

#include "nomora/hw_fp_minmax.h"

// One class stands for four operations, chosen by two flags: maximum picks the larger value over
// the smaller, and magnitude compares absolute values. The two derived classes at the end merely
// fix these flags. Function, decompose and decomposeKernel go to nomora::raiseCoreNotBuilt under
// the base class name, whatever the flags say.
DMFloatMinMax::DMFloatMinMax(unsigned wE, unsigned wF, bool maximum, bool magnitude)
    : m_wE(wE), m_wF(wF), m_maximum(maximum), m_magnitude(magnitude) {}

DMFloatMinMax::DMFloatMinMax(const DMFloatMinMax& other) = default;
DMFloatMinMax& DMFloatMinMax::operator=(const DMFloatMinMax& other) = default;
DMFloatMinMax::~DMFloatMinMax() = default;

int DMFloatMinMax::getClassId() { return m_classId.getId(); }
int DMFloatMinMax::getTypeId() const { return getClassId(); }

void DMFloatMinMax::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                             std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatMinMax");
}

bool DMFloatMinMax::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatMinMax", unit); }

void DMFloatMinMax::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                    vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatMinMax");
}

// Flags (false, true) ask for the smaller magnitude: of -3 and 2, that is 2.
DMFloatMagMin::DMFloatMagMin(unsigned wE, unsigned wF) : DMFloatMinMax(wE, wF, false, true) {}
DMFloatMagMin::DMFloatMagMin(const DMFloatMagMin& other) = default;
DMFloatMagMin& DMFloatMagMin::operator=(const DMFloatMagMin& other) = default;
DMFloatMagMin::~DMFloatMagMin() = default;

// Flags (true, true) ask for the larger magnitude: of -3 and 2, that is -3.
DMFloatMagMax::DMFloatMagMax(unsigned wE, unsigned wF) : DMFloatMinMax(wE, wF, true, true) {}
DMFloatMagMax::DMFloatMagMax(const DMFloatMagMax& other) = default;
DMFloatMagMax& DMFloatMagMax::operator=(const DMFloatMagMax& other) = default;
DMFloatMagMax::~DMFloatMagMax() = default;
