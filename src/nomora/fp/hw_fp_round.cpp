// The round core: the nearest integral value, ties away from zero.
// Input x and the enable; one output. Its datapath is the rint's without
// the tie rule (nomora::rintRoundDatapath).

#include "nomora/fp/hw_fp_round.h"

#include "nomora/fp/hw_fp_floor.h"
#include "nomora/fp/hw_fp_rint.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

DMFloatRound::DMFloatRound(int wE, int wF)
    : m_wE(static_cast<std::uint32_t>(wE)), m_wF(static_cast<std::uint32_t>(wF)) {}

DMFloatRound::DMFloatRound(const DMFloatRound& other) = default;
DMFloatRound& DMFloatRound::operator=(const DMFloatRound& other) = default;
DMFloatRound::~DMFloatRound() = default;

int DMFloatRound::getClassId() { return m_classId.getId(); }
int DMFloatRound::getTypeId() const { return getClassId(); }

// The MPFR round: to nearest, ties away from zero. The operand's integral
// neighbours are representable at its own precision, so the result is
// exact.
void DMFloatRound::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                            std::vector<mpfr_rnd_t>, bool) {
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  mpfr_round(r, in[0].fp);
  out.emplace_back(r);
}

// IEEE ports only: the operand a plain IEEE signal, the result IEEE.
bool DMFloatRound::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame =
      nomora::integralFrame("DMFloatRound", "roundX_uid%d", "rN!=NULL", nomora::nearestIntegralCondition);
  frame.operands = {{"x", nomora::FPCoreFrame::Operand::PLAIN_IEEE}};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

void DMFloatRound::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                   vorsk::Signal* enable, vorsk::FunctionGenerationOptions&) {
  os.push_back(nomora::nearestKernel("DMFloatRound", is, enable, false, false, m_wE, m_wF));
}
