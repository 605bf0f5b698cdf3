/*
 * A test S-function that logs every callback with its arguments through
 * mexPrintf, one line each: "<path> <callback>[ <arguments>]".
 *
 * Built in variants: with every optional callback (SH_LOG_ALL), with none,
 * and with exactly one (SH_LOG_<SWITCH>), each under its own module name.
 *
 * Parameters (any count; the block declares as many as it is given):
 *   0  number of inputs (default 1)
 *   1  number of outputs (default 1)
 *   2  direct feedthrough: a scalar for every input or one per input (default 1)
 *   3  sample time (default -1, inherited)
 *   4  flags, a text of words: setroot (mdlStart hangs a text on the root's
 *      user data), readroot (mdlOutputs prints it), readrange (mdlOutputs
 *      reads input port 99), readinput (mdlOutputs reads input 0 through its
 *      element pointers), contiguous (mdlOutputs uses ssGetInputPortSignal on
 *      input 0), offset (offset 0.5), twotimes (two sample times), cstates
 *      (one continuous state), instance (mdlStart prints the module-wide count
 *      of starts), fixedinput (inputs of three elements, int16, complex
 *      from the start), untunable (parameter 0 not tunable), terminateonexit
 *      (sizes ask for SS_OPTION_CALL_TERMINATE_ON_EXIT); readrange acts from t = 1 on;
 *      the index flags use parameter 5: inputat (mdlOutputs reads that input
 *      port's element pointers), outputat (mdlOutputs writes that output
 *      port), paramat (mdlOutputs reads that dialog parameter), timeat
 *      (mdlInitializeSampleTimes sets that sample time)
 *   5  the index of the index flags (default 0)
 *
 * Propagation: a proposal is accepted for its port; an input's value goes
 * on to every unknown output (an output's stays there). Default callbacks
 * make unknown ports one element, double, real.
 */
#ifndef S_FUNCTION_NAME
#define S_FUNCTION_NAME sh_log
#endif
#define S_FUNCTION_LEVEL 2

#include "simstruc.h"

#include <stdlib.h>
#include <string.h>

#if defined(SH_LOG_ALL) || defined(SH_LOG_CHECK_PARAMETERS)
#define MDL_CHECK_PARAMETERS
#endif
#if defined(SH_LOG_ALL) || defined(SH_LOG_SET_INPUT_PORT_DIMENSION_INFO)
#define MDL_SET_INPUT_PORT_DIMENSION_INFO
#endif
#if defined(SH_LOG_ALL) || defined(SH_LOG_SET_OUTPUT_PORT_DIMENSION_INFO)
#define MDL_SET_OUTPUT_PORT_DIMENSION_INFO
#endif
#if defined(SH_LOG_ALL) || defined(SH_LOG_SET_DEFAULT_PORT_DIMENSION_INFO)
#define MDL_SET_DEFAULT_PORT_DIMENSION_INFO
#endif
#if defined(SH_LOG_ALL) || defined(SH_LOG_SET_INPUT_PORT_DATA_TYPE)
#define MDL_SET_INPUT_PORT_DATA_TYPE
#endif
#if defined(SH_LOG_ALL) || defined(SH_LOG_SET_OUTPUT_PORT_DATA_TYPE)
#define MDL_SET_OUTPUT_PORT_DATA_TYPE
#endif
#if defined(SH_LOG_ALL) || defined(SH_LOG_SET_DEFAULT_PORT_DATA_TYPES)
#define MDL_SET_DEFAULT_PORT_DATA_TYPES
#endif
#if defined(SH_LOG_ALL) || defined(SH_LOG_SET_INPUT_PORT_COMPLEX_SIGNAL)
#define MDL_SET_INPUT_PORT_COMPLEX_SIGNAL
#endif
#if defined(SH_LOG_ALL) || defined(SH_LOG_SET_OUTPUT_PORT_COMPLEX_SIGNAL)
#define MDL_SET_OUTPUT_PORT_COMPLEX_SIGNAL
#endif
#if defined(SH_LOG_ALL) || defined(SH_LOG_SET_DEFAULT_PORT_COMPLEX_SIGNALS)
#define MDL_SET_DEFAULT_PORT_COMPLEX_SIGNALS
#endif
#if defined(SH_LOG_ALL) || defined(SH_LOG_START)
#define MDL_START
#endif
#if defined(SH_LOG_ALL) || defined(SH_LOG_UPDATE)
#define MDL_UPDATE
#endif
#if defined(SH_LOG_ALL) || defined(SH_LOG_PORT_ACCESS_FAULT)
#define MDL_PORT_ACCESS_FAULT
#endif

