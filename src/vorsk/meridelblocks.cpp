#include "vorsk/meridelblocks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vorsk/block_libraries.h"
#include "vorsk/blockclass.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/meridel_names.h"
#include "vorsk/static_string.h"
#include "vorsk/streamingblocks/decompose/streamingdecompose.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/passes/unrolling/unrollsupport.h"

namespace vorsk {

namespace {

using NameFn = ValueRefBase<PureTupleValue> (*)(ValueRefBase<StringValue>, ValueRefBase<StringValue>);

// Requests the unsigned type of the width for the input port and for the
// output wire named by the signal; a width of 0 types nothing.
void typeSignal(TypeInferAPI2& api, NameFn nameOf, const StaticString& signal, const ValueRefBase<StringValue>& iface,
                int width) {
  if (width < 1) return;
  Context* ctx = ContextMgr::get();
  const PureValueRef name(nameOf(signal.get(ctx), iface));
  const PureValueRef type = NumTypeSpec::ufixed(width, 0).toValue(ctx);
  api.setPortType(name, type);
  api.setWireType(name, type);
}

void typeMM(TypeInferAPI2& api, const StaticString& signal, const ValueRefBase<StringValue>& iface, int width) {
  typeSignal(api, &getMeridelMMPortName, signal, iface, width);
}

void typeST(TypeInferAPI2& api, const StaticString& signal, const ValueRefBase<StringValue>& iface, int width) {
  typeSignal(api, &getMeridelSTPortName, signal, iface, width);
}

// The block's own width where the block holds a number, else the model's.
int mmWidth(TypeInferAPI2& api, const StaticString& blockKey, const StaticString& modelKey) {
  Context* ctx = ContextMgr::get();
  const ValueRefBase<const Value> own = api.getParam(blockKey.get(ctx));
  if (dynamic_cast<const NumberValue*>(own.get_ptr())) return internal::meridelWidth(own);
  return internal::meridelWidth(api.getModelParam(modelKey.get(ctx)));
}

int stWidth(TypeInferAPI2& api, const StaticString& blockKey) {
  return internal::meridelWidth(api.getParam(blockKey.get(ContextMgr::get())));
}

bool exposed(TypeInferAPI2& api) {
  return unrollsupport::isKey(api.getParam(A_BUS_EXPOSE.get(ContextMgr::get())), A_TRUE);
}

ValueRefBase<StringValue> stringParam(TypeInferAPI2& api, const StaticString& key) {
  const ValueRefBase<const Value> value = api.getParam(key.get(ContextMgr::get()));
  return dynamic_ref_cast<ValueRefBase<StringValue>>(to_pure(value));
}

} // namespace

int internal::meridelWidth(ValueRefBase<const Value> value) {
  const auto* number = dynamic_cast<const NumberValue*>(value.get_ptr());
  if (!number) return 0;
  const int width = number->toInt();
  return width >= 1 ? width : 0;
}

// ---------------------------------------------------------------- memory-mapped

ValueRefBase<StringValue> MeridelMMTypeHandlerBase::interfaceName(TypeInferAPI2& api) {
  return stringParam(api, A_MERIDEL_MM_INTERFACE_NAME);
}

void MeridelMMTypeHandlerBase::typeCommandSignals(TypeInferAPI2& api, const ValueRefBase<StringValue>& iface) {
  typeMM(api, A_MERIDEL_MM_ADDRESS, iface, mmWidth(api, A_MERIDEL_MM_ADDRESS_WIDTH, A_SYNTH_BUS_ADDR_WIDTH));
  typeMM(api, A_MERIDEL_MM_BEGINTRANSFER, iface, 1);
  const int dataWidth = mmWidth(api, A_MERIDEL_MM_DATA_WIDTH, A_SYNTH_BUS_DATA_WIDTH);
  if (dataWidth > 0) {
    // One enable per byte, at least two.
    const double enables = std::max(std::ceil(static_cast<double>(dataWidth) * 0.125), 2.0);
    typeMM(api, A_MERIDEL_MM_BYTEENABLE, iface, static_cast<int>(enables));
  }
  typeMM(api, A_MERIDEL_MM_DEBUGACCESS, iface, 1);
  typeMM(api, A_MERIDEL_MM_READ, iface, 1);
  typeMM(api, A_MERIDEL_MM_WRITE, iface, 1);
  if (!exposed(api)) typeMM(api, A_MERIDEL_MM_WRITEDATA, iface, dataWidth);
  typeMM(api, A_MERIDEL_MM_LOCK, iface, 1);
  typeMM(api, A_MERIDEL_MM_BURSTCOUNT, iface,
         mmWidth(api, A_MERIDEL_MM_BURSTCOUNT_WIDTH, A_SYNTH_BUS_BURST_COUNT_WIDTH));
}

void MeridelMMTypeHandlerBase::typeResponseSignals(TypeInferAPI2& api, const ValueRefBase<StringValue>& iface) {
  if (!exposed(api)) typeMM(api, A_MERIDEL_MM_READDATA, iface, mmWidth(api, A_MERIDEL_MM_DATA_WIDTH, A_SYNTH_BUS_DATA_WIDTH));
  typeMM(api, A_MERIDEL_MM_WAITREQUEST, iface, 1);
  typeMM(api, A_MERIDEL_MM_READDATAVALID, iface, 1);
}

void MeridelMMTypeHandlerBase::typeBeginBurstTransfer(TypeInferAPI2& api, const ValueRefBase<StringValue>& iface) {
  typeMM(api, A_MERIDEL_MM_BEGINBURSTTRANSFER, iface, 1);
}

void MeridelMMTypeHandlerBase::inferStatic(TypeInferAPI2& api) const {
  const ValueRefBase<StringValue> iface = interfaceName(api);
  typeCommandSignals(api, iface);
  typeResponseSignals(api, iface);
  typeBeginBurstTransfer(api, iface);
}

void MeridelMMTypeHandlerBase::inferForward(TypeInferAPI2&) const {}
void MeridelMMTypeHandlerBase::inferBackward(TypeInferAPI2&) const {}

void internal::MeridelMMSlaveInTypeHandler::inferStatic(TypeInferAPI2& api) const {
  const ValueRefBase<StringValue> iface = interfaceName(api);
  typeCommandSignals(api, iface);
  typeBeginBurstTransfer(api, iface);
}

void internal::MeridelMMSlaveOutTypeHandler::inferStatic(TypeInferAPI2& api) const {
  typeResponseSignals(api, interfaceName(api));
}

void internal::MeridelMMMasterInTypeHandler::inferStatic(TypeInferAPI2& api) const {
  typeResponseSignals(api, interfaceName(api));
}

void internal::MeridelMMMasterOutTypeHandler::inferStatic(TypeInferAPI2& api) const {
  typeCommandSignals(api, interfaceName(api));
}

// ---------------------------------------------------------------- streaming

ValueRefBase<StringValue> MeridelSTTypeHandlerBase::interfaceName(TypeInferAPI2& api) {
  return stringParam(api, A_MERIDEL_ST_INTERFACE_NAME);
}

void MeridelSTTypeHandlerBase::typeSinkToSourceSignals(TypeInferAPI2& api, const ValueRefBase<StringValue>& iface) {
  typeST(api, A_MERIDEL_ST_READY, iface, 1);
}

void MeridelSTTypeHandlerBase::typeSourceToSinkSignals(TypeInferAPI2& api, const ValueRefBase<StringValue>& iface) {
  typeST(api, A_MERIDEL_ST_CHANNEL, iface, stWidth(api, A_MERIDEL_ST_CHANNEL_WIDTH));
  typeST(api, A_MERIDEL_ST_DATA, iface, stWidth(api, A_MERIDEL_ST_DATA_WIDTH));
  typeST(api, A_MERIDEL_ST_ERROR, iface, stWidth(api, A_MERIDEL_ST_ERROR_WIDTH));
  typeST(api, A_MERIDEL_ST_VALID, iface, 1);
  typeST(api, A_MERIDEL_ST_EMPTY, iface, stWidth(api, A_MERIDEL_ST_EMPTY_WIDTH));
  typeST(api, A_MERIDEL_ST_ENDOFPACKET, iface, 1);
  typeST(api, A_MERIDEL_ST_STARTOFPACKET, iface, 1);
}

void MeridelSTTypeHandlerBase::inferStatic(TypeInferAPI2& api) const {
  const ValueRefBase<StringValue> iface = interfaceName(api);
  typeSinkToSourceSignals(api, iface);
  typeSourceToSinkSignals(api, iface);
}

void MeridelSTTypeHandlerBase::inferForward(TypeInferAPI2&) const {}
void MeridelSTTypeHandlerBase::inferBackward(TypeInferAPI2&) const {}

void internal::MeridelSTSinkToSourceTypeHandler::inferStatic(TypeInferAPI2& api) const {
  typeSinkToSourceSignals(api, interfaceName(api));
}

void internal::MeridelSTSourceToSinkTypeHandler::inferStatic(TypeInferAPI2& api) const {
  typeSourceToSinkSignals(api, interfaceName(api));
}

void internal::MeridelStSinkBlockTypeHandler::inferStatic(TypeInferAPI2& api) const {
  MeridelSTTypeHandlerBase::inferStatic(api);
}

void internal::MeridelStSourceBlockTypeHandler::inferStatic(TypeInferAPI2& api) const {
  MeridelSTTypeHandlerBase::inferStatic(api);
}

bool internal::MeridelSTDeadBlockHandler::isImmortal(const Block&, bool) const { return true; }
bool internal::MeridelSTDeadBlockHandler::isImmortal(const Block&) const { return true; }

// ---------------------------------------------------------------- registration

void registerMeridelBlockHandlers(Context* ctx) {
  ContextMgr scope(ctx);
  auto type2 = [ctx](const StaticString& blockType, const TypeInferHandler2* handler) {
    ctx->getBlockClass(blockType.get(ctx))->registerOwned<TypeInferHandler2>(handler);
  };
  type2(A_MERIDEL_MM_SLAVE_IN_BLOCK, new internal::MeridelMMSlaveInTypeHandler());
  type2(A_MERIDEL_MM_SLAVE_OUT_BLOCK, new internal::MeridelMMSlaveOutTypeHandler());
  type2(A_MERIDEL_MM_MASTER_IN_BLOCK, new internal::MeridelMMMasterInTypeHandler());
  type2(A_MERIDEL_MM_MASTER_OUT_BLOCK, new internal::MeridelMMMasterOutTypeHandler());
  type2(A_MERIDEL_ST_SOURCE_IN_BLOCK, new internal::MeridelSTSinkToSourceTypeHandler());
  type2(A_MERIDEL_ST_SOURCE_OUT_BLOCK, new internal::MeridelSTSourceToSinkTypeHandler());
  type2(A_MERIDEL_ST_SINK_IN_BLOCK, new internal::MeridelSTSourceToSinkTypeHandler());
  type2(A_MERIDEL_ST_SINK_OUT_BLOCK, new internal::MeridelSTSinkToSourceTypeHandler());
  type2(A_MERIDEL_ST_SINK_BLOCK, new internal::MeridelStSinkBlockTypeHandler());
  ctx->getBlockClass(A_MERIDEL_ST_SINK_BLOCK.get(ctx))->registerOwned<DeadBlockHandler>(
      new internal::MeridelSTDeadBlockHandler());
  ctx->getBlockClass(A_MERIDEL_ST_SINK_BLOCK.get(ctx))->registerOwned<DecomposeCompositeHandler>(
      new MeridelStreamingSinkDecomposeHandler());
  type2(A_MERIDEL_ST_SOURCE_BLOCK, new internal::MeridelStSourceBlockTypeHandler());
  ctx->getBlockClass(A_MERIDEL_ST_SOURCE_BLOCK.get(ctx))->registerOwned<DeadBlockHandler>(
      new internal::MeridelSTDeadBlockHandler());
  ctx->getBlockClass(A_MERIDEL_ST_SOURCE_BLOCK.get(ctx))->registerOwned<DecomposeCompositeHandler>(
      new MeridelStreamingSourceDecomposeHandler());
}

} // namespace vorsk
