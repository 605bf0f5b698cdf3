#pragma once
// What every function core of the library shares beyond the generation
// layer's bases: the base of the cores whose numbers of inputs and outputs
// are fixed, the subnormal setting that several cores take, the list of
// cores that have no datapath in this build, and the error such a core
// raises.
//
// A core class is a value type: it is copied and assigned member by member
// (its bases' members included, pointers copied, never the objects they
// point to), and its static m_classId, made while the library is loaded,
// tells it apart from every other core class (core_identities.cpp).

#include <cstdint>
#include <string>
#include <vector>

#include "mqx_common/core_bases.h"

// Subnormal handling of a core that takes it as a constructor argument.
// Any value other than 0 and 1 acts as SUBNORM_OFF.
enum SubnormalSupport : std::int32_t {
  // Follow the model's option floatOption::subnormals (non-zero: on).
  SUBNORM_FROM_MODEL = 0,
  SUBNORM_ON = 1,
  SUBNORM_OFF = 2
};

// A core with N inputs (the enable the last of them) and M outputs. It adds
// no members to DecomposeMathFunc; its constructors set up only that part.
template <int N, int M>
class DMInOutBase : public DecomposeMathFunc {
public:
  DMInOutBase() { m_interfaceFlag = false; }
  DMInOutBase(const DMInOutBase& other) : DecomposeMathFunc(other) {}
  DMInOutBase& operator=(const DMInOutBase& other) {
    DecomposeMathFunc::operator=(other);
    return *this;
  }

  int countInputs() const override { return N; }
  int countOutputs() const override { return M; }
};

namespace nomora {

// The core classes whose datapath and bit-accurate model this build does not
// have, in the order their identities are made. Their decompose,
// decomposeKernel and Function raise NOMORA_CORE_NOT_BUILT.
const std::vector<std::string>& coresWithoutDatapath();

// Raises the keyed error NOMORA_CORE_NOT_BUILT naming the core class ("core")
// and, from decompose, the unit being expanded ("unit"). Never returns.
[[noreturn]] void raiseCoreNotBuilt(const char* core);
[[noreturn]] void raiseCoreNotBuilt(const char* core, const CMathFunc* unit);

} // namespace nomora
