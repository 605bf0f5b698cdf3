// Factories of the comparison blocks and of the operand-set blocks: each
// describes its operator in a POperatorInfo on its stack, builds the
// delegate of the chosen value kind and wraps it in a PVectorMap.

#include "mqx_prim_float.h"

#include <string>
#include <type_traits>

#include "mqx_common/messages.h"
#include "mqx_prim_constmult.h"
#include "mqx_prim_factory_kinds.h"
#include "mqx_prim_ops.h"
#include "simulation/fixed_ops.h"
#include "simulation/float_arith_ops.h"
#include "simulation/float_flush_ops.h"
#include "simulation/operator_base.h"

using simulation::DoubleRef;
using simulation::FixedRef;
using simulation::SingleRef;
using simulation::VarFloatRef;

namespace {

using mqx_prim::factory::byKind;
using mqx_prim::factory::hasPorts;

const PDataType& typeOf(const PPortInfo* port) { return *port->dataType; }

// ---------------------------------------------------------------------------
// Comparisons

template <template <class> class Cmp, class Merge> PWork* createCompareWork(SimStruct* S, PBlockPortInfo& ports) {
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

// ---------------------------------------------------------------------------
// Operand-set blocks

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
template <template <class> class Op> PWork* createOperandSetWork(SimStruct* S, PBlockPortInfo& ports,
                                                                 std::initializer_list<unsigned> inputs,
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

PWork* createConvertWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!ports.hasFloatPort() || !hasPorts(ports, 1, 1)) return nullptr;
  const PDataType& in = typeOf(ports.inputs[0]);
  const PDataType& out = typeOf(ports.outputs[0]);
  if (!in.isFloat() && !out.isFloat()) return nullptr;
  POperatorInfo::initializeClass();
  POperatorInfo info;
  info.m_outTypes.push_back(POperatorInfo::portVarType(out, 1));
  info.m_inTypes.push_back(POperatorInfo::portVarType(in, 1));
  if (!in.isFloat())
    info.m_intParams = {-in.frac, 0, out.width};
  else if (!out.isFloat())
    // A Boolean carries the signed mark but is saturated as unsigned.
    info.m_intParams = {0, out.frac, out.isSigned && !out.isBoolean ? -out.width : out.width};
  else
    info.m_intParams = {0, 0, out.width};
  const bool complex = ports.outputs[0]->complexity == 2;
  ComplexDelegate* d = byKind(out, [&](auto to) -> ComplexDelegate* {
    using To = typename decltype(to)::Ref;
    return byKind(in, [&](auto from) -> ComplexDelegate* {
      using From = typename decltype(from)::Ref;
      if constexpr (std::is_same_v<To, FixedRef> && std::is_same_v<From, FixedRef>) {
        return nullptr; // excluded above
      } else {
        using Op = mqx_prim::PConvertWithShift<To, From>;
        if (complex) return new CxDUnaryElementwise<Op, To, From>(info);
        return new CxDUnary<Op, To, From>(info, false);
      }
    });
  });
  return new PVectorMap(S, ports, d);
}

namespace {

// One input and one real output.
bool servesRealUnary(const PBlockPortInfo& ports) { return hasPorts(ports, 1, 1) && ports.outputs[0]->complexity == 1; }

// The float builder: Op<R> on output 0's kind, null for fixed point.
template <template <class> class SingleDoubleOp, template <class> class VariableOp>
PWork* createFloatUnaryWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!servesRealUnary(ports)) return nullptr;
  const PDataType& out = typeOf(ports.outputs[0]);
  POperatorInfo::initializeClass();
  POperatorInfo info;
  info.m_outTypes.push_back(POperatorInfo::portVarType(out, 1));
  return byKind(out, [&](auto tag) -> PWork* {
    using R = typename decltype(tag)::Ref;
    if constexpr (std::is_same_v<R, FixedRef>)
      return nullptr;
    else if constexpr (std::is_same_v<R, VarFloatRef>)
      return new PVectorMap(S, ports, new CxDUnary<VariableOp<R>, R, R>(info, false));
    else
      return new PVectorMap(S, ports, new CxDUnary<SingleDoubleOp<R>, R, R>(info, false));
  });
}

