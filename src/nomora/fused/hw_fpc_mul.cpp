// The IEEE multiplier with an FPC result. Inputs x, y and the enable; the
// product and its exception code: the datapath of the FPC-IEEE result
// (hw_fpc_ieee_mul) with the leading one made explicit, headroom 0.

#include "nomora/fused/hw_fpc_mul.h"

#include "nomora/fused/hw_fpc_ieee_mul.h"

#include "util/zarn_assert.h"

DMFloatFPCMul::DMFloatFPCMul(unsigned wE, unsigned wF, int roundingType)
    : m_wE(wE), m_wF(wF), m_roundingType(roundingType) {
  if (roundingType < 0 || roundingType > 3)
    zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__, "DMFloatFPCMul: Unsupported rounding type");
}

DMFloatFPCMul::DMFloatFPCMul(const DMFloatFPCMul& other) = default;
DMFloatFPCMul& DMFloatFPCMul::operator=(const DMFloatFPCMul& other) = default;
DMFloatFPCMul::~DMFloatFPCMul() = default;

int DMFloatFPCMul::getClassId() { return m_classId.getId(); }
int DMFloatFPCMul::getTypeId() const { return getClassId(); }

void DMFloatFPCMul::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                             std::vector<mpfr_rnd_t> roundings, bool) {
  nomora::fpcMulFunction(out, in, precisions, roundings);
}

bool DMFloatFPCMul::decompose(CMathFunc* unit) {
  return nomora::decomposeFPCMul(unit, "DMFloatFPCMul", "rExcNN!=NULL", true, m_roundingType, m_wE, m_wF);
}
