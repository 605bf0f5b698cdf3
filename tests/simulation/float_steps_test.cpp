// Floating-point flush steps and the steps of stateful operators: operand
// sets built from the operator information, state kept in model storage at a
// frame location of the current page, and their transcripts.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "op_steps_support.h"
#include "simulation/step_factories.h"

namespace simulation {
namespace {

using testing::infoWith;
using testing::StepModelTest;
using testing::transcriptOf;
using testing::valueAt;

class FloatStepsTest : public StepModelTest {};

constexpr long kOne = 0x3F800000;      // 1.0f
constexpr long kOneHalf = 0x3FC00000;  // 1.5f
constexpr long kTwo = 0x40000000;      // 2.0f
constexpr long kThree = 0x40400000;    // 3.0f
constexpr long kMinusTwo = 0xC0000000; // -2.0f
constexpr long kTiny = 0x1C800000;     // 2^-70

TEST_F(FloatStepsTest, FlushStepsComputeOnSingleBitPatterns) {
  const OperatorInfo info;
  struct Case {
    ExecStepBase* step;
    long a;
    long b;
    long out;
    const char* name;
  };
  const Case cases[] = {
      {createExecStepFPAdd(info, 1, 10, 11), kOne, kTwo, kThree, "[FloatAddFlush]"},
      {createExecStepFPSub(info, 1, 10, 11), kOne, kThree, kMinusTwo, "[FloatSubFlush]"},
      {createExecStepFPMult(info, 1, 10, 11), kOneHalf, kTwo, kThree, "[FloatMultFlush]"},
      // 2^-140 is below the normal range: a zero.
      {createExecStepFPMult(info, 1, 10, 11), kTiny, kTiny, 0, "[FloatMultFlush]"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ExecStepBase> step(c.step);
    set(10, c.a);
    set(11, c.b);
    set(1, 12345);
    step->apply(m);
    EXPECT_EQ(valueAt(m, 1), c.out) << c.name;
    EXPECT_EQ(transcriptOf(*step), (std::vector<std::string>{c.name, "in 10", "in 11", "out 1"}));
  }
  std::unique_ptr<ExecutionStep> add(createExecStepFPAdd(info, 1, 10, 11));
  EXPECT_EQ(add->getClassName(), "class simulation::ExecStepBinaryOp<class simulation::PFloatAddFlush>");
}

// A counter: offset 10, modulo 4, increment 1; control input 0 enables it,
// control output 0 is the count plus the offset.
OperatorInfo counterInfo() {
  OperatorInfo info;
  info.m_int64Params = {10, 4, 1};
  info.addControlPortIn(0);
  info.addControlPortOut(0);
  return info;
}

TEST_F(FloatStepsTest, APrimitiveStepKeepsItsStateAtTheFrameLocationOfEachPage) {
  std::unique_ptr<ExecStepPrimitive<PCounter>> counter(createExecStepCounter(counterInfo(), {2}, {1}, 6));
  EXPECT_EQ(counter->getFrameLocation(), 6);
  set(1, 1);
  const long expected[] = {11, 12, 13, 10, 11};
  for (long e : expected) {
    counter->apply(m);
    EXPECT_EQ(valueAt(m, 2), e);
    EXPECT_EQ(valueAt(m, 6), e - 10) << "the count lives at the frame location";
  }
  // Disabled: the count holds.
  set(1, 0);
  counter->apply(m);
  EXPECT_EQ(valueAt(m, 2), 11);

  // Another page has its own count; the first page keeps its own.
  m.selectStoragePage({1}, 0);
  set(1, 1);
  counter->apply(m);
  EXPECT_EQ(valueAt(m, 2), 11);
  m.selectStoragePage({0}, 0);
  set(1, 1);
  counter->apply(m);
  EXPECT_EQ(valueAt(m, 2), 12);
}

TEST_F(FloatStepsTest, ACopiedPrimitiveStepOwnsItsOperandReferences) {
  auto source = std::unique_ptr<ExecStepPrimitive<PCounter>>(createExecStepCounter(counterInfo(), {2}, {1}, 6));
  ExecStepPrimitive<PCounter> copy(*source);
  source.reset();
  copy.modifyOutput(0, 3);
  set(1, 1);
  copy.apply(m);
  copy.apply(m);
  EXPECT_EQ(valueAt(m, 3), 12);
  EXPECT_EQ(valueAt(m, 6), 2);
  EXPECT_EQ(copy.getInOps().m_ctrlIndices, (std::vector<unsigned>{0}));
}

TEST_F(FloatStepsTest, APrimitiveStepWithANegativeFrameLocationLeavesTheStateWhereTheOperatorHasIt) {
  OperationFixedState state(1);
  OperatorInfo info = counterInfo();
  info.m_state = &state;
  std::unique_ptr<ExecStepPrimitive<PCounter>> counter(createExecStepCounter(info, {2}, {1}, -1));
  set(1, 1);
  set(-1, 3);
  counter->apply(m);
  counter->apply(m);
  EXPECT_EQ(mpz_get_si(state.values()[0].value), 2);
  EXPECT_EQ(valueAt(m, 2), 12);
  EXPECT_EQ(valueAt(m, -1), 3) << "the last temporary is not the counter's state";
}

TEST_F(FloatStepsTest, OperandSetsTakeControlPortsFirstWhateverTheOrderOfDeclaration) {
  // An accumulator of single patterns: data input 1 is x, control input 0
  // accumulates when non-zero; data output 0 is the sum.
  OperatorInfo info;
  info.m_inTypes.push_back(&SysSingleType::builtIn);
  info.addDataPortIn(1, nullptr);
  info.addControlPortIn(0);
  info.addDataPortOut(0, nullptr);
  std::unique_ptr<ExecStepPrimitive<PFloatAcc>> acc(createExecStepFPAcc(info, {3}, {20, 21}, 7));
  EXPECT_EQ(acc->getInOps().m_ctrlIndices, (std::vector<unsigned>{0}));
  EXPECT_EQ(acc->getInOps().m_dataIndices, (std::vector<unsigned>{1}));
  EXPECT_TRUE(acc->getOutOps().m_ctrlIndices.empty());
  EXPECT_EQ(acc->getOutOps().m_dataIndices, (std::vector<unsigned>{0}));

  set(20, 0);
  set(21, kOneHalf);
  acc->apply(m);
  EXPECT_EQ(valueAt(m, 3), kOneHalf);
  set(20, 1);
  acc->apply(m);
  EXPECT_EQ(valueAt(m, 3), kThree);
  EXPECT_EQ(valueAt(m, 7), kThree) << "the sum is kept at the frame location";

  // The accumulator writes no lines of its own: the transcript starts with
  // the frame location.
  EXPECT_EQ(transcriptOf(*acc),
            (std::vector<std::string>{"frameloc=7 (int)", "in_ctrl=0 (uint)", "in_data=1 (uint)",
                                      "out_data=0 (uint)", "in 20", "in 21", "out 3"}));
}

TEST_F(FloatStepsTest, ACounterTranscriptListsOperatorFrameInputSetOutputSetThenAddresses) {
  OperatorInfo info = counterInfo();
  info.addDataPortIn(1, nullptr);
  info.addControlPortOut(1);
  info.addDataPortOut(2, nullptr);
  std::unique_ptr<ExecStepPrimitive<PCounter>> counter(createExecStepCounter(info, {2, 3, 4}, {1, 5}, 6));
  EXPECT_EQ(transcriptOf(*counter),
            (std::vector<std::string>{"[Counter]", "offset=10 (mpz)", "modulo=4 (mpz)", "incr=1 (mpz)",
                                      "frameloc=6 (int)", "in_ctrl=0 (uint)", "in_data=1 (uint)", "out_ctrl=0 (uint)",
                                      "out_ctrl=1 (uint)", "out_data=2 (uint)", "in 1", "in 5", "out 2", "out 3",
                                      "out 4"}));
  EXPECT_EQ(counter->getClassName(), "class simulation::ExecStepPrimitive<class simulation::PCounter>");
}

TEST_F(FloatStepsTest, TheFirstLoopStageHasNoFrameLocation) {
  OperatorInfo info;
  for (unsigned p : {0u, 1u, 2u})
    info.addControlPortIn(p);
  info.addControlPortOut(0);
  info.addControlPortOut(1);
  std::unique_ptr<ExecStepPrimitive<PForLoopA>> fla(createExecStepFLA(info, {1, 2}, {10, 11, 12}));
  EXPECT_EQ(fla->getFrameLocation(), -1);
  const std::vector<std::string> lines = transcriptOf(*fla);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[ForLoopA]");
  EXPECT_EQ(lines[1], "frameloc=-1 (int)");
  // out0 = c and not a, out1 = a or (b and c).
  struct Case {
    long a, b, c, out0, out1;
  };
  const Case cases[] = {{0, 0, 1, 1, 0}, {1, 0, 1, 0, 1}, {0, 1, 1, 1, 1}, {0, 1, 0, 0, 0}, {0, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    set(10, c.a);
    set(11, c.b);
    set(12, c.c);
    fla->apply(m);
    EXPECT_EQ(valueAt(m, 1), c.out0);
    EXPECT_EQ(valueAt(m, 2), c.out1);
  }
}

// A FIFO of depth 2 without write latency: control inputs write, read
// acknowledge and clear, data input 0 the value.
OperatorInfo fifoInfo() {
  OperatorInfo info = infoWith({2, 1, 2, 0, 0, 0});
  for (unsigned p : {0u, 1u, 2u})
    info.addControlPortIn(p);
  info.addDataPortIn(3, nullptr);
  return info;
}

TEST_F(FloatStepsTest, AnUpdateStepAdvancesItsOperatorsStateAtAnyFrameLocation) {
  // On a page: state value 0 (valid) at location 20, value 3 (head) at 23.
  std::unique_ptr<ExecStepUpdate<PFIFO>> fifo(createExecStepFIFO(fifoInfo(), {10, 11, 12, 13}, 20));
  EXPECT_TRUE(fifo->getOutputs().empty());
  set(10, 1);
  set(13, 42);
  fifo->apply(m);
  EXPECT_EQ(valueAt(m, 20), 1);
  EXPECT_EQ(valueAt(m, 23), 42);
  set(13, 43);
  fifo->apply(m); // now full
  EXPECT_EQ(valueAt(m, 22), 1);
  set(10, 0);
  set(11, 1);
  fifo->apply(m); // read 42: 43 at the head
  EXPECT_EQ(valueAt(m, 23), 43);
  EXPECT_EQ(transcriptOf(*fifo),
            (std::vector<std::string>{"[Fifo]", "depth=2 (int)", "fill_threshold=1 (int)", "full_threshold=2 (int)",
                                      "write_latency=0 (int)", "user_sclr=0 (int)", "base_index=0 (int)",
                                      "frameloc=20 (int)", "in_ctrl=0 (uint)", "in_ctrl=1 (uint)",
                                      "in_ctrl=2 (uint)", "in_data=3 (uint)", "in 10", "in 11", "in 12", "in 13"}));
  EXPECT_EQ(fifo->getClassName(), "class simulation::ExecStepUpdate<class simulation::PFIFO>");
}

TEST_F(FloatStepsTest, AnUpdateStepWithANegativeFrameLocationSharesItsStateAcrossPages) {
  // Nine state values from the first of twelve temporaries.
  testing::TempStacksGuard stacks;
  ExecutionModel model;
  model.setStorageLayout(16, 12);
  model.selectStoragePage({0}, 0);
  std::unique_ptr<ExecStepUpdate<PFIFO>> fifo(createExecStepFIFO(fifoInfo(), {0, 1, 2, 3}, -12));
  testing::setAt(model, 0, 1);
  testing::setAt(model, 3, 7);
  fifo->apply(model);
  EXPECT_EQ(testing::valueAt(model, -12), 1);
  EXPECT_EQ(testing::valueAt(model, -9), 7);
  // Page 1 sees the same queue: a read acknowledge there empties it.
  model.selectStoragePage({1}, 0);
  testing::setAt(model, 1, 1);
  fifo->apply(model);
  EXPECT_EQ(testing::valueAt(model, -12), 0);
  const std::vector<std::string> lines = transcriptOf(*fifo);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "frameloc=-12 (int)"), lines.end());
}

} // namespace
} // namespace simulation
