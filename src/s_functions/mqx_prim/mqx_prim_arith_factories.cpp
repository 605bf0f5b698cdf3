// Factories of the arithmetic primitive blocks: each describes the operator
// in a POperatorInfo on its stack, builds the delegate of the output's
// value kind and wraps it in the vector work object of the block's shape.

#include "mqx_prim_arith_factories.h"

#include <algorithm>
#include <type_traits>

#include "mqx_common/messages.h"
#include "mqx_prim_factory_kinds.h"
#include "mqx_prim_ops.h"
#include "mqx_prim_stallnet.h"
#include "simulation/float_arith_ops.h"

using simulation::DoubleRef;
using simulation::FixedRef;
using simulation::SingleRef;
using simulation::VarFloatRef;

namespace {

using mqx_prim::factory::byKind;
using mqx_prim::factory::hasPorts;
using mqx_prim::factory::KindTag;

// The port helpers index and dereference without a check, so a factory must first confirm that the
// port exists, through hasPorts or a size test. A null return from a factory therefore has to come
// before the first call to them.
const PDataType& outType(const PBlockPortInfo& ports, size_t i = 0) { return *ports.outputs[i]->dataType; }
const PDataType& inType(const PBlockPortInfo& ports, size_t i) { return *ports.inputs[i]->dataType; }
// Complexity counts the parts of an element, 1 for real and 2 for complex. Only output 0 is asked;
// the inputs' complexity plays no part here.
bool complexOutput(const PBlockPortInfo& ports) { return ports.outputs[0]->complexity == 2; }

// A description with output 0's type (flag 1) as its only type.
POperatorInfo outputInfo(const PBlockPortInfo& ports) {
  // The class initialisation runs before a description is constructed or portVarType is called.
  // Factories that build their first description without this helper repeat the call themselves
  // and keep the same order.
  POperatorInfo::initializeClass();
  POperatorInfo info;
  info.m_outTypes.push_back(POperatorInfo::portVarType(outType(ports), 1));
  return info;
}

// ---------------------------------------------------------------------------
// Elementary functions

// One real output of a float kind and the given number of inputs (null for
// fixed point): make(tag, description) builds the work object.
template <class Make>
PWork* createRealFloatWork(PBlockPortInfo& ports, size_t inputs, Make&& make) {
  // The port count is tested first because complexOutput reads outputs[0]; the short circuit keeps
  // it from indexing an empty list.
  if (!hasPorts(ports, inputs, 1) || complexOutput(ports)) return nullptr;
  const POperatorInfo info = outputInfo(ports);
  return byKind(outType(ports), [&](auto tag) -> PWork* {
    // The tag turns the run-time kind into a type, so the fixed-point case has to be dropped at
    // compile time. With an ordinary if, make would still be instantiated for FixedRef, and with
    // it float-only operators.
    if constexpr (std::is_same_v<typename decltype(tag)::Ref, FixedRef>)
      return nullptr;
    else
      return make(tag, info);
  });
}

// Input and output share the reference type R, which comes from the output alone. The input port's
// own type is not examined here.
template <template <class> class Op>
PWork* createElementaryWork(SimStruct* S, PBlockPortInfo& ports) {
  return createRealFloatWork(ports, 1, [&](auto tag, const POperatorInfo& info) -> PWork* {
    using R = typename decltype(tag)::Ref;
    return new PVectorMap(S, ports, new CxDUnary<Op<R>, R, R>(info, false));
  });
}

// Unlike the other elementary functions, these do not go through byKind: single and double outputs
// also run on VarFloatRef, so one instantiation of the operator serves every float output, and the
// fixed-point path wraps that same instantiation.
template <template <class> class Op>
PWork* createPiXWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!hasPorts(ports, 1, 1) || complexOutput(ports)) return nullptr;
  POperatorInfo::initializeClass();
  POperatorInfo floating;
  const PDataType& out = outType(ports);
  if (out.isFloat()) {
    // The order of the two entries matters: the port's type is output type 0 and the working type
    // follows as output type 1. Flags 1 and 2 are combined here, where outputInfo passes 1 alone;
    // createMultWork passes the same 3 for its variable-precision description.
    floating.m_outTypes.push_back(POperatorInfo::portVarType(out, 1 | 2));
    floating.m_outTypes.push_back(POperatorInfo::vTypeSilver);
    return new PVectorMap(S, ports, new CxDUnary<Op<VarFloatRef>, VarFloatRef, VarFloatRef>(floating, false));
  }
  // The saturation code is that of a signed format of the output's width,
  // whatever the output's signedness.
  return mqx_prim::factory::createUnaryFixedWork<Op<VarFloatRef>>(S, ports, -out.width, POperatorInfo::vTypeSilver);
}

