/*
 * A test S-function: y = gain * u on double signals of any width (the width
 * comes from propagation, either way).
 *
 * Parameters (2): 0 the gain, a finite scalar within -1e6 to 1e6 (checked by
 * mdlCheckParameters, also from mdlInitializeSizes); 1 the read mode: 0 reads
 * the input through its element pointers, 1 declares it contiguous and reads
 * ssGetInputPortSignal.
 */
#define S_FUNCTION_NAME sh_gain
#define S_FUNCTION_LEVEL 2

#include "simstruc.h"
#include "sh_handon.h"

#include <math.h>
#include <stdio.h>

#define MDL_CHECK_PARAMETERS
#define MDL_SET_INPUT_PORT_DIMENSION_INFO
#define MDL_SET_OUTPUT_PORT_DIMENSION_INFO
#define MDL_SET_DEFAULT_PORT_DIMENSION_INFO

/* Module-wide, so that the error status can point at it after the callback. */
static char message[128];

static void mdlCheckParameters(SimStruct* S) {
  const mxArray* g = ssGetSFcnParam(S, 0);
  double v;
  if (mxIsEmpty(g) || !mxIsDouble(g)) {
    snprintf(message, sizeof message, "Error!  Parameter was not defined : %s", "Gain");
    ssSetErrorStatus(S, message);
    return;
  }
  v = mxGetScalar(g);
  if (!(v >= -1e6 && v <= 1e6)) {
    ssSetErrorStatus(S, "Gain must lie within -1e6 and 1e6");
    return;
  }
}

static void mdlInitializeSizes(SimStruct* S) {
  ssSetNumSFcnParams(S, 2);
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return;
  mdlCheckParameters(S);
  if (ssGetErrorStatus(S)) return;
  if (!ssSetNumInputPorts(S, 1)) return;
  ssSetInputPortWidth(S, 0, DYNAMICALLY_SIZED);
  ssSetInputPortDataType(S, 0, SS_DOUBLE);
  ssSetInputPortComplexSignal(S, 0, COMPLEX_NO);
  ssSetInputPortDirectFeedThrough(S, 0, 1);
  ssSetInputPortRequiredContiguous(S, 0, mxGetScalar(ssGetSFcnParam(S, 1)) != 0);
  if (!ssSetNumOutputPorts(S, 1)) return;
  ssSetOutputPortWidth(S, 0, DYNAMICALLY_SIZED);
  ssSetOutputPortDataType(S, 0, SS_DOUBLE);
  ssSetOutputPortComplexSignal(S, 0, COMPLEX_NO);
  ssSetNumSampleTimes(S, 1);
}

static void mdlSetInputPortDimensionInfo(SimStruct* S, int_T p, const DimsInfo_T* d) { handOnInputDims(S, p, d); }
static void mdlSetOutputPortDimensionInfo(SimStruct* S, int_T p, const DimsInfo_T* d) { handOnOutputDims(S, p, d); }

static void mdlSetDefaultPortDimensionInfo(SimStruct* S) {
  if (ssGetInputPortWidth(S, 0) == DYNAMICALLY_SIZED) ssSetInputPortWidth(S, 0, 1);
  if (ssGetOutputPortWidth(S, 0) == DYNAMICALLY_SIZED) ssSetOutputPortWidth(S, 0, ssGetInputPortWidth(S, 0));
}

static void mdlInitializeSampleTimes(SimStruct* S) {
  ssSetSampleTime(S, 0, INHERITED_SAMPLE_TIME);
  ssSetOffsetTime(S, 0, 0.0);
}

static void mdlOutputs(SimStruct* S, int_T tid) {
  double g = mxGetScalar(ssGetSFcnParam(S, 0));
  real_T* y = ssGetOutputPortRealSignal(S, 0);
  int n = ssGetOutputPortWidth(S, 0);
  int i;
  (void)tid;
  if (ssGetInputPortRequiredContiguous(S, 0)) {
    const real_T* u = (const real_T*)ssGetInputPortSignal(S, 0);
    for (i = 0; i < n; ++i) y[i] = g * u[i];
  } else {
    InputRealPtrsType u = ssGetInputPortRealSignalPtrs(S, 0);
    for (i = 0; i < n; ++i) y[i] = g * *u[i];
  }
}

static void mdlTerminate(SimStruct* S) { (void)S; }

#include "sfunction_template.inc"
