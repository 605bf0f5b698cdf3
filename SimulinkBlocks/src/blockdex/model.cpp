// Models, pipelines, the phase selector and the three model bases.

#include "blockdex/model.h"

#include <stdexcept>
#include <typeinfo>

namespace {

// A control input at an index: absent (-1) is reported as absent; otherwise
// the input must hold an OSRL_Unsigned (std::bad_cast otherwise, also for a
// null value), asserted when not 0.
bool present(std::int32_t port) { return port != -1; }

bool asserted(const std::vector<OSRL_Type*>& inputs, std::int32_t port) {
  if (port < 0 || static_cast<std::size_t>(port) >= inputs.size())
    throw std::out_of_range("control input " + std::to_string(port) + " is not among the " +
                            std::to_string(inputs.size()) + " inputs");
  const OSRL_Type* value = inputs[static_cast<std::size_t>(port)];
  if (!value) throw std::bad_cast();
  return dynamic_cast<const OSRL_Unsigned&>(*value).value != 0;
}

bool presentAndAsserted(const std::vector<OSRL_Type*>& inputs, std::int32_t port) {
  return present(port) && asserted(inputs, port);
}

void setZero(const std::vector<OSRL_Type*>& values) {
  for (OSRL_Type* value : values)
    if (value) *value = 0.0;
}

// A depth that do_start returned: a negative one is refused, and the model
// stays unstarted.
void checkDepth(int depth) {
  if (depth < 0) throw std::invalid_argument("pipeline depth " + std::to_string(depth) + " is negative");
}

// The bases refuse to run before a successful start.
void checkStarted(std::int32_t depth) {
  if (depth < 0) throw std::logic_error("the model was not started");
}

// outputs of the two bases with an output pipeline: an asserted asynchronous
// reset zeroes and answers the driver's vector; otherwise a pipeline answers
// its read stage, and without one (depth 0) the model computes straight into
// the driver's vector.
template <typename PipelinedModel>
const std::vector<OSRL_Type*>& pipelinedOutputs(PipelinedModel& model, std::int32_t depth, std::int32_t asyncReset,
                                                Pipeline* pipeline, const std::vector<OSRL_Type*>& inputs,
                                                const std::vector<OSRL_Type*>& outputs) {
  checkStarted(depth);
  if (presentAndAsserted(inputs, asyncReset)) {
    model.do_async_reset(outputs);
    return outputs;
  }
  if (depth != 0) return pipeline->read_stage();
  model.do_outputs(inputs, outputs);
  return outputs;
}

const char* const kSubscript = "invalid vector<T> subscript";

} // namespace

// ---------------------------------------------------------------------- Model

void Model::start(const ParamMap&, std::vector<OSRL_Type*>&, const ModelPortSetup&, const std::vector<OSRL_Type*>&) {}

const std::vector<OSRL_Type*>& Model::outputs(const std::vector<OSRL_Type*>&, const std::vector<OSRL_Type*>& outputs) {
  return outputs;
}

void Model::update(const std::vector<OSRL_Type*>&) {}

Model::~Model() = default;

ModelFactory::~ModelFactory() = default;
ModelPortSetup::~ModelPortSetup() = default;
ParamMap::~ParamMap() = default;
MutableParamMap::~MutableParamMap() = default;

// ------------------------------------------------------------------- Pipeline

Pipeline::Pipeline(std::vector<OSRL_Type*>& outputs, const ModelPortSetup& setup_, int depth) : setup(&setup_) {
  stages.push_back(&outputs);
  try {
    for (int i = 0; i < depth; ++i) {
      stages.push_back(new std::vector<OSRL_Type*>);
      setup->add_output_port_types(*stages.back());
    }
  } catch (...) {
    for (std::size_t i = 1; i < stages.size(); ++i) {
      setup->delete_output_port_types(*stages[i]);
      delete stages[i];
    }
    throw;
  }
}

Pipeline::~Pipeline() {
  for (std::size_t i = 1; i < stages.size(); ++i) {
    setup->delete_output_port_types(*stages[i]);
    delete stages[i];
  }
}

std::vector<OSRL_Type*>& Pipeline::read_stage() { return *stages[count]; }

