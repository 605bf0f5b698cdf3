/*
 * Inserts signal blocks at the boundary of a tier model in one walk over its blocks. The helper
 * tierBlock creates the inserted block on first need and hands out the next free number, so a
 * boundary block that needs no rerouting gets none.
 */
#include "vorsk/passes/decompose/preparetierpass.h"

#include <vector>

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/static_string.h"
#include "vorsk/utilimpl.h"
#include "vorsk/wire.h"

namespace vorsk {

using util::internal::hasBlockType;

VORSK_PASS_DEFINITIONS(PrepareTierPass)
PrepareTierPass::PrepareTierPass() = default;
PrepareTierPass::~PrepareTierPass() = default;

void PrepareTierPass::apply(ModelPassContext& context) {
  Model& model = context.getModel();
  if (!util::hasParamValue(model, A_SYNTH_SCHEDULE_TIER, A_TRUE)) return;
  Context* ctx = model.getContext();
  const PureValueRef typeKey = A_BLOCK_TYPE.get(ctx);
  auto tierBlock = [&](Block*& tier, const char* name, const StaticString& type) {
    if (!tier) {
      tier = Block::create(model, name);
      tier->setParam(typeKey, ValueRefBase<Value>(type.get(ctx)));
    }
    // The number is the count of wires the tier block has so far. If the second of three input
    // wires is unconsumed, the first gets 0 and the third gets 1.
    return PureValueRef(NumberValue::get(static_cast<int>(tier->size()), ctx));
  };
  for (Block& block : model) {
    Block* tier = nullptr;
    if (hasBlockType(block, A_INPUT_BLOCK)) {
      for (Wire& wire : block) {
        if (wire.port_size() == 0) continue;
        const Block& first = wire.port_begin()->getBlock();
        if (hasBlockType(first, A_SIGNAL_IN_BLOCK) || hasBlockType(first, A_CHANNEL_IN_BLOCK)) continue;
        const PureValueRef n = tierBlock(tier, "tierIn", A_SIGNAL_IN_BLOCK);
        // The consumers move to the new wire before the tier block reads the old one. In the other
        // order the tier block's own input would be moved too, and it would feed itself.
        wire.replace(*Wire::create(*tier, n));
        tier->setParam(n, wire);
      }
    } else if (hasBlockType(block, A_OUTPUT_BLOCK)) {
      // Reconnecting a port changes the block's ports: collect them first.
      std::vector<PureValueRef> ports;
      for (const Port& port : block.ports()) ports.push_back(port.getName());
      for (const PureValueRef& name : ports) {
        Wire& wire = block.getPort(name)->getWire();
        const Block& driver = wire.getBlock();
        if (hasBlockType(driver, A_SIGNAL_OUT_BLOCK) || hasBlockType(driver, A_CHANNEL_OUT_BLOCK)) continue;
        const PureValueRef n = tierBlock(tier, "tierOut", A_SIGNAL_OUT_BLOCK);
        // Reconnects this port only, so other consumers of the driving wire keep it.
        MaybePort(block, name).setWire(*Wire::create(*tier, n));
        tier->setParam(n, wire);
      }
    }
  }
}

} // namespace vorsk
