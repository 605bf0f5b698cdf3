#pragma once
// The passes that prepare a subsystem marked for folding (a model whose
// "foldingIsTopSubsystemToFold" is "true"):
//  - FolderInputCheckingPass rejects a marked subsystem the folder cannot
//    handle and warns about data-rate systems mixed with clock-rate parts;
//  - SetFoldingHierToplevelFlagPass, PropagateFoldingOptionsPass and
//    RemoveResShareFoldingPass set the folding flags and carry the folding
//    options up the hierarchy;
//  - ExtractCoreForFoldingPass moves the blocks between the single
//    channel-in and channel-out block of each marked model into a core model
//    "<name>_coreOps" that takes over the mark, and FlattenPreFoldingPass
//    flattens into each marked model the models it instantiates;
//  - RemoveNoOpConvertsPass removes the casts whose inferred input and
//    output types are one type.
// A design the folder cannot handle is rejected with a SharemillException
// that carries the model and a fixed text.
//
// SharemillPreparation, the entry of the folding front end, registers the
// folding passes and runs the whole preparation over a design with a marked
// subsystem.

#include <set>
#include <string>
#include <vector>

#include "sharemill/frontend/widening_pass.h"
#include "vorsk/passes/unrolling/compoundportcorrespondence.h"
#include "vorsk/passes/flatten/flattenpass.h"
#include "vorsk/pass.h"

namespace vorsk {
class Block;
class Design;
class Model;
} // namespace vorsk

namespace folder {

// Whether the model's "foldingIsTopSubsystemToFold" holds "true".
bool isMarkedForFolding(const vorsk::Model& model);

// ---------------------------------------------------------------- the preparation

class SharemillPreparation {
public:
  // Whether some model of the design is marked for folding.
  static bool determineIfFoldingRequired(vorsk::Design& design);
  // When the design holds a marked model: registers the folding passes (and
  // the generation pass, which the back end schedules by name) and runs the
  // preparation over the design in place: "SetFoldingHierToplevelFlagPass",
  // "FolderInputCheckingPass" and "PropagateFoldingOptionsPass" each alone,
  // then one schedule that cuts out, flattens and unrolls the marked
  // subsystems, splits adders, simplifies parameters, removes no-op casts,
  // widens, lifts the wide models, maps the small operations onto the
  // multi-function units, splits constants, lists the block kinds (with
  // "GenALUUnitsList") and records the ready signals. Returns what the
  // cross-model unroll passes recorded of the subsystems' boundaries; an
  // empty item, with nothing registered or changed, without a marked model.
  // A rejection (SharemillException) or a kit failure leaves the design as
  // the passes before it left it.
  static vorsk::BoundaryUnrollMappingStateItem doPreProcessing(vorsk::Design& design);

  // The schedules of doPreProcessing after its registration step, over the
  // passes registered under their names: the three single-pass schedulers,
  // then the main schedule on a state that collects the boundary record.
  static vorsk::BoundaryUnrollMappingStateItem runSchedules(vorsk::Design& design);

