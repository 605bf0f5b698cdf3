/*
 * Runs a fixed sequence of passes, in place, over a design that holds a model marked for folding.
 * Three one-pass schedules come first: they set the top-level flag, check the input and carry
 * options up the hierarchy. One long schedule then cuts out a core model and reduces it for the
 * folder. The passes hand results on mostly as parameters of the models, so their order matters:
 * the input check reads the flag set before it, and core extraction moves the mark that later
 * passes use to pick their model. Model-tree walks in the middle of the code sort models by clock
 * rate and by folded hierarchy for the check's warnings.
 */
#include "sharemill/frontend/sharemill_preparation.h"

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mqx_common/kit_generator.h"
#include "mqx_common/messages.h"
#include "mqx_common/modelgen_passes.h"
#include "sharemill/frontend/block_analysis_pass.h"
#include "sharemill/frontend/const_split_pass.h"
#include "sharemill/frontend/folder_pass_registration.h"
#include "sharemill/frontend/mapping_pass.h"
#include "sharemill/frontend/ready_signal.h"
#include "sharemill/frontend/simplify_params_pass.h"
#include "sharemill/frontend/split_adders_pass.h"
#include "sharemill/frontend/split_componentwise_vectors_pass.h"
#include "sharemill/frontend/model_replacer.h"
#include "sharemill/sharemill_exception.h"
#include "util/feature_map.h"
#include "util/zarn_assert.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/utilimpl.h"
#include "vorsk/vorskutils.h"
#include "vorsk/wire.h"

