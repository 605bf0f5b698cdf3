/*
 * Derives the output types of the function blocks from copies of their input types, which each
 * rule constrains, widens or reshapes. A rule records an input's type before it reshapes the copy,
 * so the output's shape does not leak back into the input. Some handlers work on port and wire
 * objects, the others by name, and the two multi-function handlers share one rule that a flag
 * switches between fixed and floating-point data. Two of the floating-point rules also take a type
 * found at the output when input 0 has none.
 */
#include "vorsk/primblocks/floatfunctyperules.h"

#include <cstdint>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace internal {

namespace {

// The ports and wires of one multi-function block type.
struct MFuncNames {
  // The struct is filled by position from four references of one type, so the callers' braces must
  // keep the order opcode, s, out, flag; a swap would still compile.
  const StaticString& opcode;
  const StaticString& s;
  const StaticString& out;
  const StaticString& flag;
};

// The multi-function rule; floatData says whether the data inputs must be
// floating point or fixed point.
void multiFunctionRule(TypeInferAPI2& api, const MFuncNames& names, bool floatData) {
  Context* ctx = ContextMgr::get();
  NumTypeSpec opcode = typeSpec(api.getPortType(names.opcode), ctx);
  NumTypeSpec data[3];
  for (int i = 0; i < 3; ++i) data[i] = typeSpec(api.getPortType(numberName(i, ctx)), ctx);
  NumTypeSpec s = typeSpec(api.getPortType(names.s), ctx);
  opcode.requireFixed();
  opcode.requireReal();
  s.requireFixed();
  s.requireReal();
  // Taken by reference because the require calls act on the spec itself, and the constrained specs
  // are what is recorded below and folded into the output.
  for (NumTypeSpec& d : data) {
    d.requireReal();
    if (floatData)
      d.requireFloat();
    else
      d.requireFixed();
  }
  api.setPortType(names.opcode, typeValue(opcode, ctx));
  for (int i = 0; i < 3; ++i) api.setPortType(numberName(i, ctx), typeValue(data[i], ctx));
  api.setPortType(names.s, typeValue(s, ctx));

  NumTypeSpec out = data[0];
  out.applyOp(data[1], NumTypeSpec::OP_WIDEST);
  out.applyOp(data[2], NumTypeSpec::OP_WIDEST);
  // The opcode and "s" add only their shape; their widths play no part in the widest type.
  out.mergeDecors(opcode);
  out.mergeDecors(s);
  api.setWireType(names.out, typeValue(out, ctx));
  // Without an output type there is no flag type either.
  if (!out.valid()) return;
  // The output spec is reused for the flag so that it keeps the merged shape while its format
  // becomes one unsigned bit. This has to follow the recording of the output type, which it
  // overwrites.
  out.setToFixed(false, 1, 0);
  api.setWireType(names.flag, typeValue(out, ctx));
}

} // namespace

void UnaryFloatTypeHandler::inferTypes(TypeInferAPI& api) const {
  Context* ctx = api.getBlock().getContext();
  const Port* in = api.getPort(numberName(0, ctx));
  const Wire* out = api.getWire(A_PRIM_WIRE_OUT);
  PureValueRef type = api.getConnectedType(in);
  // Backwards from the output: its own type, or one a consumer recorded.
  if (!type.valid()) type = api.getConnectedType(out);
  // An unknown type ends here as well as a fixed-point one, and nothing is recorded.
  if (!typeSpec(type, ctx).isFloat()) return;
  api.setType(in, type);
  api.setType(out, type);
  api.setType(api.getWire(A_PRIM_WIRE_AUX), type);
}

void UnaryFloatSelectTypeHandler::inferTypes(TypeInferAPI& api) const {
  Context* ctx = api.getBlock().getContext();
  const Port* in0 = api.getPort(numberName(0, ctx));
  const Port* in1 = api.getPort(numberName(1, ctx));
  const Wire* out = api.getWire(A_PRIM_WIRE_OUT);
  PureValueRef type0 = api.getConnectedType(in0);
  if (!type0.valid()) type0 = api.getConnectedType(out);
  PureValueRef type1;
  if (in1) {
    type1 = api.getConnectedType(in1);
    // Recorded ahead of the float test, so input 1 gets its type even while input 0 has none.
    api.setType(in1, type1);
  }
  NumTypeSpec result = typeSpec(type0, ctx);
  if (!result.isFloat()) return;
  api.setType(in0, type0);
  // An input 1 without a type yet leaves the output untyped.
  if (in1) result.mergeVectors(typeSpec(type1, ctx));
  setSpec(api, out, result);
}

void LdExpFloatTypeHandler::inferTypes(TypeInferAPI& api) const {
  Context* ctx = api.getBlock().getContext();
  const Port* value = api.getPort(numberName(0, ctx));
  const Port* exponent = api.getPort(numberName(1, ctx));
  NumTypeSpec result = typeSpec(api.getConnectedType(value), ctx);
  const PureValueRef exponentType = api.getConnectedType(exponent);
  const NumTypeSpec exponentSpec = typeSpec(exponentType, ctx);
  // The value input is recorded before the exponent's vector lengths are merged in, so it keeps
  // its own shape.
  setSpec(api, value, result);
  if (exponentSpec.valid()) {
    result.mergeVectors(exponentSpec);
    setSpec(api, api.getWire(A_PRIM_WIRE_OUT), result);
  }
  // An exponent that is not fixed point still shapes the output above but is itself left untyped.
  if (exponentSpec.isFixed()) api.setType(exponent, exponentType);
}

