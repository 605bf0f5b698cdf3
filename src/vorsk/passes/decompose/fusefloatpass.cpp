/*
 * Runs the split, join and negation handlers through one shared driver, fuseModel. It fills a work
 * list with the model's blocks, pops them one by one and calls the handler of the requested kind,
 * while a death watch invalidates the entries of deleted blocks. The passes differ in handler kind
 * and error text, and only negation refills the list during the run, through invalidate. The list
 * is empty again when fuseModel returns or throws.
 */
#include "vorsk/passes/decompose/fusefloatpass.h"

#include <string>
#include <typeinfo>
#include <vector>

#include "device/device.h"
#include "vorsk/block.h"
#include "vorsk/blockdeathwatch.h"
#include "vorsk/corevalues.h"
#include "vorsk/passes/decompose/decomposecompositepass.h"
#include "vorsk/design.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"

namespace vorsk {

namespace internal {

void FuseFloatWorkList::clear() {
  mEntries.clear();
  mGeneration.clear();
}

// An entry records the block's generation at this moment, 0 for an address seen for the first
// time. Pushing a waiting block again adds a second entry, so it is visited twice.
void FuseFloatWorkList::push(Block& block) { mEntries.emplace_back(&block, mGeneration[&block]); }

void FuseFloatWorkList::dropDying(Block& block) {
  auto generation = mGeneration.find(&block);
  // Outdates all entries of the block at once without searching the list. A block that was never
  // queued has no counter and needs none.
  if (generation != mGeneration.end()) ++generation->second;
}

Block* FuseFloatWorkList::pop() {
  while (!mEntries.empty()) {
    const auto [block, generation] = mEntries.front();
    mEntries.pop_front();
    // Suppose a block is queued twice at generation 0 and then deleted, which raises the counter
    // to 1. A new block at the same address is queued with 1. The two old entries are dropped here
    // and the new one is returned.
    if (mGeneration[block] == generation) return block;
  }
  return nullptr;
}

} // namespace internal

namespace {

using RefChain = std::vector<const Block*>;

// A model parameter as text; empty when it is missing or not a string.
std::string textParam(const Model& model, const StaticString& key) {
  // The cast yields null for a missing value as well as for one of another type, so both end as
  // empty text.
  const ValueRefBase<const Value> value = model[key.get(model.getContext())];
  const StringValue* text = dynamic_cast<const StringValue*>(value.get_ptr());
  return text ? text->text() : std::string();
}

// Whether the model's device supports single-precision multiply-add (no
// device, none).
bool supportsSPMultAdd(const Model& model) {
  // Parameters that are missing reach the device lookup as empty strings.
  device::Device* dev = device::deviceFactory.GetDevice(
      textParam(model, A_SYNTH_DEVICE_FAMILY), textParam(model, A_SYNTH_DEVICE_SUBFAMILY),
      textParam(model, A_SYNTH_DEVICE_SPEED_GRADE), textParam(model, A_SYNTH_DEVICE_PART), true);
  return dev && dev->SupportsSPMultAdd();
}

// Hands every block of the model, in the model's order, and every block
// pushed meanwhile, to its class's Handler through call.
template <class Handler, class Call, class BadTypeid>
void fuseModel(ModelPassContext& context, internal::FuseFloatWorkList& work, bool markModel, Call call,
               BadTypeid onBadTypeid) {
  Model& model = context.getModel();
  GlobalTypePass* types = context.getPass<GlobalTypePass>();
  ModelTreePass* tree = context.getPass<ModelTreePass>();
  const bool supported = supportsSPMultAdd(model);
  RefChain chain;
  const bool haveChain = tree->getRefChain(model, chain);
  if (!supported || !haveChain) return;

  // Empties the list on every way out, including an exception from a handler, so no block pointers
  // outlive the run in the pass object.
  struct Clear {
    internal::FuseFloatWorkList& work;
    ~Clear() { work.clear(); }
  } clear{work};
  // Also discards what invalidate may have queued before this point, so that the visit starts in
  // the model's order.
  work.clear();
  for (Block& block : model) work.push(block);
  // A handler may delete any block, the one it is given and others that
  // still wait.
  internal::BlockDeathWatch watch(model.getDesign(), [&work](Block& dying) { work.dropDying(dying); });
  // The list is read afresh each time, so blocks pushed by invalidate during a handler call are
  // visited after those already waiting.
  while (Block* block = work.pop()) {
    const Handler* handler = block->getHandler<Handler>();
    if (!handler) continue;
    if (markModel) model.process(Node::PF_NEXT_CHILD);
    // Name and type are taken before the call because the handler may delete the block, and the
    // error report needs them afterwards.
    const PureValueRef name = block->getName();
    const ValueRefBase<Value> blockType = block->getParam(A_BLOCK_TYPE.get(model.getContext()));
    try {
      call(*handler, *block, *types, chain);
    } catch (const std::bad_typeid& exception) {
      onBadTypeid(name, blockType, exception);
    }
  }
}

void declareTypesAndTree(PassDeclarations& declarations) {
  declarations.requirePass(GlobalTypePass::sName, ParamContext());
  declarations.requirePass(ModelTreePass::sName, ParamContext());
}

} // namespace

// ---------------------------------------------------------------- split

VORSK_PASS_DEFINITIONS(FuseFloatSplitPass)

FuseFloatSplitPass::FuseFloatSplitPass() = default;
FuseFloatSplitPass::~FuseFloatSplitPass() = default;

void FuseFloatSplitPass::declare(PassDeclarations& declarations) { declareTypesAndTree(declarations); }

void FuseFloatSplitPass::apply(ModelPassContext& context) {
  fuseModel<FuseFloatSplitHandler>(
      context, mWorkList, false,
      [](const FuseFloatSplitHandler& handler, Block& block, GlobalTypePass& types, const RefChain& chain) {
        handler.fusefloatsplit(block, types, chain);
      },
      [](const PureValueRef& name, const ValueRefBase<Value>& blockType, const std::bad_typeid& exception) {
        internal::reportBadTypeid(name, blockType, exception, "fusefloatsplit handler");
        VORSK_ASSERT(false && "bad_typeid fusefloatsplit()");
      });
}

// ---------------------------------------------------------------- join

VORSK_PASS_DEFINITIONS(FuseFloatJoinPass)

FuseFloatJoinPass::FuseFloatJoinPass() = default;
FuseFloatJoinPass::~FuseFloatJoinPass() = default;

void FuseFloatJoinPass::declare(PassDeclarations& declarations) { declareTypesAndTree(declarations); }

void FuseFloatJoinPass::apply(ModelPassContext& context) {
  fuseModel<FuseFloatJoinHandler>(
      context, mWorkList, false,
      [](const FuseFloatJoinHandler& handler, Block& block, GlobalTypePass& types, const RefChain& chain) {
        handler.fusefloatjoin(block, types, chain);
      },
      [](const PureValueRef& name, const ValueRefBase<Value>& blockType, const std::bad_typeid& exception) {
        internal::reportBadTypeid(name, blockType, exception, "fusefloatjoin handler");
        VORSK_ASSERT(false && "bad_typeid fusefloatjoin()");
      });
}

// ---------------------------------------------------------------- negation

VORSK_PASS_DEFINITIONS(FuseFloatNegPass)

FuseFloatNegPass::FuseFloatNegPass() = default;
FuseFloatNegPass::~FuseFloatNegPass() = default;

void FuseFloatNegPass::declare(PassDeclarations& declarations) { declareTypesAndTree(declarations); }

void FuseFloatNegPass::apply(ModelPassContext& context) {
  // Takes effect even when fuseModel returns early or throws. From then on invalidate ignores
  // changes, and the pass keeps no pointer to the model.
  struct Reset {
    Model*& current;
    ~Reset() { current = nullptr; }
  } reset{mCurrentModel};
  // Must be set before fuseModel runs, since invalidate queues nothing while it is null.
  mCurrentModel = &context.getModel();
  fuseModel<FuseFloatNegHandler>(
      context, mWorkList, true,
      [](const FuseFloatNegHandler& handler, Block& block, GlobalTypePass& types, const RefChain& chain) {
        handler.fusefloatneg(block, types, chain);
      },
      [](const PureValueRef& name, const ValueRefBase<Value>& blockType, const std::bad_typeid& exception) {
        internal::reportBadTypeid(name, blockType, exception, "fusefloatneg handler");
        VORSK_ASSERT(false && "bad_typeid fusefloatneg()");
      });
}

// A block being deleted is never queued: it would be handed out after its
// deletion.
void FuseFloatNegPass::invalidate(Block& block) {
  // A change in another model is ignored, because the chain and device check of the current run
  // apply to this model only.
  if (!mCurrentModel || &block.getModel() != mCurrentModel) return;
  // A block that is already waiting is queued again, so it is also visited after its latest
  // change.
  if (!block.dying()) mWorkList.push(block);
  mCurrentModel->process(Node::PF_NEXT_CHILD);
}

} // namespace vorsk
