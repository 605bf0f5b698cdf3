#pragma once
// The delegate families that most factories use, over the framework and the
// operators above:
//
//   CxDUnary                 out = Op(in), one part
//   CxDUnaryElementwise      both parts of a complex port with CxDUnary
//   CxDReduce2Op             a left fold with a two-operand operator
//   CxDComponentwiseReduce,
//   CxD2InputsElementwise    both parts with CxDReduce2Op
//   CxDBinaryStack           addition over the temporary value stacks
//   CxDComponentwiseStack,
//   CxDElementwiseBinaryStack  both parts, one reduction pass per part
//   CxDFusedUnaryPair        two operators of one input into two outputs
//   CxD2InputsReIm           a complex two-operand operator, both parts
//   CxDUnaryReIm             a complex one-operand operator, both parts
//   CxDUnrolledScalar        the successive elements of ports as operands
//
// Single-part delegates compute the real part (imagPart false) or the
// imaginary part (true) of complex operands. Outputs of the float kinds are
// computed in the references' own storage and stored by writeOutputs; a
// fixed-point output reference computes in the bound value itself.

#include <type_traits>
#include <vector>

#include "mqx_prim_delegate_framework.h"
#include "simulation/fixed_ops.h"
#include "simulation/float_arith_ops.h"
#include "simulation/operator_base.h"
#include "simulation/operator_info.h"
#include "simulation/select_ops.h"
#include "simulation/value_refs.h"
#include "simulation/var_float_ref.h"

namespace mqx_prim::detail {

// Stores an output reference into the block value it is bound to: single and
// double through their IEEE views, variable precision through its packer
// (each flushing subnormal results while the library's flush is on); a
// reference bound to an intermediate cell, and a fixed-point reference,
// already hold the value where it belongs.
template <class Ref>
void storeOutput(Ref& ref) {
  if constexpr (!std::is_same_v<Ref, simulation::FixedRef>) {
    if (ref.getIO()) ref.write();
  }
}

// Operators that finish a fold's result (the bitwise operators mask and
// complement) have postProcess; the others inherit an empty one or have
// none.
template <class Op, class Ref>
auto finishFold(Op& op, Ref& ref, int) -> decltype(op.postProcess(ref), void()) {
  op.postProcess(ref);
}
template <class Op, class Ref>
void finishFold(Op&, Ref&, long) {}

template <class Op>
auto selectElement(Op& op, unsigned e, int) -> decltype(op.setElement(e), void()) {
  op.setElement(e);
}
template <class Op>
void selectElement(Op&, unsigned, long) {}

} // namespace mqx_prim::detail

// ---------------------------------------------------------------------------
// One input, one output

// out = Op(in) on input 0 and the given output at one element and part.
template <class Op, class OutRef, class InRef = OutRef>
class CxDUnary : public ComplexDelegate {
public:
  CxDUnary(const POperatorInfo& info, bool imagPart)
      : op(info), in(info.getVarTypeIn(0)), out(info.getVarTypeOut(0)), imagPart(imagPart) {}

  void apply(PWork& work, PWork::StepParam& step, unsigned element, unsigned output) override {
    binding.work = &work;
    binding.step = &step;
    bindDelegateInput(in, binding, 0, element, imagPart, realForImag);
    bindDelegateOutput(out, binding, output, element, imagPart);
    mqx_prim::detail::selectElement(op, element, 0);
    op.apply1Op(out, in);
  }
  void writeOutputs() override {
    mqx_prim::detail::finishFold(op, out, 0);
    mqx_prim::detail::storeOutput(out);
  }

  Op op;
  InRef in;
  OutRef out;
  bool imagPart;
  DelegateBinding<OutRef, InRef> binding;
};

// Both parts of a complex port, each with its own CxDUnary.
template <class Op, class OutRef, class InRef = OutRef>
class CxDUnaryElementwise : public CxDComponentwise<CxDUnary<Op, OutRef, InRef>> {
public:
  explicit CxDUnaryElementwise(const POperatorInfo& info) : CxDComponentwise<CxDUnary<Op, OutRef, InRef>>(info) {}
  // The imaginary part from its own description.
  CxDUnaryElementwise(const POperatorInfo& real, const POperatorInfo& imag)
      : CxDComponentwise<CxDUnary<Op, OutRef, InRef>>(typename CxDComponentwise<CxDUnary<Op, OutRef, InRef>>::PerPart{},
                                                      real, imag) {}
};

// ---------------------------------------------------------------------------
// Folds

// out = Op(...Op(Op(x0, x1), x2)..., xn): the first operand from
// loadOperand (or the operator's start value from loadIdentity), each
// further one from accumulate. With swapPart, operands after the first take
// the other part (real for imaginary and back).
template <class Op, class Ref>
class CxDReduce2Op : public CxDReduce {
public:
  CxDReduce2Op(const POperatorInfo& info, bool imagPart, bool swapPart)
      : op(info), first(info.getVarTypeIn(0)), operand(info.getVarTypeIn(1)), out(info.getVarTypeOut(0)),
        imagPart(imagPart), swapPart(swapPart) {}

