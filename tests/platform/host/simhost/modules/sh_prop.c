/*
 * A test S-function with propagation rules of its own, each setting a port
 * only while it is unknown:
 *   data types: the output is the fixed-point type one bit wider than input
 *     0 (same signedness and fraction length; a floating-point input gives
 *     its own type), once input 0 is known;
 *   complexity: the output is complex when an input is complex, real once
 *     every input is known real;
 *   dimensions: the output's width is the sum of the input widths, once
 *     every input is known.
 * Output proposals set the output alone. Parameter 0: the number of inputs.
 */
#define S_FUNCTION_NAME sh_prop
#define S_FUNCTION_LEVEL 2

#include "fixedpoint.h"
#include "simstruc.h"
#include "sh_handon.h"

#define MDL_SET_INPUT_PORT_DIMENSION_INFO
#define MDL_SET_OUTPUT_PORT_DIMENSION_INFO
#define MDL_SET_DEFAULT_PORT_DIMENSION_INFO
#define MDL_SET_INPUT_PORT_DATA_TYPE
#define MDL_SET_OUTPUT_PORT_DATA_TYPE
#define MDL_SET_DEFAULT_PORT_DATA_TYPES
#define MDL_SET_INPUT_PORT_COMPLEX_SIGNAL
#define MDL_SET_OUTPUT_PORT_COMPLEX_SIGNAL
#define MDL_SET_DEFAULT_PORT_COMPLEX_SIGNALS

static void mdlInitializeSizes(SimStruct* S) {
  ssSetNumSFcnParams(S, 1);
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return;
  declareDynamicPorts(S, (int)mxGetScalar(ssGetSFcnParam(S, 0)));
}

static void deriveWidth(SimStruct* S) {
  int i, sum = 0;
  if (ssGetOutputPortWidth(S, 0) != DYNAMICALLY_SIZED) return;
  for (i = 0; i < ssGetNumInputPorts(S); ++i) {
    if (ssGetInputPortWidth(S, i) == DYNAMICALLY_SIZED) return;
    sum += ssGetInputPortWidth(S, i);
  }
  ssSetOutputPortWidth(S, 0, sum);
}

static void mdlSetInputPortDimensionInfo(SimStruct* S, int_T port, const DimsInfo_T* d) {
  if (ssGetInputPortWidth(S, port) == DYNAMICALLY_SIZED) ssSetInputPortDimensionInfo(S, port, d);
  deriveWidth(S);
}

static void mdlSetOutputPortDimensionInfo(SimStruct* S, int_T port, const DimsInfo_T* d) {
  if (ssGetOutputPortWidth(S, port) == DYNAMICALLY_SIZED) ssSetOutputPortDimensionInfo(S, port, d);
}

static void mdlSetDefaultPortDimensionInfo(SimStruct* S) {
  int i;
  for (i = 0; i < ssGetNumInputPorts(S); ++i)
    if (ssGetInputPortWidth(S, i) == DYNAMICALLY_SIZED) ssSetInputPortWidth(S, i, 1);
  deriveWidth(S);
}

static void mdlInitializeSampleTimes(SimStruct* S) {
  ssSetSampleTime(S, 0, INHERITED_SAMPLE_TIME);
  ssSetOffsetTime(S, 0, 0.0);
}

static void deriveType(SimStruct* S) {
  DTypeId in = ssGetInputPortDataType(S, 0);
  if (ssGetOutputPortDataType(S, 0) != DYNAMICALLY_TYPED || in == DYNAMICALLY_TYPED) return;
  if (ssGetDataTypeIsFloatingPoint(S, in)) {
    ssSetOutputPortDataType(S, 0, in);
    return;
  }
  ssSetOutputPortDataType(S, 0,
                          ssRegisterDataTypeFxpBinaryPoint(S, ssGetDataTypeFxpIsSigned(S, in),
                                                           ssGetDataTypeFxpWordLength(S, in) + 1,
                                                           ssGetDataTypeFractionLength(S, in), 0));
}

static void mdlSetInputPortDataType(SimStruct* S, int_T port, DTypeId id) {
  if (ssGetInputPortDataType(S, port) == DYNAMICALLY_TYPED) ssSetInputPortDataType(S, port, id);
  deriveType(S);
}

static void mdlSetOutputPortDataType(SimStruct* S, int_T port, DTypeId id) {
  if (ssGetOutputPortDataType(S, port) == DYNAMICALLY_TYPED) ssSetOutputPortDataType(S, port, id);
}

static void mdlSetDefaultPortDataTypes(SimStruct* S) {
  int i;
  for (i = 0; i < ssGetNumInputPorts(S); ++i)
    if (ssGetInputPortDataType(S, i) == DYNAMICALLY_TYPED) ssSetInputPortDataType(S, i, SS_DOUBLE);
  deriveType(S);
}

static void deriveComplexity(SimStruct* S) {
  int i, allKnown = 1;
  if (ssGetOutputPortComplexSignal(S, 0) != COMPLEX_INHERITED) return;
  for (i = 0; i < ssGetNumInputPorts(S); ++i) {
    CSignal_T c = ssGetInputPortComplexSignal(S, i);
    if (c == COMPLEX_YES) {
      ssSetOutputPortComplexSignal(S, 0, COMPLEX_YES);
      return;
    }
    if (c == COMPLEX_INHERITED) allKnown = 0;
  }
  if (allKnown) ssSetOutputPortComplexSignal(S, 0, COMPLEX_NO);
}

static void mdlSetInputPortComplexSignal(SimStruct* S, int_T port, CSignal_T c) {
  if (ssGetInputPortComplexSignal(S, port) == COMPLEX_INHERITED) ssSetInputPortComplexSignal(S, port, c);
  deriveComplexity(S);
}

static void mdlSetOutputPortComplexSignal(SimStruct* S, int_T port, CSignal_T c) {
  if (ssGetOutputPortComplexSignal(S, port) == COMPLEX_INHERITED) ssSetOutputPortComplexSignal(S, port, c);
}

static void mdlSetDefaultPortComplexSignals(SimStruct* S) {
  int i;
  for (i = 0; i < ssGetNumInputPorts(S); ++i)
    if (ssGetInputPortComplexSignal(S, i) == COMPLEX_INHERITED) ssSetInputPortComplexSignal(S, i, COMPLEX_NO);
  deriveComplexity(S);
}

static void mdlOutputs(SimStruct* S, int_T tid) {
  (void)S;
  (void)tid;
}

static void mdlTerminate(SimStruct* S) { (void)S; }

#include "sfunction_template.inc"
