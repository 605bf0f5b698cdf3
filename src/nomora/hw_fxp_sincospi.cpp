// The fixed-point sine and cosine of pi x core. Input x and the enable;
// outputs sin(pi x) and cos(pi x), or one of them.

#include "nomora/hw_fxp_sincospi.h"

DMFxPSinCosPiX::DMFxPSinCosPiX(vorsk::FixedPoint* inputFormat, vorsk::FixedPoint* outputFormat, int wA,
                               int functionSelect)
    : inputFormat(inputFormat), outputFormat(outputFormat), wA(wA), functionSelect(functionSelect) {}

DMFxPSinCosPiX::DMFxPSinCosPiX(const DMFxPSinCosPiX& other) = default;
DMFxPSinCosPiX& DMFxPSinCosPiX::operator=(const DMFxPSinCosPiX& other) = default;
DMFxPSinCosPiX::~DMFxPSinCosPiX() = default;

int DMFxPSinCosPiX::getClassId() { return m_classId.getId(); }
int DMFxPSinCosPiX::getTypeId() const { return getClassId(); }

int DMFxPSinCosPiX::countInputs() const { return 2; }
int DMFxPSinCosPiX::countOutputs() const { return functionSelect == 0 ? 2 : 1; }

void DMFxPSinCosPiX::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                              std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFxPSinCosPiX");
}

bool DMFxPSinCosPiX::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFxPSinCosPiX", unit); }
