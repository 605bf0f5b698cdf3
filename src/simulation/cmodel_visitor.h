#pragma once
// The C++ model writer's view of the execution steps: every step hands
// itself to a StepVisitorCpp03 through its accept operation, which calls
// WriteEnabledStart, the visitor's call operator for the step's own class,
// then WriteEnabledEnd. A step with an enable input is wrapped in a
// conditional block on the enable value.
//
// The visitor writes into one generated Function of a Class (the class
// model), naming every operand through the class. Each step class that the
// step factories build has its own call operator: most write one statement
// or a chain of statements calling the support library's Step... operations,
// the dual-port memory, the multiplexer and the selector a block of code;
// the kinds that the generated model cannot compute write a bare marker word
// that stops the generated source from compiling. A kind without a call
// operator of its own reaches the ExecutionStep overload, which refuses it
// with a restriction report.
//
// This header is included by every step header: it declares the step and
// operator classes instead of including them.

#include <string>
#include <vector>

namespace simulation {
class ExecutionStep;
class ExecModelTemporary;
class ExecResetTemporaries;
class ExecStepConst;
class ExecStepMask;
class ExecStepReduce;
class ExecStepSetBit;
class ExecStepTestBit;
class ExecStepShiftRight;
class ExecStepLookupMap;
class ExecStepDualMemory;
class ExecStepModelRead;
class ExecStepModelWrite;
template <class T> class ExecStepModelInOut;
template <class P> class ExecStepUnaryOp;
template <class P> class ExecStepBinaryOp;
template <class P> class ExecStepLogicalBitwise;
template <class P> class ExecStepSelectCtrl;
template <class P> class ExecStepBinaryOpCtrl;
template <class P> class ExecStepPrimitive;
template <class P> class ExecStepUpdate;

class FixedRef;
template <class R> struct PIdentity;
template <class R> struct PAddOp;
template <class R> struct PSubOp;
template <class R> struct PMultOp;
template <class R> struct PCompareEQ;
template <class R> struct PCompareNE;
template <class R> class PLdExp;
template <class R> class PAddSubCtrl;
template <int F> class PAndReduce;
template <int F> class POrReduce;
template <int F> class PXOrReduce;
template <int F> class PSignBit;
template <int F> class PAnd;
template <int F> class POr;
template <int F> class PXOr;
class PNot;
class PBitRev;
class PBitExtract;
class PChooseBits;
class PBitCombine;
class PBiasedRound;
class PUnbiasedRound;
class PFloatAddFlush;
class PFloatSubFlush;
class PFloatMultFlush;
class PFloatAcc;
class PFloatMultAcc;
class PCounter;
class PLoadableCounter;
class PSequencer;
class PNestedLoops;
class PForLoopA;
class PForLoopB;
class PDecode;
class PFIFO;
class PMux;
class PSelector;
} // namespace simulation

namespace simulation::cmodel {

class Class;
class Function;

class StepVisitorCpp03 {
public:
  // Writes into f (a function of c); neither is owned, both must outlive the
  // visitor.
  StepVisitorCpp03(Class& c, Function& f) : m_function(f), m_class(c) {}
  StepVisitorCpp03(const StepVisitorCpp03&) = default;
  virtual ~StepVisitorCpp03();

  // With an enable: writes "if (<enable cell> != 0)" and "{", then indents
  // one level. Without one: nothing.
  void WriteEnabledStart(const ExecutionStep& step);
  // With an enable: outdents one level and writes "}". Without one: nothing.
  void WriteEnabledEnd(const ExecutionStep& step);

  // A step kind that has no C++ form: reported as an unsupported case,
  // nothing is written.
  virtual void operator()(const ExecutionStep& step);

  // --- temporaries ---
  // Declares the temporary in the function; writes nothing.
  void operator()(const ExecModelTemporary& step);
  // Nothing at all.
  void operator()(const ExecResetTemporaries& step);

