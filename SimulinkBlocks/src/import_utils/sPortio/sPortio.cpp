// The S-function of the standard blockset's input and output blocks. It
// works on port pairs (input i with output i): a pair whose input is
// external turns the Simulink sample of input i into blockset value i and
// passes a pointer to it on output i; any other pair copies the blockset
// value that input i points to and converts it into the Simulink type of
// output i. Each pair's value can be appended, once per step, to a trace
// file named by the block parameter "iofile".
//
// Every callback finds the block's description (Blockdex) in block_factory
// under the block's full path. The pointer work vector holds, from mdlStart
// to mdlTerminate: 0 the Blockdex (not owned, never read back), 1 the trace
// streams (or null), 2 and 3 the input and output values, 4 and 5 their
// conversion records.

#define S_FUNCTION_NAME sPortio
#define S_FUNCTION_LEVEL 2

#include "simstruc.h"

#include "blockdex/block_info.h"
#include "blockdex/matlab_helpers.h"
#include "fixedpoint.h"
#include "import_utils/common/osrl_datatypes.h"
#include "import_utils/common/sfunction_block.h"
#include "import_utils/sPortio/port_conversion.h"
#include "import_utils/sPortio/port_datatypes.h"
#include "import_utils/sPortio/trace_files.h"

#include <exception>
#include <string>
#include <vector>

#define MDL_SET_INPUT_PORT_DATA_TYPE
#define MDL_SET_OUTPUT_PORT_DATA_TYPE
#define MDL_SET_DEFAULT_PORT_DATA_TYPES
#define MDL_START

// SystemC's library asks the process for sc_main; a host without one gets
// this empty one.
extern "C" __attribute__((visibility("default"))) int sc_main(int, char**) { return 0; }

namespace {

enum Entry { kBlock, kTraces, kInputValues, kOutputValues, kInputRecords, kOutputRecords, kEntries };

using Values = std::vector<OSRL_Type*>;
using Records = std::vector<PortConversion>;

const char* const kNoClocks = "This design has no clocks and yet has inputs that are being fed different sample "
                              "times.\nTo fix this, either make your sample times match or add multiple clocks to "
                              "your system.";
const char* const kFewerOutputs = "Internal error: input/output block has fewer outputs than inputs";
const char* const kPairWithoutValue = "Internal error: input/output port pair without a blockset value";

template <typename T> T* entry(SimStruct* S, Entry index) { return static_cast<T*>(ssGetPWorkValue(S, index)); }

bool isExternal(const std::vector<Blockdex::PortInfo>& ports, int i) {
  return i < static_cast<int>(ports.size()) && ports[static_cast<std::size_t>(i)].type_from_outside;
}

OSRL_Type* valueAt(const Values& values, int i) {
  return i < static_cast<int>(values.size()) ? values[static_cast<std::size_t>(i)] : nullptr;
}

// The value pair i works on: the output value for an external input, else
// the input value.
OSRL_Type* pairValue(const Blockdex& block, const Values& inputs, const Values& outputs, int i) {
  return isExternal(block.inputs, i) ? valueAt(outputs, i) : valueAt(inputs, i);
}

void deleteValues(const Values& values) {
  for (OSRL_Type* value : values) delete value;
}

} // namespace

static void mdlInitializeSizes(SimStruct* S) {
  ssFxpSetU32BitRegionCompliant(S, 1);
  registerKnownDataTypes(S);
  Blockdex* block = findBlock(S);
  if (!block) return;
  if (reportBlockError(S, *block)) return;
  ssSetNumSFcnParams(S, block->param_count);
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return;
  // Every pair needs its output port.
  if (block->output_count < block->input_count) {
    ssSetErrorStatus(S, kFewerOutputs);
    return;
  }
  ssSetNumContStates(S, 0);
  ssSetNumDiscStates(S, 0);
  block->load_static_port_information();
  if (!setUpPorts(S, *block)) return;
  ssSetNumSampleTimes(S, 1);
  ssSetNumRWork(S, 0);
  ssSetNumIWork(S, 0);
  ssSetNumPWork(S, kEntries);
  ssSetNumModes(S, 0);
  ssSetNumNonsampledZCs(S, 0);
  ssSetOptions(S, 0);
}

static void mdlSetInputPortDataType(SimStruct* S, int_T port, DTypeId id) {
  if (Blockdex* block = requireBlock(S)) setInputPortDataType(S, *block, port, id);
}

static void mdlSetOutputPortDataType(SimStruct* S, int_T port, DTypeId id) {
  if (Blockdex* block = requireBlock(S)) setOutputPortDataType(S, *block, port, id);
}

static void mdlSetDefaultPortDataTypes(SimStruct* S) {
  if (Blockdex* block = requireBlock(S)) setDefaultPortDataTypes(S, *block);
}

