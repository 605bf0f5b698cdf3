#include "vorsk/primblocks/comparetyperules.h"

#include <algorithm>
#include <cstdint>

#include "vorsk/bitwidth.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace internal {

namespace {

// The two-input comparison rule; ordered comparisons need real inputs.
void comparisonRule(TypeInferAPI& api, bool realOnly) {
  Context* ctx = api.getBlock().getContext();
  const Port* a = api.getPort(numberName(0, ctx));
  const Port* b = api.getPort(numberName(1, ctx));
  NumTypeSpec aSpec = typeSpec(api.getConnectedType(a), ctx);
  NumTypeSpec bSpec = typeSpec(api.getConnectedType(b), ctx);
  if (realOnly) {
    aSpec.requireReal();
    bSpec.requireReal();
  }
  // The flag takes the inputs' vector lengths but never their complex flag.
  NumTypeSpec flag = boolSpec();
  flag.mergeVectors(aSpec);
  flag.mergeVectors(bSpec);
  setSpec(api, a, aSpec);
  setSpec(api, b, bSpec);
  setSpec(api, api.getWire(A_PRIM_WIRE_OUT), flag);
}

} // namespace

void EqualityTypeHandler::inferTypes(TypeInferAPI& api) const { comparisonRule(api, false); }

void CompareTypeHandler::inferTypes(TypeInferAPI& api) const { comparisonRule(api, true); }

void CompareCtrlTypeHandler::inferTypes(TypeInferAPI& api) const {
  Context* ctx = api.getBlock().getContext();
  const Port* select = api.getPort(A_COMPARE_PORT_SELECT);
  NumTypeSpec selectSpec = typeSpec(api.getConnectedType(select), ctx);
  selectSpec.requireReal();
  selectSpec.requireFixed();
  const Port* a = api.getPort(numberName(0, ctx));
  const Port* b = api.getPort(numberName(1, ctx));
  const NumTypeSpec aSpec = typeSpec(api.getConnectedType(a), ctx);
  const NumTypeSpec bSpec = typeSpec(api.getConnectedType(b), ctx);
  NumTypeSpec flag = boolSpec();
  flag.mergeVectors(aSpec);
  flag.mergeVectors(bSpec);
  setSpec(api, a, aSpec);
  setSpec(api, b, bSpec);
  setSpec(api, select, selectSpec);
  setSpec(api, api.getWire(A_PRIM_WIRE_OUT), flag);
}

void LogicalReduceTypeHandler::inferTypes(TypeInferAPI& api) const {
  Context* ctx = api.getBlock().getContext();
  const Port* in = api.getPort(numberName(0, ctx));
  const PureValueRef type = api.getConnectedType(in);
  NumTypeSpec spec = typeSpec(type, ctx);
  spec.requireFixed();
  spec.setFixedBits(1, 0);
  if (!spec.valid()) return;
  api.setType(in, type);
  setSpec(api, api.getWire(A_PRIM_WIRE_OUT), spec);
}

void BitJoinReduceTypeHandler::inferTypes(TypeInferAPI& api) const {
  Context* ctx = api.getBlock().getContext();
  const Port* in = api.getPort(numberName(0, ctx));
  const Wire* out = api.getWire(A_PRIM_WIRE_OUT);
  const PureValueRef type = api.getConnectedType(in);
  PureValueRef elementType;
  const VectorDecorSpec shape(type, elementType, ctx);
  if (shape.isVector()) {
    NumTypeSpec joined = typeSpec(elementType, ctx);
    // Every element's bits side by side; a float element has no bits to
    // join.
    if (joined.isFixed())
      setCheckedFixedBits(joined, static_cast<std::int64_t>(joined.fixedBits()) * shape.elementCount(), 0);
    else
      joined.invalidate();
    if (!joined.valid()) return;
    api.setType(in, type);
    setSpec(api, out, joined);
  } else if (type.valid()) {
    api.setType(in, type);
    api.setType(out, type);
  }
}

