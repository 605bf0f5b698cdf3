// Operator information, operation states, control signals and operand sets;
// the operator base templates and the float accumulator built from them.

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "operator_test_support.h"
#include "recording_handler.h"
#include "simulation/operator_base.h"

namespace simulation {
namespace {

using testing::OperatorTest;
using testing::RecordingHandler;

// Checks the parts that operators are built from: the information that describes ports, types and
// parameters, the states that keep values between cycles, the control signals and the operand
// sets. On top of these it checks the operator base templates and an accumulator that uses them
// together. An operator gets its state from the information as a plain pointer, reaches single
// entries through a vector reference bound to an offset and an element, and reads and writes
// operand sets. Several tests write through one object and read through another, to tell shared
// storage from copied storage.
const VarType* const kFixed = &WideFixedType::legacy;
// Types are compared by address in the tests below, so these constants have to point to the shared
// type objects and not to equal copies.
const VarType* const kSingle = &SysSingleType::builtIn;
const VarType* const kDouble = &SysDoubleType::builtIn;

// An information whose array parameter holds 10 * index (real part) and
// -index (imaginary part).
struct ArrayInfo : OperatorInfo {
  // The index is unsigned, so it is cast before the sign changes; negating it first would wrap to
  // a large positive number. Index 3 gives 30 for the real part and -3 for the imaginary part.
  void initFixedParam(mpz_ptr value, unsigned index, bool imaginary) const override {
    mpz_set_si(value, imaginary ? -static_cast<long>(index) : 10 * static_cast<long>(index));
  }
  // Half the index, negated for the imaginary part: index 4 gives 2.0 or -2.0. Multiplying by a
  // double already converts the index, so no cast is needed.
  double getDoubleParam(unsigned index, bool imaginary) const override {
    return imaginary ? -0.5 * index : 0.5 * index;
  }
};

// --- OperatorInfo ----------------------------------------------------------------

using OperatorInfoTest = OperatorTest;

TEST_F(OperatorInfoTest, PortListsRecordPositionsTypesAndReturnTheEntryIndex) {
  OperatorInfo info;
  // The result is the place in the list, not the port position: position 5 comes back as 1. Data
  // and control ports are counted separately, so the first control input is entry 0 again.
  EXPECT_EQ(info.addDataPortIn(3, nullptr), 0u);
  EXPECT_EQ(info.addDataPortIn(5, kSingle), 1u);
  EXPECT_EQ(info.addDataPortOut(0, nullptr), 0u);
  EXPECT_EQ(info.addControlPortIn(0), 0u);
  EXPECT_EQ(info.addControlPortIn(4), 1u);
  EXPECT_EQ(info.addControlPortOut(2), 0u);

  ASSERT_EQ(info.m_dataPortsIn.size(), 2u);
  EXPECT_EQ(info.m_dataPortsIn[0].first, 3u);
  EXPECT_EQ(info.m_dataPortsIn[0].second, kFixed); // a null type records the legacy type
  EXPECT_EQ(info.m_dataPortsIn[1].first, 5u);
  EXPECT_EQ(info.m_dataPortsIn[1].second, kSingle);
  EXPECT_EQ(info.m_dataPortsOut[0].second, kFixed);
  EXPECT_EQ(info.m_ctrlPortsIn, (std::vector<unsigned>{0, 4}));
  EXPECT_EQ(info.m_ctrlPortsOut, (std::vector<unsigned>{2}));
}

TEST_F(OperatorInfoTest, DefaultsAndCopiesShareTypesAndState) {
  OperatorInfo info;
  EXPECT_EQ(info.m_state, nullptr);
  EXPECT_EQ(info.m_stateOffset, 0);
  EXPECT_TRUE(info.m_intParams.empty() && info.m_outTypes.empty() && info.m_inPortsPresent.empty());

  OperationFixedState state(3);
  info.m_outTypes = {kDouble};
  info.m_intParams = {1, 2};
  info.m_int64Params = {-(std::int64_t{1} << 40)};
  info.m_auxFlags = {true, false};
  // The information only points to this local state. The state has to outlive the use of every
  // copy, and no copy may delete it.
  info.m_state = &state;
  info.m_stateOffset = 6;
  info.addDataPortIn(1, kSingle);

  OperatorInfo copy(info);
  // The source is changed after the copy was taken, so a copy that shared its lists would show the
  // third parameter or the cleared flag.
  info.m_intParams.push_back(3);
  info.m_auxFlags[0] = false;
  EXPECT_EQ(copy.m_intParams, (std::vector<int>{1, 2}));
  EXPECT_EQ(copy.m_int64Params[0], -(std::int64_t{1} << 40));
  EXPECT_EQ(copy.m_auxFlags, (std::vector<bool>{true, false}));
  EXPECT_EQ(copy.m_outTypes[0], kDouble);
  EXPECT_EQ(copy.m_dataPortsIn[0].second, kSingle);
  EXPECT_EQ(copy.m_state, &state);
  EXPECT_EQ(copy.m_stateOffset, 6);

  OperatorInfo assigned;
  // Assigning to an existing object exercises the assignment operator; an initialisation with =
  // would call the copy constructor instead.
  assigned = copy;
  EXPECT_EQ(assigned.m_state, &state);
  EXPECT_EQ(assigned.m_auxFlags, copy.m_auxFlags);
}

TEST_F(OperatorInfoTest, InputTypesFallBackToTheFirstOutputTypeAndOutputTypesAreChecked) {
  OperatorInfo info;
  info.m_outTypes = {kDouble, kFixed};
  info.m_inTypes = {kSingle, kFixed};
  EXPECT_EQ(info.getVarTypeIn(0), kSingle);
  EXPECT_EQ(info.getVarTypeIn(1), kFixed);
  // Any input index outside the list, negative or too large, yields the first output type, here
  // the double type, and throws nothing.
  EXPECT_EQ(info.getVarTypeIn(-1), kDouble);
  EXPECT_EQ(info.getVarTypeIn(2), kDouble);
  EXPECT_EQ(info.getVarTypeOut(1), kFixed);
  for (int bad : {2, -1}) {
    try {
      info.getVarTypeOut(bad);
      ADD_FAILURE() << "no exception for " << bad;
    } catch (const std::out_of_range& e) {
      // The whole message is compared, so code that relies on the bounds check of vector::at would
      // pass on whatever text the standard library in use has.
      EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
  }
}

TEST_F(OperatorInfoTest, ParameterAccessBaseLeavesValuesAndDerivedInformationSuppliesThem) {
  OperatorInfo base;
  MPZ v(42);
  // The starting value 42 makes it visible that the base function leaves its target alone instead
  // of writing zero. The double version has to return something and gives 0.0.
  base.initFixedParam(v, 3, false);
  EXPECT_EQ(valueOf(v), 42);
  EXPECT_EQ(base.getDoubleParam(3, true), 0.0);

  ArrayInfo derived;
  // The calls go through a base reference, the way an operator sees its information, so they reach
  // the derived functions only because those are virtual.
  const OperatorInfo& asBase = derived;
  asBase.initFixedParam(v, 3, false);
  EXPECT_EQ(valueOf(v), 30);
  asBase.initFixedParam(v, 3, true);
  EXPECT_EQ(valueOf(v), -3);
  EXPECT_EQ(asBase.getDoubleParam(4, false), 2.0);
}

TEST_F(OperatorInfoTest, BlockPathAndSampleTimeAreProcessWide) {
  const std::string before = OperatorInfo::m_blockPath;
  {
    // The guard sets both static members and puts the old path back at the end of this block.
    // Without that, the path would leak into later tests in the same process.
    testing::BlockPathGuard where("top/sub/fifo", 12);
    OperatorInfo a, b;
    EXPECT_EQ(a.m_blockPath, "top/sub/fifo");
    EXPECT_EQ(b.m_sampleTime, 12);
  }
  EXPECT_EQ(OperatorInfo::m_blockPath, before);
}

// --- states ----------------------------------------------------------------------

using OperationStateTest = OperatorTest;

TEST_F(OperationStateTest, FixedStateHoldsZerosOfTheLegacyTypeAndCopiesDeeply) {
  OperationFixedState state(4);
  EXPECT_EQ(state.getVarType(), kFixed);
  FixedRef::VectorRef vec;
  // Fills vec with a reference to the state's storage. Binding r to an element makes r stand for
  // that entry, so setValue writes into the state.
  state.copyVectorRefTo(&vec);
  FixedRef r(kFixed);
  for (int i = 0; i < 4; ++i) {
    vec.bindElem(r, i);
    EXPECT_TRUE(r.isZero()) << i;
  }
  EXPECT_THROW(vec.bindElem(r, 4), std::out_of_range);

  // Binds r again, to an entry that exists, after the attempt with index 4 threw.
  vec.bindElem(r, 2);
  r.setValue(7);
  // Copied while entry 2 holds 7. The later write of 8 goes to the original alone, so the two
  // values can differ only if the copy has storage of its own.
  OperationFixedState copy(state);
  r.setValue(8);
  EXPECT_EQ(valueOf(copy.values()[2]), 7);
  EXPECT_EQ(valueOf(state.values()[2]), 8);
}

TEST_F(OperationStateTest, FloatAccumulatorStateHoldsValuesOfItsTypeAndFlags) {
  // Two values and six flags, that is three flags per value, as the accumulator needs them.
  OperationFloatAccState<SingleRef> state(kSingle, 2, 6);
  EXPECT_EQ(state.getVarType(), kSingle);
  SingleRef::VectorRef vec;
  state.copyVectorRefTo(&vec);
  SingleRef r(kSingle);
  vec.bindElem(r, 0);
  EXPECT_EQ(r.getRef(), 0.0f);
  vec.bindElem(r, 1);
  EXPECT_EQ(r.getRef(), 0.0f);
  r.getRef() = 2.5f;
  // Binding again reads the entry afresh from the vector, so 2.5 must have reached the state and
  // not just the reference.
  vec.bindElem(r, 1);
  EXPECT_EQ(r.getRef(), 2.5f);
  EXPECT_THROW(vec.bindElem(r, 2), std::out_of_range);

  bool* flags = state.getBoolVectorRef();
  ASSERT_NE(flags, nullptr);
  for (int i = 0; i < 6; ++i)
    EXPECT_FALSE(flags[i]) << i;

  // A flag count of 0 is allowed. The value takes its precision from the type: 53 bits for double.
  OperationFloatAccState<VarFloatRef> wide(kDouble, 1, 0);
  VarFloatRef::VectorRef wideVec;
  wide.copyVectorRefTo(&wideVec);
  VarFloatRef w(kDouble);
  wideVec.bindElem(w, 0);
  EXPECT_TRUE(w.isZero());
  EXPECT_EQ(mpfr_get_prec(w.value()), 53);
}

TEST_F(OperationStateTest, AStateAskedForAnotherKindReportsARestriction) {
  OperationFixedState fixed(1);
  OperationFloatAccState<DoubleRef> dbl(kDouble, 1, 3);
  {
    RecordingHandler handler;
    SingleRef::VectorRef s;
    DoubleRef::VectorRef d;
    VarFloatRef::VectorRef v;
    FixedRef::VectorRef f;
    // The overload is chosen by the kind of vector asked for. A fixed state can fill only a fixed
    // vector, so the three float requests are reported, as is the fixed request to the double
    // state.
    fixed.copyVectorRefTo(&s);
    fixed.copyVectorRefTo(&d);
    fixed.copyVectorRefTo(&v);
    dbl.copyVectorRefTo(&f);
    // Once the handler has recorded the restriction the function still returns, and then the
    // result is null.
    EXPECT_EQ(fixed.getBoolVectorRef(), nullptr);
    ASSERT_EQ(handler.reports.size(), 5u);
    // The four vector requests come first and carry no expression; the request for flags is the
    // fifth report and names the expression false.
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_FALSE(handler.reports[i].hadExpression);
      EXPECT_EQ(handler.reports[i].message, "Code should be unreachable");
    }
    EXPECT_EQ(handler.reports[4].expression, "false");
    // Each report names the state operation it came from, in the operators'
    // source file.
    const char* functions[] = {"copyVectorRefTo(simulation::SingleRef", "copyVectorRefTo(simulation::DoubleRef",
                               "copyVectorRefTo(simulation::VarFloatRef", "copyVectorRefTo(simulation::FixedRef",
                               "getBoolVectorRef"};
    for (std::size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(handler.reports[i].file, "src/simulation/execution_ops") << i;
      EXPECT_NE(handler.reports[i].function.find(functions[i]), std::string::npos) << handler.reports[i].function;
    }
  }
}

TEST_F(OperationStateTest, DeathWhenAFixedStateIsAskedForFlags) {
  // The child process starts the test program afresh and runs this test up to the death statement,
  // where no recording handler is in place and the restriction ends the process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        OperationFixedState state(4);
        state.getBoolVectorRef();
      },
      ::testing::ExitedWithCode(1), "Simulation restriction: 'false'\\. ");
}

