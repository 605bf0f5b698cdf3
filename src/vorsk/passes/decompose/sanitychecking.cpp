/*
 * Finds the blocks between stall-enter and stall-exit blocks and logs an error for each kind that
 * is not supported there. collectRegionBlocks starts a breadth-first flood at each enter or exit
 * block of the model, and scanFromBlock follows wires to consumers and ports to drivers. All
 * floods of one call share one SvScanningWork, so a block is collected once even when several
 * starts reach it. The design is only read, never changed.
 */
#include "vorsk/passes/decompose/sanitychecking.h"

#include <deque>

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/log.h"
#include "vorsk/node.h"
#include "vorsk/nodevalue.h"
#include "vorsk/static_string.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace sv_region_extraction {

namespace {

bool hasBlockType(const Block& block, const StaticString& kind) { return block[PureValueRef(A_BLOCK_TYPE)] == kind; }

// The timing mode of a model: no value and "false" are scheduled, "true" is
// shuffle-delay, any other value stands for itself.
const Value* timingMode(const Model& model) {
  // A missing mode and "false" give the same pointer, so a child without the parameter matches a
  // holder set to "false". Callers compare the pointers, which relies on equal values being one
  // object in the context.
  ValueRefBase<const Value> mode = model[PureValueRef(A_SYNTH_CIRCUIT_TIMED)];
  if (!mode.valid() || mode == A_FALSE) return A_SYNTH_SCHEDULED.get(model.getContext()).get_ptr();
  if (mode == A_TRUE) return A_SYNTH_SHUFFLE_DELAY.get(model.getContext()).get_ptr();
  return mode.get_ptr();
}

// True for a two-element tuple name whose first element is the key.
bool isTaggedName(const PureValueRef& name, const StaticString& tag) {
  auto tuple = dynamic_ref_cast<ValueRefBase<PureTupleValue>>(name);
  return tuple.valid() && tuple->size() == 2 && tuple->maybeAt(0) == tag;
}

// The model of a model block, or null.
const Model* childModel(const Block& block) {
  // Null both when the parameter is missing or no node reference and when the node is not a model.
  auto node = dynamic_ref_cast<ValueRefBase<const NodeValue>>(block[PureValueRef(A_MODEL_NODE)]);
  return node.valid() ? dynamic_cast<const Model*>(node->getNode()) : nullptr;
}

void reportDifferentModel(const Model& top, const Block& stallBlock) {
  log::error("STALLVALID_ENTEROREXIT_DIFFERENT_MODEL",
             log::LogParams("topModel", top.getName()) % log::LogParams("model", stallBlock.getModel().getName()) %
                 log::LogParams("block", stallBlock.getName()));
}

void enqueue(std::deque<const Block*>& queue, const SvScanningWork& work, const Block& block) {
  // Only saves queue space: a block not yet visited can still be queued several times, and
  // scanFromBlock drops the repeats.
  if (!work.visitedBlocks.count(&block)) queue.push_back(&block);
}

} // namespace

void scanFromBlock(SvScanningWork& work, const Model& top, const Block& start) {
  std::deque<const Block*> queue{&start};
  while (!queue.empty()) {
    const Block& block = *queue.front();
    queue.pop_front();
    // Also ends the flood at once when the start block was collected by an earlier one.
    if (!work.visitedBlocks.insert(&block).second) continue;
    work.regionBlocks.push_back(&block);

    std::vector<const Wire*> forward;
    std::vector<const Port*> backward;
    const bool enter = hasBlockType(block, A_STALLENTER_BLOCK);
    const bool exit = hasBlockType(block, A_STALLEXIT_BLOCK);
    // A model block whose model has the timing mode of its holder: the
    // flood continues at the child's boundary blocks.
    const Model* child = nullptr;
    // With a child of the same timing mode, the search goes inside instead of on through this
    // block's own connections. A child of another mode, or none at all, leaves the pointer null,
    // and the block is then treated like an ordinary one.
    if (hasBlockType(block, A_MODEL_BLOCK)) {
      child = childModel(block);
      if (!child)
        log::error("STALLVALID_MODEL_BLOCK_WITHOUT_MODEL",
                   log::LogParams("block", block.getName()) % log::LogParams("model", block.getModel().getName()) %
                       log::LogParams("topModel", top.getName()));
      else if (timingMode(*child) != timingMode(block.getModel()))
        child = nullptr;
    }

    if (child) {
      // Seeds the search from inside the child: consumers of its input wires and drivers of its
      // output ports. Either boundary block may be absent.
      if (const Block* in = child->getInputBlock())
        for (const Wire& w : *in) forward.push_back(&w);
      if (const Block* out = child->getOutputBlock())
        for (const Port& p : out->ports()) backward.push_back(&p);
    } else if (enter) {
      // Reached through a child model, the block is reported, but the flood goes on from it.
      if (&block.getModel() != &top) reportDifferentModel(top, block);
      // Follows only the wires with the data-front tag, whichever side the flood came from, which
      // keeps it from leaving the region through this block. The exit block does the same with its
      // data-back ports.
      for (const Wire& w : block)
        if (isTaggedName(w.getName(), A_STALLENTER_WIREKEY_DATA_FRONT)) forward.push_back(&w);
    } else if (exit) {
      if (&block.getModel() != &top) reportDifferentModel(top, block);
      for (const Port& p : block.ports())
        if (isTaggedName(p.getName(), A_STALLEXIT_PORTKEY_DATA_BACK)) backward.push_back(&p);
    } else {
      // Both directions are needed: a block that feeds the region without being driven from it is
      // found only by walking backward.
      for (const Wire& w : block) forward.push_back(&w);
      for (const Port& p : block.ports()) backward.push_back(&p);
    }

    for (const Wire* w : forward)
      for (const Port& p : w->ports()) enqueue(queue, work, p.getBlock());
    for (const Port* p : backward)
      enqueue(queue, work, p->getWire().getBlock());
  }
}

std::vector<const Block*> collectRegionBlocks(const Model& model) {
  SvScanningWork work;
  // The type test makes every enter and exit block a start, so a region is found from either end.
  for (const Block& block : model)
    if (hasBlockType(block, A_STALLENTER_BLOCK) || hasBlockType(block, A_STALLEXIT_BLOCK))
      scanFromBlock(work, block.getModel(), block);
  return std::move(work.regionBlocks);
}

} // namespace sv_region_extraction

VORSK_PASS_DEFINITIONS(StallValidCheckPass)
StallValidCheckPass::StallValidCheckPass() = default;
StallValidCheckPass::~StallValidCheckPass() = default;

void StallValidCheckPass::apply(ModelPassContext& context) {
  // The error names the model the pass runs on, even where the block itself lies in a child model
  // reached by the flood.
  const Model& model = context.getModel();
  const StaticString* unsupported[] = {&A_DELAY_BLOCK, &A_REGISTER_BLOCK, &A_FIFO_BLOCK, &A_LOOP_BLOCK,
                                       &A_FOR_LOOP_BLOCK};
  for (const Block* block : sv_region_extraction::collectRegionBlocks(model))
    for (const StaticString* kind : unsupported)
      if ((*block)[PureValueRef(A_BLOCK_TYPE)] == *kind)
        log::error("STALLVALID_UNSUPPORTED_BLOCK", log::LogParams("blockType", PureValueRef(*kind)) %
                                                       log::LogParams("block", block->getName()) %
                                                       log::LogParams("model", model.getName()));
}

} // namespace vorsk
