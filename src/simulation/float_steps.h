#pragma once
// The steps of the single-precision flush operators (two-input steps on IEEE
// single bit patterns held as integers) and of the stateful operators
// (counters, sequencer, loops, float accumulators, FIFO), together with the
// class names under which transcripts show them.
//
// The flush operators run in ExecStepBinaryOp; the counters, sequencer,
// loops, accumulators and the decoder in ExecStepPrimitive, whose operator
// state lives in model storage at the step's frame location on the current
// page; the FIFO and the second loop stage in ExecStepUpdate, which only
// advances their state.

#include <string>

#include "simulation/execution_ops.h"
#include "simulation/float_flush_ops.h"
#include "simulation/loop_ops.h"
#include "simulation/operator_steps.h"

namespace simulation {

#define SIMULATION_OPERATOR_CLASS_NAME(P)                                                  \
  template <> struct OperatorClassName<P> {                                                \
    static std::string get() { return simulationClassName(#P); }                           \
  };

SIMULATION_OPERATOR_CLASS_NAME(PFloatAddFlush)
SIMULATION_OPERATOR_CLASS_NAME(PFloatSubFlush)
SIMULATION_OPERATOR_CLASS_NAME(PFloatMultFlush)
SIMULATION_OPERATOR_CLASS_NAME(PCounter)
SIMULATION_OPERATOR_CLASS_NAME(PLoadableCounter)
SIMULATION_OPERATOR_CLASS_NAME(PSequencer)
SIMULATION_OPERATOR_CLASS_NAME(PNestedLoops)
SIMULATION_OPERATOR_CLASS_NAME(PForLoopA)
SIMULATION_OPERATOR_CLASS_NAME(PForLoopB)
SIMULATION_OPERATOR_CLASS_NAME(PFloatAcc)
SIMULATION_OPERATOR_CLASS_NAME(PFloatMultAcc)
SIMULATION_OPERATOR_CLASS_NAME(PFIFO)

#undef SIMULATION_OPERATOR_CLASS_NAME

} // namespace simulation
