#include "sharemill/backend/latency_services.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "emitkit/vorsk_generation.h"
#include "mqx_common/modelgen_context.h"
#include "sharemill/frontend/folder_pass_registration.h"
#include "sharemill/backend/machine_implementation.h"
#include "sharemill/core/sample_delay_splitter.h"
#include "sharemill/frontend/wide_units.h"
#include "util/zarn_assert.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/pass.h"
#include "vorsk/synthesisoptions.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/wire.h"

namespace folder {

namespace internal {

// The generation context that the measurements run in, with the scratch
// design that holds the measured models and the cache of latencies.
class LatencyServicesImpl : public vorsk::CModelGenContext {
public:
  explicit LatencyServicesImpl(boost::shared_ptr<const vorsk::SynthesisOptions> options)
      : m_scratch(std::make_unique<vorsk::Design>(vorsk::ContextMgr::get())), m_options(std::move(options)) {}

  int measure(const OperationType& type);

  std::unique_ptr<vorsk::Design> m_scratch;
  std::map<OperationType, int> m_latencyCache;
  boost::shared_ptr<const vorsk::SynthesisOptions> m_options;
};

int LatencyServicesImpl::measure(const OperationType& type) {
  using machine_blocks::connect;
  using machine_blocks::number;
  using vorsk::Block;
  using vorsk::PureValueRef;
  using vorsk::Wire;
  vorsk::ContextMgr scope(m_scratch->getContext());
  vorsk::Context* ctx = m_scratch->getContext();

  vorsk::Model* model = vorsk::Model::create(*m_scratch, "tempModel");
  if (m_options) vorsk::SynthesisOptions::setSynthesisOptionsOnModel(*model, *m_options);
  // The scratch model holds signal blocks, which an unscheduled model may
  // hold only when it is marked as neither scheduled nor shuffled and not
  // optimised. A design that asked for another unscheduled timing gets that
  // marking on the scratch model: it adds no register either, so the
  // measured latency is the same, and the generation has nothing to report.
  if (!vorsk::util::isScheduledModel(*model) && !vorsk::util::isNotOptimizedNotScheduledModel(*model)) {
    model->setParam(PureValueRef(vorsk::A_SYNTH_CIRCUIT_TIMED), PureValueRef(vorsk::A_SYNTH_NO_SCHEDULE_NO_SHUFFLE));
    model->setParam(PureValueRef(vorsk::A_SYNTH_OPTIMIZE), PureValueRef(vorsk::A_FALSE));
  }
  model->setParam(PureValueRef(vorsk::A_SYNTH_OUTPUT_MODE), PureValueRef(vorsk::A_SYNTH_OUTPUT_INTERNAL_ROOT));
  model->setParam(PureValueRef(vorsk::A_GENERATE_OUTPUT_PATH), vorsk::StringValue::get("latency_services/", ctx));

  auto typed = [&](const std::string& name, const PureValueRef& blockType) {
    Block* block = Block::create(*model, name);
    block->setParam(PureValueRef(vorsk::A_BLOCK_TYPE), blockType);
    return block;
  };
  Block* input = typed("inputBlock", PureValueRef(vorsk::A_INPUT_BLOCK));
  Block* output = typed("outputBlock", PureValueRef(vorsk::A_OUTPUT_BLOCK));
  Block* signalIn = typed("signalInBlock", PureValueRef(vorsk::A_SIGNAL_IN_BLOCK));
  Block* signalOut = typed("signalOutBlock", PureValueRef(vorsk::A_SIGNAL_OUT_BLOCK));
  Block* cloned = typed("clonedBlock", type.getBlockTypeRef());
  for (const PureValueRef& name : type.getParamsList()) cloned->setParam(name, type.getParamValue(name));
  auto typePin = [&](const PureValueRef& pinType, Wire& wire) {
    Block* pin = typed("block", PureValueRef(vorsk::A_TYPE_PIN_BLOCK));
    pin->setParam(PureValueRef(vorsk::A_TYPE_PIN_TYPE), pinType);
    connect(*pin, number(0), wire);
  };

  for (int i = 0; i < type.getNumInputs(); ++i) {
    Wire* outside = Wire::create(*input, "wire");
    Wire* inside = Wire::create(*signalIn, number(i));
    connect(*signalIn, number(i), *outside);
    connect(*cloned, type.getInputName(i), *inside);
    const PureValueRef inputType = type.getInputType(i);
    ZARN_ASSERT(inputType.valid(), "an input of a measured operation type has a type");
    typePin(inputType, *outside);
  }
  for (int i = 0; i < type.getNumOutputs(); ++i) {
    Wire* inside = Wire::create(*cloned, type.getOutputName(i));
    connect(*signalOut, number(i), *inside);
    Wire* outside = Wire::create(*signalOut, number(i));
    connect(*output, vorsk::StringValue::get("output" + std::to_string(i), ctx), *outside);
    typePin(type.getOutputType(i), *outside);
  }

  registerPassClass<DecomposeWideUnitsPass>();
  {
    vorsk::PassScheduler scheduler;
    scheduler.addPass(DecomposeWideUnitsPass::sName.c_str());
    scheduler.apply(*m_scratch);
  }
  const vorsk::ScheduledModelHandle handle = vorsk::runModelGeneration(*this, *model, {});
  return vorsk::getLatency(handle);
}

} // namespace internal

LatencyServices::LatencyServices(boost::shared_ptr<const vorsk::SynthesisOptions> options)
    : m_impl(std::make_unique<internal::LatencyServicesImpl>(std::move(options))) {}

LatencyServices::~LatencyServices() = default;

const boost::shared_ptr<const vorsk::SynthesisOptions>& LatencyServices::getSynthesisOptions() const {
  return m_impl->m_options;
}

const vorsk::Design& LatencyServices::getScratchDesign() const { return *m_impl->m_scratch; }

int LatencyServices::getLatency(const OperationType& type) const {
  if (SampleDelaySplitter::isSampleOpType(type)) return 0;
  auto it = m_impl->m_latencyCache.find(type);
  if (it != m_impl->m_latencyCache.end()) return it->second;
  const int latency = measureLatency(type);
  ZARN_ASSERT(latency >= 0, "a measured latency is never negative");
  m_impl->m_latencyCache.emplace(type, latency);
  return latency;
}

int LatencyServices::getLatency(const vorsk::Block& block, const std::vector<const vorsk::Block*>& refChain) const {
  vorsk::PassScheduler scheduler;
  scheduler.requirePass(vorsk::GlobalTypePass::sName);
  vorsk::PassResults results = scheduler.apply(const_cast<vorsk::Design&>(block.getModel().getDesign()));
  vorsk::GlobalTypePass* types = results.getPass<vorsk::GlobalTypePass>();
  ZARN_ASSERT(types != NULL, nullptr);
  return getLatency(OperationType::from(block, refChain, *types));
}

int LatencyServices::measureLatency(const OperationType& type) const { return m_impl->measure(type); }

int DelayInformation::getDelay(const OperationType& type) const {
  const vorsk::PureValueRef blockType = type.getBlockTypeRef();
  if (blockType == vorsk::PureValueRef(vorsk::A_INPUT_BLOCK) || blockType == vorsk::PureValueRef(vorsk::A_OUTPUT_BLOCK) ||
      blockType == vorsk::PureValueRef(vorsk::A_CONST_BLOCK) ||
      blockType == vorsk::PureValueRef(vorsk::A_MM_REGISTER_BLOCK))
    return 0;
  return m_services->getLatency(type) + 2;
}

} // namespace folder
