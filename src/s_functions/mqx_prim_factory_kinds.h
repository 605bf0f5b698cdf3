#pragma once
// Shared by the primitive factories: the value kind of a port's data type
// as a reference tag, and the port-count test.

#include "mqx_prim_helper.h"
#include "simulation/float_arith_ops.h"

namespace mqx_prim::factory {

template <class R> struct KindTag {
  using Ref = R;
};

// Calls make with the tag of the reference kind of the type: single,
// double, variable-precision float or fixed point.
template <class Make> auto byKind(const PDataType& type, Make&& make) {
  if (type.isSingle()) return make(KindTag<simulation::SingleRef>{});
  if (type.isDouble()) return make(KindTag<simulation::DoubleRef>{});
  if (type.isFloat()) return make(KindTag<simulation::VarFloatRef>{});
  return make(KindTag<simulation::FixedRef>{});
}

inline bool hasPorts(const PBlockPortInfo& ports, size_t inputs, size_t outputs) {
  return ports.inputs.size() == inputs && ports.outputs.size() == outputs;
}

} // namespace mqx_prim::factory
