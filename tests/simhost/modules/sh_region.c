/*
 * A test S-function that moves multi-word values through 32-bit regions:
 * each element (real and imaginary parts alike) of its fixed-point input is
 * read region by region with ssFxpGetU32BitRegion and written to its output
 * with ssFxpSetU32BitRegion. The output takes the input's type, width and
 * complexity (and the other way round).
 *
 * Parameters (2): 0 the number of regions moved per element (4 moves
 * regions beyond a container of up to 96 bits as well); 1 whether the block
 * declares region compliance.
 */
#define S_FUNCTION_NAME sh_region
#define S_FUNCTION_LEVEL 2

#include "fixedpoint.h"
#include "simstruc.h"

#define MDL_SET_INPUT_PORT_DIMENSION_INFO
#define MDL_SET_OUTPUT_PORT_DIMENSION_INFO
#define MDL_SET_INPUT_PORT_DATA_TYPE
#define MDL_SET_OUTPUT_PORT_DATA_TYPE
#define MDL_SET_INPUT_PORT_COMPLEX_SIGNAL
#define MDL_SET_OUTPUT_PORT_COMPLEX_SIGNAL

static void mdlInitializeSizes(SimStruct* S) {
  ssSetNumSFcnParams(S, 2);
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return;
  if (mxGetScalar(ssGetSFcnParam(S, 1)) != 0) ssFxpSetU32BitRegionCompliant(S, 1);
  if (!ssSetNumInputPorts(S, 1)) return;
  ssSetInputPortWidth(S, 0, DYNAMICALLY_SIZED);
  ssSetInputPortDataType(S, 0, DYNAMICALLY_TYPED);
  ssSetInputPortComplexSignal(S, 0, COMPLEX_INHERITED);
  ssSetInputPortDirectFeedThrough(S, 0, 1);
  ssSetInputPortRequiredContiguous(S, 0, 1);
  if (!ssSetNumOutputPorts(S, 1)) return;
  ssSetOutputPortWidth(S, 0, DYNAMICALLY_SIZED);
  ssSetOutputPortDataType(S, 0, DYNAMICALLY_TYPED);
  ssSetOutputPortComplexSignal(S, 0, COMPLEX_INHERITED);
  ssSetNumSampleTimes(S, 1);
}

static void mdlSetInputPortDimensionInfo(SimStruct* S, int_T port, const DimsInfo_T* d) {
  ssSetInputPortDimensionInfo(S, port, d);
  if (ssGetOutputPortWidth(S, 0) == DYNAMICALLY_SIZED) ssSetOutputPortDimensionInfo(S, 0, d);
}
static void mdlSetOutputPortDimensionInfo(SimStruct* S, int_T port, const DimsInfo_T* d) {
  ssSetOutputPortDimensionInfo(S, port, d);
  if (ssGetInputPortWidth(S, 0) == DYNAMICALLY_SIZED) ssSetInputPortDimensionInfo(S, 0, d);
}
static void mdlSetInputPortDataType(SimStruct* S, int_T port, DTypeId id) {
  ssSetInputPortDataType(S, port, id);
  if (ssGetOutputPortDataType(S, 0) == DYNAMICALLY_TYPED) ssSetOutputPortDataType(S, 0, id);
}
static void mdlSetOutputPortDataType(SimStruct* S, int_T port, DTypeId id) {
  ssSetOutputPortDataType(S, port, id);
  if (ssGetInputPortDataType(S, 0) == DYNAMICALLY_TYPED) ssSetInputPortDataType(S, 0, id);
}
static void mdlSetInputPortComplexSignal(SimStruct* S, int_T port, CSignal_T c) {
  ssSetInputPortComplexSignal(S, port, c);
  if (ssGetOutputPortComplexSignal(S, 0) == COMPLEX_INHERITED) ssSetOutputPortComplexSignal(S, 0, c);
}
static void mdlSetOutputPortComplexSignal(SimStruct* S, int_T port, CSignal_T c) {
  ssSetOutputPortComplexSignal(S, port, c);
  if (ssGetInputPortComplexSignal(S, 0) == COMPLEX_INHERITED) ssSetInputPortComplexSignal(S, 0, c);
}

static void mdlInitializeSampleTimes(SimStruct* S) {
  ssSetSampleTime(S, 0, INHERITED_SAMPLE_TIME);
  ssSetOffsetTime(S, 0, 0.0);
}

static void mdlOutputs(SimStruct* S, int_T tid) {
  DTypeId id = ssGetInputPortDataType(S, 0);
  int size = ssGetDataTypeStorageContainerSize(S, id);
  int parts = ssGetInputPortWidth(S, 0) * (ssGetInputPortComplexSignal(S, 0) == COMPLEX_YES ? 2 : 1);
  unsigned regions = (unsigned)mxGetScalar(ssGetSFcnParam(S, 0));
  const char* u = (const char*)ssGetInputPortSignal(S, 0);
  char* y = (char*)ssGetOutputPortSignal(S, 0);
  int e;
  unsigned r;
  (void)tid;
  for (e = 0; e < parts; ++e)
    for (r = 0; r < regions; ++r)
      ssFxpSetU32BitRegion(S, y + e * size, id, ssFxpGetU32BitRegion(S, u + e * size, id, r), r);
}

static void mdlTerminate(SimStruct* S) { (void)S; }

#include "sfunction_template.inc"
