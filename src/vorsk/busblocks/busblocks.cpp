/*
 * Types the blocks that carry or tap a memory-mapped bus, decides which of them must stay, and
 * dissolves the bus-signal block into plain connections. Passes reach this code through handler
 * objects looked up on a block's class. In type inference, the static step works from block and
 * model parameters, while the forward step works from the port types known so far. Interface
 * signals are found by a name built from a signal key and the block's interface name, so typing
 * and decomposition must build it the same way to meet the same port or wire.
 */
#include "vorsk/busblocks/busblocks.h"

#include "vorsk/block.h"
#include "vorsk/block_libraries.h"
#include "vorsk/busblocks/busblock_util.h"
#include "vorsk/busblocks/decompose/registerdecompose.h"
#include "vorsk/busblocks/decompose/sharedmemdecompose.h"
#include "vorsk/context.h"
#include "vorsk/key_constants.h"
#include "vorsk/primblocks/primtypehandler.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace internal {

namespace {

// Requests the type for the port and then for the wire of the signal's name.
void setBusSignal(TypeInferAPI2& api, const StaticString& signalKey, const ValueRefBase<StringValue>& interfaceName,
                  const PureValueRef& type, Context* ctx) {
  // One name serves both sides, since the bus passes straight through these blocks: the input port
  // and the output wire of a signal differ only in direction and must agree in type.
  const PureValueRef name = mmSignalName(signalKey, interfaceName, ctx);
  api.setPortType(name, type);
  api.setWireType(name, type);
}

} // namespace

void BusInTypeHandler::inferStatic(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  const ValueRefBase<const Value> addrWidth = api.getModelParam(A_SYNTH_BUS_ADDR_WIDTH.get(ctx));
  const ValueRefBase<const Value> dataWidth = api.getModelParam(A_SYNTH_BUS_DATA_WIDTH.get(ctx));
  const ValueRefBase<StringValue> ifc = interfaceNameOf(api.getParam(A_MERIDEL_MM_INTERFACE_NAME.get(ctx)), ctx);
  int addrBits = 0;
  int dataBits = 0;
  // Both widths are needed before anything is requested: if either is absent or not a plain
  // number, even the one-bit write and read signals stay untyped here.
  if (!widthOf(addrWidth, addrBits) || !widthOf(dataWidth, dataBits)) return;
  // With an address width of 10 and a data width of 32, write data becomes ufixed(32, 0), the
  // address ufixed(10, 0), and write and read ufixed(1, 0).
  setBusSignal(api, A_MERIDEL_MM_WRITEDATA, ifc, unsignedWidthType(dataBits, ctx), ctx);
  setBusSignal(api, A_MERIDEL_MM_ADDRESS, ifc, unsignedWidthType(addrBits, ctx), ctx);
  setBusSignal(api, A_MERIDEL_MM_WRITE, ifc, unsignedWidthType(1, ctx), ctx);
  setBusSignal(api, A_MERIDEL_MM_READ, ifc, unsignedWidthType(1, ctx), ctx);
}

void BusOutTypeHandler::inferStatic(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  const ValueRefBase<const Value> dataWidth = api.getModelParam(A_SYNTH_BUS_DATA_WIDTH.get(ctx));
  const ValueRefBase<StringValue> ifc = interfaceNameOf(api.getParam(A_MERIDEL_MM_INTERFACE_NAME.get(ctx)), ctx);
  int dataBits = 0;
  // Only the data width matters in this direction; a model without an address width still gets
  // these three signals typed.
  if (!widthOf(dataWidth, dataBits)) return;
  setBusSignal(api, A_MERIDEL_MM_READDATA, ifc, unsignedWidthType(dataBits, ctx), ctx);
  setBusSignal(api, A_MERIDEL_MM_READDATAVALID, ifc, unsignedWidthType(1, ctx), ctx);
  setBusSignal(api, A_MERIDEL_MM_WAITREQUEST, ifc, unsignedWidthType(1, ctx), ctx);
}

namespace {

// Sets the port's current type again after the requirement, when it holds.
void confirmPort(TypeInferAPI2& api, const PureValueRef& port, bool fixed, Context* ctx) {
  NumTypeSpec spec = typeSpec(api.getPortType(port), ctx);
  spec.requireReal();
  // Applied on top of the real requirement, and only for the shared-memory address; data ports
  // pass false, so their type need not be fixed-point.
  if (fixed) spec.requireFixed();
  api.setPortType(port, spec.toValue(ctx));
}

} // namespace

