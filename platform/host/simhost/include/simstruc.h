/*
 * The S-function interface of the simulation host (platform/host/simhost).
 *
 * An S-function module's source defines S_FUNCTION_NAME and
 * S_FUNCTION_LEVEL 2, includes this header, defines its static callbacks
 * (with the MDL_... switches before the optional ones) and ends with
 * #include "sfunction_template.inc".
 *
 * Usable from C and C++. SimStruct is opaque: every ss... and dta... name
 * below is a real function with C linkage, never a macro, exported by the
 * host library of the process that loads the module.
 *
 * Ports are counted from 0. A port index outside the declared ports, reading
 * an input without direct feedthrough inside mdlOutputs and the contiguous
 * accessor on an input not declared contiguous are programming errors of the
 * module: the host hands the module's mdlPortAccessFault the message (when
 * the module defines MDL_PORT_ACCESS_FAULT), else sets the error status to
 * it, answers a neutral value (0, -1, or a pointer to zeros) and stops the
 * run after the callback.
 */
#ifndef OSTREL_SIMHOST_SIMSTRUC_H
#define OSTREL_SIMHOST_SIMSTRUC_H

#include "matrix.h"
#include "mex.h"

#ifndef MATLAB_MEX_FILE
#define MATLAB_MEX_FILE 1
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Standard types. */
typedef int int_T;
typedef unsigned int uint_T;
typedef double real_T;
typedef float real32_T;
typedef double real64_T;
typedef unsigned char boolean_T;
typedef char char_T;
typedef unsigned char uchar_T;
typedef signed char int8_T;
typedef unsigned char uint8_T;
typedef short int16_T;
typedef unsigned short uint16_T;
typedef int int32_T;
typedef unsigned int uint32_T;
typedef double time_T;
typedef int_T DTypeId;

typedef const void* const* InputPtrsType;
typedef const real_T* const* InputRealPtrsType;

typedef struct SimStruct_tag SimStruct;

/* Dimensions of a port: width (number of elements), number of dimensions
 * and their sizes; -1 (DYNAMICALLY_SIZED, DYNAMIC_DIMENSION) while unknown. */
typedef struct DimsInfo_tag {
  int_T width;
  int_T numDims;
  int_T* dims;
  struct DimsInfo_tag* nextSigDims;
} DimsInfo_T;
#define DECL_AND_INIT_DIMSINFO(variableName) DimsInfo_T variableName = {-1, -1, NULL, NULL}

typedef enum { COMPLEX_INHERITED = -1, COMPLEX_NO = 0, COMPLEX_YES = 1 } CSignal_T;

/* Built-in data type ids. */
typedef enum {
  SS_DOUBLE = 0,
  SS_SINGLE = 1,
  SS_INT8 = 2,
  SS_UINT8 = 3,
  SS_INT16 = 4,
  SS_UINT16 = 5,
  SS_INT32 = 6,
  SS_UINT32 = 7,
  SS_BOOLEAN = 8
} BuiltInDTypeId;

#define INVALID_DTYPE_ID (-10)
#define DYNAMICALLY_TYPED (-1)
#define DYNAMICALLY_SIZED (-1)
#define DYNAMIC_DIMENSION (-1)
#define INHERITED_SAMPLE_TIME ((real_T)-1.0)
#define CONTINUOUS_SAMPLE_TIME ((real_T)0.0)
#define FIXED_IN_MINOR_STEP_OFFSET ((real_T)1.0)

#define SS_SIMMODE_NORMAL 0
#define SS_SIMMODE_SIZES_CALL_ONLY 1

/* Data-type access record and the conversion function a custom type may
 * register: (access, block path, destination id, source id, element count,
 * source, options, destination), answering 1 on success and 0 on failure. */
typedef struct slDataTypeAccess_tag slDataTypeAccess;
typedef int_T (*ConvertBetweenFcn)(slDataTypeAccess* dataTypeAccess, const char_T* blockPath, DTypeId destinationId,
                                   DTypeId sourceId, int_T numElements, const void* source, const void* options,
                                   void* destination);

