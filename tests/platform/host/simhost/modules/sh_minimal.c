/*
 * A test S-function with the four mandatory callbacks only: no parameters,
 * no inputs, one double output of one element that holds 10 t + 1, sample
 * time 1. Built as C, and as C++ (sh_minimal_cpp.cpp).
 */
#ifndef S_FUNCTION_NAME
#define S_FUNCTION_NAME sh_minimal
#endif
#define S_FUNCTION_LEVEL 2

#include "simstruc.h"

static void mdlInitializeSizes(SimStruct* S) {
  ssSetNumSFcnParams(S, 0);
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return;
  if (!ssSetNumInputPorts(S, 0)) return;
  if (!ssSetNumOutputPorts(S, 1)) return;
  ssSetOutputPortWidth(S, 0, 1);
  ssSetOutputPortDataType(S, 0, SS_DOUBLE);
  ssSetNumSampleTimes(S, 1);
}

static void mdlInitializeSampleTimes(SimStruct* S) {
  ssSetSampleTime(S, 0, 1.0);
  ssSetOffsetTime(S, 0, 0.0);
}

static void mdlOutputs(SimStruct* S, int_T tid) {
  (void)tid;
  *ssGetOutputPortRealSignal(S, 0) = 10.0 * ssGetT(S) + 1.0;
}

static void mdlTerminate(SimStruct* S) { (void)S; }

#include "sfunction_template.inc"
