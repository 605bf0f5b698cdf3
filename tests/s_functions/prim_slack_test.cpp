// The slack set-up of flexible sample delays: the walk up the support
// library's tree of subsystems to the nearest scheduled model, whose
// schedule answers the slack of the delay's group. The scheduled model is
// generated from a kit design whose flexible delay sits in a feedback loop
// that the schedule pipelines.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "exec_test_steps.h"
#include "kitgen_support.h"
#include "mqx_common/messages.h"
#include "mqx_common/modelgen_context.h"
#include "mqx_common/options.h"
#include "mqx_common/schedule.h"
#include "mqx_prim/mqx_prim_delay.h"
#include "mqx_sfunc_common/control.h"
#include "mqx_sfunc_common/tblock.h"
#include "prim_blocks.h"

namespace prim_slack_test {

using mqx_prim_testing::expectKeyedError;
using mqx_prim_testing::ProbeModel;
using mqx_prim_testing::probeParameters;
using simulation::testing::TempStacksGuard;
using vorsk::Wire;

using Warnings = mqx_prim_testing::WarningRecorder;

class PrimSlack : public kitgen::KitTest {
protected:
  PrimSlack()
      : control(new CModelOptions(false), "top/Control", true, false, 32, 32, "", false, 256, 4096, 16384, 18, false,
                false, false, 0.0, 0.0) {
    top = new TSubSystemBlock("top", &control, "top", nullptr, false, 0, nullptr);
    sub = new TSubSystemBlock("sub", &control, "top/sub", nullptr, false, 0, nullptr);
    top->AddBlock(sub);
    control.m_topBlock = top;
    probe.probe("b", probeParameters("SampleDelay", 1, 1, "sfix16:1", "sfix16:1"));
    EXPECT_TRUE(probe.compile());
  }
  ~PrimSlack() override {
    control.m_topBlock = nullptr;
    delete sub; // the tree does not own its nodes
    delete top;
  }

  // A generated model whose flexible delay of group "g" sits in a loop
  // through a multiplier and an adder that a 700 MHz clock pipelines.
  CModel* scheduledModel() {
    vorsk::Model* m = model("flex");
    set(m, vorsk::A_SYNTH_CLOCK_FREQ, num(700.0));
    Wire* x = input(m, "x", kitgen::sfix(16, 0));
    vorsk::Block* sum = block(m, "sum", vorsk::A_ADD_BLOCK);
    vorsk::Block* delay = block(m, "delay", vorsk::A_DELAY_BLOCK);
    set(delay, vorsk::A_DELAY_LENGTH, num(2L));
    set(delay, vorsk::A_MQX_SLACK_GROUP, str("g"));
    vorsk::Block* narrow = block(m, "narrow", vorsk::A_CAST_BLOCK);
    set(narrow, vorsk::A_CAST_OUTPUT_TYPE, type(kitgen::sfix(16, 0)));
    Wire* three = constant(m, "three", num(3L), kitgen::sfix(4, 0));
    Wire* product = prim(m, "product", vorsk::A_MULT_BLOCK, {out(delay), three});
    vorsk::Block* cut = block(m, "cut", vorsk::A_CAST_BLOCK);
    set(cut, vorsk::A_CAST_OUTPUT_TYPE, type(kitgen::sfix(16, 0)));
    connect(x, sum, 0);
    connect(product, cut, 0);
    connect(out(cut), sum, 1);
    connect(out(sum), narrow, 0);
    connect(out(narrow), delay, 0);
    output(m, "y", out(narrow));
    generation = std::make_unique<kitgen::Generation>(kitgen::generate(design));
    CModel* core = generation->model(m);
    EXPECT_NE(core, nullptr);
    return core;
  }

  // The set-up of a delay at the path, for an element of length 1.
  std::unique_ptr<SlackDelaySetup> setup(const std::string& path, const std::string& group) {
    auto s = std::make_unique<SlackDelaySetup>(probe.block("b"), &delay, group);
    s->m_path = path;
    return s;
  }

  TempStacksGuard stacks;
  CControl control;
  TSubSystemBlock* top = nullptr;
  TSubSystemBlock* sub = nullptr;
  ProbeModel probe;
  PDelay delay{1, false};
  std::unique_ptr<kitgen::Generation> generation;
};

TEST_F(PrimSlack, TheScheduleOfTheNearestModelGivesTheSlack) {
  CModel* core = scheduledModel();
  ASSERT_NE(core, nullptr);
  const int slack = core->GetSchedule()->getSlackLatencyVariable("g");
  ASSERT_GT(slack, 0) << "the loop is pipelined";
  top->setSynthesisStyle(1);
  top->SetModel(core);
  // The delay sits in top/sub, which has no model: the walk reaches top.
  setup("top/sub/d", "g")->execute(&control);
  EXPECT_EQ(delay.extra, slack);
  ASSERT_EQ(control.CountDelaysIncremented(), 1);
  EXPECT_EQ(control.GetDelayIncrement(0), std::make_pair(std::string("top/sub/d"), slack));
}

TEST_F(PrimSlack, ATopLevelFoldedModelGivesNoSlack) {
  CModelOptions options(false);
  options.setOptionValue(aluFolding::isTopLevel, 1);
  CModel folded(&options, "folded");
  sub->setSynthesisStyle(1);
  sub->SetModel(&folded);
  delay.extra = 7;
  setup("top/sub/d", "g")->execute(&control);
  EXPECT_EQ(delay.extra, 0);
  ASSERT_EQ(control.CountDelaysIncremented(), 1);
  EXPECT_EQ(control.GetDelayIncrement(0).second, 0);
}

TEST_F(PrimSlack, AGroupTheScheduleDoesNotKnowIsAFailure) {
  CModel* core = scheduledModel();
  ASSERT_NE(core, nullptr);
  sub->setSynthesisStyle(1);
  sub->SetModel(core);
  expectKeyedError([&] { setup("top/sub/d", "other")->execute(&control); }, "FAIL_LATENCY_VARIABLE_SAMPDELAY",
                   {{"block", "top/sub/d"}});
  EXPECT_EQ(delay.extra, 0);
  EXPECT_EQ(control.CountDelaysIncremented(), 0);
}

TEST_F(PrimSlack, WithoutAScheduledModelTheLengthStays) {
  Warnings warnings;
  // No model at all, and a model that was never scheduled.
  setup("top/sub/d", "g")->execute(&control);
  CModelOptions options(false);
  CModel unscheduled(&options, "plain");
  sub->setSynthesisStyle(1);
  sub->SetModel(&unscheduled);
  setup("top/sub/d", "g")->execute(&control);
  const std::string text = "UNSCHEDULED_VARIABLE_SAMPDELAY: " +
                           mqx::formatMessage("UNSCHEDULED_VARIABLE_SAMPDELAY", {{"block", "top/sub/d"}});
  EXPECT_EQ(warnings.received, (std::vector<std::string>{text, text}));
  EXPECT_EQ(delay.extra, 0);
  EXPECT_EQ(delay.length, 1);
  EXPECT_EQ(control.CountDelaysIncremented(), 0);
}

} // namespace prim_slack_test
