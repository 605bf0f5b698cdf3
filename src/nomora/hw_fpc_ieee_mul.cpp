// The IEEE multiplier with an FPC-IEEE result. Inputs x, y and the enable; the
// product and its exception code.

#include "nomora/hw_fpc_ieee_mul.h"

#include "util/zarn_assert.h"

// Keeps the format widths and a rounding type checked at construction, and reports the class id.
// Function and decompose both pass the class name to raiseCoreNotBuilt.
DMFloatFPCIEEEMul::DMFloatFPCIEEEMul(unsigned wE, unsigned wF, int roundingType)
    : m_wE(wE), m_wF(wF), m_roundingType(roundingType) {
  // The accepted range is 0 to 3 inclusive: -1 and 4 reach the assert handler, 0 and 3 do not. The
  // members are already initialised when the test runs.
  if (roundingType < 0 || roundingType > 3)
    zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__,
                        "DMFloatFPCIEEEMul: Unsupported rounding type");
}

DMFloatFPCIEEEMul::DMFloatFPCIEEEMul(const DMFloatFPCIEEEMul& other) = default;
DMFloatFPCIEEEMul& DMFloatFPCIEEEMul::operator=(const DMFloatFPCIEEEMul& other) = default;
DMFloatFPCIEEEMul::~DMFloatFPCIEEEMul() = default;

int DMFloatFPCIEEEMul::getClassId() { return m_classId.getId(); }
int DMFloatFPCIEEEMul::getTypeId() const { return getClassId(); }

void DMFloatFPCIEEEMul::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                                 std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatFPCIEEEMul");
}

bool DMFloatFPCIEEEMul::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatFPCIEEEMul", unit); }
