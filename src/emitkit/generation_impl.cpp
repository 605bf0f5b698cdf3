#include "emitkit/generation_impl.h"

#include <memory>
#include <string>

#include "emitkit/vorsk_generation.h"
#include "util/feature_map.h"
#include "util/zarn_assert.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/passes/types/domaininfer.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/static_string.h"
#include "vorsk/synthesisoptions.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/vorskutils.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace generation_internal {

// ---------------------------------------------------------------- the pre-generation schedule

PreCModelGenInfo::PreCModelGenInfo(const BoundaryUnrollMappingStateItem& mappings)
    : boundaryUnrollMappings(mappings) {}
PreCModelGenInfo::PreCModelGenInfo(const PreCModelGenInfo& other) = default;
PreCModelGenInfo& PreCModelGenInfo::operator=(const PreCModelGenInfo& other) = default;
PreCModelGenInfo::~PreCModelGenInfo() = default;

PreCModelGenInfo runPreCModelGen(Design& design) {
  setupStaticsForGeneration();
  checkAndSanitizeDesign(design);
  VorskUtils::gatherUpScheduleConstraints(design);
  const bool decodeMagic = ::util::GetFeatureBooleanWithDefault("DecodeMagic", true);

  PassSchedulerState state;
  BoundaryUnrollMappingStateItem mappings;
  state.setItemOfState(A_BOUNDARY_UNROLL_STATE_KEY.get(design.getContext()), &mappings);
  PassScheduler scheduler(&state);
  auto add = [&](const char* pass) { scheduler.addPass(pass, ParamContext()); };
  add("DeadModelPass");
  add("FlattenSimulinkPass");
  add("DeadModelPass");
  add("BusModelSetupPass");
  if (decodeMagic) {
    add("DecodeMagicBusWiringPass");
    add("ElideFromGotoPass");
    add("BusModelSetupPass");
  }
  add("BusWiringPass");
  add("ExportExtMemIfcPass");
  add("UnrollScheduledModelPass");
  add("UnrollAggregateCrossModelPass");
  add("UnrollAggregatePass");
  add("UnrollVectorCrossModelPass");
  add("UnrollVectorPass");
  add("UnrollComplexCrossModelPass");
  add("UnrollComplexPass");
  add("ElideUnpackPass");
  add("PrecisionAdjustmentPass");
  add("ConstMultPass");
  add("AggressiveDeadBlockLatePass");
  add("DeadModelPass");
  add("PrepareTierPass");
  add("DecomposeReadySignalsPass");
  add("DecomposeCompositePass");
  if (::util::GetFeatureBooleanWithDefault("UseHardFloatingPoint", true)) {
    add("FuseFloatSplitPass");
    add("FuseFloatNegPass");
    add("FuseFloatJoinPass");
    add("FuseFloatNegPass");
  }
  add("DecomposeFloatPass");
  add("DeadModelPass");
  add("FlattenExplicitPass");
  add("DeadModelPass");
  add("StandaloneModelPass");
  scheduler.apply(design);
  return PreCModelGenInfo(mappings);
}

// ---------------------------------------------------------------- lifting

LiftedModelInfo::LiftedModelInfo(Model* top, Model* copy) : topModel(top), model(copy) {}
LiftedModelInfo::LiftedModelInfo(const LiftedModelInfo& other) = default;
LiftedModelInfo::~LiftedModelInfo() = default;

namespace {

// Type inference of the design, held as long as the results live.
struct DesignTypes {
  explicit DesignTypes(Design& design) {
    PassScheduler scheduler;
    scheduler.requirePass(GlobalTypePass::sName, ParamContext());
    results = scheduler.apply(design);
    types = results.getPass<GlobalTypePass>();
  }
  PassResults results;
  GlobalTypePass* types = nullptr;
};

Block* makeBlock(Model& model, const char* name, const StaticString& type) {
  Block* block = Block::create(model, name);
  block->setParam(A_BLOCK_TYPE.get(model.getContext()), ValueRefBase<Value>(type.get(model.getContext())));
  return block;
}

// A type pin of the type reading the wire.
void pinType(Model& model, const char* name, const PureValueRef& type, Wire& wire) {
  Context* ctx = model.getContext();
  Block* pin = makeBlock(model, name, A_TYPE_PIN_BLOCK);
  pin->setParam(A_TYPE_PIN_TYPE.get(ctx), ValueRefBase<Value>(type));
  pin->setParam(NumberValue::get(0, ctx), wire);
}

} // namespace