  // The statements of one step class. The classes with a C++ form have an
  // explicit specialization each (declared below the class); any other kind
  // reaches the ExecutionStep overload. A template, so that choosing the
  // operation for a step needs no other step class to be complete.
  template <class T> void operator()(const T& step) { (*this)(static_cast<const ExecutionStep&>(step)); }

protected:
  Function& GetFunction() const { return m_function; }
  Class& GetClass() const { return m_class; }
  // The C++ text of a location: a page cell or a temporary of the function.
  std::string Name(int location) const;

private:
  // A chain of two-input statements over the inputs, folded left into the
  // output; a negated operator is applied only by the last statement.
  void WriteNAryLogical(const std::string& op, bool negate, int width, bool flag, int output,
                        const std::vector<int>& inputs);
  // WriteNAryLogical with a logical step's width, mask flag and operands.
  template <class S> void WriteLogical(const S& step, const char* word, bool negate);
  // "<format>::Execute(out, in0);" with the format's template arguments
  // already filled in.
  void WriteUnary(const std::string& stepText, const ExecutionStep& step);
  void WriteBinary(const std::string& stepText, const ExecutionStep& step);
  // A bare marker line for a kind that the generated model cannot compute.
  void WriteMarker(const char* word);

  Function& m_function;
  Class& m_class;
};


// One call operator per step class with a C++ form.
template <> void StepVisitorCpp03::operator()<ExecStepConst>(const ExecStepConst& step);
template <> void StepVisitorCpp03::operator()<ExecStepMask>(const ExecStepMask& step);
template <> void StepVisitorCpp03::operator()<ExecStepReduce>(const ExecStepReduce& step);
template <> void StepVisitorCpp03::operator()<ExecStepSetBit>(const ExecStepSetBit& step);
template <> void StepVisitorCpp03::operator()<ExecStepTestBit>(const ExecStepTestBit& step);
template <> void StepVisitorCpp03::operator()<ExecStepShiftRight>(const ExecStepShiftRight& step);
template <> void StepVisitorCpp03::operator()<ExecStepLookupMap>(const ExecStepLookupMap& step);
template <> void StepVisitorCpp03::operator()<ExecStepDualMemory>(const ExecStepDualMemory& step);
template <> void StepVisitorCpp03::operator()<ExecStepModelInOut<ExecStepModelRead>>(const ExecStepModelInOut<ExecStepModelRead>& step);
template <> void StepVisitorCpp03::operator()<ExecStepModelInOut<ExecStepModelWrite>>(const ExecStepModelInOut<ExecStepModelWrite>& step);
template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<PIdentity<FixedRef>>>(const ExecStepUnaryOp<PIdentity<FixedRef>>& step);
template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<PNot>>(const ExecStepUnaryOp<PNot>& step);
template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<PBitRev>>(const ExecStepUnaryOp<PBitRev>& step);
template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<PSignBit<0>>>(const ExecStepUnaryOp<PSignBit<0>>& step);
template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<PSignBit<1>>>(const ExecStepUnaryOp<PSignBit<1>>& step);
template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<PBiasedRound>>(const ExecStepUnaryOp<PBiasedRound>& step);
template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<PUnbiasedRound>>(const ExecStepUnaryOp<PUnbiasedRound>& step);
template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<PXOrReduce<0>>>(const ExecStepUnaryOp<PXOrReduce<0>>& step);
template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<PXOrReduce<1>>>(const ExecStepUnaryOp<PXOrReduce<1>>& step);
template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<PAndReduce<0>>>(const ExecStepUnaryOp<PAndReduce<0>>& step);
template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<PAndReduce<1>>>(const ExecStepUnaryOp<PAndReduce<1>>& step);
template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<POrReduce<0>>>(const ExecStepUnaryOp<POrReduce<0>>& step);
template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<POrReduce<1>>>(const ExecStepUnaryOp<POrReduce<1>>& step);
template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<PBitExtract>>(const ExecStepUnaryOp<PBitExtract>& step);
template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<PChooseBits>>(const ExecStepUnaryOp<PChooseBits>& step);
template <> void StepVisitorCpp03::operator()<ExecStepBinaryOp<PAddOp<FixedRef>>>(const ExecStepBinaryOp<PAddOp<FixedRef>>& step);
template <> void StepVisitorCpp03::operator()<ExecStepBinaryOp<PSubOp<FixedRef>>>(const ExecStepBinaryOp<PSubOp<FixedRef>>& step);
template <> void StepVisitorCpp03::operator()<ExecStepBinaryOp<PMultOp<FixedRef>>>(const ExecStepBinaryOp<PMultOp<FixedRef>>& step);
template <> void StepVisitorCpp03::operator()<ExecStepBinaryOp<PAnd<0>>>(const ExecStepBinaryOp<PAnd<0>>& step);
template <> void StepVisitorCpp03::operator()<ExecStepBinaryOp<PCompareEQ<FixedRef>>>(const ExecStepBinaryOp<PCompareEQ<FixedRef>>& step);
template <> void StepVisitorCpp03::operator()<ExecStepBinaryOp<PCompareNE<FixedRef>>>(const ExecStepBinaryOp<PCompareNE<FixedRef>>& step);
template <> void StepVisitorCpp03::operator()<ExecStepBinaryOp<PFloatAddFlush>>(const ExecStepBinaryOp<PFloatAddFlush>& step);
template <> void StepVisitorCpp03::operator()<ExecStepBinaryOp<PFloatSubFlush>>(const ExecStepBinaryOp<PFloatSubFlush>& step);
template <> void StepVisitorCpp03::operator()<ExecStepBinaryOp<PFloatMultFlush>>(const ExecStepBinaryOp<PFloatMultFlush>& step);
template <> void StepVisitorCpp03::operator()<ExecStepSelectCtrl<PLdExp<FixedRef>>>(const ExecStepSelectCtrl<PLdExp<FixedRef>>& step);
template <> void StepVisitorCpp03::operator()<ExecStepSelectCtrl<PMux>>(const ExecStepSelectCtrl<PMux>& step);
template <> void StepVisitorCpp03::operator()<ExecStepSelectCtrl<PSelector>>(const ExecStepSelectCtrl<PSelector>& step);
template <> void StepVisitorCpp03::operator()<ExecStepBinaryOpCtrl<PAddSubCtrl<FixedRef>>>(const ExecStepBinaryOpCtrl<PAddSubCtrl<FixedRef>>& step);
template <> void StepVisitorCpp03::operator()<ExecStepLogicalBitwise<PAnd<0>>>(const ExecStepLogicalBitwise<PAnd<0>>& step);
template <> void StepVisitorCpp03::operator()<ExecStepLogicalBitwise<PAnd<1>>>(const ExecStepLogicalBitwise<PAnd<1>>& step);
template <> void StepVisitorCpp03::operator()<ExecStepLogicalBitwise<POr<0>>>(const ExecStepLogicalBitwise<POr<0>>& step);
template <> void StepVisitorCpp03::operator()<ExecStepLogicalBitwise<POr<1>>>(const ExecStepLogicalBitwise<POr<1>>& step);
template <> void StepVisitorCpp03::operator()<ExecStepLogicalBitwise<PXOr<0>>>(const ExecStepLogicalBitwise<PXOr<0>>& step);
template <> void StepVisitorCpp03::operator()<ExecStepLogicalBitwise<PXOr<1>>>(const ExecStepLogicalBitwise<PXOr<1>>& step);
template <> void StepVisitorCpp03::operator()<ExecStepLogicalBitwise<PBitCombine>>(const ExecStepLogicalBitwise<PBitCombine>& step);
template <> void StepVisitorCpp03::operator()<ExecStepPrimitive<PCounter>>(const ExecStepPrimitive<PCounter>& step);
template <> void StepVisitorCpp03::operator()<ExecStepPrimitive<PLoadableCounter>>(const ExecStepPrimitive<PLoadableCounter>& step);
template <> void StepVisitorCpp03::operator()<ExecStepPrimitive<PSequencer>>(const ExecStepPrimitive<PSequencer>& step);
template <> void StepVisitorCpp03::operator()<ExecStepPrimitive<PNestedLoops>>(const ExecStepPrimitive<PNestedLoops>& step);
template <> void StepVisitorCpp03::operator()<ExecStepPrimitive<PForLoopA>>(const ExecStepPrimitive<PForLoopA>& step);
template <> void StepVisitorCpp03::operator()<ExecStepPrimitive<PDecode>>(const ExecStepPrimitive<PDecode>& step);
template <> void StepVisitorCpp03::operator()<ExecStepPrimitive<PFloatAcc>>(const ExecStepPrimitive<PFloatAcc>& step);
template <> void StepVisitorCpp03::operator()<ExecStepPrimitive<PFloatMultAcc>>(const ExecStepPrimitive<PFloatMultAcc>& step);
template <> void StepVisitorCpp03::operator()<ExecStepUpdate<PForLoopB>>(const ExecStepUpdate<PForLoopB>& step);
template <> void StepVisitorCpp03::operator()<ExecStepUpdate<PFIFO>>(const ExecStepUpdate<PFIFO>& step);

} // namespace simulation::cmodel
