// The tan(pi x) core. Input x and the enable; one output.

#include "nomora/hw_fp_tanpix.h"

// Carries the exponent and fraction widths with the class id. Function, decompose and
// decomposeKernel ignore their operands and call raiseCoreNotBuilt with the class name.
DMFloatTanPiX::DMFloatTanPiX(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatTanPiX::DMFloatTanPiX(const DMFloatTanPiX& other) = default;
DMFloatTanPiX& DMFloatTanPiX::operator=(const DMFloatTanPiX& other) = default;
DMFloatTanPiX::~DMFloatTanPiX() = default;

int DMFloatTanPiX::getClassId() { return m_classId.getId(); }
int DMFloatTanPiX::getTypeId() const { return getClassId(); }

void DMFloatTanPiX::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                             std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatTanPiX");
}

// The body yields no bool after the call, so control must not return from raiseCoreNotBuilt; the
// unit goes with the name.
bool DMFloatTanPiX::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatTanPiX", unit); }

void DMFloatTanPiX::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                    vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatTanPiX");
}
