// The cast from an FPC number to one of another mantissa width. Inputs the
// number, its exception code and the enable; the number and its exception
// code.

#include "nomora/hw_fpc_to_fpc.h"

DMFloatCastFPCtoFPC::DMFloatCastFPCtoFPC(unsigned wE, unsigned wF, unsigned outputFractionWidth)
    : m_wE(wE), m_wF(wF), m_wFOut(outputFractionWidth) {}

DMFloatCastFPCtoFPC::DMFloatCastFPCtoFPC(const DMFloatCastFPCtoFPC& other) = default;
DMFloatCastFPCtoFPC& DMFloatCastFPCtoFPC::operator=(const DMFloatCastFPCtoFPC& other) = default;
DMFloatCastFPCtoFPC::~DMFloatCastFPCtoFPC() = default;

int DMFloatCastFPCtoFPC::getClassId() { return m_classId.getId(); }
int DMFloatCastFPCtoFPC::getTypeId() const { return getClassId(); }

void DMFloatCastFPCtoFPC::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                                   std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatCastFPCtoFPC");
}

bool DMFloatCastFPCtoFPC::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatCastFPCtoFPC", unit); }
