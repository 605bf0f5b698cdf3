// The exported step factories: every factory builds a step that runs, a
// factory given incomplete information fails cleanly without leaking, and a
// model built only through the factories simulates a small datapath cycle by
// cycle against values computed here.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "op_steps_support.h"
#include "replaced_new.h"
#include "recording_handler.h"
#include "simulation/delay_augmenter.h"
#include "simulation/step_factories.h"

// Counts the allocations of this thread while a test asks for it, so that a
// test can see that a failed factory call gives back everything it took.
namespace {
std::atomic<long> g_liveAllocations{0}; // new minus delete
// Grows with each counted allocation and is not lowered by a release, so it also shows memory that
// was taken and given back.
std::atomic<long> g_newCalls{0};
// One flag per thread, so allocations made by other threads during a measurement stay out of the
// counts.
thread_local bool g_countAllocations = false;
} // namespace

namespace ostrel_test {
// Counts only while the flag is on. A block taken before the measurement and released during it
// would therefore push the live count below zero, so the measured code has to take and release its
// memory within the same window.
void allocated(void*) {
  if (g_countAllocations) {
    ++g_liveAllocations;
    ++g_newCalls;
  }
}
bool releasing(void*) {
  if (g_countAllocations) --g_liveAllocations;
  return false;
}
} // namespace ostrel_test