TEST_F(OperationStateTest, DeathWhenASingleStateIsAskedForADoubleVector) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        allocateTempVarStacks();
        OperationFloatAccState<SingleRef> state(kSingle, 2, 6);
        DoubleRef::VectorRef d;
        state.copyVectorRefTo(&d);
      },
      ::testing::ExitedWithCode(1), "Simulation restriction: ''\\. Code should be unreachable in ");
}

// --- control signals and operand sets ---------------------------------------------

using OperandsTest = OperatorTest;

TEST_F(OperandsTest, ControlPortsAppendPositionsWithZeroValues) {
  ControlSignals c;
  EXPECT_TRUE(c.m_ctrlPorts.empty() && c.m_ctrlValues.empty());
  // Ports and values are parallel lists: each call appends the position to one and a 0 to the
  // other, so value i always belongs to port i.
  c.controlPort(1);
  c.controlPort(3);
  EXPECT_EQ(c.m_ctrlPorts, (std::vector<unsigned>{1, 3}));
  EXPECT_EQ(c.m_ctrlValues, (std::vector<int>{0, 0}));
  c.m_ctrlValues[1] = 9;
  ControlSignals copy(c);
  c.m_ctrlValues[1] = 4;
  EXPECT_EQ(copy.m_ctrlValues[1], 9);
}