  void apply(PWork& work, PWork::StepParam& step, unsigned element, unsigned output) override {
    binding.work = &work;
    binding.step = &step;
    bindDelegateOutput(out, binding, output, element, imagPart);
  }
  void writeOutputs() override {
    mqx_prim::detail::finishFold(op, out, 0);
    mqx_prim::detail::storeOutput(out);
  }
  void loadOperand(unsigned port, unsigned element) override {
    bindDelegateInput(first, binding, port, element, imagPart, realForImag);
    accumulator = &first;
    operandCount = 1;
  }
  void loadIdentity() override {
    mqx_prim::loadReduceStart(op, out);
    accumulator = &out;
    operandCount = 0;
  }
  void accumulate(unsigned port, unsigned element) override {
    const bool part = imagPart != (swapPart && operandCount > 0);
    bindDelegateInput(operand, binding, port, element, part, realForImag);
    // The bit packer places each input by the number of inputs before it.
    mqx_prim::detail::selectElement(op, static_cast<unsigned>(operandCount), 0);
    op.apply2Op(out, *accumulator, operand);
    ++operandCount;
    accumulator = &out;
  }

  Op op;
  Ref first;
  Ref operand;
  Ref out;
  bool imagPart;
  bool swapPart;
  DelegateBinding<Ref> binding;
  Ref* accumulator = &out;
  int operandCount = 0;
};

// Two reducing delegates, the real part's and the imaginary part's; every
// call goes to the real one first.
template <class D>
class CxDComponentwiseReduce : public CxDReduce {
public:
  template <class... Args>
  explicit CxDComponentwiseReduce(const Args&... args) : m_real(args..., false, false), m_imag(args..., true, false) {}

  void apply(PWork& work, PWork::StepParam& step, unsigned element, unsigned output) override {
    m_real.apply(work, step, element, output);
    m_imag.apply(work, step, element, output);
    // Operands are bound by the later calls, after this copy.
    m_real.realForImag = realForImag;
    m_imag.realForImag = realForImag;
  }
  void writeOutputs() override {
    m_real.writeOutputs();
    m_imag.writeOutputs();
  }
  void loadOperand(unsigned port, unsigned element) override {
    m_real.loadOperand(port, element);
    m_imag.loadOperand(port, element);
  }
  void loadIdentity() override {
    m_real.loadIdentity();
    m_imag.loadIdentity();
  }
  void accumulate(unsigned port, unsigned element) override {
    m_real.accumulate(port, element);
    m_imag.accumulate(port, element);
  }

  D m_real;
  D m_imag;
};

template <class Op, class Ref>
class CxD2InputsElementwise : public CxDComponentwiseReduce<CxDReduce2Op<Op, Ref>> {
public:
  explicit CxD2InputsElementwise(const POperatorInfo& info) : CxDComponentwiseReduce<CxDReduce2Op<Op, Ref>>(info) {}
};

// ---------------------------------------------------------------------------
// Stacks

// Addition on the reference kind's temporary value stack, driven by the
// tree reducer: pushOperand copies an operand into the output reference and
// pushes it; combineTop pops two values and pushes their sum; writeOutputs
// pops the result into the output and stores it.
template <class Op, class Ref>
class CxDBinaryStack : public CxDStack {
public:
  CxDBinaryStack(const POperatorInfo& info, bool imagPart)
      : op(info), a(info.getVarTypeIn(0)), b(info.getVarTypeIn(1)), out(info.getVarTypeOut(0)), imagPart(imagPart) {}

  void apply(PWork& work, PWork::StepParam& step, unsigned element, unsigned output) override {
    binding.work = &work;
    binding.step = &step;
    bindDelegateOutput(out, binding, output, element, imagPart);
  }
  void writeOutputs() override {
    out.pop();
    mqx_prim::detail::storeOutput(out);
  }
  void pushOperand(unsigned port, unsigned element) override {
    bindDelegateInput(a, binding, port, element, imagPart, false);
    out.setValue(a);
    out.push();
  }
  void combineTop() override {
    // Popping into a reference bound to a block value would overwrite it.
    a.bindReset();
    b.bindReset();
    b.pop();
    a.pop();
    if constexpr (std::is_same_v<Ref, simulation::SingleRef> || std::is_same_v<Ref, simulation::DoubleRef>)
      op.apply2Op(out, b, a);
    else
      op.apply2Op(out, a, b);
    out.push();
  }

  Op op;
  Ref a;
  Ref b;
  Ref out;
  bool imagPart;
  DelegateBinding<Ref> binding;
};

// Two stack delegates: the reducer's pass 0 sums the real parts, pass 1 the
// imaginary parts.
template <class D>
class CxDComponentwiseStack : public CxDStack {
public:
  template <class... Args>
  explicit CxDComponentwiseStack(const Args&... args) : m_real(args..., false), m_imag(args..., true) {}

