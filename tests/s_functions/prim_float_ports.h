#pragma once
// Blocks of the host with float precisions on their ports, as the factory
// tests use them: the block with its custom precisions registered, float
// port values of any precision and the delegate a work object holds.

#include <gmpxx.h>
#include <mpfr.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "exec_test_steps.h"
#include "mqx_prim/mqx_prim_stallnet.h"
#include "prim_blocks.h"
#include "prim_kinds.h"
#include "simulation/var_float_ref.h"

namespace mqx_prim_testing {

using Factory = PWork* (*)(SimStruct*, PBlockPortInfo&);

// A block of the host, with the custom float precisions registered.
struct ArithBlock : Block {
  ArithBlock(int nIn, int nOut, const std::string& in, const std::string& out)
      : Block("Add", nIn, nOut, in, out, initializeDictionaryAtSizes) {
    for (PPortInfo* p : ports->inputs) inTypes.push_back(p->dataType->getFloatPrecision());
    for (PPortInfo* p : ports->outputs) outTypes.push_back(p->dataType->getFloatPrecision());
  }
  std::unique_ptr<PWork> run(Factory f) { return std::unique_ptr<PWork>(f(S, *ports)); }
  std::vector<const simulation::VarFloatType*> inTypes, outTypes;
};

// A float port value of the type (single, double or a custom precision).
inline void putFloat(simulation::WideTypedFormat& w, const simulation::VarType* t, double v) {
  if (t == kSingle) {
    simulation::IEEE_Single(static_cast<float>(v)).Set(w);
    w.setSimPortType(simulation::SPT_SINGLE);
  } else if (t == kDouble) {
    putDouble(w, v);
  } else {
    w.setVarType(t);
    simulation::VarFloatRef r(t);
    r.bindIO(&w);
    mpfr_set_d(r.value(), v, MPFR_RNDN);
    r.write();
  }
}
inline double getFloat(const simulation::WideTypedFormat& w, const simulation::VarType* t) {
  if (t == kSingle) return std::bit_cast<float>(static_cast<std::uint32_t>(mpz_get_ui(w.m_value)));
  if (t == kDouble) return doubleAt(w);
  simulation::VarFloatRef r(t);
  simulation::WideTypedFormat copy(w);
  r.bindIO(&copy);
  r.read();
  return mpfr_get_d(r.value(), MPFR_RNDN);
}
// Types every value of the step with a custom precision, as the S-function
// types its port values.
inline void typeValues(Step& step, const simulation::VarType* t) {
  if (t == kSingle || t == kDouble) return;
  for (simulation::WideTypedFormat& w : step.inputs) w.setVarType(t);
  for (simulation::WideTypedFormat& w : step.outputs) w.setVarType(t);
}
// A port item of the probe: type, vector width and complexity.
inline std::string arithPort(const std::string& type, int width, bool complex = false) {
  return type + ":" + std::to_string(width) + (complex ? ":c" : "");
}
// The work object is a vector primitive over a delegate of class D.
template <class D> bool delegateIs(PWork* w) {
  auto* v = dynamic_cast<PVectorPrim*>(w);
  return v && dynamic_cast<D*>(v->delegate) != nullptr;
}

} // namespace mqx_prim_testing