// ---------------------------------------------------------------------------
// Rounding, absolute value and negation

template <template <class> class Op, bool AcceptsFixed>
PWork* createPartwiseUnaryWork(SimStruct* S, PBlockPortInfo& ports) {
  // Complex outputs are allowed here, so the complexity is not a reason for null as it is in
  // createRealFloatWork; it selects the delegate instead. Null comes from a wrong port count or,
  // when AcceptsFixed is false, from a fixed-point output.
  if (!hasPorts(ports, 1, 1)) return nullptr;
  const POperatorInfo info = outputInfo(ports);
  const bool complex = complexOutput(ports);
  return byKind(outType(ports), [&](auto tag) -> PWork* {
    using R = typename decltype(tag)::Ref;
    // Both conditions are compile-time constants, so an operator passed with AcceptsFixed false is
    // never instantiated for FixedRef. With true, the fixed kind takes the same path as the float
    // kinds.
    if constexpr (std::is_same_v<R, FixedRef> && !AcceptsFixed) {
      return nullptr;
    } else {
      // The cast gives the conditional expression its type: its two arms are pointers to unrelated
      // delegate templates, which have no common type until one is converted to the base pointer.
      ComplexDelegate* d = complex ? static_cast<ComplexDelegate*>(new CxDUnaryElementwise<Op<R>, R, R>(info))
                                   : new CxDUnary<Op<R>, R, R>(info, false);
      return new PVectorMap(S, ports, d);
    }
  });
}

// ---------------------------------------------------------------------------
// Two-operand blocks

// The remainder: fmod for single and double, the truncated-quotient
// remainder for variable precision.
template <class R>
struct RemainderOf {
  using type = mqx_prim::PModOp<R>;
};
// Only variable precision departs from the primary template. The primary would also match
// FixedRef, but createModWork goes through createRealFloatWork, which drops that kind before the
// operator is named.
template <>
struct RemainderOf<VarFloatRef> {
  using type = mqx_prim::PModTrunc<VarFloatRef>;
};
// createFloatBinaryWork expects a template that is itself the operator. RemainderOf only carries
// the operator as a nested type, so this alias turns the lookup into something that can be passed
// as Op.
template <class R>
using PRemainder = typename RemainderOf<R>::type;

template <template <class> class Op>
PWork* createFloatBinaryWork(SimStruct* S, PBlockPortInfo& ports) {
  return createRealFloatWork(ports, 2, [&](auto tag, const POperatorInfo& info) -> PWork* {
    using R = typename decltype(tag)::Ref;
    // The two false flags make the delegate take the real part of both inputs.
    // buildComplexDotProduct shows their effect: the first selects the part of input 0, the second
    // makes input 1 supply the opposite part.
    return new PVectorMap2Input(S, ports, new CxDReduce2Op<Op<R>, R>(info, false, false));
  });
}

template <template <class> class Op>
PWork* createBinaryWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!hasPorts(ports, 2, 1)) return nullptr;
  const POperatorInfo info = outputInfo(ports);
  const bool complex = complexOutput(ports);
  // The explicit return type is needed because the two returns yield different delegate classes.
  // The choice on complexity is an ordinary if, so both delegates must compile for every kind,
  // fixed point included.
  CxDReduce* d = byKind(outType(ports), [&](auto tag) -> CxDReduce* {
    using R = typename decltype(tag)::Ref;
    if (complex) return new CxD2InputsElementwise<Op<R>, R>(info);
    return new CxDReduce2Op<Op<R>, R>(info, false, false);
  });
  return new PVectorMap2Input(S, ports, d);
}

