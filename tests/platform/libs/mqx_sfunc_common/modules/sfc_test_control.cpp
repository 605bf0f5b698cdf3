/*
 * A test S-function standing in for the control block: no ports; its start
 * callback runs the pre- and post-compile commands queued on the control
 * object handed to the test modules. Models give it the highest priority
 * value, so that it starts after every other block.
 */
#define S_FUNCTION_NAME sfc_test_control
#define S_FUNCTION_LEVEL 2

#include "simstruc.h"

#include "mqx_sfunc_common/testing/module_support.h"

#define MDL_START

static void mdlInitializeSizes(SimStruct* S) {
  ssSetNumSFcnParams(S, 0);
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return;
  if (!ssSetNumInputPorts(S, 0)) return;
  if (!ssSetNumOutputPorts(S, 0)) return;
  ssSetNumSampleTimes(S, 1);
}

static void mdlInitializeSampleTimes(SimStruct* S) {
  ssSetSampleTime(S, 0, INHERITED_SAMPLE_TIME);
  ssSetOffsetTime(S, 0, 0.0);
}

static void mdlStart(SimStruct* S) {
  (void)S;
  if (CControl* control = mqx::sfunc::testing::moduleControl()) {
    control->ExecutePreCommands();
    control->ExecutePostCommands();
  }
}

static void mdlOutputs(SimStruct* S, int_T tid) {
  (void)S;
  (void)tid;
}

static void mdlTerminate(SimStruct* S) { (void)S; }

#include "sfunction_template.inc"
