#include "vorsk/passes/decompose/decomposecompositepass.h"

#include <typeinfo>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/blockdeathwatch.h"
#include "vorsk/design.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/key_constants.h"
#include "vorsk/log.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"

namespace vorsk {

namespace internal {

void reportBadTypeid(const PureValueRef& blockName, const ValueRefBase<Value>& blockType,
                     const std::exception& exception, const std::string& relatingTo) {
  log::error("BAD_TYPEID_WITH_BLOCK_INFO", log::LogParams("blockName", blockName) %
                                               log::LogParams("blockType", blockType) %
                                               log::LogParams("exception", exception.what()) %
                                               log::LogParams("relatingTo", relatingTo));
}

} // namespace internal

// ---------------------------------------------------------------- optimise-model base

OptimizeModelPass::OptimizeModelPass() = default;
OptimizeModelPass::~OptimizeModelPass() = default;

bool OptimizeModelPass::isApplicable(const Model& model) {
  const ValueRefBase<const Value> optimize = model[A_SYNTH_OPTIMIZE.get(model.getContext())];
  return optimize.get_ptr() != static_cast<const Value*>(A_FALSE.get(model.getContext()).get_ptr());
}

// ---------------------------------------------------------------- composite decomposition

VORSK_PASS_DEFINITIONS(DecomposeCompositePass)

DecomposeCompositePass::DecomposeCompositePass() = default;
DecomposeCompositePass::~DecomposeCompositePass() = default;

void DecomposeCompositePass::declare(PassDeclarations& declarations) {
  declarations.requirePass(GlobalTypePass::sName, ParamContext());
  declarations.requirePass(ModelTreePass::sName, ParamContext());
}

// Handlers read the types of the design as it was, and the blocks they
// create are typed as they are reported.
void DecomposeCompositePass::before(PassContext& context) { context.getPass<GlobalTypePass>()->freeze(true); }

void DecomposeCompositePass::after(PassContext& context) { context.getPass<GlobalTypePass>()->thaw(); }

void DecomposeCompositePass::apply(ModelPassContext& context) {
  Model& model = context.getModel();
  GlobalTypePass* types = context.getPass<GlobalTypePass>();
  ModelTreePass* tree = context.getPass<ModelTreePass>();
  // Outside this call the pass holds no blocks, however it is left.
  struct Reset {
    DecomposeCompositePass& pass;
    ~Reset() {
      pass.mCurrentModel = nullptr;
      pass.mWorklist.clear();
      pass.mMarks.clear();
    }
  } reset{*this};
  mCurrentModel = &model;

  std::vector<const Block*> chain;
  if (!tree->getRefChain(model, chain)) return;

  mWorklist.clear();
  mMarks.clear();
  for (Block& block : model) {
    mWorklist.push_back(&block);
    mMarks[&block] = 1;
    // A later change or deletion of the block is reported to invalidate.
    block.process(Node::PF_NODE);
  }
  // The design reports the deletion of a block only while the block is
  // marked; a handler may delete any waiting block, and it must not be
  // handed out afterwards.
  internal::BlockDeathWatch watch(model.getDesign(), [this](Block& dying) {
    auto mark = mMarks.find(&dying);
    if (mark != mMarks.end()) mark->second = -1;
  });

  while (!mWorklist.empty()) {
    Block* block = mWorklist.front();
    mWorklist.pop_front();
    int mark = 0;
    auto found = mMarks.find(block);
    if (found != mMarks.end()) {
      mark = found->second;
      mMarks.erase(found);
    }
    if (mark < 0) continue;
    const DecomposeCompositeHandler* handler = block->getHandler<DecomposeCompositeHandler>();
    if (!handler) continue;
    // The next block created in the model is reported to invalidate.
    model.process(Node::PF_NEXT_CHILD);
    const PureValueRef name = block->getName();
    const ValueRefBase<Value> blockType = block->getParam(A_BLOCK_TYPE.get(model.getContext()));
    try {
      handler->decompose(*block, *types, chain);
    } catch (const std::bad_typeid& exception) {
      internal::reportBadTypeid(name, blockType, exception, "decompose composite handler");
      VORSK_ASSERT(false && "bad_typeid decompose()");
    }
  }
}

void DecomposeCompositePass::invalidate(Block& block) {
  // Only blocks of the model being decomposed: their handlers are called
  // with that model's reference chain.
  if (!mCurrentModel || &block.getModel() != mCurrentModel) return;
  auto mark = mMarks.find(&block);
  if (mark != mMarks.end()) {
    mark->second = block.dying() ? -1 : 1;
  } else if (!block.dying()) {
    mWorklist.push_back(&block);
    mMarks[&block] = 1;
  }
  // Reporting a new block clears the model's mark; the next one must be
  // reported too.
  mCurrentModel->process(Node::PF_NEXT_CHILD);
}

} // namespace vorsk