// A float output over a fixed-point input: the variable-precision reference
// cannot hold the legacy fixed type.
void rejectMixedFixedFloat(SimStruct* S, const PBlockPortInfo& ports) {
  // The check works in one direction only. A fixed-point output returns here whatever its inputs
  // are, and a float output passes when every input is a float, even if the precisions differ.
  if (!outType(ports).isFloat()) return;
  for (const PPortInfo* in : ports.inputs)
    if (!in->dataType->isFloat()) OSRLA_showErrorMessage("PRIM_MIXED_FIXED_FLOAT_PORTS", {{"block", ssGetPath(S)}});
}

// The kind of a multiplier's or dot product's operands: single or double
// when all three ports are, else variable precision for a float output,
// else fixed point.
enum class OperandKind { Single, Double, Variable, Fixed };
// The exact matches are tested before isFloat, which is also true of single and double. A single
// output with inputs single and double fails both exact tests and becomes Variable; a fixed-point
// output ends as Fixed without regard to its inputs.
OperandKind operandKind(const PBlockPortInfo& ports) {
  const PDataType &out = outType(ports), &a = inType(ports, 0), &b = inType(ports, 1);
  if (out.isSingle() && a.isSingle() && b.isSingle()) return OperandKind::Single;
  if (out.isDouble() && a.isDouble() && b.isDouble()) return OperandKind::Double;
  if (out.isFloat()) return OperandKind::Variable;
  return OperandKind::Fixed;
}
// Turns the run-time kind into a tag type for make. The return type is deduced, so make must
// return the same type for all four tags; the callers' lambdas spell theirs out for that reason.
template <class Make>
auto byOperandKind(OperandKind kind, Make&& make) {
  switch (kind) {
  case OperandKind::Single: return make(KindTag<SingleRef>{});
  case OperandKind::Double: return make(KindTag<DoubleRef>{});
  case OperandKind::Variable: return make(KindTag<VarFloatRef>{});
  // Fixed leaves the switch for the return below it, which gives the function a value on every
  // path, even for an enum value outside the listed ones.
  case OperandKind::Fixed: break;
  }
  return make(KindTag<FixedRef>{});
}

// The multiplier's delegate by the output's and the inputs' complexity.
template <class Op, class ComplexOp, class R>
CxDReduce* multDelegate(const PBlockPortInfo& ports, const POperatorInfo& info) {
  // A real output needs a single real product, so the inputs' complexity is not looked at in this
  // case.
  if (!complexOutput(ports)) return new CxDReduce2Op<Op, R>(info, false, false);
  // Only two complex operands need the full product, in which each output part depends on both
  // parts of both inputs.
  if (ports.inputs[0]->complexity == 2 && ports.inputs[1]->complexity == 2)
    return new CxD2InputsReIm<ComplexOp, R>(info);
  // With one complex operand the product can be formed part by part, provided the real operand is
  // used for both parts. For (2+3i)*4 the parts are 2*4 = 8 and 3*4 = 12; taking the real
  // operand's imaginary part as 0 would make the second part 0.
  auto* d = new CxD2InputsElementwise<Op, R>(info);
  d->realForImag = true;
  return d;
}

} // namespace

// The macro adds the mqx_prim qualifier, so the list below names bare operators. It is undefined
// after the list to keep the name out of the rest of the translation unit.
#define MQX_PRIM_ELEMENTARY(FACTORY, OP)                                                                               \
  PWork* FACTORY(SimStruct* S, PBlockPortInfo& ports) { return createElementaryWork<mqx_prim::OP>(S, ports); }
MQX_PRIM_ELEMENTARY(createSinWork, PSin)
MQX_PRIM_ELEMENTARY(createCosWork, PCos)
MQX_PRIM_ELEMENTARY(createTanWork, PTan)
MQX_PRIM_ELEMENTARY(createCotWork, PCot)
MQX_PRIM_ELEMENTARY(createASinWork, PASin)
MQX_PRIM_ELEMENTARY(createACosWork, PACos)
MQX_PRIM_ELEMENTARY(createATanWork, PATan)
MQX_PRIM_ELEMENTARY(createASinPiWork, PASinPi)
MQX_PRIM_ELEMENTARY(createACosPiWork, PACosPi)
MQX_PRIM_ELEMENTARY(createATanPiWork, PATanPi)
MQX_PRIM_ELEMENTARY(createCbrtWork, PCbrt)
MQX_PRIM_ELEMENTARY(createLogWork, PLog)
MQX_PRIM_ELEMENTARY(createLog2Work, PLog2)
MQX_PRIM_ELEMENTARY(createLog10Work, PLog10)
MQX_PRIM_ELEMENTARY(createLog1pWork, PLog1p)
MQX_PRIM_ELEMENTARY(createExpWork, PExp)
MQX_PRIM_ELEMENTARY(createExp2Work, PExp2)
MQX_PRIM_ELEMENTARY(createExp10Work, PExp10)
MQX_PRIM_ELEMENTARY(createExpm1Work, PExpm1)
#undef MQX_PRIM_ELEMENTARY

