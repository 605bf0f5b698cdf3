#pragma once
// The exported step factories: one free function per step kind, so that a
// model builder outside the library can build an execution model without
// knowing the step classes' layouts.
//
// Each factory allocates one step with new and returns it; the caller owns it
// until it passes it to ExecutionModel::appendStep, after which the segment it
// was appended to owns it. Addresses are model storage locations; the output
// comes before the inputs, an output address vector before an input address
// vector. Steps built with only an output address get their inputs later
// through addInput, in the order the step kind expects.
//
// The operator information's integer parameters are read with length checks:
// a missing entry is reported as a restriction (and read as 0 should the
// handler return). An exception thrown while a step is built (for example by
// createExecStepBitCombine for an information without output types) frees the
// allocation before it propagates.

#include <vector>

#include "simulation/fixed_ops.h"
#include "simulation/float_steps.h"
#include "simulation/operator_steps.h"
#include "simulation/plain_steps.h"
#include "simulation/select_ops.h"

namespace simulation {

// --- plain steps -----------------------------------------------------------------------
ExecStepConst* createExecStepConst(const MPZ& value, int out);
ExecStepMask* createExecStepMask(unsigned width, int out, int in);
ExecStepReduce* createExecStepReduce(unsigned width, int out, int in);
ExecStepSetBit* createExecStepSetBit(unsigned position, int out, int in);
ExecStepShiftRight* createExecStepShift(int shift, int out, int in);
ExecStepTestBit* createExecStepTestBit(unsigned position, int out, int in);
ExecStepDualMemory* createExecStepDualMemory(const OperatorInfo& info, const std::vector<int>& outs,
                                             const std::vector<int>& ins);
ExecStepLookupMap* createExecStepLookupMap(int out, int in);
ExecResetTemporaries* createExecResetTemporaries();
// The width comes first: (8, 3) declares temporary 3 of 8 bits.
ExecModelTemporary* createExecModelTemporary(unsigned width, int index);

// --- one input: (info, out, in) ------------------------------------------------------------
ExecStepUnaryOp<PIdentity<FixedRef>>* createExecStepId(const OperatorInfo& info, int out, int in);
// Parameters 0 width, 1 signed flag.
ExecStepUnaryOp<PAndReduce<0>>* createExecStepRedAnd(const OperatorInfo& info, int out, int in);
ExecStepUnaryOp<PAndReduce<1>>* createExecStepRedNand(const OperatorInfo& info, int out, int in);
// Parameter 0 width.
ExecStepUnaryOp<POrReduce<0>>* createExecStepRedOr(const OperatorInfo& info, int out, int in);
ExecStepUnaryOp<POrReduce<1>>* createExecStepRedNOr(const OperatorInfo& info, int out, int in);
// Parameters 0 width, 1 signed flag.
ExecStepUnaryOp<PXOrReduce<0>>* createExecStepRedXor(const OperatorInfo& info, int out, int in);
ExecStepUnaryOp<PXOrReduce<1>>* createExecStepRedNXor(const OperatorInfo& info, int out, int in);
// Parameter 0 width.
ExecStepUnaryOp<PSignBit<0>>* createExecStepSign(const OperatorInfo& info, int out, int in);
ExecStepUnaryOp<PSignBit<1>>* createExecStepNSign(const OperatorInfo& info, int out, int in);
// Parameters 0 width, 1 mask flag.
ExecStepUnaryOp<PNot>* createExecStepNot(const OperatorInfo& info, int out, int in);
ExecStepUnaryOp<PBitRev>* createExecStepBitRev(const OperatorInfo& info, int out, int in);
// Parameters 0 sign-extension flag, 1 width, 2 ... positions.
ExecStepUnaryOp<PBitExtract>* createExecStepBitExtract(const OperatorInfo& info, int out, int in);
// Every parameter is a position.
ExecStepUnaryOp<PChooseBits>* createExecStepChooseBits(const OperatorInfo& info, int out, int in);
// Parameter 0 rounding position.
ExecStepUnaryOp<PBiasedRound>* createExecStepBiased(const OperatorInfo& info, int out, int in);
ExecStepUnaryOp<PUnbiasedRound>* createExecStepUnbiased(const OperatorInfo& info, int out, int in);

// --- two inputs ------------------------------------------------------------------------------
ExecStepBinaryOp<PAddOp<FixedRef>>* createExecStepAdd(const OperatorInfo& info, int out, int in0, int in1);
ExecStepBinaryOp<PSubOp<FixedRef>>* createExecStepSub(const OperatorInfo& info, int out, int in0, int in1);
ExecStepBinaryOp<PMultOp<FixedRef>>* createExecStepMult(const OperatorInfo& info, int out, int in0, int in1);
// Parameters 0 width, 1 mask flag (carried only).
ExecStepBinaryOp<PAnd<0>>* createExecStepAnd2(const OperatorInfo& info, int out, int in0, int in1);
// The two inputs are added later.
ExecStepBinaryOp<PCompareEQ<FixedRef>>* createExecStepEqual(const OperatorInfo& info, int out);
ExecStepBinaryOp<PCompareNE<FixedRef>>* createExecStepNEqual(const OperatorInfo& info, int out);
ExecStepBinaryOp<PFloatAddFlush>* createExecStepFPAdd(const OperatorInfo& info, int out, int in0, int in1);
ExecStepBinaryOp<PFloatSubFlush>* createExecStepFPSub(const OperatorInfo& info, int out, int in0, int in1);
ExecStepBinaryOp<PFloatMultFlush>* createExecStepFPMult(const OperatorInfo& info, int out, int in0, int in1);

// --- two or more inputs, added later: (info, out) ---------------------------------------
// Parameters 0 width, 1 mask flag.
ExecStepLogicalBitwise<PAnd<0>>* createExecStepAnd(const OperatorInfo& info, int out);
ExecStepLogicalBitwise<PAnd<1>>* createExecStepNAnd(const OperatorInfo& info, int out);
ExecStepLogicalBitwise<POr<0>>* createExecStepOr(const OperatorInfo& info, int out);
ExecStepLogicalBitwise<POr<1>>* createExecStepNOr(const OperatorInfo& info, int out);
ExecStepLogicalBitwise<PXOr<0>>* createExecStepXor(const OperatorInfo& info, int out);
ExecStepLogicalBitwise<PXOr<1>>* createExecStepNXor(const OperatorInfo& info, int out);
// Every parameter is a position; output type 0 is required.
ExecStepLogicalBitwise<PBitCombine>* createExecStepBitCombine(const OperatorInfo& info, int out);

// --- control ports ------------------------------------------------------------------------
// Parameter 0 data input count n; inputs: selector, then n data inputs.
ExecStepSelectCtrl<PMux>* createExecStepMux(const OperatorInfo& info, int out);
// Parameters 0 data input count n, 1 first invalid index; inputs: default
// data, then n - 1 enable/data pairs.
ExecStepSelectCtrl<PSelector>* createExecStepSelector(const OperatorInfo& info, int out);
// Parameter 0 reverse flag; inputs: value, shift amount.
ExecStepSelectCtrl<PLdExp<FixedRef>>* createExecStepLdExp(const OperatorInfo& info, int out);
// inputs [a, b, ctrl]: a + b when ctrl is non-zero, else a - b.
ExecStepBinaryOpCtrl<PAddSubCtrl<FixedRef>>* createExecStepAddSub(const OperatorInfo& info, int out, int a, int b,
                                                                 int ctrl);

// --- operand sets and state: (info, outs, ins, frame location) ----------------------
ExecStepPrimitive<PCounter>* createExecStepCounter(const OperatorInfo& info, const std::vector<int>& outs,
                                                   const std::vector<int>& ins, int frameLocation);
ExecStepPrimitive<PLoadableCounter>* createExecStepLoadableCounter(const OperatorInfo& info,
                                                                   const std::vector<int>& outs,
                                                                   const std::vector<int>& ins, int frameLocation);
ExecStepPrimitive<PSequencer>* createExecStepSequencer(const OperatorInfo& info, const std::vector<int>& outs,
                                                       const std::vector<int>& ins, int frameLocation);
ExecStepPrimitive<PNestedLoops>* createExecStepLoops(const OperatorInfo& info, const std::vector<int>& outs,
                                                     const std::vector<int>& ins, int frameLocation);
// The frame location is carried but not used.
ExecStepPrimitive<PDecode>* createExecStepDecode(const OperatorInfo& info, const std::vector<int>& outs,
                                                 const std::vector<int>& ins, int frameLocation);
ExecStepPrimitive<PFloatAcc>* createExecStepFPAcc(const OperatorInfo& info, const std::vector<int>& outs,
                                                  const std::vector<int>& ins, int frameLocation);
ExecStepPrimitive<PFloatMultAcc>* createExecStepFPMultAcc(const OperatorInfo& info, const std::vector<int>& outs,
                                                          const std::vector<int>& ins, int frameLocation);
// Frame location -1.
ExecStepPrimitive<PForLoopA>* createExecStepFLA(const OperatorInfo& info, const std::vector<int>& outs,
                                                const std::vector<int>& ins);
ExecStepUpdate<PFIFO>* createExecStepFIFO(const OperatorInfo& info, const std::vector<int>& ins, int frameLocation);
ExecStepUpdate<PForLoopB>* createExecStepFLB(const OperatorInfo& info, const std::vector<int>& ins,
                                             int frameLocation);

// The step instances are compiled once, in the library.
extern template class ExecStepUnaryOp<PIdentity<FixedRef>>;
extern template class ExecStepUnaryOp<PAndReduce<0>>;
extern template class ExecStepUnaryOp<PAndReduce<1>>;
extern template class ExecStepUnaryOp<POrReduce<0>>;
extern template class ExecStepUnaryOp<POrReduce<1>>;
extern template class ExecStepUnaryOp<PXOrReduce<0>>;
extern template class ExecStepUnaryOp<PXOrReduce<1>>;
extern template class ExecStepUnaryOp<PSignBit<0>>;
extern template class ExecStepUnaryOp<PSignBit<1>>;
extern template class ExecStepUnaryOp<PNot>;
extern template class ExecStepUnaryOp<PBitRev>;
extern template class ExecStepUnaryOp<PBitExtract>;
extern template class ExecStepUnaryOp<PChooseBits>;
extern template class ExecStepUnaryOp<PBiasedRound>;
extern template class ExecStepUnaryOp<PUnbiasedRound>;
extern template class ExecStepBinaryOp<PAddOp<FixedRef>>;
extern template class ExecStepBinaryOp<PSubOp<FixedRef>>;
extern template class ExecStepBinaryOp<PMultOp<FixedRef>>;
extern template class ExecStepBinaryOp<PAnd<0>>;
extern template class ExecStepBinaryOp<PCompareEQ<FixedRef>>;
extern template class ExecStepBinaryOp<PCompareNE<FixedRef>>;
extern template class ExecStepBinaryOp<PFloatAddFlush>;
extern template class ExecStepBinaryOp<PFloatSubFlush>;
extern template class ExecStepBinaryOp<PFloatMultFlush>;
extern template class ExecStepLogicalBitwise<PAnd<0>>;
extern template class ExecStepLogicalBitwise<PAnd<1>>;
extern template class ExecStepLogicalBitwise<POr<0>>;
extern template class ExecStepLogicalBitwise<POr<1>>;
extern template class ExecStepLogicalBitwise<PXOr<0>>;
extern template class ExecStepLogicalBitwise<PXOr<1>>;
extern template class ExecStepLogicalBitwise<PBitCombine>;
extern template class ExecStepSelectCtrl<PMux>;
extern template class ExecStepSelectCtrl<PSelector>;
extern template class ExecStepSelectCtrl<PLdExp<FixedRef>>;
extern template class ExecStepBinaryOpCtrl<PAddSubCtrl<FixedRef>>;
extern template class ExecStepPrimitive<PCounter>;
extern template class ExecStepPrimitive<PLoadableCounter>;
extern template class ExecStepPrimitive<PSequencer>;
extern template class ExecStepPrimitive<PNestedLoops>;
extern template class ExecStepPrimitive<PForLoopA>;
extern template class ExecStepPrimitive<PDecode>;
extern template class ExecStepPrimitive<PFloatAcc>;
extern template class ExecStepPrimitive<PFloatMultAcc>;
extern template class ExecStepUpdate<PFIFO>;
extern template class ExecStepUpdate<PForLoopB>;

} // namespace simulation
