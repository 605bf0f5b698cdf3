#include "vorsk/primblocks/selecttyperules.h"

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace internal {

namespace {

// The element of a two-element tuple name, or empty for any other name.
PureValueRef pairHead(const PureValueRef& name) {
  const PureTupleValue* tuple = dynamic_cast<const PureTupleValue*>(name.get_ptr());
  if (!tuple || tuple->size() != 2) return PureValueRef();
  return tuple->maybeAt(0);
}

} // namespace

void UnaryIdentityTypeHandler::inferTypes(TypeInferAPI& api) const {
  Context* ctx = api.getBlock().getContext();
  const Port* in = api.getPort(numberName(0, ctx));
  const Wire* out = api.getWire(A_PRIM_WIRE_OUT);
  PureValueRef type = api.getConnectedType(in);
  if (!type.valid()) type = api.getConnectedType(out);
  api.setType(in, type);
  api.setType(out, type);
}

void RegisterTypeHandler::inferTypes(TypeInferAPI& api) const {
  UnaryIdentityTypeHandler::inferTypes(api);
  const Port* enable = api.getPort(A_REGISTER_PORT_ENABLE);
  if (!enable) return;
  Context* ctx = api.getBlock().getContext();
  NumTypeSpec spec = typeSpec(api.getConnectedType(enable), ctx);
  // The enable is always tested relaxed, whatever the block's flag says.
  spec.requireBool(true);
  spec.requireReal();
  api.setType(enable, typeValue(spec, ctx));
}

void SyncRegisterTypeHandler::inferStatic(TypeInferAPI2& api) const {
  const PureValueRef boolean = typeValue(boolSpec(), ContextMgr::get());
  api.setPortType(A_SYNC_REGISTER_PORT_ICLK_ENABLE, boolean);
  api.setWireType(A_SYNC_REGISTER_WIRE_OCLK_VALID, boolean);
  const PureValueRef data = to_pure(api.getParam(A_SYNC_REGISTER_DATA_TYPE));
  if (!data.valid()) return;
  api.setPortType(A_SYNC_REGISTER_PORT_ICLK_DATA, data);
  api.setWireType(A_SYNC_REGISTER_WIRE_ICLK_DATA, data);
  api.setWireType(A_SYNC_REGISTER_WIRE_OCLK_DATA, data);
}

// The count comes from the design file: only the numbered wires the block
// has are typed, so a huge count costs nothing.
void FanoutTypeHandler::inferForward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  const PureValueRef in = numberName(0, ctx);
  const PureValueRef type = api.getPortType(in);
  const NumberValue* countValue = dynamic_cast<const NumberValue*>(api.getParam(A_FANOUT_OUTPUT_COUNT).get_ptr());
  const int count = countValue && countValue->isInt() ? countValue->toInt() : 0;
  if (!typeSpec(type, ctx).valid()) return;
  api.setPortType(in, type);
  NameEnumerator wires = api.getWireNames();
  while (wires.next()) {
    const NumberValue* number = dynamic_cast<const NumberValue*>(wires.get().get_ptr());
    if (number && number->isInt() && number->toInt() >= 0 && number->toInt() < count)
      api.setWireType(wires.get(), type);
  }
}