PWork* createSinPiXWork(SimStruct* S, PBlockPortInfo& ports) { return createPiXWork<mqx_prim::PSinPiX>(S, ports); }
PWork* createCosPiXWork(SimStruct* S, PBlockPortInfo& ports) { return createPiXWork<mqx_prim::PCosPiX>(S, ports); }
PWork* createTanPiXWork(SimStruct* S, PBlockPortInfo& ports) { return createPiXWork<mqx_prim::PTanPiX>(S, ports); }
PWork* createCotPiXWork(SimStruct* S, PBlockPortInfo& ports) { return createPiXWork<mqx_prim::PCotPiX>(S, ports); }

PWork* createRintWork(SimStruct* S, PBlockPortInfo& ports) {
  return createPartwiseUnaryWork<mqx_prim::PRint, false>(S, ports);
}
PWork* createRoundWork(SimStruct* S, PBlockPortInfo& ports) {
  return createPartwiseUnaryWork<mqx_prim::PRound, false>(S, ports);
}
PWork* createFloorWork(SimStruct* S, PBlockPortInfo& ports) {
  return createPartwiseUnaryWork<mqx_prim::PFloor, false>(S, ports);
}
PWork* createCeilWork(SimStruct* S, PBlockPortInfo& ports) {
  return createPartwiseUnaryWork<mqx_prim::PCeil, false>(S, ports);
}
PWork* createFracWork(SimStruct* S, PBlockPortInfo& ports) {
  return createPartwiseUnaryWork<mqx_prim::PFrac, false>(S, ports);
}
// The true argument lets FixedRef through, so the operator must compile for fixed point as well as
// for the float kinds. PNeg below is under the same requirement.
PWork* createAbsWork(SimStruct* S, PBlockPortInfo& ports) {
  return createPartwiseUnaryWork<mqx_prim::PAbs, true>(S, ports);
}
PWork* createNegWork(SimStruct* S, PBlockPortInfo& ports) {
  return createPartwiseUnaryWork<mqx_prim::PNeg, true>(S, ports);
}

PWork* createATan2Work(SimStruct* S, PBlockPortInfo& ports) {
  return createFloatBinaryWork<mqx_prim::PATan2>(S, ports);
}
PWork* createHypotWork(SimStruct* S, PBlockPortInfo& ports) {
  return createFloatBinaryWork<mqx_prim::PHypot>(S, ports);
}
PWork* createPowWork(SimStruct* S, PBlockPortInfo& ports) { return createFloatBinaryWork<mqx_prim::PPow>(S, ports); }
PWork* createPowrWork(SimStruct* S, PBlockPortInfo& ports) { return createFloatBinaryWork<mqx_prim::PPowr>(S, ports); }
PWork* createModWork(SimStruct* S, PBlockPortInfo& ports) { return createFloatBinaryWork<PRemainder>(S, ports); }

PWork* createSubWork(SimStruct* S, PBlockPortInfo& ports) { return createBinaryWork<simulation::PSubOp>(S, ports); }
PWork* createMaxWork(SimStruct* S, PBlockPortInfo& ports) { return createBinaryWork<mqx_prim::PMax>(S, ports); }
PWork* createMinWork(SimStruct* S, PBlockPortInfo& ports) { return createBinaryWork<mqx_prim::PMin>(S, ports); }
PWork* createMagMaxWork(SimStruct* S, PBlockPortInfo& ports) { return createBinaryWork<mqx_prim::PMagMax>(S, ports); }
PWork* createMagMinWork(SimStruct* S, PBlockPortInfo& ports) { return createBinaryWork<mqx_prim::PMagMin>(S, ports); }
PWork* createDimWork(SimStruct* S, PBlockPortInfo& ports) { return createBinaryWork<mqx_prim::PDim>(S, ports); }

