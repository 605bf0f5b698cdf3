// Counters, sequencer and loop operators over several cycles.

#include <string>

#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "operator_test_support.h"
#include "recording_handler.h"
#include "simulation/execution_model.h"
#include "simulation/loop_ops.h"

namespace simulation {
namespace {

using testing::OperatorTest;
using testing::RecordingHandler;
using testing::RecordingTranscript;
using Values = std::vector<std::int64_t>;

// Runs the counters, the sequencer and the loop operators cycle by cycle and compares outputs and
// stored state with hand-worked tables. A stateful test typically takes an information from
// stateInfo, builds the operator from it, writes the input operands, applies the operator and
// reads the output operands. Counts live in a fixed state that the fixture owns and the
// information merely points to, so a new stateInfo call ends the use of operators built on the
// previous one. The derived fixtures wrap an operator and its operands in build and cycle, and
// build has to run first because it creates what cycle uses.
class LoopOps : public OperatorTest {
protected:
  // An information over a fresh fixed state of n values.
  OperatorInfo stateInfo(int n, int offset = 0) {
    m_state = std::make_unique<OperationFixedState>(n);
    OperatorInfo info;
    info.m_outTypes = {&WideFixedType::legacy};
    info.m_state = m_state.get();
    info.m_stateOffset = offset;
    return info;
  }
  // The index counts from the start of the whole state, not from the state offset or the current
  // element, so tests can also look at entries an operator must leave alone. An index past the end
  // throws from at().
  std::int64_t stateValue(int i) const { return valueOf(m_state->values().at(static_cast<std::size_t>(i))); }

  template <class Op> static std::vector<std::string> transcript(const Op& op) {
    RecordingTranscript t;
    op.transcribeOp(t);
    return t.lines;
  }