template <template <class> class SingleDoubleOp, template <class> class VariableOp>
PWork* createRootWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!servesRealUnary(ports)) return nullptr;
  const PDataType& out = typeOf(ports.outputs[0]);
  if (out.isFloat()) return createFloatUnaryWork<SingleDoubleOp, VariableOp>(S, ports);
  return mqx_prim::factory::createUnaryFixedWork<VariableOp<VarFloatRef>>(S, ports, mqx_prim::factory::saturationCode(out),
                                                                          nullptr);
}

} // namespace

PWork* createFloatRecipSqrtWork(SimStruct* S, PBlockPortInfo& ports) {
  return createFloatUnaryWork<mqx_prim::PRecipSqrtLegacy, mqx_prim::PRecipSqrt>(S, ports);
}
PWork* createFloatReciprocalWork(SimStruct* S, PBlockPortInfo& ports) {
  return createFloatUnaryWork<mqx_prim::PReciprocal, mqx_prim::PReciprocal>(S, ports);
}
PWork* createFloatSqrtWork(SimStruct* S, PBlockPortInfo& ports) {
  return createFloatUnaryWork<mqx_prim::PSqrt, mqx_prim::PSqrt>(S, ports);
}
PWork* createRecipSqrtWork(SimStruct* S, PBlockPortInfo& ports) {
  return createRootWork<mqx_prim::PRecipSqrtLegacy, mqx_prim::PRecipSqrt>(S, ports);
}
PWork* createReciprocalWork(SimStruct* S, PBlockPortInfo& ports) {
  return createRootWork<mqx_prim::PReciprocal, mqx_prim::PReciprocal>(S, ports);
}
PWork* createSqrtWork(SimStruct* S, PBlockPortInfo& ports) {
  return createRootWork<mqx_prim::PSqrt, mqx_prim::PSqrt>(S, ports);
}

PWork* createSinCosPiXWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!hasPorts(ports, 1, 2) || ports.outputs[0]->complexity != 1) return nullptr;
  const PDataType& in = typeOf(ports.inputs[0]);
  const PDataType& out = typeOf(ports.outputs[0]);
  POperatorInfo::initializeClass();
  if (out.isFloat()) {
    POperatorInfo sine;
    sine.m_outTypes = {POperatorInfo::portVarType(out, 2), POperatorInfo::vTypeSilver};
    POperatorInfo cosine(sine);
    sine.addDataPortOut(0, out.getFloatPrecision());
    cosine.addDataPortOut(1, out.getFloatPrecision());
    return new PVectorMap(S, ports,
                          new CxDFusedUnaryPair<mqx_prim::PSinPiX<VarFloatRef>, mqx_prim::PCosPiX<VarFloatRef>, VarFloatRef,
                                                VarFloatRef>(sine, cosine, false));
  }
  const simulation::VarFloatType tmpFloat = mqx_prim::factory::tmpFloatType(in, out);
  POperatorInfo inner;
  inner.m_outTypes = {&tmpFloat, POperatorInfo::vTypeSilver};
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

namespace {

void flagInput(PBlockPortInfo& ports, size_t input) {
  if (ports.inputFlags.size() < ports.inputs.size()) ports.inputFlags.resize(ports.inputs.size(), 0);
  ports.inputFlags[input] = 1;
}

// 0 single, 1 double, 2 another float precision, 3 fixed point.
int kindIndex(const PDataType& type) { return type.isSingle() ? 0 : type.isDouble() ? 1 : type.isFloat() ? 2 : 3; }

} // namespace

PWork* createPownWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!hasPorts(ports, 2, 1)) return nullptr;
  const PDataType& out = typeOf(ports.outputs[0]);
  if (ports.outputs[0]->complexity != 1 || !out.isFloat()) return nullptr;
  POperatorInfo::initializeClass();
  POperatorInfo info;
  info.m_outTypes.push_back(POperatorInfo::portVarType(out, 1));
  info.m_intParams = {0};
  return new PVectorMap(S, ports, new CxDCtrlUnary<mqx_prim::PPown<VarFloatRef>, VarFloatRef, VarFloatRef>(info, false));
}

