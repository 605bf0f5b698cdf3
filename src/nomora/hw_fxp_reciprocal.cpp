// The fixed-point reciprocal core: 1/x, 1/sqrt(x) or sqrt(x) of a fixed-point
// x, by the function kind. Input x and the enable; one output.

#include "nomora/hw_fxp_reciprocal.h"

#include "util/zarn_assert.h"

// The constructor stores both pointers without reading the formats, which must therefore outlive
// this object and every copy made from it.
DMFxPReciprocal::DMFxPReciprocal(vorsk::FixedPoint* inFormat, vorsk::FixedPoint* outFormat, bool inputInOneTwo,
                                 int method, int functionKind)
    : m_inFormat(inFormat), m_outFormat(outFormat), m_inputInOneTwo(inputInOneTwo ? 1 : 0), m_method(method),
      m_function(functionKind) {
  // Only 0, 1 and 2 pass. The test runs after the members are set, so m_function already holds the
  // rejected value when the handler is called.
  if (functionKind < 0 || functionKind > 2)
    zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__, "Code should be unreachable");
}

DMFxPReciprocal::DMFxPReciprocal(const DMFxPReciprocal& other) = default;
DMFxPReciprocal& DMFxPReciprocal::operator=(const DMFxPReciprocal& other) = default;
DMFxPReciprocal::~DMFxPReciprocal() = default;

int DMFxPReciprocal::getClassId() { return m_classId.getId(); }
int DMFxPReciprocal::getTypeId() const { return getClassId(); }

void DMFxPReciprocal::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                               std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFxPReciprocal");
}

// There is no return statement, so the call must not come back.
bool DMFxPReciprocal::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFxPReciprocal", unit); }
