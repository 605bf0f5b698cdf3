/*
 * A test S-function whose data ports depend on the simulation mode, as a
 * block with wide data ports declares them: in a sizes-only call
 * (SS_SIMMODE_SIZES_CALL_ONLY) one input and one output of SS_DOUBLE,
 * otherwise of the unsigned 64-bit fixed-point type it registers. It prints
 * "<path> sizes mode=<mode> type=<id>" from mdlInitializeSizes and passes
 * its input's stored integers on.
 *
 * Parameters: none.
 */
#define S_FUNCTION_NAME sh_wide
#define S_FUNCTION_LEVEL 2

#include "fixedpoint.h"

#include <string.h>

static void mdlInitializeSizes(SimStruct* S) {
  DTypeId type = SS_DOUBLE;
  ssSetNumSFcnParams(S, 0);
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return;
  if (ssGetSimMode(S) != SS_SIMMODE_SIZES_CALL_ONLY) type = ssRegisterDataTypeFxpBinaryPoint(S, 0, 64, 0, 0);
  mexPrintf("%s sizes mode=%d type=%d\n", ssGetPath(S), ssGetSimMode(S), type);
  if (!ssSetNumInputPorts(S, 1) || !ssSetNumOutputPorts(S, 1)) return;
  ssSetInputPortWidth(S, 0, 1);
  ssSetInputPortDataType(S, 0, type);
  ssSetInputPortComplexSignal(S, 0, COMPLEX_NO);
  ssSetInputPortDirectFeedThrough(S, 0, 1);
  ssSetInputPortRequiredContiguous(S, 0, 1);
  ssSetOutputPortWidth(S, 0, 1);
  ssSetOutputPortDataType(S, 0, type);
  ssSetOutputPortComplexSignal(S, 0, COMPLEX_NO);
  ssSetNumSampleTimes(S, 1);
}

static void mdlInitializeSampleTimes(SimStruct* S) {
  ssSetSampleTime(S, 0, INHERITED_SAMPLE_TIME);
  ssSetOffsetTime(S, 0, 0.0);
}

static void mdlOutputs(SimStruct* S, int_T tid) {
  (void)tid;
  memcpy(ssGetOutputPortSignal(S, 0), ssGetInputPortSignal(S, 0),
         (size_t)ssGetDataTypeStorageContainerSize(S, ssGetOutputPortDataType(S, 0)));
}

static void mdlTerminate(SimStruct* S) { (void)S; }

#include "sfunction_template.inc"