  void apply(PWork& work, PWork::StepParam& step, unsigned element, unsigned output) override {
    m_real.apply(work, step, element, output);
    m_imag.apply(work, step, element, output);
  }
  void writeOutputs() override { current->writeOutputs(); }
  unsigned passCount() override { return 2; }
  void beginPass(unsigned pass) override { current = pass == 0 ? &m_real : &m_imag; }
  void pushOperand(unsigned port, unsigned element) override { current->pushOperand(port, element); }
  void combineTop() override { current->combineTop(); }

  D m_real;
  D m_imag;
  D* current = &m_real;
};

template <class Op, class Ref>
class CxDElementwiseBinaryStack : public CxDComponentwiseStack<CxDBinaryStack<Op, Ref>> {
public:
  explicit CxDElementwiseBinaryStack(const POperatorInfo& info)
      : CxDComponentwiseStack<CxDBinaryStack<Op, Ref>>(info) {}
};

// ---------------------------------------------------------------------------
// Two operators of one input

// Op1 of input 0 to output (output + the first description's first data
// output port), Op2 to output (output + the second description's).
template <class Op1, class Op2, class OutRef, class InRef = OutRef>
class CxDFusedUnaryPair : public ComplexDelegate {
public:
  CxDFusedUnaryPair(const POperatorInfo& first, const POperatorInfo& second, bool imagPart)
      : op1(first), op2(second), in(first.getVarTypeIn(0)), out1(first.getVarTypeOut(0)), out2(second.getVarTypeOut(0)),
        imagPart(imagPart), firstPort(firstDataOutput(first)), secondPort(firstDataOutput(second)) {}

  void apply(PWork& work, PWork::StepParam& step, unsigned element, unsigned output) override {
    binding.work = &work;
    binding.step = &step;
    bindDelegateInput(in, binding, 0, element, imagPart, realForImag);
    bindDelegateOutput(out1, binding, output + static_cast<unsigned>(firstPort), element, imagPart);
    bindDelegateOutput(out2, binding, output + static_cast<unsigned>(secondPort), element, imagPart);
    mqx_prim::detail::selectElement(op1, element, 0);
    mqx_prim::detail::selectElement(op2, element, 0);
    op1.apply1Op(out1, in);
    op2.apply1Op(out2, in);
  }
  void writeOutputs() override {
    mqx_prim::detail::storeOutput(out1);
    mqx_prim::detail::storeOutput(out2);
  }

  static int firstDataOutput(const POperatorInfo& info) {
    return info.m_dataPortsOut.empty() ? 0 : static_cast<int>(info.m_dataPortsOut.front().first);
  }

  Op1 op1;
  Op2 op2;
  InRef in;
  OutRef out1;
  OutRef out2;
  bool imagPart;
  DelegateBinding<OutRef, InRef> binding;
  int firstPort;
  int secondPort;
};

// ---------------------------------------------------------------------------
// Complex operators on both parts

// A complex two-operand operator (PComplexMultOp, PComplexMultWithShift,
// PComplexSubAdd) folded over complex operands; real inputs read a zero
// imaginary part.
template <class Op, class Ref>
class CxD2InputsReIm : public CxDReduce {
public:
  explicit CxD2InputsReIm(const POperatorInfo& info)
      : op(info), aRe(info.getVarTypeIn(0)), aIm(info.getVarTypeIn(0)), bRe(info.getVarTypeIn(1)),
        bIm(info.getVarTypeIn(1)), outRe(info.getVarTypeOut(0)), outIm(info.getVarTypeOut(0)) {}

  void apply(PWork& work, PWork::StepParam& step, unsigned element, unsigned output) override {
    binding.work = &work;
    binding.step = &step;
    bindDelegateOutput(outRe, binding, output, element, false);
    bindDelegateOutput(outIm, binding, output, element, true);
  }
  void writeOutputs() override {
    mqx_prim::detail::storeOutput(outRe);
    mqx_prim::detail::storeOutput(outIm);
  }
  void loadOperand(unsigned port, unsigned element) override {
    bindDelegateInput(aRe, binding, port, element, false, false);
    bindDelegateInput(aIm, binding, port, element, true, false);
    accRe = &aRe;
    accIm = &aIm;
  }
  void loadIdentity() override {
    op.initReduce(outRe, outIm);
    accRe = &outRe;
    accIm = &outIm;
  }
  void accumulate(unsigned port, unsigned element) override {
    bindDelegateInput(bRe, binding, port, element, false, false);
    bindDelegateInput(bIm, binding, port, element, true, false);
    op.apply(outRe, outIm, *accRe, *accIm, bRe, bIm);
    accRe = &outRe;
    accIm = &outIm;
  }

  Op op;
  Ref aRe, aIm;
  Ref bRe, bIm;
  Ref outRe, outIm;
  DelegateBinding<Ref> binding;
  Ref* accRe = &outRe;
  Ref* accIm = &outIm;
};

