#pragma once
// The step wrappers that run an operator (a class named P...) as a step of an
// execution model. Each binds the model's working references (or its own
// operand references) to storage locations and calls the operator:
//
//   ExecStepUnaryOp<P>         one input, one output: apply1Op(out, in)
//   ExecStepBinaryOp<P>        two inputs, one output: apply2Op(out, a, b)
//   ExecStepLogicalBitwise<P>  two or more inputs folded into one output:
//                              apply2Op per further input, then postProcess
//   ExecStepSelectCtrl<P>      reads its control inputs as 32-bit ints, then
//                              computes output 0 from the input they select;
//                              an optional output 1 receives the valid flag
//   ExecStepBinaryOpCtrl<P>    reads input 2 as a control value, then
//                              apply2Op(out, input 0, input 1)
//   ExecStepPrimitive<P>       operand sets built from the operator
//                              information, the operator's state at a frame
//                              location: applyOp(outputs, inputs)
//   ExecStepUpdate<P>          input operands only: updateState(inputs)
//
// Every constructor takes the output before the inputs. A step computes
// through the model's shared working references, so the steps of one model
// run on one thread at a time.

#include <string>
#include <vector>

#include "simulation/execution_steps.h"
#include "simulation/operator_info.h"

namespace simulation {

// The class name of an operator as transcripts show it
// ("class simulation::PNot"). Operators of this library spell it with a
// static className(); operators without one get a specialisation.
template <class P> struct OperatorClassName {
  static std::string get() { return P::className(); }
};

// "class simulation::<wrapper><<operator>>", with a space before the closing
// bracket when the operator's own name ends in one.
inline std::string stepTemplateClassName(const char* wrapper, const std::string& op) {
  const bool nested = !op.empty() && op.back() == '>';
  return simulationTemplateClassName(wrapper, nested ? op + " " : op);
}

template <class P> class ExecStepUnaryOp : public ExecStep1Op<ExecStepUnaryOp<P>> {
  using Base = ExecStep1Op<ExecStepUnaryOp<P>>;

public:
  ExecStepUnaryOp() = default;
  // outputs [out], inputs [in]; the operator is default-built.
  ExecStepUnaryOp(int out, int in) : Base(out, in) {}
  // The same with the operator built from the information.
  ExecStepUnaryOp(const OperatorInfo& info, int out, int in) : Base(out, in), m_op(info) {}
  ExecStepUnaryOp(const ExecStepUnaryOp&) = default;
  ExecStepUnaryOp& operator=(const ExecStepUnaryOp&) = default;

  void execute(ExecutionModel& m) override {
    this->bindOperands(m);
    m_op.apply1Op(m.getOutputRef(), m.getFirstInputRef());
  }
  void transcribeOp(TranscriptionStep& t) const override { m_op.transcribeOp(t); }
  std::string getClassName() const override {
    return stepTemplateClassName("ExecStepUnaryOp", OperatorClassName<P>::get());
  }

  P& getOp() { return m_op; }
  const P& getOp() const { return m_op; }

private:
  P m_op;
};

template <class P> class ExecStepBinaryOp : public ExecStepNode<ExecStepBinaryOp<P>> {
public:
  // No enable, empty address lists, a default-built operator (where the
  // operator has a default constructor).
  ExecStepBinaryOp() = default;
  // outputs [out], inputs [in0, in1].
  ExecStepBinaryOp(const OperatorInfo& info, int out, int in0, int in1) : m_op(info) {
    this->m_outAddr.push_back(out);
    this->m_inAddr.push_back(in0);
    this->m_inAddr.push_back(in1);
  }
  // outputs [out]; the two inputs are appended with addInput.
  ExecStepBinaryOp(const OperatorInfo& info, int out) : m_op(info) { this->m_outAddr.push_back(out); }
  ExecStepBinaryOp(const ExecStepBinaryOp&) = default;
  ExecStepBinaryOp& operator=(const ExecStepBinaryOp&) = default;

  void execute(ExecutionModel& m) override {
    FixedRef& out = m.getOutputRef();
    FixedRef& a = m.getFirstInputRef();
    FixedRef& b = m.getSecondInputRef();
    m.bindToStorage(out, this->m_outAddr[0]);
    m.bindToStorage(a, this->m_inAddr[0]);
    m.bindToStorage(b, this->m_inAddr[1]);
    m_op.apply2Op(out, a, b);
  }
  void transcribeOp(TranscriptionStep& t) const override { m_op.transcribeOp(t); }
  std::string getClassName() const override {
    return stepTemplateClassName("ExecStepBinaryOp", OperatorClassName<P>::get());
  }

  P& getOp() { return m_op; }
  const P& getOp() const { return m_op; }

private:
  P m_op;
};

template <class P> class ExecStepLogicalBitwise : public ExecStepNode<ExecStepLogicalBitwise<P>> {
public:
  ExecStepLogicalBitwise() = default;
  // outputs [out]; two or more inputs are appended with addInput.
  ExecStepLogicalBitwise(const OperatorInfo& info, int out) : m_op(info) { this->m_outAddr.push_back(out); }
  ExecStepLogicalBitwise(const ExecStepLogicalBitwise&) = default;
  ExecStepLogicalBitwise& operator=(const ExecStepLogicalBitwise&) = default;

  // out = x0 op x1, then out = out op xi for every further input; the
  // operator's current input index is set before each call.
  void execute(ExecutionModel& m) override {
    FixedRef& out = m.getOutputRef();
    FixedRef& a = m.getFirstInputRef();
    FixedRef& b = m.getSecondInputRef();
    const std::vector<int>& in = this->m_inAddr;
    m.bindToStorage(out, this->m_outAddr[0]);
    m.bindToStorage(a, in[0]);
    m.bindToStorage(b, in[1]);
    m_op.setElement(1);
    m_op.apply2Op(out, a, b);
    for (std::size_t i = 2; i < in.size(); ++i) {
      m.bindToStorage(a, in[i]);
      m_op.setElement(static_cast<unsigned>(i));
      m_op.apply2Op(out, out, a);
    }
    m_op.postProcess(out);
  }
  // The operator's lines, then "bitwise" = the number of inputs.
  void transcribeOp(TranscriptionStep& t) const override {
    m_op.transcribeOp(t);
    t.putParam("bitwise", static_cast<unsigned>(this->m_inAddr.size()));
  }
  std::string getClassName() const override {
    return stepTemplateClassName("ExecStepLogicalBitwise", OperatorClassName<P>::get());
  }

  P& getOp() { return m_op; }
  const P& getOp() const { return m_op; }

private:
  P m_op;
};

template <class P> class ExecStepSelectCtrl : public ExecStepNode<ExecStepSelectCtrl<P>> {
public:
  ExecStepSelectCtrl() = default;
  // outputs [out]; the inputs (and an optional valid output) are appended
  // with addInput (addOutput) in the operator's layout.
  ExecStepSelectCtrl(const OperatorInfo& info, int out) : m_op(info) { this->m_outAddr.push_back(out); }
  ExecStepSelectCtrl(const ExecStepSelectCtrl&) = default;
  ExecStepSelectCtrl& operator=(const ExecStepSelectCtrl&) = default;

  void execute(ExecutionModel& m) override {
    FixedRef& a = m.getFirstInputRef();
    FixedRef& out = m.getOutputRef();
    const std::vector<int>& in = this->m_inAddr;
    ControlSignals& ctrl = *m_op.controlVector();
    for (std::size_t j = 0; j < ctrl.m_ctrlPorts.size(); ++j) {
      m.bindToStorage(a, in[ctrl.m_ctrlPorts[j]]);
      ctrl.m_ctrlValues[j] = a.getSignedInt();
    }
    m.bindToStorage(out, this->m_outAddr[0]);
    if constexpr (requires(P& p) { p.dataSelect(); }) {
      // An invalid selection leaves the reference on the last control input;
      // the operator then writes 0.
      const int sel = m_op.dataSelect();
      if (sel >= 0)
        m.bindToStorage(a, in[static_cast<std::size_t>(sel)]);
    } else {
      m.bindToStorage(a, in[0]);
    }
    m_op.apply1Op(out, a);
    if (this->m_outAddr.size() >= 2) {
      m.bindToStorage(out, this->m_outAddr[1]);
      out.setValue(m_op.isValid() ? 1 : 0);
    }
  }
  void transcribeOp(TranscriptionStep& t) const override { m_op.transcribeOp(t); }
  std::string getClassName() const override {
    return stepTemplateClassName("ExecStepSelectCtrl", OperatorClassName<P>::get());
  }

  P& getOp() { return m_op; }
  const P& getOp() const { return m_op; }

private:
  P m_op;
};

template <class P> class ExecStepBinaryOpCtrl : public ExecStepNode<ExecStepBinaryOpCtrl<P>> {
public:
  ExecStepBinaryOpCtrl() = default;
  // outputs [out], inputs [a, b, ctrl].
  ExecStepBinaryOpCtrl(const OperatorInfo& info, int out, int a, int b, int ctrl) : m_op(info) {
    this->m_outAddr.push_back(out);
    this->m_inAddr.push_back(a);
    this->m_inAddr.push_back(b);
    this->m_inAddr.push_back(ctrl);
  }
  ExecStepBinaryOpCtrl(const ExecStepBinaryOpCtrl&) = default;
  ExecStepBinaryOpCtrl& operator=(const ExecStepBinaryOpCtrl&) = default;

  // Input 2 is read straight into control value 0 (low 32 bits, signed).
  void execute(ExecutionModel& m) override {
    FixedRef& out = m.getOutputRef();
    FixedRef& a = m.getFirstInputRef();
    FixedRef& b = m.getSecondInputRef();
    m.bindToStorage(a, this->m_inAddr[2]);
    m_op.controlVector()->m_ctrlValues[0] = a.getSignedInt();
    m.bindToStorage(out, this->m_outAddr[0]);
    m.bindToStorage(a, this->m_inAddr[0]);
    m.bindToStorage(b, this->m_inAddr[1]);
    m_op.apply2Op(out, a, b);
  }
  void transcribeOp(TranscriptionStep& t) const override { m_op.transcribeOp(t); }
  std::string getClassName() const override {
    return stepTemplateClassName("ExecStepBinaryOpCtrl", OperatorClassName<P>::get());
  }

  P& getOp() { return m_op; }
  const P& getOp() const { return m_op; }

private:
  P m_op;
};

namespace detail {

// Binds every reference of an operand set to the location at its index in
// the address list: control references first, then data references.
inline void bindOperandSet(ExecutionModel& m, POperands<FixedRef>& ops, const std::vector<int>& addr) {
  for (std::size_t k = 0; k < ops.m_ctrlRefs.size(); ++k)
    m.bindToStorage(*ops.m_ctrlRefs[k], addr[ops.m_ctrlIndices[k]]);
  for (std::size_t k = 0; k < ops.m_dataRefs.size(); ++k)
    m.bindToStorage(*ops.m_dataRefs[k], addr[ops.m_dataIndices[k]]);
}

// "<prefix>_ctrl" per control index, then "<prefix>_data" per data index.
inline void transcribeOperandSet(TranscriptionStep& t, const POperands<FixedRef>& ops, const std::string& prefix) {
  for (unsigned i : ops.m_ctrlIndices)
    t.putParam(prefix + "_ctrl", i);
  for (unsigned i : ops.m_dataIndices)
    t.putParam(prefix + "_data", i);
}

} // namespace detail

template <class P> class ExecStepPrimitive : public ExecStepNode<ExecStepPrimitive<P>> {
public:
  // No operands and no frame location (-1).
  ExecStepPrimitive() = default;
  // The operator from the information; the input and output operand sets
  // from its control ports, then its data ports, in list order (the ports'
  // recorded types are not used: every operand is of the legacy fixed type).
  // A negative frame location binds no state.
  ExecStepPrimitive(const OperatorInfo& info, const std::vector<int>& outs, const std::vector<int>& ins,
                    int frameLocation)
      : m_op(info), m_inOps(info, POperands<FixedRef>::INPUTS), m_outOps(info, POperands<FixedRef>::OUTPUTS),
        m_frameLocation(frameLocation) {
    this->m_outAddr = outs;
    this->m_inAddr = ins;
  }
  ExecStepPrimitive(const ExecStepPrimitive&) = default;
  ExecStepPrimitive& operator=(const ExecStepPrimitive&) = default;

  void execute(ExecutionModel& m) override {
    if (m_frameLocation >= 0)
      m_op.setStorageRef(m.getStorageRef(m_frameLocation));
    detail::bindOperandSet(m, m_inOps, this->m_inAddr);
    detail::bindOperandSet(m, m_outOps, this->m_outAddr);
    m_op.applyOp(m_outOps, m_inOps);
  }
  // The operator's lines, "frameloc", the input set, the output set.
  void transcribeOp(TranscriptionStep& t) const override {
    m_op.transcribeOp(t);
    t.putParam("frameloc", m_frameLocation);
    detail::transcribeOperandSet(t, m_inOps, "in");
    detail::transcribeOperandSet(t, m_outOps, "out");
  }
  std::string getClassName() const override {
    return stepTemplateClassName("ExecStepPrimitive", OperatorClassName<P>::get());
  }

  P& getOp() { return m_op; }
  const P& getOp() const { return m_op; }
  const POperands<FixedRef>& getInOps() const { return m_inOps; }
  const POperands<FixedRef>& getOutOps() const { return m_outOps; }
  int getFrameLocation() const { return m_frameLocation; }

private:
  P m_op;
  POperands<FixedRef> m_inOps;
  POperands<FixedRef> m_outOps;
  int m_frameLocation = -1;
};

template <class P> class ExecStepUpdate : public ExecStepNode<ExecStepUpdate<P>> {
public:
  // No operands; frame location -1.
  ExecStepUpdate() = default;
  // Inputs only. The state is bound at the frame location whatever its
  // sign: a negative location is a temporary shared by every page.
  ExecStepUpdate(const OperatorInfo& info, const std::vector<int>& ins, int frameLocation)
      : m_op(info), m_inOps(info, POperands<FixedRef>::INPUTS), m_frameLocation(frameLocation) {
    this->m_inAddr = ins;
  }
  ExecStepUpdate(const ExecStepUpdate&) = default;
  ExecStepUpdate& operator=(const ExecStepUpdate&) = default;

  void execute(ExecutionModel& m) override {
    m_op.setStorageRef(m.getStorageRef(m_frameLocation));
    detail::bindOperandSet(m, m_inOps, this->m_inAddr);
    m_op.updateState(m_inOps);
  }
  // The operator's lines, "frameloc", the input set.
  void transcribeOp(TranscriptionStep& t) const override {
    m_op.transcribeOp(t);
    t.putParam("frameloc", m_frameLocation);
    detail::transcribeOperandSet(t, m_inOps, "in");
  }
  std::string getClassName() const override {
    return stepTemplateClassName("ExecStepUpdate", OperatorClassName<P>::get());
  }

  P& getOp() { return m_op; }
  const P& getOp() const { return m_op; }
  const POperands<FixedRef>& getInOps() const { return m_inOps; }
  int getFrameLocation() const { return m_frameLocation; }

private:
  P m_op;
  POperands<FixedRef> m_inOps;
  int m_frameLocation = -1;
};

} // namespace simulation
