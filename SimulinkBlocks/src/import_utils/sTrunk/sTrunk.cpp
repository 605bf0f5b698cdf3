// The S-function of the standard blockset's bus blocks. It computes nothing:
// it gives each bus block the parameter count, the ports, the port data type
// and the sample time that the block's description (its Blockdex in
// block_factory) asks for. Every port has the type registered under the
// block parameter "busType" (a dialog parameter of that name, else the
// block's dynamic parameter), or "OSRL_Type" when the host refuses that name.
//
// The exceptions of the parameter map (no "busType"), of the registration and
// of the block's calls into Java leave the callbacks: the host stops the run
// with their texts.

#define S_FUNCTION_NAME sTrunk
#define S_FUNCTION_LEVEL 2

#include "simstruc.h"

#include "blockdex/block_info.h"
#include "import_utils/common/osrl_datatypes.h"
#include "import_utils/common/sfunction_block.h"
#include "import_utils/common/simulink_param_map.h"

// SystemC's library asks the process for sc_main; a host without one gets
// this empty one.
extern "C" __attribute__((visibility("default"))) int sc_main(int, char**) { return 0; }

static void mdlInitializeSizes(SimStruct* S) {
  Blockdex* block = findBlock(S);
  if (!block) return;
  if (reportBlockError(S, *block)) return;
  ssSetNumSFcnParams(S, block->param_count);
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return;
  ssSetNumContStates(S, 0);
  ssSetNumDiscStates(S, 0);
  block->load_static_port_information();
  block->initialise_param_names();

  const std::string busType = SimulinkParamMap(block, S).get_string("busType");
  const DTypeId id = registerPortDataType(S, busType, false);

  if (!ssSetNumInputPorts(S, block->input_count)) return;
  for (int i = 0; i < block->input_count; ++i) {
    ssSetInputPortWidth(S, i, 1);
    ssSetInputPortRequiredContiguous(S, i, 1);
    ssSetInputPortDirectFeedThrough(S, i, 0);
    ssSetInputPortDataType(S, i, id);
  }
  if (!ssSetNumOutputPorts(S, block->output_count)) return;
  for (int i = 0; i < block->output_count; ++i) {
    ssSetOutputPortWidth(S, i, 1);
    ssSetOutputPortDataType(S, i, id);
  }
  ssSetNumSampleTimes(S, 1);
  ssSetNumRWork(S, 0);
  ssSetNumIWork(S, 0);
  ssSetNumPWork(S, 4);
  ssSetNumNonsampledZCs(S, 0);
  ssSetNumModes(S, 0);
  ssSetOptions(S, 0);
}

static void mdlInitializeSampleTimes(SimStruct* S) {
  Blockdex* block = requireBlock(S);
  if (!block) return;
  block->prepare_for_simulation(block->param_names.empty());
  if (reportBlockError(S, *block)) return;
  // Continuous; the offset is left as the host has it.
  ssSetSampleTime(S, 0, CONTINUOUS_SAMPLE_TIME);
}

static void mdlOutputs(SimStruct*, int_T) {}

static void mdlTerminate(SimStruct*) {}

#include "sfunction_template.inc"