static void mdlInitializeSampleTimes(SimStruct* S) {
  Blockdex* block = requireBlock(S);
  if (!block) return;
  block->prepare_for_simulation(block->param_names.empty());
  if (reportBlockError(S, *block)) return;
  const double period = block->get_sample_time();
  ssSetSampleTime(S, 0, period < 0 ? INHERITED_SAMPLE_TIME : period);
  ssSetOffsetTime(S, 0, 0.0);
}

static void mdlStart(SimStruct* S) {
  Blockdex* block = requireBlock(S);
  if (!block) return;
  if (reportBlockError(S, *block)) return;
  if (!block->register_sample_time(ssGetSampleTime(S, 0))) ssSetErrorStatus(S, kNoClocks);

  auto inputs = std::make_unique<Values>();
  auto outputs = std::make_unique<Values>();
  // The values made before a failure are freed; the work entries stay unset.
  auto release = [&] {
    block->delete_input_port_types(*inputs);
    block->delete_output_port_types(*outputs);
  };
  try {
    block->add_input_port_types(*inputs);
    block->add_output_port_types(*outputs);
  } catch (const std::exception& e) {
    release();
    setErrorText(S, std::string("Error when adding input/output ports : ") + e.what());
    return;
  }
  for (int i = 0; i < ssGetNumInputPorts(S); ++i) {
    if (!pairValue(*block, *inputs, *outputs, i)) {
      release();
      ssSetErrorStatus(S, kPairWithoutValue);
      return;
    }
  }
  const std::size_t inputCount = inputs->size(), outputCount = outputs->size();
  ssSetPWorkValue(S, kInputValues, inputs.release());
  ssSetPWorkValue(S, kOutputValues, outputs.release());
  ssSetPWorkValue(S, kInputRecords, new Records(inputCount));
  ssSetPWorkValue(S, kOutputRecords, new Records(outputCount));
  ssSetPWorkValue(S, kTraces, nullptr);

  if (block->prepare_io_for_simulation()) {
    char* text = get_param_string(ssGetPath(S), "iofile");
    const std::string list = text ? text : "";
    if (text) mxFree(text);
    if (!list.empty()) ssSetPWorkValue(S, kTraces, openTraceStreams(list, ssGetNumInputPorts(S)).release());
  }
  ssSetPWorkValue(S, kBlock, block);
}

static void mdlOutputs(SimStruct* S, int_T) {
  Blockdex* block = requireBlock(S);
  if (!block) return;
  Values* inputs = entry<Values>(S, kInputValues);
  Values* outputs = entry<Values>(S, kOutputValues);
  Records* inputRecords = entry<Records>(S, kInputRecords);
  Records* outputRecords = entry<Records>(S, kOutputRecords);
  if (!inputs || !outputs || !inputRecords || !outputRecords) return;
  TraceStreams* traces = entry<TraceStreams>(S, kTraces);
  for (int i = 0; i < ssGetNumInputPorts(S); ++i) {
    OSRL_Type* value = pairValue(*block, *inputs, *outputs, i);
    if (!value) {
      // The Java side has described the pair again since mdlStart.
      ssSetErrorStatus(S, kPairWithoutValue);
      return;
    }
    if (isExternal(block->inputs, i)) {
      readInputValue(S, i, *value, *inputRecords);
      pointToValue(S, i, value);
    } else {
      // An unconnected input keeps its last value.
      if (const OSRL_Type* source = pointedValue(S, i)) *value = *source;
      writeOutputValue(S, i, *value, *outputRecords);
    }
    if (traces && i < static_cast<int>(traces->size())) {
      if (auto& stream = (*traces)[static_cast<std::size_t>(i)]) *stream << value->toBinaryString() << '\n';
    }
  }
}

static void mdlTerminate(SimStruct* S) {
  if (ssGetNumPWork(S) < kEntries) return;
  delete entry<TraceStreams>(S, kTraces);
  ssSetPWorkValue(S, kTraces, nullptr);
  delete entry<Records>(S, kInputRecords);
  ssSetPWorkValue(S, kInputRecords, nullptr);
  delete entry<Records>(S, kOutputRecords);
  ssSetPWorkValue(S, kOutputRecords, nullptr);
  Values* inputs = entry<Values>(S, kInputValues);
  Values* outputs = entry<Values>(S, kOutputValues);
  ssSetPWorkValue(S, kInputValues, nullptr);
  ssSetPWorkValue(S, kOutputValues, nullptr);
  ssSetPWorkValue(S, kBlock, nullptr);
  if (!inputs && !outputs) return;
  // The values are freed also when the block's description has gone; the
  // error status then says so.
  Blockdex* block = requireBlock(S);
  if (inputs) {
    if (block) {
      block->delete_input_port_types(*inputs);
    } else {
      deleteValues(*inputs);
    }
  }
  if (outputs) {
    if (block) {
      block->delete_output_port_types(*outputs);
    } else {
      deleteValues(*outputs);
    }
  }
  delete inputs;
  delete outputs;
}

#include "sfunction_template.inc"
