/*
 * A test S-function whose sample time comes from its parameter and that
 * logs the time and task id of every output and update call:
 *   "<path> mdlOutputs tid=<task id> t=<ssGetT> task=<ssGetTaskTime> hit=<ssIsSampleHit>
 *    root=<the root's ssGetNumSampleTimes> <hit>@<task time> ..." (for each
 *    of the root's sample times: ssIsSampleHit and ssGetTaskTime of the root)
 *   "<path> mdlUpdate tid=<task id> t=<ssGetT> task=<ssGetTaskTime>"
 *
 * Parameters (3):
 *   0 the sample time: its first element read as a double; below 0 the
 *     inherited sample time (-1), any other value (inf, nan) unchanged;
 *   1 the number of inputs, 0 or 1 (one element, double, real, direct
 *     feedthrough);
 *   2 flags, a text of words: publish (at the output call where sample time
 *     0 hits and its task time is exactly 0, set the block's "latency" to
 *     "5" through mexCallMATLAB, as a block publishes its latency).
 *
 * One output of one double: 1000 times the number of its output calls so
 * far, plus the input.
 */
#define S_FUNCTION_NAME sh_rate
#define S_FUNCTION_LEVEL 2

#include "simstruc.h"

#include <stdlib.h>
#include <string.h>

#define MDL_START
#define MDL_UPDATE

static int hasFlag(SimStruct* S, const char* flag) {
  char text[128] = "";
  mxGetString(ssGetSFcnParam(S, 2), text, sizeof text);
  return strstr(text, flag) != NULL;
}

static int inputs(SimStruct* S) { return (int)mxGetScalar(ssGetSFcnParam(S, 1)); }

static void mdlInitializeSizes(SimStruct* S) {
  ssSetNumSFcnParams(S, 3);
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return;
  if (!ssSetNumInputPorts(S, inputs(S))) return;
  if (inputs(S) == 1) {
    ssSetInputPortWidth(S, 0, 1);
    ssSetInputPortDataType(S, 0, SS_DOUBLE);
    ssSetInputPortComplexSignal(S, 0, COMPLEX_NO);
    ssSetInputPortDirectFeedThrough(S, 0, 1);
  }
  if (!ssSetNumOutputPorts(S, 1)) return;
  ssSetOutputPortWidth(S, 0, 1);
  ssSetOutputPortDataType(S, 0, SS_DOUBLE);
  ssSetOutputPortComplexSignal(S, 0, COMPLEX_NO);
  ssSetNumSampleTimes(S, 1);
  ssSetNumPWork(S, 1);
}

static void mdlInitializeSampleTimes(SimStruct* S) {
  double t = *mxGetPr(ssGetSFcnParam(S, 0));
  ssSetSampleTime(S, 0, t < 0 ? INHERITED_SAMPLE_TIME : t);
  ssSetOffsetTime(S, 0, 0.0);
  ssSetModelReferenceSampleTimeDefaultInheritance(S);
}

static void mdlStart(SimStruct* S) {
  int* count = (int*)calloc(1, sizeof(int));
  ssSetPWorkValue(S, 0, count);
}

/* Publishes at task time 0 of sample time 0 when it hits; a task id beyond
 * the root's sample times counts as a hit. */
static void publishLatency(SimStruct* S, int_T tid) {
  SimStruct* root = ssGetRootSS(S);
  int hit;
  mxArray* arguments[3];
  if (tid == -2) return;
  hit = tid >= ssGetNumSampleTimes(root) ? 1 : ssIsMajorTimeStep(S) && ssIsSampleHit(S, 0, tid);
  if (!hit || ssGetTaskTime(S, 0) != 0.0) return;
  arguments[0] = mxCreateString(ssGetPath(S));
  arguments[1] = mxCreateString("latency");
  arguments[2] = mxCreateString("5");
  mexCallMATLAB(0, NULL, 3, arguments, "set_param");
  mxDestroyArray(arguments[0]);
  mxDestroyArray(arguments[1]);
  mxDestroyArray(arguments[2]);
  mexPrintf("%s published at t=%g\n", ssGetPath(S), ssGetT(S));
}

static void mdlOutputs(SimStruct* S, int_T tid) {
  int* count = (int*)ssGetPWorkValue(S, 0);
  double u = inputs(S) == 1 ? *ssGetInputPortRealSignalPtrs(S, 0)[0] : 0.0;
  SimStruct* root = ssGetRootSS(S);
  int i;
  ++*count;
  mexPrintf("%s mdlOutputs tid=%d t=%g task=%g hit=%d root=%d", ssGetPath(S), tid, ssGetT(S), ssGetTaskTime(S, 0),
            ssIsSampleHit(S, 0, tid), ssGetNumSampleTimes(root));
  for (i = 0; i < ssGetNumSampleTimes(root); ++i)
    mexPrintf(" %d@%g", ssIsSampleHit(root, i, tid), ssGetTaskTime(root, i));
  mexPrintf("\n");
  ssGetOutputPortRealSignal(S, 0)[0] = 1000.0 * *count + u;
  if (hasFlag(S, "publish")) publishLatency(S, tid);
}

static void mdlUpdate(SimStruct* S, int_T tid) {
  mexPrintf("%s mdlUpdate tid=%d t=%g task=%g\n", ssGetPath(S), tid, ssGetT(S), ssGetTaskTime(S, 0));
}

static void mdlTerminate(SimStruct* S) {
  if (ssGetPWork(S)) {
    free(ssGetPWorkValue(S, 0));
    ssSetPWorkValue(S, 0, NULL);
  }
}

#include "sfunction_template.inc"
