/*
 * A test S-function standing in for the control block while the tree
 * creation is tested: no ports, no parameters, one pointer-work slot (where
 * the control block keeps its control object). It computes nothing.
 */
#define S_FUNCTION_NAME mctl_test_control
#define S_FUNCTION_LEVEL 2

#include "simstruc.h"

static void mdlInitializeSizes(SimStruct* S) {
  ssSetNumSFcnParams(S, 0);
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return;
  if (!ssSetNumInputPorts(S, 0)) return;
  if (!ssSetNumOutputPorts(S, 0)) return;
  ssSetNumSampleTimes(S, 1);
  ssSetNumPWork(S, 1);
}

static void mdlInitializeSampleTimes(SimStruct* S) {
  ssSetSampleTime(S, 0, INHERITED_SAMPLE_TIME);
  ssSetOffsetTime(S, 0, 0.0);
}

static void mdlOutputs(SimStruct* S, int_T tid) {
  (void)S;
  (void)tid;
}

static void mdlTerminate(SimStruct* S) { (void)S; }

#include "sfunction_template.inc"