std::vector<OSRL_Type*>& Pipeline::write_stage() { return *stages[count == 0 ? stages.size() - 1 : count - 1]; }

void Pipeline::advance() { count = (count + 1) % stages.size(); }

void Pipeline::clear() {
  for (std::size_t i = 0; i < stages.size(); ++i)
    if (i != count) setZero(*stages[i]);
}

// ----------------------------------------------------------- InputsPipeline

PipelineAccessor::~PipelineAccessor() = default;

InputsPipeline::InputsPipeline(const ModelPortSetup& setup_, int depth) : setup(&setup_) {
  if (depth < 1) throw std::invalid_argument("an input pipeline of depth " + std::to_string(depth));
  data.reserve(static_cast<std::size_t>(depth));
  try {
    for (int i = 0; i < depth; ++i) {
      data.emplace_back();
      setup->add_input_port_types(data.back());
    }
  } catch (...) {
    for (auto& stage : data) setup->delete_input_port_types(stage);
    throw;
  }
}

InputsPipeline::~InputsPipeline() {
  for (auto& stage : data) setup->delete_input_port_types(stage);
}

std::size_t InputsPipeline::size() const { return data.size(); }

std::vector<OSRL_Type*>& InputsPipeline::get(int i) {
  long index = static_cast<long>(current) - i - 1;
  if (index < 0) index += static_cast<long>(data.size());
  return data[static_cast<std::size_t>(index)];
}

std::vector<OSRL_Type*>& InputsPipeline::at(int i) {
  long index = static_cast<long>(current) - i - 1;
  if (index < 0) index += static_cast<long>(data.size());
  if (index < 0 || static_cast<std::size_t>(index) >= data.size()) throw std::out_of_range(kSubscript);
  return data[static_cast<std::size_t>(index)];
}

void InputsPipeline::push(const std::vector<OSRL_Type*>& inputs) {
  std::size_t start = (current + 1) % data.size();
  if (inputs.size() != data[start].size()) throw std::logic_error("ins.size() == data[start]->size()");
  current = start;
  for (std::size_t i = 0; i < inputs.size(); ++i)
    if (inputs[i] && data[current][i]) *data[current][i] = *inputs[i];
}

void InputsPipeline::clear() {
  for (auto& stage : data) setZero(stage);
}

// -------------------------------------------------------------- PhaseSelector

PhaseSelector::PhaseSelector(const std::string& text) {
  if (text.empty() || (text.size() == 1 && text[0] != '0')) {
    always = true;
    pattern.assign(1, true);
  } else {
    always = false;
    for (char c : text) pattern.push_back(c != '0');
  }
  position = pattern.size();
}

bool PhaseSelector::is_active() const { return always || (position < pattern.size() && pattern[position]); }

void PhaseSelector::step(bool enabled, bool reset) {
  if (reset) {
    position = pattern.size();
  } else if (enabled) {
    if (position < pattern.size()) ++position;
    if (position >= pattern.size()) position = 0;
  }
}

// ------------------------------------------------------- SimplePipelinedModel

SimplePipelinedModel::SimplePipelinedModel()
    : depth(-1), output_count(0), enable_port(-1), sync_reset_port(-1), async_reset_port(-1) {}

SimplePipelinedModel::~SimplePipelinedModel() = default;

void SimplePipelinedModel::start(const ParamMap& params, std::vector<OSRL_Type*>& outputs, const ModelPortSetup& setup,
                                 const std::vector<OSRL_Type*>& extra) {
  pipeline.reset();
  depth = -1;
  int d = do_start(params, extra, setup);
  checkDepth(d);
  if (d > 0) pipeline = std::make_unique<Pipeline>(outputs, setup, d);
  depth = d;
  output_count = outputs.size();
}

const std::vector<OSRL_Type*>& SimplePipelinedModel::outputs(const std::vector<OSRL_Type*>& inputs,
                                                             const std::vector<OSRL_Type*>& outputs) {
  return pipelinedOutputs(*this, depth, async_reset_port, pipeline.get(), inputs, outputs);
}