// A complex one-operand operator (PComplexConjugate, the constant
// multipliers) on input 0; the operator is told the element.
template <class Op, class Ref>
class CxDUnaryReIm : public ComplexDelegate {
public:
  explicit CxDUnaryReIm(const POperatorInfo& info)
      : op(info), inRe(info.getVarTypeOut(0)), inIm(info.getVarTypeOut(0)), outRe(info.getVarTypeOut(0)),
        outIm(info.getVarTypeOut(0)) {}

  void apply(PWork& work, PWork::StepParam& step, unsigned element, unsigned output) override {
    binding.work = &work;
    binding.step = &step;
    bindDelegateInput(inRe, binding, 0, element, false, false);
    bindDelegateInput(inIm, binding, 0, element, true, false);
    bindDelegateOutput(outRe, binding, output, element, false);
    bindDelegateOutput(outIm, binding, output, element, true);
    op.setElement(element);
    op.apply(outRe, outIm, inRe, inIm);
  }
  void writeOutputs() override {
    mqx_prim::detail::storeOutput(outRe);
    mqx_prim::detail::storeOutput(outIm);
  }

  Op op;
  Ref inRe, inIm;
  Ref outRe, outIm;
  DelegateBinding<Ref> binding;
};

// ---------------------------------------------------------------------------
// Unrolled operands

// Hands the operator (applyOp(outputs, inputs)) the successive elements of
// its ports: a port listed n times in an operand list supplies its elements
// 0 ... n-1 in list order. The element and output arguments are ignored; the
// cursors start again at every call.
template <class Op, class OutRef, class InRef = OutRef>
class CxDUnrolledScalar : public ComplexDelegate {
public:
  CxDUnrolledScalar(const POperatorInfo& info, bool imagPart)
      : op(info), imagPart(imagPart), outputs(info, simulation::POperands<OutRef>::OUTPUTS),
        inputs(info, simulation::POperands<InRef>::INPUTS) {}

  void apply(PWork& work, PWork::StepParam& step, unsigned, unsigned) override {
    binding.work = &work;
    binding.step = &step;
    inputCursor.assign(static_cast<size_t>(work.nInputs), 0u);
    outputCursor.assign(static_cast<size_t>(work.nOutputs), 0u);
    for (size_t i = 0; i < inputs.m_ctrlIndices.size(); ++i) {
      const unsigned port = inputs.m_ctrlIndices[i];
      const unsigned e = inputCursor.at(port)++;
      const bool imag = imagPart && work.inputs[port]->complexity == 2;
      const int index = work.flatInputIndex(port, e, imag, true);
      inputs.m_ctrlRefs[i]->bindIO(&step.inputs[index]);
    }
    for (size_t i = 0; i < inputs.m_dataIndices.size(); ++i) {
      const unsigned port = inputs.m_dataIndices[i];
      bindDelegateInput(*inputs.m_dataRefs[i], binding, port, inputCursor.at(port)++, imagPart, false);
    }
    for (size_t i = 0; i < outputs.m_ctrlIndices.size(); ++i) {
      const unsigned port = outputs.m_ctrlIndices[i];
      const int index = work.flatOutputIndex(port, outputCursor.at(port)++, imagPart);
      outputs.m_ctrlRefs[i]->bindIO(&step.outputs[index]);
    }
    for (size_t i = 0; i < outputs.m_dataIndices.size(); ++i) {
      const unsigned port = outputs.m_dataIndices[i];
      bindDelegateOutput(*outputs.m_dataRefs[i], binding, port, outputCursor.at(port)++, imagPart);
    }
    op.applyOp(outputs, inputs);
  }
  void writeOutputs() override {}

  Op op;
  bool imagPart;
  DelegateBinding<OutRef, InRef> binding;
  simulation::POperands<OutRef> outputs;
  simulation::POperands<InRef> inputs;
  std::vector<unsigned> inputCursor;
  std::vector<unsigned> outputCursor;
};

// ---------------------------------------------------------------------------
// Comparisons of two inputs

// result = Cmp(input 0, input 1) at one element and part; a real input's
// imaginary part reads 0 (realForImag is not applied).
template <class Op, class OutRef, class InRef>
class CxDBinary : public ComplexDelegate {
public:
  CxDBinary(const POperatorInfo& info, bool imagPart)
      : op(info), a(info.getVarTypeIn(0)), b(info.getVarTypeIn(1)), out(info.getVarTypeOut(0)), imagPart(imagPart) {}

  void apply(PWork& work, PWork::StepParam& step, unsigned element, unsigned output) override {
    binding.work = &work;
    binding.step = &step;
    bindDelegateInput(a, binding, 0, element, imagPart, false);
    bindDelegateInput(b, binding, 1, element, imagPart, false);
    bindDelegateOutput(out, binding, output, element, imagPart);
    op.apply2Op(out, a, b);
  }
  void writeOutputs() override { mqx_prim::detail::storeOutput(out); }