void SelectTypeHandler::inferForward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  const bool relaxed = isTrueKey(api.getParam(A_PRIM_RELAX_BOOLS));
  NumTypeSpec out = typeSpec(api.getPortType(A_SELECT_PORT_DEFAULT_DATA), ctx);
  if (out.valid()) api.setPortType(A_SELECT_PORT_DEFAULT_DATA, typeValue(out, ctx));

  const Value* ctrlKey = A_SELECT_PORTKEY_CTRL.get_ptr();
  const Value* dataKey = A_SELECT_PORTKEY_DATA.get_ptr();
  NameEnumerator ports = api.getPortNames();
  while (ports.next()) {
    const PureValueRef name = ports.get();
    const PureValueRef head = pairHead(name);
    if (!head.valid() || (head.get_ptr() != ctrlKey && head.get_ptr() != dataKey)) continue;
    const PureValueRef type = api.getPortType(name);
    NumTypeSpec spec = typeSpec(type, ctx);
    if (head.get_ptr() == ctrlKey) {
      spec.requireBool(relaxed);
      out.mergeVectors(spec);
      api.setPortType(name, typeValue(spec, ctx));
    } else {
      out = NumTypeSpec::typeOp(out, spec, NumTypeSpec::OP_WIDEST);
      if (out.valid()) api.setPortType(name, type);
    }
  }
  api.setWireType(A_PRIM_WIRE_OUT, typeValue(out, ctx));
  // The valid flag has the output's shape; without an output type it is the
  // plain Boolean type.
  out.setToFixed(false, 1, 0);
  api.setWireType(A_SELECT_WIRE_VALID, typeValue(out, ctx));
}

void MuxTypeHandler::inferTypes(TypeInferAPI& api) const {
  const Block& block = api.getBlock();
  Context* ctx = block.getContext();
  const Port* selectPort = api.getPort(A_MUX_PORT_SELECT);
  NumTypeSpec select = typeSpec(api.getConnectedType(selectPort), ctx);
  select.requireReal();
  select.requireFixed();
  api.setType(selectPort, typeValue(select, ctx));

  bool uniform = true;
  bool firstSeen = false;
  PureValueRef common;
  for (const Port& port : block.ports()) {
    int n = 0;
    if (!nameNumber(port.getName(), n)) continue;
    const PureValueRef type = api.getConnectedType(port);
    if (!firstSeen) {
      common = type;
      firstSeen = true;
    } else if (type.get_ptr() != common.get_ptr()) {
      uniform = false;
      break;
    }
  }
  if (uniform && AggregateTypeSpec(ValueRefBase<const Value>(common), ctx).isAggregate()) {
    api.setType(api.getWire(A_PRIM_WIRE_OUT), common);
    return;
  }
  NumTypeSpec out = accumInputs(api, ACCUM_WIDEST);
  out.mergeVectors(select);
  api.setType(api.getWire(A_PRIM_WIRE_OUT), typeValue(out, ctx));
}

void DemuxTypeHandler::inferForward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  const bool relaxed = isTrueKey(api.getParam(A_PRIM_RELAX_BOOLS));
  NumTypeSpec valid = typeSpec(api.getPortType(A_PORT_VALID), ctx);
  NumTypeSpec channel = typeSpec(api.getPortType(A_PORT_CHANNEL), ctx);
  const PureValueRef data = api.getPortType(A_DEMUX_PORT_DATA);
  valid.requireBool(relaxed);
  channel.requireFixed();
  channel.requireReal();
  // The valid and channel inputs must be scalars.
  if (valid.isVector()) valid.invalidate();
  if (channel.isVector()) channel.invalidate();
  api.setPortType(A_PORT_VALID, typeValue(valid, ctx));
  api.setPortType(A_PORT_CHANNEL, typeValue(channel, ctx));
  api.setPortType(A_DEMUX_PORT_DATA, data);
  NumTypeSpec element = typeSpec(data, ctx);
  element.stripVectors();
  const PureValueRef elementType = typeValue(element, ctx);
  NameEnumerator wires = api.getWireNames();
  while (wires.next()) api.setWireType(wires.get(), elementType);
}

void EnableTypeHandler::inferStatic(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  api.getPortType(numberName(0, ctx));
  api.setWireType(A_PRIM_WIRE_OUT, typeValue(boolSpec(), ctx));
}

void ReadyTypeHandler::inferStatic(TypeInferAPI2& api) const {
  api.setWireType(A_PRIM_WIRE_OUT, typeValue(boolSpec(), ContextMgr::get()));
}

} // namespace internal
} // namespace vorsk
