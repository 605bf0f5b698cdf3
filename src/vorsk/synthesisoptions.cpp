#include "vorsk/synthesisoptions.h"

#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/node.h"
#include "vorsk/static_string.h"
#include "vorsk/vorskassert.h"

namespace vorsk {

namespace {

struct FieldSpec {
  PureValueRef SynthesisOptions::*member;
  const StaticString* key;
  bool propagated;
};

// Every field with its key, in the order every operation visits them.
const FieldSpec kFields[SynthesisOptions::kFieldCount] = {
    {&SynthesisOptions::outputMode, &A_SYNTH_OUTPUT_MODE, false},
    {&SynthesisOptions::clockName, &A_SYNTH_CLOCK_NAME, true},
    {&SynthesisOptions::clockFreq, &A_SYNTH_CLOCK_FREQ, true},
    {&SynthesisOptions::clockMargin, &A_SYNTH_CLOCK_MARGIN, true},
    {&SynthesisOptions::resetName, &A_SYNTH_RESET_NAME, true},
    {&SynthesisOptions::resetActiveMode, &A_SYNTH_RESET_ACTIVE_MODE, true},
    {&SynthesisOptions::meridelMMInterfaceName, &A_MERIDEL_MM_INTERFACE_NAME, true},
    {&SynthesisOptions::busAddrWidth, &A_SYNTH_BUS_ADDR_WIDTH, true},
    {&SynthesisOptions::busDataWidth, &A_SYNTH_BUS_DATA_WIDTH, false},
    {&SynthesisOptions::busEndianMode, &A_SYNTH_BUS_ENDIAN_MODE, true},
    {&SynthesisOptions::busClockMode, &A_SYNTH_BUS_CLOCK_MODE, true},
    {&SynthesisOptions::busFreq, &A_SYNTH_BUS_FREQ, true},
    {&SynthesisOptions::busBurstCountWidth, &A_SYNTH_BUS_BURST_COUNT_WIDTH, true},
    {&SynthesisOptions::delayRamThreshold, &A_SYNTH_DELAY_RAM_THRESHOLD, true},
    {&SynthesisOptions::memMediumThreshold, &A_SYNTH_MEM_MEDIUM_THRESHOLD, true},
    {&SynthesisOptions::memLargeThreshold, &A_SYNTH_MEM_LARGE_THRESHOLD, true},
    {&SynthesisOptions::dspHardwareThreshold, &A_SYNTH_DSP_HARDWARE_THRESHOLD, true},
    {&SynthesisOptions::complexMultKaratsuba, &A_SYNTH_COMPLEX_MULT_KARATSUBA, true},
    {&SynthesisOptions::deviceFamily, &A_SYNTH_DEVICE_FAMILY, true},
    {&SynthesisOptions::deviceSubFamily, &A_SYNTH_DEVICE_SUBFAMILY, true},
    {&SynthesisOptions::devicePart, &A_SYNTH_DEVICE_PART, true},
    {&SynthesisOptions::deviceSpeedGrade, &A_SYNTH_DEVICE_SPEED_GRADE, true},
    {&SynthesisOptions::deviceInitialiseMemories, &A_SYNTH_DEVICE_INITIALISE_MEMORIES, true},
    {&SynthesisOptions::circuitTimed, &A_SYNTH_CIRCUIT_TIMED, true},
    {&SynthesisOptions::deviceEnableHardFP, &A_SYNTH_DEVICE_ENABLE_HARDFP, true},
    {&SynthesisOptions::optimize, &A_SYNTH_OPTIMIZE, true},
    {&SynthesisOptions::combinatorial, &A_SYNTH_COMBINATORIAL, true},
    {&SynthesisOptions::bitAccurate, &A_SYNTH_BIT_ACCURATE, true},
    {&SynthesisOptions::cycleAccurate, &A_SYNTH_CYCLE_ACCURATE, true},
    {&SynthesisOptions::generateHDL, &A_SYNTH_GENERATE_HDL, true},
    {&SynthesisOptions::generateATB, &A_SYNTH_GENERATE_ATB, true},
    {&SynthesisOptions::atbChannelMismatch, &A_SYNTH_ATB_CHANNEL_MISMATCH, true},
    {&SynthesisOptions::atbGPIOMismatch, &A_SYNTH_ATB_GPIO_MISMATCH, true},
    {&SynthesisOptions::atbExportDeviceOutput, &A_SYNTH_ATB_EXPORT_DEVICE_OUTPUT, true},
    {&SynthesisOptions::atbFloatThreshold, &A_SYNTH_ATB_FLOAT_THRESHOLD, true},
    {&SynthesisOptions::atbFloatZeroThreshold, &A_SYNTH_ATB_FLOAT_ZERO_THRESHOLD, true},
    {&SynthesisOptions::atbSTMFileMode, &A_SYNTH_ATB_STM_FILE_MODE, true},
    {&SynthesisOptions::atbUnitULPValues, &A_SYNTH_ATB_UNIT_ULP_VALUES, true},
    {&SynthesisOptions::atbUnitRigurousTesting, &A_SYNTH_ATB_UNIT_RIGUROUS_TESTING, true},
    {&SynthesisOptions::atbSubnormals, &A_SYNTH_ATB_SUBNORMALS, true},
    {&SynthesisOptions::entityPrefix, &A_SYNTH_ENTITY_PREFIX, true},
    {&SynthesisOptions::forceRoutingCoeff, &A_SYNTH_FORCE_ROUTING_COEFF, true},
    {&SynthesisOptions::meridelSTExtraParams, &A_MERIDEL_ST_EXTRA_PARAMS, true},
};

// The model of a model block when it is a model of the design, else null.
Model* referredModel(Block& block, const Design& design) {
  if (block[A_BLOCK_TYPE] != A_MODEL_BLOCK) return nullptr;
  Model* model = getModelFromParam(block[A_MODEL_NODE]);
  return model && &model->getDesign() == &design ? model : nullptr;
}

// The models below the top-level model, each once, in breadth-first order
// of discovery. A model block that leads back to a model on its own way
// down (the top-level model included) closes a loop: it is reported and not
// followed again.
std::vector<Model*> modelsBelow(Model& top, Design& design) {
  std::vector<Model*> order;
  std::unordered_set<const Model*> seen{&top};
  std::deque<Model*> queue{&top};
  while (!queue.empty()) {
    Model* current = queue.front();
    queue.pop_front();
    for (Block& block : *current) {
      Model* child = referredModel(block, design);
      if (!child || !seen.insert(child).second) continue;
      order.push_back(child);
      queue.push_back(child);
    }
  }

  // Loops: a depth-first walk that marks the models on the current way down.
  enum class Mark { OnPath, Done };
  std::unordered_map<const Model*, Mark> marks;
  struct Frame {
    Model* model;
    Model::iterator next;
  };
  std::vector<Frame> path{{&top, top.begin()}};
  marks[&top] = Mark::OnPath;
  while (!path.empty()) {
    Frame& frame = path.back();
    if (frame.next == frame.model->end()) {
      marks[frame.model] = Mark::Done;
      path.pop_back();
      continue;
    }
    Block& block = *frame.next++;
    Model* child = referredModel(block, design);
    if (!child) continue;
    auto mark = marks.find(child);
    if (mark == marks.end()) {
      marks[child] = Mark::OnPath;
      path.push_back(Frame{child, child->begin()});
    } else if (mark->second == Mark::OnPath) {
      util::reportRecursiveModelReference(block, *child);
    }
  }
  return order;
}

} // namespace

const char* const SynthesisOptions::kDefaultDevicePart = "QV5-E40-F23-C8";

SynthesisOptions::SynthesisOptions() = default;
SynthesisOptions::SynthesisOptions(const SynthesisOptions& other) = default;
SynthesisOptions& SynthesisOptions::operator=(const SynthesisOptions& other) = default;
SynthesisOptions::~SynthesisOptions() = default;

const StaticString& SynthesisOptions::fieldKey(int index) {
  VORSK_ASSERT(index >= 0 && index < kFieldCount);
  return *kFields[index].key;
}

bool SynthesisOptions::fieldPropagated(int index) {
  VORSK_ASSERT(index >= 0 && index < kFieldCount);
  return kFields[index].propagated;
}

PureValueRef& SynthesisOptions::field(int index) {
  VORSK_ASSERT(index >= 0 && index < kFieldCount);
  return this->*kFields[index].member;
}

const PureValueRef& SynthesisOptions::field(int index) const {
  VORSK_ASSERT(index >= 0 && index < kFieldCount);
  return this->*kFields[index].member;
}

SynthesisOptions* SynthesisOptions::createSynthesisOptionsFromExistingModel(const Model& model) {
  Context* ctx = model.getContext();
  auto* options = new SynthesisOptions();
  for (const FieldSpec& spec : kFields) options->*spec.member = to_pure(model[spec.key->get(ctx)]);
  return options;
}

void SynthesisOptions::conditionallySetOption(Model& model, const PureValueRef& key, const PureValueRef& value) {
  if (!value.valid()) return;
  model[key] = ValueRefBase<Value>(value);
}

void SynthesisOptions::setSynthesisOptionsOnModel(Model& model, const SynthesisOptions& options) {
  Context* ctx = model.getContext();
  for (const FieldSpec& spec : kFields) conditionallySetOption(model, spec.key->get(ctx), options.*spec.member);
}

SynthesisOptions* SynthesisOptions::createDefaultSynthesisOptions() {
  Context* ctx = ContextMgr::get();
  auto text = [ctx](const char* s) { return PureValueRef(StringValue::get(s, ctx)); };
  auto number = [ctx](int n) { return PureValueRef(NumberValue::get(n, ctx)); };
  auto* options = new SynthesisOptions();
  options->outputMode = A_SYNTH_OUTPUT_INTERNAL_ROOT.get(ctx);
  options->clockName = text("clk");
  options->clockFreq = number(100);
  options->resetName = text("areset");
  options->resetActiveMode = A_SYNTH_RESET_ACTIVE_HIGH.get(ctx);
  options->meridelMMInterfaceName = text("bus");
  options->busAddrWidth = number(10);
  options->busDataWidth = number(16);
  options->busEndianMode = A_SYNTH_BUS_ENDIAN_BIG.get(ctx);
  options->busClockMode = A_SYNTH_BUS_CLOCK_SYS.get(ctx);
  options->deviceFamily = text("Quorvel V");
  options->deviceSubFamily = text("");
  options->devicePart = text(kDefaultDevicePart);
  options->deviceSpeedGrade = text("-8");
  options->generateATB = A_FALSE.get(ctx);
  return options;
}

void SynthesisOptions::propogateSynthesisOptions(Design& design) {
  Context* ctx = design.getContext();
  std::vector<PureValueRef> keys;
  for (const FieldSpec& spec : kFields)
    if (spec.propagated) keys.push_back(spec.key->get(ctx));

  // The top-level models first, so that models created or renamed by the
  // copies cannot change which models are visited.
  std::vector<Model*> tops;
  for (Model& model : design)
    if (model[A_FOLDING_IS_HIER_TOPLEVEL] == A_TRUE) tops.push_back(&model);

  for (Model* top : tops) {
    for (Model* below : modelsBelow(*top, design))
      for (const PureValueRef& key : keys) (*below)[key] = (*top)[key];
  }
}

} // namespace vorsk