void MDMMRegisterTypeHandler::inferStatic(TypeInferAPI2& api) const {
  MeridelMMTypeHandlerBase::inferStatic(api);
  Context* ctx = ContextMgr::get();
  api.setPortType(A_MM_REGISTER_PORT_WRITE_ENABLE.get(ctx), unsignedWidthType(1, ctx));
  const PureValueRef outType = to_pure(api.getParam(A_MM_REGISTER_OUTPUT_TYPE.get(ctx)));
  // Without a declared output type no request is made for the data wire, and the type of the data
  // input is not used in its place.
  if (outType.valid()) api.setWireType(A_MM_REGISTER_WIRE_DATA.get(ctx), outType);
}

void MDMMRegisterTypeHandler::inferForward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  confirmPort(api, A_MM_REGISTER_PORT_DATA.get(ctx), false, ctx);
}

void MDMMRegisterTypeHandler::inferBackward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  const PureValueRef wire = A_MM_REGISTER_WIRE_DATA.get(ctx);
  // Requests the type the wire already has; nothing is passed back from the wire to the data port.
  api.setWireType(wire, api.getWireType(wire));
}

void SharedMemTypeHandler::inferStatic(TypeInferAPI2& api) const {
  MeridelMMTypeHandlerBase::inferStatic(api);
  Context* ctx = ContextMgr::get();
  api.setPortType(A_SHARED_MEM_PORT_WRITE_ENABLE.get(ctx), unsignedWidthType(1, ctx));
  const PureValueRef outType = to_pure(api.getParam(A_SHARED_MEM_OUTPUT_TYPE.get(ctx)));
  // As for the register, the wire's type comes from the parameter alone, never from what is
  // written to the data port.
  if (outType.valid()) api.setWireType(A_SHARED_MEM_WIRE_DATA.get(ctx), outType);
}

void SharedMemTypeHandler::inferForward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  confirmPort(api, A_SHARED_MEM_PORT_ADDR.get(ctx), true, ctx);
  confirmPort(api, A_SHARED_MEM_PORT_DATA.get(ctx), false, ctx);
}

void SharedMemTypeHandler::inferBackward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  const PureValueRef wire = A_SHARED_MEM_WIRE_DATA.get(ctx);
  api.setWireType(wire, api.getWireType(wire));
}

void BusSignalsTypeHandler::inferStatic(TypeInferAPI2& api) const {
  MeridelMMTypeHandlerBase::inferStatic(api);
  Context* ctx = ContextMgr::get();
  int addrBits = 0;
  int dataBits = 0;
  // The base class has already run at this point, so a missing width holds back only the five raw
  // signals below, not the requests made by the base.
  if (!widthOf(api.getModelParam(A_SYNTH_BUS_ADDR_WIDTH.get(ctx)), addrBits) ||
      !widthOf(api.getModelParam(A_SYNTH_BUS_DATA_WIDTH.get(ctx)), dataBits))
    return;
  // Port and wire carry opposite directions of the bus: the port takes read data from the design,
  // the wire hands write data to it. Both have the model's full data width.
  api.setPortType(A_BUS_SIGNALS_PORT_DATA.get(ctx), unsignedWidthType(dataBits, ctx));
  api.setWireType(A_BUS_SIGNALS_WIRE_DATA.get(ctx), unsignedWidthType(dataBits, ctx));
  api.setWireType(A_BUS_SIGNALS_WIRE_ADDR.get(ctx), unsignedWidthType(addrBits, ctx));
  api.setWireType(A_BUS_SIGNALS_WIRE_WRITE_ENABLE.get(ctx), unsignedWidthType(1, ctx));
  api.setPortType(A_BUS_SIGNALS_PORT_VALID.get(ctx), unsignedWidthType(1, ctx));
}

bool BusDeadBlockHandler::isImmortal(const Block& block) const {
  Context* ctx = block.getContext();
  const ValueRefBase<const Value> mode = block[A_BUS_ACCESS_MODE.get(ctx)];
  const Value* value = mode.get_ptr();
  // The mode is compared by object identity, not by content, so the constants must come from the
  // block's own context, which need not be the current one. An absent mode gives a null pointer
  // and the answer false, as does any mode other than the two listed.
  return value && (value == static_cast<const Value*>(A_BUS_ACCESS_READ.get(ctx).get_ptr()) ||
                   value == static_cast<const Value*>(A_BUS_ACCESS_READ_WRITE.get(ctx).get_ptr()));
}

void SharedMemPlaceholderTypeHandler::inferForward(TypeInferAPI2& api) const {
  for (NameEnumerator names = api.getPortNames(); names.next();) {
    const PureValueRef name = names.get();
    // The port's type is read once and requested for both sides, so a port and the wire of its
    // name get the same request; a wire without a port of that name gets none.
    const PureValueRef type = api.getPortType(name);
    api.setPortType(name, type);
    api.setWireType(name, type);
  }
}

