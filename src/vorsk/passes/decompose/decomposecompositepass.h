#pragma once
// Decomposition of composite blocks before generation, and the base of the
// per-model optimisation passes.

#include <exception>
#include <list>
#include <map>
#include <string>

#include "vorsk/pass.h"
#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {

class Block;
class Model;

// A model pass that leaves alone every model whose "synthOptimize" is
// "false".
class OptimizeModelPass : public ModelPass {
public:
  OptimizeModelPass();
  ~OptimizeModelPass() override;

  bool isApplicable(const Model& model) override;
};

// Replaces every block whose class has a DecomposeCompositeHandler by the
// network the handler builds, model by model through a first-in first-out
// worklist: every block of the model is visited, and every block that the
// design reports as created or changed while the pass runs is visited in
// its turn (again, if it was visited before), so composites that handlers
// create are decomposed in the same run. The global type pass is frozen with
// change tracking for the whole run, so the created blocks are typed in turn.
// A model without a unique reference chain is left alone.
class DecomposeCompositePass : public OptimizeModelPass {
  VORSK_PASS_MEMBERS(DecomposeCompositePass);

public:
  DecomposeCompositePass();
  ~DecomposeCompositePass() override;

  using ModelPass::apply;
  void apply(ModelPassContext& context) override;
  void invalidate(Block& block) override;
  void declare(PassDeclarations& declarations) override;
  void before(PassContext& context) override;
  void after(PassContext& context) override;

private:
  // The model being decomposed; null outside apply for a model.
  Model* mCurrentModel = nullptr;
  std::list<Block*> mWorklist;
  // 1 for a waiting block, -1 for a waiting block that is being deleted.
  std::map<Block*, int> mMarks;
};

namespace internal {
// Logs a handler's failed type identification as the error
// "BAD_TYPEID_WITH_BLOCK_INFO" with the block's name and type (as they were
// before the handler was called), the exception's text and what was called.
void reportBadTypeid(const PureValueRef& blockName, const ValueRefBase<Value>& blockType,
                     const std::exception& exception, const std::string& relatingTo);
} // namespace internal

} // namespace vorsk
