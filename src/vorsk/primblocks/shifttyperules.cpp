#include "vorsk/primblocks/shifttyperules.h"

#include <algorithm>
#include <cstdint>

#include "simulation/amath.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace internal {

void BarrelTypeHandler::inferForward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  const PureValueRef shiftType = api.getPortType(A_BARREL_PORT_SHIFT);
  const NumTypeSpec shift = typeSpec(shiftType, ctx);
  // Only an unsigned integer shift amount is confirmed.
  if (shift.typeClass() == NumTypeSpec::UFIXED && shift.fracBits() == 0 && shift.intBits() > 0)
    api.setPortType(A_BARREL_PORT_SHIFT, shiftType);

  const PureValueRef dataType = api.getPortType(numberName(0, ctx));
  NumTypeSpec data = typeSpec(dataType, ctx);
  data.requireFixed();
  NumTypeSpec out(api.getParam(A_BARREL_OUTPUT_TYPE), ctx);
  if (!out.valid()) out = data;
  if (!data.valid()) return;
  api.setPortType(numberName(0, ctx), dataType);
  out.mergeDecors(shift);
  out.mergeDecors(data);
  api.setWireType(A_PRIM_WIRE_OUT, typeValue(out, ctx));
}

void BarrelLzcTypeHandler::inferForward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  const PureValueRef dataType = api.getPortType(numberName(0, ctx));
  NumTypeSpec data = typeSpec(dataType, ctx);
  data.requireFixed();
  if (!data.valid()) return;
  // Wide enough for every count from 0 to the data width.
  NumTypeSpec count = NumTypeSpec::ufixed(static_cast<int>(simulation::bitsForValue(data.fixedBits())), 0);
  count.mergeDecors(data);
  api.setPortType(numberName(0, ctx), dataType);
  api.setWireType(A_PRIM_WIRE_OUT, typeValue(data, ctx));
  api.setWireType(A_PRIM_WIRE_AUX, typeValue(count, ctx));
}

void RawShiftTypeHandler::inferTypes(TypeInferAPI& api) const {
  Context* ctx = api.getBlock().getContext();
  const ValueRefBase<const Value> shiftValue = api.getParam(A_RAW_SHIFT_VALUE);
  VectorDecorSpec shiftShape;
  shiftShape.fromRolledValue(shiftValue);

  const Port* in = api.getPort(numberName(0, ctx));
  const PureValueRef inType = api.getConnectedType(in);
  PureValueRef elementType;
  VectorDecorSpec shape(inType, elementType, ctx);
  NumTypeSpec element = typeSpec(elementType, ctx);
  if (!shiftShape.valid() || !element.valid()) return;
  api.setType(in, inType);

  // A rolled vector of shift values, and the special right mode, shift by
  // nothing here.
  const NumberValue* amount = plainNumber(shiftValue);
  const bool specialRight = api.getParam(A_RAW_SHIFT_MODE).get_ptr() ==
                            static_cast<const Value*>(A_RAW_SHIFT_MODE_SPECIAL_RIGHT.get_ptr());
  const std::int64_t shift = amount && !specialRight ? amount->toInt() : 0;
  // In 64 bits: an amount at the ends of the int range, to which toInt
  // saturates, gives no type rather than an overflowed one.
  const std::int64_t intBits = element.intBits() + shift;
  if (intBits >= 0)
    setCheckedFixedBits(element, intBits, element.fracBits());
  else
    setCheckedFixedBits(element, 0,
                        static_cast<std::int64_t>(element.fracBits()) + std::max(element.fixedBits(), 0));

  // A float element (which no shift keeps) and input lengths that disagree
  // with the shift values' give no type: never a vector of nothing, never a
  // scalar type for a vector input.
  shape.mergeVectors(shiftShape);
  if (!element.valid() || !shape.valid()) return;
  api.setType(api.getWire(A_PRIM_WIRE_OUT), shape.toValue(typeValue(element, ctx), ctx));
}

} // namespace internal
} // namespace vorsk