TEST_F(OperandsTest, SetsFromAnInformationListControlPortsFirstInRegistrationOrder) {
  OperatorInfo info;
  info.m_outTypes = {kSingle, kSingle};
  info.m_inTypes = {kFixed, kSingle, kFixed};
  info.addDataPortIn(1, kSingle); // data port registered before the control port
  info.addControlPortIn(0);
  info.addControlPortIn(2);
  info.addDataPortOut(0, kSingle);
  info.addControlPortOut(1);

  // Control and data ports go into separate lists, each in the order it was registered. That is
  // why the data port added first does not shift the control entries.
  POperands<FixedRef> in(info, POperands<FixedRef>::INPUTS);
  EXPECT_EQ(in.m_ctrlIndices, (std::vector<unsigned>{0, 2}));
  EXPECT_EQ(in.m_dataIndices, (std::vector<unsigned>{1}));
  ASSERT_EQ(in.m_ctrlRefs.size(), 2u);
  ASSERT_EQ(in.m_dataRefs.size(), 1u);
  // Each reference has storage of its own.
  EXPECT_NE(in.m_ctrlRefs[0]->getRef(), in.m_ctrlRefs[1]->getRef());
  EXPECT_NE(in.m_ctrlRefs[1]->getRef(), in.m_dataRefs[0]->getRef());

  POperands<FixedRef> out(info, POperands<FixedRef>::OUTPUTS);
  EXPECT_EQ(out.m_ctrlIndices, (std::vector<unsigned>{1}));
  EXPECT_EQ(out.m_dataIndices, (std::vector<unsigned>{0}));

  // Float data references take the recorded port types; the control
  // references stay integers, which write a flag into a port value as its
  // integer even beside float data.
  RecordingHandler handler;
  POperands<SingleRef> singles(info, POperands<SingleRef>::OUTPUTS, true);
  EXPECT_EQ(singles.m_ctrlIndices, (std::vector<unsigned>{1}));
  EXPECT_EQ(singles.m_dataIndices, (std::vector<unsigned>{0}));
  singles.m_dataRefs[0]->getRef() = 2.5f;
  EXPECT_EQ(singles.m_dataRefs[0]->getRef(), 2.5f);
  WideTypedFormat flag;
  // 7 differs from both values written later, so a write that failed to reach the port value would
  // be noticed.
  mpz_set_si(flag.m_value, 7);
  // Binds the control reference to an outside port value; from here on setOne writes into flag and
  // not into the reference's own storage.
  singles.m_ctrlRefs[0]->bindIO(&flag);
  singles.m_ctrlRefs[0]->setOne();
  EXPECT_EQ(mpz_get_si(flag.m_value), 1);
  POperands<SingleRef> copy(singles);
  // The write goes through the copy but arrives in flag, because copying takes the binding along.
  copy.m_ctrlRefs[0]->setZero();
  EXPECT_EQ(mpz_get_si(flag.m_value), 0) << "a copy stays bound where the source was";
  EXPECT_TRUE(handler.reports.empty());
}

