// The fixed-point inverse square root core of an unsigned fixed-point x.
// Input x and the enable; one output.

#include "nomora/hw_fxp_invsqrt.h"

DMFxPInvSQRT::DMFxPInvSQRT(vorsk::FixedPoint* inputType, vorsk::FixedPoint* outputType, bool inputInOneTwo, int method)
    : inputType(inputType), outputType(outputType), inputInOneTwo(inputInOneTwo ? 1 : 0), method(method) {}

DMFxPInvSQRT::DMFxPInvSQRT(const DMFxPInvSQRT& other) = default;
DMFxPInvSQRT& DMFxPInvSQRT::operator=(const DMFxPInvSQRT& other) = default;
DMFxPInvSQRT::~DMFxPInvSQRT() = default;

int DMFxPInvSQRT::getClassId() { return m_classId.getId(); }
int DMFxPInvSQRT::getTypeId() const { return getClassId(); }

void DMFxPInvSQRT::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                            std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFxPInvSQRT");
}

bool DMFxPInvSQRT::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFxPInvSQRT", unit); }