/* Parameters and sizes. */
void ssSetNumSFcnParams(SimStruct* S, int_T count);
int_T ssGetNumSFcnParams(SimStruct* S);
int_T ssGetSFcnParamsCount(SimStruct* S);
const mxArray* ssGetSFcnParam(SimStruct* S, int_T index);
void ssSetSFcnParamTunable(SimStruct* S, int_T index, int_T tunable);
void ssSetNumContStates(SimStruct* S, int_T count);
void ssSetNumDiscStates(SimStruct* S, int_T count);
void ssSetNumSampleTimes(SimStruct* S, int_T count);
void ssSetNumRWork(SimStruct* S, int_T count);
void ssSetNumIWork(SimStruct* S, int_T count);
void ssSetNumPWork(SimStruct* S, int_T count);
int_T ssGetNumPWork(SimStruct* S);
void ssSetNumModes(SimStruct* S, int_T count);
void ssSetNumNonsampledZCs(SimStruct* S, int_T count);
/* Options of a block, set in mdlInitializeSizes. With
 * SS_OPTION_CALL_TERMINATE_ON_EXIT, a compile that fails after the block's
 * size initialisation ran still calls its mdlTerminate, so that what the
 * block made there is freed; without it, only started blocks terminate. */
#define SS_OPTION_CALL_TERMINATE_ON_EXIT 0x00200000u
void ssSetOptions(SimStruct* S, uint_T options);
uint_T ssGetOptions(SimStruct* S);

/* Port counts: false (0) for a negative count or one above the host's
 * limit of 1,000 ports. */
int_T ssSetNumInputPorts(SimStruct* S, int_T count);
int_T ssSetNumOutputPorts(SimStruct* S, int_T count);
int_T ssGetNumInputPorts(SimStruct* S);
int_T ssGetNumOutputPorts(SimStruct* S);

/* Port dimensions. */
int_T ssSetInputPortWidth(SimStruct* S, int_T port, int_T width);
int_T ssSetOutputPortWidth(SimStruct* S, int_T port, int_T width);
int_T ssGetInputPortWidth(SimStruct* S, int_T port);
int_T ssGetOutputPortWidth(SimStruct* S, int_T port);
int_T ssSetInputPortVectorDimension(SimStruct* S, int_T port, int_T width);
int_T ssSetOutputPortVectorDimension(SimStruct* S, int_T port, int_T width);
int_T ssSetInputPortDimensionInfo(SimStruct* S, int_T port, const DimsInfo_T* dimsInfo);
int_T ssSetOutputPortDimensionInfo(SimStruct* S, int_T port, const DimsInfo_T* dimsInfo);
int_T ssGetInputPortNumDimensions(SimStruct* S, int_T port);
int_T* ssGetInputPortDimensions(SimStruct* S, int_T port);
int_T ssGetOutputPortNumDimensions(SimStruct* S, int_T port);
int_T* ssGetOutputPortDimensions(SimStruct* S, int_T port);

/* Port data types and complexity. */
void ssSetInputPortDataType(SimStruct* S, int_T port, DTypeId id);
void ssSetOutputPortDataType(SimStruct* S, int_T port, DTypeId id);
DTypeId ssGetInputPortDataType(SimStruct* S, int_T port);
DTypeId ssGetOutputPortDataType(SimStruct* S, int_T port);
void ssSetInputPortComplexSignal(SimStruct* S, int_T port, CSignal_T complexity);
void ssSetOutputPortComplexSignal(SimStruct* S, int_T port, CSignal_T complexity);
CSignal_T ssGetInputPortComplexSignal(SimStruct* S, int_T port);
CSignal_T ssGetOutputPortComplexSignal(SimStruct* S, int_T port);

/* Port flags and connections. */
void ssSetInputPortDirectFeedThrough(SimStruct* S, int_T port, int_T directFeedthrough);
int_T ssGetInputPortDirectFeedThrough(SimStruct* S, int_T port);
void ssSetInputPortRequiredContiguous(SimStruct* S, int_T port, int_T contiguous);
int_T ssGetInputPortRequiredContiguous(SimStruct* S, int_T port);
int_T ssGetInputPortConnected(SimStruct* S, int_T port);
int_T ssGetOutputPortConnected(SimStruct* S, int_T port);

/* Raw words kept for the module and readable by tests; no effect on the
 * host. */
void ssSetInputPortAttributeBits(SimStruct* S, int_T port, uint_T bits);
uint_T ssGetInputPortAttributeBits(SimStruct* S, int_T port);
void ssSetBlockFlags(SimStruct* S, uint_T flags);
uint_T ssGetBlockFlags(SimStruct* S);

/* Signals. A complex port interleaves real and imaginary parts per element;
 * each part occupies the container size of the port's data type. */