TEST_F(OperandsTest, ACopyOwnsItsReferencesSoDestroyingItLeavesTheSourceUsable) {
  POperands<FixedRef> source = fixedOperands(2, 1);
  setControls(source, {5, 6});
  setData(source, {7});
  {
    POperands<FixedRef> copy(source);
    // The lists hold pointers. If the copy took over the same pointers, both sets would delete the
    // same references.
    EXPECT_NE(copy.m_ctrlRefs[0], source.m_ctrlRefs[0]);
    EXPECT_EQ(copy.m_ctrlIndices, source.m_ctrlIndices);
    EXPECT_EQ(ctrl(copy, 1), 6);
    POperands<FixedRef> assigned;
    assigned = copy;
    EXPECT_EQ(data(assigned, 0), 7);
  }
  // Two further sets have been destroyed by now. The source must still hold 5 and 6 and accept a
  // new value.
  EXPECT_EQ(controls(source), (std::vector<std::int64_t>{5, 6}));
  source.m_dataRefs[0]->setValue(11);
  EXPECT_EQ(data(source, 0), 11);
}

// --- base templates ----------------------------------------------------------------

using OperatorBaseTest = OperatorTest;

TEST_F(OperatorBaseTest, BaseDefaults) {
  PBaseOp<FixedRef> base;
  EXPECT_EQ(base.controlVector(), nullptr);
  EXPECT_EQ(base.dataOffset(), 0u);
  FixedRef r(kFixed);
  // Starts from 5 so that the zero below must come from initReduce. A sum starts at 0, and the
  // product reduction further down starts at 1.
  r.setValue(5);
  base.initReduce(r);
  EXPECT_TRUE(r.isZero());
  base.postProcess(r);
  EXPECT_TRUE(r.isZero());

  PReduce<FixedRef> product;
  product.initReduce(r);
  EXPECT_EQ(r.compare(1), 0);

  VarFloatType t("t30", 8, 30, false);
  PBaseOp<VarFloatRef> wide;
  VarFloatRef w(&t);
  // Starting from infinity checks that initReduce replaces a special value completely, the sign
  // included: the result is zero with a clear sign bit.
  w.setInf(true);
  wide.initReduce(w);
  EXPECT_TRUE(w.isZero());
  EXPECT_FALSE(w.getSignBit());

  PCtrlOp<FixedRef> ctrlOp;
  // The plain base returns null here, while a control operator returns a vector that may be empty.
  // Callers can tell the two kinds apart by testing for null.
  ASSERT_NE(ctrlOp.controlVector(), nullptr);
  EXPECT_TRUE(ctrlOp.controlVector()->m_ctrlPorts.empty());
}

