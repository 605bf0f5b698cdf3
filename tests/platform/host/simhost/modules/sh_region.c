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
#include "sh_handon.h"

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
  if (!declareDynamicPorts(S, 1)) return;
  ssSetInputPortRequiredContiguous(S, 0, 1);
}

static void mdlSetInputPortDimensionInfo(SimStruct* S, int_T p, const DimsInfo_T* d) { handOnInputDims(S, p, d); }
static void mdlSetOutputPortDimensionInfo(SimStruct* S, int_T p, const DimsInfo_T* d) { handOnOutputDims(S, p, d); }
static void mdlSetInputPortDataType(SimStruct* S, int_T p, DTypeId id) { handOnInputType(S, p, id); }
static void mdlSetOutputPortDataType(SimStruct* S, int_T p, DTypeId id) { handOnOutputType(S, p, id); }
static void mdlSetInputPortComplexSignal(SimStruct* S, int_T p, CSignal_T c) { handOnInputComplexity(S, p, c); }
static void mdlSetOutputPortComplexSignal(SimStruct* S, int_T p, CSignal_T c) { handOnOutputComplexity(S, p, c); }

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
