// The fixed-point fused multifunction unit: one of twenty operations on
// fixed-point x, y, z chosen by an opcode. Inputs x, y, z, the select, the
// opcode and the enable; the wide and the one-bit result.

#include "nomora/hw_fxp_fused_multifunction.h"

DMFxPFusedMultiFunction::DMFxPFusedMultiFunction(int w) : m_w(static_cast<std::uint32_t>(w)) {}

DMFxPFusedMultiFunction::DMFxPFusedMultiFunction(const DMFxPFusedMultiFunction& other) = default;
DMFxPFusedMultiFunction& DMFxPFusedMultiFunction::operator=(const DMFxPFusedMultiFunction& other) = default;
DMFxPFusedMultiFunction::~DMFxPFusedMultiFunction() = default;

int DMFxPFusedMultiFunction::getClassId() { return m_classId.getId(); }
int DMFxPFusedMultiFunction::getTypeId() const { return getClassId(); }

void DMFxPFusedMultiFunction::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                                       std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFxPFusedMultiFunction");
}

bool DMFxPFusedMultiFunction::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFxPFusedMultiFunction", unit); }