// One delegate evaluates both functions of the same input and writes two ports. The kind, the
// complexity test and the precision given to both descriptions come from output 0.
PWork* createSinCosWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!hasPorts(ports, 1, 2) || complexOutput(ports)) return nullptr;
  const PDataType& out = outType(ports);
  // Fixed point leaves here, before getFloatPrecision is called on the type.
  if (!out.isFloat()) return nullptr;
  POperatorInfo sine = outputInfo(ports);
  // The copy is taken before either description receives its data port. Made after the next line,
  // it would carry the sine's port 0 along with its own port 1.
  POperatorInfo cosine(sine);
  sine.addDataPortOut(0, out.getFloatPrecision());
  cosine.addDataPortOut(1, out.getFloatPrecision());
  return byKind(out, [&](auto tag) -> PWork* {
    using R = typename decltype(tag)::Ref;
    // The early return already keeps fixed point away at run time, but byKind still instantiates
    // the lambda for FixedRef, so the branch must be removed at compile time too.
    if constexpr (std::is_same_v<R, FixedRef>)
      return nullptr;
    else
      return new PVectorMap(S, ports,
                            new CxDFusedUnaryPair<mqx_prim::PSin<R>, mqx_prim::PCos<R>, R, R>(sine, cosine, false));
  });
}

PWork* createConjugateWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!hasPorts(ports, 1, 1)) return nullptr;
  const POperatorInfo info = outputInfo(ports);
  const bool complex = complexOutput(ports);
  ComplexDelegate* d = byKind(outType(ports), [&](auto tag) -> ComplexDelegate* {
    using R = typename decltype(tag)::Ref;
    // The conjugate treats the two parts differently, so it needs the delegate that works on a
    // whole complex value rather than an elementwise one. A real output has nothing to negate and
    // uses the identity.
    if (complex) return new CxDUnaryReIm<mqx_prim::PComplexConjugate<R>, R>(info);
    return new CxDUnary<simulation::PIdentity<R>, R, R>(info, false);
  });
  return new PVectorMap(S, ports, d);
}

PWork* createMultWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!hasPorts(ports, 2, 1)) return nullptr;
  rejectMixedFixedFloat(S, ports);
  POperatorInfo info = outputInfo(ports);
  const PDataType &out = outType(ports), &a = inType(ports, 0), &b = inType(ports, 1);
  CControl* control = getControl(S);
  // Without a control object the setting counts as off, so the products are shifted.
  const bool reinterpret = control != nullptr && control->getReinterpretCastMult();
  // A raw product has a.frac + b.frac fraction bits, and the parameter is the change needed to
  // reach the output's. With fractions 10 and 12 and an output fraction of 15 it is 15 - 12 - 10 =
  // -7, seven bits fewer. It is pushed under the same condition that selects the shifting
  // operators below; the two must stay in step.
  if (!reinterpret && !out.isFloat()) info.m_intParams.push_back(out.frac - b.frac - a.frac);
  const OperandKind kind = operandKind(ports);
  // This stays empty unless the kind is Variable, and only the VarFloatRef branch below picks it.
  // It carries the input types too, because the operands may differ in precision from each other
  // and from the output.
  POperatorInfo variable;
  if (kind == OperandKind::Variable) {
    variable.m_outTypes.push_back(POperatorInfo::portVarType(out, 3));
    variable.m_inTypes = {POperatorInfo::portVarType(a, 3), POperatorInfo::portVarType(b, 3)};
  }
  CxDReduce* d = byOperandKind(kind, [&](auto tag) -> CxDReduce* {
    using R = typename decltype(tag)::Ref;
    if constexpr (std::is_same_v<R, FixedRef>) {
      // The reinterpret case uses the plain operators, which match a description without a shift
      // parameter.
      if (reinterpret) return multDelegate<simulation::PMultOp<R>, mqx_prim::PComplexMultOp<R>, R>(ports, info);
      return multDelegate<mqx_prim::PMultWithShift<R>, mqx_prim::PComplexMultWithShift<R>, R>(ports, info);
    } else {
      const POperatorInfo& chosen = std::is_same_v<R, VarFloatRef> ? variable : info;
      return multDelegate<simulation::PMultOp<R>, mqx_prim::PComplexMultOp<R>, R>(ports, chosen);
    }
  });
  auto* work = new PVectorMap2Input(S, ports, d);
  // The shift was computed from the inputs' own fraction lengths, so each input has to be
  // delivered with its own and not aligned to a common one.
  ports.setAllInputFlags();
  return work;
}