namespace simulation {
namespace {

using testing::controls;
using testing::infoWith;
using testing::StepModelTest;
using testing::transcriptOf;
using testing::valueAt;

class StepFactoriesTest : public StepModelTest {};

// One factory call with its inputs and the values it must produce.
struct FactoryCase {
  const char* factory;
  // Returns a raw pointer that the caller owns; the test puts it into a unique_ptr at once.
  std::function<ExecStepBase*()> make;
  // Pairs of storage location and value, written before the step runs. A location may also be an
  // output or a state: the set-bit case clears location 1 first, and 7 at location 10 then turns
  // it into 1 shifted by 3, which is 8.
  std::vector<std::pair<int, long>> inputs;
  // Pairs of location and value after exactly one run. State locations are listed as well, such as
  // 20 for the counter.
  std::vector<std::pair<int, long>> expected;
};

// The factory calls are stored as lambdas that run after this function has returned, so they must
// capture the local operator infos by copy and not by reference.
std::vector<FactoryCase> everyFactory() {
  const OperatorInfo none;
  OperatorInfo typed = infoWith({0, 4, 8});
  typed.m_outTypes.push_back(&WideFixedType::legacy);
  // The last parameter is the location where the memory's bytes begin. The case writes 0x5A to
  // address 2, so it lands in location 20 + 2 = 22.
  OperatorInfo memory = infoWith({4, 1, 1, 8, 0, 20});
  // Port A has data, address and write enable; its own enable is absent and counts as on. Port B
  // has no ports at all, so its output shows the marker 0xCDCDCDCD.
  memory.m_inPortsPresent = {true, true, true, false, false, false, false, false};
  OperatorInfo counter = controls({}, 1, 1);
  // Start value, modulus and step. After one enabled run the state is 1 and the output is 10 + 1 =
  // 11.
  counter.m_int64Params = {10, 4, 1};
  const testing::StatefulInfos stateful;
  // These names are references into the local object above, but a lambda that captures by copy
  // copies the info they refer to, so it does not depend on the reference later.
  const OperatorInfo& sequencer = stateful.sequencer;
  const OperatorInfo& loops = stateful.loops;
  OperatorInfo decode = controls({7, 4}, 2, 2);
  // The numbers are bit patterns of 32-bit floats. State location 20 is preloaded with 1.5, the
  // input is 1.5 and the control is 1, so output and state both become 3.0.
  const OperatorInfo& acc = stateful.acc;
  // Here the control is 0 and no old state is supplied: 1.5 times 2.0 gives 3.0 in both the output
  // and the state.
  const OperatorInfo& multAcc = stateful.multAcc;
  const OperatorInfo& fifo = stateful.fifo;
  const OperatorInfo& flb = stateful.forLoopB;
  // Operand locations for the cases with one, two and three inputs, matching the numbering
  // described below.
  const std::vector<int> one = {10};
  const std::vector<int> two = {10, 11};
  const std::vector<int> three = {10, 11, 12};

  // Inputs at 10, 11, ...; outputs at 1, 2, ...
  return {
      {"createExecStepConst", [] { return createExecStepConst(MPZ(-9), 1); }, {}, {{1, -9}}},
      {"createExecStepMask", [] { return createExecStepMask(4, 1, 10); }, {{10, -1}}, {{1, 15}}},
      {"createExecStepReduce", [] { return createExecStepReduce(8, 1, 10); }, {{10, 200}}, {{1, -56}}},
      {"createExecStepSetBit", [] { return createExecStepSetBit(3, 1, 10); }, {{1, 0}, {10, 7}}, {{1, 8}}},
      {"createExecStepShift", [] { return createExecStepShift(2, 1, 10); }, {{10, -5}}, {{1, -2}}},
      {"createExecStepTestBit", [] { return createExecStepTestBit(70, 1, 10); }, {{10, -1}}, {{1, 1}}},
      {"createExecStepDualMemory", [=] { return createExecStepDualMemory(memory, {1, 2}, three); },
       {{10, 0x5A}, {11, 2}, {12, 1}}, {{1, 0x5A}, {2, 0xCDCDCDCD}, {22, 0x5A}}},
      {"createExecStepLookupMap",
       [] {
         // The table starts without the key under test, so the entry 5 to 50 has to be added
         // before the step runs.
         ExecStepLookupMap* s = createExecStepLookupMap(1, 10);
         s->addToMap(MPZ(5), MPZ(50));
         return s;
       },
       {{10, 5}}, {{1, 50}}},
      {"createExecStepId", [=] { return createExecStepId(none, 1, 10); }, {{10, -3}}, {{1, -3}}},
      {"createExecStepRedAnd", [] { return createExecStepRedAnd(infoWith({4, 0}), 1, 10); }, {{10, 15}}, {{1, 1}}},
      {"createExecStepRedNand", [] { return createExecStepRedNand(infoWith({4, 0}), 1, 10); }, {{10, 15}}, {{1, 0}}},
      {"createExecStepRedOr", [] { return createExecStepRedOr(infoWith({4}), 1, 10); }, {{10, 16}}, {{1, 1}}},
      {"createExecStepRedNOr", [] { return createExecStepRedNOr(infoWith({4}), 1, 10); }, {{10, 16}}, {{1, 0}}},
      {"createExecStepRedXor", [] { return createExecStepRedXor(infoWith({3, 0}), 1, 10); }, {{10, 7}}, {{1, 1}}},
      {"createExecStepRedNXor", [] { return createExecStepRedNXor(infoWith({3, 0}), 1, 10); }, {{10, 7}}, {{1, 0}}},
      {"createExecStepSign", [] { return createExecStepSign(infoWith({4}), 1, 10); }, {{10, 8}}, {{1, 1}}},
      {"createExecStepNSign", [] { return createExecStepNSign(infoWith({4}), 1, 10); }, {{10, 8}}, {{1, 0}}},
      {"createExecStepNot", [] { return createExecStepNot(infoWith({4, 1}), 1, 10); }, {{10, 5}}, {{1, -6}}},
      {"createExecStepBitRev", [] { return createExecStepBitRev(infoWith({4, 0}), 1, 10); }, {{10, 1}}, {{1, 8}}},
      {"createExecStepBitExtract", [] { return createExecStepBitExtract(infoWith({1, 3, 2}), 1, 10); },
       {{10, 52}}, {{1, -3}}},
      {"createExecStepChooseBits", [] { return createExecStepChooseBits(infoWith({2, 0}), 1, 10); },
       {{10, 4}}, {{1, 1}}},
      {"createExecStepBiased", [] { return createExecStepBiased(infoWith({2}), 1, 10); }, {{10, -6}}, {{1, -1}}},
      {"createExecStepUnbiased", [] { return createExecStepUnbiased(infoWith({2}), 1, 10); }, {{10, 14}}, {{1, 4}}},
      {"createExecStepAdd", [=] { return createExecStepAdd(none, 1, 10, 11); }, {{10, 5}, {11, 6}}, {{1, 11}}},
      {"createExecStepSub", [=] { return createExecStepSub(none, 1, 10, 11); }, {{10, 5}, {11, 6}}, {{1, -1}}},
      {"createExecStepMult", [=] { return createExecStepMult(none, 1, 10, 11); }, {{10, 5}, {11, 6}}, {{1, 30}}},
      {"createExecStepAnd2", [] { return createExecStepAnd2(infoWith({4, 1}), 1, 10, 11); },
       {{10, -4}, {11, 7}}, {{1, 4}}},
      {"createExecStepEqual",
       [=] {
         // This factory takes just the output location; operands are added afterwards, and the
         // order of the addInput calls is the operand order.
         ExecutionStep* s = createExecStepEqual(none, 1);
         s->addInput(10);
         s->addInput(11);
         return s;
       },
       {{10, 5}, {11, 5}}, {{1, 1}}},
      {"createExecStepNEqual",
       [=] {
         // 5 and -11 agree in their low four bits, since -11 mod 16 is 5. The expected 1 shows
         // that the comparison covers the whole number.
         ExecutionStep* s = createExecStepNEqual(none, 1);
         s->addInput(10);
         s->addInput(11);
         return s;
       },
       {{10, 5}, {11, -11}}, {{1, 1}}},
      {"createExecStepFPAdd", [=] { return createExecStepFPAdd(none, 1, 10, 11); },
       {{10, 0x3F800000}, {11, 0x40000000}}, {{1, 0x40400000}}},
      {"createExecStepFPSub", [=] { return createExecStepFPSub(none, 1, 10, 11); },
       {{10, 0x40400000}, {11, 0x3F800000}}, {{1, 0x40000000}}},
      {"createExecStepFPMult", [=] { return createExecStepFPMult(none, 1, 10, 11); },
       {{10, 0x3FC00000}, {11, 0x40000000}}, {{1, 0x40400000}}},
      {"createExecStepAnd",
       [] {
         // 12 is 1100 and 10 is 1010 in binary. The six gates from here on share these inputs;
         // their AND is 1000, which is 8.
         ExecutionStep* s = createExecStepAnd(infoWith({4, 0}), 1);
         s->addInput(10);
         s->addInput(11);
         return s;
       },
       {{10, 12}, {11, 10}}, {{1, 8}}},
      {"createExecStepNAnd",
       [] {
         // The inverted gates complement the whole signed number and do not cut it to four bits:
         // NOT 8 is -9.
         ExecutionStep* s = createExecStepNAnd(infoWith({4, 1}), 1);
         s->addInput(10);
         s->addInput(11);
         return s;
       },
       {{10, 12}, {11, 10}}, {{1, -9}}},
      {"createExecStepOr",
       [] {
         ExecutionStep* s = createExecStepOr(infoWith({4, 0}), 1);
         s->addInput(10);
         s->addInput(11);
         return s;
       },
       {{10, 12}, {11, 10}}, {{1, 14}}},
      {"createExecStepNOr",
       [] {
         // 12 OR 10 is 14, and its complement is -15.
         ExecutionStep* s = createExecStepNOr(infoWith({4, 0}), 1);
         s->addInput(10);
         s->addInput(11);
         return s;
       },
       {{10, 12}, {11, 10}}, {{1, -15}}},
      {"createExecStepXor",
       [] {
         ExecutionStep* s = createExecStepXor(infoWith({4, 0}), 1);
         s->addInput(10);
         s->addInput(11);
         return s;
       },
       {{10, 12}, {11, 10}}, {{1, 6}}},
      {"createExecStepNXor",
       [] {
         // 12 XOR 10 is 6, and its complement is -7.
         ExecutionStep* s = createExecStepNXor(infoWith({4, 0}), 1);
         s->addInput(10);
         s->addInput(11);
         return s;
       },
       {{10, 12}, {11, 10}}, {{1, -7}}},
      {"createExecStepBitCombine",
       [=] {
         // The second operand is placed from bit 4 on: 0x3 becomes 0x30, and together with 0xF
         // from the first operand this gives 0x3F.
         ExecutionStep* s = createExecStepBitCombine(typed, 1);
         s->addInput(10);
         s->addInput(11);
         return s;
       },
       {{10, 0x1F}, {11, 0x3}}, {{1, 0x3F}}},
      {"createExecStepMux",
       [] {
         // The selector must be added first, then the data inputs in the order of their selector
         // values. Selector 1 picks the second data input, at location 12, which holds 200.
         ExecutionStep* s = createExecStepMux(infoWith({2}), 1);
         for (int l : {10, 11, 12})
           s->addInput(l);
         return s;
       },
       {{10, 1}, {11, 100}, {12, 200}}, {{1, 200}}},
      {"createExecStepSelector",
       [] {
         ExecutionStep* s = createExecStepSelector(infoWith({2, 5}), 1);
         for (int l : {10, 11, 12})
           s->addInput(l);
         // The factory sets one output location, so the second one has to be added by hand.
         s->addOutput(2);
         return s;
       },
       {{10, 100}, {11, 1}, {12, 200}}, {{1, 200}, {2, 1}}},
      {"createExecStepLdExp",
       [] {
         // The second operand is the power of two applied to the first: 3 times 2 to the 4th is
         // 48.
         ExecutionStep* s = createExecStepLdExp(infoWith({0}), 1);
         s->addInput(10);
         s->addInput(11);
         return s;
       },
       {{10, 3}, {11, 4}}, {{1, 48}}},
      {"createExecStepAddSub", [=] { return createExecStepAddSub(none, 1, 10, 11, 12); },
       {{10, 5}, {11, 6}, {12, 0}}, {{1, -1}}},
      {"createExecStepCounter", [=] { return createExecStepCounter(counter, {1}, one, 20); }, {{10, 1}},
       {{1, 11}, {20, 1}}},
      {"createExecStepLoadableCounter",
       [] { return createExecStepLoadableCounter(controls({}, 5, 1), {1}, {10, 11, 12, 13, 14}, 20); },
       {{10, 0}, {11, 1}, {12, 3}, {13, -2}, {14, 10}}, {{1, 3}, {20, 3}, {21, 10}, {22, 8}}},
      {"createExecStepSequencer", [=] { return createExecStepSequencer(sequencer, {1}, one, 20); }, {{10, 1}},
       {{1, 1}, {20, 1}}},
      {"createExecStepLoops", [=] { return createExecStepLoops(loops, {1, 2, 3, 4}, three, 20); },
       {{10, 1}, {11, 1}, {12, 3}}, {{1, 1}, {2, 1}, {3, 0}, {4, 0}, {20, 1}, {22, 3}}},
      {"createExecStepDecode", [=] { return createExecStepDecode(decode, {1, 2}, two, 20); },
       {{10, 0x03}, {11, 77}}, {{1, 77}, {2, 1}}},
      {"createExecStepFPAcc", [=] { return createExecStepFPAcc(acc, {1}, two, 20); },
       {{10, 1}, {11, 0x3FC00000}, {20, 0x3FC00000}}, {{1, 0x40400000}, {20, 0x40400000}}},
      {"createExecStepFPMultAcc", [=] { return createExecStepFPMultAcc(multAcc, {1}, three, 20); },
       {{10, 0}, {11, 0x3FC00000}, {12, 0x40000000}}, {{1, 0x40400000}, {20, 0x40400000}}},
      {"createExecStepFLA", [] { return createExecStepFLA(controls({}, 3, 2), {1, 2}, {10, 11, 12}); },
       {{10, 0}, {11, 1}, {12, 1}}, {{1, 1}, {2, 1}}},
      {"createExecStepFIFO", [=] { return createExecStepFIFO(fifo, {10, 11, 12, 13}, 20); },
       {{10, 1}, {13, 42}}, {{20, 1}, {23, 42}}},
      {"createExecStepFLB", [=] { return createExecStepFLB(flb, {10, 11, 12, 13, 14, 15}, 20); },
       {{10, 1}, {12, 1}, {13, 5}, {14, 2}, {15, 9}}, {{21, 1}, {23, 1}, {24, 1}, {25, 5}, {27, 7}}},
      {"createExecModelTemporary", [] { return createExecModelTemporary(8, 3); }, {}, {}},
      {"createExecResetTemporaries", [] { return createExecResetTemporaries(); }, {}, {}},
  };
}

TEST_F(StepFactoriesTest, EveryFactoryBuildsAStepThatRuns) {
  const std::vector<FactoryCase> cases = everyFactory();
  for (const FactoryCase& c : cases) {
    // A fresh page for every step.
    m.selectStoragePage({0}, ExecutionModel::getUniqueSimLabel());
    std::unique_ptr<ExecStepBase> step(c.make());
    ASSERT_NE(step, nullptr) << c.factory;
    for (const auto& [l, v] : c.inputs)
      set(l, v);
    // The first run stays outside the measurement, so anything a step sets up on first use is not
    // counted. The values have to be checked before the second run, because steps with state move
    // on: the counter would then show 12 instead of 11.
    step->apply(m);
    for (const auto& [l, v] : c.expected)
      EXPECT_EQ(valueAt(m, l), v) << c.factory << " location " << l;
    // Running again allocates nothing: addresses are bound, not copied.
    g_newCalls = 0;
    g_countAllocations = true;
    step->apply(m);
    // Counting stops before the assertion, which may allocate memory of its own.
    g_countAllocations = false;
    EXPECT_EQ(g_newCalls.load(), 0) << c.factory << " allocates while it runs";
  }
}

TEST_F(StepFactoriesTest, TemporaryDeclarationsTakeTheWidthFirst) {
  // Width and index are both plain numbers, so swapping them would still compile. The different
  // values 8 and 3 make a swap visible.
  std::unique_ptr<ExecModelTemporary> declare(createExecModelTemporary(8, 3));
  EXPECT_EQ(declare->getWidth(), 8u);
  EXPECT_EQ(declare->getIndex(), 3);
  EXPECT_EQ(transcriptOf(*declare), (std::vector<std::string>{"index=3 (int)", "width=8 (uint)"}));
  m.resetTemporaries();
  declare->apply(m);
  EXPECT_EQ(m.getTemporaryWidths(), (std::vector<int>{0, 8, 0, 0}));
  std::unique_ptr<ExecResetTemporaries> reset(createExecResetTemporaries());
  reset->apply(m);
  // A reset sets the widths to 0 but keeps the four entries of the list.
  EXPECT_EQ(m.getTemporaryWidths(), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_TRUE(transcriptOf(*reset).empty());
}

TEST_F(StepFactoriesTest, AFactoryGivenIncompleteInformationFailsWithoutLeaking) {
  // Bit packing needs output type 0: the step's own allocation is given back
  // before the exception leaves the factory.
  bool thrown = false;
  g_liveAllocations = 0;
  g_countAllocations = true;
  try {
    // This info has integer parameters but no output type, which is what makes the construction
    // fail. The delete is reached only if no exception comes, and thrown then stays false and
    // fails the test.
    ExecStepBase* step = createExecStepBitCombine(infoWith({0, 4}), 1);
    delete step;
  } catch (const std::out_of_range& e) {
    thrown = std::string(e.what()) == "invalid vector<T> subscript";
  }
  // Counting ends after the catch block, because the exception and any memory it holds are
  // released when that block is left. Ending it earlier could count the allocation without its
  // release.
  g_countAllocations = false;
  EXPECT_TRUE(thrown);
  EXPECT_EQ(g_liveAllocations.load(), 0);

  // A float accumulator needs an input or output type.
  OperatorInfo acc;
  acc.addControlPortIn(0);
  // The data port exists but has a null type, so the accumulator has nothing to take its number
  // format from.
  acc.addDataPortIn(1, nullptr);
  EXPECT_THROW(delete createExecStepFPAcc(acc, {1}, {10, 11}, 20), std::out_of_range);
  EXPECT_THROW(delete createExecStepFPMultAcc(acc, {1}, {10, 11}, 20), std::out_of_range);

  // Missing parameters are restrictions, not reads past the list.
  testing::RecordingHandler handler;
  // The recording handler returns, so the constructors run on after the report and the factories
  // still hand back steps that must be deleted. The working cases pass {2} here, {2, 5} to the
  // selector and {7, 4} to the decoder; each call below lacks the last of these.
  std::unique_ptr<ExecStepBase> mux(createExecStepMux(OperatorInfo(), 1));
  std::unique_ptr<ExecStepBase> selector(createExecStepSelector(infoWith({3}), 1));
  std::unique_ptr<ExecStepBase> decode(createExecStepDecode(controls({7}, 2, 1), {1}, {10, 11}, 0));
  // One report for each of the three steps, so a missing parameter is not reported twice.
  ASSERT_EQ(handler.reports.size(), 3u);
  for (const testing::RestrictionReport& r : handler.reports)
    EXPECT_EQ(r.message, "Missing integer operator parameter.");
}

TEST_F(StepFactoriesTest, TheFirstLoopStageFactoryAlwaysGivesFrameLocationMinusOne) {
  // The factory has no argument for a state location, unlike most of the operators with state
  // above, and fills in -1 itself. The transcript is where this shows.
  std::unique_ptr<ExecStepPrimitive<PForLoopA>> fla(createExecStepFLA(controls({}, 3, 2), {1, 2}, {10, 11, 12}));
  const std::vector<std::string> lines = transcriptOf(*fla);
  EXPECT_EQ(lines, (std::vector<std::string>{"[ForLoopA]", "frameloc=-1 (int)", "in_ctrl=0 (uint)", "in_ctrl=1 (uint)",
                                             "in_ctrl=2 (uint)", "out_ctrl=0 (uint)", "out_ctrl=1 (uint)", "in 10",
                                             "in 11", "in 12", "out 1", "out 2"}));
}

// ---------------------------------------------------------------------------
// A datapath built only through the factories (and the delay augmenter that
// model builders use next to them), run for many cycles:
//
//   count = counter modulo 5, enabled by the constant 1, advancing every cycle
//   (v, hit) = table[count]  (count 4 is not in the table: 0, hit 0)
//   s = bit 0 of x;   p = 3 * x
//   m = s ? p : v                        (multiplexer, selector first)
//   w = m + hit                          (computed when x is not 5 mod 7; an
//                                          enabled step keeps w otherwise)
//   y = w delayed by two cycles          (a register in the update segment,
//                                          which alone adds no delay, augmented
//                                          by two)
//   z = count of cycles with hit = 0     (a second counter, enabled by NOT hit)

class DatapathTest : public ::testing::Test {
protected:
  testing::TempStacksGuard stacks;
};

TEST_F(DatapathTest, AModelBuiltThroughTheFactoriesMatchesAnIndependentComputation) {
  // Each value has a storage location of its own. Locations 15 and 16 are used below as bare
  // numbers for the residue and the constant 5, so a new name must not take them.
  enum Loc { X = 0, Y = 1, Z = 2, ONE = 3, COUNT = 4, V = 5, HIT = 6, S = 7, THREE = 8, P = 9, M = 10,
             W = 11, ENW = 12, NHIT = 13, COUNT2 = 14, STATE = 20, STATE2 = 21 };
  // Key 4 is left out on purpose, so that one count in five misses. The entry for 2 needs more
  // than 64 bits and would expose a step that narrows its values.
  const std::map<long, std::string> table = {{0, "100"}, {1, "-7"}, {2, "0x400000000000000000"}, {3, "42"}};

  ExecutionModel model("datapath");
  InOutLocations* in =
      model.createNamedInOutStorage("in", {ExecModelPortInfo(X, ExecModelPortInfo::INPUT_PORT, "x", true)});
  in->m_isInput = true;
  // The order of the ports here is the index used for reading later: y is port 0 and z is port 1.
  InOutLocations* out = model.createNamedInOutStorage(
      "out", {ExecModelPortInfo(Y, ExecModelPortInfo::OUTPUT_PORT, "y", true),
              ExecModelPortInfo(Z, ExecModelPortInfo::OUTPUT_PORT, "z", true)});

  // The reset has to come before the declaration; in the other order it would wipe the width just
  // declared.
  model.appendStep(createExecResetTemporaries());
  model.appendStep(createExecModelTemporary(8, 1));
  model.newSegment(in);
  // Steps run in the order in which they are appended, so each value must be produced before the
  // step that reads it. The counter needs this constant as its enable.
  model.appendStep(createExecStepConst(MPZ(1), ONE));
  OperatorInfo counter;
  // Start 0, modulus 5, step 1. Both counters share this info and are kept apart by their state
  // locations.
  counter.m_int64Params = {0, 5, 1};
  counter.addControlPortIn(0);
  counter.addControlPortOut(0);
  model.appendStep(createExecStepCounter(counter, {COUNT}, {ONE}, STATE));
  // The output location comes first and the key second. The counter has already advanced at this
  // point, so the first cycle looks up key 1, not 0.
  ExecStepLookupMap* lookup = createExecStepLookupMap(V, COUNT);
  for (const auto& [key, value] : table)
    lookup->addToMap(MPZ(key), testing::wide(value));
  // Without this call the table would give just the value, and a miss could not be told from a
  // stored 0.
  lookup->hitOutput(HIT);
  model.appendStep(lookup);
  // For negative numbers too, bit 0 is 1 exactly when x is odd, which is what the check below
  // relies on when it uses mpz_odd_p.
  model.appendStep(createExecStepTestBit(0, S, X));
  model.appendStep(createExecStepConst(MPZ(3), THREE));
  model.appendStep(createExecStepMult(OperatorInfo(), P, X, THREE));
  ExecutionStep* mux = createExecStepMux(infoWith({2}), M);
  // Selector first, then the input for 0 and the input for 1: an even x takes the table value, an
  // odd x takes 3 * x.
  mux->addInput(S);
  mux->addInput(V);
  mux->addInput(P);
  model.appendStep(mux);
  // ENW = (x mod 7 != 5), computed as NOT (x mod 7 == 5) with the factories:
  // the residue comes from the host, which also writes it to location 15.
  model.appendStep(createExecStepConst(MPZ(5), 16));
  ExecutionStep* equal = createExecStepEqual(OperatorInfo(), ENW);
  equal->addInput(15);
  equal->addInput(16);
  model.appendStep(equal);
  // Inverts ENW in place, since the NOR of a single bit is its complement. Until this step the
  // location holds the opposite meaning, so the adder that uses it as enable must come later.
  model.appendStep(createExecStepRedNOr(infoWith({1}), ENW, ENW));
  ExecutionStep* add = createExecStepAdd(OperatorInfo(), W, M, HIT);
  // The enable is a location that is read when the step runs. With 0 there, W is not written and
  // keeps the value of the previous cycle.
  add->setEnable(ENW);
  model.appendStep(add);
  model.appendStep(createExecStepRedNOr(infoWith({1}), NHIT, HIT));
  model.appendStep(createExecStepCounter(counter, {COUNT2}, {NHIT}, STATE2));

  model.selectUpdateSegment();
  // The pointer is kept because the delay augmenter needs this very step after it has been
  // appended.
  ExecutionStep* reg = createExecStepId(OperatorInfo(), Y, W);
  model.appendStep(reg);
  // This copy belongs to no delay group, so z shows the second counter in the same cycle while y
  // lags by two.
  model.appendStep(createExecStepId(OperatorInfo(), Z, COUNT2));

  model.setStorageLayout(24, 2);
  DelayAugmenter augmenter;
  augmenter.groupLastUpdate("y", reg);
  augmenter.augmentGroup(&model, "y", 2);
  model.selectStoragePage({0}, ExecutionModel::getUniqueSimLabel());

  // The same datapath computed independently.
  long count = 0;
  long count2 = 0;
  // Lives across the loop on purpose: a cycle with residue 5 leaves it unchanged, just as the
  // disabled adder leaves its location.
  MPZ w;
  // Two zeros stand for the delay. The first cycle appends w and takes the front, which is 0; the
  // third cycle is the first to show a computed w.
  std::deque<MPZ> line(2); // values of w that y has still to show
  // A fixed seed makes a failing cycle number repeatable. The generator relies on unsigned
  // overflow wrapping modulo 2 to the 64th.
  std::uint64_t seed = 12345;
  for (int cycle = 0; cycle < 300; ++cycle) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // The top 31 bits less 2 to the 30th give values from -2^30 up to 2^30 - 1, so both signs
    // occur.
    MPZ x(static_cast<long>(seed >> 33) - (1l << 30));
    // Every fifth x is moved up by 40 bits, beyond 64 bits for large values. Such an x is even, so
    // the multiplexer takes the table value in these cycles.
    if (cycle % 5 == 0)
      mpz_mul_2exp(x.value, x.value, 40);
    MPZ residue;
    // Floor division keeps the residue in 0 to 6 for negative x as well: -2 gives 5. A truncating
    // remainder would give -2 and miss the comparison with 5.
    mpz_fdiv_r_ui(residue.value, x.value, 7);

    ASSERT_EQ(model.write(in, 0, x.value), ExecutionModel::LOOKUP_OK);
    // Has to be written before the steps run, because the comparison reads location 15 in the same
    // cycle.
    model.write(15, residue.value);
    ASSERT_EQ(model.executeSteps(in), ExecutionModel::EXECUTED);
    // Running the input side has already done the whole cycle. Asking for the output side must not
    // run it again, or the counters would advance twice.
    ASSERT_EQ(model.executeSteps(out), ExecutionModel::CYCLE_ALREADY_DONE);
    MPZ y;
    MPZ z;
    model.read(out, 0, y.value);
    model.read(out, 1, z.value);

    // Advances before the lookup, like the counter step, which stands ahead of the table in the
    // model.
    count = (count + 1) % 5;
    const auto hitEntry = table.find(count);
    const bool hit = hitEntry != table.end();
    if (!hit)
      count2 = (count2 + 1) % 5;
    MPZ mValue;
    // An even x with a missing key falls through both branches and leaves the value at 0, the
    // table's output on a miss.
    if (mpz_odd_p(x.value))
      mpz_mul_ui(mValue.value, x.value, 3);
    else if (hit)
      mValue = testing::wide(hitEntry->second);
    if (mpz_cmp_ui(residue.value, 5) != 0)
      mpz_add_ui(w.value, mValue.value, hit ? 1 : 0);
    // w is appended even when it was held, because the delay counts cycles and not changes.
    line.push_back(w);
    const MPZ expectedY = line.front();
    line.pop_front();

    ASSERT_EQ(mpz_cmp(y.value, expectedY.value), 0)
        << "cycle " << cycle << ": y " << mpzToString(y, 10) << ", expected " << mpzToString(expectedY, 10);
    ASSERT_EQ(mpz_get_si(z.value), count2) << "cycle " << cycle;
  }
  EXPECT_EQ(model.getTemporaryWidths(), (std::vector<int>{0, 8}));
}

} // namespace
} // namespace simulation
