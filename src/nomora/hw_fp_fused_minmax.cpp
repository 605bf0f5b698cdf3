// The fused minimum/maximum core. Inputs x, y, the select (0 minimum, 1
// maximum) and the enable; one output.

#include "nomora/hw_fp_fused_minmax.h"

DMFloatFusedMinMax::DMFloatFusedMinMax(unsigned wE, unsigned wF, bool magnitude)
    : m_wE(wE), m_wF(wF), m_magnitude(magnitude) {}

DMFloatFusedMinMax::DMFloatFusedMinMax(const DMFloatFusedMinMax& other) = default;
DMFloatFusedMinMax& DMFloatFusedMinMax::operator=(const DMFloatFusedMinMax& other) = default;
DMFloatFusedMinMax::~DMFloatFusedMinMax() = default;

int DMFloatFusedMinMax::getClassId() { return m_classId.getId(); }
int DMFloatFusedMinMax::getTypeId() const { return getClassId(); }

void DMFloatFusedMinMax::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                                  std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatFusedMinMax");
}

bool DMFloatFusedMinMax::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatFusedMinMax", unit); }

void DMFloatFusedMinMax::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                         vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatFusedMinMax");
}

DMFloatMagMinMaxFused::DMFloatMagMinMaxFused(unsigned wE, unsigned wF) : DMFloatFusedMinMax(wE, wF, true) {}
DMFloatMagMinMaxFused::DMFloatMagMinMaxFused(const DMFloatMagMinMaxFused& other) = default;
DMFloatMagMinMaxFused& DMFloatMagMinMaxFused::operator=(const DMFloatMagMinMaxFused& other) = default;
DMFloatMagMinMaxFused::~DMFloatMagMinMaxFused() = default;