PWork* createDivideWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!hasPorts(ports, 2, 1) || complexOutput(ports)) return nullptr;
  // Not const, and captured by reference: the fixed-point branch adds the integer parameters
  // before it constructs the delegate from it.
  POperatorInfo info = outputInfo(ports);
  CxDReduce* d = byKind(outType(ports), [&](auto tag) -> CxDReduce* {
    using R = typename decltype(tag)::Ref;
    if constexpr (std::is_same_v<R, FixedRef>) {
      const PDataType &out = outType(ports), &n = inType(ports, 0), &den = inType(ports, 1);
      const int s = out.isSigned ? 1 : 0;
      // The parameters are positional. For a signed 18-bit output, a signed 16-bit numerator and
      // an unsigned 8-bit denominator they are 1, 15, -1, 17, 18. The second and third are the
      // operands' sign bit positions, -1 marking an unsigned operand.
      info.m_intParams = {out.width - s - n.width, (n.isSigned ? n.width : 0) - 1, (den.isSigned ? den.width : 0) - 1,
                          out.width - s, out.width};
      return new CxDReduce2Op<mqx_prim::PDivWithShift<R>, R>(info, false, false);
    } else {
      return new CxDReduce2Op<mqx_prim::PDivOp<R>, R>(info, false, false);
    }
  });
  auto* work = new PVectorMap2Input(S, ports, d);
  ports.setAllInputFlags();
  return work;
}

PWork* createSumWork(SimStruct* S, PBlockPortInfo& ports) {
  // hasPorts is not used because the number of inputs is free; it decides between reducing one
  // vector and reducing across ports.
  if (ports.outputs.size() != 1) return nullptr;
  const POperatorInfo info = outputInfo(ports);
  const bool complex = complexOutput(ports);
  const bool oneInput = ports.inputs.size() == 1;
  return byKind(outType(ports), [&](auto tag) -> PWork* {
    using R = typename decltype(tag)::Ref;
    using Add = simulation::PAddOp<R>;
    // Fixed-point addition is exact, so the order of the terms cannot change the sum and a running
    // reduction will do. Float sums round at each step, so their result depends on the order, and
    // the stack delegates exist to keep the tree order.
    if constexpr (std::is_same_v<R, FixedRef>) {
      CxDReduce* d = complex ? static_cast<CxDReduce*>(new CxD2InputsElementwise<Add, R>(info))
                             : new CxDReduce2Op<Add, R>(info, false, false);
      if (oneInput) return new PVectorReduce(S, ports, d);
      return new PVectorMapInputReduce(S, ports, d);
    } else {
      CxDStack* d = complex ? static_cast<CxDStack*>(new CxDElementwiseBinaryStack<Add, R>(info))
                            : new CxDBinaryStack<Add, R>(info, false);
      if (oneInput) return new PVectorTreeReduce(S, ports, d);
      return new PVectorMapInputTree(S, ports, d);
    }
  });
}

namespace {
// The larger width counts the products, so a scalar paired with a vector of 8 gives 8. Both
// builders size their product arrays with it, and it needs both inputs to exist.
int dotWidth(const PBlockPortInfo& ports) { return std::max(ports.inputs[0]->vecWidth, ports.inputs[1]->vecWidth); }
} // namespace

// Chains two delegates through one intermediate: the multiplier stores the products in p and the
// adder stack reads them from there. Typing p by the product description is what rounds each
// product to the output's type before the sum.
template <class Ref>
PVectorReduce2InputReduce* buildRealDotProduct(SimStruct* S, PBlockPortInfo& ports, const POperatorInfo& product,
                                               const POperatorInfo& sum) {
  const int n = dotWidth(ports);
  auto* m = new CxDReduce2Op<simulation::PMultOp<Ref>, Ref>(product, false, false);
  auto* a = new CxDBinaryStack<simulation::PAddOp<Ref>, Ref>(sum, false);
  auto* p = new DelegateIntermediate<Ref>(product.getVarTypeOut(0), 1, n, 1);
  m->binding.outputIntermediate = p;
  a->binding.inputIntermediate = p;
  // No final delegate is passed, and the adder has no output intermediate, since its sum is
  // already the result.
  auto* work = new PVectorReduce2InputReduce(S, ports, {m}, {a}, nullptr);
  // Both bindings hold a plain pointer to p, so it has to live as long as the delegates run; the
  // work object is given it for that purpose.
  work->addResource(p);
  return work;
}