  Op op;
  InRef a;
  InRef b;
  OutRef out;
  bool imagPart;
  // The result goes to an intermediate when the delegate is merged.
  DelegateBinding<OutRef, InRef> binding;
};

// A complex comparison: the real parts and the imaginary parts are compared
// into the two parts of an intermediate cell, and the two one-bit results
// are merged (AND for less, greater-or-equal and equal; OR for not-equal)
// into the real result. A real operand's imaginary part is zero.
template <class Inner, class Merge, class OutRef>
class CxDComponentMerge : public ComplexDelegate {
public:
  CxDComponentMerge(const POperatorInfo& compare, const POperatorInfo& merge)
      : m_real(compare, false), m_imag(compare, true), m_cells(compare.getVarTypeOut(0), 1, 1, 2), m_merge(merge),
        m_first(merge.getVarTypeIn(0)), m_second(merge.getVarTypeIn(1)), m_out(merge.getVarTypeOut(0)),
        m_maskWidth(merge.m_intParams.size() > 0 ? merge.m_intParams[0] : 0),
        m_mask(merge.m_intParams.size() > 1 && merge.m_intParams[1] != 0) {
    m_real.binding.outputIntermediate = &m_cells;
    m_imag.binding.outputIntermediate = &m_cells;
  }

  void apply(PWork& work, PWork::StepParam& step, unsigned element, unsigned output) override {
    m_binding.work = &work;
    m_binding.step = &step;
    m_real.apply(work, step, element, output);
    m_imag.apply(work, step, element, output);
    m_real.writeOutputs();
    m_imag.writeOutputs();
    bindDelegateOutput(m_out, m_binding, output, element, false);
    m_cells.values.bindElem(m_first, 0, 0);
    m_cells.values.bindElem(m_second, 0, 1);
    m_merge.apply2Op(m_out, m_first, m_second);
  }
  void writeOutputs() override {
    if (m_mask) m_out.maskLower(m_out, static_cast<unsigned>(m_maskWidth));
  }

  Inner m_real;
  Inner m_imag;
  DelegateIntermediate<OutRef> m_cells;
  Merge m_merge;
  OutRef m_first;
  OutRef m_second;
  OutRef m_out;
  int m_maskWidth;
  bool m_mask;
  DelegateBinding<OutRef> m_binding;
};

template <class Cmp, class Merge, class OutRef, class InRef>
class CxDBinaryCompMerge : public CxDComponentMerge<CxDBinary<Cmp, OutRef, InRef>, Merge, OutRef> {
public:
  CxDBinaryCompMerge(const POperatorInfo& compare, const POperatorInfo& merge)
      : CxDComponentMerge<CxDBinary<Cmp, OutRef, InRef>, Merge, OutRef>(compare, merge) {}
};

// ---------------------------------------------------------------------------
// Delegates with control inputs

namespace mqx_prim::detail {
// Reads the operator's control values at the element: the integer of each
// listed control port (a scalar control serves every element; the imaginary
// part's delegate reads the real control value).
template <class Op, class Binding>
void readControlInputs(Op& op, const Binding& binding, unsigned element, bool imagPart) {
  // Operators without a control record (null) take their controls as
  // operands instead.
  simulation::ControlSignals* c = op.controlVector();
  if (!c) return;
  for (size_t i = 0; i < c->m_ctrlPorts.size(); ++i) {
    const int index = binding.work->flatInputIndex(c->m_ctrlPorts[i], element, imagPart, true);
    c->m_ctrlValues[i] = static_cast<int>(mpz_get_si(binding.step->inputs[index].m_value));
  }
}
} // namespace mqx_prim::detail

// A comparison whose relation control input 0 chooses, of inputs 1 and 2
// (real parts only).
template <class Op, class OutRef, class InRef>
class CxDCtrlBinary : public CxDBinary<Op, OutRef, InRef> {
public:
  CxDCtrlBinary(const POperatorInfo& info, bool imagPart) : CxDBinary<Op, OutRef, InRef>(info, imagPart) {}

  void apply(PWork& work, PWork::StepParam& step, unsigned element, unsigned output) override {
    this->binding.work = &work;
    this->binding.step = &step;
    mqx_prim::detail::readControlInputs(this->op, this->binding, element, this->imagPart);
    bindDelegateInput(this->a, this->binding, 1, element, this->imagPart, false);
    bindDelegateInput(this->b, this->binding, 2, element, this->imagPart, false);
    bindDelegateOutput(this->out, this->binding, output, element, this->imagPart);
    this->op.apply2Op(this->out, this->a, this->b);
  }
};

