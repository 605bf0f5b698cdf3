/*
 * Replaces Ready blocks by parameters and carries the ready information up to the channel outputs.
 * The first pass works on one marked model: it removes its Ready blocks and records on the output
 * block which port each one fed. The second pass works on the whole design and starts from those
 * records, so it finds nothing to do for a model the first has not yet handled. It follows each
 * recorded port through the model's instances and marks the channel-out ports it reaches.
 */
#include "sharemill/frontend/ready_signal.h"

#include <deque>
#include <set>
#include <utility>

#include "mqx_common/kit_generator.h"
#include "sharemill/sharemill_exception.h"
#include "sharemill/frontend/sharemill_preparation.h"
#include "util/zarn_assert.h"
#include "vorsk/block.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/static_string.h"
#include "vorsk/utilimpl.h"
#include "vorsk/wire.h"

namespace folder {

using vorsk::Block;
using vorsk::PureValueRef;
using vorsk::Wire;
using vorsk::util::internal::hasBlockType;

VORSK_PASS_DEFINITIONS(ElideReadyBlocksPass)
ElideReadyBlocksPass::ElideReadyBlocksPass() = default;
ElideReadyBlocksPass::~ElideReadyBlocksPass() = default;

void ElideReadyBlocksPass::apply(vorsk::ModelPassContext& context) {
  vorsk::Model& model = context.getModel();
  if (!isMarkedForFolding(model)) return;
  vorsk::Context* ctx = model.getContext();
  // Collected first because the blocks are deleted later, which must not happen while the model is
  // being walked.
  std::vector<Block*> readyBlocks;
  for (Block& block : model)
    if (hasBlockType(block, vorsk::A_READY_BLOCK)) readyBlocks.push_back(&block);
  // Every Ready block is checked before the model changes.
  std::vector<std::pair<Block*, PureValueRef>> destinations;
  for (Block* ready : readyBlocks) {
    Wire* outputWire = ready->getWire(vorsk::A_PRIM_WIRE_OUT.get(ctx));
    // The count is tested before the first reader is taken, so an output with no reader or with
    // several gives null and ends in the exception below.
    vorsk::Port* port = outputWire && outputWire->port_size() == 1 ? &*outputWire->port_begin() : nullptr;
    if (!port || !hasBlockType(port->getBlock(), vorsk::A_OUTPUT_BLOCK))
      throw SharemillException(model, "The Ready block \"" + mqx::kitNameText(ready->getName()) +
                                          "\" must feed exactly one port of an output block.");
    // Block and port name are saved now, while the Ready block's wire still leads to them.
    destinations.emplace_back(&port->getBlock(), port->getName());
  }
  // Written in both cases, so a marked model without Ready blocks carries an explicit "false".
  model.setParam(vorsk::A_FOLDING_HAS_IDLE_STATE.get(ctx),
                 readyBlocks.empty() ? vorsk::A_FALSE.get(ctx) : vorsk::A_TRUE.get(ctx));
  for (std::size_t i = 0; i < readyBlocks.size(); ++i) {
    destinations[i].first->setParam(vorsk::A_OUTPUT_READY_PORT_NAME.get(ctx), destinations[i].second);
    delete readyBlocks[i];
  }
}

VORSK_PASS_DEFINITIONS(FlagReadyOnChannelOutPass)
FlagReadyOnChannelOutPass::FlagReadyOnChannelOutPass() = default;
FlagReadyOnChannelOutPass::~FlagReadyOnChannelOutPass() = default;

void FlagReadyOnChannelOutPass::declare(vorsk::PassDeclarations& declarations) {
  declarations.requirePass(vorsk::ModelTreePass::sName, vorsk::ParamContext());
}

void FlagReadyOnChannelOutPass::apply(vorsk::PassContext& context) {
  auto* tree = context.getPass<vorsk::ModelTreePass>();
  vorsk::Context* ctx = context.getDesign().getContext();
  const PureValueRef readyKey = vorsk::A_OUTPUT_READY_PORT_NAME.get(ctx);
  // Gathers the recorded outputs of all models before any channel-out block is marked.
  std::vector<Block*> outputs;
  for (vorsk::Model& model : context.getDesign())
    for (Block& block : model)
      if (hasBlockType(block, vorsk::A_OUTPUT_BLOCK) && block.getParam(readyKey).valid()) outputs.push_back(&block);
  for (Block* output : outputs) {
    const PureValueRef readyPortName = vorsk::to_pure(output->getParam(readyKey));
    ZARN_ASSERT(readyPortName.valid(), nullptr);
    for (vorsk::Port* port : getConnectedChannelOutBlocks(*tree, output, readyPortName))
      port->getBlock().setParam(vorsk::A_CHANNEL_OUT_READY_PORT_NAME.get(ctx), port->getName());
  }
}

std::vector<vorsk::Port*> FlagReadyOnChannelOutPass::getConnectedChannelOutBlocks(vorsk::ModelTreePass& tree,
                                                                                  Block* block,
                                                                                  const PureValueRef& portName) {
  std::vector<vorsk::Port*> result;
  // The walk starts at the output block's own port, so its first step already leaves the model.
  std::deque<vorsk::MaybePort> queue{vorsk::MaybePort(*block, portName)};
  // Each input is entered once, so that a ring through model instances
  // ends; a port reached again would only be marked again.
  std::set<std::pair<const Block*, PureValueRef>> entered;
  // An insertion succeeds only the first time, so a port with the same block and name is queued
  // once.
  auto enqueue = [&](Wire& wire) {
    for (vorsk::Port& port : wire.ports())
      if (entered.emplace(&port.getBlock(), port.getName()).second) queue.emplace_back(port);
  };
  entered.emplace(block, portName);
  while (!queue.empty()) {
    vorsk::MaybePort entry = queue.front();
    queue.pop_front();
    Block& current = entry.getBlock();
    // An output block's port and the instance's wire share a name: port "r" continues at the wire
    // "r" of each instance. If the model has two instances, the readers of both wires are queued;
    // if it has none, this path ends.
    if (hasBlockType(current, vorsk::A_OUTPUT_BLOCK)) {
      // The signal leaves the model through each instance of it. An
      // instance without the output's wire passes it to nobody.
      for (Block* instance : tree.getRefBlocks(current.getModel()))
        if (Wire* modelRefWirePtr = instance->getWire(entry.getName())) enqueue(*modelRefWirePtr);
    } else if (current.size() == 1 && current.port_size() == 1) {
      // A block with exactly one input and one output is passed through whatever its type, as the
      // signal has only one way on.
      enqueue(*current.begin());
    } else if (hasBlockType(current, vorsk::A_CHANNEL_OUT_BLOCK)) {
      // The entry may name a port that does not exist, but the result needs a real one. Blocks
      // that fit none of the three cases, such as one with two inputs that is no channel output,
      // end the path silently.
      vorsk::Port* realPort = entry.getPort();
      ZARN_ASSERT(realPort != NULL, nullptr);
      result.push_back(realPort);
    }
  }
  return result;
}

} // namespace folder
