/*
 * A test S-function standing in for the primitive-block S-function: it
 * declares the ports its parameters ask for and computes nothing.
 *
 * Parameters (3 or more; those beyond the third are there for the blocks'
 * named parameters): 0 the kind name, 1 the number of inputs, 2 the number
 * of outputs. Every port takes what propagation proposes.
 *
 * Built a second time as sfc_test_prim_cmd (SFC_QUEUE_COMMANDS): with a
 * control object handed to the test modules, it queues a validation command
 * from its sample-time callback and a set-up command from its start
 * callback, as the primitive blocks do in a model with a control block.
 */
#ifndef S_FUNCTION_NAME
#define S_FUNCTION_NAME sfc_test_prim
#endif
#define S_FUNCTION_LEVEL 2

#include "simstruc.h"

#ifdef SFC_QUEUE_COMMANDS
#include "mqx_sfunc_common/testing/module_support.h"
#define MDL_START
#endif

static int countParameter(SimStruct* S, int index) {
  const mxArray* p = ssGetSFcnParam(S, index);
  if (!p || mxIsEmpty(p) || !mxIsNumeric(p)) return 0;
  const double v = mxGetScalar(p);
  return v >= 0 && v <= 100 ? static_cast<int>(v) : 0;
}

static void mdlInitializeSizes(SimStruct* S) {
  const int given = ssGetSFcnParamsCount(S);
  ssSetNumSFcnParams(S, given < 3 ? 3 : given);
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return;
  const int inputs = countParameter(S, 1);
  const int outputs = countParameter(S, 2);
  if (!ssSetNumInputPorts(S, inputs)) return;
  for (int i = 0; i < inputs; ++i) {
    ssSetInputPortWidth(S, i, DYNAMICALLY_SIZED);
    ssSetInputPortDataType(S, i, DYNAMICALLY_TYPED);
    ssSetInputPortComplexSignal(S, i, COMPLEX_INHERITED);
    ssSetInputPortDirectFeedThrough(S, i, 1);
  }
  if (!ssSetNumOutputPorts(S, outputs)) return;
  for (int i = 0; i < outputs; ++i) {
    ssSetOutputPortWidth(S, i, DYNAMICALLY_SIZED);
    ssSetOutputPortDataType(S, i, DYNAMICALLY_TYPED);
    ssSetOutputPortComplexSignal(S, i, COMPLEX_INHERITED);
  }
  ssSetNumSampleTimes(S, 1);
}

static void mdlInitializeSampleTimes(SimStruct* S) {
  ssSetSampleTime(S, 0, INHERITED_SAMPLE_TIME);
  ssSetOffsetTime(S, 0, 0.0);
#ifdef SFC_QUEUE_COMMANDS
  if (CControl* control = mqx::sfunc::testing::moduleControl())
    control->ExecuteCommandBeforeCompile(new mqx::sfunc::testing::RecordingValidate(ssGetPath(S)));
#endif
}

#ifdef SFC_QUEUE_COMMANDS
static void mdlStart(SimStruct* S) {
  if (CControl* control = mqx::sfunc::testing::moduleControl())
    control->ExecuteCommandAfterCompile(new mqx::sfunc::testing::RecordingSetup(ssGetPath(S)));
}
#endif

static void mdlOutputs(SimStruct* S, int_T tid) {
  (void)S;
  (void)tid;
}

static void mdlTerminate(SimStruct* S) { (void)S; }

#include "sfunction_template.inc"