// A fold of the data inputs (block inputs 1, 2, ...) with an operator whose
// control input 0 chooses the operation: loadOperand and accumulate take
// port p as block input p + 1.
template <class Op, class Ref>
class CxDCtrl2Inputs : public CxDReduce {
public:
  CxDCtrl2Inputs(const POperatorInfo& info, bool imagPart)
      : op(info), first(info.getVarTypeIn(0)), second(info.getVarTypeIn(1)), out(info.getVarTypeOut(0)),
        imagPart(imagPart) {}
  // The componentwise wrapper's form; the operands take no swapped part.
  CxDCtrl2Inputs(const POperatorInfo& info, bool imagPart, bool) : CxDCtrl2Inputs(info, imagPart) {}

  void apply(PWork& work, PWork::StepParam& step, unsigned element, unsigned output) override {
    binding.work = &work;
    binding.step = &step;
    bindDelegateOutput(out, binding, output, element, imagPart);
    mqx_prim::detail::readControlInputs(op, binding, element, imagPart);
  }
  void writeOutputs() override { mqx_prim::detail::storeOutput(out); }
  void loadOperand(unsigned port, unsigned element) override {
    bindDelegateInput(first, binding, port + 1, element, imagPart, realForImag);
    current = &first;
  }
  void loadIdentity() override {
    out.setZero();
    current = &out;
  }
  void accumulate(unsigned port, unsigned element) override {
    bindDelegateInput(second, binding, port + 1, element, imagPart, realForImag);
    op.apply2Op(out, *current, second);
    current = &out;
  }

  Op op;
  Ref first;
  Ref second;
  Ref out;
  bool imagPart;
  DelegateBinding<Ref> binding;
  Ref* current = &out;
};

template <class Op, class Ref>
class CxDCtrl2InputsElementwise : public CxDComponentwiseReduce<CxDCtrl2Inputs<Op, Ref>> {
public:
  explicit CxDCtrl2InputsElementwise(const POperatorInfo& info)
      : CxDComponentwiseReduce<CxDCtrl2Inputs<Op, Ref>>(info) {}
};

// An operator of input 0 whose parameter comes from a control input (ldexp,
// integer power, polynomial bank).
template <class Op, class OutRef, class InRef = OutRef>
class CxDCtrlUnary : public ComplexDelegate {
public:
  CxDCtrlUnary(const POperatorInfo& info, bool imagPart)
      : op(info), in(info.getVarTypeIn(0)), out(info.getVarTypeOut(0)), imagPart(imagPart) {}

  void apply(PWork& work, PWork::StepParam& step, unsigned element, unsigned output) override {
    binding.work = &work;
    binding.step = &step;
    mqx_prim::detail::readControlInputs(op, binding, element, imagPart);
    bindDelegateInput(in, binding, 0, element, imagPart, realForImag);
    bindDelegateOutput(out, binding, output, element, imagPart);
    mqx_prim::detail::selectElement(op, element, 0);
    op.apply1Op(out, in);
  }
  void writeOutputs() override { mqx_prim::detail::storeOutput(out); }

  Op op;
  InRef in;
  OutRef out;
  bool imagPart;
  DelegateBinding<OutRef, InRef> binding;
};

// Routes one data input, chosen from the control values (multiplexer,
// priority selector), to the output; the stored integer passes unchanged.
// A choice of no input (negative) binds none.
template <class Op, class OutRef = simulation::FixedRef, class InRef = simulation::FixedRef>
class CxDSelUnary : public ComplexDelegate {
public:
  CxDSelUnary(const POperatorInfo& info, bool imagPart)
      : op(info), in(info.getVarTypeIn(0)), out(info.getVarTypeOut(0)), imagPart(imagPart) {}

  void apply(PWork& work, PWork::StepParam& step, unsigned element, unsigned output) override {
    binding.work = &work;
    binding.step = &step;
    mqx_prim::detail::readControlInputs(op, binding, element, imagPart);
    const int selected = op.dataSelect();
    if (selected >= 0) bindDelegateInput(in, binding, static_cast<unsigned>(selected), element, imagPart, false);
    bindDelegateOutput(out, binding, output, element, imagPart);
    op.apply1Op(out, in);
  }
  void writeOutputs() override {}

  Op op;
  InRef in;
  OutRef out;
  bool imagPart;
  DelegateBinding<OutRef, InRef> binding;
};

template <class Op, class OutRef = simulation::FixedRef, class InRef = simulation::FixedRef>
class CxDSelUnaryElementwise : public CxDComponentwise<CxDSelUnary<Op, OutRef, InRef>> {
public:
  explicit CxDSelUnaryElementwise(const POperatorInfo& info) : CxDComponentwise<CxDSelUnary<Op, OutRef, InRef>>(info) {}
};

// ---------------------------------------------------------------------------
// Operators over operand sets, and sources

namespace mqx_prim::detail {
template <class Op>
auto readControlsIfAny(Op& op, const auto& binding, unsigned element, bool imagPart, int)
    -> decltype(op.controlVector(), void()) {
  readControlInputs(op, binding, element, imagPart);
}
template <class Op>
void readControlsIfAny(Op&, const auto&, unsigned, bool, long) {}
} // namespace mqx_prim::detail