TEST_F(OperatorBaseTest, StateOperatorTakesItsVectorFromTheStateOrFromAStorageReference) {
  struct Probe : PStateOp<FixedRef> {
    using PStateOp<FixedRef>::PStateOp;
    // Makes the base class's bindState callable from the test. It binds entry k of the current
    // element, where each element takes L entries.
    FixedRef& at(int k, int L) { return bindState(k, L); }
  };
  OperationFixedState state(10);
  OperatorInfo info;
  info.m_state = &state;
  info.m_stateOffset = 4;
  Probe op(info);
  EXPECT_EQ(op.getStateOffset(), 4);
  op.setElement(2);
  op.at(1, 2).setValue(99); // entry 4 + 2 * 2 + 1
  EXPECT_EQ(valueOf(state.values()[9]), 99);

  // The copy also takes the current element along: without a setElement call of its own it reaches
  // entry 9 again.
  Probe copy(op); // shares the state
  copy.at(1, 2).setValue(5);
  EXPECT_EQ(valueOf(state.values()[9]), 5);

  std::vector<MPZ> storage(3);
  // Replaces both the vector and the offset, so the offset 4 from the information no longer
  // counts.
  op.setStorageRef({FixedRef::VectorRef(&storage), 1});
  // Element 2 is still set from above and would lead past the three entries, so it has to go back
  // to 0. Then 1 + 0 + 1 = 2 is the last entry, and asking for k = 2 would need entry 3 and
  // throws.
  op.setElement(0);
  op.at(1, 1).setValue(-4);
  EXPECT_EQ(valueOf(storage[2]), -4);
  EXPECT_THROW(op.at(2, 1), std::out_of_range);

  Probe stateless;
  EXPECT_EQ(stateless.getStateOffset(), 0);
  EXPECT_EQ(stateless.getElement(), 0u);
}