void SimplePipelinedModel::update(const std::vector<OSRL_Type*>& inputs) {
  checkStarted(depth);
  if (depth == 0) return;
  if (presentAndAsserted(inputs, async_reset_port) || presentAndAsserted(inputs, sync_reset_port)) {
    pipeline->clear();
    pipeline->advance();
    do_reset();
  } else if (!present(enable_port) || asserted(inputs, enable_port)) {
    do_outputs(inputs, pipeline->write_stage());
    pipeline->advance();
  }
}

void SimplePipelinedModel::do_reset() {}

void SimplePipelinedModel::do_async_reset(const std::vector<OSRL_Type*>& outputs) { setZero(outputs); }

// --------------------------------------------------------- PhaseSelectedModel

PhaseSelectedModel::PhaseSelectedModel() : depth(-1), enable_port(-1), sync_reset_port(-1), async_reset_port(-1) {}

PhaseSelectedModel::~PhaseSelectedModel() = default;

void PhaseSelectedModel::start(const ParamMap& params, std::vector<OSRL_Type*>& outputs, const ModelPortSetup& setup,
                               const std::vector<OSRL_Type*>& extra) {
  pipeline.reset();
  depth = -1;
  std::string pattern;
  int d = do_start(params, pattern, extra);
  checkDepth(d);
  if (d > 0) {
    pipeline = std::make_unique<Pipeline>(outputs, setup, d);
    phase_selector = std::make_unique<PhaseSelector>(pattern);
  }
  depth = d;
}

const std::vector<OSRL_Type*>& PhaseSelectedModel::outputs(const std::vector<OSRL_Type*>& inputs,
                                                           const std::vector<OSRL_Type*>& outputs) {
  return pipelinedOutputs(*this, depth, async_reset_port, pipeline.get(), inputs, outputs);
}

void PhaseSelectedModel::update(const std::vector<OSRL_Type*>& inputs) {
  checkStarted(depth);
  if (depth == 0) return;
  bool enabled = !present(enable_port) || asserted(inputs, enable_port);
  bool reset = false;
  if (presentAndAsserted(inputs, async_reset_port) || presentAndAsserted(inputs, sync_reset_port)) {
    pipeline->clear();
    pipeline->advance();
    reset = true;
  } else if (phase_selector->is_active() && enabled) {
    do_outputs(inputs, pipeline->write_stage());
    pipeline->advance();
  }
  phase_selector->step(enabled, reset);
}

void PhaseSelectedModel::do_async_reset(const std::vector<OSRL_Type*>& outputs) { setZero(outputs); }

// ----------------------------------------------- FeedthroughAndPipelinedModel

FeedthroughAndPipelinedModel::FeedthroughAndPipelinedModel()
    : depth(-1), output_count(0), enable_port(-1), clear_port(-1), enabled(true), clearing(false) {}

FeedthroughAndPipelinedModel::~FeedthroughAndPipelinedModel() = default;

void FeedthroughAndPipelinedModel::start(const ParamMap& params, std::vector<OSRL_Type*>& outputs,
                                         const ModelPortSetup& setup, const std::vector<OSRL_Type*>& extra) {
  input_pipeline.reset();
  depth = -1;
  int d = do_start(params, extra, setup);
  checkDepth(d);
  if (d > 0) input_pipeline = std::make_unique<InputsPipeline>(setup, d);
  depth = d;
  output_count = outputs.size();
}

const std::vector<OSRL_Type*>& FeedthroughAndPipelinedModel::outputs(const std::vector<OSRL_Type*>& inputs,
                                                                     const std::vector<OSRL_Type*>& outputs) {
  checkStarted(depth);
  if (clearing) {
    synchronous_clear(outputs);
  } else {
    do_outputs(inputs, input_pipeline.get(), outputs);
  }
  return outputs;
}

void FeedthroughAndPipelinedModel::update(const std::vector<OSRL_Type*>& inputs) {
  checkStarted(depth);
  clearing = presentAndAsserted(inputs, clear_port);
  enabled = !present(enable_port) || asserted(inputs, enable_port);
  if (depth == 0) return;
  if (clearing) {
    input_pipeline->clear();
  } else if (enabled) {
    input_pipeline->push(inputs);
  }
}

void FeedthroughAndPipelinedModel::synchronous_clear(const std::vector<OSRL_Type*>&) {}
