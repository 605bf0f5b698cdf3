/*
 * Runs small test steps on an ExecutionModel and checks the behaviour steps share. Locations are
 * seeded with setAt, the step is applied, and the result is read back with valueAt, so addresses,
 * enables and copies are judged by what reaches storage. Refused calls are tested both with a
 * recording handler, which lets the call return, and with the default, which ends the process. The
 * last tests pass steps to a C++ writing visitor and compare the generated text.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmodel_test_support.h"
#include "exec_test_steps.h"
#include "recording_handler.h"
#include "simulation/cmodel_visitor.h"
#include "simulation/execution_steps.h"

namespace simulation {
namespace {

using testing::AddTestStep;
using testing::ConstTestStep;
using testing::IncrementTestStep;
using testing::readAll;
using testing::setAt;
using testing::valueAt;

class ExecutionStepsTest : public ::testing::Test {
protected:
  ExecutionStepsTest() {
    m.setStorageLayout(8, 2);
    m.selectStoragePage({0}, 0);
  }
  testing::TempStacksGuard stacks;
  ExecutionModel m;
};

class ExecutionStepsDeathTest : public ExecutionStepsTest {
protected:
  // The threadsafe style starts the test binary afresh for the child process instead of continuing
  // from a fork, and it must be set before EXPECT_EXIT runs.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ExecutionStepsTest, AStepWithoutEnableRunsOnEveryApply) {
  // Output and input are the same location, so the applies accumulate: 0, 1, 2, 3.
  IncrementTestStep step(1, 1);
  EXPECT_FALSE(step.hasEnabled());
  EXPECT_EQ(step.getEnable(), -1);
  step.apply(m);
  step.apply(m);
  step.apply(m);
  EXPECT_EQ(valueAt(m, 1), 3);
}

TEST_F(ExecutionStepsTest, AnEnabledStepRunsOnlyWhenBitZeroOfItsEnableIsSet) {
  struct Case {
    long enable;
    bool runs;
  };
  // Values 2, -2 and 256 are nonzero but have bit 0 clear, so a plain test against zero would fail
  // here. -1 has every bit set and therefore runs.
  const Case cases[] = {{0, false}, {2, false}, {-2, false}, {1, true}, {3, true}, {-1, true}, {256, false}};
  for (const Case& c : cases) {
    ConstTestStep step(2, 42);
    step.setEnable(5);
    EXPECT_TRUE(step.hasEnabled());
    EXPECT_EQ(step.getEnable(), 5);
    // The old value 7 differs from the constant 42, which makes a skipped step visible.
    setAt(m, 2, 7);
    setAt(m, 5, c.enable);
    step.apply(m);
    EXPECT_EQ(valueAt(m, 2), c.runs ? 42 : 7) << "enable " << c.enable;
  }
  // A temporary can be the enable too.
  ConstTestStep step(2, 9);
  // Address -1 equals what getEnable returns when there is no enable, so that getter alone cannot
  // tell the two states apart.
  step.setEnable(-1);
  setAt(m, -1, 1);
  step.apply(m);
  EXPECT_EQ(valueAt(m, 2), 9);
  // execute itself ignores the enable.
  setAt(m, -1, 0);
  // Clearing the output first means the 9 below can only come from execute, which runs although
  // the enable is now 0.
  setAt(m, 2, 0);
  step.execute(m);
  EXPECT_EQ(valueAt(m, 2), 9);
}

TEST_F(ExecutionStepsTest, AddressListsGrowAndReportTheNewIndex) {
  AddTestStep step(0, 1, 2);
  EXPECT_EQ(step.getInputs(), (std::vector<int>{1, 2}));
  EXPECT_EQ(step.getOutputs(), (std::vector<int>{0}));
  // The returned index is the list's size before the call: two inputs give 2, one output gives 1.
  EXPECT_EQ(step.addInput(6), 2u);
  EXPECT_EQ(step.addOutput(-2), 1u);

  ConstTestStep empty(3, 0);
  EXPECT_EQ(empty.addInput(4), 0u);
  EXPECT_EQ(empty.addInput(5), 1u);
  EXPECT_EQ(empty.getInputs(), (std::vector<int>{4, 5}));

  // The one-input base takes the output first.
  IncrementTestStep one(7, 3);
  EXPECT_EQ(one.getInputs(), (std::vector<int>{3}));
  EXPECT_EQ(one.getOutputs(), (std::vector<int>{7}));
}

TEST_F(ExecutionStepsTest, ModifyOutputRedirectsTheStep) {
  IncrementTestStep step(1, 0, 5);
  // The return value is the address that was replaced. Afterwards 0 + 5 goes to location 4 and
  // location 1 stays untouched.
  EXPECT_EQ(step.modifyOutput(0, 4), 1);
  EXPECT_EQ(step.getOutputs(), (std::vector<int>{4}));
  step.apply(m);
  EXPECT_EQ(valueAt(m, 4), 5);
  EXPECT_EQ(valueAt(m, 1), 0);

  testing::RecordingHandler handler;
  // The list has one entry, so index 1 is the first one out of range. With the handler in place
  // the call returns -1 and leaves the list as it was.
  EXPECT_EQ(step.modifyOutput(1, 6), -1);
  ASSERT_EQ(handler.reports.size(), 1u);
  EXPECT_EQ(handler.reports[0].expression, "index < m_outAddr.size()");
  EXPECT_EQ(handler.reports[0].file, "src/simulation/execution_steps");
  EXPECT_NE(handler.reports[0].function.find("modifyOutput"), std::string::npos);
  EXPECT_EQ(step.getOutputs(), (std::vector<int>{4}));
}

TEST_F(ExecutionStepsDeathTest, ModifyOutputPastTheListEndsTheProcess) {
  // No recording handler exists here, so the default reaction applies: a message and exit code 1.
  EXPECT_EXIT(
      {
        IncrementTestStep step(1, 0);
        step.modifyOutput(1, 2);
      },
      ::testing::ExitedWithCode(1), "Simulation restriction: 'index < m_outAddr.size\\(\\)'.*modifyOutput");
}

TEST_F(ExecutionStepsTest, TranscriptListsTheOperationThenInputsThenOutputsWithoutTheEnable) {
  AddTestStep step(9, 1, 2);
  step.setEnable(3);
  step.addOutput(10);
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  ExecModelFileWriter w(f);
  step.transcribe(w);
  // The enable 3 must not show up in the text, and output 10 follows output 9 because it was added
  // later.
  EXPECT_EQ(readAll(f), "[Add]\nin 1\nin 2\nout 9\nout 10\n");
  std::fclose(f);
}

TEST_F(ExecutionStepsTest, ACopiedStepHasItsOwnAddressLists) {
  AddTestStep source(0, 1, 2);
  source.setEnable(4);
  AddTestStep copy(source);
  EXPECT_TRUE(copy.hasEnabled());
  EXPECT_EQ(copy.getEnable(), 4);
  copy.modifyOutput(0, 5);
  copy.addInput(6);
  EXPECT_EQ(source.getOutputs(), (std::vector<int>{0}));
  EXPECT_EQ(source.getInputs(), (std::vector<int>{1, 2}));
  EXPECT_EQ(copy.getOutputs(), (std::vector<int>{5}));

  // The initial 7s must all be replaced by the assignment, the missing enable included.
  AddTestStep assigned(7, 7, 7);
  assigned = source;
  EXPECT_EQ(assigned.getInputs(), (std::vector<int>{1, 2}));
  EXPECT_EQ(assigned.getEnable(), 4);
  setAt(m, 1, 20);
  setAt(m, 2, 22);
  // The assigned step inherited enable 4, so without this line apply would skip it and 20 + 22
  // would never reach location 0.
  setAt(m, 4, 1);
  assigned.apply(m);
  EXPECT_EQ(valueAt(m, 0), 42);
}

TEST_F(ExecutionStepsTest, ClassNamesAreSpelledExplicitly) {
  EXPECT_EQ(simulationClassName("ExecStepConst"), "class simulation::ExecStepConst");
  EXPECT_EQ(simulationTemplateClassName("ExecStepPrimitive", simulationClassName("PCounter")),
            "class simulation::ExecStepPrimitive<class simulation::PCounter>");
  // A plain argument such as 1 is inserted as given; only the template name gets the class prefix.
  EXPECT_EQ(simulationTemplateClassName("PSignBit", "1"), "class simulation::PSignBit<1>");
  // Binding the temporary to a const reference keeps it alive to the end of the test.
  const ExecStepBase& base = IncrementTestStep(0, 1);
  EXPECT_EQ(base.getClassName(), "class simulation::testing::IncrementTestStep<class simulation::FixedRef>");
}

// --- hand-over to the C++ model writer --------------------------------------

// Writes one line per step it receives as a kind without a C++ form, so the
// order of accept's calls shows in the text.
class LineVisitor : public cmodel::StepVisitorCpp03 {
public:
  using cmodel::StepVisitorCpp03::StepVisitorCpp03;
  using cmodel::StepVisitorCpp03::operator();
  // The step needs at least one output, since at(0) throws on an empty list.
  void operator()(const ExecutionStep& step) override {
    GetFunction().WriteLine("Step(" + Name(step.getOutputs().at(0)) + ");");
  }
};

TEST_F(ExecutionStepsTest, AcceptWrapsAnEnabledStepInAConditionalBlock) {
  testing::CModelFixture c({8, 8, 8, 8, 8});
  LineVisitor v(c.cls, c.function);
  AddTestStep plain(3, 1, 2);
  AddTestStep enabled(-2, 1, 2);
  enabled.setEnable(4);
  AddTestStep enabledByTemporary(0, 1, 2);
  enabledByTemporary.setEnable(-1);
  // The second step uses temporary -2 as output and the third uses -1 as enable. They become w[0]
  // and w[1] because -2 is met first, not because of their addresses.
  const ExecStepBase* steps[] = {&plain, &enabled, &enabledByTemporary};
  for (const ExecStepBase* s : steps)
    s->accept(v);
  // Temporaries that no step declared read as wide ones, numbered in order
  // of first use.
  EXPECT_EQ(c.function.GetText(), "mp_int w[2];\n"
                                  "Step(Page.N[3]);\n"
                                  "if (Page.N[4] != 0)\n{\n    Step(w[0]);\n}\n"
                                  "if (w[1] != 0)\n{\n    Step(Page.N[0]);\n}\n");
  EXPECT_EQ(c.function.GetIndentLevel(), 0);
}

TEST_F(ExecutionStepsTest, EnableLinesFollowTheFunctionsIndentation) {
  testing::CModelFixture c({8, 8, 8, 8, 8, 8, 8, 8});
  cmodel::StepVisitorCpp03 v(c.cls, c.function);
  // Starting one level deep shows that the block is placed relative to the current indentation,
  // four spaces per level.
  c.function.Indent();
  ConstTestStep step(0, 1);
  v.WriteEnabledStart(step); // no enable: nothing
  step.setEnable(7);
  v.WriteEnabledStart(step);
  EXPECT_EQ(c.function.GetIndentLevel(), 2);
  c.function.WriteLine("x;");
  v.WriteEnabledEnd(step);
  EXPECT_EQ(c.function.GetIndentLevel(), 1);
  EXPECT_EQ(c.function.GetText(), "    if (Page.N[7] != 0)\n    {\n        x;\n    }\n");
}

TEST_F(ExecutionStepsTest, AStepKindWithoutACppFormIsReported) {
  testing::CModelFixture c({8, 8, 8});
  cmodel::StepVisitorCpp03 v(c.cls, c.function);
  ConstTestStep step(0, 1);
  step.setEnable(2);
  testing::RecordingHandler handler;
  // accept opens the enable block before the visitor finds that it has no form for this kind, so
  // the closing brace must still follow the report.
  step.accept(v);
  ASSERT_EQ(handler.reports.size(), 1u);
  EXPECT_FALSE(handler.reports[0].hadExpression);
  EXPECT_EQ(handler.reports[0].message, "Step kind class simulation::testing::ConstTestStep has no C++ model form");
  // The enable block is still closed.
  EXPECT_EQ(c.function.GetText(), "if (Page.N[2] != 0)\n{\n}\n");
}

} // namespace
} // namespace simulation