// Binds the operator's operand sets at the element (control operands to the
// block's values directly, a real control serving the imaginary part; data
// operands by the binding rules, a real input's imaginary part reading 0)
// and runs applyOp(outputs, inputs). Fixed-point operands take the wide
// fixed type, float operands their ports' recorded types.
template <class Op, class OutRef, class InRef = OutRef>
class CxDGeneralScalar : public ComplexDelegate {
public:
  CxDGeneralScalar(const POperatorInfo& info, bool imagPart)
      : op(info), imagPart(imagPart),
        outputs(info, simulation::POperands<OutRef>::OUTPUTS, !std::is_same_v<OutRef, simulation::FixedRef>),
        inputs(info, simulation::POperands<InRef>::INPUTS, !std::is_same_v<InRef, simulation::FixedRef>) {}

  void apply(PWork& work, PWork::StepParam& step, unsigned element, unsigned) override {
    binding.work = &work;
    binding.step = &step;
    bindOperands(element);
    op.applyOp(outputs, inputs);
  }
  void writeOutputs() override {
    for (OutRef* r : outputs.m_dataRefs) mqx_prim::detail::storeOutput(*r);
  }

protected:
  // Control inputs (an element a port lacks reads 0) and data inputs.
  void bindInputs(unsigned element) {
    PWork& work = *binding.work;
    PWork::StepParam& step = *binding.step;
    for (size_t i = 0; i < inputs.m_ctrlIndices.size(); ++i) {
      const int index = work.flatInputIndex(inputs.m_ctrlIndices[i], element, imagPart, true);
      if (index < 0) {
        inputs.m_ctrlRefs[i]->bindIO(nullptr);
        inputs.m_ctrlRefs[i]->setZero();
      } else {
        inputs.m_ctrlRefs[i]->bindIO(&step.inputs[index]);
      }
    }
    for (size_t i = 0; i < inputs.m_dataIndices.size(); ++i)
      bindDelegateInput(*inputs.m_dataRefs[i], binding, inputs.m_dataIndices[i], element, imagPart, false);
  }
  void bindOperands(unsigned element) {
    PWork& work = *binding.work;
    PWork::StepParam& step = *binding.step;
    bindInputs(element);
    for (size_t i = 0; i < outputs.m_ctrlIndices.size(); ++i)
      outputs.m_ctrlRefs[i]->bindIO(&step.outputs[work.flatOutputIndex(outputs.m_ctrlIndices[i], element, imagPart)]);
    for (size_t i = 0; i < outputs.m_dataIndices.size(); ++i)
      bindDelegateOutput(*outputs.m_dataRefs[i], binding, outputs.m_dataIndices[i], element, imagPart);
    // The element selects the operator's state slot.
    mqx_prim::detail::selectElement(op, element, 0);
  }

public:
  Op op;
  bool imagPart;
  DelegateBinding<OutRef, InRef> binding;
  simulation::POperands<OutRef> outputs;
  simulation::POperands<InRef> inputs;
};

// The same, reading the operator's control values first when it keeps any.
template <class Op, class OutRef, class InRef = OutRef>
class CxDCtrlGeneralScalar : public CxDGeneralScalar<Op, OutRef, InRef> {
public:
  using CxDGeneralScalar<Op, OutRef, InRef>::CxDGeneralScalar;
  void apply(PWork& work, PWork::StepParam& step, unsigned element, unsigned output) override {
    this->binding.work = &work;
    this->binding.step = &step;
    mqx_prim::detail::readControlsIfAny(this->op, this->binding, element, this->imagPart, 0);
    this->bindOperands(element);
    this->op.applyOp(this->outputs, this->inputs);
    (void)output;
  }
};

template <class Op, class OutRef, class InRef = OutRef>
class CxDGeneralElementwise : public CxDComponentwise<CxDGeneralScalar<Op, OutRef, InRef>> {
public:
  explicit CxDGeneralElementwise(const POperatorInfo& info)
      : CxDComponentwise<CxDGeneralScalar<Op, OutRef, InRef>>(info) {}
};

// The imaginary part's description may differ (a state offset past the real
// part's slots).
template <class Op, class OutRef, class InRef = OutRef>
class CxDCtrlGeneralElementwise : public CxDComponentwise<CxDCtrlGeneralScalar<Op, OutRef, InRef>> {
public:
  CxDCtrlGeneralElementwise(const POperatorInfo& real, const POperatorInfo& imag)
      : CxDComponentwise<CxDCtrlGeneralScalar<Op, OutRef, InRef>>(
            typename CxDComponentwise<CxDCtrlGeneralScalar<Op, OutRef, InRef>>::PerPart{}, real, imag) {}
};

// An operator without inputs writing output `output` at the element
// (constant, lookup table).
template <class Op, class Ref = simulation::FixedRef>
class CxDSource : public ComplexDelegate {
public:
  CxDSource(const POperatorInfo& info, bool imagPart) : op(info), out(info.getVarTypeOut(0)), imagPart(imagPart) {}