PWork* createLdExpWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!hasPorts(ports, 2, 1) || ports.outputs[0]->complexity != 1) return nullptr;
  const PDataType& out = typeOf(ports.outputs[0]);
  POperatorInfo::initializeClass();
  POperatorInfo info;
  info.m_outTypes.push_back(POperatorInfo::portVarType(out, 1));
  info.m_intParams = {0}; // x * 2^n, not 2^-n
  ComplexDelegate* d = byKind(out, [&](auto tag) -> ComplexDelegate* {
    using R = typename decltype(tag)::Ref;
    return new CxDCtrlUnary<mqx_prim::PLdExp<R>, R, R>(info, false);
  });
  flagInput(ports, 1);
  return new PVectorMap(S, ports, d);
}

PWork* createILogBWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!hasPorts(ports, 1, 1) || ports.outputs[0]->complexity != 1) return nullptr;
  const PDataType& in = typeOf(ports.inputs[0]);
  if (!in.isFloat()) return nullptr;
  POperatorInfo::initializeClass();
  POperatorInfo info;
  info.m_inTypes.push_back(POperatorInfo::portVarType(in, 1));
  info.m_outTypes.push_back(POperatorInfo::portVarType(typeOf(ports.outputs[0]), 1));
  const int half = 1 << (in.getFloatPrecision()->getWE() - 1);
  info.m_intParams = {-half, half - 1};
  ComplexDelegate* d = byKind(in, [&](auto tag) -> ComplexDelegate* {
    using R = typename decltype(tag)::Ref;
    if constexpr (std::is_same_v<R, FixedRef>)
      return nullptr; // declined above
    else
      return new CxDUnary<mqx_prim::PILogB<R>, FixedRef, R>(info, false);
  });
  return new PVectorMap(S, ports, d);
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

PWork* createConstMultWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!hasPorts(ports, 1, 1)) return nullptr;
  const MatrixParam constants = getMatrixParam(S, 10);
  // Element e takes constant e mod n: an empty list has none to take.
  if (constants.getNumElements() == 0) OSRLA_showErrorMessage("CONSTMULT_EMPTY_CONSTANTS", {{"block", ssGetPath(S)}});
  const PDataType& in = typeOf(ports.inputs[0]);
  const PDataType& out = typeOf(ports.outputs[0]);
  const bool complexOut = ports.outputs[0]->complexity == 2;
  const bool complexIn = ports.inputs[0]->complexity == 2;
  const bool complexConstants = constants.getImagData() != nullptr;
  const bool fixed = !out.isFloat();
  POperatorInfo::initializeClass();
  const simulation::VarFloatType tmpFloat = mqx_prim::factory::tmpFloatType(in, out);
  // The multiplication's description with the given selector.
  auto product = [&](int sel) {
    POperatorArrayInit info(constants, out, ssGetPath(S));
    info.m_outTypes.push_back(fixed ? &tmpFloat : POperatorInfo::portVarType(out, 1));
    info.m_intParams = {constants.getNumElements(), sel};
    return info;
  };
  const POperatorArrayInit real = product(complexOut && complexIn && complexConstants ? 2 : 0);
  // A real input with real constants has no imaginary data to read: its
  // imaginary part is x * 0.
  const POperatorArrayInit imag = product(complexConstants ? 1 : -1);
  // The fixed-point wrappers' descriptions.
  auto wrapper = [&](const POperatorInfo& inner) {
    POperatorInfo info;
    info.m_outTypes.push_back(&simulation::WideFixedType::legacy);
    info.m_intParams = {in.frac, out.frac, mqx_prim::factory::saturationCode(out)};
    info.innerInfo = &inner;
    return info;
  };
  const POperatorInfo realFixed = wrapper(real);
  const POperatorInfo imagFixed = wrapper(imag);

  ComplexDelegate* d = byKind(out, [&](auto tag) -> ComplexDelegate* {
    using R = typename decltype(tag)::Ref;
    if constexpr (std::is_same_v<R, FixedRef>) {
      using Op = mqx_prim::PUnaryFixed<simulation::PConstMult<VarFloatRef>>;
      if (!complexOut) return new CxDUnary<Op, FixedRef, FixedRef>(realFixed, false);
      if (!complexIn) {
        auto* e = new CxDUnaryElementwise<Op, FixedRef, FixedRef>(realFixed, imagFixed);
        e->realForImag = true;
        return e;
      }
      if (complexConstants)
        return new CxDUnaryReIm<mqx_prim::PUnaryFixedReIm<simulation::PConstMultReIm<VarFloatRef>>, FixedRef>(realFixed);
      return new CxDUnaryElementwise<Op, FixedRef, FixedRef>(realFixed);
    } else {
      using Op = simulation::PConstMult<R>;
      if (!complexOut) return new CxDUnary<Op, R, R>(real, false);
      if (!complexIn) {
        auto* e = new CxDUnaryElementwise<Op, R, R>(real, imag);
        e->realForImag = true;
        return e;
      }
      if (complexConstants) return new CxDUnaryReIm<simulation::PConstMultReIm<R>, R>(real);
      return new CxDUnaryElementwise<Op, R, R>(real);
    }
  });
  return new PVectorMap(S, ports, d);
}

