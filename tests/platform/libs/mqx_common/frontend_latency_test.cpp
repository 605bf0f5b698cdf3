// Latency queries by block path and the slack of flexible delays.

#include <gtest/gtest.h>

#include <random>

#include "frontend_support.h"
#include "kitgen_support.h"
#include "mqx_common/messages.h"
#include "mqx_common/modelgen_context.h"
#include "mqx_common/operator.h"
#include "mqx_common/schedule.h"

namespace frontend_latency_test {

using frontend::SignalScope;
using frontend::unitNamed;
using frontend::linesOf;
using frontend::captured;
using frontend::UnitModel;
using namespace kitgen;
using vorsk::Wire;

// The queries are made before and after Make, by unique path and by unit name, and compared with
// the latencies stored in the schedule.
TEST(MqxLatencyQueries, ByBlockPathAgainstTheSchedule) {
  SignalScope signals;
  CModelOptions options(true);
  options.clockFrequencyMHz = 500.0;
  std::unique_ptr<UnitModel> model = frontend::streamModel(&options, "stream", 2);
  unitNamed(*model, "xIn")->setUniquePath("top/sub/Channel In");
  unitNamed(*model, "qOut")->setUniquePath("top/sub/Channel Out");
  unitNamed(*model, "gp")->setUniquePath("top/sub/Signal Out");
  // Unmade: no latency.
  EXPECT_EQ(model->inputToOutputLatency(true, "top/sub/Channel Out"), -1);
  // Where no latency is known, the query answers -1 but the correction answers 0, a value that can
  // be added without effect. The same difference shows below for an input unit and for an unknown
  // path.
  EXPECT_EQ(model->bufferIOCorrection("top/sub/Channel Out"), 0);
  EXPECT_EQ(model->testbenchLatency(true), 0);
  model->Make();
  const ModelSchedule* schedule = model->GetSchedule();
  ASSERT_NE(schedule, nullptr);
  ASSERT_EQ(schedule->outputs.size(), 2u);
  EXPECT_GT(schedule->latency, 2) << "the product is pipelined at 500 MHz";
  for (const ModelSchedule::Output& output : schedule->outputs) {
    const std::string path = unitNamed(*model, output.unit)->getUniquePath();
    EXPECT_EQ(model->inputToOutputLatency(true, path), output.latency) << path;
    EXPECT_EQ(model->bufferIOCorrection(path), output.latency) << path;
    // With false as first argument the unit is looked up by its name, with true by its unique
    // path.
    EXPECT_EQ(model->inputToOutputLatency(false, output.unit), output.latency);
  }
  EXPECT_EQ(model->bufferIOCorrection("top/sub/Channel In"), 0) << "an input unit";
  EXPECT_EQ(model->bufferIOCorrection("top/sub/nothing"), 0);
  EXPECT_EQ(model->inputToOutputLatency(true, "top/sub/nothing"), -1);
  EXPECT_EQ(model->inputToOutputLatency(true, "top/sub/Channel In"), -1);
  // The bench's latency, with and without a folded model's own.
  const int latency = schedule->latency;
  EXPECT_EQ(model->testbenchLatency(true), latency);
  EXPECT_EQ(model->testbenchLatency(false), latency);
  model->setFolded(true);
  model->setFoldedForGeneration(true, 7);
  // The 7 cycles given for the folded model count only when the argument asks for them.
  EXPECT_EQ(model->testbenchLatency(true), latency + 7);
  EXPECT_EQ(model->testbenchLatency(false), latency);
}

// ---------------------------------------------------------------- flexible delays

// y = cut16(x + cut16(3 * delay(y))) (deep) or y = cut16(x + delay(y)).
Wire* loop(KitBuilder& k, vorsk::Model* m, const std::string& prefix, Wire* x, int length, const std::string& group,
           bool deep) {
  // The prefix keeps block names apart when one model holds several loops. The result is taken
  // after the cast to 16 bits, the same value that enters the delay.
  vorsk::Block* sum = k.block(m, prefix + "sum", vorsk::A_ADD_BLOCK);
  vorsk::Block* delay = k.block(m, prefix + "delay", vorsk::A_DELAY_BLOCK);
  k.set(delay, vorsk::A_DELAY_LENGTH, k.num(static_cast<long>(length)));
  // An empty group leaves the parameter unset, which makes this an ordinary delay of fixed length.
  if (!group.empty()) k.set(delay, vorsk::A_MQX_SLACK_GROUP, k.str(group));
  vorsk::Block* narrow = k.block(m, prefix + "narrow", vorsk::A_CAST_BLOCK);
  k.set(narrow, vorsk::A_CAST_OUTPUT_TYPE, k.type(sfix(16, 0)));
  k.connect(x, sum, 0);
  if (deep) {
    // Signed 4 bits hold -8 to 7, enough for the factor 3.
    Wire* factor = k.constant(m, prefix + "three", k.num(3L), sfix(4, 0));
    Wire* product = k.prim(m, prefix + "product", vorsk::A_MULT_BLOCK, {k.out(delay), factor});
    vorsk::Block* cut = k.block(m, prefix + "cut", vorsk::A_CAST_BLOCK);
    k.set(cut, vorsk::A_CAST_OUTPUT_TYPE, k.type(sfix(16, 0)));
    k.connect(product, cut, 0);
    k.connect(k.out(cut), sum, 1);
  } else {
    k.connect(k.out(delay), sum, 1);
  }
  k.connect(k.out(sum), narrow, 0);
  // This closes the loop. The delay's output is already in use above, and its input can be
  // connected only now that the narrowed sum exists.
  k.connect(k.out(narrow), delay, 0);
  return k.out(narrow);
}

// Keeps the low 16 bits and reads them as two's complement: 40000 becomes -25536, and -1 becomes
// 65535 and then -1 again.
long wrap16(long v) {
  v &= 0xffff;
  return v >= 0x8000 ? v - 0x10000 : v;
}

// The recursion with the delay of M cycles.
std::vector<long> reference(const std::vector<long>& x, int delay, bool deep) {
  // Before the delay has filled it supplies 0, as after a reset. With delay 2, the deep form and x
  // = 1, 1, 1, 1 the result is 1, 1, 4, 4.
  std::vector<long> y;
  for (std::size_t n = 0; n < x.size(); ++n) {
    const long back = n >= static_cast<std::size_t>(delay) ? y[n - static_cast<std::size_t>(delay)] : 0;
    y.push_back(wrap16(x[n] + (deep ? wrap16(3 * back) : back)));
  }
  return y;
}

// The tests build loops, read the slack the schedule gave their group, and check by running the
// core that the loop really became that much longer.
class MqxFlexibleDelays : public KitTest {
protected:
  // Drives the core with seeded x and checks each named output against its
  // recursion, delayed by the model's latency.
  void expectRecursions(const Generation& g, vorsk::Model* m, const std::vector<std::tuple<std::string, int, bool>>& loops) {
    CoreDriver driver(g, m);
    CModel& core = driver.core();
    const int latency = core.inputToOutputLatency(true);
    std::mt19937_64 random(17);
    std::vector<long> x;
    core.Reset();
    std::map<std::string, std::vector<long>> seen;
    // The extra cycles make up for the latency, so 60 results of each output are compared whatever
    // the pipeline depth.
    for (int t = 0; t < 60 + latency; ++t) {
      x.push_back(static_cast<long>(random() % 4000) - 2000);
      driver.set("x", wrapRaw(x.back()));
      core.Execute();
      for (const auto& [name, delay, deep] : loops) {
        const mpz_class raw = driver.get(name);
        // The value is reduced to 16 signed bits again, so it compares directly with the numbers
        // of the reference.
        seen[name].push_back(wrap16(static_cast<long>(mpz_get_si(raw.get_mpz_t()))));
      }
    }
    for (const auto& [name, delay, deep] : loops) {
      const std::vector<long> y = reference(x, delay, deep);
      // The output at cycle t belongs to the input of cycle t - latency. Earlier cycles only show
      // the pipeline filling and are skipped.
      for (std::size_t t = static_cast<std::size_t>(latency); t < seen[name].size(); ++t)
        ASSERT_EQ(seen[name][t], y[t - static_cast<std::size_t>(latency)])
            << name << " at cycle " << t << " (latency " << latency << ", loop delay " << delay << ")";
    }
  }
  // The driver is given the 16-bit pattern as an unsigned number, so -1 is passed as 65535.
  static mpz_class wrapRaw(long v) { return mpz_class(static_cast<unsigned long>(v & 0xffff)); }
};

// The registers added inside the loop lengthen its recursion, so the result differs from that of
// the drawn loop. With a slack of 4, for example, y[n] would depend on y[n - 6] instead of y[n -
// 2].
TEST_F(MqxFlexibleDelays, ASlowLoopIsPipelinedAndLengthenedByItsSlack) {
  vorsk::Model* m = model("flex");
  set(m, vorsk::A_SYNTH_CLOCK_FREQ, num(700.0));
  Wire* x = input(m, "x", sfix(16, 0));
  output(m, "y", loop(*this, m, "a_", x, 2, "g", true));
  Generation g = generate(design);
  CModel* core = g.model(m);
  ASSERT_NE(core, nullptr);
  const int slack = core->GetSchedule()->getSlackLatencyVariable("g");
  EXPECT_GT(slack, 0) << "the multiplier and the adder exceed the clock period";
  // An unknown group answers -1, which keeps it apart from a known group whose slack is 0.
  EXPECT_EQ(core->GetSchedule()->getSlackLatencyVariable("unknown"), -1);
  expectRecursions(g, m, {{"y", 2 + slack, true}});
}

// The shallow loop has no multiplier, yet it must grow by the same number of cycles as the deep
// one, because the slack belongs to the group and not to the single delay.
TEST_F(MqxFlexibleDelays, DelaysOfOneGroupShareOneSlack) {
  vorsk::Model* m = model("flex2");
  set(m, vorsk::A_SYNTH_CLOCK_FREQ, num(700.0));
  Wire* x = input(m, "x", sfix(16, 0));
  output(m, "deep", loop(*this, m, "a_", x, 3, "g", true));
  output(m, "shallow", loop(*this, m, "b_", x, 1, "g", false));
  Generation g = generate(design);
  CModel* core = g.model(m);
  ASSERT_NE(core, nullptr);
  const int slack = core->GetSchedule()->getSlackLatencyVariable("g");
  EXPECT_GT(slack, 0);
  EXPECT_EQ(core->GetSchedule()->slackGroups.size(), 1u);
  // Both loops are exactly their length + the group's slack long.
  expectRecursions(g, m, {{"deep", 3 + slack, true}, {"shallow", 1 + slack, false}});
}

// The ring runs from the sum through the cast and both delays back to the sum, so it meets one
// delay of group "p" and one of group "q". The error has to name both.
TEST_F(MqxFlexibleDelays, ALoopThroughTwoFlexibleDelaysIsRefused) {
  vorsk::Model* m = model("twice");
  set(m, vorsk::A_SYNTH_CLOCK_FREQ, num(700.0));
  Wire* x = input(m, "x", sfix(16, 0));
  vorsk::Block* sum = block(m, "sum", vorsk::A_ADD_BLOCK);
  vorsk::Block* narrow = block(m, "narrow", vorsk::A_CAST_BLOCK);
  set(narrow, vorsk::A_CAST_OUTPUT_TYPE, type(sfix(16, 0)));
  vorsk::Block* first = block(m, "first", vorsk::A_DELAY_BLOCK);
  vorsk::Block* second = block(m, "second", vorsk::A_DELAY_BLOCK);
  for (vorsk::Block* d : {first, second}) set(d, vorsk::A_DELAY_LENGTH, num(1L));
  set(first, vorsk::A_MQX_SLACK_GROUP, str("p"));
  set(second, vorsk::A_MQX_SLACK_GROUP, str("q"));
  connect(x, sum, 0);
  connect(out(second), sum, 1);
  connect(out(sum), narrow, 0);
  connect(out(narrow), first, 0);
  connect(out(first), second, 0);
  output(m, "y", out(narrow));
  const std::string error = errorOf([&] { generate(design); });
  EXPECT_NE(error.find("two flexible delays"), std::string::npos) << error;
  EXPECT_NE(error.find("'p'"), std::string::npos) << error;
  EXPECT_NE(error.find("'q'"), std::string::npos) << error;
}

// The first case has a group but no pipelining, so its slack is 0. The second is pipelined but has
// no group, so the query answers -1. Either way the loop keeps its 2 cycles.
TEST_F(MqxFlexibleDelays, WithoutPipeliningOrWithoutTheParameterNothingChanges) {
  {
    vorsk::Model* m = model("combinational");
    set(m, vorsk::A_SYNTH_CLOCK_FREQ, num(700.0));
    set(m, vorsk::A_SYNTH_COMBINATORIAL, vorsk::A_TRUE);
    Wire* x = input(m, "x", sfix(16, 0));
    output(m, "y", loop(*this, m, "a_", x, 2, "g", true));
    Generation g = generate(design);
    CModel* core = g.model(m);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->GetSchedule()->getSlackLatencyVariable("g"), 0);
    expectRecursions(g, m, {{"y", 2, true}});
  }
  {
    vorsk::Model* m = model("plain");
    set(m, vorsk::A_SYNTH_CLOCK_FREQ, num(700.0));
    Wire* x = input(m, "x", sfix(16, 0));
    output(m, "y", loop(*this, m, "a_", x, 2, "", true));
    Generation g = generate(design);
    CModel* core = g.model(m);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->GetSchedule()->getSlackLatencyVariable("g"), -1);
    EXPECT_TRUE(core->GetSchedule()->slackGroups.empty());
    for (CFuncUnit* unit : core->GetFuncUnits())
      if (auto* op = dynamic_cast<COperator*>(unit)) {
        // The absence of a group must hold for the operators too, not just for the schedule.
        EXPECT_TRUE(op->GetSlackGroup().empty());
      }
    expectRecursions(g, m, {{"y", 2, true}});
  }
}

} // namespace frontend_latency_test
