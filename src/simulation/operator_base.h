#pragma once
// Bases of the operators (classes named P...). Operators are plain classes
// without virtual operations; the step wrappers and the block delegates are
// templates over the operator class and call a fixed set of members, whose
// defaults come from PBaseOp:
//
//   controlVector()      the control-input record, or null       (null)
//   dataOffset()         offset into the data operands           (0)
//   setElement(e)        select element e of a vector signal     (nothing)
//   setStorageRef(v, l)  where the state vector and block are    (state bases)
//   initReduce(r)        neutral start value of a reduction      (0)
//   postProcess(r)       finish a value after a reduction        (nothing)
//
// State-holding operators keep references into a state vector that lives
// outside them (model storage or an OperationState) and rebind them before
// every computation.

#include <climits>
#include <memory>
#include <utility>

#include "simulation/operator_info.h"
#include "simulation/simulation_messages.h"

class TranscriptionStep;

namespace simulation {

template <class R> struct PBaseOp {
  PBaseOp() = default;
  PBaseOp(const PBaseOp&) = default;
  PBaseOp& operator=(const PBaseOp&) { return *this; }

  ControlSignals* controlVector() { return nullptr; }
  const ControlSignals* controlVector() const { return nullptr; }
  unsigned dataOffset() const { return 0; }
  void setElement(unsigned) {}
  void initReduce(R& r) const { r.setZero(); }
  void postProcess(R&) const {}
};

template <class R> struct PReduce;

// The base of the division and product reductions over elements: they start
// from 1.
template <> struct PReduce<FixedRef> : PBaseOp<FixedRef> {
  void initReduce(FixedRef& r) const { r.setOne(); }
};

// An operator whose state block lives in a state vector. State value k of
// element e is entry m_offset + e * L + k, L being the operator's
// stateVectorLength().
template <class R> class PStateOp : public PBaseOp<R> {
public:
  using VectorRef = typename R::VectorRef;
  using StorageRef = std::pair<VectorRef, int>;

  // The reference takes the state's value type, or the legacy fixed type
  // without a state; a state points the vector reference at its values.
  PStateOp(OperationState* s, int offset)
      : m_offset(offset), m_stateRef(s ? s->getVarType() : &WideFixedType::legacy), m_element(0) {
    if (s)
      s->copyVectorRefTo(&m_stateVec);
  }
  explicit PStateOp(const OperatorInfo& info) : PStateOp(info.m_state, info.m_stateOffset) {}
  PStateOp() : m_offset(0), m_stateRef(&WideFixedType::legacy), m_element(0) {}
  PStateOp(const PStateOp&) = default;
  PStateOp& operator=(const PStateOp& o) {
    m_offset = o.m_offset;
    m_stateRef = o.m_stateRef;
    m_stateVec = o.m_stateVec;
    m_element = o.m_element;
    return *this;
  }

  void setElement(unsigned e) { m_element = e; }
  unsigned getElement() const { return m_element; }
  void setStorageRef(const StorageRef& ref) {
    m_stateVec = ref.first;
    m_offset = ref.second;
  }
  int getStateOffset() const { return m_offset; }

protected:
  // Binds m_stateRef to absolute entry i of the state vector.
  R& bindStateEntry(int i) {
    m_stateVec.bindElem(m_stateRef, i);
    return m_stateRef;
  }
  // Binds m_stateRef to state value k of the selected element, with L state
  // values per element.
  R& bindState(int k, int L) { return bindStateEntry(m_offset + static_cast<int>(m_element) * L + k); }

  int m_offset;
  R m_stateRef;
  VectorRef m_stateVec;
  unsigned m_element;
};

// An operator with a control record: exactly a ControlSignals.
template <class R> struct PCtrlOp;

template <> struct PCtrlOp<FixedRef> : PBaseOp<FixedRef> {
  PCtrlOp() = default;
  PCtrlOp(const PCtrlOp&) = default;
  PCtrlOp& operator=(const PCtrlOp& o) {
    m_ctrl = o.m_ctrl;
    return *this;
  }

  ControlSignals* controlVector() { return &m_ctrl; }
  const ControlSignals* controlVector() const { return &m_ctrl; }

  ControlSignals m_ctrl;
};

// A state-holding operator with a control record.
template <class R> class PControlStateOp : public PStateOp<R> {
public:
  PControlStateOp(OperationState* s, int offset) : PStateOp<R>(s, offset) {}
  PControlStateOp(const PControlStateOp&) = default;
  PControlStateOp& operator=(const PControlStateOp&) = default;

  ControlSignals* controlVector() { return &m_ctrl; }
  const ControlSignals* controlVector() const { return &m_ctrl; }

protected:
  ControlSignals m_ctrl;
};

template <class R> class PControlMultiTypeOp;

// A state holder whose state values are either singles or fixed-point
// integers (single-precision bit patterns), chosen by the type of the state
// object at construction.
template <> class PControlMultiTypeOp<SingleRef> : public PBaseOp<SingleRef> {
public:
  template <class Ref> struct Holder {
    Holder(int o, const VarType* t) : offset(o), ref(t) {}
    int offset;
    Ref ref;
    typename Ref::VectorRef vec;
  };
  using SingleHolder = Holder<SingleRef>;
  using FixedHolder = Holder<FixedRef>;

  // Without a state: a fixed-point holder with no vector. A single-typed
  // state gives a single holder, a fixed-typed one a fixed-point holder; any
  // other state type gives no holder.
  PControlMultiTypeOp(OperationState* s, int offset) : m_element(0) {
    if (!s) {
      m_fixed = std::make_unique<FixedHolder>(offset, &WideFixedType::legacy);
      return;
    }
    const VarType* t = s->getVarType();
    if (t->getImpl() == TR_SP) {
      m_single = std::make_unique<SingleHolder>(offset, t);
      s->copyVectorRefTo(&m_single->vec);
    } else if (t->getImpl() == TR_MPZ) {
      m_fixed = std::make_unique<FixedHolder>(offset, t);
      s->copyVectorRefTo(&m_fixed->vec);
    }
  }
  PControlMultiTypeOp(const PControlMultiTypeOp& o)
      : PBaseOp<SingleRef>(o), m_element(o.m_element),
        m_single(o.m_single ? std::make_unique<SingleHolder>(*o.m_single) : nullptr),
        m_fixed(o.m_fixed ? std::make_unique<FixedHolder>(*o.m_fixed) : nullptr), m_ctrl(o.m_ctrl) {}
  PControlMultiTypeOp& operator=(const PControlMultiTypeOp& o) {
    if (this != &o) {
      m_element = o.m_element;
      m_single = o.m_single ? std::make_unique<SingleHolder>(*o.m_single) : nullptr;
      m_fixed = o.m_fixed ? std::make_unique<FixedHolder>(*o.m_fixed) : nullptr;
      m_ctrl = o.m_ctrl;
    }
    return *this;
  }
  ~PControlMultiTypeOp() = default;

  void setElement(unsigned e) { m_element = e; }
  unsigned getElement() const { return m_element; }
  // The holder of the pair's kind must exist; a location of the other kind
  // is refused with a restriction report and ignored.
  void setStorageRef(const std::pair<SingleRef::VectorRef, int>& ref) {
    if (!SIM_CHECK(m_single != nullptr, "src/simulation/execution_ops"))
      return;
    m_single->vec = ref.first;
    m_single->offset = ref.second;
  }
  void setStorageRef(const std::pair<FixedRef::VectorRef, int>& ref) {
    if (!SIM_CHECK(m_fixed != nullptr, "src/simulation/execution_ops"))
      return;
    m_fixed->vec = ref.first;
    m_fixed->offset = ref.second;
  }

  ControlSignals* controlVector() { return &m_ctrl; }
  const ControlSignals* controlVector() const { return &m_ctrl; }

  SingleHolder* singleHolder() const { return m_single.get(); }
  FixedHolder* fixedHolder() const { return m_fixed.get(); }

protected:
  unsigned m_element;
  std::unique_ptr<SingleHolder> m_single;
  std::unique_ptr<FixedHolder> m_fixed;
  ControlSignals m_ctrl;
};

// A float accumulator with three sticky flags per element: input overflow
// (F0), underflow (F1) and accumulator overflow (F2). Input data 0 is the
// value, control value 0 (input 1 of the block) the load. Outputs: data 0
// the accumulated value, control 0..2 the flags as 1 or 0.
template <class R> class PAccumulator : public PControlStateOp<R> {
public:
  static int stateVectorLength() { return 1; }
  static int numberOfFlags() { return 3; }

  // Integer parameters 0..2: minimum input exponent, maximum accumulator
  // exponent, maximum input exponent. The information must name a state
  // with three flags per value.
  explicit PAccumulator(const OperatorInfo& info)
      : PControlStateOp<R>(info.m_state, info.m_stateOffset), m_minInExp(intParam(info, 0)),
        m_maxAccExp(intParam(info, 1)), m_maxInExp(intParam(info, 2)), m_flags(nullptr),
        m_acc(info.getVarTypeIn(0)) {
    if (checkState(info.m_state != nullptr)) {
      bool* flags = info.m_state->getBoolVectorRef();
      if (flags)
        m_flags = flags + 3 * info.m_stateOffset;
    }
    this->m_ctrl.controlPort(1);
  }
  PAccumulator(const PAccumulator&) = default;
  PAccumulator& operator=(const PAccumulator&) = default;

  void transcribeOp(TranscriptionStep&) const {}

  void applyOp(POperands<R>& out, POperands<R>& in) {
    if (!m_flags) [[unlikely]]
      return;
    const unsigned e = this->m_element;
    bool* f = m_flags + 3 * e;
    m_acc.bind(this->bindStateEntry(this->m_offset + static_cast<int>(e)));
    const R& x = *in.m_dataRefs[0];
    const int b = x.getILogB();
    if (this->m_ctrl.m_ctrlValues[0] != 0) {
      f[2] = false;
      f[0] = m_maxInExp < b;
      f[1] = false;
      m_acc.setValue(x);
    } else {
      m_acc.setAdd(m_acc, x);
      f[0] = f[0] || m_maxInExp < b;
      if (!f[0])
        f[2] = f[2] || m_maxAccExp < m_acc.getILogB();
    }
    f[1] = f[1] || b < m_minInExp;
    out.m_dataRefs[0]->setValue(m_acc);
    for (int k = 0; k < 3; ++k) {
      if (f[k])
        out.m_ctrlRefs[static_cast<std::size_t>(k)]->setOne();
      else
        out.m_ctrlRefs[static_cast<std::size_t>(k)]->setZero();
    }
  }

  int getMinInExp() const { return m_minInExp; }
  int getMaxAccExp() const { return m_maxAccExp; }
  int getMaxInExp() const { return m_maxInExp; }

private:
  static int intParam(const OperatorInfo& info, std::size_t i);
  static bool checkState(bool present);

  int m_minInExp;
  int m_maxAccExp;
  int m_maxInExp;
  bool* m_flags; // into the state object's flags; not owned
  R m_acc;
};

namespace detail {
// Integer parameter i of an information; a missing one is reported as a
// restriction and read as 0.
int operatorIntParam(const OperatorInfo& info, std::size_t i);
// Reports an accumulator built without a state object; returns `present`.
bool checkAccumulatorState(bool present);
} // namespace detail

template <class R> int PAccumulator<R>::intParam(const OperatorInfo& info, std::size_t i) {
  return detail::operatorIntParam(info, i);
}

template <class R> bool PAccumulator<R>::checkState(bool present) {
  return detail::checkAccumulatorState(present);
}

} // namespace simulation
