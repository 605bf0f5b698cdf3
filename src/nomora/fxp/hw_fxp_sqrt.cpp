// The fixed-point square root core of an unsigned fixed-point x: the twin of
// the inverse square root, whose frame and shared datapath stages it uses.
// Input x and the enable; one output.

#include "nomora/fxp/hw_fxp_sqrt.h"

#include "nomora/fxp/hw_fxp_invsqrt.h"
#include "vorsk/generator_types.h"

namespace {

// Built afresh from the members at each call, so Function and decompose work from the same
// description of the core and follow a later change to the public fields.
nomora::fxproot::RootCore rootCore(const DMFxPSQRT& c) {
  return {nomora::fxproot::Root::Square, c.inputType, c.outputType, c.inputInOneTwo != 0, c.method};
}

} // namespace

DMFxPSQRT::DMFxPSQRT(vorsk::FixedPoint* inputType, vorsk::FixedPoint* outputType, bool inputInOneTwo, int method)
    : inputType(inputType), outputType(outputType), inputInOneTwo(inputInOneTwo ? 1 : 0), method(method) {
  // The order of the tie must match the tuple derivedMembers returns: the first four targets are
  // all int, so a swap would still compile.
  std::tie(inputFraction, inputIntegerBits, outputFraction, outputIntegerBits, methodName) =
      nomora::fxproot::derivedMembers(inputType, outputType, method);
}

// A copy shares the two type objects with its source, so they must outlive both.
DMFxPSQRT::DMFxPSQRT(const DMFxPSQRT& other) = default;
DMFxPSQRT& DMFxPSQRT::operator=(const DMFxPSQRT& other) = default;
DMFxPSQRT::~DMFxPSQRT() = default;

int DMFxPSQRT::getClassId() { return m_classId.getId(); }
int DMFxPSQRT::getTypeId() const { return getClassId(); }

std::string DMFxPSQRT::getMethod() const { return methodName; }

void DMFxPSQRT::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                         std::vector<mpfr_rnd_t> roundings, bool) {
  nomora::fxproot::rootFunction(rootCore(*this), out, in, precisions, roundings);
}

// methodName goes in as the member itself, the string getMethod returns afterwards.
bool DMFxPSQRT::decompose(CMathFunc* unit) { return nomora::fxproot::decomposeRoot(rootCore(*this), unit, methodName); }

// Uses the fraction counts stored at construction, which do not follow a later change of inputType
// or outputType.
int DMFxPSQRT::computeMethod16Error(int w, int g) {
  return nomora::fxproot::method16Error(nomora::fxproot::Root::Square, w, g, inputFraction, outputFraction);
}

// No root kind is passed on, unlike for method 16, and the second argument has no effect.
int DMFxPSQRT::computeMethod24Error(int w, int) {
  return nomora::fxproot::method24Error(w, inputFraction, outputFraction);
}

int DMFxPSQRT::computeMethodNRError(vorsk::FixedPoint*, vorsk::FixedPoint*) { return 0; }