namespace {

// The accumulator's three range values truncated toward zero, in parameter
// order; false when one lies outside the 32-bit range (or is NaN): such a
// value has no integer to truncate to and is never converted. The validator
// and the factory convert through this one function.
bool accumulatorRange(const MatrixParam& range, int (&v)[3]) {
  for (int i = 0; i < 3; ++i) {
    const double x = range.getRealData()[i];
    if (!(x > -2147483649.0 && x < 2147483648.0)) return false;
    v[i] = static_cast<int>(x);
  }
  return true;
}

bool ordered(const int (&v)[3]) { return v[0] < v[2] && v[2] <= v[1]; }

} // namespace

void validateAccumulator(SimStruct* S, PBlockPortInfo&) {
  const MatrixParam range = getMatrixParam(S, 10);
  if (range.getNumElements() != 3) OSRLA_showErrorMessage("ACCUMULATOR_WRONG_NUMBER_INITVALUES", {{"block", ssGetPath(S)}});
  int v[3];
  if (!accumulatorRange(range, v) || !ordered(v))
    OSRLA_showErrorMessage("ACCUMULATOR_INITVALUES_BAD_RANGE", {{"block", ssGetPath(S)}});
}

PWork* createAccumulatorWork(SimStruct* S, PBlockPortInfo& ports) {
  MQX_PRIM_REQUIRE(ports.outputs.size() == 4 && ports.inputs.size() == 2,
                   "blkParam.outputs.size() == 4 && blkParam.inputs.size() == 2");
  const MatrixParam range = getMatrixParam(S, 10);
  MQX_PRIM_REQUIRE(range.getNumElements() == 3, "nSize == 3");
  int v[3] = {0, 0, 0};
  // The validator has refused these parameters with a message already.
  MQX_PRIM_REQUIRE(accumulatorRange(range, v) && ordered(v), "(iVals[0] < iVals[2]) && (iVals[2] <= iVals[1])");
  const PDataType& in = typeOf(ports.inputs[0]);
  if (!in.isFloat()) return nullptr;
  POperatorInfo::initializeClass();
  POperatorInfo info;
  info.m_intParams = {v[0], v[1], v[2]};
  info.addInputVarType(in, 1);
  const simulation::VarType* t = in.getFloatPrecision();
  info.addDataPortIn(0, t);
  info.addDataPortOut(0, t);
  // The flags; the operator lists its control input (port 1) itself.
  for (unsigned q = 1; q <= 3; ++q) info.addControlPortOut(q);
  const int width = ports.outputs[0]->vecWidth;
  const int slots = width * ports.outputs[0]->complexity;
  simulation::OperationState* state = nullptr;
  ComplexDelegate* d = byKind(in, [&](auto tag) -> ComplexDelegate* {
    using R = typename decltype(tag)::Ref;
    if constexpr (std::is_same_v<R, FixedRef>) {
      return nullptr; // declined above
    } else {
      state = new simulation::OperationFloatAccState<R>(t, slots, 3 * slots);
      info.m_state = state;
      info.m_stateOffset = 0;
      using Op = simulation::PAccumulator<R>;
      if (ports.outputs[0]->complexity != 2) return new CxDCtrlGeneralScalar<Op, R, R>(info, false);
      // The imaginary part's values and flags follow the real part's.
      POperatorInfo imag = info;
      imag.m_stateOffset = width;
      return new CxDCtrlGeneralElementwise<Op, R, R>(info, imag);
    }
  });
  auto* work = new PVectorMap(S, ports, d);
  work->state = state;
  return work;
}

