/*
 * Keeps an index of which model blocks instantiate which models and answers queries about
 * instances and parents from it. Applying the pass only binds the design; the first query fills
 * the index, and later ones reuse it until an invalidation clears the valid flag. Entries point at
 * each other inside one map, which works because an unordered map does not move its elements when
 * it grows.
 */
#include "vorsk/passes/modeltreepass.h"

#include <algorithm>

#include "vorsk/block.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/log.h"
#include "vorsk/nodevalue.h"
#include "vorsk/static_string.h"
#include "vorsk/vorskassert.h"

namespace vorsk {

namespace internal {

ModelTreeImpl::ModelTreeImpl() { mModelInfos.max_load_factor(1.0f); }

ModelTreeImpl::~ModelTreeImpl() = default;

void ModelTreeImpl::bind(Design& design) {
  // Binding the same design again keeps the index, so applying the pass repeatedly causes no
  // recomputation.
  if (mDesignPtr == &design) return;
  invalidateDesign();
  mDesignPtr = &design;
}

ModelInfo& ModelTreeImpl::lookup(const Model& model) { return mModelInfos[&model]; }

void ModelTreeImpl::setupModelInfo() {
  VORSK_ASSERT(mDesignPtr);
  if (mInfoValid) return;
  Context* ctx = mDesignPtr->getContext();
  const Value* blockTypeKey = A_BLOCK_TYPE.get(ctx).get_ptr();
  const Value* modelBlockType = A_MODEL_BLOCK.get(ctx).get_ptr();
  const Value* modelNodeKey = A_MODEL_NODE.get(ctx).get_ptr();
  for (Model& model : *mDesignPtr) {
    ModelInfo& info = lookup(model);
    // Entries that survived an invalidation are kept as they are; only the cleared or new ones are
    // scanned.
    if (info.mModel) continue;
    info.mModel = &model;
    for (Block& block : model) {
      if (block.findParam(blockTypeKey) != modelBlockType) continue;
      const NodeValue* reference = dynamic_cast<const NodeValue*>(block.findParam(modelNodeKey));
      Model* referred = reference ? dynamic_cast<Model*>(reference->getNode()) : nullptr;
      // A reference to a model of another design instantiates nothing here.
      if (!referred || &referred->getDesign() != mDesignPtr) continue;
      ModelInfo& referredInfo = lookup(*referred);
      referredInfo.mRefBlocks.push_back(&block);
      info.mChildren.push_back(&referredInfo);
      block.process(Node::PF_NODE);
    }
  }
  mDesignPtr->process(Node::PF_GRANDCHILDREN);
  mInfoValid = true;
}

void ModelTreeImpl::invalidate(const Block& block) {
  const Model* holder = &block.getModel();
  auto found = mModelInfos.find(holder);
  if (found != mModelInfos.end() && found->second.mModel) {
    ModelInfo& info = found->second;
    // The references this model gave to others are withdrawn, or the next setup would add the same
    // blocks twice. The entry's own mRefBlocks are not cleared, since they come from the models
    // that instantiate it.
    for (ModelInfo* child : info.mChildren)
      child->mRefBlocks.remove_if([holder](const Block* ref) { return &ref->getModel() == holder; });
    info.mModel = nullptr;
    info.mChildren.clear();
  }
  mInfoValid = false;
}

void ModelTreeImpl::invalidateDesign() {
  mModelInfos.clear();
  mReportedRecursions.clear();
  mInfoValid = false;
}

} // namespace internal

VORSK_PASS_DEFINITIONS(ModelTreePass)

ModelTreePass::ModelTreePass() : mImpl(new internal::ModelTreeImpl()) {}

ModelTreePass::~ModelTreePass() { delete mImpl; }

void ModelTreePass::apply(PassContext& context) { mImpl->bind(context.getDesign()); }

void ModelTreePass::invalidate(Block& block) { mImpl->invalidate(block); }

void ModelTreePass::invalidate(Model&) {}

void ModelTreePass::invalidate(Design&) { mImpl->invalidateDesign(); }

std::list<Block*> ModelTreePass::getRefBlocks(const Model& model) {
  mImpl->setupModelInfo();
  // Returned as a copy, so a caller may add model blocks to the design while going through the
  // list.
  return mImpl->lookup(model).mRefBlocks;
}

Block* ModelTreePass::getSingleRefBlock(const Model& model) {
  mImpl->setupModelInfo();
  const std::list<Block*>& refs = mImpl->lookup(model).mRefBlocks;
  return refs.size() == 1 ? refs.front() : nullptr;
}

Model* ModelTreePass::getSingleParent(const Model& model) {
  Block* ref = getSingleRefBlock(model);
  return ref ? &ref->getModel() : nullptr;
}

bool ModelTreePass::walkUp(const Model& model, std::vector<Block*>& blocks) {
  mImpl->setupModelInfo();
  std::vector<const Model*> visited{&model};
  const Model* current = &model;
  for (;;) {
    const internal::ModelInfo& info = mImpl->lookup(*current);
    VORSK_ASSERT(info.mModel);
    // No reference means that the top is reached, which is success; two or more leave the path
    // ambiguous, which is failure.
    if (info.mRefBlocks.size() != 1) return info.mRefBlocks.empty();
    Block* ref = info.mRefBlocks.front();
    const Model* parent = &ref->getModel();
    // The given model is in the visited list from the start, so a model whose only reference lies
    // within itself is caught in the first round.
    if (std::find(visited.begin(), visited.end(), parent) != visited.end()) {
      // A cycle of single references never reaches the top of the design.
      if (mImpl->mReportedRecursions.insert(ref).second) util::reportRecursiveModelReference(*ref, *current);
      return false;
    }
    blocks.push_back(ref);
    visited.push_back(parent);
    current = parent;
  }
}

bool ModelTreePass::getRefChain(const Model& model, std::vector<const Block*>& chain) {
  std::vector<Block*> blocks;
  if (!walkUp(model, blocks)) return false;
  // If block c instantiates the given model inside B, and block b instantiates B inside the top
  // model A, walkUp() gives c, b and the chain becomes b, c.
  chain.assign(blocks.rbegin(), blocks.rend());
  return true;
}

bool ModelTreePass::getAncestryList(const Model& model, std::vector<Model*>& list) {
  std::vector<Block*> blocks;
  if (!walkUp(model, blocks)) return false;
  std::vector<Model*> models;
  models.reserve(blocks.size() + 1);
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) models.push_back(&(*it)->getModel());
  // The given model comes last (the design owns it; the query only reads).
  models.push_back(const_cast<Model*>(&model));
  list = std::move(models);
  return true;
}

} // namespace vorsk
