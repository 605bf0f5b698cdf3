// Factories of the operand-set blocks (fused add-subtract, saturation, add
// with load, three-operand hypotenuse, float classifier): each describes
// its operator in a POperatorInfo on its stack, builds the delegate of the
// chosen value kind and wraps it in a PVectorMap.

#include "mqx_prim_operand_set_factories.h"

#include <type_traits>

#include "mqx_prim_factory_kinds.h"
#include "mqx_prim_ops.h"
#include "simulation/float_arith_ops.h"
#include "simulation/operator_base.h"

using simulation::FixedRef;
using simulation::VarFloatRef;

namespace {

using mqx_prim::factory::byKind;
using mqx_prim::factory::hasPorts;
using mqx_prim::factory::typeOf;

// Data inputs at the given positions and data outputs 0 .. outputs-1, all
// of type t.
POperatorInfo operandInfo(const simulation::VarType* t, std::initializer_list<unsigned> inputs, unsigned outputs) {
  POperatorInfo::initializeClass();
  POperatorInfo info;
  info.m_outTypes.push_back(t);
  for (unsigned p : inputs) info.addDataPortIn(p, t);
  for (unsigned o = 0; o < outputs; ++o) info.addDataPortOut(o, t);
  return info;
}

// The scalar or the part-by-part delegate of Op over output 0's kind.
template <template <class> class Op>
PWork* createOperandSetWork(SimStruct* S, PBlockPortInfo& ports, std::initializer_list<unsigned> inputs,
                            unsigned outputs) {
  const PDataType& out = typeOf(ports.outputs[0]);
  const POperatorInfo info = operandInfo(POperatorInfo::portVarType(out, 1), inputs, outputs);
  const bool complex = ports.outputs[0]->complexity == 2;
  ComplexDelegate* d = byKind(out, [&](auto tag) -> ComplexDelegate* {
    using R = typename decltype(tag)::Ref;
    if (complex) return new CxDGeneralElementwise<Op<R>, R, R>(info);
    return new CxDGeneralScalar<Op<R>, R, R>(info, false);
  });
  return new PVectorMap(S, ports, d);
}

} // namespace

PWork* createAddSubFusedWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!hasPorts(ports, 2, 2)) return nullptr;
  return createOperandSetWork<mqx_prim::PAddSubFused>(S, ports, {0, 1}, 2);
}

PWork* createSaturateWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!hasPorts(ports, 3, 1)) return nullptr;
  return createOperandSetWork<mqx_prim::PSaturate>(S, ports, {0, 1, 2}, 1);
}

PWork* createAddSloadWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!hasPorts(ports, 4, 1)) return nullptr;
  const PDataType& out = typeOf(ports.outputs[0]);
  // Input 2 is the load control, which the operator lists itself.
  const POperatorInfo info = operandInfo(POperatorInfo::portVarType(out, 1), {0, 1, 3}, 1);
  const bool complex = ports.outputs[0]->complexity == 2;
  ComplexDelegate* d = byKind(out, [&](auto tag) -> ComplexDelegate* {
    using R = typename decltype(tag)::Ref;
    if (complex) return new CxDCtrlGeneralElementwise<mqx_prim::PAddSload<R>, R, R>(info, info);
    return new CxDCtrlGeneralScalar<mqx_prim::PAddSload<R>, R, R>(info, false);
  });
  // The control keeps its own fraction length.
  if (ports.inputFlags.size() < ports.inputs.size()) ports.inputFlags.resize(ports.inputs.size(), 0);
  ports.inputFlags[2] = 1;
  return new PVectorMap(S, ports, d);
}

PWork* createHypot3dWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!hasPorts(ports, 3, 1) || ports.outputs[0]->complexity != 1) return nullptr;
  const PDataType& out = typeOf(ports.outputs[0]);
  if (!out.isFloat()) return nullptr;
  const POperatorInfo info = operandInfo(POperatorInfo::portVarType(out, 1), {0, 1, 2}, 1);
  return new PVectorMap(S, ports, new CxDGeneralScalar<mqx_prim::PHypot3d<VarFloatRef>, VarFloatRef>(info, false));
}

PWork* createFloatClassifierWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!hasPorts(ports, 1, 4)) return nullptr;
  const PDataType& in = typeOf(ports.inputs[0]);
  if (!in.isFloat()) return nullptr;
  POperatorInfo::initializeClass();
  POperatorInfo info;
  info.m_outTypes.push_back(&simulation::WideFixedType::legacy);
  info.m_inTypes.push_back(POperatorInfo::portVarType(in, 1));
  info.addDataPortIn(0, info.m_inTypes[0]);
  for (unsigned o = 0; o < 4; ++o) info.addDataPortOut(o, &simulation::WideFixedType::legacy);
  const bool complex = ports.outputs[0]->complexity == 2;
  ComplexDelegate* d = byKind(in, [&](auto tag) -> ComplexDelegate* {
    using R = typename decltype(tag)::Ref;
    if constexpr (std::is_same_v<R, FixedRef>) {
      return nullptr;
    } else {
      if (complex) return new CxDGeneralElementwise<mqx_prim::PFloatClassifier<R>, FixedRef, R>(info);
      return new CxDGeneralScalar<mqx_prim::PFloatClassifier<R>, FixedRef, R>(info, false);
    }
  });
  return new PVectorMap(S, ports, d);
}