  std::unique_ptr<OperationFixedState> m_state;
};

// --- PCounter ----------------------------------------------------------------------

struct CounterCase {
  // Same order as the counter's int64 parameters. The two lists run in parallel: outputs[i] is
  // what the counter shows after the cycle with enables[i].
  std::int64_t offset, modulo, increment;
  Values enables;
  Values outputs;
};

// The count starts at 0 and steps before it is shown. With offset 10, modulo 4 and increment 3 it
// goes 3, 6 mod 4 = 2, 1, 0, 3, which gives 13, 12, 11, 10, 13. An increment of -1 under modulo 4
// acts as +3, so the count stays in 0..3. The last case needs more than 32 bits.
TEST_F(LoopOps, CounterStepsModuloWhileEnabledAndShowsTheCountPlusOffset) {
  const std::vector<CounterCase> cases = {
      {10, 4, 3, {1, 1, 1, 1, 1}, {13, 12, 11, 10, 13}},
      {10, 4, 3, {1, 0, 0, 1}, {13, 13, 13, 12}},
      {0, 4, -1, {1, 1, 1, 1, 1}, {3, 2, 1, 0, 3}},
      {0, -4, 1, {1, 1, 1, 1, 1}, {1, 2, 3, 0, 1}}, // the modulo's magnitude counts
      {-2, 3, 5, {1, 1, 1}, {0, -1, -2}},
      {0, std::int64_t{1} << 40, (std::int64_t{1} << 40) - 1, {1, 1}, {(std::int64_t{1} << 40) - 1, (std::int64_t{1} << 40) - 2}},
  };
  for (const CounterCase& c : cases) {
    // A fresh state per case puts the count back to 0; otherwise a case would go on from the
    // previous one.
    OperatorInfo info = stateInfo(1);
    info.m_int64Params = {c.offset, c.modulo, c.increment};
    PCounter counter(info);
    EXPECT_EQ(valueOf(counter.getOffset()), c.offset);
    EXPECT_EQ(valueOf(counter.getModulo()), c.modulo);
    EXPECT_EQ(valueOf(counter.getIncrement()), c.increment);
    auto in = fixedOperands(1, 0), out = fixedOperands(1, 0);
    Values got;
    for (std::int64_t en : c.enables) {
      setControls(in, {en});
      counter.applyOp(out, in);
      // The output is collected on disabled cycles too, because the counter still drives it then:
      // enables 1, 0, 0, 1 give 13, 13, 13, 12.
      got.push_back(ctrl(out, 0));
    }
    EXPECT_EQ(got, c.outputs) << "offset " << c.offset << " modulo " << c.modulo << " incr " << c.increment;
  }
}

TEST_F(LoopOps, CounterKeepsOneCountPerElementAfterTheStateOffset) {
  // Four entries with offset 1: a counter uses one entry per element, so element e is found at
  // entry 1 + e, and entry 0 belongs to nobody here.
  OperatorInfo info = stateInfo(4, 1);
  info.m_int64Params = {0, 100, 1};
  PCounter counter(info);
  EXPECT_EQ(PCounter::stateVectorLength(), 1);
  auto in = fixedOperands(1, 0), out = fixedOperands(1, 0);
  setControls(in, {1});
  counter.setElement(2);
  counter.applyOp(out, in);
  counter.applyOp(out, in);
  counter.setElement(0);
  counter.applyOp(out, in);
  EXPECT_EQ(stateValue(0), 0);
  EXPECT_EQ(stateValue(1), 1); // element 0
  EXPECT_EQ(stateValue(3), 2); // element 2

  // A copy shares the state.
  PCounter copy(counter);
  // The element is set on the copy itself before it steps. Entry 3 then goes from 2 to 3, which
  // the original counter would see as well.
  copy.setElement(2);
  copy.applyOp(out, in);
  EXPECT_EQ(stateValue(3), 3);
  EXPECT_EQ(transcript(counter), (std::vector<std::string>{"[Counter]", "offset=0", "modulo=100", "incr=1"}));
}

TEST_F(LoopOps, ZeroModuloIsRefusedAndNeverDivides) {
  // While the handler is in place a failed restriction is recorded and execution goes on, so the
  // operators can be run after their refusal. Without it the process exits, as the death test
  // below shows.
  RecordingHandler handler;
  OperatorInfo info = stateInfo(1);
  info.m_int64Params = {0, 0, 2};
  PCounter counter(info);
  // The same information serves both operators; for the sequencer the third number is the crossing
  // and not an increment. It is only constructed, so sharing the state with the counter does no
  // harm.
  PSequencer sequencer(info);
  ASSERT_EQ(handler.reports.size(), 2u);
  EXPECT_EQ(handler.reports[0].message, "A counter needs a non-zero modulo.");
  EXPECT_EQ(handler.reports[1].message, "A sequencer needs a non-zero modulo.");
  EXPECT_EQ(handler.reports[0].file, "src/simulation/loop_ops");

  auto in = fixedOperands(1, 0), out = fixedOperands(1, 0);
  setControls(in, {1});
  counter.applyOp(out, in);
  counter.applyOp(out, in);
  // Two steps of 2 with no reduction give 4. The report count checked next stays at 2, so applying
  // the counter adds no further report.
  EXPECT_EQ(ctrl(out, 0), 4);
  EXPECT_EQ(handler.reports.size(), 2u);
}

TEST_F(LoopOps, DeathWhenACounterIsBuiltWithZeroModulo) {
  // The threadsafe style starts the test program again for the child process and runs this test
  // there up to the death statement.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto build = [this] {
    OperatorInfo info = stateInfo(1);
    info.m_int64Params = {0, 0, 1};
    PCounter counter(info);
  };
  EXPECT_EXIT(build(),
      ::testing::ExitedWithCode(1), "Simulation restriction: 'mpz_sgn\\(m_modulo.get\\(\\)\\) != 0'\\. A counter needs");
}

TEST_F(LoopOps, CounterStateLivesOnTheSelectedModelPage) {
  ExecutionModel model;
  // Three page locations and no temporaries, so location 2, used below, is the last one.
  model.setStorageLayout(3, 0);
  // The process id keeps the page names of test processes that run at the same time apart.
  const std::string pathA = "ops_counter_a/" + std::to_string(::getpid());
  const std::string pathB = "ops_counter_b/" + std::to_string(::getpid());
  OperatorInfo info;
  info.m_int64Params = {100, 10, 1};
  // This information carries no state, so the counter has nowhere to count until setStorageRef has
  // been called.
  PCounter counter(info);
  auto in = fixedOperands(1, 0), out = fixedOperands(1, 0);
  setControls(in, {1});
  // As a step does before every execution: the state location on the page.
  auto run = [&](const std::string& path, int label) {
    model.initStorage(path, label);
    // The reference has to be taken again after each initStorage, since that call selects the
    // page. With the old reference, the switch from path A to path B would go on counting on A.
    counter.setStorageRef(model.getStorageRef(2));
    counter.applyOp(out, in);
    return ctrl(out, 0);
  };
  EXPECT_EQ(run(pathA, 1), 101);
  EXPECT_EQ(run(pathA, 1), 102);
  EXPECT_EQ(run(pathB, 1), 101);
  // Path B was run in between, yet A goes on from 102: each path has a page of its own, and coming
  // back with the same label keeps its content.
  EXPECT_EQ(run(pathA, 1), 103);
  EXPECT_EQ(run(pathA, 2), 101); // a new run resets the page
  EXPECT_EQ(run(pathB, 1), 102);
}

// --- PSequencer --------------------------------------------------------------------

TEST_F(LoopOps, SequencerRaisesItsFlagAtAndPastTheCrossing) {
  OperatorInfo info = stateInfo(1);
  info.m_int64Params = {7, 5, 3}; // offset, modulo, cross
  PSequencer seq(info);
  EXPECT_EQ(valueOf(seq.getOffset()), 7);
  EXPECT_EQ(valueOf(seq.getModulo()), 5);
  EXPECT_EQ(valueOf(seq.getCross()), 3);
  auto in = fixedOperands(1, 0), out = fixedOperands(1, 0);
  Values flags, positions;
  for (std::int64_t en : {1, 1, 1, 1, 1, 0, 1, 1, 1}) {
    setControls(in, {en});
    seq.applyOp(out, in);
    flags.push_back(ctrl(out, 0));
    positions.push_back(stateValue(0));
  }
  EXPECT_EQ(positions, (Values{1, 2, 3, 4, 0, 0, 1, 2, 3}));
  EXPECT_EQ(flags, (Values{0, 0, 1, 1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(transcript(seq), (std::vector<std::string>{"[Sequencer]", "offset=7", "modulo=5", "cross=3"}));
}

// --- PLoadableCounter --------------------------------------------------------------

TEST_F(LoopOps, LoadableCounterLoadsCountModuloAndIncrement) {
  OperatorInfo info = stateInfo(6);
  PLoadableCounter counter(info);
  EXPECT_EQ(PLoadableCounter::stateVectorLength(), 3);
  // Each element takes three entries, so element 1 covers entries 3 to 5 and entries 0 to 2 have
  // to stay untouched.
  counter.setElement(1);
  auto in = fixedOperands(5, 0), out = fixedOperands(1, 0);
  struct Cycle {
    Values in; // enable, load, load value, increment, modulo
    std::int64_t out;
  };
  // The cycles build on each other. After loading 2 with modulo 5, the stored step 4 gives 6 mod 5
  // = 1, then 5 mod 5 = 0, then 4. The enabled cycles pass zeros as increment and modulo, which
  // shows that the values kept at the load are used.
  const std::vector<Cycle> cycles = {
      {{0, 1, 2, -1, 5}, 2}, // a count-down step is stored as +4
      {{1, 0, 0, 0, 0}, 1},  {{1, 0, 0, 0, 0}, 0}, {{1, 0, 0, 0, 0}, 4},
      {{0, 0, 0, 0, 0}, 4},  // no enable
      {{1, 1, 7, 3, 0}, 7},  // load wins over the enable; modulo 0: no reduction
      {{1, 0, 0, 0, 0}, 10}, {{1, 0, 0, 0, 0}, 13},
  };
  for (std::size_t i = 0; i < cycles.size(); ++i) {
    setControls(in, cycles[i].in);
    counter.applyOp(out, in);
    EXPECT_EQ(ctrl(out, 0), cycles[i].out) << "cycle " << i;
    if (i == 0) {
      EXPECT_EQ(stateValue(4), 5); // modulo of element 1
      EXPECT_EQ(stateValue(5), 4); // increment of element 1
    }
  }
  EXPECT_EQ(stateValue(0), 0); // element 0 untouched
  EXPECT_EQ(transcript(counter), (std::vector<std::string>{"[LoadableCounter]"}));
}

// --- PForLoopA ---------------------------------------------------------------------

TEST_F(LoopOps, ForLoopALogic) {
  PForLoopA op;
  auto in = fixedOperands(3, 0), out = fixedOperands(2, 0);
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b)
      for (int c = 0; c < 2; ++c) {
        setControls(in, {a, b, c * 5}); // any non-zero value is true
        op.applyOp(out, in);
        // The first output needs c and is blocked by a; the second is set by a alone, or by b and
        // c together. With c set, a therefore moves the signal from the first output to the
        // second.
        EXPECT_EQ(ctrl(out, 0), (c && !a) ? 1 : 0) << a << b << c;
        EXPECT_EQ(ctrl(out, 1), (a || (b && c)) ? 1 : 0) << a << b << c;
      }
  EXPECT_EQ(transcript(op), (std::vector<std::string>{"[ForLoopA]"}));
}

// --- PForLoopB ---------------------------------------------------------------------

class ForLoopB : public LoopOps {
protected:
  void build(int test, int elements = 1) {
    // This frees the state the previous operator was built on, so that operator must not run
    // between here and its replacement below.
    info = stateInfo(8 * elements);
    info.m_intParams = {test};
    op = std::make_unique<PForLoopB>(info);
    in = fixedOperands(3, 3);
    out = fixedOperands(5, 1);
  }
  // One cycle; returns control outputs 0..4 and the loop variable.
  Values cycle(std::int64_t s, std::int64_t n, std::int64_t en, Values data = {0, 1, 3}) {
    // s starts the loop, n moves it on to the next value and en enables the cycle; the data are
    // start, step and limit.
    setControls(in, {s, n, en});
    setData(in, data);
    op->updateState(in);
    // feedOutput gets no inputs, so what it writes comes from what updateState stored. Calling it
    // first would show the cycle before.
    EXPECT_FALSE(op->feedOutput(out));
    Values v = controls(out);
    // The parameter named data hides the fixture's function of that name, so the call needs
    // this->.
    v.push_back(this->data(out, 0));
    return v;
  }

  OperatorInfo info;
  std::unique_ptr<PForLoopB> op;
  POperands<FixedRef> in, out;
};

//                         empty first last valid active   i
TEST_F(ForLoopB, CountsFromStartToLimitWithFirstLastValidAndActive) {
  build(0);
  EXPECT_EQ(PForLoopB::stateVectorLength(), 8);
  EXPECT_EQ(cycle(1, 0, 1), (Values{0, 1, 0, 1, 1, 0}));
  EXPECT_EQ(cycle(0, 1, 1), (Values{0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(cycle(0, 0, 0), (Values{0, 0, 0, 1, 0, 1})); // no enable: outputs 0..3 hold
  // The last flag looks one step ahead: 2 + 1 = 3 no longer passes the test against limit 3. The
  // next step still stores 3, but with valid and active at 0.
  EXPECT_EQ(cycle(0, 1, 1), (Values{0, 0, 1, 1, 1, 2}));
  EXPECT_EQ(cycle(0, 1, 1), (Values{0, 0, 0, 0, 0, 3}));
  EXPECT_EQ(cycle(0, 0, 1), (Values{0, 0, 0, 0, 0, 3}));
  EXPECT_EQ(transcript(*op), (std::vector<std::string>{"[ForLoopB]", "loop_test=0"}));
}

TEST_F(ForLoopB, AStartValueThatFailsTheTestGivesAnEmptyLoop) {
  build(0);
  // The start value is stored and shown even though the loop is empty: 5 is not below 3, so only
  // the empty flag is set.
  EXPECT_EQ(cycle(1, 0, 1, {5, 1, 3}), (Values{1, 0, 0, 0, 0, 5}));
  // The start flag without an enable does nothing.
  build(0);
  EXPECT_EQ(cycle(1, 0, 0, {5, 1, 3}), (Values{0, 0, 0, 0, 0, 0}));
}

TEST_F(ForLoopB, LoopTestsCompareWithTheLimit) {
  struct Case {
    int test;
    Values data; // start, step, limit
    Values iterations;
  };
  // Test 0 is less, 1 less or equal, 2 greater, 3 greater or equal. In the final case the step
  // skips the limit: 10, 6, 2, and then -2 fails against 0.
  const std::vector<Case> cases = {
      {0, {0, 1, 3}, {0, 1, 2}},
      {1, {0, 1, 3}, {0, 1, 2, 3}},
      {2, {3, -1, 0}, {3, 2, 1}},
      {3, {3, -1, 0}, {3, 2, 1, 0}},
      {3, {10, -4, 0}, {10, 6, 2}},
  };
  for (const Case& c : cases) {
    build(c.test);
    Values seen;
    Values v = cycle(1, 0, 1, c.data);
    // The guard ends the test if valid never falls; the longest expected list has four values,
    // well below 10.
    for (int guard = 0; v[3] == 1 && guard < 10; ++guard) {
      seen.push_back(v[5]);
      // Read before the next cycle overwrites v: the last flag must be set exactly when the
      // following step leaves the loop.
      const bool last = v[2] == 1;
      v = cycle(0, 1, 1, c.data);
      EXPECT_EQ(last, v[3] == 0) << "last flag of test " << c.test;
    }
    EXPECT_EQ(seen, c.iterations) << "test " << c.test;
    EXPECT_EQ(v[4], 0);
  }
}

TEST_F(ForLoopB, AnUnknownLoopTestIsReportedAndFailsEveryValue) {
  RecordingHandler handler;
  build(4);
  // The start value 0 is below the limit 3, but with no known comparison it counts as failing, so
  // the loop is empty.
  EXPECT_EQ(cycle(1, 0, 1), (Values{1, 0, 0, 0, 0, 0}));
  ASSERT_FALSE(handler.reports.empty());
  EXPECT_FALSE(handler.reports[0].hadExpression);
  EXPECT_EQ(handler.reports[0].message, "Unhandled test in FLB block");
  EXPECT_EQ(handler.reports[0].file, "src/simulation/loop_ops");
  EXPECT_NE(handler.reports[0].function.find("PForLoopB"), std::string::npos);
  // The report names the operation that met the test, once per cycle.
  EXPECT_NE(handler.reports[0].function.find("simulation::PForLoopB::updateState("), std::string::npos)
      << handler.reports[0].function;
  EXPECT_EQ(handler.reports.size(), 1u);
}

TEST_F(ForLoopB, DeathOnAnUnknownLoopTest) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        build(7);
        cycle(1, 0, 1);
      },
      ::testing::ExitedWithCode(1), "Simulation restriction: ''\\. Unhandled test in FLB block in .* at src/simulation/loop_ops:");
}

// --- PNestedLoops ------------------------------------------------------------------

class NestedLoops : public LoopOps {
protected:
  void build(int n, int offset = 0) {
    // Two entries for the nest plus two per loop, placed behind the offset: two loops need 6, and
    // one loop at offset 3 needs 7.
    info = stateInfo(2 + 2 * n + offset, offset);
    info.m_intParams = {n};
    op = std::make_unique<PNestedLoops>(info);
    in = fixedOperands(2, static_cast<std::size_t>(n));
    out = fixedOperands(1 + 2 * static_cast<std::size_t>(n), static_cast<std::size_t>(n));
  }
  // One cycle; returns valid, the counters, the first flags and the last flags.
  Values cycle(std::int64_t go, std::int64_t en, const Values& counts) {
    setControls(in, {go, en});
    setData(in, counts);
    op->applyOp(out, in);
    Values v{ctrl(out, 0)};
    for (std::size_t k = 0; k < counts.size(); ++k)
      v.push_back(data(out, k));
    // Starts at 1 because control output 0, the valid flag, was taken above. The n first flags
    // follow, then the n last flags.
    for (std::size_t k = 1; k < out.m_ctrlRefs.size(); ++k)
      v.push_back(ctrl(out, k));
    return v;
  }

  OperatorInfo info;
  std::unique_ptr<PNestedLoops> op;
  POperands<FixedRef> in, out;
};

TEST_F(NestedLoops, TwoLoopsVisitEveryIndexTupleWithFirstAndLastFlags) {
  build(2);
  EXPECT_EQ(op->getNestCount(), 2);
  EXPECT_EQ(op->stateLength(), 6);
  //          valid c0 c1 first0 first1 last0 last1
  const std::vector<Values> expected = {
      {1, 0, 0, 1, 1, 0, 0}, {1, 0, 1, 1, 0, 0, 0}, {1, 0, 2, 1, 0, 0, 1},
      {1, 1, 0, 0, 1, 1, 0}, {1, 1, 1, 0, 0, 1, 0}, {1, 1, 2, 0, 0, 1, 1},
      {0, 0, 0, 1, 1, 0, 0}, {0, 0, 0, 1, 1, 0, 0},
  };
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(cycle(i == 0 ? 1 : 0, 1, {2, 3}), expected[i]) << "cycle " << i;
  EXPECT_EQ(transcript(*op), (std::vector<std::string>{"[NestedLoops]", "nest_count=2"}));
}

TEST_F(NestedLoops, GoWithoutEnableHoldsTheFirstTupleUntilTheFirstEnable) {
  build(1, 3);
  EXPECT_EQ(cycle(1, 0, {2}), (Values{0, 0, 1, 0}));
  EXPECT_EQ(stateValue(3 + 1), 1); // hold, after the state offset
  EXPECT_EQ(cycle(0, 0, {9}), (Values{0, 0, 1, 0}));
  EXPECT_EQ(cycle(0, 1, {9}), (Values{1, 0, 1, 0})); // releases the hold only
  // The limit 2 from the go cycle still holds although 9 is now on the input, so index 1 is
  // already the last.
  EXPECT_EQ(cycle(0, 1, {9}), (Values{1, 1, 0, 1})); // limits were taken at go
  EXPECT_EQ(cycle(0, 1, {9}), (Values{0, 0, 1, 0}));
  // A new go restarts the nest.
  EXPECT_EQ(cycle(1, 1, {3}), (Values{1, 0, 1, 0}));
  EXPECT_EQ(stateValue(0), 0); // nothing before the state offset
}

} // namespace
} // namespace simulation