#ifdef MDL_START
static int starts = 0; /* module-wide: shared by every block of the module */
static char rootText[256];
#endif

static double param(SimStruct* S, int index, double fallback) {
  const mxArray* p;
  if (index >= ssGetSFcnParamsCount(S)) return fallback;
  p = ssGetSFcnParam(S, index);
  if (mxIsEmpty(p) || !mxIsDouble(p)) return fallback;
  return mxGetScalar(p);
}

static int hasFlag(SimStruct* S, const char* flag) {
  char text[256];
  if (ssGetSFcnParamsCount(S) < 5) return 0;
  if (mxGetString(ssGetSFcnParam(S, 4), text, sizeof text) != 0) return 0;
  return strstr(text, flag) != NULL;
}

static void say(SimStruct* S, const char* what) { mexPrintf("%s %s\n", ssGetPath(S), what); }

#if defined(MDL_SET_INPUT_PORT_DIMENSION_INFO) || defined(MDL_SET_OUTPUT_PORT_DIMENSION_INFO)
static void printDims(const DimsInfo_T* d) {
  int i;
  mexPrintf("[");
  for (i = 0; i < d->numDims; ++i) mexPrintf(i ? " %d" : "%d", d->dims[i]);
  mexPrintf("]");
}
#endif

static void mdlInitializeSizes(SimStruct* S) {
  int nin, nout, i;
  const mxArray* feed;
  say(S, "mdlInitializeSizes");
  ssSetNumSFcnParams(S, ssGetSFcnParamsCount(S));
  nin = (int)param(S, 0, 1);
  nout = (int)param(S, 1, 1);
  if (!ssSetNumInputPorts(S, nin)) return;
  if (!ssSetNumOutputPorts(S, nout)) return;
  feed = ssGetSFcnParamsCount(S) > 2 ? ssGetSFcnParam(S, 2) : NULL;
  for (i = 0; i < nin; ++i) {
    int ft = 1;
    if (feed && !mxIsEmpty(feed)) {
      size_t n = mxGetNumberOfElements(feed);
      ft = mxGetPr(feed)[n == 1 ? 0 : (size_t)i < n ? (size_t)i : n - 1] != 0;
    }
    int fixed = hasFlag(S, "fixedinput");
    ssSetInputPortWidth(S, i, fixed ? 3 : DYNAMICALLY_SIZED);
    ssSetInputPortDataType(S, i, fixed ? SS_INT16 : DYNAMICALLY_TYPED);
    ssSetInputPortComplexSignal(S, i, fixed ? COMPLEX_YES : COMPLEX_INHERITED);
    ssSetInputPortDirectFeedThrough(S, i, ft);
  }
  for (i = 0; i < nout; ++i) {
    ssSetOutputPortWidth(S, i, DYNAMICALLY_SIZED);
    ssSetOutputPortDataType(S, i, DYNAMICALLY_TYPED);
    ssSetOutputPortComplexSignal(S, i, COMPLEX_INHERITED);
  }
  ssSetNumSampleTimes(S, hasFlag(S, "twotimes") ? 2 : 1);
  if (hasFlag(S, "cstates")) ssSetNumContStates(S, 1);
  ssSetNumPWork(S, 1);
  if (hasFlag(S, "untunable")) ssSetSFcnParamTunable(S, 0, 0);
  if (hasFlag(S, "terminateonexit")) ssSetOptions(S, SS_OPTION_CALL_TERMINATE_ON_EXIT);
}

#ifdef MDL_CHECK_PARAMETERS
static void mdlCheckParameters(SimStruct* S) { say(S, "mdlCheckParameters"); }
#endif