TEST_F(OperatorBaseTest, MultiTypeHolderFollowsTheTypeOfTheState) {
  using Op = PControlMultiTypeOp<SingleRef>;
  // With no state the operator prepares a fixed holder that keeps the given offset, so a fixed
  // storage reference can be set later.
  Op none(nullptr, 3);
  EXPECT_EQ(none.singleHolder(), nullptr);
  ASSERT_NE(none.fixedHolder(), nullptr);
  EXPECT_EQ(none.fixedHolder()->offset, 3);

  OperationFloatAccState<DoubleRef> dbl(kDouble, 1, 0);
  // A double state fits neither holder, so both stay null and callers have to check before they
  // use one.
  Op noHolder(&dbl, 0);
  EXPECT_EQ(noHolder.singleHolder(), nullptr);
  EXPECT_EQ(noHolder.fixedHolder(), nullptr);

  OperationFloatAccState<SingleRef> sgl(kSingle, 2, 0);
  Op single(&sgl, 1);
  ASSERT_NE(single.singleHolder(), nullptr);
  EXPECT_EQ(single.fixedHolder(), nullptr);
  single.singleHolder()->vec.bindElem(single.singleHolder()->ref, 1);
  single.singleHolder()->ref.getRef() = 1.5f;
  // Reads the value back through a new reference taken from the state, which proves that the
  // holder writes into the state itself.
  SingleRef::VectorRef check;
  sgl.copyVectorRefTo(&check);
  SingleRef r(kSingle);
  check.bindElem(r, 1);
  EXPECT_EQ(r.getRef(), 1.5f);

  OperationFixedState fx(2);
  Op fixed(&fx, 0);
  EXPECT_EQ(fixed.singleHolder(), nullptr);
  ASSERT_NE(fixed.fixedHolder(), nullptr);

  // Copies own their holders; storage references replace vector and offset.
  Op copy(single);
  ASSERT_NE(copy.singleHolder(), nullptr);
  // Separate holders matter for the next step: setting the storage of the copy moves its offset to
  // 2, while the original stays at 1.
  EXPECT_NE(copy.singleHolder(), single.singleHolder());
  std::vector<float> other(4, 0.0f);
  copy.setStorageRef(std::pair<SingleRef::VectorRef, int>(SingleRef::VectorRef(&other), 2));
  EXPECT_EQ(copy.singleHolder()->offset, 2);
  EXPECT_EQ(single.singleHolder()->offset, 1);
  {
    // A location of the kind that the operator does not hold is refused.
    RecordingHandler handler;
    // This operator holds a single vector, so a fixed location has nowhere to go. The call is
    // reported and the offset checked below stays as it was.
    single.setStorageRef(std::pair<FixedRef::VectorRef, int>(FixedRef::VectorRef(), 0));
    noHolder.setStorageRef(std::pair<SingleRef::VectorRef, int>(SingleRef::VectorRef(&other), 0));
    ASSERT_EQ(handler.reports.size(), 2u);
    EXPECT_EQ(handler.reports[0].expression, "m_fixed != nullptr");
    EXPECT_EQ(handler.reports[1].expression, "m_single != nullptr");
    EXPECT_EQ(single.singleHolder()->offset, 1);
  }
  Op assigned(nullptr, 0);
  // The target already owns a fixed holder of its own, which the assignment has to replace with a
  // new one instead of sharing the source's.
  assigned = fixed;
  EXPECT_EQ(assigned.singleHolder(), nullptr);
  EXPECT_NE(assigned.fixedHolder(), fixed.fixedHolder());
}