void BusSignalsDecomposeHandler::decompose(Block& block, GlobalTypePass&, const std::vector<const Block*>&) const {
  Context* ctx = block.getContext();
  const ValueRefBase<StringValue> ifc = interfaceNameOf(block[A_MERIDEL_MM_INTERFACE_NAME.get(ctx)], ctx);
  struct Bypass {
    PureValueRef wire;
    PureValueRef port;
  };
  // Each row names an output wire and the input port whose driver takes its place. The first three
  // rows lead from the bus to the design, the last two from the design back to the bus, which is
  // why the interface signal is the port in the former and the wire in the latter.
  const Bypass pairs[] = {
      {A_BUS_SIGNALS_WIRE_ADDR.get(ctx), mmSignalName(A_MERIDEL_MM_ADDRESS, ifc, ctx)},
      {A_BUS_SIGNALS_WIRE_DATA.get(ctx), mmSignalName(A_MERIDEL_MM_WRITEDATA, ifc, ctx)},
      {A_BUS_SIGNALS_WIRE_WRITE_ENABLE.get(ctx), mmSignalName(A_MERIDEL_MM_WRITE, ifc, ctx)},
      {mmSignalName(A_MERIDEL_MM_READDATA, ifc, ctx), A_BUS_SIGNALS_PORT_DATA.get(ctx)},
      {mmSignalName(A_MERIDEL_MM_READDATAVALID, ifc, ctx), A_BUS_SIGNALS_PORT_VALID.get(ctx)},
  };
  for (const Bypass& pair : pairs) {
    Wire* wire = block.getWire(pair.wire);
    Port* port = block.getPort(pair.port);
    // Consumers of the block's wire move to the wire that feeds the port; for the address row, the
    // design then reads the incoming bus address directly. A row with either end missing is
    // skipped, and consumers of such a wire are disconnected when the block dies.
    if (wire && port) wire->replace(port->getWire());
  }
  // Must come last: the destructor deletes the block's wires and disconnects whatever still hangs
  // on them, so consumers have to be moved first. The caller's reference is dangling from here on.
  delete &block;
}

} // namespace internal
} // namespace vorsk

// ---------------------------------------------------------------- registration

namespace vorsk {

void registerBusBlockHandlers(Context* ctx) {
  ContextMgr scope(ctx);
  // The template argument is the key under which passes look the handler up, so it has to be the
  // handler kind and not the concrete class; lookups by kind would otherwise find nothing.
  ctx->getBlockClass(A_BUS_IN_BLOCK.get(ctx))->registerOwned<TypeInferHandler2>(new internal::BusInTypeHandler());
  ctx->getBlockClass(A_BUS_OUT_BLOCK.get(ctx))->registerOwned<TypeInferHandler2>(new internal::BusOutTypeHandler());
  BlockClass* reg = ctx->getBlockClass(A_MM_REGISTER_BLOCK.get(ctx));
  // Each block class deletes the handlers it owns, so the three classes that use this handler each
  // need an object of their own; a shared one would be deleted more than once.
  reg->registerOwned<DeadBlockHandler>(new internal::BusDeadBlockHandler());
  reg->registerOwned<TypeInferHandler2>(new internal::MDMMRegisterTypeHandler());
  reg->registerOwned<DecomposeCompositeHandler>(new MDMMRegisterDecomposeHandler());
  BlockClass* mem = ctx->getBlockClass(A_SHARED_MEM_BLOCK.get(ctx));
  mem->registerOwned<DeadBlockHandler>(new internal::BusDeadBlockHandler());
  mem->registerOwned<TypeInferHandler2>(new internal::SharedMemTypeHandler());
  mem->registerOwned<DecomposeCompositeHandler>(new SharedMemDecomposeHandler());
  BlockClass* signals = ctx->getBlockClass(A_BUS_SIGNALS_BLOCK.get(ctx));
  signals->registerOwned<DeadBlockHandler>(new internal::BusDeadBlockHandler());
  signals->registerOwned<TypeInferHandler2>(new internal::BusSignalsTypeHandler());
  signals->registerOwned<DecomposeCompositeHandler>(new internal::BusSignalsDecomposeHandler());
  ctx->getBlockClass(A_SHARED_MEM_PLACEHOLDER_BLOCK.get(ctx))
      ->registerOwned<TypeInferHandler2>(new internal::SharedMemPlaceholderTypeHandler());
}

} // namespace vorsk
