// The FPC adder/subtractor core. Inputs x, its exception code, y, its exception
// code, the operation (0 adds) and the enable; the result and its exception
// code.

#include "nomora/hw_fpc_alu.h"

#include "util/zarn_assert.h"

DMFloatFPCALU::DMFloatFPCALU(unsigned wE, unsigned wF, int roundingType)
    : m_wE(wE), m_wF(wF), m_roundingType(roundingType) {
  if (roundingType < 0 || roundingType > 3)
    zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__, "DMFloatFPCALU: Unsupported rounding type");
}

DMFloatFPCALU::DMFloatFPCALU(const DMFloatFPCALU& other) = default;
DMFloatFPCALU& DMFloatFPCALU::operator=(const DMFloatFPCALU& other) = default;
DMFloatFPCALU::~DMFloatFPCALU() = default;

int DMFloatFPCALU::getClassId() { return m_classId.getId(); }
int DMFloatFPCALU::getTypeId() const { return getClassId(); }

void DMFloatFPCALU::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                             std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatFPCALU");
}

bool DMFloatFPCALU::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatFPCALU", unit); }