// --- the float accumulator ---------------------------------------------------------

template <class R> struct AccRig {
  // The state covers the entries before the offset as well, with three flags for each value. The
  // parameters are, in order, the smallest input exponent, the largest accumulator exponent and
  // the largest input exponent.
  AccRig(const VarType* t, int elements, int offset, std::vector<int> params)
      : state(t, elements + offset, 3 * (elements + offset)) {
    info.m_outTypes = {t};
    info.m_inTypes = {t, &WideFixedType::legacy};
    info.m_intParams = std::move(params);
    // Points into this same object, so a copied rig would still refer to the state of the first
    // one. An accumulator built from info must not be used after the rig is gone.
    info.m_state = &state;
    info.m_stateOffset = offset;
    in.addData(0, t);
    out.addData(0, t);
    // The flags are integer operands beside the float data.
    for (unsigned k = 0; k < 3; ++k)
      out.addControl(1 + k);
  }
  // One cycle: load or accumulate x; returns the output value.
  template <class V> V step(PAccumulator<R>& acc, V x, bool load) {
    in.m_dataRefs[0]->getRef() = x;
    // The load flag reaches the accumulator through its control vector and not through the input
    // operands, so it has to be set before applyOp.
    acc.controlVector()->m_ctrlValues[0] = load ? 1 : 0;
    acc.applyOp(out, in);
    return out.m_dataRefs[0]->getRef();
  }
  // The order is input overflow, input underflow, accumulator overflow, each shown as 0 or 1
  // whatever non-zero value the operand holds.
  std::vector<int> flags() const {
    std::vector<int> f;
    for (FixedRef* r : out.m_ctrlRefs)
      f.push_back(r->isZero() ? 0 : 1);
    return f;
  }

  OperationFloatAccState<R> state;
  OperatorInfo info;
  POperands<R> in, out;
};

TEST_F(OperatorBaseTest, AccumulatorFlagsAreStickyUntilTheNextLoad) {
  AccRig<DoubleRef> rig(kDouble, 1, 0, {-10, 20, 10});
  PAccumulator<DoubleRef> acc(rig.info);
  EXPECT_EQ(acc.getMinInExp(), -10);
  EXPECT_EQ(acc.getMaxAccExp(), 20);
  EXPECT_EQ(acc.getMaxInExp(), 10);
  EXPECT_EQ(acc.controlVector()->m_ctrlPorts, (std::vector<unsigned>{1}));
  EXPECT_EQ(PAccumulator<DoubleRef>::stateVectorLength(), 1);
  EXPECT_EQ(PAccumulator<DoubleRef>::numberOfFlags(), 3);

  struct Cycle {
    double x;
    bool load;
    double out;
    std::vector<int> flags;
  };
  // One accumulator runs through all rows, so each sum builds on the row before until a load. In
  // row 2 the sum has exponent 21, above the limit 20, but the input flag is already up and keeps
  // the third flag at 0. An input exponent equal to the limit is accepted: 2^10 in the last rows
  // does not raise the first flag.
  const std::vector<Cycle> cycles = {
      {1.0, true, 1.0, {0, 0, 0}},
      {std::ldexp(1.0, 11), false, 2049.0, {1, 0, 0}}, // input exponent 11 > 10
      {std::ldexp(1.0, 21), false, 2049.0 + std::ldexp(1.0, 21), {1, 0, 0}}, // F2 frozen while F0
      {4.0, true, 4.0, {0, 0, 0}},                      // load clears
      {std::ldexp(1.0, -11), false, 4.0 + std::ldexp(1.0, -11), {0, 1, 0}}, // exponent -11 < -10
      {1.0, false, 5.0 + std::ldexp(1.0, -11), {0, 1, 0}},
      {std::ldexp(1.0, 21), true, std::ldexp(1.0, 21), {1, 0, 0}}, // load with a large input
      {0.0, true, 0.0, {0, 1, 0}},                                  // zero raises the underflow flag
      {std::ldexp(1.0, 10), false, 1024.0, {0, 1, 0}},
      {std::ldexp(1.0, 10), false, 2048.0, {0, 1, 0}},
  };
  for (std::size_t i = 0; i < cycles.size(); ++i) {
    EXPECT_EQ(rig.step(acc, cycles[i].x, cycles[i].load), cycles[i].out) << "cycle " << i;
    EXPECT_EQ(rig.flags(), cycles[i].flags) << "cycle " << i;
  }
}

