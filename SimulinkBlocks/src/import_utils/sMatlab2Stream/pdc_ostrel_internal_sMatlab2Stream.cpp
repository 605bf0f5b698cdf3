// The S-function that hands values of a model's workspace side out as a
// stream with a valid/ready handshake. Each update takes the data value
// (input 0) into a queue unless hold (input 1) is set or the queue holds
// `depth` values; a non-zero ready (input 2) removes the front value. The
// outputs show the front value with valid 1.0 when the last update saw
// ready, else 0.0 and 0.0.
//
// Parameters: sample time (a negative value inherits), queue depth (a
// negative or not-a-number depth is 0, an infinite one has no limit, others
// are truncated toward zero).

#define S_FUNCTION_NAME pdc_ostrel_internal_sMatlab2Stream
#define S_FUNCTION_LEVEL 2

#include "simstruc.h"

#include "sMatlab2Stream/stream_sfunction.h"

#include <cmath>
#include <cstdint>

#define MDL_START
#define MDL_UPDATE

using namespace workspace_stream;

namespace {

Queue& queue(SimStruct* S) { return *static_cast<Queue*>(ssGetPWorkValue(S, 0)); }

bool requested(SimStruct* S) { return ssGetPWorkValue(S, 1) != nullptr; }

void setRequested(SimStruct* S, bool value) {
  ssSetPWorkValue(S, 1, value ? reinterpret_cast<void*>(uintptr_t{1}) : nullptr);
}

uint64_t depthOf(double x) {
  if (!(x > 0)) return 0; // negative, zero and not-a-number
  if (x >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<uint64_t>(x);
}

} // namespace

static void mdlInitializeSizes(SimStruct* S) {
  ssSetNumSFcnParams(S, 2);
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return; // the host reports the count
  if (!parametersHoldData(S)) return;
  ssSetSFcnParamTunable(S, 0, 0);
  ssSetSFcnParamTunable(S, 1, 0);
  declareSizes(S, 2);
  if (!ssSetNumInputPorts(S, 3)) return;
  declareInput(S, 0, SS_DOUBLE, true);  // data
  declareInput(S, 1, SS_BOOLEAN, true); // hold
  declareInput(S, 2, SS_DOUBLE, false); // ready
  if (!ssSetNumOutputPorts(S, 2)) return;
  declareOutput(S, 0, SS_DOUBLE); // valid
  declareOutput(S, 1, SS_DOUBLE); // data
}

static void mdlInitializeSampleTimes(SimStruct* S) { setSampleTime(S); }

static void mdlStart(SimStruct* S) {
  ssSetPWorkValue(S, 0, new Queue);
  setRequested(S, false);
}

static void mdlOutputs(SimStruct* S, int_T tid) {
  (void)tid;
  const Queue& values = queue(S);
  const bool show = !values.empty() && requested(S);
  *ssGetOutputPortRealSignal(S, 0) = show ? 1.0 : 0.0;
  *ssGetOutputPortRealSignal(S, 1) = show ? values.front() : 0.0;
}

static void mdlUpdate(SimStruct* S, int_T tid) {
  (void)tid;
  Queue& values = queue(S);
  const double data = *ssGetInputPortRealSignalPtrs(S, 0)[0];
  const bool hold = *static_cast<const boolean_T*>(ssGetInputPortSignalPtrs(S, 1)[0]) != 0;
  const double ready = *ssGetInputPortRealSignalPtrs(S, 2)[0];
  const uint64_t depth = depthOf(mxGetScalar(ssGetSFcnParam(S, 1)));
  if (ready == 0.0) {
    setRequested(S, false);
  } else {
    if (!values.empty()) values.pop_front();
    setRequested(S, true);
  }
  if (!hold && values.size() < depth) values.push_back(data);
}

static void mdlTerminate(SimStruct* S) { deleteQueue(S); }

#include "sfunction_template.inc"
