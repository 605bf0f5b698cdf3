#pragma once
// The arithmetic operators of the float reference kinds (SingleRef,
// DoubleRef, VarFloatRef) beside their fixed-point forms in fixed_ops.h:
// copy, addition, subtraction and multiplication. Single and double compute
// natively and round each operation; variable precision rounds to nearest
// (ties to even) at the precision of the receiving reference.
//
// Reductions start from +0 for the additive operators (PBaseOp) and from 1
// for the product. Equality and inequality of the float kinds give a
// fixed-point 1 or 0: a NaN on either side gives 0 for both (not-equal means
// less or greater), and +0 equals -0. The add/subtract with a control input
// adds when control value 0 is non-zero and subtracts otherwise.

#include "simulation/operator_base.h"
#include "simulation/operator_info.h"

namespace simulation {

template <class R> struct PIdentity;
template <class R> struct PAddOp;
template <class R> struct PSubOp;
template <class R> struct PMultOp;
template <class R> struct PCompareEQ;
template <class R> struct PCompareNE;
template <class R> class PAddSubCtrl;

namespace detail {
template <class R> struct FloatIdentity : PBaseOp<R> {
  FloatIdentity() = default;
  explicit FloatIdentity(const OperatorInfo&) {}
  void apply1Op(R& out, const R& in) const { out.setValue(in); }
};
template <class R> struct FloatAdd : PBaseOp<R> {
  FloatAdd() = default;
  explicit FloatAdd(const OperatorInfo&) {}
  void apply2Op(R& out, const R& a, const R& b) const { out.setAdd(a, b); }
};
template <class R> struct FloatSub : PBaseOp<R> {
  FloatSub() = default;
  explicit FloatSub(const OperatorInfo&) {}
  void apply2Op(R& out, const R& a, const R& b) const { out.setSub(a, b); }
};
template <class R> struct FloatMult : PBaseOp<R> {
  FloatMult() = default;
  explicit FloatMult(const OperatorInfo&) {}
  void apply2Op(R& out, const R& a, const R& b) const { out.setMult(a, b); }
  void initReduce(R& r) const { r.setOne(); }
};
template <class R> struct FloatEQ : PBaseOp<R> {
  FloatEQ() = default;
  explicit FloatEQ(const OperatorInfo&) {}
  void apply2Op(FixedRef& out, const R& a, const R& b) const { out.setValue(a.isEqual(b) ? 1 : 0); }
};
template <class R> struct FloatNE : PBaseOp<R> {
  FloatNE() = default;
  explicit FloatNE(const OperatorInfo&) {}
  void apply2Op(FixedRef& out, const R& a, const R& b) const {
    out.setValue(a.lessThan(b) || b.lessThan(a) ? 1 : 0);
  }
};
// The control record of the float operators with control inputs.
template <class R> struct FloatCtrlOp : PBaseOp<R> {
  ControlSignals* controlVector() { return &m_ctrl; }
  const ControlSignals* controlVector() const { return &m_ctrl; }
  ControlSignals m_ctrl;
};
// a + b when control value 0 is non-zero, else a - b, rounded to the kind.
template <class R> struct FloatAddSubCtrl : FloatCtrlOp<R> {
  FloatAddSubCtrl() { this->m_ctrl.controlPort(0); }
  explicit FloatAddSubCtrl(const OperatorInfo&) : FloatAddSubCtrl() {}
  void apply2Op(R& out, const R& a, const R& b) const {
    if (this->m_ctrl.m_ctrlValues[0] != 0)
      out.setAdd(b, a);
    else
      out.setSub(a, b);
  }
};
} // namespace detail

template <> struct PIdentity<SingleRef> : detail::FloatIdentity<SingleRef> {
  using FloatIdentity::FloatIdentity;
};
template <> struct PIdentity<DoubleRef> : detail::FloatIdentity<DoubleRef> {
  using FloatIdentity::FloatIdentity;
};
template <> struct PIdentity<VarFloatRef> : detail::FloatIdentity<VarFloatRef> {
  using FloatIdentity::FloatIdentity;
};
template <> struct PAddOp<SingleRef> : detail::FloatAdd<SingleRef> {
  using FloatAdd::FloatAdd;
};
template <> struct PAddOp<DoubleRef> : detail::FloatAdd<DoubleRef> {
  using FloatAdd::FloatAdd;
};
template <> struct PAddOp<VarFloatRef> : detail::FloatAdd<VarFloatRef> {
  using FloatAdd::FloatAdd;
};
template <> struct PSubOp<SingleRef> : detail::FloatSub<SingleRef> {
  using FloatSub::FloatSub;
};
template <> struct PSubOp<DoubleRef> : detail::FloatSub<DoubleRef> {
  using FloatSub::FloatSub;
};
template <> struct PSubOp<VarFloatRef> : detail::FloatSub<VarFloatRef> {
  using FloatSub::FloatSub;
};
template <> struct PMultOp<SingleRef> : detail::FloatMult<SingleRef> {
  using FloatMult::FloatMult;
};
template <> struct PMultOp<DoubleRef> : detail::FloatMult<DoubleRef> {
  using FloatMult::FloatMult;
};
template <> struct PMultOp<VarFloatRef> : detail::FloatMult<VarFloatRef> {
  using FloatMult::FloatMult;
};

template <> struct PCompareEQ<SingleRef> : detail::FloatEQ<SingleRef> {
  using FloatEQ::FloatEQ;
};
template <> struct PCompareEQ<DoubleRef> : detail::FloatEQ<DoubleRef> {
  using FloatEQ::FloatEQ;
};
template <> struct PCompareEQ<VarFloatRef> : detail::FloatEQ<VarFloatRef> {
  using FloatEQ::FloatEQ;
};
template <> struct PCompareNE<SingleRef> : detail::FloatNE<SingleRef> {
  using FloatNE::FloatNE;
};
template <> struct PCompareNE<DoubleRef> : detail::FloatNE<DoubleRef> {
  using FloatNE::FloatNE;
};
template <> struct PCompareNE<VarFloatRef> : detail::FloatNE<VarFloatRef> {
  using FloatNE::FloatNE;
};

template <> class PAddSubCtrl<SingleRef> : public detail::FloatAddSubCtrl<SingleRef> {
public:
  using FloatAddSubCtrl::FloatAddSubCtrl;
};
template <> class PAddSubCtrl<DoubleRef> : public detail::FloatAddSubCtrl<DoubleRef> {
public:
  using FloatAddSubCtrl::FloatAddSubCtrl;
};
template <> class PAddSubCtrl<VarFloatRef> : public detail::FloatAddSubCtrl<VarFloatRef> {
public:
  using FloatAddSubCtrl::FloatAddSubCtrl;
};

} // namespace simulation