namespace folder {

using vorsk::Block;
using vorsk::Context;
using vorsk::Design;
using vorsk::Model;
using vorsk::NumberValue;
using vorsk::PureValueRef;
using vorsk::StaticString;
using vorsk::Value;
using vorsk::ValueRefBase;
using vorsk::Wire;
using vorsk::util::hasParamValue;
using vorsk::util::internal::hasBlockType;

// The answer for a subsystem changes during the preparation. Up to ExtractCoreForFoldingPass the
// mark sits on the subsystem that holds the channel blocks; from then on it sits on the extracted
// core, and the subsystem answers false. A pass that uses this test therefore picks a different
// model depending on its place in the schedule.
bool isMarkedForFolding(const Model& model) {
  return hasParamValue(model, vorsk::A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD, vorsk::A_TRUE);
}

// The mark is tested first, so for an unmarked model the tree is not consulted and the chain stays
// as the caller passed it. Use the chain only when the result is true.
bool markedModelChain(vorsk::ModelPassContext& context, std::vector<const Block*>& chain) {
  const Model& model = context.getModel();
  return isMarkedForFolding(model) && context.getPass<vorsk::ModelTreePass>()->getRefChain(model, chain);
}

void declareTypesThenModelTree(vorsk::PassDeclarations& declarations) {
  declarations.requirePass(vorsk::GlobalTypePass::sName, vorsk::ParamContext());
  declarations.requirePass(vorsk::ModelTreePass::sName, vorsk::ParamContext());
}

void declareModelTreeThenTypes(vorsk::PassDeclarations& declarations) {
  declarations.requirePass(vorsk::ModelTreePass::sName, vorsk::ParamContext());
  declarations.requirePass(vorsk::GlobalTypePass::sName, vorsk::ParamContext());
}

// ---------------------------------------------------------------- the preparation

bool SharemillPreparation::determineIfFoldingRequired(Design& design) {
  bool required = false;
  for (const Model& model : design) required = isMarkedForFolding(model) || required;
  return required;
}

// Extraction has to come before flattening and the passes after it, because it moves the mark to
// the core model: flattening scheduled earlier would pull instantiated models into the subsystem
// with the channel blocks instead.
std::vector<std::string> SharemillPreparation::mainSchedule() {
  std::vector<std::string> passes = {
      RemoveResShareFoldingPass::sName, ExtractCoreForFoldingPass::sName, FlattenPreFoldingPass::sName,
      "DeadModelPass", SplitComponentwiseVectorsPass::sName, "DeadModelPass", "UnrollScheduledModelPass",
      "UnrollAggregateCrossModelPass", "UnrollAggregatePass", "UnrollVectorCrossModelPass", "UnrollVectorPass",
      "UnrollComplexCrossModelPass", "UnrollComplexPass", "ElideUnpackPass", "AggressiveDeadBlockPass",
      SplitAddersPass::sName, SimplifyParamsPass::sName, RemoveNoOpConvertsPass::sName, FolderWideningPass::sName,
      "AggressiveDeadBlockPass", FolderLiftWidenedPass::sName, FolderMappingPass::sName, ConstSplitPass::sName};
  if (util::GetFeatureBooleanWithDefault("GenALUUnitsList", false)) passes.push_back(BlockAnalysisPass::sName);
  // These two stay in this order: the second follows the ready outputs by the port name that the
  // first records on the output block.
  passes.push_back(ElideReadyBlocksPass::sName);
  passes.push_back(FlagReadyOnChannelOutPass::sName);
  return passes;
}

vorsk::BoundaryUnrollMappingStateItem SharemillPreparation::doPreProcessing(Design& design) {
  if (!determineIfFoldingRequired(design)) return vorsk::BoundaryUnrollMappingStateItem();
  // Registration has to precede runSchedules, since the schedulers are given passes by name. An
  // unmarked design has already returned above, so it registers nothing.
  init_sharemill_passes(design.getContext());
  vorsk::internal::registerPass(vorsk::CModelGenPass::sName, &vorsk::CModelGenPass::create,
                                &vorsk::CModelGenPass::__get_param_settings());
  return runSchedules(design);
}

vorsk::BoundaryUnrollMappingStateItem SharemillPreparation::runSchedules(Design& design) {
  // Each of the first three passes is applied before the next scheduler is built. The flag is
  // therefore on the models when the input check reads it to find folded top levels, and a
  // rejection by the check is thrown before options are propagated or any core is extracted.
  vorsk::PassScheduler a;
  a.addPass(SetFoldingHierToplevelFlagPass::sName, vorsk::ParamContext());
  a.apply(design);
  vorsk::PassScheduler b;
  b.addPass(FolderInputCheckingPass::sName, vorsk::ParamContext());
  b.apply(design);
  vorsk::PassScheduler c;
  c.addPass(PropagateFoldingOptionsPass::sName, vorsk::ParamContext());
  c.apply(design);
  vorsk::PassSchedulerState state;
  // The state receives the address of this local and the last scheduler the address of the state,
  // so both have to outlive d.apply. The caller gets a copy made after the schedule has run.
  vorsk::BoundaryUnrollMappingStateItem item;
  state.setItemOfState(vorsk::A_BOUNDARY_UNROLL_STATE_KEY.get(design.getContext()), &item);
  vorsk::PassScheduler d(&state);
  for (const std::string& pass : mainSchedule()) d.addPass(pass, vorsk::ParamContext());
  d.apply(design);
  return vorsk::BoundaryUnrollMappingStateItem(item);
}

namespace {

bool isOneOf(const Block& block, std::initializer_list<const StaticString*> types) {
  for (const StaticString* type : types)
    if (hasBlockType(block, *type)) return true;
  return false;
}

bool containsBlockOf(const Model& model, std::initializer_list<const StaticString*> types) {
  for (const Block& block : model)
    if (isOneOf(block, types)) return true;
  return false;
}

} // namespace

// ---------------------------------------------------------------- model-tree walks

namespace dataClockRateMixDetectImpl {

IncludePred::~IncludePred() = default;

bool TruePred::operator()(const Model*) const { return true; }

bool OutsideSetPred::operator()(const Model* model) const { return m_set->count(model) == 0; }

bool NotTopLevelFoldedPred::operator()(const Model* model) const {
  return !hasParamValue(*model, vorsk::A_FOLDING_IS_HIER_TOPLEVEL, vorsk::A_TRUE);
}

std::vector<const Model*> getChildModels(const Model& model) {
  std::vector<const Model*> children;
  const PureValueRef modelNode = vorsk::A_MODEL_NODE.get(model.getContext());
  for (const Block& block : model) {
    if (!hasBlockType(block, vorsk::A_MODEL_BLOCK)) continue;
    const Model* child = modelOfNodeParam(block[modelNode]);
    // A design read from a file may hold a model block without a model:
    // the design is rejected rather than the walk ending the process.
    if (!child)
      throw SharemillException(model, "The model block \"" + mqx::kitNameText(block.getName()) +
                                          "\" does not reference a model.");
    children.push_back(child);
  }
  return children;
}

bool areDangerousNonSchedBlocks(const Model& model) {
  const PureValueRef blockType = vorsk::A_BLOCK_TYPE.get(model.getContext());
  for (const Block& block : model) {
    const ValueRefBase<const Value> blockTypeRef = block[blockType];
    ZARN_ASSERT(blockTypeRef.valid(), nullptr);
    if (isOneOf(block, {&vorsk::A_CIC_BLOCK, &vorsk::A_FIR_BLOCK, &vorsk::A_SCALE_BLOCK, &vorsk::A_MIXER_BLOCK,
                        &vorsk::A_NCO_BLOCK, &vorsk::A_CHANVIEW_BLOCK}))
      return true;
  }
  return false;
}

bool containsChannelOrSignalBlocks(const Model& model) {
  return containsBlockOf(model, {&vorsk::A_CHANNEL_IN_BLOCK, &vorsk::A_CHANNEL_OUT_BLOCK, &vorsk::A_SIGNAL_IN_BLOCK,
                                 &vorsk::A_SIGNAL_OUT_BLOCK});
}

// The result doubles as the visited set. A child is inserted when it is queued, so a model
// instantiated twice, or reached along two paths, is expanded once. If A instantiates B twice and
// B instantiates C, with the predicate false for C, the result is A and B. A model below C can
// still get in along another path that avoids C. A start the predicate refuses gives an empty set.
ModelSet collectModelsBelow(const Model& start, const IncludePred& predicate) {
  ModelSet result;
  if (!predicate(&start)) return result;
  result.insert(&start);
  std::deque<const Model*> queue{&start};
  while (!queue.empty()) {
    const Model* model = queue.front();
    queue.pop_front();
    for (const Model* child : getChildModels(*model)) {
      if (result.count(child) || !predicate(child)) continue;
      queue.push_back(child);
      result.insert(child);
    }
  }
  return result;
}

ModelSet collectAllModelsBelow(const Model& start) { return collectModelsBelow(start, TruePred()); }

namespace {

// Every model that is neither one of the tops nor below one, with what it
// reaches through models the predicate admits.
ModelSet reachedOutside(const Design& design, const ModelSet& tops, const IncludePred& predicate) {
  // This set includes the tops themselves, because the unrestricted walk returns its start too.
  ModelSet below;
  for (const Model* top : tops) {
    const ModelSet reached = collectAllModelsBelow(*top);
    below.insert(reached.begin(), reached.end());
  }
  // A model used both inside and outside a top's hierarchy counts as outside. Say Chip
  // instantiates Dsp and Ctl, both of these instantiate Mul, and Dsp is the only top. The models
  // below are then Dsp and Mul, so the walks start from Chip and Ctl; they do not enter Dsp but
  // reach Mul through Ctl, and the result is Chip, Ctl and Mul.
  ModelSet result;
  for (const Model& model : design) {
    if (below.count(&model)) continue;
    result.insert(&model);
    const ModelSet reached = collectModelsBelow(model, predicate);
    result.insert(reached.begin(), reached.end());
  }
  return result;
}

} // namespace

ModelSet getClockRateModels(const Design& design) {
  ModelSet dataRate;
  for (const Model& model : design)
    if (containsChannelOrSignalBlocks(model)) dataRate.insert(&model);
  // The predicate keeps only a pointer to the local set, which is enough because the walks finish
  // before this function returns.
  return reachedOutside(design, dataRate, OutsideSetPred(&dataRate));
}

ModelSet getNonFoldedModels(const Design& design) {
  ModelSet topLevels;
  for (const Model& model : design)
    if (hasParamValue(model, vorsk::A_FOLDING_IS_HIER_TOPLEVEL, vorsk::A_TRUE)) topLevels.insert(&model);
  return reachedOutside(design, topLevels, NotTopLevelFoldedPred());
}

} // namespace dataClockRateMixDetectImpl

// ---------------------------------------------------------------- input checks

VORSK_PASS_DEFINITIONS(FolderInputCheckingPass)
FolderInputCheckingPass::FolderInputCheckingPass() = default;
FolderInputCheckingPass::~FolderInputCheckingPass() = default;

void FolderInputCheckingPass::apply(vorsk::PassContext& context) {
  Design& design = context.getDesign();
  Context* ctx = design.getContext();
  PureValueRef sampleRate;
  bool padSeen = false;
  for (Model& model : design) {
    if (!isMarkedForFolding(model)) continue;
    if (hasParamValue(model, vorsk::A_FOLDING_PAD_INPUTS, vorsk::A_TRUE)) {
      // With several padding models, the rate of the last one in design order is kept, and the
      // report compares the other top levels with it.
      sampleRate = vorsk::to_pure(model.getParam(vorsk::A_FOLDING_SAMPLE_RATE.get(ctx)));
      padSeen = true;
    }
    if (containsGPInOrGPOutBlocks(model))
      throw SharemillException(model, "ALU Folding is not supported on systems with GPIn/GPOut blocks.");
    if (!containsCorrectChannelInAndOutBlocks(model))
      throw SharemillException(model, "ALU Folding only supported on systems with exactly one Channel In block and "
                                      "exactly one Channel Out block.");
    if (multiChannelDesignWithoutPacketBegin(model))
      throw SharemillException(model, "When using ALU Folding with multiple channels, the Channel In and Channel Out "
                                      "blocks must have a Start of Packet Signal. This can be enabled in the Mask "
                                      "Parameters dialog for the Channel In and Channel Out blocks.");
    if (containsUnsupportedBlocks(model))
      throw SharemillException(model, "The Share Mill does not support the following primitive blocks:\nFIFO\nLoop\nForLoop");
  }
  // The report runs once, after every marked model has passed its checks, so a rejected design
  // shows no warning. Without a padding model there is no reference rate and the report is
  // skipped.
  if (padSeen) reportIfDataRateSystemConnectedToClockRateKitcore(design, sampleRate);
}

bool FolderInputCheckingPass::containsGPInOrGPOutBlocks(const Model& model) {
  return containsBlockOf(model, {&vorsk::A_SIGNAL_IN_BLOCK, &vorsk::A_SIGNAL_OUT_BLOCK});
}

bool FolderInputCheckingPass::containsCorrectChannelInAndOutBlocks(const Model& model) {
  int channelIns = 0;
  int channelOuts = 0;
  for (const Block& block : model) {
    if (hasBlockType(block, vorsk::A_CHANNEL_IN_BLOCK)) ++channelIns;
    if (hasBlockType(block, vorsk::A_CHANNEL_OUT_BLOCK)) ++channelOuts;
  }
  return channelIns == 1 && channelOuts == 1;
}

bool FolderInputCheckingPass::containsUnsupportedBlocks(const Model& model) {
  return containsBlockOf(model, {&vorsk::A_FIFO_BLOCK, &vorsk::A_LOOP_BLOCK, &vorsk::A_FOR_LOOP_BLOCK});
}

bool FolderInputCheckingPass::multiChannelDesignWithoutPacketBegin(const Model& model) {
  Context* ctx = model.getContext();
  const auto* channels = dynamic_cast<const NumberValue*>(model.findParam(vorsk::A_FOLDING_NUM_CHANNELS.get(ctx).get_ptr()));
  // A missing or non-integer channel count is treated like a single channel: no packet signal is
  // demanded. With a count of 4, every channel-in and channel-out block has to offer one.
  if (!channels || !channels->isInt() || channels->toInt() == 1) return false;
  const PureValueRef packetWire = vorsk::A_WIRE_PACKET_BEGIN.get(ctx);
  const PureValueRef packetPort = vorsk::A_PORT_PACKET_BEGIN.get(ctx);
  for (const Block& block : model) {
    if (!isOneOf(block, {&vorsk::A_CHANNEL_IN_BLOCK, &vorsk::A_CHANNEL_OUT_BLOCK})) continue;
    // A channel-in block provides its signals as wires while a channel-out block reads them at
    // ports, so looking for either one covers both kinds of block with a single test.
    if (!block.getWire(packetWire) && !block.getPort(packetPort)) return true;
  }
  return false;
}

// Sorts the models with two sets. A clock-rate model matters only if it holds one of the listed
// kit blocks. Every other model is a data-rate system or lies below one, and goes through a chain
// of tests in which the first that applies decides. The findings are gathered over the whole
// design before one warning is chosen, so the order of the models does not affect which warning
// wins.
void FolderInputCheckingPass::reportIfDataRateSystemConnectedToClockRateKitcore(const Design& design,
                                                                                PureValueRef sampleRate) {
  using namespace dataClockRateMixDetectImpl;
  Context* ctx = design.getContext();
  const ModelSet clockRate = getClockRateModels(design);
  const ModelSet nonFolded = getNonFoldedModels(design);
  bool mix = false;
  bool rates = false;
  bool systems = false;
  int generatedSystems = 0;
  for (const Model& model : design) {
    if (clockRate.count(&model)) {
      if (areDangerousNonSchedBlocks(model)) mix = true;
      continue;
    }
    const bool topLevel = hasParamValue(model, vorsk::A_FOLDING_IS_HIER_TOPLEVEL, vorsk::A_TRUE);
    // Data-rate logic is mixed in when it also belongs to no folded hierarchy, or when it is a
    // folded top level that does not pad its inputs. Models inside a folded hierarchy that are not
    // its top level pass all the tests without a finding.
    if (nonFolded.count(&model) || (topLevel && !hasParamValue(model, vorsk::A_FOLDING_PAD_INPUTS, vorsk::A_TRUE))) {
      mix = true;
    } else if (topLevel && model.findParam(vorsk::A_FOLDING_SAMPLE_RATE.get(ctx).get_ptr()) != sampleRate.get_ptr()) {
      // The rates are compared by the identity of the value objects, not by their numbers.
      rates = true;
    } else if (topLevel && hasParamValue(model, vorsk::A_SYNTH_GENERATE_ATB, vorsk::A_TRUE)) {
      // Only padding top levels with the reference rate get this far. The first one that generates
      // a test bench raises the count to 1 and is accepted; the second raises it to 2 and sets the
      // finding.
      if (++generatedSystems > 1) systems = true;
    }
  }
  if (mix)
    OSRLA_showWarningMessage("CLOCK_DATA_RATE_MIX");
  else if (rates)
    OSRLA_showWarningMessage("MULTIPLE_DATA_RATES");
  else if (systems)
    OSRLA_showWarningMessage("MULTIPLE_DATA_RATE_SYSTEMS");
}

// ---------------------------------------------------------------- flags and options

VORSK_PASS_DEFINITIONS(SetFoldingHierToplevelFlagPass)
SetFoldingHierToplevelFlagPass::SetFoldingHierToplevelFlagPass() = default;
SetFoldingHierToplevelFlagPass::~SetFoldingHierToplevelFlagPass() = default;

// Copies the mark into a second flag that stays behind when extraction moves the mark to the core
// model. The flag goes on identifying the original subsystem as the top of the folded hierarchy,
// and is set to false on the core.
void SetFoldingHierToplevelFlagPass::apply(vorsk::ModelPassContext& context) {
  Model& model = context.getModel();
  if (isMarkedForFolding(model))
    model.setParam(vorsk::A_FOLDING_IS_HIER_TOPLEVEL.get(model.getContext()), vorsk::A_TRUE.get(model.getContext()));
}

VORSK_PASS_DEFINITIONS(PropagateFoldingOptionsPass)
PropagateFoldingOptionsPass::PropagateFoldingOptionsPass() = default;
PropagateFoldingOptionsPass::~PropagateFoldingOptionsPass() = default;

void PropagateFoldingOptionsPass::declare(vorsk::PassDeclarations& declarations) {
  declarations.requirePass(vorsk::ModelTreePass::sName, vorsk::ParamContext());
}

void PropagateFoldingOptionsPass::apply(vorsk::ModelPassContext& context) {
  auto* tree = context.getPass<vorsk::ModelTreePass>();
  Model& model = context.getModel();
  if (!isMarkedForFolding(model)) return;
  std::vector<Model*> ancestry;
  if (!tree->getAncestryList(model, ancestry)) return;
  Context* ctx = model.getContext();
  const PureValueRef padInputs = vorsk::A_FOLDING_PAD_INPUTS.get(ctx);
  const PureValueRef factor = vorsk::A_FOLDING_FOLDING_FACTOR.get(ctx);
  // The values are written to each model in the list without looking at what it holds. If two
  // marked models share an enclosing model, that model ends up with the padding and factor of the
  // one visited last.
  for (Model* enclosing : ancestry) {
    enclosing->setParam(vorsk::A_FOLDING_IS_ENABLED_BELOW.get(ctx), vorsk::A_TRUE.get(ctx));
    (*enclosing)[padInputs] = model[padInputs];
    (*enclosing)[factor] = model[factor];
  }
}

VORSK_PASS_DEFINITIONS(RemoveResShareFoldingPass)
RemoveResShareFoldingPass::RemoveResShareFoldingPass() = default;
RemoveResShareFoldingPass::~RemoveResShareFoldingPass() = default;

void RemoveResShareFoldingPass::apply(vorsk::ModelPassContext&) {}

// ---------------------------------------------------------------- core extraction

VORSK_PASS_DEFINITIONS(ExtractCoreForFoldingPass)
ExtractCoreForFoldingPass::ExtractCoreForFoldingPass() : m_impl(new ExtractCorePassImpl()) {}
ExtractCoreForFoldingPass::~ExtractCoreForFoldingPass() { delete m_impl; }

void ExtractCoreForFoldingPass::apply(vorsk::PassContext& context) { m_impl->apply(context); }

void ExtractCorePassImpl::apply(vorsk::PassContext& context) {
  Design& design = context.getDesign();
  Context* ctx = design.getContext();
  // Fixed before anything changes: the core models made below are marked
  // but not visited.
  std::vector<Model*> marked;
  for (Model& model : design)
    if (isMarkedForFolding(model)) marked.push_back(&model);
  for (Model* model : marked) {
    // Set before copyParams below, so the core model receives this parameter as well.
    model->setParam(vorsk::A_SYNTH_FORCE_ROUTING_COEFF.get(ctx), NumberValue::get(1, ctx));
    ModelLifting::LiftedModelCorrespondence correspondence;
    Model* core = extractCore(design, *model, correspondence);
    // The copy makes the core's parameters match those of the subsystem, including the mark and
    // the top-level flag, so it has to come before the lines that clear or override some of them;
    // done later, it would undo them. At the end of the loop body the subsystem has the top-level
    // flag "true" and the mark "false", and the core has the reverse.
    vorsk::VorskUtils::copyParams(*core, *model);
    for (const StaticString* cleared : {&vorsk::A_SYNTH_OUTPUT_MODE, &vorsk::A_SIMULINK_HAS_DEVICE_BLOCK,
                                        &vorsk::A_SIMULINK_HAS_ENHPREC_BLOCK})
      core->setParam(cleared->get(ctx), ValueRefBase<Value>());
    core->setParam(vorsk::A_FOLDING_IS_HIER_TOPLEVEL.get(ctx), vorsk::A_FALSE.get(ctx));
    core->setParam(vorsk::A_SIMULINK_PATH.get(ctx), ValueRefBase<Value>());
    model->setParam(vorsk::A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD.get(ctx), vorsk::A_FALSE.get(ctx));
    core->setParam(vorsk::A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD.get(ctx), vorsk::A_TRUE.get(ctx));
    ModelLifting::moveDomainInformation(correspondence, *model, *core);
  }
}

// A normal return guarantees that both pointers are set, each to the only block of its kind; none
// or several of either kind throws. The callers can therefore dereference both without a test.
void ExtractCorePassImpl::findChannelInAndOutBlocks(Model& model, Block** channelIn, Block** channelOut) {
  int channelIns = 0;
  int channelOuts = 0;
  for (Block& block : model) {
    if (hasBlockType(block, vorsk::A_CHANNEL_IN_BLOCK)) {
      ++channelIns;
      *channelIn = &block;
    }
    if (hasBlockType(block, vorsk::A_CHANNEL_OUT_BLOCK)) {
      ++channelOuts;
      *channelOut = &block;
    }
  }
  if (channelIns == 0 || channelOuts == 0)
    throw SharemillException(model, "Channel In and/or Channel Out block missing.");
  if (channelIns > 1 || channelOuts > 1)
    throw SharemillException(model, "Only one Channel In and Channel Out block allowed in a model for the Share Mill.");
}

// Floods outward from the channel-in block along connections in both directions. Going upstream as
// well is what brings in blocks that do not depend on the input: with the channel-in block and a
// constant feeding an adder that feeds the channel-out block, the core is the adder and the
// constant. A side branch that never reaches the channel-out block is included too. If the
// channel-in block feeds the channel-out block directly and nothing else, the core is empty.
void ExtractCorePassImpl::findCoreBlocks(std::set<Block*>& coreBlocks, Block* channelIn, Block* channelOut) {
  std::deque<Block*> queue{channelIn};
  std::set<Block*> visited{channelIn};
  auto reach = [&](Block* neighbour) {
    if (!visited.insert(neighbour).second) return;
    queue.push_back(neighbour);
    if (neighbour != channelIn && neighbour != channelOut) coreBlocks.insert(neighbour);
  };
  while (!queue.empty()) {
    Block* block = queue.front();
    queue.pop_front();
    // Blocks that read the channel-out block are not followed from it, and blocks that feed the
    // channel-in block are not followed from that one. This keeps the logic outside the two
    // boundaries out of the core, unless it is also connected to a core block.
    if (block != channelOut) {
      for (Wire& wire : *block)
        for (vorsk::Port& port : wire.ports()) reach(&port.getBlock());
    }
    if (block != channelIn) {
      for (vorsk::Port& port : block->ports()) reach(&port.getWire().getBlock());
    }
  }
}

Model* ExtractCorePassImpl::extractCore(Design& design, Model& model,
                                        ModelLifting::LiftedModelCorrespondence& correspondence) {
  Context* ctx = design.getContext();
  Block* channelIn = nullptr;
  Block* channelOut = nullptr;
  findChannelInAndOutBlocks(model, &channelIn, &channelOut);
  // The set is ordered by address, which can differ from run to run, so it serves only for
  // membership tests and for checks whose order does not matter.
  std::set<Block*> core;
  findCoreBlocks(core, channelIn, channelOut);

  // What cannot be cut out is rejected before anything is built: a
  // channel-out port that no core block (nor the channel-in block) drives
  // would have no wire in the core model, and a core block reading the
  // channel-out block, or a channel-in port driven by the core, would be
  // left reading across models or unconnected.
  for (vorsk::Port& port : channelOut->ports()) {
    Block* driver = &port.getWire().getBlock();
    // Once the walk reaches the channel-out block it collects all of that block's drivers. A
    // driver is therefore missing here when no connection joins the two boundary blocks, or when
    // the port reads the channel-out block itself.
    if (driver != channelIn && !core.count(driver))
      throw SharemillException(model, "The Channel Out block reads a signal that does not come from the blocks "
                                      "between the Channel In and Channel Out blocks.");
  }
  auto readsCore = [&](Block& block) {
    for (vorsk::Port& port : block.ports())
      if (core.count(&port.getWire().getBlock())) return true;
    return false;
  };
  bool crossing = readsCore(*channelIn);
  for (Block* block : core)
    for (vorsk::Port& port : block->ports())
      if (&port.getWire().getBlock() == channelOut) crossing = true;
  if (crossing)
    throw SharemillException(model, "The blocks between the Channel In and Channel Out blocks must not read the "
                                    "Channel Out block nor feed the Channel In block.");

  // The core blocks in the model's order, so that the copies are made and
  // connected in a fixed order.
  std::vector<Block*> ordered;
  for (Block& block : model)
    if (core.count(&block)) ordered.push_back(&block);

  Model* coreModel = Model::create(design, mqx::kitNameText(model.getName()) + "_coreOps");
  std::map<const Block*, Block*> blockCopies;
  std::map<const Wire*, Wire*> wireCopies;
  // All blocks and wires are copied before any port is connected, because a block may read one
  // that comes later in the model's order, or may sit in a feedback loop.
  for (Block* block : ordered) {
    Block* copy = Block::create(*coreModel, block->getName());
    vorsk::VorskUtils::copyParams(*copy, *block);
    blockCopies[block] = copy;
    for (Wire& wire : *block) {
      Wire* wireCopy = Wire::create(*copy, wire.getName());
      vorsk::VorskUtils::copyParams(*wireCopy, wire);
      wireCopies[&wire] = wireCopy;
    }
    correspondence.liftedBlocks.insert(block->getName());
    correspondence.nameMap[block->getName()] = copy->getName();
  }
  const PureValueRef blockType = vorsk::A_BLOCK_TYPE.get(ctx);
  Block* input = Block::create(*coreModel, "inputBlock");
  input->setParam(blockType, vorsk::A_INPUT_BLOCK.get(ctx));
  Block* output = Block::create(*coreModel, "outputBlock");
  output->setParam(blockType, vorsk::A_OUTPUT_BLOCK.get(ctx));
  // Every wire of the channel-in block becomes an input of the core model.
  for (Wire& wire : *channelIn) wireCopies[&wire] = Wire::create(*input, wire.getName());

  // The copies' ports read the copies of their wires (the copied parameters
  // still name the original wires); a channel-out port reads the copy of
  // its wire, which for a wire of the channel-in block is the core model's
  // input of that name.
  for (Block* block : ordered) {
    Block* copy = blockCopies[block];
    // The lookup always finds a wire: the walk put every driver of a core block into the core
    // unless it was a boundary block, the channel-in wires are in the map, and readers of the
    // channel-out block were rejected above. If that check were dropped, the missing entry would
    // be created as a null pointer and dereferenced here.
    for (vorsk::Port& port : block->ports()) (*copy)[port.getName()] = *wireCopies[&port.getWire()];
  }
  for (vorsk::Port& port : channelOut->ports()) (*output)[port.getName()] = *wireCopies[&port.getWire()];

  Block* instance = Block::create(model, "coreOperations");
  instance->setParam(blockType, vorsk::A_MODEL_BLOCK.get(ctx));
  instance->setParam(vorsk::A_MODEL_NODE.get(ctx), *coreModel);
  // The names are collected first so that the channel-out ports are not rewired while they are
  // being iterated.
  std::vector<PureValueRef> outputNames;
  for (vorsk::Port& port : channelOut->ports()) outputNames.push_back(port.getName());
  // The port name ties both sides together. If port "v" of the channel-out block read an adder,
  // the core's output block now has a port "v" reading the adder's copy, the instance has a wire
  // "v", and the channel-out port "v" reads that wire.
  for (const PureValueRef& name : outputNames) (*channelOut)[name] = *Wire::create(*instance, name);
  for (Wire& wire : *channelIn) (*instance)[wire.getName()] = wire;

  // The originals can go only now. Their copies read copied wires and the channel-out block reads
  // the instance, so nothing that remains refers to them: the walk followed every reader of a core
  // wire, which leaves no other readers in the model.
  for (Block* block : ordered) delete block;
  return coreModel;
}

// ---------------------------------------------------------------- pre-folding flattening

VORSK_PASS_DEFINITIONS(FlattenPreFoldingPass)
FlattenPreFoldingPass::FlattenPreFoldingPass() = default;
FlattenPreFoldingPass::~FlattenPreFoldingPass() = default;

// Extraction has already moved the mark when this pass runs in the main schedule, so the models
// are flattened into the core and not into the subsystem around it.
bool FlattenPreFoldingPass::dstPredicate(const Model& model, vorsk::PassContext&) { return isMarkedForFolding(model); }

bool FlattenPreFoldingPass::srcPredicate(const Model& model, vorsk::PassContext&) {
  const PureValueRef blockType = vorsk::A_BLOCK_TYPE.get(model.getContext());
  for (const Block& block : model) {
    if (!block[blockType].valid()) continue;
    if (isOneOf(block, {&vorsk::A_BUS_IN_BLOCK, &vorsk::A_BUS_OUT_BLOCK})) return false;
    if (hasParamValue(model, vorsk::A_FOLDING_IS_FOLDING_KERNEL, vorsk::A_TRUE)) return false;
  }
  return true;
}

// ---------------------------------------------------------------- no-op casts

VORSK_PASS_DEFINITIONS(RemoveNoOpConvertsPass)
RemoveNoOpConvertsPass::RemoveNoOpConvertsPass() = default;
RemoveNoOpConvertsPass::~RemoveNoOpConvertsPass() = default;

void RemoveNoOpConvertsPass::declare(vorsk::PassDeclarations& declarations) { declareTypesThenModelTree(declarations); }

// Works in two phases. The first loop only queries types and collects casts, so each query sees
// the model in the state the types were inferred for and no block is deleted during the iteration.
// The second loop then edits the model.
void RemoveNoOpConvertsPass::apply(vorsk::ModelPassContext& context) {
  std::vector<const Block*> chain;
  if (!markedModelChain(context, chain)) return;
  auto* types = context.getPass<vorsk::GlobalTypePass>();
  Model& model = context.getModel();
  Context* ctx = model.getContext();
  const PureValueRef input0 = NumberValue::get(0, ctx);
  const PureValueRef out = vorsk::A_PRIM_WIRE_OUT.get(ctx);
  const PureValueRef clip = vorsk::A_CAST_WIRE_CLIP.get(ctx);
  const PureValueRef blockType = vorsk::A_BLOCK_TYPE.get(ctx);

  // A cast is a no-op when both types are known and are one type; a cast
  // without an input or without an output wire is left alone.
  std::vector<Block*> noOps;
  for (Block& block : model) {
    if (!hasBlockType(block, vorsk::A_CAST_BLOCK)) continue;
    const vorsk::Port* inputPort = block.getPort(input0);
    const Wire* outputWire = block.getWire(out);
    if (!inputPort || !outputWire) continue;
    const PureValueRef inType = types->getType(inputPort, chain);
    const PureValueRef outType = types->getType(outputWire, chain);
    if (inType.valid() && inType == outType) noOps.push_back(&block);
  }

  for (Block* cast : noOps) {
    // The input wire is looked up now and not remembered from the first loop, because removing an
    // earlier cast may have changed it. Take x feeding cast a, a feeding cast b, and b feeding y,
    // with both casts in the list. Removing a makes b read x, and removing b then makes y read x.
    // The other order gives the same connection.
    Wire& in = cast->getPort(input0)->getWire();
    Wire* outWire = cast->getWire(out);
    // The type the cast declares would be lost with it, so the pin restates it on the input wire.
    // It is read from the cast's own parameter and has to be copied before the cast is deleted.
    Block* pin = Block::create(model, "noopConvertTypePin");
    pin->setParam(blockType, vorsk::A_TYPE_PIN_BLOCK.get(ctx));
    (*pin)[input0] = in;
    (*pin)[vorsk::A_TYPE_PIN_TYPE.get(ctx)] = (*cast)[vorsk::A_CAST_OUTPUT_TYPE.get(ctx)];
    outWire->replace(in);
    // A conversion to the same type cannot change a value, so it never clips and the flag can be a
    // constant zero. The clip wire is optional, and without it no constant is created.
    if (Wire* clipWire = cast->getWire(clip)) {
      Block* zero = Block::create(model, "zeroConstBlock");
      zero->setParam(blockType, vorsk::A_CONST_BLOCK.get(ctx));
      zero->setParam(vorsk::A_CONST_VALUE.get(ctx), NumberValue::get(0, ctx));
      zero->setParam(vorsk::A_CONST_TYPE.get(ctx), vorsk::NumTypeSpec::ufixed(1, 0).toValue(ctx));
      clipWire->replace(*Wire::create(*zero, out));
    }
    // By this point the readers of both output wires have been moved elsewhere, so the deletion
    // leaves no port reading a wire that is gone.
    delete cast;
  }
}

} // namespace folder
