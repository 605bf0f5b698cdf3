// The cast from an FPC number to IEEE. Inputs the number, its exception code
// and the enable; one IEEE output.

#include "nomora/hw_fpc_to_fp.h"

DMFloatCastFPCToIEEE::DMFloatCastFPCToIEEE(unsigned wE, unsigned wF, unsigned mode)
    : m_wE(wE), m_wF(wF), m_explicitOne(mode) {}

DMFloatCastFPCToIEEE::DMFloatCastFPCToIEEE(const DMFloatCastFPCToIEEE& other) = default;
DMFloatCastFPCToIEEE& DMFloatCastFPCToIEEE::operator=(const DMFloatCastFPCToIEEE& other) = default;
DMFloatCastFPCToIEEE::~DMFloatCastFPCToIEEE() = default;

int DMFloatCastFPCToIEEE::getClassId() { return m_classId.getId(); }
int DMFloatCastFPCToIEEE::getTypeId() const { return getClassId(); }

void DMFloatCastFPCToIEEE::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                                    std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatCastFPCToIEEE");
}

bool DMFloatCastFPCToIEEE::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatCastFPCToIEEE", unit); }