const void* ssGetInputPortSignal(SimStruct* S, int_T port);
InputPtrsType ssGetInputPortSignalPtrs(SimStruct* S, int_T port);
InputRealPtrsType ssGetInputPortRealSignalPtrs(SimStruct* S, int_T port);
void* ssGetOutputPortSignal(SimStruct* S, int_T port);
real_T* ssGetOutputPortRealSignal(SimStruct* S, int_T port);

/* Sample times and time. */
void ssSetSampleTime(SimStruct* S, int_T index, time_T period);
void ssSetOffsetTime(SimStruct* S, int_T index, time_T offset);
time_T ssGetSampleTime(SimStruct* S, int_T index);
time_T ssGetOffsetTime(SimStruct* S, int_T index);
void ssSetModelReferenceSampleTimeDefaultInheritance(SimStruct* S);
int_T ssGetNumSampleTimes(SimStruct* S);
int_T ssIsSampleHit(SimStruct* S, int_T index, int_T tid);
int_T ssIsMajorTimeStep(SimStruct* S);
time_T ssGetTaskTime(SimStruct* S, int_T index);
time_T ssGetT(SimStruct* S);

/* Work slots, root, error status, names. The error status is one per
 * model: the host keeps the pointer and reads the text after the callback
 * returns, so it must outlive the callback (a static or module-wide
 * buffer). */
void** ssGetPWork(SimStruct* S);
void* ssGetPWorkValue(SimStruct* S, int_T index);
void ssSetPWorkValue(SimStruct* S, int_T index, void* value);
SimStruct* ssGetRootSS(SimStruct* S);
void* ssGetUserData(SimStruct* S);
void ssSetUserData(SimStruct* S, void* data);
const char_T* ssGetErrorStatus(SimStruct* S);
void ssSetErrorStatus(SimStruct* S, const char_T* message);
const char_T* ssGetModelName(SimStruct* S);
const char_T* ssGetPath(SimStruct* S);
int_T ssGetSimMode(SimStruct* S);

/* Data types. */
DTypeId ssRegisterDataType(SimStruct* S, const char_T* name);
int_T ssSetDataTypeSize(SimStruct* S, DTypeId id, int_T size);
int_T ssGetDataTypeSize(SimStruct* S, DTypeId id);
int_T ssSetDataTypeZero(SimStruct* S, DTypeId id, void* zero);
const void* ssGetDataTypeZero(SimStruct* S, DTypeId id);
const char_T* ssGetDataTypeName(SimStruct* S, DTypeId id);
DTypeId ssGetDataTypeId(SimStruct* S, const char_T* name);
slDataTypeAccess* ssGetDataTypeAccess(SimStruct* S);
int_T dtaSetConvertBetweenFcn(slDataTypeAccess* dataTypeAccess, const char_T* blockPath, DTypeId id,
                              ConvertBetweenFcn function);
int_T dtaSetErrorString(slDataTypeAccess* dataTypeAccess, const char_T* text);

/* The callback table a module's template builds; the host reads it through
 * the module's one export, simhost_sfunction. */
#define SIMHOST_SFUNCTION_ABI 1
typedef struct SimhostSFunction_tag {
  int_T abi;
  const char_T* name;
  void (*initializeSizes)(SimStruct* S);
  void (*initializeSampleTimes)(SimStruct* S);
  void (*outputs)(SimStruct* S, int_T tid);
  void (*terminate)(SimStruct* S);
  void (*checkParameters)(SimStruct* S);
  void (*setInputPortDimensionInfo)(SimStruct* S, int_T port, const DimsInfo_T* dimsInfo);
  void (*setOutputPortDimensionInfo)(SimStruct* S, int_T port, const DimsInfo_T* dimsInfo);
  void (*setDefaultPortDimensionInfo)(SimStruct* S);
  void (*setInputPortDataType)(SimStruct* S, int_T port, DTypeId id);
  void (*setOutputPortDataType)(SimStruct* S, int_T port, DTypeId id);
  void (*setDefaultPortDataTypes)(SimStruct* S);
  void (*setInputPortComplexSignal)(SimStruct* S, int_T port, CSignal_T complexity);
  void (*setOutputPortComplexSignal)(SimStruct* S, int_T port, CSignal_T complexity);
  void (*setDefaultPortComplexSignals)(SimStruct* S);
  void (*start)(SimStruct* S);
  void (*update)(SimStruct* S, int_T tid);
  void (*portAccessFault)(SimStruct* S, const char_T* message);
} SimhostSFunction;

#ifdef __cplusplus
}
#endif

#endif
