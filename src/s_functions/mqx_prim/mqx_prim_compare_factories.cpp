// Factories of the comparison blocks, with the comparison whose relation a
// control input chooses: each describes its operator in a POperatorInfo on
// its stack, builds the delegate of the chosen value kind and wraps it in a
// PVectorMap.

#include "mqx_prim_compare_factories.h"

#include "mqx_prim_factory_kinds.h"
#include "mqx_prim_ops.h"
#include "simulation/fixed_ops.h"
#include "simulation/float_arith_ops.h"
#include "simulation/operator_base.h"

using simulation::FixedRef;

namespace {

using mqx_prim::factory::byKind;
using mqx_prim::factory::flagInput;
using mqx_prim::factory::hasPorts;
using mqx_prim::factory::typeOf;

template <template <class> class Cmp, class Merge>
PWork* createCompareWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!hasPorts(ports, 2, 1)) return nullptr;
  POperatorInfo::initializeClass();
  POperatorInfo compare;
  compare.m_outTypes.push_back(POperatorInfo::portVarType(typeOf(ports.outputs[0]), 1));
  compare.m_inTypes.push_back(POperatorInfo::portVarType(typeOf(ports.inputs[0]), 1));
  compare.m_inTypes.push_back(POperatorInfo::portVarType(typeOf(ports.inputs[1]), 1));
  const bool realInputs = ports.inputs[0]->complexity == 1 && ports.inputs[1]->complexity == 1;
  if (!realInputs && ports.outputs[0]->complexity != 1) return nullptr;
  ComplexDelegate* d = byKind(typeOf(ports.inputs[0]), [&](auto tag) -> ComplexDelegate* {
    using R = typename decltype(tag)::Ref;
    if (realInputs) return new CxDBinary<Cmp<R>, FixedRef, R>(compare, false);
    // The merge runs on the two one-bit part results, unmasked.
    POperatorInfo merge;
    merge.m_outTypes.push_back(POperatorInfo::portVarType(typeOf(ports.outputs[0]), 1));
    merge.m_intParams = {1, 0};
    return new CxDBinaryCompMerge<Cmp<R>, Merge, FixedRef, R>(compare, merge);
  });
  return new PVectorMap(S, ports, d);
}

// 0 single, 1 double, 2 another float precision, 3 fixed point.
int kindIndex(const PDataType& type) { return type.isSingle() ? 0 : type.isDouble() ? 1 : type.isFloat() ? 2 : 3; }

} // namespace

PWork* createCompareLTWork(SimStruct* S, PBlockPortInfo& ports) {
  return createCompareWork<mqx_prim::PCompareLT, simulation::PAnd<0>>(S, ports);
}
PWork* createCompareGTEWork(SimStruct* S, PBlockPortInfo& ports) {
  return createCompareWork<mqx_prim::PCompareGTE, simulation::PAnd<0>>(S, ports);
}
PWork* createCompareEQWork(SimStruct* S, PBlockPortInfo& ports) {
  return createCompareWork<simulation::PCompareEQ, simulation::PAnd<0>>(S, ports);
}
PWork* createCompareNEWork(SimStruct* S, PBlockPortInfo& ports) {
  return createCompareWork<simulation::PCompareNE, simulation::POr<0>>(S, ports);
}

PWork* createCompareCtrlWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!hasPorts(ports, 3, 1) || ports.outputs[0]->complexity != 1) return nullptr;
  const PDataType& a = typeOf(ports.inputs[1]);
  const PDataType& b = typeOf(ports.inputs[2]);
  // The two compared references are of one kind: a block whose inputs
  // differ in kind would hand one of them a type it cannot hold.
  if (kindIndex(a) != kindIndex(b)) return nullptr;
  POperatorInfo::initializeClass();
  POperatorInfo info;
  info.m_outTypes.push_back(&simulation::WideFixedType::legacy);
  info.m_inTypes.push_back(POperatorInfo::portVarType(a, 1));
  info.m_inTypes.push_back(POperatorInfo::portVarType(b, 1));
  ComplexDelegate* d = byKind(a, [&](auto tag) -> ComplexDelegate* {
    using R = typename decltype(tag)::Ref;
    return new CxDCtrlBinary<mqx_prim::PCompareCtrl<R>, FixedRef, R>(info, false);
  });
  flagInput(ports, 0);
  return new PVectorMap(S, ports, d);
}
