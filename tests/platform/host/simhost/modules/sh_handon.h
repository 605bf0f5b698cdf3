/*
 * Shared by the test S-functions: ports of any size, type and complexity,
 * and propagation callbacks that hand a proposal on (an input's value to
 * the unknown output 0, an output's value to the unknown input 0).
 */
#ifndef SH_HANDON_H
#define SH_HANDON_H

#include "simstruc.h"

/* Declares `inputs` dynamic inputs with direct feedthrough and one dynamic
 * output; 0 when the host refuses a count. */
static inline int declareDynamicPorts(SimStruct* S, int inputs) {
  int i;
  if (!ssSetNumInputPorts(S, inputs)) return 0;
  for (i = 0; i < inputs; ++i) {
    ssSetInputPortWidth(S, i, DYNAMICALLY_SIZED);
    ssSetInputPortDataType(S, i, DYNAMICALLY_TYPED);
    ssSetInputPortComplexSignal(S, i, COMPLEX_INHERITED);
    ssSetInputPortDirectFeedThrough(S, i, 1);
  }
  if (!ssSetNumOutputPorts(S, 1)) return 0;
  ssSetOutputPortWidth(S, 0, DYNAMICALLY_SIZED);
  ssSetOutputPortDataType(S, 0, DYNAMICALLY_TYPED);
  ssSetOutputPortComplexSignal(S, 0, COMPLEX_INHERITED);
  ssSetNumSampleTimes(S, 1);
  return 1;
}

static inline void handOnInputDims(SimStruct* S, int_T port, const DimsInfo_T* d) {
  ssSetInputPortDimensionInfo(S, port, d);
  if (ssGetOutputPortWidth(S, 0) == DYNAMICALLY_SIZED) ssSetOutputPortDimensionInfo(S, 0, d);
}
static inline void handOnOutputDims(SimStruct* S, int_T port, const DimsInfo_T* d) {
  ssSetOutputPortDimensionInfo(S, port, d);
  if (ssGetInputPortWidth(S, 0) == DYNAMICALLY_SIZED) ssSetInputPortDimensionInfo(S, 0, d);
}
static inline void handOnInputType(SimStruct* S, int_T port, DTypeId id) {
  ssSetInputPortDataType(S, port, id);
  if (ssGetOutputPortDataType(S, 0) == DYNAMICALLY_TYPED) ssSetOutputPortDataType(S, 0, id);
}
static inline void handOnOutputType(SimStruct* S, int_T port, DTypeId id) {
  ssSetOutputPortDataType(S, port, id);
  if (ssGetInputPortDataType(S, 0) == DYNAMICALLY_TYPED) ssSetInputPortDataType(S, 0, id);
}
static inline void handOnInputComplexity(SimStruct* S, int_T port, CSignal_T c) {
  ssSetInputPortComplexSignal(S, port, c);
  if (ssGetOutputPortComplexSignal(S, 0) == COMPLEX_INHERITED) ssSetOutputPortComplexSignal(S, 0, c);
}
static inline void handOnOutputComplexity(SimStruct* S, int_T port, CSignal_T c) {
  ssSetOutputPortComplexSignal(S, port, c);
  if (ssGetInputPortComplexSignal(S, 0) == COMPLEX_INHERITED) ssSetInputPortComplexSignal(S, 0, c);
}

#endif