  // The names of the passes of the main schedule, in order.
  static std::vector<std::string> mainSchedule();
};

// ---------------------------------------------------------------- input checks

namespace dataClockRateMixDetectImpl {

// A set of models; only membership matters.
using ModelSet = std::set<const vorsk::Model*>;

// Which models a walk down the model tree may include.
class IncludePred {
public:
  IncludePred() = default;
  IncludePred(const IncludePred&) = default;
  IncludePred& operator=(const IncludePred&) = default;
  virtual ~IncludePred();
  virtual bool operator()(const vorsk::Model* model) const = 0;
};

// Every model.
class TruePred : public IncludePred {
public:
  bool operator()(const vorsk::Model* model) const override;
};

// The models outside the set (not owned).
class OutsideSetPred : public IncludePred {
public:
  explicit OutsideSetPred(const ModelSet* set) : m_set(set) {}
  bool operator()(const vorsk::Model* model) const override;

private:
  const ModelSet* m_set;
};

// The models whose "foldingIsHierToplevel" is not "true".
class NotTopLevelFoldedPred : public IncludePred {
public:
  bool operator()(const vorsk::Model* model) const override;
};

// The models that the model's model blocks instantiate, in block order,
// duplicates kept. A model block whose "modelNode" does not refer to a
// model rejects the design with a SharemillException carrying the model and
// naming the block.
std::vector<const vorsk::Model*> getChildModels(const vorsk::Model& model);
// Whether a block of the model is a CIC, FIR, scale, mixer, NCO or channel
// view block. A block without a block type is an internal restriction.
bool areDangerousNonSchedBlocks(const vorsk::Model& model);
// Whether a block of the model is a channel-in, channel-out, signal-in or
// signal-out block.
bool containsChannelOrSignalBlocks(const vorsk::Model& model);
// Breadth first from the start model: the start (when the predicate holds
// for it) and every model reachable from it through child models for which
// the predicate holds; a child it fails for is not entered.
ModelSet collectModelsBelow(const vorsk::Model& start, const IncludePred& predicate);
ModelSet collectAllModelsBelow(const vorsk::Model& start);
// The models of no data-rate system: everything reachable from a model that
// is neither a data-rate system (a model with channel or signal blocks) nor
// below one, without entering a data-rate system.
ModelSet getClockRateModels(const vorsk::Design& design);
// The models outside every folded hierarchy: everything reachable from a
// model that is neither a folded top level nor below one, without entering
// a folded top level.
ModelSet getNonFoldedModels(const vorsk::Design& design);

} // namespace dataClockRateMixDetectImpl

class FolderInputCheckingPass : public vorsk::Pass {
  VORSK_PASS_MEMBERS(FolderInputCheckingPass);

public:
  FolderInputCheckingPass();
  ~FolderInputCheckingPass() override;

  // Checks every marked model in design order and throws at the first
  // failing check; then, when a marked model pads its inputs, reports at
  // most one warning about mixed rates.
  void apply(vorsk::PassContext& context) override;