#ifdef MDL_SET_INPUT_PORT_DIMENSION_INFO
static void mdlSetInputPortDimensionInfo(SimStruct* S, int_T port, const DimsInfo_T* d) {
  int i;
  mexPrintf("%s mdlSetInputPortDimensionInfo %d ", ssGetPath(S), port);
  printDims(d);
  mexPrintf("\n");
  ssSetInputPortDimensionInfo(S, port, d);
  for (i = 0; i < ssGetNumOutputPorts(S); ++i)
    if (ssGetOutputPortWidth(S, i) == DYNAMICALLY_SIZED) ssSetOutputPortDimensionInfo(S, i, d);
}
#endif

#ifdef MDL_SET_OUTPUT_PORT_DIMENSION_INFO
static void mdlSetOutputPortDimensionInfo(SimStruct* S, int_T port, const DimsInfo_T* d) {
  mexPrintf("%s mdlSetOutputPortDimensionInfo %d ", ssGetPath(S), port);
  printDims(d);
  mexPrintf("\n");
  ssSetOutputPortDimensionInfo(S, port, d);
}
#endif

#ifdef MDL_SET_DEFAULT_PORT_DIMENSION_INFO
static void mdlSetDefaultPortDimensionInfo(SimStruct* S) {
  int i;
  say(S, "mdlSetDefaultPortDimensionInfo");
  for (i = 0; i < ssGetNumInputPorts(S); ++i)
    if (ssGetInputPortWidth(S, i) == DYNAMICALLY_SIZED) ssSetInputPortWidth(S, i, 1);
  for (i = 0; i < ssGetNumOutputPorts(S); ++i)
    if (ssGetOutputPortWidth(S, i) == DYNAMICALLY_SIZED) ssSetOutputPortWidth(S, i, 1);
}
#endif

static void mdlInitializeSampleTimes(SimStruct* S) {
  say(S, "mdlInitializeSampleTimes");
  ssSetSampleTime(S, hasFlag(S, "timeat") ? (int_T)param(S, 5, 0) : 0, param(S, 3, INHERITED_SAMPLE_TIME));
  ssSetOffsetTime(S, 0, hasFlag(S, "offset") ? 0.5 : 0.0);
  if (hasFlag(S, "twotimes")) {
    ssSetSampleTime(S, 1, 2.0);
    ssSetOffsetTime(S, 1, 0.0);
  }
}

#ifdef MDL_SET_INPUT_PORT_DATA_TYPE
static void mdlSetInputPortDataType(SimStruct* S, int_T port, DTypeId id) {
  int i;
  mexPrintf("%s mdlSetInputPortDataType %d %d\n", ssGetPath(S), port, id);
  ssSetInputPortDataType(S, port, id);
  for (i = 0; i < ssGetNumOutputPorts(S); ++i)
    if (ssGetOutputPortDataType(S, i) == DYNAMICALLY_TYPED) ssSetOutputPortDataType(S, i, id);
}
#endif

#ifdef MDL_SET_OUTPUT_PORT_DATA_TYPE
static void mdlSetOutputPortDataType(SimStruct* S, int_T port, DTypeId id) {
  mexPrintf("%s mdlSetOutputPortDataType %d %d\n", ssGetPath(S), port, id);
  ssSetOutputPortDataType(S, port, id);
}
#endif

#ifdef MDL_SET_DEFAULT_PORT_DATA_TYPES
static void mdlSetDefaultPortDataTypes(SimStruct* S) {
  int i;
  say(S, "mdlSetDefaultPortDataTypes");
  for (i = 0; i < ssGetNumInputPorts(S); ++i)
    if (ssGetInputPortDataType(S, i) == DYNAMICALLY_TYPED) ssSetInputPortDataType(S, i, SS_DOUBLE);
  for (i = 0; i < ssGetNumOutputPorts(S); ++i)
    if (ssGetOutputPortDataType(S, i) == DYNAMICALLY_TYPED) ssSetOutputPortDataType(S, i, SS_DOUBLE);
}
#endif

#ifdef MDL_SET_INPUT_PORT_COMPLEX_SIGNAL
static void mdlSetInputPortComplexSignal(SimStruct* S, int_T port, CSignal_T c) {
  int i;
  mexPrintf("%s mdlSetInputPortComplexSignal %d %d\n", ssGetPath(S), port, (int)c);
  ssSetInputPortComplexSignal(S, port, c);
  for (i = 0; i < ssGetNumOutputPorts(S); ++i)
    if (ssGetOutputPortComplexSignal(S, i) == COMPLEX_INHERITED) ssSetOutputPortComplexSignal(S, i, c);
}
#endif

