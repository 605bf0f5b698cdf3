// Factories of the float functions beyond the elementary ones: square root,
// reciprocal and reciprocal square root, sine and cosine of pi x together,
// the integer power, ldexp and ilogb. Each describes its operator in a
// POperatorInfo on its stack, builds the delegate of the chosen value kind
// and wraps it in a PVectorMap.

#include "mqx_prim_function_factories.h"

#include <type_traits>

#include "mqx_prim_factory_kinds.h"
#include "mqx_prim_ops.h"
#include "simulation/float_arith_ops.h"
#include "simulation/operator_base.h"

using simulation::FixedRef;
using simulation::VarFloatRef;

namespace {

using mqx_prim::factory::byKind;
using mqx_prim::factory::flagInput;
using mqx_prim::factory::hasPorts;
using mqx_prim::factory::typeOf;

// One input and one real output.
bool servesRealUnary(const PBlockPortInfo& ports) { return hasPorts(ports, 1, 1) && ports.outputs[0]->complexity == 1; }

// The float builder: Op<R> on output 0's kind, null for fixed point.
template <template <class> class SingleDoubleOp, template <class> class VariableOp>
PWork* createFloatUnaryWork(SimStruct* S, PBlockPortInfo& ports) {
  // Testing the ports first keeps the outputs[0] access below in bounds; a block with no outputs
  // leaves here with null.
  if (!servesRealUnary(ports)) return nullptr;
  const PDataType& out = typeOf(ports.outputs[0]);
  POperatorInfo::initializeClass();
  POperatorInfo info;
  info.m_outTypes.push_back(POperatorInfo::portVarType(out, 1));
  // The lambda spells out its return type because byKind deduces one type from all four of its
  // returns: without it the nullptr branch and the PVectorMap branches would disagree and fail to
  // compile.
  return byKind(out, [&](auto tag) -> PWork* {
    using R = typename decltype(tag)::Ref;
    // A discarded if constexpr branch is not instantiated, so neither operator template has to
    // support FixedRef, and SingleDoubleOp is built for single and double only.
    if constexpr (std::is_same_v<R, FixedRef>)
      return nullptr;
    else if constexpr (std::is_same_v<R, VarFloatRef>)
      return new PVectorMap(S, ports, new CxDUnary<VariableOp<R>, R, R>(info, false));
    else
      return new PVectorMap(S, ports, new CxDUnary<SingleDoubleOp<R>, R, R>(info, false));
  });
}

// Serves float and fixed-point outputs alike. Floats go through createFloatUnaryWork; fixed point
// runs the variable-precision operator in a temporary float type, so SingleDoubleOp plays no part
// there.
template <template <class> class SingleDoubleOp, template <class> class VariableOp>
PWork* createRootWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!servesRealUnary(ports)) return nullptr;
  const PDataType& out = typeOf(ports.outputs[0]);
  if (out.isFloat()) return createFloatUnaryWork<SingleDoubleOp, VariableOp>(S, ports);
  // With a 16-bit input and a signed 18-bit output the temporary float has 18 fraction bits and
  // the saturation code is -18; an unsigned output of that width gives 18. The null working type
  // leaves the temporary float as the operator's one type.
  return mqx_prim::factory::createUnaryFixedWork<VariableOp<VarFloatRef>>(
      S, ports, mqx_prim::factory::saturationCode(out), nullptr);
}

} // namespace

// Single and double outputs use PRecipSqrtLegacy, other float precisions PRecipSqrt. A fixed-point
// output gets null here, whereas createRecipSqrtWork serves it.
PWork* createFloatRecipSqrtWork(SimStruct* S, PBlockPortInfo& ports) {
  return createFloatUnaryWork<mqx_prim::PRecipSqrtLegacy, mqx_prim::PRecipSqrt>(S, ports);
}
PWork* createFloatReciprocalWork(SimStruct* S, PBlockPortInfo& ports) {
  return createFloatUnaryWork<mqx_prim::PReciprocal, mqx_prim::PReciprocal>(S, ports);
}
PWork* createFloatSqrtWork(SimStruct* S, PBlockPortInfo& ports) {
  return createFloatUnaryWork<mqx_prim::PSqrt, mqx_prim::PSqrt>(S, ports);
}
// A fixed-point output is computed by PRecipSqrt, not by the legacy operator that single and
// double use.
PWork* createRecipSqrtWork(SimStruct* S, PBlockPortInfo& ports) {
  return createRootWork<mqx_prim::PRecipSqrtLegacy, mqx_prim::PRecipSqrt>(S, ports);
}
PWork* createReciprocalWork(SimStruct* S, PBlockPortInfo& ports) {
  return createRootWork<mqx_prim::PReciprocal, mqx_prim::PReciprocal>(S, ports);
}
PWork* createSqrtWork(SimStruct* S, PBlockPortInfo& ports) {
  return createRootWork<mqx_prim::PSqrt, mqx_prim::PSqrt>(S, ports);
}

