#include "vorsk/primblocks/consttyperules.h"

#include <algorithm>
#include <cstdint>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/primblocks/primtypehandler.h"
#include "vorsk/static_string.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace internal {

void ConstTypeHandler::inferTypes(TypeInferAPI& api) const {
  Context* ctx = api.getBlock().getContext();
  PureValueRef type = to_pure(api.getParam(A_CONST_TYPE));
  NumTypeSpec valueType;
  valueType.fromFixedValue(api.getParam(A_CONST_VALUE), false);
  if (!type.valid() && valueType.valid()) {
    // The narrowest exact form of an even integer has negative fraction bits
    // (6 is 3 times 2), that of a small fraction negative integer bits.
    valueType.setFixedBits(std::max(valueType.intBits(), 0), std::max(valueType.fracBits(), 0));
    type = typeValue(valueType, ctx);
  }
  NumTypeSpec given = typeSpec(type, ctx);
  if (given.valid() && valueType.valid()) {
    given.mergeDecors(valueType);
    type = typeValue(given, ctx);
  }
  api.setType(api.getWire(A_PRIM_WIRE_OUT), type);
}

void CastTypeHandler::inferStatic(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  NumTypeSpec out = typeSpec(to_pure(api.getParam(A_CAST_OUTPUT_TYPE)), ctx);
  if (!out.valid()) return;
  api.setWireType(A_PRIM_WIRE_OUT, typeValue(out, ctx));
  out.setToFixed(false, 1, 0);
  api.setWireType(A_CAST_WIRE_CLIP, typeValue(out, ctx));
}

void CastTypeHandler::inferForward(TypeInferAPI2& api) const {
  if (api.getParam(A_CAST_OUTPUT_TYPE).valid()) return;
  Context* ctx = ContextMgr::get();
  const PureValueRef type = api.getPortType(PureValueRef(NumberValue::get(0, ctx)));
  api.setWireType(A_PRIM_WIRE_OUT, type);
  NumTypeSpec clip = typeSpec(type, ctx);
  clip.setToFixed(false, 1, 0);
  api.setWireType(A_CAST_WIRE_CLIP, typeValue(clip, ctx));
}

void RoundTypeHandler::inferTypes(TypeInferAPI& api) const {
  Context* ctx = api.getBlock().getContext();
  const Port* in = api.getPort(PureValueRef(NumberValue::get(0, ctx)));
  const PureValueRef type = api.getConnectedType(in);
  NumTypeSpec spec = typeSpec(type, ctx);
  spec.requireFixed();
  if (!spec.valid()) return;
  api.setType(in, type);
  // Without a number of round bits there is no output type.
  const NumberValue* roundBits = dynamic_cast<const NumberValue*>(api.getParam(A_ROUND_BITS).get_ptr());
  if (!roundBits || roundBits->isSpecial()) return;
  const std::int64_t n = roundBits->toInt();
  const bool truncation = api.getParam(A_BLOCK_TYPE).get_ptr() == static_cast<const Value*>(A_TRUNCATE_BLOCK.get_ptr());
  const std::int64_t carry = !truncation && n > 0 ? 1 : 0;
  // In 64 bits: round bits near the ends of the int range give no type
  // rather than an overflow.
  setCheckedFixedBits(spec, static_cast<std::int64_t>(spec.intBits()) + carry, spec.fracBits() - n);
  api.setType(api.getWire(A_PRIM_WIRE_OUT), typeValue(spec, ctx));
}

} // namespace internal
} // namespace vorsk
