/*
 * Turns a design, or one model instance of it, into generated core models and offers lookups on
 * the result. Both routes first run the fixed preparation, whose recorded unroll mappings are
 * needed later. The whole-design route then runs the generation pass and the description passes
 * over one shared CModelGenContext, and copies schedule times and group delays out of that context
 * before it goes away. The single-instance route works on a copy in a scratch design and attaches
 * the original types, domains and mappings to the handle. The lookups at the end read a handle or
 * a context that generation has already filled.
 */
#include "emitkit/vorsk_generation.h"

#include "device/device.h"
#include "emitkit/generation_impl.h"
#include "mqx_common/kit_generator.h"
#include "mqx_common/messages.h"
#include "mqx_common/modelgen_context.h"
#include "mqx_common/modelgen_passes.h"
#include "mqx_common/modelgen_services.h"
#include "mqx_common/netlist.h"
#include "simulation/simulation_messages.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/design.h"
#include "vorsk/passes/flatten/elideterminalunpackpass.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/passes/interfaces/readysignals.h"
#include "vorsk/passes/decompose/sanitychecking.h"
#include "vorsk/util.h"
#include "vorsk/vorskassert.h"
#include "vorsk/vorskutils.h"

namespace vorsk {

namespace {
// Constant-initialised, with a trivial destructor: the libraries may use it
// at any time of the process's life.
constinit OSRLAMessageInterface gMessageInterface;
} // namespace

OSRLAMessageInterface& OSRLAMessageInterface::instance() { return gMessageInterface; }

void OSRLAMessageInterface::error(const std::string& id, const std::map<std::string, std::string>& parameters) {
  OSRLA_showErrorMessage(id, parameters);
}

void OSRLAMessageInterface::warning(const std::string& id, const std::map<std::string, std::string>& parameters) {
  OSRLA_showWarningMessage(id, parameters);
}

void OSRLAMessageInterface::info(const std::string& id, const std::map<std::string, std::string>& parameters) {
  OSRLA_showInfoMessage(id, parameters);
}

void setupStaticsForGeneration() {
  replaceDefaultUnreachable();
  // The three libraries get the same object, so messages they send through it end up in the
  // OSRLA_show functions above.
  simulation::setMessageInterface(&OSRLAMessageInterface::instance());
  device::setMessageInterface(&OSRLAMessageInterface::instance());
  ::util::setMessageInterface(&OSRLAMessageInterface::instance());
}

void checkAndSanitizeDesign(Design& design) {
  {
    // This check has a scheduler of its own, so its finding is read and reported before the passes
    // below run on the design. Only the first wrongly used block is named.
    PassScheduler scheduler;
    scheduler.requirePass(CheckReadySignalsUsePass::sName, ParamContext());
    PassResults results = scheduler.apply(design);
    const CheckReadySignalsUsePass* check = results.getPass<CheckReadySignalsUsePass>();
    if (check->isWronglyUsedReadyBlock())
      OSRLA_showErrorMessage("READYBLOCK_INCORRECT_USE",
                             {{"readyBlockHumanId", check->firstWronglyUsedReadyBlockHumanIdentifier()}});
  }
  PassScheduler scheduler;
  scheduler.addPass(ElideTerminalPass::sName, ParamContext());
  scheduler.addPass(StallValidCheckPass::sName, ParamContext());
  scheduler.apply(design);
}

// ---------------------------------------------------------------- generation entry

void vorskGenerationSetSimulinkSynth(Design& design) {
  Context* ctx = design.getContext();
  const Value* hasDevice = A_SIMULINK_HAS_DEVICE_BLOCK.get(ctx).get_ptr();
  const Value* yes = A_TRUE.get(ctx).get_ptr();
  for (Model& model : design) {
    // Compares values by pointer, so only the true value itself selects the internal-root mode;
    // for a model with another setting, or none, a null mode is written.
    if (model.findParam(hasDevice) == yes)
      model.setParam(A_SYNTH_OUTPUT_MODE.get(ctx), ValueRefBase<Value>(A_SYNTH_OUTPUT_INTERNAL_ROOT.get(ctx)));
    else
      model.setParam(A_SYNTH_OUTPUT_MODE.get(ctx), ValueRefBase<Value>());
  }
}

namespace {

// Registers the pass under P::sName, the name the schedulers ask for, so the call comes before the
// pass is requested.
template <class P> void registerGenerationPass() {
  internal::registerPass(P::sName, &P::create, &P::__get_param_settings());
}

} // namespace

CModelDatabaseHandle runVorskGeneration(Design& design, SchedulingInfo& scheduling, DelayGroupInfo& delays) {
  Context* ctx = design.getContext();
  // Must outlive the scheduler run below, because the state is given a pointer into it.
  generation_internal::PreCModelGenInfo prepared = generation_internal::runPreCModelGen(design);

  PassSchedulerState state;
  state.setItemOfState(A_BOUNDARY_UNROLL_STATE_KEY.get(ctx), &prepared.boundaryUnrollMappings);
  CModelGenContext context;
  CModelGenContextStateItem item(&context);
  state.setItemOfState(A_MODELGEN_CONTEXT_STATE_KEY.get(ctx), &item);
  registerGenerationPass<CModelGenPass>();
  PassScheduler scheduler(&state);
  scheduler.requirePass(CModelGenPass::sName, ParamContext());
  PassResults results = scheduler.apply(design);

  // The component descriptions, after the conduits are set up.
  {
    // A fresh state around the same context, so the description passes work with what the
    // generation pass recorded there.
    PassSchedulerState describeState;
    CModelGenContextStateItem describeItem(&context);
    describeState.setItemOfState(A_MODELGEN_CONTEXT_STATE_KEY.get(ctx), &describeItem);
    PassScheduler describe(&describeState);
    registerGenerationPass<HwTclGenPass>();
    describe.addPass("ConduitSetupPass", ParamContext());
    describe.addPass(HwTclGenPass::sName, ParamContext());
    describe.apply(design);
  }

  const PureValueRef queryKey = A_SCHEDULE_QUERY_KEY.get(ctx);
  for (const Model& model : design) {
    for (const Block& block : model) {
      const ValueRefBase<const Value> key = block.getParam(queryKey);
      if (!key.valid()) continue;
      // A key without times is skipped and so adds nothing to getQueryKeys. Blocks that share a
      // key read and store the same entry.
      ValueRefBase<PureTupleValue> times = context.getScheduleTimesForQueryKey(to_pure(key));
      if (times.valid()) scheduling.setScheduleTimesForQueryKey(to_pure(key), times);
    }
  }

  // The result is keyed by model name, so if two models have one name, the later entry wins for a
  // group they share.
  for (const auto& [model, groups] : context.getModelGroupDelayMap())
    for (const auto& [group, delay] : groups)
      if (delay >= 0) delays.setDelayForGroup(model, mqx::kitNameText(group), delay);

  return results.getPass<CModelGenPass>()->getCModelDatabase();
}

CModelDatabaseHandle runVorskGeneration(Design& design) {
  SchedulingInfo scheduling(design);
  DelayGroupInfo delays;
  return runVorskGeneration(design, scheduling, delays);
}

void runRemainingGeneration(CModelGenContext& context, Design& design, const HDLGenOptions& options) {
  CModelGenServices services(context, options);
  // Run for its changes to the design; the mappings it returns are not kept here.
  generation_internal::runPreCModelGen(design);
  services.performRemainingGeneration(design);
}

void runRemainingGeneration(CModelGenContext& context, Design& design) {
  runRemainingGeneration(context, design, HDLGenOptions());
}

void associateMetaData(const Block&, const ValueRefBase<Value>&, const std::vector<const Block*>&) {}

// ---------------------------------------------------------------- one model instance

ScheduledModelHandle runModelGeneration(CModelGenContext& context, Model& model,
                                        const std::vector<const Block*>& refChain) {
  return runModelGeneration(context, model, refChain, nullptr);
}

// The order matters: the model is lifted, and its types and domains are read while its ports still
// have their original shape; only then do the hook and the preparation change the scratch design.
// Changes made by the hook therefore do not show in the original types on the handle.
ScheduledModelHandle runModelGeneration(CModelGenContext& context, Model& model,
                                        const std::vector<const Block*>& refChain,
                                        const std::function<void(Design&)>& beforePreparation) {
  CModelGenServices services(context);
  Design scratch(ContextMgr::get());
  Context* ctx = scratch.getContext();

  generation_internal::LiftedModelInfo lifted = generation_internal::liftModelToGenerate(scratch, model, refChain);
  const std::vector<const Block*> liftedChain = lifted.refChain;
  const ScheduledModelTypes originalTypes = generation_internal::getOriginalModelTypes(*lifted.model, liftedChain);
  const ScheduledModelDomains originalDomains =
      generation_internal::getOriginalModelDomains(*lifted.model, liftedChain);
  // An empty function is skipped; the overload without a hook relies on this by passing nullptr.
  if (beforePreparation) beforePreparation(scratch);
  const generation_internal::PreCModelGenInfo prepared = generation_internal::runPreCModelGen(scratch);

  // The instance of the prepared copy in the top model.
  std::vector<const Block*> newRefChain;
  const Value* modelBlockType = A_MODEL_BLOCK.get(ctx).get_ptr();
  const Value* blockTypeKey = A_BLOCK_TYPE.get(ctx).get_ptr();
  // Finds the instance anew after the preparation, so the chain given to generateModel holds no
  // block pointer collected before it. The instantiated model is matched by name.
  for (const Block& block : *lifted.topModel) {
    if (block.findParam(blockTypeKey) != modelBlockType) continue;
    const Model* instantiated = getModelFromParam(block.getParam(A_MODEL_NODE.get(ctx)));
    if (instantiated && instantiated->getName() == lifted.model->getName()) newRefChain.push_back(&block);
  }
  // The top model instantiates the copy once, so zero or several matches mean that the preparation
  // lost or duplicated the instance.
  VORSK_ASSERT(newRefChain.size() == 1);

  // Looked up with the lifted copy, the model the preparation worked on; the source model is not
  // in the scratch design.
  const UnrollMappings inputMappings = prepared.boundaryUnrollMappings.getInputUnrollMapping(lifted.model);
  const UnrollMappings outputMappings = prepared.boundaryUnrollMappings.getOutputUnrollMapping(lifted.model);
  services.setModelRedirect(&model, lifted.model);
  ScheduledModelHandle handle = services.generateModel(*lifted.model, newRefChain);
  if (handle.valid()) {
    handle.setOriginalModelTypes(originalTypes);
    handle.setOriginalModelDomains(originalDomains);
    handle.setInputUnrollMappings(inputMappings);
    handle.setOutputUnrollMappings(outputMappings);
  }
  return handle;
}

// A latency exists only if the inputs share one timestep and the outputs share one: inputs at 2
// and outputs at 7 give 5, while inputs at 0 and 1 give -1.
int getLatency(ScheduledModelHandle handle) {
  auto commonStep = [](const std::vector<PureValueRef>& names, auto stepOf) {
    int step = -1;
    for (const PureValueRef& name : names) {
      const int next = stepOf(name);
      // A step of -1 means none seen yet, so the first name cannot disagree.
      if (step != -1 && next != step) return std::pair{false, -1};
      step = next;
    }
    return std::pair{true, step};
  };
  const auto [inputsAgree, inputStep] =
      commonStep(handle.getInputNames(), [&](const PureValueRef& name) { return handle.getInputTimestep(name); });
  if (!inputsAgree) return -1;
  const auto [outputsAgree, outputStep] =
      commonStep(handle.getOutputNames(), [&](const PureValueRef& name) { return handle.getOutputTimestep(name); });
  if (!outputsAgree) return -1;
  return outputStep - inputStep;
}

int getInputTimestep(ScheduledModelHandle handle, PureValueRef port) { return handle.getInputTimestep(port); }

int getOutputTimestep(ScheduledModelHandle handle, PureValueRef port) { return handle.getOutputTimestep(port); }

// Works in two stages: the context translates the query point into a unit name and a port name,
// then the units of the core model are searched for them. The result is null if the model has no
// core model, or if the unit or the port is not found.
CNet* findQueryPointNet(CModelGenContext& context, const util::QueryPoint& point) {
  const Model* model = &point.getModel();
  const CModel* core = context.getCModelDatabase().getCModel(model);
  if (!core) return nullptr;

  std::string unitName;
  std::string portName;
  bool amongOutputs = false;
  if (point.getQueryPointType() == util::QueryPoint::QP_TYPE_MODEL_BOUNDARY) {
    const util::QueryPoint::QPInfoModelIO io = point.getModelIOInfo();
    if (io.getIoType() == util::QueryPoint::IO_TYPE_INPUT) {
      portName = context.getInputCorrespondPortName(model, io.getIoName());
      unitName = context.getInputCorrespondFuName(model, io.getIoName());
      // Inside the model an input arrives from a unit, so its net is on that unit's output port; a
      // model output is, in turn, on an input port of its unit.
      amongOutputs = true;
    } else {
      portName = context.getOutputCorrespondPortName(model, io.getIoName());
      unitName = context.getOutputCorrespondFuName(model, io.getIoName());
    }
  } else {
    // For an external IP block the directions are the unit's own: its inputs are input ports and
    // its outputs are output ports.
    const util::QueryPoint::QPInfoExtIpBlockIO io = point.getExtIpIOInfo();
    const PureValueRef blockName = io.getBlock().getName();
    unitName = context.getIpFuCorrespondName(model, blockName);
    if (io.getIoType() == util::QueryPoint::IO_TYPE_INPUT) {
      portName = context.getIpInputCorrespondName(model, blockName, io.getIoName());
    } else {
      portName = context.getIpOutputCorrespondName(model, blockName, io.getIoName());
      amongOutputs = true;
    }
  }

  for (const CFuncUnit* unit : core->GetFuncUnits()) {
    if (unit->GetName() != unitName) continue;
    for (const CFuncUnit::Port* port : amongOutputs ? unit->getOutPorts() : unit->getInPorts())
      if (port->getName() == portName) return port->GetNet();
    // The first unit with the name decides; later units are not tried when it lacks the port.
    return nullptr;
  }
  return nullptr;
}

} // namespace vorsk