void BitSelectTypeHandler::inferStatic(TypeInferAPI2& api) const {
  api.setWireType(A_PRIM_WIRE_OUT, to_pure(api.getParam(A_BIT_SELECT_OUTPUT_TYPE)));
}

void BitSelectTypeHandler::inferForward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  const NumTypeSpec in = typeSpec(api.getPortType(numberName(0, ctx)), ctx);
  NumTypeSpec out(api.getParam(A_BIT_SELECT_OUTPUT_TYPE), ctx);
  if (out.valid()) {
    out.mergeVectors(in);
  } else if (in.valid()) {
    // In 64 bits: offsets at the ends of the int range, to which toInt
    // saturates, give no type rather than an overflowed one.
    const NumberValue* offsetValue = plainNumber(api.getParam(A_BIT_SELECT_BIT_OFFSET));
    std::int64_t offset = offsetValue ? offsetValue->toInt() : 0;
    if (offset < 0) offset += in.fixedBits();
    // The d lowest bits are dropped: at least one bit stays, and the
    // fraction bits above the offset.
    const std::int64_t fracBits = std::max<std::int64_t>(in.fracBits() - offset, 0);
    const std::int64_t width = std::max<std::int64_t>(in.fixedBits() - offset, 1);
    out = in;
    out.setToFixed(in.isSigned(), 1, 0);
    setCheckedFixedBits(out, width - fracBits, fracBits);
  }
  api.setWireType(A_PRIM_WIRE_OUT, typeValue(out, ctx));
}

void ChooseBitsTypeHandler::inferForward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  const PureValueRef inType = api.getPortType(numberName(0, ctx));
  const NumTypeSpec in = typeSpec(inType, ctx);
  if (!in.valid()) return;
  api.setPortType(numberName(0, ctx), inType);
  NumTypeSpec out(api.getParam(A_CHOOSE_BITS_OUTPUT_TYPE), ctx);
  out.mergeDecors(in);
  api.setWireType(A_PRIM_WIRE_OUT, typeValue(out, ctx));
}

void BitCountTypeHandler::inferTypes(TypeInferAPI& api) const {
  Context* ctx = api.getBlock().getContext();
  const Block& block = api.getBlock();
  const Port* in = block.getPort(numberName(0, ctx));
  NumTypeSpec spec = typeSpec(api.getConnectedType(in), ctx);
  spec.requireReal();
  spec.requireFixed();
  if (!spec.valid()) return;
  setSpec(api, in, spec);
  spec.setFixedBits(static_cast<int>(::util::bitWidthU(static_cast<std::uint32_t>(spec.fixedBits()))), 0);
  setSpec(api, block.getWire(A_PRIM_WIRE_OUT), spec);
}

void DecodeTypeHandler::inferForward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  const bool relaxed = isTrueKey(api.getParam(A_PRIM_RELAX_BOOLS));
  NumTypeSpec address = typeSpec(api.getPortType(A_DECODE_PORT_ADDR), ctx);
  address.requireFixed();
  address.requireReal();
  NumTypeSpec writeEnable = typeSpec(api.getPortType(A_DECODE_PORT_WREN), ctx);
  writeEnable.requireBool(relaxed);
  writeEnable.requireReal();
  NumTypeSpec readEnable = typeSpec(api.getPortType(A_DECODE_PORT_RDEN), ctx);
  readEnable.requireBool(relaxed);
  readEnable.requireReal();
  api.setPortType(A_DECODE_PORT_ADDR, typeValue(address, ctx));
  api.setPortType(A_DECODE_PORT_WREN, typeValue(writeEnable, ctx));
  api.setPortType(A_DECODE_PORT_RDEN, typeValue(readEnable, ctx));
  NumTypeSpec flag = boolSpec();
  flag.mergeVectors(address);
  flag.mergeVectors(writeEnable);
  if (readEnable.valid()) flag.mergeVectors(readEnable);
  api.setWireType(A_DECODE_WIRE_WREN, typeValue(flag, ctx));
  api.setWireType(A_DECODE_WIRE_MATCH, typeValue(flag, ctx));
}

} // namespace internal
} // namespace vorsk
