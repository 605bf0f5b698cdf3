/*
 * Sweeps out blocks that nothing needs from a model, and models that nothing needs from a design.
 * The block passes share one question, isImmortal, which hands the virtual isLatePass to the
 * block's handler; a late variant therefore overrides just that flag and inherits the apply of its
 * base. The plain passes judge a block by its direct readers, while the aggressive ones and
 * DeadModelPass first mark everything reachable from their roots and then delete what stayed
 * unmarked.
 */
#include "vorsk/passes/flatten/deadblockpass.h"

#include <deque>
#include <unordered_set>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/design.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/key_constants.h"
#include "vorsk/log.h"
#include "vorsk/nodevalue.h"
#include "vorsk/static_string.h"
#include "vorsk/utilimpl.h"
#include "vorsk/wire.h"
#include "vorsk/workqueue.h"

namespace vorsk {

namespace {

// A block without output wires answers false, so a pure sink survives only if its handler keeps
// it.
bool anyOutputRead(const Block& block) {
  for (const Wire& wire : block) {
    if (wire.port_size() > 0) return true;
  }
  return false;
}

} // namespace

// ---------------------------------------------------------------- simple passes

VORSK_PASS_DEFINITIONS(DeadBlockPass)
DeadBlockPass::DeadBlockPass() = default;
DeadBlockPass::~DeadBlockPass() = default;

bool DeadBlockPass::isLatePass() const { return false; }

bool DeadBlockPass::isImmortal(const Block& block) const {
  const DeadBlockHandler* handler = block.getHandler<DeadBlockHandler>();
  // A block without a handler counts as mortal.
  return handler && handler->isImmortal(block, isLatePass());
}

void DeadBlockPass::apply(ModelPassContext& context) {
  WorkQueue queue(context.getModel());
  while (queue.next()) {
    Block& block = queue.block();
    // Two blocks that read each other both stay here, since each has a reader.
    if (isImmortal(block) || anyOutputRead(block)) continue;
    // The drivers may have lost their last reader: look at them again once
    // the block is gone.
    for (Port& port : block.ports()) {
      // Drivers are queued before the deletion because they are found through this block's ports.
      // In a chain a, b, c with c unread, c goes, then b is unread and goes, then a.
      Block& driver = port.getWire().getBlock();
      if (&driver != &block) queue.push(driver);
    }
    queue.deleteCurrent();
  }
}

VORSK_PASS_DEFINITIONS(DeadBlockLatePass)
DeadBlockLatePass::DeadBlockLatePass() = default;
DeadBlockLatePass::~DeadBlockLatePass() = default;
bool DeadBlockLatePass::isLatePass() const { return true; }

// ---------------------------------------------------------------- aggressive passes

VORSK_PASS_DEFINITIONS(AggressiveDeadBlockPass)
AggressiveDeadBlockPass::AggressiveDeadBlockPass() = default;
AggressiveDeadBlockPass::~AggressiveDeadBlockPass() = default;

void AggressiveDeadBlockPass::apply(ModelPassContext& context) {
  Model& model = context.getModel();
  std::unordered_set<const Block*> kept;
  std::deque<const Block*> queue;
  for (const Block& block : model) {
    if (isImmortal(block)) {
      kept.insert(&block);
      queue.push_back(&block);
    }
  }
  // Everything that drives a kept block is kept.
  while (!queue.empty()) {
    const Block* block = queue.front();
    queue.pop_front();
    for (const Port& port : block->ports()) {
      const Block* driver = &port.getWire().getBlock();
      // The insert succeeds only the first time, so each block is queued at most once and the walk
      // ends even on feedback loops.
      if (driver != block && kept.insert(driver).second) queue.push_back(driver);
    }
  }
  // Deleting starts only after the marking is complete, since a block's fate may hang on a reader
  // found late.
  WorkQueue sweep(model);
  while (sweep.next()) {
    if (!kept.count(&sweep.block())) sweep.deleteCurrent();
  }
}

VORSK_PASS_DEFINITIONS(AggressiveDeadBlockLatePass)
AggressiveDeadBlockLatePass::AggressiveDeadBlockLatePass() = default;
AggressiveDeadBlockLatePass::~AggressiveDeadBlockLatePass() = default;
bool AggressiveDeadBlockLatePass::isLatePass() const { return true; }

// ---------------------------------------------------------------- dead models

VORSK_PASS_DEFINITIONS(DeadModelPass)
DeadModelPass::DeadModelPass() = default;
DeadModelPass::~DeadModelPass() = default;

void DeadModelPass::apply(PassContext& context) {
  Design& design = context.getDesign();
  Context* ctx = design.getContext();
  const Value* outputModeKey = A_SYNTH_OUTPUT_MODE.get(ctx).get_ptr();
  const PureValueRef modelNodeKey = A_MODEL_NODE.get(ctx);
  std::unordered_set<const Model*> kept;
  std::deque<Model*> queue;
  for (Model& model : design) {
    // The presence of the parameter makes a model a root.
    if (model.findParam(outputModeKey) && kept.insert(&model).second) queue.push_back(&model);
  }
  while (!queue.empty()) {
    Model* model = queue.front();
    queue.pop_front();
    for (Block& block : *model) {
      if (!util::internal::hasBlockType(block, A_MODEL_BLOCK)) continue;
      const NodeValue* reference = dynamic_cast<const NodeValue*>(block.findParam(modelNodeKey.get_ptr()));
      if (!reference) {
        log::warn("MODEL_BLOCK_WITHOUT_MODEL_NODE", log::LogParams("block", block.value()));
        continue;
      }
      Model* referred = dynamic_cast<Model*>(reference->getNode());
      // References into another design are not followed, and a model already kept is not queued
      // again, so recursive references end.
      if (referred && &referred->getDesign() == &design && kept.insert(referred).second) queue.push_back(referred);
    }
  }
  // Gathered first, so that no model is deleted while the loop still walks the design.
  std::vector<Model*> dead;
  for (Model& model : design) {
    if (!kept.count(&model)) dead.push_back(&model);
  }
  for (Model* model : dead) delete model;
}

} // namespace vorsk
