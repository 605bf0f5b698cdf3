// Factories of the bit-wise logic blocks, the stall boundary and the sample
// delay.

#include "mqx_prim_factories.h"

#include "mqx_prim_delay.h"
#include "mqx_prim_ops.h"
#include "mqx_prim_stallnet.h"

using simulation::FixedRef;

namespace {

// One real fixed-point output and the input count the kind takes.
bool servesLogic(const PBlockPortInfo& ports, bool oneInputOnly) {
  // Callers index inputs[0] and outputs[0] as soon as this answers true, so the counts have to be
  // tested before the output's type is read.
  if (ports.outputs.size() != 1 || ports.inputs.empty()) return false;
  if (oneInputOnly && ports.inputs.size() != 1) return false;
  const PPortInfo* out = ports.outputs[0];
  return out->complexity == 1 && !out->dataType->isFloat();
}

// The description of a logic operator: the legacy fixed type, and [width,
// flag] as the caller gives them.
POperatorInfo logicInfo(int width, bool flag) {
  POperatorInfo info;
  info.m_outTypes.push_back(&simulation::WideFixedType::legacy);
  // The order is positional: width first, then the flag as 0 or 1. The flag's meaning is the
  // caller's choice and differs between the reductions and the bitwise operators.
  info.m_intParams = {width, flag ? 1 : 0};
  return info;
}

// [output width, output unsigned or boolean].
POperatorInfo outputLogicInfo(const PBlockPortInfo& ports) {
  const PDataType& t = *ports.outputs[0]->dataType;
  // A Boolean output sets the flag whatever its isSigned says: signed 8 bits gives {8, 0},
  // unsigned 8 bits {8, 1}.
  return logicInfo(t.width, !t.isSigned || t.isBoolean);
}

template <class Reduction, class Bitwise> PWork* createLogicWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!servesLogic(ports, false)) return nullptr;
  if (ports.inputs.size() == 1) {
    const PDataType& in = *ports.inputs[0]->dataType;
    // A reduction folds the bits of its input, so both parameters describe the input, not the
    // output: a signed 16-bit input gives {16, 1} even when the output is Boolean. For signedness
    // the flag has the opposite sense to outputLogicInfo.
    POperatorInfo info = logicInfo(in.width, in.isSigned || in.isBoolean);
    return new PVectorMap(S, ports, new CxDUnary<Reduction, FixedRef>(info, false));
  }
  POperatorInfo info = outputLogicInfo(ports);
  return new PVectorMapInputsReduce(S, ports, new CxDReduce2Op<Bitwise, FixedRef>(info, false, false));
}

template <class Op> PWork* createOneInputLogicWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!servesLogic(ports, true)) return nullptr;
  // The width passed on is the output's, even if the input's differs.
  POperatorInfo info = outputLogicInfo(ports);
  return new PVectorMap(S, ports, new CxDUnary<Op, FixedRef>(info, false));
}

// The kind of the output's data type: single, double, another float
// precision or fixed point.
template <template <class> class Op> PWork* createCtrl2InputsWork(SimStruct* S, PBlockPortInfo& ports) {
  if (ports.outputs.size() != 1 || ports.inputs.size() != 3) return nullptr;
  const PPortInfo& out = *ports.outputs[0];
  const PDataType& type = *out.dataType;
  POperatorInfo info;
  info.m_outTypes.push_back(POperatorInfo::portVarType(type, 1));
  const bool complex = out.complexity == 2;
  // The tag is a null pointer that is never dereferenced. Only its static type counts, and Ref is
  // recovered from it, so one lambda builds the delegate for each of the four reference kinds.
  auto make = [&](auto* tag) -> CxDReduce* {
    using Ref = std::remove_pointer_t<decltype(tag)>;
    if (complex) return new CxDCtrl2InputsElementwise<Op<Ref>, Ref>(info);
    return new CxDCtrl2Inputs<Op<Ref>, Ref>(info, false);
  };
  CxDReduce* delegate = nullptr;
  // The exact precisions are tested before the general float test, so isFloat picks up only the
  // remaining float formats, and fixed point is what is left.
  if (type.isSingle())
    delegate = make(static_cast<simulation::SingleRef*>(nullptr));
  else if (type.isDouble())
    delegate = make(static_cast<simulation::DoubleRef*>(nullptr));
  else if (type.isFloat())
    delegate = make(static_cast<simulation::VarFloatRef*>(nullptr));
  else
    delegate = make(static_cast<FixedRef*>(nullptr));
  // The control keeps its own fraction length.
  if (ports.inputFlags.size() < ports.inputs.size()) ports.inputFlags.resize(ports.inputs.size(), 0);
  // The resize only appends zeros, so flags already present survive and index 0 is valid. The flag
  // has to be in place before ports goes to the constructor below.
  ports.inputFlags[0] = 1;
  return new PVectorMap2Input(S, ports, delegate);
}

} // namespace

PWork* createAddSubCtrlWork(SimStruct* S, PBlockPortInfo& ports) {
  return createCtrl2InputsWork<simulation::PAddSubCtrl>(S, ports);
}
PWork* createMinMaxCtrlWork(SimStruct* S, PBlockPortInfo& ports) {
  return createCtrl2InputsWork<mqx_prim::PMinMaxCtrl>(S, ports);
}

// Both operators of a pair must carry the same template argument (0 plain, 1 complemented);
// otherwise a block would change its logic between one input and several.
PWork* createAndWork(SimStruct* S, PBlockPortInfo& ports) {
  return createLogicWork<simulation::PAndReduce<0>, simulation::PAnd<0>>(S, ports);
}
PWork* createNandWork(SimStruct* S, PBlockPortInfo& ports) {
  return createLogicWork<simulation::PAndReduce<1>, simulation::PAnd<1>>(S, ports);
}
PWork* createOrWork(SimStruct* S, PBlockPortInfo& ports) {
  return createLogicWork<simulation::POrReduce<0>, simulation::POr<0>>(S, ports);
}
PWork* createNorWork(SimStruct* S, PBlockPortInfo& ports) {
  return createLogicWork<simulation::POrReduce<1>, simulation::POr<1>>(S, ports);
}
PWork* createXorWork(SimStruct* S, PBlockPortInfo& ports) {
  return createLogicWork<simulation::PXOrReduce<0>, simulation::PXOr<0>>(S, ports);
}
PWork* createXnorWork(SimStruct* S, PBlockPortInfo& ports) {
  return createLogicWork<simulation::PXOrReduce<1>, simulation::PXOr<1>>(S, ports);
}
PWork* createNotWork(SimStruct* S, PBlockPortInfo& ports) {
  return createOneInputLogicWork<simulation::PNot>(S, ports);
}
PWork* createBitReverseWork(SimStruct* S, PBlockPortInfo& ports) {
  return createOneInputLogicWork<simulation::PBitRev>(S, ports);
}

// No port check here, so the answer is never null and the caller has no reason to fall back.
PWork* createStallBoundaryWork(SimStruct* S, PBlockPortInfo& ports) { return new PStallBoundary(S, ports); }

PWork* createSampleDelayWork(SimStruct* S, PBlockPortInfo& ports) { return new PDelayVector(S, ports); }