#ifdef MDL_SET_OUTPUT_PORT_COMPLEX_SIGNAL
static void mdlSetOutputPortComplexSignal(SimStruct* S, int_T port, CSignal_T c) {
  mexPrintf("%s mdlSetOutputPortComplexSignal %d %d\n", ssGetPath(S), port, (int)c);
  ssSetOutputPortComplexSignal(S, port, c);
}
#endif

#ifdef MDL_SET_DEFAULT_PORT_COMPLEX_SIGNALS
static void mdlSetDefaultPortComplexSignals(SimStruct* S) {
  int i;
  say(S, "mdlSetDefaultPortComplexSignals");
  for (i = 0; i < ssGetNumInputPorts(S); ++i)
    if (ssGetInputPortComplexSignal(S, i) == COMPLEX_INHERITED) ssSetInputPortComplexSignal(S, i, COMPLEX_NO);
  for (i = 0; i < ssGetNumOutputPorts(S); ++i)
    if (ssGetOutputPortComplexSignal(S, i) == COMPLEX_INHERITED) ssSetOutputPortComplexSignal(S, i, COMPLEX_NO);
}
#endif

#ifdef MDL_START
static void mdlStart(SimStruct* S) {
  int* count;
  ++starts;
  if (hasFlag(S, "instance"))
    mexPrintf("%s mdlStart instance %d\n", ssGetPath(S), starts);
  else
    say(S, "mdlStart");
  count = (int*)malloc(sizeof(int));
  *count = 0;
  ssSetPWorkValue(S, 0, count);
  if (hasFlag(S, "setroot")) {
    strcpy(rootText, "root data of ");
    strncat(rootText, ssGetPath(S), sizeof rootText - strlen(rootText) - 1);
    ssSetUserData(ssGetRootSS(S), rootText);
  }
}
#endif

static void mdlOutputs(SimStruct* S, int_T tid) {
  int* count = (int*)ssGetPWorkValue(S, 0);
  if (count) ++*count;
  mexPrintf("%s mdlOutputs %d t=%g task=%g major=%d hit=%d count=%d\n", ssGetPath(S), tid, ssGetT(S),
            ssGetTaskTime(S, 0), ssIsMajorTimeStep(S), ssIsSampleHit(S, 0, tid), count ? *count : -1);
  if (hasFlag(S, "readroot")) {
    const char* text = (const char*)ssGetUserData(ssGetRootSS(S));
    mexPrintf("%s root %s\n", ssGetPath(S), text ? text : "(none)");
  }
  if (hasFlag(S, "readrange") && ssGetT(S) >= 1) (void)ssGetInputPortRealSignalPtrs(S, 99);
  if (hasFlag(S, "readinput")) (void)ssGetInputPortRealSignalPtrs(S, 0);
  if (hasFlag(S, "contiguous")) (void)ssGetInputPortSignal(S, 0);
  if (hasFlag(S, "inputat")) (void)ssGetInputPortRealSignalPtrs(S, (int_T)param(S, 5, 0));
  if (hasFlag(S, "outputat")) {
    real_T* out = ssGetOutputPortRealSignal(S, (int_T)param(S, 5, 0));
    if (out) out[0] = 7.0;
  }
  if (hasFlag(S, "paramat")) (void)ssGetSFcnParam(S, (int_T)param(S, 5, 0));
}

#ifdef MDL_UPDATE
static void mdlUpdate(SimStruct* S, int_T tid) { mexPrintf("%s mdlUpdate %d\n", ssGetPath(S), tid); }
#endif

static void mdlTerminate(SimStruct* S) {
  int* count = ssGetNumPWork(S) > 0 && ssGetPWork(S) ? (int*)ssGetPWorkValue(S, 0) : NULL;
  if (count) {
    mexPrintf("%s mdlTerminate count=%d\n", ssGetPath(S), *count);
    free(count);
    ssSetPWorkValue(S, 0, NULL);
  } else {
    say(S, "mdlTerminate");
  }
}

#ifdef MDL_PORT_ACCESS_FAULT
static void mdlPortAccessFault(SimStruct* S, const char* message) {
  mexPrintf("%s mdlPortAccessFault %s\n", ssGetPath(S), message);
}
#endif

#include "sfunction_template.inc"