LiftedModelInfo liftModelToGenerate(Design& scratch, Model& model, const std::vector<const Block*>& refChain) {
  Context* ctx = scratch.getContext();
  Design& source = model.getDesign();
  VorskUtils::copyParams(scratch, source);
  Model* copy = VorskUtils::deepCloneModel(scratch, model);
  Model* top = Model::create(scratch, "fake_root");
  {
    const std::unique_ptr<SynthesisOptions> options(SynthesisOptions::createSynthesisOptionsFromExistingModel(*copy));
    SynthesisOptions::setSynthesisOptionsOnModel(*top, *options);
  }
  top->setParam(A_SYNTH_OUTPUT_MODE.get(ctx), ValueRefBase<Value>(A_SYNTH_OUTPUT_INTERNAL_ROOT.get(ctx)));
  top->setParam(A_SYNTH_CIRCUIT_TIMED.get(ctx), ValueRefBase<Value>(A_TRUE.get(ctx)));

  DesignTypes types(source);
  const DomainAnalysisInfo domains = DomainInference::inferDomains(source);
  copy->setParam(A_SYNTH_OUTPUT_MODE.get(ctx), ValueRefBase<Value>());

  Block* fakeInput = makeBlock(*top, "fakeInput", A_INPUT_BLOCK);
  Block* fakeOutput = makeBlock(*top, "fakeOutput", A_OUTPUT_BLOCK);
  Block* instance = makeBlock(*top, "modelBlock", A_MODEL_BLOCK);
  instance->setParam(A_MODEL_NODE.get(ctx), *copy);

  const Block* srcInputBlockPtr = model.getInputBlock();
  const Block* srcOutputBlockPtr = model.getOutputBlock();
  ZARN_ASSERT(srcInputBlockPtr != NULL, nullptr);
  ZARN_ASSERT(srcOutputBlockPtr != NULL, nullptr);

  for (const Wire& in : *srcInputBlockPtr) {
    Wire* wire = Wire::create(*fakeInput, in.getName());
    pinType(*top, "fakeInputTypePin", types.types->getType(in, refChain), *wire);
    instance->setParam(in.getName(), *wire);
  }
  for (const Port& out : srcOutputBlockPtr->ports()) {
    Wire* wire = Wire::create(*instance, out.getName());
    pinType(*top, "fakeOutputTypePin", types.types->getType(out, refChain), *wire);
    fakeOutput->setParam(out.getName(), *wire);
  }

  // The schedule domains of the boundary, inputs first.
  std::vector<PureValueRef> entries;
  auto entry = [&](const PureValueRef& domain, const StaticString& kind, const Block& block, const StaticString& tag,
                   const PureValueRef& point) {
    entries.push_back(PureValueRef(PureTupleValue::get(
        domain, kind.get(ctx), PureValueRef(PureTupleValue::get(block.getName(), tag.get(ctx), point, ctx)), ctx)));
  };
  for (const Wire& in : *srcInputBlockPtr) {
    const PureValueRef domain = domains.getDomain(in, refChain);
    if (domain.valid()) entry(domain, A_SCHEDULE_DOMAIN_BEGIN, *fakeInput, A_WIRE_TAG, in.getName());
  }
  for (const Port& out : srcOutputBlockPtr->ports()) {
    const PureValueRef domain = domains.getDomain(out, refChain);
    if (domain.valid()) entry(domain, A_SCHEDULE_DOMAIN_END, *fakeOutput, A_PORT_TAG, out.getName());
  }
  if (!entries.empty()) top->setParam(A_SYNTH_SCHEDULE_DOMAINS.get(ctx), ValueRefBase<Value>(PureTupleValue::get(entries, ctx)));

  LiftedModelInfo lifted(top, copy);
  lifted.refChain.push_back(instance);
  return lifted;
}

ScheduledModelTypes getOriginalModelTypes(Model& model, const std::vector<const Block*>& refChain) {
  DesignTypes types(model.getDesign());
  ScheduledModelTypes::ValueMap inputs;
  ScheduledModelTypes::ValueMap outputs;
  if (const Block* in = model.getInputBlock()) {
    for (const Wire& wire : *in) inputs[wire.getName()] = types.types->getType(wire, refChain);
  }
  if (const Block* out = model.getOutputBlock()) {
    for (const Port& port : out->ports()) outputs[port.getName()] = types.types->getType(port, refChain);
  }
  return ScheduledModelTypes::createScheduledModelTypes(inputs, outputs);
}

ScheduledModelDomains getOriginalModelDomains(Model& model, const std::vector<const Block*>& refChain) {
  return ScheduledModelDomains::inferFromModel(model, refChain);
}

} // namespace generation_internal
} // namespace vorsk
