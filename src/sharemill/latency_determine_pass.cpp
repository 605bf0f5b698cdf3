/*
 * Records on channel-in and channel-out blocks how wide each of their signals is, as a tuple
 * parameter. For each such block the pass gathers signal types in a fixed order, turns them into
 * vector widths and stores these on the block. Types are looked up through the model's reference
 * chain, so a model without one is left untouched.
 */
#include "sharemill/latency_determine_pass.h"

#include <vector>

#include "sharemill/folder_key_constants.h"
#include "sharemill/sharemill_preparation.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/modeltreepass.h"
#include "vorsk/static_string.h"
#include "vorsk/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/utilimpl.h"
#include "vorsk/wire.h"

namespace folder {

using vorsk::Block;
using vorsk::NumberValue;
using vorsk::PureValueRef;

VORSK_PASS_DEFINITIONS(RecordChanInOutVectorInfoPass)
RecordChanInOutVectorInfoPass::RecordChanInOutVectorInfoPass() = default;
RecordChanInOutVectorInfoPass::~RecordChanInOutVectorInfoPass() = default;

void RecordChanInOutVectorInfoPass::declare(vorsk::PassDeclarations& declarations) {
  declareTypesThenModelTree(declarations);
}

namespace {

// The types of the block's signals, valid and channel first, then data 0 to
// n - 1; false when one of them is missing.
template <class Element, class Lookup>
bool signalTypes(Block& block, std::size_t count, const vorsk::StaticString& valid, const vorsk::StaticString& channel,
                 const vorsk::StaticString& packetBegin, Lookup lookup, vorsk::GlobalTypePass& types,
                 const std::vector<const Block*>& chain, std::vector<PureValueRef>& result) {
  vorsk::Context* ctx = block.getContext();
  // Packet begin is optional and takes part only in the count: it is neither looked up for a type
  // nor given a place in the tuple.
  const std::size_t hasPacketBegin = lookup(packetBegin.get(ctx)) ? 1 : 0;
  // This must come before the subtraction below, which is unsigned: a count of 1 would wrap to a
  // huge number of data names. With 5 signals including packet begin, 5 - 2 - 1 = 2 leaves the
  // data names 0 and 1.
  if (count < 2 + hasPacketBegin) return false;
  std::vector<PureValueRef> names{valid.get(ctx), channel.get(ctx)};
  for (std::size_t i = 0; i < count - 2 - hasPacketBegin; ++i)
    names.push_back(NumberValue::get(static_cast<int>(i), ctx));
  for (const PureValueRef& name : names) {
    const Element* element = lookup(name);
    // The result may already hold the types of earlier names here, so a caller must discard it on
    // false.
    if (!element) return false;
    result.push_back(types.getType(element, chain));
  }
  return true;
}

} // namespace

void RecordChanInOutVectorInfoPass::apply(vorsk::ModelPassContext& context) {
  auto* types = context.getPass<vorsk::GlobalTypePass>();
  auto* tree = context.getPass<vorsk::ModelTreePass>();
  vorsk::Model& model = context.getModel();
  std::vector<const Block*> chain;
  if (!tree->getRefChain(model, chain)) return;
  vorsk::Context* ctx = model.getContext();
  for (Block& block : model) {
    std::vector<PureValueRef> signals;
    bool complete = false;
    // Channel-in blocks are measured on their input ports and channel-out blocks on their output
    // wires.
    if (vorsk::util::internal::hasBlockType(block, vorsk::A_CHANNEL_IN_BLOCK)) {
      complete = signalTypes<vorsk::Port>(
          block, block.port_size(), vorsk::A_PORT_VALID, vorsk::A_PORT_CHANNEL, vorsk::A_PORT_PACKET_BEGIN,
          [&](const PureValueRef& name) { return block.getPort(name); }, *types, chain, signals);
    } else if (vorsk::util::internal::hasBlockType(block, vorsk::A_CHANNEL_OUT_BLOCK)) {
      complete = signalTypes<vorsk::Wire>(
          block, block.getWireCount(), vorsk::A_WIRE_VALID, vorsk::A_WIRE_CHANNEL, vorsk::A_WIRE_PACKET_BEGIN,
          [&](const PureValueRef& name) { return block.getWire(name); }, *types, chain, signals);
    }
    if (!complete) continue;
    std::vector<PureValueRef> widths;
    for (const PureValueRef& type : signals) {
      const vorsk::NumTypeSpec spec(type, ctx);
      // A scalar counts as width 1, so scalar valid and channel signals with one data signal of
      // vector length 4 give (1, 1, 4).
      widths.push_back(NumberValue::get(spec.isVector() ? spec.vectorLength(0) : 1, ctx));
    }
    block.setParam(A_REC_VECTOR_WIDTHS.get(ctx), vorsk::PureTupleValue::get(widths, ctx));
  }
}

} // namespace folder
