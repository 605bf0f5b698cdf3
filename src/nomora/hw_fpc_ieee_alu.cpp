// The FPC-IEEE adder/subtractor core. Inputs x, its exception code, y, its
// exception code, the operation (0 adds) and the enable; the result and its
// exception code.

#include "nomora/hw_fpc_ieee_alu.h"

#include "util/zarn_assert.h"

DMFloatFPCIEEEALU::DMFloatFPCIEEEALU(unsigned wE, unsigned wF, int roundingType)
    : m_wE(wE), m_wF(wF), m_roundingType(roundingType) {
  if (roundingType < 0 || roundingType > 3)
    zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__,
                        "DMFloatFPCIEEEALU: Unsupported rounding type");
}

DMFloatFPCIEEEALU::DMFloatFPCIEEEALU(const DMFloatFPCIEEEALU& other) = default;
DMFloatFPCIEEEALU& DMFloatFPCIEEEALU::operator=(const DMFloatFPCIEEEALU& other) = default;
DMFloatFPCIEEEALU::~DMFloatFPCIEEEALU() = default;

int DMFloatFPCIEEEALU::getClassId() { return m_classId.getId(); }
int DMFloatFPCIEEEALU::getTypeId() const { return getClassId(); }

void DMFloatFPCIEEEALU::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                                 std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatFPCIEEEALU");
}

bool DMFloatFPCIEEEALU::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatFPCIEEEALU", unit); }