  void apply(PWork& work, PWork::StepParam& step, unsigned element, unsigned output) override {
    binding.work = &work;
    binding.step = &step;
    run(element, output);
  }
  void writeOutputs() override {}

  Op op;
  Ref out;
  bool imagPart;
  DelegateBinding<Ref> binding;

protected:
  void run(unsigned element, unsigned output) {
    bindDelegateOutput(out, binding, output, element, imagPart);
    op.setElement(element);
    op.applyOp(out);
  }
};

// A source whose operator reads control inputs (the lookup table's address).
template <class Op, class Ref = simulation::FixedRef>
class CxDCtrlSource : public CxDSource<Op, Ref> {
public:
  using CxDSource<Op, Ref>::CxDSource;
  void apply(PWork& work, PWork::StepParam& step, unsigned element, unsigned output) override {
    this->binding.work = &work;
    this->binding.step = &step;
    mqx_prim::detail::readControlInputs(this->op, this->binding, element, this->imagPart);
    this->run(element, output);
  }
};

template <class Op, class Ref = simulation::FixedRef>
class CxDSourceElementwise : public CxDComponentwise<CxDSource<Op, Ref>> {
public:
  CxDSourceElementwise(const POperatorInfo& real, const POperatorInfo& imag)
      : CxDComponentwise<CxDSource<Op, Ref>>(typename CxDComponentwise<CxDSource<Op, Ref>>::PerPart{}, real, imag) {}
};

template <class Op, class Ref = simulation::FixedRef>
class CxDCtrlSourceElementwise : public CxDComponentwise<CxDCtrlSource<Op, Ref>> {
public:
  CxDCtrlSourceElementwise(const POperatorInfo& real, const POperatorInfo& imag)
      : CxDComponentwise<CxDCtrlSource<Op, Ref>>(typename CxDComponentwise<CxDCtrlSource<Op, Ref>>::PerPart{}, real,
                                                 imag) {}
};

// Splits an operator with state into an output phase (feedOutput: the
// outputs bound at the element, control outputs modulo their port's width,
// written from the state) and an update phase (updateState: the inputs bound, the state
// advanced), for the work object that runs the two in separate callbacks.
template <class Op>
class CxDGeneralNonComb : public CxDGeneralScalar<Op, simulation::FixedRef> {
public:
  using CxDGeneralScalar<Op, simulation::FixedRef>::CxDGeneralScalar;

  bool feedOutput(PWork& work, PWork::StepParam& step, unsigned element) override {
    this->binding.work = &work;
    this->binding.step = &step;
    auto& outs = this->outputs;
    // A scalar control output is written by every element; the last stays.
    for (size_t i = 0; i < outs.m_ctrlIndices.size(); ++i) {
      const unsigned port = outs.m_ctrlIndices[i];
      const unsigned e = element % static_cast<unsigned>(std::max(work.outputs[port]->vecWidth, 1));
      const bool imag = this->imagPart && work.outputs[port]->complexity == 2;
      outs.m_ctrlRefs[i]->bindIO(&step.outputs[work.flatOutputIndex(port, e, imag)]);
    }
    for (size_t i = 0; i < outs.m_dataIndices.size(); ++i)
      bindDelegateOutput(*outs.m_dataRefs[i], this->binding, outs.m_dataIndices[i], element, this->imagPart);
    mqx_prim::detail::selectElement(this->op, element, 0);
    return this->op.feedOutput(outs);
  }
  void updateState(PWork& work, PWork::StepParam& step, unsigned element) override {
    this->binding.work = &work;
    this->binding.step = &step;
    this->bindInputs(element);
    mqx_prim::detail::selectElement(this->op, element, 0);
    this->op.updateState(this->inputs);
  }
};

// Both parts of a complex FIFO: the real part's delegate and the imaginary
// part's (its own description, state cells after the real part's), every
// call to the real part first; feedOutput answers whether either part needs
// the input-dependent step.
template <class Op>
class CxDGeneralNonCombElementwise : public ComplexDelegate {
public:
  CxDGeneralNonCombElementwise(const POperatorInfo& real, const POperatorInfo& imag)
      : m_real(real, false), m_imag(imag, true) {}

  void apply(PWork& work, PWork::StepParam& step, unsigned element, unsigned output) override {
    m_real.apply(work, step, element, output);
    m_imag.apply(work, step, element, output);
  }
  void writeOutputs() override {
    m_real.writeOutputs();
    m_imag.writeOutputs();
  }
  bool feedOutput(PWork& work, PWork::StepParam& step, unsigned element) override {
    const bool real = m_real.feedOutput(work, step, element);
    const bool imag = m_imag.feedOutput(work, step, element);
    return real || imag;
  }
  void updateState(PWork& work, PWork::StepParam& step, unsigned element) override {
    m_real.updateState(work, step, element);
    m_imag.updateState(work, step, element);
  }

  CxDGeneralNonComb<Op> m_real;
  CxDGeneralNonComb<Op> m_imag;
};
