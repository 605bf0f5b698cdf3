#pragma once
// What the two workspace stream S-functions share: the check that every
// parameter holds data, and their sample time.

#include "simstruc.h"

#include <deque>

namespace workspace_stream {

// The queue of a block instance (work slot 0).
using Queue = std::deque<double>;

// Sets "Variables aren't defined." and answers false when a parameter holds
// no data (an empty matrix has no data pointer).
inline bool parametersHoldData(SimStruct* S) {
  for (int i = 0; i < ssGetNumSFcnParams(S); ++i) {
    if (mxGetData(ssGetSFcnParam(S, i)) == nullptr) {
      ssSetErrorStatus(S, "Variables aren't defined.");
      return false;
    }
  }
  return true;
}

// The sample time of parameter 1: a negative value inherits (-1); any other
// value, not-a-number included, is used as given.
inline void setSampleTime(SimStruct* S) {
  const double period = mxGetScalar(ssGetSFcnParam(S, 0));
  ssSetSampleTime(S, 0, period < 0 ? INHERITED_SAMPLE_TIME : period);
  ssSetOffsetTime(S, 0, 0.0);
}

// The sizes both declare besides their ports: one discrete state that
// nothing reads, one sample time, the given number of pointer work slots,
// nothing else.
inline void declareSizes(SimStruct* S, int pwork) {
  ssSetNumContStates(S, 0);
  ssSetNumDiscStates(S, 1);
  ssSetNumSampleTimes(S, 1);
  ssSetNumRWork(S, 0);
  ssSetNumIWork(S, 0);
  ssSetNumPWork(S, pwork);
  ssSetNumModes(S, 0);
  ssSetNumNonsampledZCs(S, 0);
  ssSetOptions(S, 0);
}

// Declares one port of width 1 with its type (and, for an input, its
// direct feedthrough).
inline void declareInput(SimStruct* S, int port, DTypeId type, bool feedthrough) {
  ssSetInputPortWidth(S, port, 1);
  ssSetInputPortDataType(S, port, type);
  ssSetInputPortDirectFeedThrough(S, port, feedthrough ? 1 : 0);
}
inline void declareOutput(SimStruct* S, int port, DTypeId type) {
  ssSetOutputPortWidth(S, port, 1);
  ssSetOutputPortDataType(S, port, type);
}

// Empties and deletes the queue of work slot 0, when there is one.
inline void deleteQueue(SimStruct* S) {
  delete static_cast<Queue*>(ssGetPWorkValue(S, 0));
  ssSetPWorkValue(S, 0, nullptr);
}

} // namespace workspace_stream
