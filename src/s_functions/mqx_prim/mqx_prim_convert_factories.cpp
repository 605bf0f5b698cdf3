// Factories of the type conversion and of the constant multiplier: each
// describes its operator in a POperatorInfo on its stack, builds the
// delegate of the chosen value kinds and wraps it in a PVectorMap.

#include "mqx_prim_convert_factories.h"

#include <type_traits>

#include "mqx_common/messages.h"
#include "mqx_prim_constmult.h"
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

} // namespace

// Works in two steps: the port types fix the three integer parameters, then two nested kind
// choices pick the delegate's template arguments. Whether the parts of a complex value are
// converted separately is decided by the output port alone.
PWork* createConvertWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!ports.hasFloatPort() || !hasPorts(ports, 1, 1)) return nullptr;
  const PDataType& in = typeOf(ports.inputs[0]);
  const PDataType& out = typeOf(ports.outputs[0]);
  if (!in.isFloat() && !out.isFloat()) return nullptr;
  POperatorInfo::initializeClass();
  POperatorInfo info;
  info.m_outTypes.push_back(POperatorInfo::portVarType(out, 1));
  info.m_inTypes.push_back(POperatorInfo::portVarType(in, 1));
  // For example, a fixed-point input with 8 fraction bits gives {-8, 0, output width}, and a
  // signed 16-bit output with 8 fraction bits gives {0, 8, -16}. Two float ports need no scaling,
  // so both scales stay 0.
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
      // The nested choice instantiates this lambda for the fixed-to-fixed pair too, so the test
      // must be made at compile time to keep the conversion operator from being instantiated for
      // it.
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

// Prepares two descriptions over the same constants, one for each part of the result, and their
// fixed-point wrappers; the output's kind and the complexity of output, input and constants then
// decide which of them the delegate receives.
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
  // Declared at function level because the descriptions below keep its address when the output is
  // fixed point; it must outlive them.
  const simulation::VarFloatType tmpFloat = mqx_prim::factory::tmpFloatType(in, out);
  // The multiplication's description with the given selector.
  auto product = [&](int sel) {
    POperatorArrayInit info(constants, out, ssGetPath(S));
    info.m_outTypes.push_back(fixed ? &tmpFloat : POperatorInfo::portVarType(out, 1));
    info.m_intParams = {constants.getNumElements(), sel};
    return info;
  };
  // Selector 2 means pairs only to the full-product operator. The single-part operator would take
  // it, like 1, as a request for imaginary data, so this condition must match the branches below
  // that build the full product.
  const POperatorArrayInit real = product(complexOut && complexIn && complexConstants ? 2 : 0);
  // A real input with real constants has no imaginary data to read: its
  // imaginary part is x * 0.
  const POperatorArrayInit imag = product(complexConstants ? 1 : -1);
  // The fixed-point wrappers' descriptions.
  auto wrapper = [&](const POperatorInfo& inner) {
    // Only the address of the inner description is kept, so the argument must be a named object
    // that outlives the wrapper, never a temporary.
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
        // Both parts are computed from the one real input: x = 2 with constant 3 + 4i gives 2 * 3
        // = 6 and 2 * 4 = 8.
        e->realForImag = true;
        return e;
      }
      // Here each output part needs both input parts: (1 + 2i)(3 + 4i) gives 3 - 8 = -5 and 6 + 4
      // = 10.
      if (complexConstants)
        return new CxDUnaryReIm<mqx_prim::PUnaryFixedReIm<simulation::PConstMultReIm<VarFloatRef>>, FixedRef>(
            realFixed);
      // With real constants one description serves both parts: (1 + 2i) * 3 gives 3 + 6i.
      return new CxDUnaryElementwise<Op, FixedRef, FixedRef>(realFixed);
    } else {
      using Op = simulation::PConstMult<R>;
      // A real output takes the selector 0 description, so imaginary data in the constants does
      // not enter the result.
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
