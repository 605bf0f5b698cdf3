#pragma once
// Shared by the primitive factories: the value kind of a port's data type
// as a reference tag, the port-count test, a port's data type, the input
// flag and the fixed-point form of a variable-precision operator.

#include <algorithm>

#include "mqx_prim_helper.h"
#include "mqx_prim_ops.h"
#include "mqx_prim_stallnet.h"
#include "simulation/float_arith_ops.h"

namespace mqx_prim::factory {

template <class R>
struct KindTag {
  using Ref = R;
};

// Calls make with the tag of the reference kind of the type: single,
// double, variable-precision float or fixed point.
template <class Make>
auto byKind(const PDataType& type, Make&& make) {
  if (type.isSingle()) return make(KindTag<simulation::SingleRef>{});
  if (type.isDouble()) return make(KindTag<simulation::DoubleRef>{});
  if (type.isFloat()) return make(KindTag<simulation::VarFloatRef>{});
  return make(KindTag<simulation::FixedRef>{});
}

inline bool hasPorts(const PBlockPortInfo& ports, size_t inputs, size_t outputs) {
  return ports.inputs.size() == inputs && ports.outputs.size() == outputs;
}

inline const PDataType& typeOf(const PPortInfo* port) { return *port->dataType; }

// Sets the input's flag: it keeps its own fraction length (it takes no part
// in the fraction alignment).
inline void flagInput(PBlockPortInfo& ports, size_t input) {
  if (ports.inputFlags.size() < ports.inputs.size()) ports.inputFlags.resize(ports.inputs.size(), 0);
  ports.inputFlags[input] = 1;
}

// The temporary float type of a fixed-point block computed in floating
// point: 11 exponent bits, the larger port width as fraction bits.
inline simulation::VarFloatType tmpFloatType(const PDataType& in, const PDataType& out) {
  return simulation::VarFloatType("tmpFloat", 11, std::max(in.width, out.width), true);
}

// The saturation code of a fixed-point output: its width, negative for a
// signed output that is not Boolean.
inline int saturationCode(const PDataType& out) { return out.isSigned && !out.isBoolean ? -out.width : out.width; }

// A one-input, one-output fixed-point block computed by the
// variable-precision operator Op in the temporary float type (with the
// working type given, or none): PUnaryFixed<Op> with parameters [input
// fraction, output fraction, code].
template <class Op>
PWork* createUnaryFixedWork(SimStruct* S, PBlockPortInfo& ports, int code, const simulation::VarType* working) {
  const PDataType& in = *ports.inputs[0]->dataType;
  const PDataType& out = *ports.outputs[0]->dataType;
  const simulation::VarFloatType tmpFloat = tmpFloatType(in, out);
  POperatorInfo::initializeClass();
  POperatorInfo floating;
  floating.m_outTypes.push_back(&tmpFloat);
  if (working) floating.m_outTypes.push_back(working);
  POperatorInfo fixed;
  fixed.m_outTypes.push_back(&simulation::WideFixedType::legacy);
  fixed.m_intParams = {in.frac, out.frac, code};
  fixed.innerInfo = &floating;
  return new PVectorMap(
      S, ports, new CxDUnary<mqx_prim::PUnaryFixed<Op>, simulation::FixedRef, simulation::FixedRef>(fixed, false));
}

} // namespace mqx_prim::factory
