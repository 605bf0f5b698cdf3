// The FPC adder/subtractor core. Inputs x, its exception code, y, its exception
// code, the operation (0 adds) and the enable; the result and its exception
// code.
//
// The datapath is that of the FPC-IEEE adder (hw_fpc_ieee_alu) without
// normalisation and rounding: the leading one is part of the mantissa field
// (a zero operand's mantissa is chosen as zeros), the aligned right operand
// keeps the bits down to two places below its last one, with no sticky bit,
// and the magnitude of the sum, W + 3 bits, loses its lowest bit: the result
// has mantissa width W + 2 (one headroom bit more above and one fraction bit
// more below) and the larger operand's exponent. The zero code is given only
// for two zero operands; X - X is a regular number with a zero mantissa,
// which the normaliser turns into a zero. The rounding type decides only the
// sign of a zero sum (negative under type 1 when either operand is a
// negative zero, else only when both are).
//
// Function is that of the FPC-IEEE adder: x + y or x - y at precision
// element 0 in rounding mode element 0. The datapath does not round, so it
// is held to its own value rule, not to Function.

#include "nomora/fused/hw_fpc_alu.h"

#include "nomora/fused/hw_fpc_ieee_alu.h"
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

void DMFloatFPCALU::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                             std::vector<mpfr_rnd_t> roundings, bool) {
  nomora::fpcAddFunction(out, in, precisions, roundings);
}

bool DMFloatFPCALU::decompose(CMathFunc* unit) {
  return nomora::decomposeFPCAdd(unit, "DMFloatFPCALU", true, m_roundingType, m_wE, m_wF);
}
