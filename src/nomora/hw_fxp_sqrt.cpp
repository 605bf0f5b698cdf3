// The fixed-point square root core of an unsigned fixed-point x.
// Input x and the enable; one output.

#include "nomora/hw_fxp_sqrt.h"

DMFxPSQRT::DMFxPSQRT(vorsk::FixedPoint* inputType, vorsk::FixedPoint* outputType, bool inputInOneTwo, int method)
    : inputType(inputType), outputType(outputType), inputInOneTwo(inputInOneTwo ? 1 : 0), method(method) {}

DMFxPSQRT::DMFxPSQRT(const DMFxPSQRT& other) = default;
DMFxPSQRT& DMFxPSQRT::operator=(const DMFxPSQRT& other) = default;
DMFxPSQRT::~DMFxPSQRT() = default;

int DMFxPSQRT::getClassId() { return m_classId.getId(); }
int DMFxPSQRT::getTypeId() const { return getClassId(); }

void DMFxPSQRT::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>, std::vector<mpfr_rnd_t>,
                         bool) {
  nomora::raiseCoreNotBuilt("DMFxPSQRT");
}

bool DMFxPSQRT::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFxPSQRT", unit); }
