// The S-function that takes values from a stream with a valid/ready
// handshake to a model's workspace side. Each update removes the value
// shown in its step and takes the data value (input 0) when valid (input 1)
// is non-zero, so a value accepted in one step is shown, with output 2 true,
// in the next. The ready output is 0.0 while stall (input 2) is set, else
// 1.0.
//
// Parameter: sample time (a negative value inherits).

#define S_FUNCTION_NAME pdc_ostrel_internal_sStream2Matlab
#define S_FUNCTION_LEVEL 2

#include "simstruc.h"

#include "sMatlab2Stream/stream_sfunction.h"

#define MDL_START
#define MDL_UPDATE

using namespace workspace_stream;

namespace {

// The queue takes at most this many values.
constexpr size_t kCapacity = 10;

Queue& queue(SimStruct* S) { return *static_cast<Queue*>(ssGetPWorkValue(S, 0)); }

} // namespace

static void mdlInitializeSizes(SimStruct* S) {
  ssSetNumSFcnParams(S, 1);
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return; // the host reports the count
  if (!parametersHoldData(S)) return;
  ssSetSFcnParamTunable(S, 0, 0);
  declareSizes(S, 1);
  if (!ssSetNumInputPorts(S, 3)) return;
  declareInput(S, 0, SS_DOUBLE, false); // data
  declareInput(S, 1, SS_DOUBLE, false); // valid
  declareInput(S, 2, SS_BOOLEAN, true); // stall
  if (!ssSetNumOutputPorts(S, 3)) return;
  declareOutput(S, 0, SS_DOUBLE);  // ready
  declareOutput(S, 1, SS_DOUBLE);  // data
  declareOutput(S, 2, SS_BOOLEAN); // valid
}

static void mdlInitializeSampleTimes(SimStruct* S) { setSampleTime(S); }

static void mdlStart(SimStruct* S) { ssSetPWorkValue(S, 0, new Queue); }

static void mdlOutputs(SimStruct* S, int_T tid) {
  (void)tid;
  const Queue& values = queue(S);
  const bool stall = *static_cast<const boolean_T*>(ssGetInputPortSignalPtrs(S, 2)[0]) != 0;
  *ssGetOutputPortRealSignal(S, 0) = stall ? 0.0 : 1.0;
  *ssGetOutputPortRealSignal(S, 1) = values.empty() ? 0.0 : values.front();
  *static_cast<boolean_T*>(ssGetOutputPortSignal(S, 2)) = values.empty() ? 0 : 1;
}

static void mdlUpdate(SimStruct* S, int_T tid) {
  (void)tid;
  Queue& values = queue(S);
  const double data = *ssGetInputPortRealSignalPtrs(S, 0)[0];
  const double valid = *ssGetInputPortRealSignalPtrs(S, 1)[0];
  if (!values.empty()) values.pop_front();
  if (valid != 0.0 && values.size() < kCapacity) values.push_back(data);
}

static void mdlTerminate(SimStruct* S) { deleteQueue(S); }

#include "sfunction_template.inc"
