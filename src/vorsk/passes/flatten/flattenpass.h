#pragma once
// Flattening of the model hierarchy. A model block instantiates another model
// through its "modelNode"; flattening replaces such an instance, inside a
// destination model, by copies of the instantiated model's blocks and wires
// connected to what surrounded the instance, and goes on with the model
// blocks that the copies bring along until none that qualifies is left.
//
// FlattenEverythingPass is the base of a family: which models receive
// contents (dstPredicate), which instantiated models are lifted
// (srcPredicate) and a check run after all lifting (validateSubsystemNesting)
// are virtual. The folding library derives its own flattening passes from it.
//
// A lifted block is named by the pair (source model's name, block's name);
// two instances of one model in one destination give equal names, which the
// kit's duplicate-name rule resolves. Source models stay in the design.

#include <set>

#include "vorsk/pass.h"
#include "vorsk/util.h"

namespace vorsk {

class Block;
class Design;
class Model;

class FlattenEverythingPass : public Pass {
  VORSK_PASS_MEMBERS(FlattenEverythingPass);

public:
  FlattenEverythingPass();
  ~FlattenEverythingPass() override;

  // Flattens every model for which dstPredicate holds, in name order, then
  // runs validateSubsystemNesting.
  void apply(PassContext& context) override;

  // Whether the model receives the contents of its instances: every model.
  virtual bool dstPredicate(const Model& model, PassContext& context);
  // Whether an instance of the model is replaced by its contents: not for a
  // folding kernel ("foldingKernel" "true") nor for a model holding a bus-in
  // or bus-out block.
  virtual bool srcPredicate(const Model& model, PassContext& context);
  // A check run once after all flattening of one apply: nothing here.
  virtual void validateSubsystemNesting(Design& design, PassContext& context);

protected:
  // Every source model lifted during the current apply.
  std::set<Model*> mFlattenedModels;

private:
  void flattenModel(Model& dst, PassContext& context);

  // The models that instantiate themselves, directly or through others:
  // their instances stay model blocks. Found at the start of each apply.
  std::set<const Model*> mRecursiveModels;
};

// Flattens the nested subsystems of each scheduled Simulink subsystem into
// it, stopping at schedule tiers, then checks the input and output structure
// of the top-level synthesisable subsystems.
class FlattenSimulinkPass : public FlattenEverythingPass {
  VORSK_PASS_MEMBERS(FlattenSimulinkPass);

public:
  FlattenSimulinkPass();
  ~FlattenSimulinkPass() override;

  // The model has a "simulinkPath" and is scheduled.
  bool dstPredicate(const Model& model, PassContext& context) override;
  // The base predicate, a "simulinkPath", scheduled, and not a schedule tier.
  bool srcPredicate(const Model& model, PassContext& context) override;
  // Reports channel and signal blocks in unscheduled models, and blocks other
  // than packing, unpacking, splitting, concatenation and type pins between
  // a subsystem's pins and its general-purpose channels.
  void validateSubsystemNesting(Design& design, PassContext& context) override;
};

// Flattens exactly the models marked "modelToBeFlattened" "true", lifting
// inside them what the base source predicate admits.
class FlattenExplicitPass : public FlattenEverythingPass {
  VORSK_PASS_MEMBERS(FlattenExplicitPass);

public:
  FlattenExplicitPass();
  ~FlattenExplicitPass() override;

  bool dstPredicate(const Model& model, PassContext& context) override;
};

// The trace of the nesting check: passes through packing, unpacking,
// splitting, concatenation blocks and type pins, stops without recording at
// the expected end, records any other block and stops there.
class FindInterveningBlocks : public util::ConnectionTrace {
public:
  // mFromPins: the trace starts at the model's input or output block rather
  // than at a channel or signal block; mForward: it runs along wires.
  FindInterveningBlocks(bool fromPins, bool forward);

  KeepResult keep(const Block& block, const util::RefChain& refChain) override;
  using ConnectionTrace::keep;

  bool mFromPins;
  bool mForward;
};

} // namespace vorsk