// Output 0 decides for the pair: its type selects the float or the fixed-point path and sets the
// precision of both results.
PWork* createSinCosPiXWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!hasPorts(ports, 1, 2) || ports.outputs[0]->complexity != 1) return nullptr;
  const PDataType& in = typeOf(ports.inputs[0]);
  const PDataType& out = typeOf(ports.outputs[0]);
  POperatorInfo::initializeClass();
  // Every float precision, single and double included, is computed as VarFloatRef, so there is no
  // dispatch through byKind.
  if (out.isFloat()) {
    POperatorInfo sine;
    sine.m_outTypes = {POperatorInfo::portVarType(out, 2), POperatorInfo::vTypeSilver};
    // The copy is taken before any output port is added, so sine lists only port 0 and cosine only
    // port 1. Copying later would carry sine's port into cosine.
    POperatorInfo cosine(sine);
    sine.addDataPortOut(0, out.getFloatPrecision());
    cosine.addDataPortOut(1, out.getFloatPrecision());
    return new PVectorMap(
        S, ports,
        new CxDFusedUnaryPair<mqx_prim::PSinPiX<VarFloatRef>, mqx_prim::PCosPiX<VarFloatRef>, VarFloatRef, VarFloatRef>(
            sine, cosine, false));
  }
  const simulation::VarFloatType tmpFloat = mqx_prim::factory::tmpFloatType(in, out);
  POperatorInfo inner;
  inner.m_outTypes = {&tmpFloat, POperatorInfo::vTypeSilver};
  // The outer parameters keep the order of createUnaryFixedWork: input fraction, output fraction,
  // code. An input with 16 fraction bits and an 18-bit output with 17 give {16, 17, -18}, even for
  // an unsigned output, where saturationCode would give 18.
  POperatorInfo sine;
  sine.m_outTypes.push_back(POperatorInfo::portVarType(out, 1));
  // Signed saturation whatever the output's signedness.
  sine.m_intParams = {in.frac, out.frac, -out.width};
  sine.innerInfo = &inner;
  POperatorInfo cosine(sine);
  cosine.innerInfo = &inner;
  sine.addDataPortOut(0, &simulation::WideFixedType::legacy);
  cosine.addDataPortOut(1, &simulation::WideFixedType::legacy);
  using SinF = mqx_prim::PUnaryFixed<mqx_prim::PSinPiX<VarFloatRef>>;
  using CosF = mqx_prim::PUnaryFixed<mqx_prim::PCosPiX<VarFloatRef>>;
  return new PVectorMap(S, ports, new CxDFusedUnaryPair<SinF, CosF, FixedRef, FixedRef>(sine, cosine, false));
}

PWork* createPownWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!hasPorts(ports, 2, 1)) return nullptr;
  const PDataType& out = typeOf(ports.outputs[0]);
  // Fixed-point outputs are declined; all float precisions share the one VarFloatRef operator.
  if (ports.outputs[0]->complexity != 1 || !out.isFloat()) return nullptr;
  POperatorInfo::initializeClass();
  POperatorInfo info;
  info.m_outTypes.push_back(POperatorInfo::portVarType(out, 1));
  info.m_intParams = {0};
  return new PVectorMap(S, ports,
                        new CxDCtrlUnary<mqx_prim::PPown<VarFloatRef>, VarFloatRef, VarFloatRef>(info, false));
}

PWork* createLdExpWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!hasPorts(ports, 2, 1) || ports.outputs[0]->complexity != 1) return nullptr;
  const PDataType& out = typeOf(ports.outputs[0]);
  POperatorInfo::initializeClass();
  POperatorInfo info;
  info.m_outTypes.push_back(POperatorInfo::portVarType(out, 1));
  info.m_intParams = {0}; // x * 2^n, not 2^-n
  // Unlike the neighbouring factories, this one has no FixedRef branch: fixed-point outputs are
  // served too, so PLdExp must compile for all four kinds.
  ComplexDelegate* d = byKind(out, [&](auto tag) -> ComplexDelegate* {
    using R = typename decltype(tag)::Ref;
    return new CxDCtrlUnary<mqx_prim::PLdExp<R>, R, R>(info, false);
  });
  // The exponent must stay out of the fraction alignment: aligned to 4 fraction bits, a raw
  // exponent of 3 would become 48. The flag is set before the ports are handed to the PVectorMap.
  flagInput(ports, 1);
  return new PVectorMap(S, ports, d);
}

// The input's kind selects the operator here, not the output's, since the result is delivered as
// FixedRef whatever float comes in.
PWork* createILogBWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!hasPorts(ports, 1, 1) || ports.outputs[0]->complexity != 1) return nullptr;
  const PDataType& in = typeOf(ports.inputs[0]);
  if (!in.isFloat()) return nullptr;
  POperatorInfo::initializeClass();
  POperatorInfo info;
  info.m_inTypes.push_back(POperatorInfo::portVarType(in, 1));
  info.m_outTypes.push_back(POperatorInfo::portVarType(typeOf(ports.outputs[0]), 1));
  // The two parameters are the limits of a signed integer as wide as the exponent field: 8
  // exponent bits give {-128, 127}, 11 give {-1024, 1023}. The isFloat test has to come first
  // because the float precision is dereferenced here.
  const int half = 1 << (in.getFloatPrecision()->getWE() - 1);
  info.m_intParams = {-half, half - 1};
  ComplexDelegate* d = byKind(in, [&](auto tag) -> ComplexDelegate* {
    using R = typename decltype(tag)::Ref;
    // byKind instantiates the lambda for all four tags, so the fixed-point case still needs a
    // branch that compiles, although it is not reached at run time.
    if constexpr (std::is_same_v<R, FixedRef>)
      return nullptr; // declined above
    else
      return new CxDUnary<mqx_prim::PILogB<R>, FixedRef, R>(info, false);
  });
  return new PVectorMap(S, ports, d);
}
