#pragma once
// The instance tree of a design's models: which model blocks instantiate a
// model, its single parent, and the chain of model blocks (or of models)
// from the top of the design down to a model. The answers are computed on
// the first query after the pass was applied or told of a change, and kept
// until the design reports a change that can affect them.

#include <list>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vorsk/pass.h"

namespace vorsk {

class Block;
class Design;
class Model;

namespace internal {

// What the tree knows of one model.
struct ModelInfo {
  // The model, once its entry is computed; null before and after an
  // invalidation.
  const Model* mModel = nullptr;
  // The model blocks of the design that instantiate this model, in the
  // order they were found.
  std::list<Block*> mRefBlocks;
  // The entries of the models that this model's own model blocks
  // instantiate, one per such block.
  std::list<ModelInfo*> mChildren;
};

class ModelTreeImpl {
public:
  ModelTreeImpl();
  ModelTreeImpl(const ModelTreeImpl&) = delete;
  ModelTreeImpl& operator=(const ModelTreeImpl&) = delete;
  ~ModelTreeImpl();

  // Binds the design; another design than the bound one drops every entry.
  void bind(Design& design);
  // Computes the entry of every model of the bound design that has none.
  void setupModelInfo();
  void invalidate(const Block& block);
  void invalidateDesign();
  // The entry of the model, made empty when there is none.
  ModelInfo& lookup(const Model& model);

  bool mInfoValid = false;
  Design* mDesignPtr = nullptr;
  std::unordered_map<const Model*, ModelInfo> mModelInfos;
  // Model blocks already reported as closing a cycle of single references.
  std::unordered_set<const Block*> mReportedRecursions;
};

} // namespace internal

// Answers which model blocks instantiate a model and through which chain of
// model blocks a model is reached from the top of the design. Transforms
// nothing; other passes declare it and ask it.
class ModelTreePass : public Pass {
  VORSK_PASS_MEMBERS(ModelTreePass);

public:
  ModelTreePass();
  ~ModelTreePass() override;

  // Binds the pass to the context's design.
  void apply(PassContext& context) override;
  // A change of a model block recomputes the entry of its model; a change
  // of the design recomputes everything.
  void invalidate(Block& block) override;
  void invalidate(Model& model) override;
  void invalidate(Design& design) override;

  // The model blocks whose "modelNode" refers to the model, in discovery
  // order; empty when there are none.
  std::list<Block*> getRefBlocks(const Model& model);
  // The model's only model block, or null when it has none or several.
  Block* getSingleRefBlock(const Model& model);
  // The model that holds the model's only model block, or null.
  Model* getSingleParent(const Model& model);
  // Walks up from the model while each model on the way is instantiated by
  // exactly one model block. Reaching a model that nothing instantiates, it
  // replaces the chain by the blocks found, root first (the first lies in
  // the top model, the last instantiates the given model), and answers
  // true. A model with two or more references on the way, or a cycle of
  // single references (reported as "RECURSIVE_MODEL_REFERENCE"), leaves the
  // chain untouched and answers false.
  bool getRefChain(const Model& model, std::vector<const Block*>& chain);
  // The same walk, answering the models met: on success the list is
  // replaced by the top-level model first and the given model last (a
  // top-level model alone for itself); otherwise it is left untouched.
  bool getAncestryList(const Model& model, std::vector<Model*>& list);

  internal::ModelTreeImpl& getImpl() { return *mImpl; }

private:
  // Walks up from the model through single references; on reaching the top
  // fills the blocks met, the given model's reference first.
  bool walkUp(const Model& model, std::vector<Block*>& blocks);

  internal::ModelTreeImpl* mImpl;
};

} // namespace vorsk
