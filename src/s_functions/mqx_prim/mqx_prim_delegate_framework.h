#pragma once
// The operator-delegate framework: a delegate adapts one operator to a
// block's ports one vector element and one real or imaginary part at a time.
// For an element it binds the operator's operand references to the block's
// flat input and output values (or to an intermediate array shared with
// other delegates), runs the operator and writes the results back. The
// vector work objects (mqx_prim_stallnet.h) drive delegates element by
// element; the families of delegates over the simulation library's operators
// (mqx_prim_delegate_families.h) build on the classes here.

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "mqx_prim_helper.h"
#include "simulation/fixed_ops.h"
#include "simulation/float_arith_ops.h"
#include "simulation/operator_base.h"
#include "simulation/operator_info.h"
#include "simulation/select_ops.h"
#include "simulation/value_refs.h"
#include "simulation/var_float_ref.h"

// The base of every operator delegate.
class ComplexDelegate {
public:
  ComplexDelegate() = default;
  virtual ~ComplexDelegate();
  ComplexDelegate(const ComplexDelegate&) = delete;
  ComplexDelegate& operator=(const ComplexDelegate&) = delete;

  // Binds the operands of the element (outputs on the given output port, or
  // on the ports of the family's operand sets) and, for one-shot families,
  // runs the operator.
  virtual void apply(PWork& work, PWork::StepParam& step, unsigned element, unsigned output) = 0;
  // Stores every output reference into the value it is bound to.
  virtual void writeOutputs() = 0;
  // Lets the operator write the outputs that depend on its state alone;
  // true when the element still needs the input-dependent step. The default
  // answers true and does nothing.
  virtual bool feedOutput(PWork& work, PWork::StepParam& step, unsigned element);
  // Advances the operator's state from the element's inputs; the default
  // does nothing.
  virtual void updateState(PWork& work, PWork::StepParam& step, unsigned element);

  // What a real operand contributes to the imaginary part: zero (false, the
  // default) or its real value (true, for multiplying blocks).
  bool realForImag = false;
};

// A delegate whose operator folds operands one by one into an accumulator.
class CxDReduce : public ComplexDelegate {
public:
  // The operand at (port, element) becomes the accumulator.
  virtual void loadOperand(unsigned port, unsigned element) = 0;
  // The operator's identity becomes the accumulator.
  virtual void loadIdentity() = 0;
  // accumulator = operator(accumulator, operand at (port, element)).
  virtual void accumulate(unsigned port, unsigned element) = 0;
};

// A delegate that combines operands on the temporary value stacks, driven
// by the tree reducer.
class CxDStack : public ComplexDelegate {
public:
  // The number of passes of one reduction (1 by default).
  virtual unsigned passCount();
  virtual void beginPass(unsigned pass);
  // Binds the operand and pushes its value.
  virtual void pushOperand(unsigned port, unsigned element) = 0;
  // Pops the second operand, then the first, and pushes their combination.
  virtual void combineTop() = 0;
};

// Serves both parts of a complex port with one single-part delegate class D,
// built from the same arguments with the imaginary-part flag false and true.
// apply and writeOutputs go to the real part first; feedOutput and
// updateState keep the defaults.
template <class D>
class CxDComponentwise : public ComplexDelegate {
public:
  template <class... Args>
  explicit CxDComponentwise(const Args&... args) : m_real(args..., false), m_imag(args..., true) {}
  // The real part from one description and the imaginary part from another
  // (an imaginary part whose state slots follow the real part's).
  struct PerPart {};
  CxDComponentwise(PerPart, const POperatorInfo& real, const POperatorInfo& imag)
      : m_real(real, false), m_imag(imag, true) {}

  void apply(PWork& work, PWork::StepParam& step, unsigned element, unsigned output) override {
    m_real.realForImag = realForImag;
    m_imag.realForImag = realForImag;
    m_real.apply(work, step, element, output);
    m_imag.apply(work, step, element, output);
  }
  void writeOutputs() override {
    m_real.writeOutputs();
    m_imag.writeOutputs();
  }

  D m_real;
  D m_imag;
};

// ---------------------------------------------------------------------------
// Shared resources and bindings

// An object shared by several delegates of one work object, which owns it.
class DelegateResource {
public:
  DelegateResource() = default;
  virtual ~DelegateResource();
  DelegateResource(const DelegateResource&) = delete;
  DelegateResource& operator=(const DelegateResource&) = delete;
};

// Values passed between delegates without going through block ports: rows
// (ports) by columns (elements) by parts (1 real, 2 complex), stored as rows
// by columns * parts cells of one type.
template <class Ref>
class DelegateIntermediate : public DelegateResource {
public:
  DelegateIntermediate(const simulation::VarType* type, int rows, int columns, int parts)
      : rows(rows), columns(columns), parts(parts),
        values(type, static_cast<unsigned>(rows), static_cast<unsigned>(columns * parts)) {}

  int rows;
  int columns;
  int parts;
  typename Ref::Array2D values;
};

// Cell coordinates added before wrapping.
struct DelegateOffset {
  int row = 0;
  int column = 0;
  int part = 0;
};

// Where a delegate's operands live for the current call. work and step are
// replaced on every call; the intermediates and offsets keep what the
// factory set. A null intermediate means the block's ports.
template <class OutRef, class InRef = OutRef>
struct DelegateBinding {
  PWork* work = nullptr;
  PWork::StepParam* step = nullptr;
  DelegateIntermediate<InRef>* inputIntermediate = nullptr;
  DelegateIntermediate<OutRef>* outputIntermediate = nullptr;
  DelegateOffset inputOffset;
  DelegateOffset outputOffset;
};

