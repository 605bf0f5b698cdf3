/*
 * Builds simulation steps on the heap and compiles the step templates behind them. Each factory is
 * a single new-expression that passes its arguments to one constructor, so no value is checked
 * here. A templated step pairs a step template, which settles how operands are supplied, with an
 * operation type. The return type spells out the same pair, so a factory that builds the wrong
 * variant does not compile. The explicit instantiations at the end answer the extern template
 * declarations in step_factories.h, and a new pairing belongs in both lists.
 */
#include "simulation/step_factories.h"

namespace simulation {

// A step built with new is freed by the new-expression itself when its
// constructor throws, so no factory leaks on an exception.

ExecStepConst* createExecStepConst(const MPZ& value, int out) { return new ExecStepConst(value, out); }

// Width, output and input are integers that convert to one another implicitly, so a call with
// swapped arguments still compiles. The call (8, 12, 5) means width 8, output location 12 and
// input location 5.
ExecStepMask* createExecStepMask(unsigned width, int out, int in) { return new ExecStepMask(width, out, in); }

ExecStepReduce* createExecStepReduce(unsigned width, int out, int in) { return new ExecStepReduce(width, out, in); }

ExecStepSetBit* createExecStepSetBit(unsigned position, int out, int in) { return new ExecStepSetBit(position, out, in); }

// The shift is a signed int, unlike the unsigned widths and bit positions of the neighbouring
// factories, and its sign reaches the constructor intact.
ExecStepShiftRight* createExecStepShift(int shift, int out, int in) { return new ExecStepShiftRight(shift, out, in); }

ExecStepTestBit* createExecStepTestBit(unsigned position, int out, int in) { return new ExecStepTestBit(position, out, in); }

// A plain class rather than a template instance: it takes whole address vectors but no frame
// location, and needs no entry in the instantiation list below.
ExecStepDualMemory* createExecStepDualMemory(const OperatorInfo& info, const std::vector<int>& outs, const std::vector<int>& ins) { return new ExecStepDualMemory(info, outs, ins); }

ExecStepLookupMap* createExecStepLookupMap(int out, int in) { return new ExecStepLookupMap(out, in); }

ExecResetTemporaries* createExecResetTemporaries() { return new ExecResetTemporaries(); }

ExecModelTemporary* createExecModelTemporary(unsigned width, int index) { return new ExecModelTemporary(width, index); }

ExecStepUnaryOp<PIdentity<FixedRef>>* createExecStepId(const OperatorInfo& info, int out, int in) { return new ExecStepUnaryOp<PIdentity<FixedRef>>(info, out, in); }

ExecStepUnaryOp<PAndReduce<0>>* createExecStepRedAnd(const OperatorInfo& info, int out, int in) { return new ExecStepUnaryOp<PAndReduce<0>>(info, out, in); }

// Differs from createExecStepRedAnd only in the template argument, 1 instead of 0. The variant is
// therefore fixed at compile time and cannot be switched through the operator information; the or,
// xor and sign pairs work the same way.
ExecStepUnaryOp<PAndReduce<1>>* createExecStepRedNand(const OperatorInfo& info, int out, int in) { return new ExecStepUnaryOp<PAndReduce<1>>(info, out, in); }

ExecStepUnaryOp<POrReduce<0>>* createExecStepRedOr(const OperatorInfo& info, int out, int in) { return new ExecStepUnaryOp<POrReduce<0>>(info, out, in); }

ExecStepUnaryOp<POrReduce<1>>* createExecStepRedNOr(const OperatorInfo& info, int out, int in) { return new ExecStepUnaryOp<POrReduce<1>>(info, out, in); }

ExecStepUnaryOp<PXOrReduce<0>>* createExecStepRedXor(const OperatorInfo& info, int out, int in) { return new ExecStepUnaryOp<PXOrReduce<0>>(info, out, in); }

ExecStepUnaryOp<PXOrReduce<1>>* createExecStepRedNXor(const OperatorInfo& info, int out, int in) { return new ExecStepUnaryOp<PXOrReduce<1>>(info, out, in); }

ExecStepUnaryOp<PSignBit<0>>* createExecStepSign(const OperatorInfo& info, int out, int in) { return new ExecStepUnaryOp<PSignBit<0>>(info, out, in); }

ExecStepUnaryOp<PSignBit<1>>* createExecStepNSign(const OperatorInfo& info, int out, int in) { return new ExecStepUnaryOp<PSignBit<1>>(info, out, in); }

ExecStepUnaryOp<PNot>* createExecStepNot(const OperatorInfo& info, int out, int in) { return new ExecStepUnaryOp<PNot>(info, out, in); }

ExecStepUnaryOp<PBitRev>* createExecStepBitRev(const OperatorInfo& info, int out, int in) { return new ExecStepUnaryOp<PBitRev>(info, out, in); }

// Integer parameters 0, 8, 5, 2 are read as flag 0, width 8 and positions 5 and 2, so the
// positions start at the third entry.
ExecStepUnaryOp<PBitExtract>* createExecStepBitExtract(const OperatorInfo& info, int out, int in) { return new ExecStepUnaryOp<PBitExtract>(info, out, in); }

// No flag or width comes first here: the list 0, 8, 5, 2 stands for four positions. An information
// laid out for createExecStepBitExtract therefore has a different meaning in this step.
ExecStepUnaryOp<PChooseBits>* createExecStepChooseBits(const OperatorInfo& info, int out, int in) { return new ExecStepUnaryOp<PChooseBits>(info, out, in); }

ExecStepUnaryOp<PBiasedRound>* createExecStepBiased(const OperatorInfo& info, int out, int in) { return new ExecStepUnaryOp<PBiasedRound>(info, out, in); }

ExecStepUnaryOp<PUnbiasedRound>* createExecStepUnbiased(const OperatorInfo& info, int out, int in) { return new ExecStepUnaryOp<PUnbiasedRound>(info, out, in); }

// Both input addresses go in at construction, so the caller has no addInput calls left to make.
ExecStepBinaryOp<PAddOp<FixedRef>>* createExecStepAdd(const OperatorInfo& info, int out, int in0, int in1) { return new ExecStepBinaryOp<PAddOp<FixedRef>>(info, out, in0, in1); }

// Subtraction is not commutative, so in0 and in1 must keep their order on the way to the
// constructor; swapping them would still compile.
ExecStepBinaryOp<PSubOp<FixedRef>>* createExecStepSub(const OperatorInfo& info, int out, int in0, int in1) { return new ExecStepBinaryOp<PSubOp<FixedRef>>(info, out, in0, in1); }

ExecStepBinaryOp<PMultOp<FixedRef>>* createExecStepMult(const OperatorInfo& info, int out, int in0, int in1) { return new ExecStepBinaryOp<PMultOp<FixedRef>>(info, out, in0, in1); }

// The same operation as in createExecStepAnd, but held by the step template that takes two inputs
// at construction. The two factories return different types, so one cannot replace the other
// without changing its callers.
ExecStepBinaryOp<PAnd<0>>* createExecStepAnd2(const OperatorInfo& info, int out, int in0, int in1) { return new ExecStepBinaryOp<PAnd<0>>(info, out, in0, in1); }

// Uses the constructor without input addresses of the same template that createExecStepAdd fills
// at once. The step is incomplete until addInput has been called twice.
ExecStepBinaryOp<PCompareEQ<FixedRef>>* createExecStepEqual(const OperatorInfo& info, int out) { return new ExecStepBinaryOp<PCompareEQ<FixedRef>>(info, out); }

ExecStepBinaryOp<PCompareNE<FixedRef>>* createExecStepNEqual(const OperatorInfo& info, int out) { return new ExecStepBinaryOp<PCompareNE<FixedRef>>(info, out); }

ExecStepBinaryOp<PFloatAddFlush>* createExecStepFPAdd(const OperatorInfo& info, int out, int in0, int in1) { return new ExecStepBinaryOp<PFloatAddFlush>(info, out, in0, in1); }

ExecStepBinaryOp<PFloatSubFlush>* createExecStepFPSub(const OperatorInfo& info, int out, int in0, int in1) { return new ExecStepBinaryOp<PFloatSubFlush>(info, out, in0, in1); }

ExecStepBinaryOp<PFloatMultFlush>* createExecStepFPMult(const OperatorInfo& info, int out, int in0, int in1) { return new ExecStepBinaryOp<PFloatMultFlush>(info, out, in0, in1); }

// The number of inputs is not passed here; it follows from the addInput calls. A three-input and
// is this call followed by three of them.
ExecStepLogicalBitwise<PAnd<0>>* createExecStepAnd(const OperatorInfo& info, int out) { return new ExecStepLogicalBitwise<PAnd<0>>(info, out); }

ExecStepLogicalBitwise<PAnd<1>>* createExecStepNAnd(const OperatorInfo& info, int out) { return new ExecStepLogicalBitwise<PAnd<1>>(info, out); }

ExecStepLogicalBitwise<POr<0>>* createExecStepOr(const OperatorInfo& info, int out) { return new ExecStepLogicalBitwise<POr<0>>(info, out); }

ExecStepLogicalBitwise<POr<1>>* createExecStepNOr(const OperatorInfo& info, int out) { return new ExecStepLogicalBitwise<POr<1>>(info, out); }

ExecStepLogicalBitwise<PXOr<0>>* createExecStepXor(const OperatorInfo& info, int out) { return new ExecStepLogicalBitwise<PXOr<0>>(info, out); }

ExecStepLogicalBitwise<PXOr<1>>* createExecStepNXor(const OperatorInfo& info, int out) { return new ExecStepLogicalBitwise<PXOr<1>>(info, out); }

ExecStepLogicalBitwise<PBitCombine>* createExecStepBitCombine(const OperatorInfo& info, int out) { return new ExecStepLogicalBitwise<PBitCombine>(info, out); }

// With parameter 0 equal to 4 the caller makes five addInput calls: the selector, then the four
// data inputs.
ExecStepSelectCtrl<PMux>* createExecStepMux(const OperatorInfo& info, int out) { return new ExecStepSelectCtrl<PMux>(info, out); }

// With parameter 0 equal to 4 the caller makes seven addInput calls: the default data, then three
// enable/data pairs (1 + 2 * 3). Leaving one out would shift the role of the inputs after it.
ExecStepSelectCtrl<PSelector>* createExecStepSelector(const OperatorInfo& info, int out) { return new ExecStepSelectCtrl<PSelector>(info, out); }

ExecStepSelectCtrl<PLdExp<FixedRef>>* createExecStepLdExp(const OperatorInfo& info, int out) { return new ExecStepSelectCtrl<PLdExp<FixedRef>>(info, out); }

// The arguments a, b and ctrl are storage locations, not values. If the locations hold 7, 3 and 1
// the result is 10; with 0 in the control location it is 4.
ExecStepBinaryOpCtrl<PAddSubCtrl<FixedRef>>* createExecStepAddSub(const OperatorInfo& info, int out, int a, int b, int ctrl) { return new ExecStepBinaryOpCtrl<PAddSubCtrl<FixedRef>>(info, out, a, b, ctrl); }

// Outputs and inputs are vectors of the same type, so exchanging outs and ins at a call would
// compile unnoticed.
ExecStepPrimitive<PCounter>* createExecStepCounter(const OperatorInfo& info, const std::vector<int>& outs, const std::vector<int>& ins, int frameLocation) { return new ExecStepPrimitive<PCounter>(info, outs, ins, frameLocation); }

ExecStepPrimitive<PLoadableCounter>* createExecStepLoadableCounter(const OperatorInfo& info, const std::vector<int>& outs, const std::vector<int>& ins, int frameLocation) { return new ExecStepPrimitive<PLoadableCounter>(info, outs, ins, frameLocation); }

ExecStepPrimitive<PSequencer>* createExecStepSequencer(const OperatorInfo& info, const std::vector<int>& outs, const std::vector<int>& ins, int frameLocation) { return new ExecStepPrimitive<PSequencer>(info, outs, ins, frameLocation); }

ExecStepPrimitive<PNestedLoops>* createExecStepLoops(const OperatorInfo& info, const std::vector<int>& outs, const std::vector<int>& ins, int frameLocation) { return new ExecStepPrimitive<PNestedLoops>(info, outs, ins, frameLocation); }

ExecStepPrimitive<PDecode>* createExecStepDecode(const OperatorInfo& info, const std::vector<int>& outs, const std::vector<int>& ins, int frameLocation) { return new ExecStepPrimitive<PDecode>(info, outs, ins, frameLocation); }

ExecStepPrimitive<PFloatAcc>* createExecStepFPAcc(const OperatorInfo& info, const std::vector<int>& outs, const std::vector<int>& ins, int frameLocation) { return new ExecStepPrimitive<PFloatAcc>(info, outs, ins, frameLocation); }

ExecStepPrimitive<PFloatMultAcc>* createExecStepFPMultAcc(const OperatorInfo& info, const std::vector<int>& outs, const std::vector<int>& ins, int frameLocation) { return new ExecStepPrimitive<PFloatMultAcc>(info, outs, ins, frameLocation); }

// The caller has no frame location to give, but the ExecStepPrimitive constructor used here takes
// one, so -1 fills that place.
ExecStepPrimitive<PForLoopA>* createExecStepFLA(const OperatorInfo& info, const std::vector<int>& outs, const std::vector<int>& ins) { return new ExecStepPrimitive<PForLoopA>(info, outs, ins, -1); }

ExecStepUpdate<PFIFO>* createExecStepFIFO(const OperatorInfo& info, const std::vector<int>& ins, int frameLocation) { return new ExecStepUpdate<PFIFO>(info, ins, frameLocation); }

// Its operands are the reverse of createExecStepFLA: inputs and a frame location, but no output
// addresses, because ExecStepUpdate is built without them.
ExecStepUpdate<PForLoopB>* createExecStepFLB(const OperatorInfo& info, const std::vector<int>& ins, int frameLocation) { return new ExecStepUpdate<PForLoopB>(info, ins, frameLocation); }


// The extern declarations stop including units from instantiating these classes themselves, so the
// definitions here supply the code. Dropping one can leave unresolved symbols at link time.
template class ExecStepUnaryOp<PIdentity<FixedRef>>;
template class ExecStepUnaryOp<PAndReduce<0>>;
template class ExecStepUnaryOp<PAndReduce<1>>;
template class ExecStepUnaryOp<POrReduce<0>>;
template class ExecStepUnaryOp<POrReduce<1>>;
template class ExecStepUnaryOp<PXOrReduce<0>>;
template class ExecStepUnaryOp<PXOrReduce<1>>;
template class ExecStepUnaryOp<PSignBit<0>>;
template class ExecStepUnaryOp<PSignBit<1>>;
template class ExecStepUnaryOp<PNot>;
template class ExecStepUnaryOp<PBitRev>;
template class ExecStepUnaryOp<PBitExtract>;
template class ExecStepUnaryOp<PChooseBits>;
template class ExecStepUnaryOp<PBiasedRound>;
template class ExecStepUnaryOp<PUnbiasedRound>;
template class ExecStepBinaryOp<PAddOp<FixedRef>>;
template class ExecStepBinaryOp<PSubOp<FixedRef>>;
template class ExecStepBinaryOp<PMultOp<FixedRef>>;
// Needed besides the ExecStepLogicalBitwise entry for the same operation, since instantiating one
// step template does nothing for the other.
template class ExecStepBinaryOp<PAnd<0>>;
// Explicit instantiation compiles the members of the class even if no factory uses them, so the
// comparisons must also compile with the constructor that takes input addresses.
template class ExecStepBinaryOp<PCompareEQ<FixedRef>>;
template class ExecStepBinaryOp<PCompareNE<FixedRef>>;
template class ExecStepBinaryOp<PFloatAddFlush>;
template class ExecStepBinaryOp<PFloatSubFlush>;
template class ExecStepBinaryOp<PFloatMultFlush>;
template class ExecStepLogicalBitwise<PAnd<0>>;
template class ExecStepLogicalBitwise<PAnd<1>>;
template class ExecStepLogicalBitwise<POr<0>>;
template class ExecStepLogicalBitwise<POr<1>>;
template class ExecStepLogicalBitwise<PXOr<0>>;
template class ExecStepLogicalBitwise<PXOr<1>>;
template class ExecStepLogicalBitwise<PBitCombine>;
template class ExecStepSelectCtrl<PMux>;
template class ExecStepSelectCtrl<PSelector>;
template class ExecStepSelectCtrl<PLdExp<FixedRef>>;
template class ExecStepBinaryOpCtrl<PAddSubCtrl<FixedRef>>;
template class ExecStepPrimitive<PCounter>;
template class ExecStepPrimitive<PLoadableCounter>;
template class ExecStepPrimitive<PSequencer>;
template class ExecStepPrimitive<PNestedLoops>;
// PForLoopA belongs to ExecStepPrimitive and PForLoopB to ExecStepUpdate, matching the return
// types of their factories.
template class ExecStepPrimitive<PForLoopA>;
template class ExecStepPrimitive<PDecode>;
template class ExecStepPrimitive<PFloatAcc>;
template class ExecStepPrimitive<PFloatMultAcc>;
template class ExecStepUpdate<PFIFO>;
template class ExecStepUpdate<PForLoopB>;

} // namespace simulation