void ILogBTypeHandler::inferTypes(TypeInferAPI& api) const {
  Context* ctx = api.getBlock().getContext();
  const Port* in = api.getPort(numberName(0, ctx));
  const PureValueRef type = api.getConnectedType(in);
  NumTypeSpec result = typeSpec(type, ctx);
  if (!result.isFloat()) return;
  api.setType(in, type);
  // Only the number format changes, so the result keeps the input's shape: an exponent width of 8
  // gives a signed 8-bit integer without fraction bits.
  result.setToFixed(true, result.exponentWidth(), 0);
  setSpec(api, api.getWire(A_PRIM_WIRE_OUT), result);
}

void SinCosTypeHandler::inferTypes(TypeInferAPI& api) const {
  Context* ctx = api.getBlock().getContext();
  const Port* in = api.getPort(numberName(0, ctx));
  const PureValueRef type = api.getConnectedType(in);
  if (!type.valid()) return;
  api.setType(in, type);
  const NumTypeSpec spec = typeSpec(type, ctx);
  NumTypeSpec result = spec;
  if (!spec.isFloat()) {
    // Enough for -1 to 1 at the input's step; real even for a complex
    // input. A fraction width that leaves no bit gives no type.
    result = NumTypeSpec::sfixed(2, 0);
    // An input with 14 fraction bits gives 2 integer and 14 fraction bits, however many integer
    // bits the input has.
    setCheckedFixedBits(result, 2, spec.fracBits());
    result.mergeVectors(spec);
  }
  setSpec(api, api.getWire(A_PRIM_WIRE_OUT), result);
  setSpec(api, api.getWire(A_PRIM_WIRE_AUX), result);
}

void CordicTypeHandler::inferTypes(TypeInferAPI& api) const {
  Context* ctx = api.getBlock().getContext();
  const Port* xPort = api.getPort(A_CORDIC_PORT_X);
  const Port* yPort = api.getPort(A_CORDIC_PORT_Y);
  const Port* anglePort = api.getPort(A_CORDIC_PORT_ANGLE);
  const Port* modePort = api.getPort(A_CORDIC_PORT_MODE);
  NumTypeSpec specs[4];
  const Port* ports[4] = {xPort, yPort, anglePort, modePort};
  // The mode input is constrained and recorded like the others but has no part in the output
  // types.
  for (int i = 0; i < 4; ++i) {
    specs[i] = typeSpec(api.getConnectedType(ports[i]), ctx);
    specs[i].requireFixed();
    setSpec(api, ports[i], specs[i]);
  }
  // An X and Y of 3 integer bits give outputs of 5, with the fraction bits unchanged. The sum is
  // formed in 64 bits, so it cannot overflow an int before setCheckedFixedBits receives it.
  NumTypeSpec result = NumTypeSpec::typeOp(specs[0], specs[1], NumTypeSpec::OP_WIDEST);
  // Two integer bits of growth over the rotation.
  if (result.valid()) setCheckedFixedBits(result, static_cast<std::int64_t>(result.intBits()) + 2, result.fracBits());
  NumTypeSpec angle = specs[2];
  // The order matters: the result first takes in the angle's shape, then the angle takes over the
  // combined vectors and complexity. All three outputs so agree in shape, while the angle keeps
  // its own widths.
  result.mergeDecors(angle);
  angle.setVectors(result);
  angle.setComplex(result.isComplex());
  setSpec(api, api.getWire(A_CORDIC_WIRE_X), result);
  setSpec(api, api.getWire(A_CORDIC_WIRE_Y), result);
  setSpec(api, api.getWire(A_CORDIC_WIRE_ANGLE), angle);
}

void FloatClassifierTypeHandler::inferForward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  const NumTypeSpec in = typeSpec(api.getPortType(numberName(0, ctx)), ctx);
  if (!in.valid()) return;
  api.setPortType(numberName(0, ctx), typeValue(in, ctx));
  // The flags take their shape from the input's spec, so this waits until that type is known.
  setFlagWires(api, in, {&A_FPCLASS_WIRE_ZERO, &A_FPCLASS_WIRE_SIGN, &A_FPCLASS_WIRE_INF, &A_FPCLASS_WIRE_NAN});
}

void FixedMFuncTypeHandler::inferForward(TypeInferAPI2& api) const {
  multiFunctionRule(api,
                    {A_FIXED_MFUNC_PORT_OPCODE, A_FIXED_MFUNC_PORT_S, A_FIXED_MFUNC_WIRE_OUT, A_FIXED_MFUNC_WIRE_FLAG},
                    false);
}

void FloatMFuncTypeHandler::inferForward(TypeInferAPI2& api) const {
  // Differs from the fixed-point handler in its port and wire names and in the last argument,
  // which demands floating-point data; the opcode and "s" stay fixed point.
  multiFunctionRule(api,
                    {A_FLOAT_MFUNC_PORT_OPCODE, A_FLOAT_MFUNC_PORT_S, A_FLOAT_MFUNC_WIRE_OUT, A_FLOAT_MFUNC_WIRE_FLAG},
                    true);
}

} // namespace internal
} // namespace vorsk
