/*
 * Gives the external-memory blocks their signal types and registers their handlers. During static
 * inference each type handler sets the one-bit handshake signals, derives the wider ones from the
 * block's parameters and finally calls the shared base class for the interface signals. The types
 * set here depend on no neighbouring block, so the forward and backward steps have nothing to add
 * to them.
 */
#include "vorsk/busblocks/extmemblocks.h"

#include "vorsk/block_libraries.h"
#include "vorsk/blockclass.h"
#include "vorsk/busblocks/busblock_util.h"
#include "vorsk/context.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"

namespace vorsk {
namespace internal {

namespace {

// The unsigned type of the width parameter: none when it is absent, not a
// number or below 1. (Only the byte-enable and burst-count widths are meant
// to be optional, but no width below 1 makes a type.)
PureValueRef widthParamType(TypeInferAPI2& api, const StaticString& key, Context* ctx) {
  return unsignedWidthType(api.getParam(key.get(ctx)), ctx);
}

void setPort(TypeInferAPI2& api, const StaticString& port, const PureValueRef& type, Context* ctx) {
  api.setPortType(port.get(ctx), type);
}

void setWire(TypeInferAPI2& api, const StaticString& wire, const PureValueRef& type, Context* ctx) {
  api.setWireType(wire.get(ctx), type);
}

} // namespace

void ExtMemReadTypeHandler::inferStatic(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  // One type value serves each single-bit handshake signal. Signals the block receives are ports
  // and those it drives are wires, so ready and valid go through setWire.
  const PureValueRef bit = unsignedWidthType(1, ctx);
  setPort(api, A_EXTMEM_PORT_READ, bit, ctx);
  setWire(api, A_EXTMEM_WIRE_VALID, bit, ctx);
  setWire(api, A_EXTMEM_WIRE_READY, bit, ctx);
  setPort(api, A_EXTMEM_PORT_ADDRESS, widthParamType(api, A_EXTMEM_ADDR_WIDTH, ctx), ctx);
  setWire(api, A_EXTMEM_WIRE_DATA, widthParamType(api, A_EXTMEM_DATA_WIDTH, ctx), ctx);
  setPort(api, A_EXTMEM_PORT_BURSTCOUNT, widthParamType(api, A_EXTMEM_BURSTCOUNT_WIDTH, ctx), ctx);
  // The override replaces the base version, so without this call the interface signals typed there
  // would be left out.
  MeridelMMTypeHandlerBase::inferStatic(api);
}

void ExtMemWriteTypeHandler::inferStatic(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  const PureValueRef bit = unsignedWidthType(1, ctx);
  setPort(api, A_EXTMEM_PORT_WRITE, bit, ctx);
  setWire(api, A_EXTMEM_WIRE_READY, bit, ctx);
  setPort(api, A_EXTMEM_PORT_ADDRESS, widthParamType(api, A_EXTMEM_ADDR_WIDTH, ctx), ctx);
  // Write data enters the block, hence a port here where the read block has a wire.
  setPort(api, A_EXTMEM_PORT_DATA, widthParamType(api, A_EXTMEM_DATA_WIDTH, ctx), ctx);
  setPort(api, A_EXTMEM_PORT_BYTEENABLE, widthParamType(api, A_EXTMEM_BYTEENABLE_WIDTH, ctx), ctx);
  setPort(api, A_EXTMEM_PORT_BURSTCOUNT, widthParamType(api, A_EXTMEM_BURSTCOUNT_WIDTH, ctx), ctx);
  MeridelMMTypeHandlerBase::inferStatic(api);
}

} // namespace internal

void registerExtMemBlockHandlers(Context* ctx) {
  ContextMgr scope(ctx);
  BlockClass* read = ctx->getBlockClass(A_EXTMEM_READ_BLOCK.get(ctx));
  // registerOwned takes the handler over, so each class gets its own instance; one
  // ExtMemDeadBlockHandler shared by both would have two owners.
  read->registerOwned<TypeInferHandler2>(new internal::ExtMemReadTypeHandler());
  read->registerOwned<DeadBlockHandler>(new internal::ExtMemDeadBlockHandler());
  BlockClass* write = ctx->getBlockClass(A_EXTMEM_WRITE_BLOCK.get(ctx));
  write->registerOwned<TypeInferHandler2>(new internal::ExtMemWriteTypeHandler());
  write->registerOwned<DeadBlockHandler>(new internal::ExtMemDeadBlockHandler());
}

} // namespace vorsk
