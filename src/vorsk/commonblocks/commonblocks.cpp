#include "vorsk/commonblocks/commonblocks.h"

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace internal {

namespace {

// The parameter keyed (tag, name), as a type (empty when absent).
PureValueRef taggedType(const TypeInferAPI2& api, const StaticString& tag, const PureValueRef& name, Context* ctx) {
  return to_pure(api.getParam(PureTupleValue::get(to_pure(tag), name, ctx)));
}

} // namespace

void UnsupportedTypeHandler::inferStatic(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  for (NameEnumerator ports = api.getPortNames(); ports.next();) {
    api.setPortType(ports.get(), taggedType(api, A_UNSUPPORTED_PORTKEY, ports.get(), ctx));
  }
  for (NameEnumerator wires = api.getWireNames(); wires.next();) {
    api.setWireType(wires.get(), taggedType(api, A_UNSUPPORTED_WIREKEY, wires.get(), ctx));
  }
}

void InOutTypeHandler::inferTypes(TypeInferAPI& api) const {
  const Block& block = api.getBlock();
  for (const Wire& wire : block) api.setType(wire, api.getConnectedType(wire));
  for (const Port& port : block.ports()) api.setType(port, api.getConnectedType(port));
}

void TerminalTypeHandler::inferTypes(TypeInferAPI& api) const {
  const Block& block = api.getBlock();
  const Port* port0 = api.getPort(NumberValue::get(0, block.getContext()));
  PureValueRef type = api.getConnectedType(port0);
  if (!type.valid()) {
    for (const Wire& wire : block) {
      type = api.getConnectedType(wire);
      if (type.valid()) break;
    }
  }
  api.setType(port0, type);
  for (const Wire& wire : block) api.setType(wire, type);
}

void IfaceTypeHandler::inferStatic(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  const bool hidden =
      api.getParam(A_BLOCK_TYPE).get_ptr() == static_cast<const Value*>(A_HIDDEN_IFACE_BLOCK.get(ctx).get_ptr());
  const StaticString& tag = hidden ? A_HIDDEN_IFACE_TYPE_KEY_WIRE : A_EXT_IFACE_TYPE_KEY_WIRE;
  for (NameEnumerator wires = api.getWireNames(); wires.next();) {
    api.setWireType(wires.get(), taggedType(api, tag, wires.get(), ctx));
  }
}

void IfaceTypeHandler::inferForward(TypeInferAPI2& api) const {
  for (NameEnumerator ports = api.getPortNames(); ports.next();) {
    api.setPortType(ports.get(), api.getPortType(ports.get()));
  }
}

bool VeryUnDeadBlockHandler::isImmortal(const Block&, bool) const { return true; }

bool UnDeadBlockHandler::isImmortal(const Block&) const { return true; }

bool IfaceDeadBlockHandler::isImmortal(const Block& block, bool) const { return isImmortal(block); }

bool IfaceDeadBlockHandler::isImmortal(const Block& block) const {
  Context* ctx = block.getContext();
  const ValueRefBase<const Value> noSideEffects = block[A_EXT_IFACE_NO_SIDE_EFFECTS.get(ctx)];
  return noSideEffects.get_ptr() != static_cast<const Value*>(A_TRUE.get(ctx).get_ptr());
}

} // namespace internal
} // namespace vorsk
