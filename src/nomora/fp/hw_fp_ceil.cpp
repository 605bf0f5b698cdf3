// The ceiling core: the smallest integral value not below x.
// Input x and the enable; one output. Its datapath is the floor's with the
// roles of the signs exchanged (nomora::floorCeilDatapath).

#include "nomora/fp/hw_fp_ceil.h"

#include "nomora/fp/hw_fp_floor.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

DMFloatCeil::DMFloatCeil(int wE, int wF) : m_wE(static_cast<std::uint32_t>(wE)), m_wF(static_cast<std::uint32_t>(wF)) {}

DMFloatCeil::DMFloatCeil(const DMFloatCeil& other) = default;
DMFloatCeil& DMFloatCeil::operator=(const DMFloatCeil& other) = default;
DMFloatCeil::~DMFloatCeil() = default;

int DMFloatCeil::getClassId() { return m_classId.getId(); }
int DMFloatCeil::getTypeId() const { return getClassId(); }

// The MPFR ceiling: an integral value not representable at the precision is
// rounded further up.
void DMFloatCeil::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                           std::vector<mpfr_rnd_t>, bool) {
  nomora::integralFunction(out, in, precisions, MPFR_RNDU);
}

// IEEE ports only, no options.
bool DMFloatCeil::decompose(CMathFunc* unit) {
  return nomora::integralFrame("DMFloatCeil", "ceilX_uid%d", "ceilXN!=NULL", nomora::integralBoundCondition)
      .decompose(unit, *this, m_wE, m_wF);
}

// The widths come from the input's type.
void DMFloatCeil::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                  vorsk::Signal* enable, vorsk::FunctionGenerationOptions&) {
  ZARN_ASSERT(is.size()==1, nullptr);
  vorsk::Signal* x = is[0];
  vorsk::FloatingPoint* fpX = x->fp();
  ZARN_ASSERT(fpX!=NULL, "Ceil decompose kernel only accepts IEEE754 or FPLib formats");
  m_wE = fpX->exp();
  m_wF = fpX->frac();
  nomora::requireIntegralBound("DMFloatCeil", m_wE, m_wF);
  os.push_back(nomora::floorCeilDatapath(x, enable, static_cast<int>(m_wE), static_cast<int>(m_wF), true));
}
