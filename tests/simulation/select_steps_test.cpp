// Selection and control-port steps: multiplexer, priority selector, shift by a
// control value, add/subtract by a control value, and the field decoder.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "op_steps_support.h"
#include "simulation/select_ops.h"
#include "simulation/step_factories.h"

namespace simulation {
namespace {

using testing::infoWith;
using testing::StepModelTest;
using testing::transcriptOf;

// Tests load numbered locations with set, run a step on m and read the results back. Values stay
// in m for the whole test, so later steps can reuse what earlier lines stored.
class SelectStepsTest : public StepModelTest {};

// Selector at 10, data d0..d2 at 11..13 = 100, -200, 2^70; output 1, valid 2.
TEST_F(SelectStepsTest, AMultiplexerPassesTheSelectedDataOrZeroWhenOutOfRange) {
  std::unique_ptr<ExecStepSelectCtrl<PMux>> mux(createExecStepMux(infoWith({3}), 1));
  EXPECT_EQ(mux->getOp().getInputCount(), 3);
  // The order of the calls gives the inputs their roles: the first one added is the selector, the
  // others are data 0 to 2.
  for (int l = 10; l <= 13; ++l)
    mux->addInput(l);
  EXPECT_EQ(mux->addOutput(2), 1u);
  set(11, 100);
  set(12, -200);
  set(13, "0x400000000000000000");
  // The values are text because 2^70 does not fit in a long.
  struct Case {
    const char* selector;
    const char* out;
    const char* valid;
  };
  // For 0x100000001 the low 32 bits are 1, so data 1 (-200) is passed. 0x80000000 is out of range
  // whether it is read as signed or unsigned.
  const Case cases[] = {
      {"0", "100", "1"},
      {"1", "-200", "1"},
      {"2", "0x400000000000000000", "1"},
      {"3", "0", "0"},
      {"-1", "0", "0"},
      // Only the low 32 bits of a control value count.
      {"0x100000001", "-200", "1"},
      {"0x100000000000000002", "0x400000000000000000", "1"},
      {"0x80000000", "0", "0"},
  };
  // Both outputs are set to 77 before each run, so an expected 0 shows that the step wrote it.
  for (const Case& c : cases) {
    set(1, 77);
    set(2, 77);
    set(10, c.selector);
    mux->apply(m);
    EXPECT_TRUE(holds(1, c.out)) << "selector " << c.selector;
    EXPECT_TRUE(holds(2, c.valid)) << "selector " << c.selector;
    // The operation keeps the validity of its latest run, so it has to be read before the next
    // apply.
    EXPECT_EQ(mux->getOp().isValid(), std::string(c.valid) == "1");
  }
  // Without a second output only the selected value is written.
  std::unique_ptr<ExecStepSelectCtrl<PMux>> single(createExecStepMux(infoWith({3}), 1));
  // Reuses the data still lying at 11 to 13; selector 1 therefore gives -200 again.
  for (int l = 10; l <= 13; ++l)
    single->addInput(l);
  set(2, 77);
  set(10, 1);
  single->apply(m);
  EXPECT_TRUE(holds(1, "-200"));
  EXPECT_TRUE(holds(2, "77"));
}

// Default d0 at 10; pairs (e1, d1) at 11, 12 and (e2, d2) at 13, 14.
TEST_F(SelectStepsTest, ASelectorTakesTheLowestEnabledPair) {
  // The first parameter is the number of data inputs, default included, and the second the first
  // invalid index.
  std::unique_ptr<ExecStepSelectCtrl<PSelector>> sel(createExecStepSelector(infoWith({3, 2}), 1));
  EXPECT_EQ(sel->getOp().getDataInputCount(), 3u);
  EXPECT_EQ(sel->getOp().getFirstInvalid(), 2u);
  // Positions in the input list, not locations: inputs 1 and 3 are the enables e1 and e2, and the
  // default at input 0 has none.
  EXPECT_EQ(sel->getOp().controlVector()->m_ctrlPorts, (std::vector<unsigned>{1, 3}));
  for (int l = 10; l <= 14; ++l)
    sel->addInput(l);
  sel->addOutput(2);
  set(10, 1000);
  set(12, 1001);
  set(14, 1002);
  struct Case {
    long e1;
    long e2;
    long out;
    long valid;
  };
  // With e1 = 0 and e2 = 5, pair 2 is taken and 1002 comes out, but valid is 0 because 2 is not
  // below the first invalid index 2. With both enables 0, the default 1000 comes out, also with
  // valid 0. A negative enable counts as set.
  const Case cases[] = {
      {0, 5, 1002, 0}, // pair 2 is at the first invalid index
      {1, 0, 1001, 1},
      {1, 1, 1001, 1},
      {-7, 1, 1001, 1},
      {0, 0, 1000, 0},
  };
  for (const Case& c : cases) {
    set(11, c.e1);
    set(13, c.e2);
    sel->apply(m);
    EXPECT_EQ(testing::valueAt(m, 1), c.out) << "e1 " << c.e1 << " e2 " << c.e2;
    EXPECT_EQ(testing::valueAt(m, 2), c.valid) << "e1 " << c.e1 << " e2 " << c.e2;
  }

  // One data input: no pairs, input 0 is copied and valid is 0.
  std::unique_ptr<ExecStepSelectCtrl<PSelector>> one(createExecStepSelector(infoWith({1, 5}), 3));
  EXPECT_TRUE(one->getOp().controlVector()->m_ctrlPorts.empty());
  one->addInput(10);
  one->addOutput(4);
  set(4, 9);
  // Location 10 still holds 1000. Valid is 0 even though the first invalid index is 5, so taking
  // the default does not count as a valid selection.
  one->apply(m);
  EXPECT_EQ(testing::valueAt(m, 3), 1000);
  EXPECT_EQ(testing::valueAt(m, 4), 0);
}

TEST_F(SelectStepsTest, LdExpShiftsByTheControlValue) {
  struct Case {
    int reverse;
    const char* x;
    long k;
    const char* out;
  };
  // A negative count shifts right and rounds down: -5 by -1 gives -3, not -2. Reverse flips the
  // direction, so -5 by 1 then gives -3 as well. The rows with 66 and -65 cross the 64-bit
  // boundary: 3 * 2^66 shifted right by 65 is 6.
  const Case cases[] = {
      {0, "-5", 1, "-10"},
      {0, "-5", -1, "-3"},
      {1, "-5", 1, "-3"},
      {1, "-5", -1, "-10"},
      {0, "3", 66, "0xc0000000000000000"},
      {0, "0xc0000000000000000", -65, "6"},
      {0, "7", 0, "7"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ExecStepSelectCtrl<PLdExp<FixedRef>>> step(createExecStepLdExp(infoWith({c.reverse}), 1));
    EXPECT_EQ(step->getOp().controlVector()->m_ctrlPorts, (std::vector<unsigned>{1}));
    step->addInput(10);
    step->addInput(11);
    // The second output receives the valid flag, which is expected to be 1 for every count, zero
    // and negative ones included.
    step->addOutput(2);
    set(10, c.x);
    set(11, c.k);
    set(2, 0);
    step->apply(m);
    EXPECT_TRUE(holds(1, c.out)) << c.x << " by " << c.k << " reverse " << c.reverse;
    EXPECT_TRUE(holds(2, "1")) << "a shift is always valid";
  }
}

TEST_F(SelectStepsTest, AddSubAddsWhenItsControlIsNonZero) {
  // The locations are the output, the two operands and the control, in that order.
  std::unique_ptr<ExecStepBinaryOpCtrl<PAddSubCtrl<FixedRef>>> step(
      createExecStepAddSub(OperatorInfo(), 1, 10, 11, 12));
  EXPECT_EQ(step->getInputs(), (std::vector<int>{10, 11, 12}));
  EXPECT_EQ(step->getOutputs(), (std::vector<int>{1}));
  set(10, "0x400000000000000000");
  set(11, 5);
  struct Case {
    const char* ctrl;
    const char* out;
  };
  // The operands are 2^70 and 5. For 0x100000002 the low 32 bits are 2, which is not zero, so it
  // adds just as 1 does; -1 has all of them set and adds too.
  const Case cases[] = {
      {"1", "0x400000000000000005"},
      {"0", "0x3ffffffffffffffffb"},
      {"-1", "0x400000000000000005"},
      // 2^32 has its low 32 bits clear: subtract.
      {"0x100000000", "0x3ffffffffffffffffb"},
      {"0x100000002", "0x400000000000000005"},
  };
  for (const Case& c : cases) {
    set(12, c.ctrl);
    step->apply(m);
    EXPECT_TRUE(holds(1, c.out)) << "control " << c.ctrl;
  }
}

// An information whose array parameter 0 is the decoder's match value.
struct MatchInfo : OperatorInfo {
  long match = 0;
  // The value must already be initialised, since mpz_set_si only assigns. For another index or an
  // imaginary part it is left as the caller had it.
  void initFixedParam(mpz_ptr value, unsigned index, bool imaginary) const override {
    if (index == 0 && !imaginary)
      mpz_set_si(value, match);
  }
};

TEST_F(SelectStepsTest, ADecoderPassesItsValueWhenTheFieldMatches) {
  MatchInfo info;
  info.match = 10;
  // The high bit comes first, then the low bit, so the field is bits 4 to 7.
  info.m_intParams = {7, 4};
  // Input ports 0 and 1 are the word and the value to pass on; output ports 0 and 1 are the passed
  // value and the match flag.
  info.addControlPortIn(0);
  info.addControlPortIn(1);
  info.addControlPortOut(0);
  info.addControlPortOut(1);
  std::unique_ptr<ExecStepPrimitive<PDecode>> step(createExecStepDecode(info, {1, 2}, {10, 11}, 5));
  EXPECT_EQ(step->getOp().getHighBit(), 7);
  EXPECT_EQ(step->getOp().getLowBit(), 4);
  EXPECT_EQ(mpz_get_si(step->getOp().getMatchValue().value), 10);
  set(11, "-0x400000000000000000");
  struct Case {
    const char* word;
    const char* out;
    const char* match;
  };
  // The field of 0xa3 is 0xa = 10, which matches, while 0xb3 gives 11. In 0x7a3 the 7 lies above
  // bit 7 and is ignored. -0x43 ends in 1011 1101, so its field is 0xb.
  const Case cases[] = {
      {"0xa3", "-0x400000000000000000", "1"},
      {"0xb3", "0", "0"},
      {"0x7a3", "-0x400000000000000000", "1"},
      // Two's complement: -0x53 is ...1010 1101, so bits 4..7 hold 0xa.
      {"-0x53", "-0x400000000000000000", "1"},
      {"-0x43", "0", "0"},
  };
  for (const Case& c : cases) {
    set(10, c.word);
    step->apply(m);
    EXPECT_TRUE(holds(1, c.out)) << c.word;
    EXPECT_TRUE(holds(2, c.match)) << c.word;
  }
  // The frame location is not used: the page location 5 stays as it was.
  EXPECT_TRUE(holds(5, "0"));

  // With low 0 the field is bits 0..high; one output control gives no match
  // output.
  MatchInfo low0;
  low0.match = 3;
  low0.m_intParams = {1, 0};
  low0.addControlPortIn(0);
  low0.addControlPortIn(1);
  low0.addControlPortOut(0);
  // The field is now bits 0 and 1: 0x1F gives 3 and matches, 0x1E gives 2 and does not. Location 4
  // is preset to 55 to show that no match flag lands next to the output.
  std::unique_ptr<ExecStepPrimitive<PDecode>> narrow(createExecStepDecode(low0, {3}, {10, 11}, -1));
  set(4, 55);
  set(10, 0x1F);
  set(11, 8);
  narrow->apply(m);
  EXPECT_TRUE(holds(3, "8"));
  EXPECT_TRUE(holds(4, "55"));
  set(10, 0x1E);
  narrow->apply(m);
  EXPECT_TRUE(holds(3, "0"));

  // The base information leaves the match value at 0.
  OperatorInfo plain = infoWith({3, 0});
  plain.addControlPortIn(0);
  plain.addControlPortIn(1);
  plain.addControlPortOut(0);
  // Bits 0 to 3 of 0x30 are 0 and equal the match value, so the 8 still at location 11 is passed.
  // Location 3 held 0 before, so the 8 must come from this step.
  std::unique_ptr<ExecStepPrimitive<PDecode>> zero(createExecStepDecode(plain, {3}, {10, 11}, 0));
  set(10, 0x30);
  zero->apply(m);
  EXPECT_TRUE(holds(3, "8"));
}

TEST_F(SelectStepsTest, TranscriptsOfTheControlSteps) {
  std::unique_ptr<ExecStepSelectCtrl<PMux>> mux(createExecStepMux(infoWith({1}), 1));
  mux->addInput(10);
  mux->addInput(11);
  // No step in this test is applied; a transcript shows only how the step was built: the name,
  // then the operation's own settings, the inputs and the outputs.
  EXPECT_EQ(transcriptOf(*mux), (std::vector<std::string>{"[Mux]", "in 10", "in 11", "out 1"}));
  std::unique_ptr<ExecStepSelectCtrl<PSelector>> sel(createExecStepSelector(infoWith({2, 7}), 1));
  sel->addInput(10);
  EXPECT_EQ(transcriptOf(*sel),
            (std::vector<std::string>{"[Selector]", "first_invalid=7 (uint)", "in 10", "out 1"}));
  std::unique_ptr<ExecStepSelectCtrl<PLdExp<FixedRef>>> ld(createExecStepLdExp(infoWith({3}), 1));
  // The parameter 3 appears as 1, so any such non-zero value is reduced to a plain flag.
  EXPECT_EQ(transcriptOf(*ld), (std::vector<std::string>{"[LdExp]", "reverse=1 (int)", "out 1"}));
  std::unique_ptr<ExecStepBinaryOpCtrl<PAddSubCtrl<FixedRef>>> addSub(
      createExecStepAddSub(OperatorInfo(), 1, 10, 11, 12));
  EXPECT_EQ(transcriptOf(*addSub), (std::vector<std::string>{"[AddSubCtrl]", "in 10", "in 11", "in 12", "out 1"}));
  OperatorInfo info = infoWith({7, 4});
  info.addControlPortIn(0);
  info.addControlPortIn(1);
  info.addControlPortOut(0);
  std::unique_ptr<ExecStepPrimitive<PDecode>> decode(createExecStepDecode(info, {1}, {10, 11}, 6));
  // The page location 6 is recorded as frameloc although running the decoder does not use it. Low
  // is listed before high, the reverse of the parameter order.
  EXPECT_EQ(transcriptOf(*decode),
            (std::vector<std::string>{"[Decode]", "low=4 (int)", "high=7 (int)", "frameloc=6 (int)", "in_ctrl=0 (uint)",
                                      "in_ctrl=1 (uint)", "out_ctrl=0 (uint)", "in 10", "in 11", "out 1"}));
  // Class names are compared letter by letter, including the word class and the space between two
  // closing brackets.
  EXPECT_EQ(mux->getClassName(), "class simulation::ExecStepSelectCtrl<class simulation::PMux>");
  EXPECT_EQ(ld->getClassName(),
            "class simulation::ExecStepSelectCtrl<class simulation::PLdExp<class simulation::FixedRef> >");
  EXPECT_EQ(addSub->getClassName(),
            "class simulation::ExecStepBinaryOpCtrl<class simulation::PAddSubCtrl<class simulation::FixedRef> >");
  EXPECT_EQ(decode->getClassName(), "class simulation::ExecStepPrimitive<class simulation::PDecode>");
}

} // namespace
} // namespace simulation
