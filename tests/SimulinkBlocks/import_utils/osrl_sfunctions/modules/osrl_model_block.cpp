// A test S-function that drives a block model of a block library between
// blockset values on Simulink signals, as the blockset's own driver of
// models does: its block description (Blockdex, found by path) gives the
// ports; every port carries the registered type of its port type name; the
// model is created in mdlStart through the description with a
// SimulinkParamMap over the block's dialog parameters, started with the port
// values, and then gets outputs at every step and update after it.

#define S_FUNCTION_NAME osrl_model_block
#define S_FUNCTION_LEVEL 2

#include "simstruc.h"

#include "blockdex/block_info.h"
#include "import_utils/common/osrl_datatypes.h"
#include "import_utils/common/sfunction_block.h"
#include "import_utils/common/simulink_param_map.h"

#include <memory>
#include <vector>

#define MDL_START
#define MDL_UPDATE

extern "C" __attribute__((visibility("default"))) int sc_main(int, char**) { return 0; }

namespace {

struct Work {
  Blockdex* block = nullptr;
  std::unique_ptr<SimulinkParamMap> params;
  std::vector<OSRL_Type*> inputs, outputs, extras;
  Model* model = nullptr;
};

Work* work(SimStruct* S) { return static_cast<Work*>(ssGetPWorkValue(S, 0)); }

// The connected inputs' values into the block's input values.
void readInputs(SimStruct* S, Work& w) {
  for (int i = 0; i < ssGetNumInputPorts(S); ++i)
    if (const OSRL_Type* source = pointedValue(S, i)) *w.inputs[static_cast<std::size_t>(i)] = *source;
}

} // namespace

static void mdlInitializeSizes(SimStruct* S) {
  registerKnownDataTypes(S);
  Blockdex* block = requireBlock(S);
  if (!block) return;
  ssSetNumSFcnParams(S, block->param_count);
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return;
  block->load_static_port_information();
  if (!ssSetNumInputPorts(S, block->input_count) || !ssSetNumOutputPorts(S, block->output_count)) return;
  for (int i = 0; i < block->input_count; ++i) {
    const Blockdex::PortInfo& port = block->inputs[static_cast<std::size_t>(i)];
    ssSetInputPortWidth(S, i, 1);
    ssSetInputPortRequiredContiguous(S, i, 1);
    ssSetInputPortDirectFeedThrough(S, i, 1);
    ssSetInputPortDataType(S, i, registerPortDataType(S, port.name, port.is_complex));
  }
  for (int i = 0; i < block->output_count; ++i) {
    const Blockdex::PortInfo& port = block->outputs[static_cast<std::size_t>(i)];
    ssSetOutputPortWidth(S, i, 1);
    ssSetOutputPortDataType(S, i, registerPortDataType(S, port.name, port.is_complex));
  }
  ssSetNumSampleTimes(S, 1);
  ssSetNumPWork(S, 1);
}

static void mdlInitializeSampleTimes(SimStruct* S) {
  Blockdex* block = requireBlock(S);
  if (!block) return;
  block->prepare_for_simulation(block->param_names.empty());
  // The rate of its drivers.
  ssSetSampleTime(S, 0, INHERITED_SAMPLE_TIME);
  ssSetOffsetTime(S, 0, 0.0);
}

static void mdlStart(SimStruct* S) {
  Blockdex* block = requireBlock(S);
  if (!block) return;
  auto w = std::make_unique<Work>();
  w->block = block;
  w->params = std::make_unique<SimulinkParamMap>(block, S);
  block->add_input_port_types(w->inputs);
  block->add_output_port_types(w->outputs);
  block->add_extra_port_types(w->extras);
  Work* kept = w.release();
  ssSetPWorkValue(S, 0, kept);
  kept->model = block->create_model(*kept->params);
  kept->model->start(*kept->params, kept->outputs, *block, kept->extras);
}

static void mdlOutputs(SimStruct* S, int_T) {
  Work* w = work(S);
  if (!w || !w->model) return;
  readInputs(S, *w);
  const std::vector<OSRL_Type*>& results = w->model->outputs(w->inputs, w->outputs);
  for (int i = 0; i < ssGetNumOutputPorts(S); ++i) pointToValue(S, i, results[static_cast<std::size_t>(i)]);
}

static void mdlUpdate(SimStruct* S, int_T) {
  Work* w = work(S);
  if (!w || !w->model) return;
  readInputs(S, *w);
  w->model->update(w->inputs);
}

static void mdlTerminate(SimStruct* S) {
  Work* w = ssGetNumPWork(S) > 0 ? work(S) : nullptr;
  if (!w) return;
  delete w->model;
  w->block->delete_input_port_types(w->inputs);
  w->block->delete_output_port_types(w->outputs);
  w->block->delete_extra_port_types(w->extras);
  delete w;
  ssSetPWorkValue(S, 0, nullptr);
}

#include "sfunction_template.inc"