PWork* createPolynomialBankWork(SimStruct* S, PBlockPortInfo& ports) {
  if (ports.outputs.size() != 1 || ports.outputs[0]->complexity != 1 || ports.inputs.empty()) return nullptr;
  const std::string block = ssGetPath(S);
  const int banks = PrimMaskParameters::banks(S);
  if (banks < 1) OSRLA_showErrorMessage("POLYCOEF_BANKS_POS", {{"block", block}, {"banks", std::to_string(banks)}});
  const MatrixParam table = getMatrixParam(S, 10);
  const int rows = table.getRows();
  const int cols = table.getCols();
  if (rows % banks != 0)
    OSRLA_showErrorMessage("POLYCOEF_ROWS_MULTIPLE",
                           {{"block", block}, {"rows", std::to_string(rows)}, {"banks", std::to_string(banks)}});
  const int perBank = rows / banks;
  const int width = ports.inputs[0]->vecWidth;
  if (perBank != 1 && perBank != width)
    OSRLA_showErrorMessage("POLYCOEF_VECTOR_WIDTH_INPUT",
                           {{"block", block}, {"vwidth", std::to_string(perBank)}, {"vinput", std::to_string(width)}});
  if (cols < 3) OSRLA_showErrorMessage("POLYCOEF_ORDER_TOO_LOW", {{"block", block}, {"ncols", std::to_string(cols)}});
  const double* data = table.getRealData();
  for (int r = 0; r < rows; ++r)
    if (data[r] == 0.0 || data[r + (cols - 1) * rows] == 0.0)
      OSRLA_showErrorMessage("POLYCOEF_FIRSTLAST_COLUMN_ZEROS", {{"block", block}});
  const PDataType& out = typeOf(ports.outputs[0]);
  if (!out.isFloat()) return nullptr;
  POperatorInfo::initializeClass();
  POperatorArrayInit info(table, out, block);
  info.m_outTypes.push_back(POperatorInfo::portVarType(out, 1));
  info.m_intParams = {banks, rows, cols};
  ComplexDelegate* d = byKind(out, [&](auto tag) -> ComplexDelegate* {
    using R = typename decltype(tag)::Ref;
    if constexpr (std::is_same_v<R, FixedRef>)
      return nullptr; // declined above
    else
      return new CxDCtrlUnary<mqx_prim::PPolynomialBank<R>, R, R>(info, false);
  });
  return new PVectorMap(S, ports, d);
}

namespace {

// A float of 8 exponent and 23 fraction bits (the built-in single or a
// custom precision of that shape).
bool singleShaped(const PDataType& type) {
  const simulation::VarFloatType* p = type.getFloatPrecision();
  return p && p->getWE() == 8 && p->getWF() == 23;
}

template <class Op> PWork* createSingleAccWork(SimStruct* S, PBlockPortInfo& ports, std::initializer_list<unsigned> data) {
  const simulation::VarType* single = &simulation::SysSingleType::builtIn;
  POperatorInfo::initializeClass();
  POperatorInfo info;
  info.m_outTypes.push_back(single);
  for (unsigned p : data) info.addDataPortIn(p, single);
  info.addDataPortOut(0, single);
  const int width = ports.outputs[0]->vecWidth;
  auto* state = new simulation::OperationFloatAccState<SingleRef>(single, width * ports.outputs[0]->complexity, 0);
  info.m_state = state;
  info.m_stateOffset = 0;
  ComplexDelegate* d;
  if (ports.outputs[0]->complexity == 2) {
    POperatorInfo imag = info;
    imag.m_stateOffset = width;
    d = new CxDCtrlGeneralElementwise<Op, SingleRef, SingleRef>(info, imag);
  } else {
    d = new CxDCtrlGeneralScalar<Op, SingleRef, SingleRef>(info, false);
  }
  auto* work = new PVectorMap(S, ports, d);
  work->state = state;
  return work;
}

} // namespace

PWork* createFloatAccumulatorWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!hasPorts(ports, 2, 1) || !singleShaped(typeOf(ports.inputs[1]))) return nullptr;
  return createSingleAccWork<simulation::PFloatAcc>(S, ports, {1});
}

PWork* createFloatMultAccumulatorWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!hasPorts(ports, 3, 1) || !singleShaped(typeOf(ports.inputs[1])) || ports.outputs[0]->complexity != 1)
    return nullptr;
  return createSingleAccWork<simulation::PFloatMultAcc>(S, ports, {1, 2});
}