TEST_F(OperatorBaseTest, AccumulatorRaisesTheAccumulatorOverflowFlagAndKeepsItsSumInTheState) {
  // Two elements behind offset 1 give three values and nine flags. The accumulator limit is
  // exponent 3, so 8 = 2^3 still passes.
  AccRig<DoubleRef> rig(kDouble, 2, 1, {-100, 3, 10});
  PAccumulator<DoubleRef> acc(rig.info);
  acc.setElement(1);
  rig.step(acc, 8.0, true);
  EXPECT_EQ(rig.flags(), (std::vector<int>{0, 0, 0}));
  rig.step(acc, 8.0, false); // 16 has exponent 4 > 3
  EXPECT_EQ(rig.flags(), (std::vector<int>{0, 0, 1}));
  rig.step(acc, -15.0, false); // back to 1: the flag stays
  EXPECT_EQ(rig.flags(), (std::vector<int>{0, 0, 1}));

  // Element 1 of a block at offset 1 keeps its value at entry 2 and its
  // flags at 3 * (1 + 1).
  DoubleRef::VectorRef vec;
  rig.state.copyVectorRefTo(&vec);
  DoubleRef r(kDouble);
  vec.bindElem(r, 2);
  EXPECT_EQ(r.getRef(), 1.0);
  const bool* f = rig.state.getBoolVectorRef();
  // Flags 6 to 8 belong to element 1, and 8 is the third of them, the accumulator overflow. Flags
  // 0 to 5 belong to the offset entry and to element 0 and must stay clear.
  EXPECT_TRUE(f[8]);
  EXPECT_FALSE(f[0] || f[1] || f[2] || f[3] || f[4] || f[5]);

  // Element 0 is independent.
  acc.setElement(0);
  // Accumulates without a load: the entry still holds its initial 0, so the result is just the
  // input.
  EXPECT_EQ(rig.step(acc, 2.0, false), 2.0);
  EXPECT_EQ(rig.flags(), (std::vector<int>{0, 0, 0}));
}

TEST_F(OperatorBaseTest, AccumulatorComputesInItsOwnPrecision) {
  AccRig<SingleRef> single(kSingle, 1, 0, {-200, 200, 200});
  PAccumulator<SingleRef> sacc(single.info);
  single.step(sacc, std::ldexp(1.0f, 24), true);
  // A single has a 24-bit significand, so 2^24 + 1 lies halfway between two values and rounds to
  // the even one, 2^24: the added 1 is lost.
  EXPECT_EQ(single.step(sacc, 1.0f, false), std::ldexp(1.0f, 24));

  VarFloatType t10("t10", 8, 10, false); // 11-bit significand
  AccRig<VarFloatRef> wide(&t10, 1, 0, {-200, 200, 200});
  PAccumulator<VarFloatRef> wacc(wide.info);
  // The variable-precision reference gives access to an MPFR number through value(), so this
  // lambda does the work of the rig's step with MPFR calls.
  auto stepWide = [&](double x, bool load) {
    mpfr_set_d(wide.in.m_dataRefs[0]->value(), x, MPFR_RNDN);
    wacc.controlVector()->m_ctrlValues[0] = load ? 1 : 0;
    wacc.applyOp(wide.out, wide.in);
    return mpfr_get_d(wide.out.m_dataRefs[0]->value(), MPFR_RNDN);
  };
  EXPECT_EQ(stepWide(1024.0, true), 1024.0);
  // 1025 needs exactly 11 bits and is therefore stored without rounding; the next sum is the first
  // one that does not fit.
  EXPECT_EQ(stepWide(1.0, false), 1025.0);
  EXPECT_EQ(stepWide(0.5, false), 1026.0); // 1025.5 ties to even at 11 bits
}

} // namespace
} // namespace simulation
