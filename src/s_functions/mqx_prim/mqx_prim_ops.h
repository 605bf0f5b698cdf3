#pragma once
// The operator-delegate framework: a delegate adapts one operator to a
// block's ports one vector element and one real or imaginary part at a time.
// For an element it binds the operator's operand references to the block's
// flat input and output values (or to an intermediate array shared with
// other delegates), runs the operator and writes the results back. The
// vector work objects (mqx_prim_stallnet.h) drive delegates element by
// element; the families of delegates over the simulation library's operators
// build on the classes here. After the framework come the block-local
// operators and the delegate families.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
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
#include "util/zarn_assert.h"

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
template <class D> class CxDComponentwise : public ComplexDelegate {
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
template <class Ref> class DelegateIntermediate : public DelegateResource {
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
template <class OutRef, class InRef = OutRef> struct DelegateBinding {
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
void bindCell(Ref& ref, DelegateIntermediate<Ref>& cells, const DelegateOffset& offset, unsigned port,
              unsigned element, bool imaginary) {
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
template <class Ref> void bindInputValue(Ref& r, simulation::WideTypedFormat* v) {
  r.bindIO(v);
  r.read();
}

} // namespace mqx_prim::detail

// Binds an input reference to (port, element, part): detached first; then the
// binding's input intermediate when there is one, else the block's flat input
// value (PWork::flatInputIndex), or zero for a missing imaginary part.
template <class Ref, class Binding>
void bindDelegateInput(Ref& ref, Binding& binding, unsigned port, unsigned element, bool imaginary,
                       bool realForImag) {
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

// ===========================================================================
// The operators of the primitive blocks that the simulation library does not
// supply: elementary functions, the functions of pi*x, conversions with
// shifts, the fixed-point wrapper that runs a variable-precision function on
// fixed-point values, rounding, extrema, remainders, powers, divisions with
// a shift and the complex products.
//
// Each operator is a class template over a value-reference kind:
//   S simulation::SingleRef    IEEE single arithmetic of the host and the C
//                              library's single-precision functions
//   D simulation::DoubleRef    the same in double
//   V simulation::VarFloatRef  MPFR, rounded to nearest (ties to even) at the
//                              precision of the receiving reference
//   F simulation::FixedRef     exact on the integer; a right shift rounds
//                              toward minus infinity
// It is built from the block's operator description (reading its
// parameters once) and held by value in a delegate, which binds the
// references and calls apply1Op(out, in) or apply2Op(out, a, b), a being the
// value folded so far and b the new operand. The result reference may be
// the same object as a (folding); every operator reads its operands before
// it writes the result.
//
// Saturation code c of a fixed-point result: c > 0 is unsigned c bits,
// [0, 2^c - 1]; c = -w is signed w bits, [-2^(w-1), 2^(w-1) - 1].



namespace mqx_prim {

using simulation::DoubleRef;
using simulation::FixedRef;
using simulation::OperatorInfo;
using simulation::SingleRef;
using simulation::VarFloatRef;

// Integer parameter i of a description (a missing entry is an internal
// restriction).
int intParam(const OperatorInfo& info, std::size_t i);

// An operator built over a description that lacks what it needs: the
// internal restriction with the given text (ends the process).
#define MQX_PRIM_REQUIRE(condition, text)                                                                         \
  do {                                                                                                            \
    if (!(condition)) ::zarn_assert_handler((text), __FILE__, __LINE__, __PRETTY_FUNCTION__, nullptr);           \
  } while (0)

// Clamps the integer of r into the range of saturation code c; +1 after
// clamping from above, -1 from below, 0 when in range. Works on whatever
// the reference is bound to (a block value or an intermediate cell).
int saturateToCode(FixedRef& r, int c);
// The upper limit of code c for direction > 0, else the lower limit.
void setCodeLimit(FixedRef& r, int direction, int c);

// Start value of a fold of two-operand operators: 1 unless the operator's
// identity is 0 (addition, subtraction, bit packing).
template <class Op> struct ReduceStartsAtZero : std::false_type {};
template <class R> struct ReduceStartsAtZero<simulation::PAddOp<R>> : std::true_type {};
template <class R> struct ReduceStartsAtZero<simulation::PSubOp<R>> : std::true_type {};
template <> struct ReduceStartsAtZero<simulation::PBitCombine> : std::true_type {};

template <class Op, class R> void loadReduceStart(const Op&, R& r) {
  if constexpr (ReduceStartsAtZero<Op>::value)
    r.setZero();
  else
    r.setOne();
}

namespace detail {
inline void setSignedZero(SingleRef& r, bool negative) { r.getRef() = negative ? -0.0f : 0.0f; }
inline void setSignedZero(DoubleRef& r, bool negative) { r.getRef() = negative ? -0.0 : 0.0; }
inline void setSignedZero(VarFloatRef& r, bool negative) { r.setZero(negative); }
// The sign bit, -0 and negative NaNs included.
inline bool signBit(const SingleRef& r) { return std::signbit(r.getRef()); }
inline bool signBit(const DoubleRef& r) { return std::signbit(r.getRef()); }
inline bool signBit(const VarFloatRef& r) { return mpfr_signbit(r.value()) != 0; }
} // namespace detail

// ---------------------------------------------------------------------------
// Unary functions of the float kinds (S, D, V): the reference's own function.

#define MQX_PRIM_UNARY(NAME, CALL)                                                                               \
  template <class R> struct NAME : simulation::PBaseOp<R> {                                                      \
    NAME() = default;                                                                                            \
    explicit NAME(const OperatorInfo&) {}                                                                        \
    void apply1Op(R& out, R& in) { out.CALL(in); }                                                               \
  };

MQX_PRIM_UNARY(PSin, setSin)
MQX_PRIM_UNARY(PCos, setCos)
MQX_PRIM_UNARY(PTan, setTan)
// 1 / tan(x), each rounded (MPFR: the cotangent itself).
MQX_PRIM_UNARY(PCot, setCot)
MQX_PRIM_UNARY(PASin, setASin)
MQX_PRIM_UNARY(PACos, setACos)
MQX_PRIM_UNARY(PATan, setATan)
MQX_PRIM_UNARY(PLog, setLog)
// log(x) / log(2) in the kind (MPFR: log2).
MQX_PRIM_UNARY(PLog2, setLog2)
MQX_PRIM_UNARY(PLog10, setLog10)
// Single and double raise a numeric error below -1 (domain) and at -1.
MQX_PRIM_UNARY(PLog1p, setLog1p)
MQX_PRIM_UNARY(PExp, setExp)
// exp(log(2) * x) in the kind (MPFR: exp2).
MQX_PRIM_UNARY(PExp2, setExp2)
// exp(log(10) * x) in the kind (MPFR: exp10).
MQX_PRIM_UNARY(PExp10, setExp10)
// Single and double raise a numeric error beyond the largest finite value.
MQX_PRIM_UNARY(PExpm1, setExpm1)
MQX_PRIM_UNARY(PSqrt, setSqrt)
MQX_PRIM_UNARY(PReciprocal, setRecip)
// Nearest integer, ties to even.
MQX_PRIM_UNARY(PRint, setRint)
// Nearest integer, ties away from zero; single and double raise a numeric
// error for NaN and infinities.
MQX_PRIM_UNARY(PRound, setRound)
MQX_PRIM_UNARY(PFloor, setFloor)
MQX_PRIM_UNARY(PCeil, setCeil)
// The fraction with the sign of x.
MQX_PRIM_UNARY(PFrac, setFrac)
// Flips the sign (NaNs and zeros too); F: exact negation.
MQX_PRIM_UNARY(PNeg, setNeg)
// S: x < 0 ? -x : x (-0 and NaNs unchanged); D: clears the sign bit; V: the
// absolute value rounded; F: exact.
MQX_PRIM_UNARY(PAbs, setAbs)

#undef MQX_PRIM_UNARY

// The cube root. The single and double root raises a numeric error for a
// NaN or an infinity; here those pass unchanged (the cube root of +-inf is
// +-inf), as every other function returns its special values unreported.
template <class R> struct PCbrt : simulation::PBaseOp<R> {
  PCbrt() = default;
  explicit PCbrt(const OperatorInfo&) {}
  void apply1Op(R& out, R& in) {
    if constexpr (!std::is_same_v<R, VarFloatRef>) {
      if (in.isNaN() || in.isInf()) {
        out.setValue(in);
        return;
      }
    }
    out.setCbrt(in);
  }
};

// 1 / sqrt(x), two roundings (S, D).
template <class R> struct PRecipSqrtLegacy : simulation::PBaseOp<R> {
  PRecipSqrtLegacy() = default;
  explicit PRecipSqrtLegacy(const OperatorInfo&) {}
  void apply1Op(R& out, R& in) {
    out.setSqrt(in);
    out.setRecip(out);
  }
};

// MPFR's reciprocal square root (V); 1/sqrt(-0) is -infinity.
template <class R> struct PRecipSqrt : simulation::PBaseOp<R> {
  PRecipSqrt() = default;
  explicit PRecipSqrt(const OperatorInfo&) {}
  void apply1Op(R& out, R& in) {
    const bool negative = detail::signBit(in);
    out.setRecipSqrt(in);
    if (out.isInf() && negative) out.setInf(true);
  }
};

// asin(x) / pi, acos(x) / pi, atan(x) / pi: the function rounded, divided by
// pi rounded to the output type (S: 3.1415927f, D: 3.141592653589793).
template <class R, void (R::*F)(const R&)> struct PInversePi : simulation::PBaseOp<R> {
  explicit PInversePi(const OperatorInfo& info) : m_pi(info.getVarTypeOut(0)) {}
  void apply1Op(R& out, R& in) {
    m_pi.setPi();
    (out.*F)(in);
    out.setDiv(out, m_pi);
  }
  R m_pi;
};
template <class R> struct PASinPi : PInversePi<R, &R::setASin> {
  using PInversePi<R, &R::setASin>::PInversePi;
};
template <class R> struct PACosPi : PInversePi<R, &R::setACos> {
  using PInversePi<R, &R::setACos>::PInversePi;
};
template <class R> struct PATanPi : PInversePi<R, &R::setATan> {
  using PInversePi<R, &R::setATan>::PInversePi;
};

// ---------------------------------------------------------------------------
// Functions of pi*x (V). The product pi*x is formed in output type 1 (the
// factories give the wide "floatSilver"); the fraction of x in output type 0.

namespace detail {
// x is zero or its last significand bit weighs 1 or more (no fraction bits).
inline bool noFractionBits(const VarFloatRef& x) { return mpfr_zero_p(x.value()) || x.fracLength() <= 0; }
} // namespace detail

template <class R> struct PSinPiX : simulation::PBaseOp<R> {
  explicit PSinPiX(const OperatorInfo& info) : m_wide(info.getVarTypeOut(1)) {}
  void apply1Op(R& out, R& in) {
    if (in.isNaN() || in.isInf()) return out.setNaN();
    if (detail::noFractionBits(in)) return out.setZero(in.getSignBit());
    m_wide.setPi();
    m_wide.setMult(in, m_wide);
    out.setSin(m_wide);
  }
  R m_wide;
};

template <class R> struct PCosPiX : simulation::PBaseOp<R> {
  explicit PCosPiX(const OperatorInfo& info) : m_wide(info.getVarTypeOut(1)) {}
  void apply1Op(R& out, R& in) {
    if (in.isNaN() || in.isInf()) return out.setNaN();
    // Zero, or an even integer (its last bit weighs 2 or more).
    if (mpfr_zero_p(in.value()) || in.fracLength() < 0) return out.setOne();
    m_wide.setPi();
    m_wide.setMult(in, m_wide);
    out.setCos(m_wide);
  }
  R m_wide;
};

// tan(pi*x) (Cot false) or cot(pi*x) (Cot true).
template <class R, bool Cot> struct PTanCotPiX : simulation::PBaseOp<R> {
  explicit PTanCotPiX(const OperatorInfo& info) : m_wide(info.getVarTypeOut(1)), m_frac(info.getVarTypeOut(0)) {}
  void apply1Op(R& out, R& in) {
    if (in.isNaN() || in.isInf()) return out.setNaN();
    const bool negative = in.getSignBit();
    m_frac.setFrac(in);
    if (detail::noFractionBits(in) || mpfr_zero_p(m_frac.value())) {
      if (Cot) return out.setInf(negative);
      return out.setZero(negative);
    }
    if (mpfr_cmp_si_2exp(m_frac.value(), 1, -1) == 0 || mpfr_cmp_si_2exp(m_frac.value(), -1, -1) == 0) {
      if (Cot) return out.setZero(negative);
      return out.setInf(negative);
    }
    m_wide.setPi();
    m_wide.setMult(in, m_wide);
    if (Cot)
      out.setCot(m_wide);
    else
      out.setTan(m_wide);
  }
  R m_wide;
  R m_frac;
};
template <class R> struct PTanPiX : PTanCotPiX<R, false> {
  using PTanCotPiX<R, false>::PTanCotPiX;
};
template <class R> struct PCotPiX : PTanCotPiX<R, true> {
  using PTanCotPiX<R, true>::PTanCotPiX;
};

// ---------------------------------------------------------------------------
// Exponent, conversions and the fixed-point wrapper

// ilogb(x) of a float input written as an integer into a fixed-point
// output, limited to [integer parameter 0, integer parameter 1] (raised to
// the lower limit first, then lowered to the upper).
template <class R> struct PILogB : simulation::PBaseOp<FixedRef> {
  explicit PILogB(const OperatorInfo& info) : m_low(intParam(info, 0)), m_high(intParam(info, 1)) {}
  void apply1Op(FixedRef& out, R& in) {
    int e = in.getILogB();
    if (e < m_low) e = m_low;
    if (e > m_high) e = m_high;
    out.setValue(e);
  }
  int m_low;
  int m_high;
};

// A conversion between two kinds (every pair but fixed to fixed) with an
// input shift (integer parameter 1), an output shift (parameter 0) and a
// saturation code (parameter 2) for fixed-point outputs.
template <class To, class From> struct PConvertWithShift : simulation::PBaseOp<To> {
  explicit PConvertWithShift(const OperatorInfo& info)
      : m_scaled(info.getVarTypeIn(0)), m_inShift(intParam(info, 1)), m_outShift(intParam(info, 0)),
        m_code(intParam(info, 2)) {}
  void apply1Op(To& out, From& in) {
    From* source = &in;
    if (m_inShift != 0) {
      m_scaled.setLdExp(in, m_inShift);
      source = &m_scaled;
    }
    const int overflow = out.setValue(*source);
    if constexpr (std::is_same_v<To, FixedRef>) {
      if (overflow != 0) {
        setCodeLimit(out, overflow, m_code);
      } else if (m_outShift != 0) {
        out.setLdExp(out, m_outShift);
      }
      saturateToCode(out, m_code);
    } else {
      if (m_outShift != 0) out.setLdExp(out, m_outShift);
    }
  }
  From m_scaled;
  int m_inShift;
  int m_outShift;
  int m_code;
};

// Runs a variable-precision operator on fixed-point values: the input
// integer scaled by 2^-f_in (integer parameter 0) in the inner description's
// output type, the operator, the result scaled by 2^f_out (parameter 1),
// rounded to an integer (ties to even; infinities give the limit of code c,
// parameter 2, NaN gives 0) and saturated to code c.
template <class Op> struct PUnaryFixed : simulation::PBaseOp<FixedRef> {
  explicit PUnaryFixed(const OperatorInfo& info);
  void setElement(unsigned e) { m_op.setElement(e); }
  void apply1Op(FixedRef& out, FixedRef& in) {
    toRealValue(m_x, in, m_fIn);
    m_op.apply1Op(m_y, m_x);
    toFixedCode(out, m_y, m_fOut, m_code);
  }

  static const OperatorInfo& inner(const OperatorInfo& info);
  // x = the integer of in times 2^-f, rounded to x's precision.
  static void toRealValue(VarFloatRef& x, const FixedRef& in, int f) {
    x.setValue(in);
    x.setLdExp(x, -f);
  }
  // out = y times 2^f rounded to an integer (ties to even; an infinity
  // gives the limit of code c in its direction, NaN 0), saturated to code
  // c. y is scaled in place.
  static void toFixedCode(FixedRef& out, VarFloatRef& y, int f, int c) {
    y.setLdExp(y, f);
    const int overflow = out.setValue(y);
    if (overflow != 0) setCodeLimit(out, overflow, c);
    saturateToCode(out, c);
  }

  Op m_op;
  VarFloatRef m_x;
  VarFloatRef m_y;
  int m_fIn;
  int m_fOut;
  int m_code;
};

// The complex form for an operator over both parts (apply(outRe, outIm,
// inRe, inIm)): each part of the input scaled by 2^-f_in in the inner
// description's output type, the operator, and each part of the result
// converted back as PUnaryFixed does, saturated to code c.
template <class Op> struct PUnaryFixedReIm : simulation::PBaseOp<FixedRef> {
  explicit PUnaryFixedReIm(const OperatorInfo& info);
  void setElement(unsigned e) { m_op.setElement(e); }
  void apply(FixedRef& outRe, FixedRef& outIm, FixedRef& inRe, FixedRef& inIm) {
    PUnaryFixed<Op>::toRealValue(m_xRe, inRe, m_fIn);
    PUnaryFixed<Op>::toRealValue(m_xIm, inIm, m_fIn);
    m_op.apply(m_yRe, m_yIm, m_xRe, m_xIm);
    PUnaryFixed<Op>::toFixedCode(outRe, m_yRe, m_fOut, m_code);
    PUnaryFixed<Op>::toFixedCode(outIm, m_yIm, m_fOut, m_code);
  }

  Op m_op;
  VarFloatRef m_xRe, m_xIm;
  VarFloatRef m_yRe, m_yIm;
  int m_fIn;
  int m_fOut;
  int m_code;
};

// ---------------------------------------------------------------------------
// Two-operand operators (a is the value folded so far, b the new operand)

#define MQX_PRIM_BINARY(NAME, CALL)                                                                              \
  template <class R> struct NAME : simulation::PBaseOp<R> {                                                      \
    NAME() = default;                                                                                            \
    explicit NAME(const OperatorInfo&) {}                                                                        \
    void apply2Op(R& out, R& a, R& b) { out.CALL(a, b); }                                                        \
  };

MQX_PRIM_BINARY(PDivOp, setDiv)
// atan2(a, b): a is the ordinate.
MQX_PRIM_BINARY(PATan2, setATan2)
MQX_PRIM_BINARY(PHypot, setHypot)
MQX_PRIM_BINARY(PPow, setPow)
// fmod(a, b) (S, D).
MQX_PRIM_BINARY(PModOp, setMod)
// S, D: a - b when b < a or either is NaN, else +0; V: mpfr_dim; F: a - b
// when a >= b, else 0.
MQX_PRIM_BINARY(PDim, setDim)

#undef MQX_PRIM_BINARY

// The power defined through exp(b * log a): NaN for a < 0, a NaN operand,
// 0^0, (+inf)^0 and 1^inf; +inf for 0^b with b < 0; otherwise pow(a, b).
template <class R> struct PPowr : simulation::PBaseOp<R> {
  explicit PPowr(const OperatorInfo& info) : m_one(info.getVarTypeOut(0)) {}
  void apply2Op(R& out, R& a, R& b) {
    m_one.setOne();
    const bool aZero = !a.isNaN() && a.isZero();
    const bool bZero = !b.isNaN() && b.isZero();
    if (a.isNaN() || b.isNaN() || (!aZero && a.getSgn() < 0) || (aZero && bZero) ||
        (a.isInf() && a.getSgn() > 0 && bZero) || (a.isEqual(m_one) && b.isInf()))
      return out.setNaN();
    if (aZero && b.getSgn() < 0) return out.setInf(false);
    if (aZero) {
      // A negative zero counts as zero.
      m_one.setZero();
      return out.setPow(m_one, b);
    }
    out.setPow(a, b);
  }
  R m_one;
};

// The remainder with a truncated quotient (V only): q = a / b limited to the
// normal range of the output's exponent width, truncated, multiplied by b,
// limited again; the result is a - q.
template <class R> struct PModTrunc : simulation::PBaseOp<R> {
  explicit PModTrunc(const OperatorInfo& info);
  void apply2Op(R& out, R& a, R& b) {
    m_q.setDiv(a, b);
    m_q.restrictRegular(m_exponentWidth, 3, false);
    m_q.setTrunc(m_q);
    m_q.setMult(m_q, b);
    m_q.restrictRegular(m_exponentWidth, 3, false);
    out.setSub(a, m_q);
  }
  int m_exponentWidth;
  R m_q;
};

// Maximum: b when b > a or a is NaN, else a (equal values, +0 and -0
// included, give a). F: b when a < b, else a.
template <class R> struct PMax : simulation::PBaseOp<R> {
  PMax() = default;
  explicit PMax(const OperatorInfo&) {}
  void apply2Op(R& out, R& a, R& b) {
    bool takeB;
    if constexpr (std::is_same_v<R, FixedRef>)
      takeB = a.lessThan(b);
    else
      takeB = b.greaterThan(a) || a.isNaN();
    out.setValue(takeB ? b : a);
  }
};

// Minimum: b when b is not NaN and not b > a, else a (equal values give b).
// F: a when a < b, else b.
template <class R> struct PMin : simulation::PBaseOp<R> {
  PMin() = default;
  explicit PMin(const OperatorInfo&) {}
  void apply2Op(R& out, R& a, R& b) {
    bool takeB;
    if constexpr (std::is_same_v<R, FixedRef>)
      takeB = !a.lessThan(b);
    else
      takeB = !b.isNaN() && !b.greaterThan(a);
    out.setValue(takeB ? b : a);
  }
};

namespace detail {
template <class R> bool isNaNOf(const R& r) {
  if constexpr (std::is_same_v<R, FixedRef>)
    return false;
  else
    return r.isNaN();
}
// |x| into m (negating a value below zero); answers whether x was negated.
template <class R> bool magnitude(R& m, const R& x) {
  const bool negative = !isNaNOf(x) && x.getSgn() < 0;
  if (negative)
    m.setNeg(x);
  else
    m.setValue(x);
  return negative;
}
} // namespace detail

// The larger magnitude; on equal magnitudes b only when a is negative; a NaN
// b gives a.
template <class R> struct PMagMax : simulation::PBaseOp<R> {
  explicit PMagMax(const OperatorInfo& info) : m_a(info.getVarTypeOut(0)), m_b(info.getVarTypeOut(0)) {}
  void apply2Op(R& out, R& a, R& b) {
    const bool aNegated = detail::magnitude(m_a, a);
    detail::magnitude(m_b, b);
    bool takeB = false;
    if (!detail::isNaNOf(b))
      takeB = !m_b.lessThan(m_a) && (m_a.lessThan(m_b) || aNegated || detail::isNaNOf(a));
    out.setValue(takeB ? b : a);
  }
  R m_a;
  R m_b;
};

// The smaller magnitude; on equal magnitudes b only when b is negative; a
// NaN a gives b.
template <class R> struct PMagMin : simulation::PBaseOp<R> {
  explicit PMagMin(const OperatorInfo& info) : m_a(info.getVarTypeOut(0)), m_b(info.getVarTypeOut(0)) {}
  void apply2Op(R& out, R& a, R& b) {
    detail::magnitude(m_a, a);
    const bool bNegated = detail::magnitude(m_b, b);
    bool takeA = false;
    if (!detail::isNaNOf(a))
      takeA = !m_b.lessThan(m_a) && (m_a.lessThan(m_b) || !bNegated || detail::isNaNOf(b));
    out.setValue(takeA ? a : b);
  }
  R m_a;
  R m_b;
};

// (a * b) * 2^s, s = integer parameter 0 (F; floor for a negative s).
template <class R> struct PMultWithShift;
template <> struct PMultWithShift<FixedRef> : simulation::PReduce<FixedRef> {
  explicit PMultWithShift(const OperatorInfo& info) : m_shift(intParam(info, 0)) {}
  void apply2Op(FixedRef& out, FixedRef& a, FixedRef& b) {
    out.setMult(a, b);
    out.setLdExp(out, m_shift);
  }
  int m_shift;
};

// a * 2^k / b rounded to nearest, ties toward +infinity (F). Parameters: 0 k,
// 1 to 3 the sign-bit positions of numerator, denominator and result (-1
// for unsigned), 4 the result width. A zero denominator gives the largest
// value of the result (the most negative one's pattern 2^(w-1) for a
// negative signed numerator); a quotient that overflowed into the sign of a
// signed result gives 2^q - 1.
template <class R> struct PDivWithShift;
template <> struct PDivWithShift<FixedRef> : simulation::PReduce<FixedRef> {
  explicit PDivWithShift(const OperatorInfo& info);
  void apply2Op(FixedRef& out, FixedRef& a, FixedRef& b);
  int m_k;
  int m_numeratorSign;
  int m_denominatorSign;
  int m_resultSign;
  int m_width;
  FixedRef m_t;
  FixedRef m_u;
};

// ---------------------------------------------------------------------------
// Complex operators: apply(outRe, outIm, aRe, aIm, bRe, bIm); the results
// may be the operands a.

// (a.re b.re - a.im b.im, a.re b.im + a.im b.re). S, D: each product and
// the sum rounded to the kind; V: each product rounded to output type 0 and
// limited to its exponent range before the sum; F exact.
template <class R> struct PComplexMultOp {
  explicit PComplexMultOp(const OperatorInfo& info);
  void setElement(unsigned) {}
  void initReduce(R& re, R& im) const {
    re.setOne();
    im.setZero();
  }
  void apply(R& outRe, R& outIm, R& aRe, R& aIm, R& bRe, R& bIm) {
    m_p[0].setMult(aRe, bRe);
    m_p[1].setMult(aIm, bIm);
    m_p[2].setMult(aRe, bIm);
    m_p[3].setMult(aIm, bRe);
    if constexpr (std::is_same_v<R, VarFloatRef>) {
      if (m_exponentWidth >= 0)
        for (R& p : m_p) p.restrictRegular(m_exponentWidth, 3, false);
    }
    outRe.setSub(m_p[0], m_p[1]);
    outIm.setAdd(m_p[2], m_p[3]);
  }
  // -1 unless output type 0 is a variable-precision type.
  int m_exponentWidth;
  R m_p[4];
};

// The exact complex product, each part then scaled by 2^s (s = integer
// parameter 0; floor for a negative s).
template <class R> struct PComplexMultWithShift;
template <> struct PComplexMultWithShift<FixedRef> : PComplexMultOp<FixedRef> {
  explicit PComplexMultWithShift(const OperatorInfo& info) : PComplexMultOp<FixedRef>(info), m_shift(intParam(info, 0)) {}
  void apply(FixedRef& outRe, FixedRef& outIm, FixedRef& aRe, FixedRef& aIm, FixedRef& bRe, FixedRef& bIm) {
    PComplexMultOp<FixedRef>::apply(outRe, outIm, aRe, aIm, bRe, bIm);
    outRe.setLdExp(outRe, m_shift);
    outIm.setLdExp(outIm, m_shift);
  }
  int m_shift;
};

// (a.re - b.re, a.im + b.im): combines partial products into a complex
// product.
template <class R> struct PComplexSubAdd {
  explicit PComplexSubAdd(const OperatorInfo&) {}
  void setElement(unsigned) {}
  void initReduce(R& re, R& im) const {
    re.setZero();
    im.setZero();
  }
  void apply(R& outRe, R& outIm, R& aRe, R& aIm, R& bRe, R& bIm) {
    outRe.setSub(aRe, bRe);
    outIm.setAdd(aIm, bIm);
  }
};

// (x.re, -x.im); S and D flip the sign bit (a zero imaginary part gives -0).
template <class R> struct PComplexConjugate {
  explicit PComplexConjugate(const OperatorInfo&) {}
  void setElement(unsigned) {}
  void apply(R& outRe, R& outIm, R& inRe, R& inIm) {
    outRe.setValue(inRe);
    outIm.setNeg(inIm);
  }
};

// ---------------------------------------------------------------------------
// Comparisons: a fixed-point 1 or 0. A NaN on either side gives 0; +0 and -0
// are equal; fixed point compares the stored integers.

// a < b.
template <class R> struct PCompareLT : simulation::PBaseOp<R> {
  PCompareLT() = default;
  explicit PCompareLT(const OperatorInfo&) {}
  void apply2Op(FixedRef& out, const R& a, const R& b) const { out.setValue(a.lessThan(b) ? 1 : 0); }
};

// a >= b.
template <class R> struct PCompareGTE : simulation::PBaseOp<R> {
  PCompareGTE() = default;
  explicit PCompareGTE(const OperatorInfo&) {}
  void apply2Op(FixedRef& out, const R& a, const R& b) const { out.setValue(a.greaterEqual(b) ? 1 : 0); }
};

// ---------------------------------------------------------------------------
// Operators with control inputs: the control values (one 32-bit value per
// listed control port) are read by the delegate before each evaluation.

namespace detail {
template <class R> struct CtrlBase : simulation::PBaseOp<R> {
  simulation::ControlSignals* controlVector() { return &m_ctrl; }
  simulation::ControlSignals m_ctrl;
};
} // namespace detail

// The relation chosen by control value 0: 0 a < b, 1 a <= b, 2 a = b,
// 3 a >= b, 4 a > b, any other value a != b (less or greater). A NaN operand
// gives 0 for every code; fixed point compares the stored integers.
template <class R> struct PCompareCtrl : detail::CtrlBase<R> {
  explicit PCompareCtrl(const OperatorInfo&) { this->m_ctrl.controlPort(0); }
  void apply2Op(FixedRef& out, const R& a, const R& b) const {
    bool r;
    switch (this->m_ctrl.m_ctrlValues[0]) {
    case 0: r = a.lessThan(b); break;
    case 1: r = a.lessEqual(b); break;
    case 2: r = a.isEqual(b); break;
    case 3: r = a.greaterEqual(b); break;
    case 4: r = a.greaterThan(b); break;
    default:
      if constexpr (std::is_same_v<R, FixedRef>)
        r = !a.isEqual(b);
      else
        r = a.lessThan(b) || b.lessThan(a);
    }
    out.setValue(r ? 1 : 0);
  }
};

// Minimum (control value 0) or maximum (any other value) of the running
// value x (input 1) and y (input 2). Float kinds: a NaN y gives x; equal
// values give y; a NaN x that would be kept gives y. Fixed point: x when it
// is strictly smaller (larger), else y.
template <class R> struct PMinMaxCtrl : detail::CtrlBase<R> {
  explicit PMinMaxCtrl(const OperatorInfo&) { this->m_ctrl.controlPort(0); }
  void apply2Op(R& out, const R& x, const R& y) const {
    const bool minimum = this->m_ctrl.m_ctrlValues[0] == 0;
    bool keepX;
    if constexpr (std::is_same_v<R, FixedRef>) {
      keepX = minimum ? x.lessThan(y) : y.lessThan(x);
    } else {
      if (y.isNaN()) {
        out.setValue(x);
        return;
      }
      keepX = minimum ? y.greaterThan(x) : x.greaterThan(y);
      if (keepX && x.isNaN()) keepX = false;
    }
    out.setValue(keepX ? x : y);
  }
};

// x * 2^e with e control value 0 (input 1), negated when integer parameter
// 0 is non-zero: single through double, double with ldexp, variable
// precision exact then rounded once (fixed point: the library's floor shift).
template <class R> struct PLdExpFloat : detail::CtrlBase<R> {
  explicit PLdExpFloat(const OperatorInfo& info) : m_negate(!info.m_intParams.empty() && info.m_intParams[0] != 0) {
    this->m_ctrl.controlPort(1);
  }
  void apply1Op(R& out, R& in) const {
    const int e = this->m_ctrl.m_ctrlValues[0];
    out.setLdExp(in, m_negate ? -e : e);
  }
  bool m_negate;
};
template <class R>
using PLdExp = std::conditional_t<std::is_same_v<R, FixedRef>, simulation::PLdExp<FixedRef>, PLdExpFloat<R>>;

// x^n with n control value 0 (input 1), rounded once (V only).
template <class R> struct PPown : detail::CtrlBase<R> {
  explicit PPown(const OperatorInfo&) { this->m_ctrl.controlPort(1); }
  void apply1Op(R& out, R& in) const { out.setPown(in, this->m_ctrl.m_ctrlValues[0]); }
};

// A bank of polynomials chosen by control value 0 (input 1, read only with
// more than one bank; a choice at or beyond the last bank takes the last),
// one polynomial per vector element of the bank, evaluated by Horner's rule
// with each product and sum rounded to the kind. Integer parameters: bank
// count, polynomial count, coefficient count; coefficient j of polynomial i
// is double parameter i + j * polynomial count (all constant terms first).
template <class R> struct PPolynomialBank : detail::CtrlBase<R> {
  explicit PPolynomialBank(const OperatorInfo& info)
      : m_banks(intParam(info, 0)), m_polynomials(intParam(info, 1)), m_coefficients(intParam(info, 2)),
        m_coefficient(info.getVarTypeOut(0)), m_x(info.getVarTypeOut(0)),
        m_table(info.getVarTypeOut(0), static_cast<unsigned>(std::max(m_polynomials, 1)),
                static_cast<unsigned>(std::max(m_coefficients, 1))),
        m_perBank(m_banks > 0 ? m_polynomials / m_banks : m_polynomials) {
    if (m_banks > 1) this->m_ctrl.controlPort(1);
    for (int i = 0; i < m_polynomials; ++i)
      for (int j = 0; j < m_coefficients; ++j)
        m_table.setElem(static_cast<unsigned>(i), static_cast<unsigned>(j),
                        info.getDoubleParam(static_cast<unsigned>(i + j * m_polynomials), false));
  }
  void setElement(unsigned e) { m_element = e; }
  void apply1Op(R& out, R& in) {
    unsigned bank = 0;
    if (m_banks > 1) {
      bank = static_cast<unsigned>(this->m_ctrl.m_ctrlValues[0]);
      if (bank >= static_cast<unsigned>(m_banks)) bank = static_cast<unsigned>(m_banks - 1);
    }
    const unsigned perBank = static_cast<unsigned>(std::max(m_perBank, 1));
    const unsigned row = m_element % perBank + bank * perBank;
    m_table.bindElem(m_coefficient, row, static_cast<unsigned>(m_coefficients - 1));
    // The operand may be the result reference: read it first.
    m_x.setValue(in);
    out.setValue(m_coefficient);
    for (int k = m_coefficients - 2; k >= 0; --k) {
      out.setMult(out, m_x);
      m_table.bindElem(m_coefficient, row, static_cast<unsigned>(k));
      out.setAdd(out, m_coefficient);
    }
  }
  int m_banks;
  int m_polynomials;
  int m_coefficients;
  R m_coefficient;
  R m_x;
  typename R::Array2D m_table;
  int m_perBank;
  unsigned m_element = 0;
};

// ---------------------------------------------------------------------------
// Operators over whole operand sets (applyOp(outputs, inputs)); d0, d1, ...
// are the data inputs and r0, r1, ... the data outputs in declared order.

namespace detail {
template <class R> R& dataIn(simulation::POperands<R>& in, size_t i) { return *in.m_dataRefs.at(i); }
} // namespace detail

// r0 = d2 when control value 0 (input 2) is non-zero (synchronous load),
// else d0 + d1 rounded to the kind.
template <class R> struct PAddSload : detail::CtrlBase<R> {
  explicit PAddSload(const OperatorInfo&) { this->m_ctrl.controlPort(2); }
  void applyOp(simulation::POperands<R>& out, simulation::POperands<R>& in) {
    R& r0 = detail::dataIn(out, 0);
    if (this->m_ctrl.m_ctrlValues[0] != 0)
      r0.setValue(detail::dataIn(in, 2));
    else
      r0.setAdd(detail::dataIn(in, 0), detail::dataIn(in, 1));
  }
};

// r0 = d0 + d1 and r1 = d0 - d1 from the same operands.
template <class R> struct PAddSubFused : simulation::PBaseOp<R> {
  explicit PAddSubFused(const OperatorInfo&) {}
  void applyOp(simulation::POperands<R>& out, simulation::POperands<R>& in) {
    R& d0 = detail::dataIn(in, 0);
    R& d1 = detail::dataIn(in, 1);
    detail::dataIn(out, 1).setSub(d0, d1);
    detail::dataIn(out, 0).setAdd(d0, d1);
  }
};

// d0 limited to the upper limit d1 and then raised to the lower limit d2: t
// = d0 when d0 < d1, else d1; r0 = d2 when t < d2, else t. The tests fail on
// a NaN, so a NaN d0 gives d1 and a NaN d2 leaves t; crossed limits give d2.
template <class R> struct PSaturate : simulation::PBaseOp<R> {
  explicit PSaturate(const OperatorInfo&) {}
  void applyOp(simulation::POperands<R>& out, simulation::POperands<R>& in) {
    R& d0 = detail::dataIn(in, 0);
    R& d1 = detail::dataIn(in, 1);
    R& d2 = detail::dataIn(in, 2);
    R* t = d1.greaterThan(d0) ? &d0 : &d1;
    if (d2.greaterThan(*t)) t = &d2;
    detail::dataIn(out, 0).setValue(*t);
  }
};

// sqrt(d0^2 + d1^2 + d2^2), each step rounded to the input precision, in
// the operator's own copies of the operands (the block's values are kept).
template <class R> struct PHypot3d : simulation::PBaseOp<R> {
  explicit PHypot3d(const OperatorInfo& info)
      : m_x(info.getVarTypeIn(0)), m_y(info.getVarTypeIn(0)), m_z(info.getVarTypeIn(0)) {}
  void applyOp(simulation::POperands<R>& out, simulation::POperands<R>& in) {
    m_x.setMult(detail::dataIn(in, 0), detail::dataIn(in, 0));
    m_y.setMult(detail::dataIn(in, 1), detail::dataIn(in, 1));
    m_z.setMult(detail::dataIn(in, 2), detail::dataIn(in, 2));
    m_x.setAdd(m_x, m_y);
    m_x.setAdd(m_x, m_z);
    m_x.setSqrt(m_x);
    detail::dataIn(out, 0).setValue(m_x);
  }
  R m_x, m_y, m_z;
};

// Four one-bit outputs of a float input: zero (of either sign), the sign
// bit, infinite, NaN.
template <class R> struct PFloatClassifier : simulation::PBaseOp<R> {
  explicit PFloatClassifier(const OperatorInfo&) {}
  void applyOp(simulation::POperands<FixedRef>& out, simulation::POperands<R>& in) {
    R& x = detail::dataIn(in, 0);
    const bool nan = x.isNaN();
    bool sign;
    if constexpr (std::is_same_v<R, VarFloatRef>)
      sign = mpfr_signbit(x.value()) != 0;
    else
      sign = std::signbit(x.getRef());
    detail::dataIn(out, 0).setValue(!nan && x.isZero() ? 1 : 0);
    detail::dataIn(out, 1).setValue(sign ? 1 : 0);
    detail::dataIn(out, 2).setValue(x.isInf() ? 1 : 0);
    detail::dataIn(out, 3).setValue(nan ? 1 : 0);
  }
};

// Copies data input 0 into every data output.
template <class R> struct PFanout : simulation::PBaseOp<R> {
  explicit PFanout(const OperatorInfo&) {}
  void applyOp(simulation::POperands<R>& out, simulation::POperands<R>& in) {
    for (R* r : out.m_dataRefs) r->setValue(detail::dataIn(in, 0));
  }
};

// ---------------------------------------------------------------------------
// Out-of-line members

template <class R>
PComplexMultOp<R>::PComplexMultOp(const OperatorInfo& info)
    : m_exponentWidth(-1), m_p{R(info.getVarTypeOut(0)), R(info.getVarTypeOut(0)), R(info.getVarTypeOut(0)),
                               R(info.getVarTypeOut(0))} {
  const simulation::VarType* t = info.getVarTypeOut(0);
  if (t->getImpl() == simulation::TR_MPFR) m_exponentWidth = static_cast<const simulation::VarFloatType*>(t)->getWE();
}

template <class Op> const OperatorInfo& PUnaryFixed<Op>::inner(const OperatorInfo& info) {
  const auto* p = dynamic_cast<const POperatorInfo*>(&info);
  const OperatorInfo* innerInfo = p ? p->innerInfo : nullptr;
  MQX_PRIM_REQUIRE(innerInfo != nullptr, "opInfo.innerInfo != NULL");
  return *innerInfo;
}

template <class Op>
PUnaryFixed<Op>::PUnaryFixed(const OperatorInfo& info)
    : m_op(inner(info)), m_x(inner(info).getVarTypeOut(0)), m_y(inner(info).getVarTypeOut(0)),
      m_fIn(intParam(info, 0)), m_fOut(intParam(info, 1)), m_code(intParam(info, 2)) {}

template <class Op>
PUnaryFixedReIm<Op>::PUnaryFixedReIm(const OperatorInfo& info)
    : m_op(PUnaryFixed<Op>::inner(info)), m_xRe(PUnaryFixed<Op>::inner(info).getVarTypeOut(0)),
      m_xIm(PUnaryFixed<Op>::inner(info).getVarTypeOut(0)), m_yRe(PUnaryFixed<Op>::inner(info).getVarTypeOut(0)),
      m_yIm(PUnaryFixed<Op>::inner(info).getVarTypeOut(0)), m_fIn(intParam(info, 0)), m_fOut(intParam(info, 1)),
      m_code(intParam(info, 2)) {}

template <class R>
PModTrunc<R>::PModTrunc(const OperatorInfo& info) : m_exponentWidth(0), m_q(info.getVarTypeOut(0)) {
  const simulation::VarType* t = info.getVarTypeOut(0);
  MQX_PRIM_REQUIRE(t->getImpl() == simulation::TR_MPFR, "opInfo.getVarTypeOut(0)->getImpl() == simulation::TR_MPFR");
  m_exponentWidth = static_cast<const simulation::VarFloatType*>(t)->getWE();
}

} // namespace mqx_prim

// ===========================================================================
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



namespace mqx_prim::detail {

// Stores an output reference into the block value it is bound to: single and
// double through their IEEE views, variable precision through its packer
// (each flushing subnormal results while the library's flush is on); a
// reference bound to an intermediate cell, and a fixed-point reference,
// already hold the value where it belongs.
template <class Ref> void storeOutput(Ref& ref) {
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
template <class Op, class Ref> void finishFold(Op&, Ref&, long) {}

template <class Op> auto selectElement(Op& op, unsigned e, int) -> decltype(op.setElement(e), void()) {
  op.setElement(e);
}
template <class Op> void selectElement(Op&, unsigned, long) {}

} // namespace mqx_prim::detail

// ---------------------------------------------------------------------------
// One input, one output

// out = Op(in) on input 0 and the given output at one element and part.
template <class Op, class OutRef, class InRef = OutRef> class CxDUnary : public ComplexDelegate {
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
      : CxDComponentwise<CxDUnary<Op, OutRef, InRef>>(typename CxDComponentwise<CxDUnary<Op, OutRef, InRef>>::PerPart{}, real,
                                                      imag) {}
};

// ---------------------------------------------------------------------------
// Folds

// out = Op(...Op(Op(x0, x1), x2)..., xn): the first operand from
// loadOperand (or the operator's start value from loadIdentity), each
// further one from accumulate. With swapPart, operands after the first take
// the other part (real for imaginary and back).
template <class Op, class Ref> class CxDReduce2Op : public CxDReduce {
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
template <class D> class CxDComponentwiseReduce : public CxDReduce {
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
template <class Op, class Ref> class CxDBinaryStack : public CxDStack {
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
template <class D> class CxDComponentwiseStack : public CxDStack {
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
template <class Op1, class Op2, class OutRef, class InRef = OutRef> class CxDFusedUnaryPair : public ComplexDelegate {
public:
  CxDFusedUnaryPair(const POperatorInfo& first, const POperatorInfo& second, bool imagPart)
      : op1(first), op2(second), in(first.getVarTypeIn(0)), out1(first.getVarTypeOut(0)),
        out2(second.getVarTypeOut(0)), imagPart(imagPart), firstPort(firstDataOutput(first)),
        secondPort(firstDataOutput(second)) {}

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
template <class Op, class Ref> class CxD2InputsReIm : public CxDReduce {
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
template <class Op, class Ref> class CxDUnaryReIm : public ComplexDelegate {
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
template <class Op, class OutRef, class InRef = OutRef> class CxDUnrolledScalar : public ComplexDelegate {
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
template <class Op, class OutRef, class InRef> class CxDBinary : public ComplexDelegate {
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
template <class Inner, class Merge, class OutRef> class CxDComponentMerge : public ComplexDelegate {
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
template <class Op, class Binding> void readControlInputs(Op& op, const Binding& binding, unsigned element, bool imagPart) {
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
template <class Op, class OutRef, class InRef> class CxDCtrlBinary : public CxDBinary<Op, OutRef, InRef> {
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
template <class Op, class Ref> class CxDCtrl2Inputs : public CxDReduce {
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
template <class Op, class OutRef, class InRef = OutRef> class CxDCtrlUnary : public ComplexDelegate {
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
template <class Op> auto readControlsIfAny(Op& op, const auto& binding, unsigned element, bool imagPart, int)
    -> decltype(op.controlVector(), void()) {
  readControlInputs(op, binding, element, imagPart);
}
template <class Op> void readControlsIfAny(Op&, const auto&, unsigned, bool, long) {}
} // namespace mqx_prim::detail

// Binds the operator's operand sets at the element (control operands to the
// block's values directly, a real control serving the imaginary part; data
// operands by the binding rules, a real input's imaginary part reading 0)
// and runs applyOp(outputs, inputs). Fixed-point operands take the wide
// fixed type, float operands their ports' recorded types.
template <class Op, class OutRef, class InRef = OutRef> class CxDGeneralScalar : public ComplexDelegate {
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
      : CxDComponentwise<CxDCtrlGeneralScalar<Op, OutRef, InRef>>(typename CxDComponentwise<CxDCtrlGeneralScalar<Op, OutRef, InRef>>::PerPart{}, real, imag) {}
};

// An operator without inputs writing output `output` at the element
// (constant, lookup table).
template <class Op, class Ref = simulation::FixedRef> class CxDSource : public ComplexDelegate {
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
template <class Op, class Ref = simulation::FixedRef> class CxDCtrlSource : public CxDSource<Op, Ref> {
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
      : CxDComponentwise<CxDCtrlSource<Op, Ref>>(typename CxDComponentwise<CxDCtrlSource<Op, Ref>>::PerPart{}, real, imag) {}
};

// Splits an operator with state into an output phase (feedOutput: the
// outputs bound at the element, control outputs modulo their port's width,
// written from the state) and an update phase (updateState: the inputs bound, the state
// advanced), for the work object that runs the two in separate callbacks.
template <class Op> class CxDGeneralNonComb : public CxDGeneralScalar<Op, simulation::FixedRef> {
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
template <class Op> class CxDGeneralNonCombElementwise : public ComplexDelegate {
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