  // The checks of one model, on the blocks directly in it.
  static bool containsGPInOrGPOutBlocks(const vorsk::Model& model);
  static bool containsCorrectChannelInAndOutBlocks(const vorsk::Model& model);
  static bool containsUnsupportedBlocks(const vorsk::Model& model);
  static bool multiChannelDesignWithoutPacketBegin(const vorsk::Model& model);
  // Shows "CLOCK_DATA_RATE_MIX", else "MULTIPLE_DATA_RATES", else
  // "MULTIPLE_DATA_RATE_SYSTEMS" through the generation layer's warning
  // function, when the design gives cause.
  static void reportIfDataRateSystemConnectedToClockRateKitcore(const vorsk::Design& design,
                                                                vorsk::PureValueRef sampleRate);
};

// ---------------------------------------------------------------- flags and options

// Sets "foldingIsHierToplevel" "true" on every marked model.
class SetFoldingHierToplevelFlagPass : public vorsk::ModelPass {
  VORSK_PASS_MEMBERS(SetFoldingHierToplevelFlagPass);

public:
  SetFoldingHierToplevelFlagPass();
  ~SetFoldingHierToplevelFlagPass() override;
  using vorsk::ModelPass::apply;
  void apply(vorsk::ModelPassContext& context) override;
};

// Sets "foldingIsEnabledBelow" "true" on a marked model and every model that
// encloses it, and copies its "foldingPadInputs" and "foldingFactor" onto
// them; nothing when a model on the way is instantiated more than once.
class PropagateFoldingOptionsPass : public vorsk::ModelPass {
  VORSK_PASS_MEMBERS(PropagateFoldingOptionsPass);

public:
  PropagateFoldingOptionsPass();
  ~PropagateFoldingOptionsPass() override;
  void declare(vorsk::PassDeclarations& declarations) override;
  using vorsk::ModelPass::apply;
  void apply(vorsk::ModelPassContext& context) override;
};

// Scheduled with the preparation; changes nothing.
class RemoveResShareFoldingPass : public vorsk::ModelPass {
  VORSK_PASS_MEMBERS(RemoveResShareFoldingPass);

public:
  RemoveResShareFoldingPass();
  ~RemoveResShareFoldingPass() override;
  using vorsk::ModelPass::apply;
  void apply(vorsk::ModelPassContext& context) override;
};

// ---------------------------------------------------------------- core extraction

// The extraction of the core of each marked model; it keeps nothing.
class ExtractCorePassImpl {
public:
  void apply(vorsk::PassContext& context);
  // Builds the core model of one marked model, fills the correspondence
  // with the moved blocks and returns the core model. A model whose core
  // cannot be cut out is rejected before anything of it changes.
  vorsk::Model* extractCore(vorsk::Design& design, vorsk::Model& model,
                            ModelLifting::LiftedModelCorrespondence& correspondence);
  // The single channel-in and channel-out block of the model.
  void findChannelInAndOutBlocks(vorsk::Model& model, vorsk::Block** channelIn, vorsk::Block** channelOut);
  // Every block connected to the channel-in block, never leaving the
  // channel-out block downstream nor the channel-in block upstream; the two
  // boundary blocks are not part of it.
  void findCoreBlocks(std::set<vorsk::Block*>& coreBlocks, vorsk::Block* channelIn, vorsk::Block* channelOut);
};

class ExtractCoreForFoldingPass : public vorsk::Pass {
  VORSK_PASS_MEMBERS(ExtractCoreForFoldingPass);

public:
  ExtractCoreForFoldingPass();
  ~ExtractCoreForFoldingPass() override;
  void apply(vorsk::PassContext& context) override;

private:
  ExtractCorePassImpl* m_impl;
};

// Flattens into each marked model the models its model blocks instantiate,
// except folding kernels that hold a typed block and models with bus-in or
// bus-out blocks.
class FlattenPreFoldingPass : public vorsk::FlattenEverythingPass {
  VORSK_PASS_MEMBERS(FlattenPreFoldingPass);

public:
  FlattenPreFoldingPass();
  ~FlattenPreFoldingPass() override;
  bool dstPredicate(const vorsk::Model& model, vorsk::PassContext& context) override;
  bool srcPredicate(const vorsk::Model& model, vorsk::PassContext& context) override;
};

// ---------------------------------------------------------------- no-op casts

// Removes from each marked model the casts whose input and output types (as
// inferred for the model's instance) are one type: the readers move to the
// cast's input wire, a type pin "noopConvertTypePin" declares the cast's
// output type there, and a clip output is replaced by a one-bit zero
// constant "zeroConstBlock".
class RemoveNoOpConvertsPass : public vorsk::ModelPass {
  VORSK_PASS_MEMBERS(RemoveNoOpConvertsPass);

public:
  RemoveNoOpConvertsPass();
  ~RemoveNoOpConvertsPass() override;
  void declare(vorsk::PassDeclarations& declarations) override;
  using vorsk::ModelPass::apply;
  void apply(vorsk::ModelPassContext& context) override;
};

// The reference chain of the context's model (from the model tree, which
// the pass requires) when the model is marked for folding and has one;
// false otherwise: the passes leave such a model alone.
bool markedModelChain(vorsk::ModelPassContext& context, std::vector<const vorsk::Block*>& chain);

// Requires the global type pass, then the model tree; the declaration of
// every folding pass that reads types before the model tree.
void declareTypesThenModelTree(vorsk::PassDeclarations& declarations);
// Requires the model tree, then the global type pass.
void declareModelTreeThenTypes(vorsk::PassDeclarations& declarations);

} // namespace folder
