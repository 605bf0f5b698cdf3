// A test S-function whose callbacks run the test program's hooks (table in
// dialog parameter 0, osrl_hooks.h). It declares as many dialog parameters as
// it is given and one sample time, then calls the sizes hook. Without a hook:
// a proposed data type is taken for its port, the default callback makes
// every port still untyped double, the sample time is inherited, and the
// other callbacks do nothing.

#define S_FUNCTION_NAME osrl_hook
#define S_FUNCTION_LEVEL 2

#include "simstruc.h"

#include "osrl_hooks.h"

#include <cstdint>
#include <cstring>

#define MDL_SET_INPUT_PORT_DATA_TYPE
#define MDL_SET_OUTPUT_PORT_DATA_TYPE
#define MDL_SET_DEFAULT_PORT_DATA_TYPES
#define MDL_START

namespace {

bool hook(SimStruct* S, int callback, int_T port = 0, DTypeId id = 0) {
  if (ssGetSFcnParamsCount(S) < 1) return false;
  const mxArray* parameter = ssGetSFcnParam(S, 0);
  if (mxGetClassID(parameter) != mxUINT64_CLASS || mxGetNumberOfElements(parameter) != 1) return false;
  std::uint64_t address = 0;
  std::memcpy(&address, mxGetData(parameter), sizeof address);
  const auto* table = reinterpret_cast<const OsrlHookTable*>(static_cast<std::uintptr_t>(address));
  return table && table->call && table->call(table->context, callback, S, port, id);
}

} // namespace

static void mdlInitializeSizes(SimStruct* S) {
  ssSetNumSFcnParams(S, ssGetSFcnParamsCount(S));
  ssSetNumSampleTimes(S, 1);
  hook(S, OSRL_HOOK_SIZES);
}

static void mdlSetInputPortDataType(SimStruct* S, int_T port, DTypeId id) {
  if (!hook(S, OSRL_HOOK_INPUT_TYPE, port, id)) ssSetInputPortDataType(S, port, id);
}

static void mdlSetOutputPortDataType(SimStruct* S, int_T port, DTypeId id) {
  if (!hook(S, OSRL_HOOK_OUTPUT_TYPE, port, id)) ssSetOutputPortDataType(S, port, id);
}

static void mdlSetDefaultPortDataTypes(SimStruct* S) {
  if (hook(S, OSRL_HOOK_DEFAULT_TYPES)) return;
  for (int_T i = 0; i < ssGetNumInputPorts(S); ++i)
    if (ssGetInputPortDataType(S, i) == DYNAMICALLY_TYPED) ssSetInputPortDataType(S, i, SS_DOUBLE);
  for (int_T i = 0; i < ssGetNumOutputPorts(S); ++i)
    if (ssGetOutputPortDataType(S, i) == DYNAMICALLY_TYPED) ssSetOutputPortDataType(S, i, SS_DOUBLE);
}

static void mdlInitializeSampleTimes(SimStruct* S) {
  if (hook(S, OSRL_HOOK_SAMPLE_TIMES)) return;
  ssSetSampleTime(S, 0, INHERITED_SAMPLE_TIME);
  ssSetOffsetTime(S, 0, 0.0);
}

static void mdlStart(SimStruct* S) { hook(S, OSRL_HOOK_START); }

static void mdlOutputs(SimStruct* S, int_T) { hook(S, OSRL_HOOK_OUTPUTS); }

static void mdlTerminate(SimStruct* S) { hook(S, OSRL_HOOK_TERMINATE); }

#include "sfunction_template.inc"
