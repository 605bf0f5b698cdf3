// The fixed-point CORDIC core: atan2, vector translation, cosine and sine of an
// angle, or rotation, by its configuration.

#include "nomora/hw_fxp_atan2.h"

#include "util/zarn_assert.h"

DMFxPAtan2::DMFxPAtan2(vorsk::FixedPoint* inputFormat, vorsk::FixedPoint* outputFormat, constructConfigStruct config)
    : inputFormat(inputFormat), outputFormat(outputFormat), config(config) {}

DMFxPAtan2::DMFxPAtan2(const DMFxPAtan2& other) = default;
DMFxPAtan2& DMFxPAtan2::operator=(const DMFxPAtan2& other) = default;
DMFxPAtan2::~DMFxPAtan2() = default;

int DMFxPAtan2::getClassId() { return m_classId.getId(); }
int DMFxPAtan2::getTypeId() const { return getClassId(); }

void DMFxPAtan2::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>, std::vector<mpfr_rnd_t>,
                          bool) {
  nomora::raiseCoreNotBuilt("DMFxPAtan2");
}

bool DMFxPAtan2::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFxPAtan2", unit); }

int DMFxPAtan2::countInputs() const {
  switch (config.functionKind) {
  case 0:
  case 1:
    return 3;
  case 2:
    return 2;
  case 3:
    return 4;
  default:
    zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__, "function not supported in count inputs");
  }
}

int DMFxPAtan2::countOutputs() const {
  switch (config.functionKind) {
  case 0:
    return 1;
  case 1:
  case 2:
  case 3:
    return 2;
  default:
    zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__, "function not supported in count outputs");
  }
}

void DMFxPAtan2::printIterationInformation(vorsk::Signal*, vorsk::Signal*, vorsk::Signal*, vorsk::Signal*,
                                           vorsk::Signal*, vorsk::Signal*) {}