namespace mqx_prim::detail {

// a mod m, never negative.
inline int wrap(int a, int m) {
  const int r = a % m;
  return r < 0 ? r + m : r;
}

template <class Ref>
void bindCell(Ref& ref, DelegateIntermediate<Ref>& cells, const DelegateOffset& offset, unsigned port, unsigned element,
              bool imaginary) {
  const int row = wrap(static_cast<int>(port) + offset.row, cells.rows);
  const int column = cells.parts * wrap(static_cast<int>(element) + offset.column, cells.columns) +
                     wrap((imaginary ? 1 : 0) + offset.part, cells.parts);
  cells.values.bindElem(ref, static_cast<unsigned>(row), static_cast<unsigned>(column));
}

// What a missing imaginary part reads.
inline void setZero(simulation::FixedRef& r) { r.setZero(); }
inline void setZero(simulation::SingleRef& r) { r.getRef() = 0.0f; }
inline void setZero(simulation::DoubleRef& r) { r.getRef() = 0.0; }
inline void setZero(simulation::VarFloatRef& r) { r.setZero(false); }

// An input operand on a block value: a fixed reference computes on the
// value's integer itself; the float references read the value into their
// own storage.
inline void bindInputValue(simulation::FixedRef& r, simulation::WideTypedFormat* v) { r.bindIO(v); }
template <class Ref>
void bindInputValue(Ref& r, simulation::WideTypedFormat* v) {
  r.bindIO(v);
  r.read();
}

} // namespace mqx_prim::detail

// Binds an input reference to (port, element, part): detached first; then the
// binding's input intermediate when there is one, else the block's flat input
// value (PWork::flatInputIndex), or zero for a missing imaginary part.
template <class Ref, class Binding>
void bindDelegateInput(Ref& ref, Binding& binding, unsigned port, unsigned element, bool imaginary, bool realForImag) {
  ref.bindReset();
  if (binding.inputIntermediate) {
    mqx_prim::detail::bindCell(ref, *binding.inputIntermediate, binding.inputOffset, port, element, imaginary);
    return;
  }
  const int index = binding.work->flatInputIndex(port, element, imaginary, realForImag);
  if (index < 0) {
    mqx_prim::detail::setZero(ref);
    return;
  }
  mqx_prim::detail::bindInputValue(ref, &binding.step->inputs[index]);
}

// Binds an output reference to (output, element, part): the binding's output
// intermediate when there is one, else the block's flat output value
// (PWork::flatOutputIndex). A fixed reference then computes on the value's
// integer; the float references compute in their own storage until they
// are written.
template <class Ref, class Binding>
void bindDelegateOutput(Ref& ref, Binding& binding, unsigned output, unsigned element, bool imaginary) {
  ref.bindReset();
  if (binding.outputIntermediate) {
    mqx_prim::detail::bindCell(ref, *binding.outputIntermediate, binding.outputOffset, output, element, imaginary);
    return;
  }
  const int index = binding.work->flatOutputIndex(output, element, imaginary);
  ref.bindIO(&binding.step->outputs[index]);
}

// ---------------------------------------------------------------------------
// Tree reduction

// Combines n leaves in one fixed order, that of a balanced adder tree: the
// sum of leaves a to a + m - 1 is leaf a for m = 1, else the sum of the first
// k leaves plus the sum of the other m - k, k the largest power of two below
// m. The values live on the stack delegate's temporary stacks; the reducer
// keeps only its level counts.
class TreeReducer {
public:
  // The stack delegate is not owned.
  explicit TreeReducer(CxDStack* stack) : m_stack(stack) {}
  virtual ~TreeReducer();
  TreeReducer(const TreeReducer&) = delete;
  TreeReducer& operator=(const TreeReducer&) = delete;

  // Pushes leaf j onto the stack delegate.
  virtual void pushLeaf(unsigned leaf) = 0;
  // Reduces n leaves (at least one; none is an internal restriction) once per
  // pass of the delegate, each pass starting from empty temporary stacks;
  // with writeResult the delegate stores each pass's result.
  void reduce(unsigned n, bool writeResult);

  CxDStack* stack() const { return m_stack; }

protected:
  CxDStack* m_stack;
  std::vector<std::int32_t> m_levels;
};

// The leaves are the elements of input 0.
class TreeReduceVector : public TreeReducer {
public:
  using TreeReducer::TreeReducer;
  void pushLeaf(unsigned leaf) override;
};

// The leaves are the inputs, all at one element.
class TreeReduceInput : public TreeReducer {
public:
  using TreeReducer::TreeReducer;
  void pushLeaf(unsigned leaf) override;

  std::int32_t element = 0;
};
namespace mqx_prim {

// Start value of a fold of two-operand operators: 1 unless the operator's
// identity is 0 (addition, subtraction, bit packing).
template <class Op>
struct ReduceStartsAtZero : std::false_type {};
template <class R>
struct ReduceStartsAtZero<simulation::PAddOp<R>> : std::true_type {};
template <class R>
struct ReduceStartsAtZero<simulation::PSubOp<R>> : std::true_type {};
template <>
struct ReduceStartsAtZero<simulation::PBitCombine> : std::true_type {};

template <class Op, class R>
void loadReduceStart(const Op&, R& r) {
  if constexpr (ReduceStartsAtZero<Op>::value)
    r.setZero();
  else
    r.setOne();
}

} // namespace mqx_prim