// Splits the complex sum into four real dot products and combines them at the end. For
// (1+2i)*(3+4i) the sums rr, ii, ri, ir are 3, 8, 4, 6, giving 3 - 8 = -5 and 4 + 6 = 10. The four
// tables are read by the same index and must be changed together.
template <class Ref>
PVectorReduce2InputReduce* buildComplexDotProduct(SimStruct* S, PBlockPortInfo& ports, const POperatorInfo& product,
                                                  const POperatorInfo& sum) {
  const int n = dotWidth(ports);
  using Mult = CxDReduce2Op<simulation::PMultOp<Ref>, Ref>;
  using Adder = CxDBinaryStack<simulation::PAddOp<Ref>, Ref>;
  // rr, ii, ri, ir: re0 re1, im0 im1, re0 im1, im0 re1.
  const bool multImag[4] = {false, true, false, true};
  // The imaginary flag picks input 0's part, and the swap flag gives input 1 the opposite one.
  // Entry 3, true and true, is therefore im0 re1.
  const bool multSwap[4] = {false, false, true, true};
  // Together with the column this places each sum in its own cell of partial: rr and ii in the
  // real part, ri and ir in the imaginary part, at columns 0 and 1. The final step subtracts
  // across the columns for the real part and adds for the imaginary part.
  const bool adderImag[4] = {false, false, true, true};
  const int adderColumn[4] = {0, 1, 0, 1};
  std::vector<CxDReduce*> mults;
  std::vector<CxDStack*> adders;
  std::vector<DelegateIntermediate<Ref>*> products;
  // Two columns by two parts, one cell for each of the four sums, in the type of the sum.
  auto* partial = new DelegateIntermediate<Ref>(sum.getVarTypeOut(0), 1, 2, 2);
  for (int i = 0; i < 4; ++i) {
    auto* m = new Mult(product, multImag[i], multSwap[i]);
    auto* a = new Adder(sum, adderImag[i]);
    auto* p = new DelegateIntermediate<Ref>(product.getVarTypeOut(0), 1, n, 1);
    // Each product array is one part wide, so the part the multiplier
    // writes and the adder reads wraps onto it.
    m->binding.outputIntermediate = p;
    a->binding.inputIntermediate = p;
    a->binding.outputIntermediate = partial;
    a->binding.outputOffset.column = adderColumn[i];
    mults.push_back(m);
    adders.push_back(a);
    products.push_back(p);
  }
  auto* final = new CxD2InputsReIm<mqx_prim::PComplexSubAdd<Ref>, Ref>(sum);
  // The last delegate takes its operands from the partial sums instead of the input ports.
  final->binding.inputIntermediate = partial;
  auto* work = new PVectorReduce2InputReduce(S, ports, mults, adders, final);
  // All five intermediates go to the work object; one left out would still be referenced by the
  // bindings but have no holder.
  for (auto* p : products) work->addResource(p);
  work->addResource(partial);
  return work;
}

PWork* createDotProductWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!hasPorts(ports, 2, 1)) return nullptr;
  rejectMixedFixedFloat(S, ports);
  POperatorInfo::initializeClass();
  POperatorInfo product;
  // The inputs are described with their own types and the output with the port's, so a product may
  // take operands of mixed precision and still be rounded to the output's type.
  product.m_inTypes = {POperatorInfo::portVarType(inType(ports, 0), 1),
                       POperatorInfo::portVarType(inType(ports, 1), 1)};
  product.m_outTypes.push_back(POperatorInfo::portVarType(outType(ports), 1));
  const POperatorInfo sum = outputInfo(ports);
  const bool complex = complexOutput(ports);
  PVectorReduce2InputReduce* work = byOperandKind(operandKind(ports), [&](auto tag) -> PVectorReduce2InputReduce* {
    using R = typename decltype(tag)::Ref;
    if (complex) return buildComplexDotProduct<R>(S, ports, product, sum);
    return buildRealDotProduct<R>(S, ports, product, sum);
  });
  ports.setAllInputFlags();
  return work;
}
