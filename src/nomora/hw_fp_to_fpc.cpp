// The cast from IEEE to an FPC number. Input x and the enable; the FPC number
// and its exception code.

#include "nomora/hw_fp_to_fpc.h"

DMFloatCastIEEEtoFPC::DMFloatCastIEEEtoFPC(unsigned wE, unsigned wF, unsigned outputFractionWidth)
    : m_wE(wE), m_wF(wF), m_wFOut(outputFractionWidth) {}

DMFloatCastIEEEtoFPC::DMFloatCastIEEEtoFPC(const DMFloatCastIEEEtoFPC& other) = default;
DMFloatCastIEEEtoFPC& DMFloatCastIEEEtoFPC::operator=(const DMFloatCastIEEEtoFPC& other) = default;
DMFloatCastIEEEtoFPC::~DMFloatCastIEEEtoFPC() = default;

int DMFloatCastIEEEtoFPC::getClassId() { return m_classId.getId(); }
int DMFloatCastIEEEtoFPC::getTypeId() const { return getClassId(); }

void DMFloatCastIEEEtoFPC::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                                    std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatCastIEEEtoFPC");
}

bool DMFloatCastIEEEtoFPC::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatCastIEEEtoFPC", unit); }
