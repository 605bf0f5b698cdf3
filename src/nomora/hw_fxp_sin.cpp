// The fixed-point sine core: sin(x) at the precision of the result format.
// Input x and the enable; one output.

#include "nomora/hw_fxp_sin.h"

DMFxPSin::DMFxPSin(vorsk::FixedPoint* argumentFormat, vorsk::FixedPoint* resultFormat)
    : m_argumentFormat(argumentFormat), m_resultFormat(resultFormat) {}

DMFxPSin::DMFxPSin(const DMFxPSin& other) = default;
DMFxPSin& DMFxPSin::operator=(const DMFxPSin& other) = default;
DMFxPSin::~DMFxPSin() = default;

int DMFxPSin::getClassId() { return m_classId.getId(); }
int DMFxPSin::getTypeId() const { return getClassId(); }

void DMFxPSin::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>, std::vector<mpfr_rnd_t>,
                        bool) {
  nomora::raiseCoreNotBuilt("DMFxPSin");
}

bool DMFxPSin::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFxPSin", unit); }
