// Several rates and constant sample times: the base step and the root's
// rate table, task ids and sample hits of each call, task times, inherited
// rates, constant blocks computed once per start, and the latency
// publication of a block that publishes at task time 0.

#include "simhost/simulation.h"
#include "simhost_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using simhost::Model;
using simhost::Simulation;
using simhost_test::linesWith;

const double kInf = std::numeric_limits<double>::infinity();

// A block of the rate module: sample time, inputs, flags.
simhost::SFunctionBlock& rated(Model& m, const std::string& name, const std::string& sampleTime, int inputs = 0,
                               const std::string& flags = "") {
  return m.addSFunction("m/" + name, "sh_rate", {sampleTime, std::to_string(inputs), "'" + flags + "'"});
}

TEST(Rates, BaseStepAndRateTable) {
  struct Case {
    std::vector<std::string> sampleTimes;
    const char* fixedStep;
    double base;
    std::vector<double> table;
    std::vector<int> taskIds;
  };
  for (const Case& c : {Case{{"2", "1"}, nullptr, 1, {1, 2}, {1, 0}},
                        Case{{"0.5", "0.75"}, nullptr, 0.25, {0.5, 0.75}, {0, 1}},
                        Case{{"0.3", "0.1", "0.3"}, nullptr, 0.1, {0.1, 0.3}, {1, 0, 1}},
                        Case{{"2"}, "0.5", 0.5, {2}, {0}},
                        Case{{"2", "0"}, nullptr, 2, {0, 2}, {1, 0}},
                        Case{{"-1"}, nullptr, 1, {1}, {0}},
                        Case{{"3", "-1"}, "auto", 3, {3}, {0, 0}}}) {
    std::string name;
    for (const auto& t : c.sampleTimes) name += t + " ";
    SCOPED_TRACE(name + (c.fixedStep ? c.fixedStep : ""));
    Model m("m");
    if (c.fixedStep) m.parameter("FixedStep", c.fixedStep);
    for (size_t i = 0; i < c.sampleTimes.size(); ++i) rated(m, "b" + std::to_string(i), c.sampleTimes[i]);
    Simulation sim(m);
    ASSERT_TRUE(sim.compile()) << sim.errorText();
    EXPECT_EQ(sim.baseStep(), c.base);
    SimStruct* root = ssGetRootSS(sim.block("m/b0").simstruct());
    ASSERT_EQ(ssGetNumSampleTimes(root), static_cast<int>(c.table.size()));
    for (size_t i = 0; i < c.table.size(); ++i) EXPECT_EQ(ssGetSampleTime(root, static_cast<int>(i)), c.table[i]);
    for (size_t i = 0; i < c.taskIds.size(); ++i)
      EXPECT_EQ(sim.block("m/b" + std::to_string(i)).taskId(), c.taskIds[i]) << "block " << i;
  }
}

TEST(Rates, EachBlockIsCalledAtItsHitsWithItsTaskId) {
  // a at rate 1, b at rate 2; c (two inputs, inherited) takes the faster of
  // its drivers, d (inherited) its one driver's rate 2; y records b.
  Model m("m");
  rated(m, "a", "1");
  auto& b = rated(m, "b", "2");
  auto& c = m.addSFunction("m/c", "sh_log_none", {"2", "0"});
  auto& d = rated(m, "d", "-1", 1);
  auto& y = m.addRecorder("m/y");
  m.connect(m.find("m/a")->out(0), c.in(0));
  m.connect(b.out(0), c.in(1));
  m.connect(b.out(0), d.in(0));
  m.connect(b.out(0), y.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.run(5)) << sim.errorText();
  EXPECT_EQ(sim.block("m/c").sampleTime(), 1.0);
  EXPECT_EQ(sim.block("m/c").taskId(), 0);
  EXPECT_EQ(sim.block("m/d").sampleTime(), 2.0);
  EXPECT_EQ(sim.block("m/d").taskId(), 1);
  // The root's hit and task time of each rate, seen from the calls.
  EXPECT_EQ(linesWith(sim, "m/a mdlOutputs"),
            (std::vector<std::string>{"m/a mdlOutputs tid=0 t=0 task=0 hit=1 root=2 1@0 1@0",
                                      "m/a mdlOutputs tid=0 t=1 task=1 hit=1 root=2 1@1 0@0",
                                      "m/a mdlOutputs tid=0 t=2 task=2 hit=1 root=2 1@2 1@2",
                                      "m/a mdlOutputs tid=0 t=3 task=3 hit=1 root=2 1@3 0@2",
                                      "m/a mdlOutputs tid=0 t=4 task=4 hit=1 root=2 1@4 1@4"}));
  EXPECT_EQ(linesWith(sim, "m/b mdlOutputs"),
            (std::vector<std::string>{"m/b mdlOutputs tid=1 t=0 task=0 hit=1 root=2 1@0 1@0",
                                      "m/b mdlOutputs tid=1 t=2 task=2 hit=1 root=2 1@2 1@2",
                                      "m/b mdlOutputs tid=1 t=4 task=4 hit=1 root=2 1@4 1@4"}));
  EXPECT_EQ(linesWith(sim, "m/b mdlUpdate"),
            (std::vector<std::string>{"m/b mdlUpdate tid=1 t=0 task=0", "m/b mdlUpdate tid=1 t=2 task=2",
                                      "m/b mdlUpdate tid=1 t=4 task=4"}));
  EXPECT_EQ(linesWith(sim, "m/a mdlUpdate").size(), 5u);
  EXPECT_EQ(linesWith(sim, "m/d mdlOutputs tid=1").size(), 3u);
  EXPECT_EQ(y.times(), (std::vector<double>{0, 2, 4}));
  // b's output counts its own calls: held between its hits.
  EXPECT_EQ(y.values(), (std::vector<double>{1000, 2000, 3000}));
}

TEST(Rates, AnInheritedRateSettlesOnTheFastestDriverWhateverTheModelOrder) {
  // c (inherited) is fed by b (rate 2) and by d, which inherits rate 0.5
  // from a but comes after c in model order; e is fed by a constant only.
  Model m("m");
  auto& c = m.addSFunction("m/c", "sh_log_none", {"2", "0"});
  auto& b = rated(m, "b", "2");
  auto& d = rated(m, "d", "-1", 1);
  auto& a = rated(m, "a", "0.5");
  auto& k = rated(m, "k", "inf");
  auto& e = rated(m, "e", "-1", 1);
  m.connect(b.out(0), c.in(0));
  m.connect(d.out(0), c.in(1));
  m.connect(a.out(0), d.in(0));
  m.connect(k.out(0), e.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  EXPECT_EQ(sim.block("m/d").sampleTime(), 0.5);
  EXPECT_EQ(sim.block("m/c").sampleTime(), 0.5);
  EXPECT_EQ(sim.block("m/c").taskId(), 0);
  EXPECT_EQ(sim.baseStep(), 0.5);
  EXPECT_EQ(sim.block("m/e").sampleTime(), 0.5); // the base step
}

TEST(Rates, ConstantBlocksComputeOnceAfterEveryStartAndFeedFasterBlocks) {
  // k (constant) -> g (gain 2, inherited: the base step) -> y; a constant
  // source; r at rate 1; z logs its start.
  Model m("m");
  m.addSFunction("m/z", "sh_log", {"0", "0"});
  auto& k = rated(m, "k", "inf");
  auto& g = m.addSFunction("m/g", "sh_gain", {"2", "0"});
  auto& y = m.addRecorder("m/y");
  rated(m, "r", "1");
  auto& c = m.addSource("m/c", simhost::doubleType(), {7, 8}).sampleTime(kInf);
  auto& y2 = m.addRecorder("m/y2");
  m.connect(k.out(0), g.in(0));
  m.connect(g.out(0), y.in(0));
  m.connect(c.out(0), y2.in(0));
  Simulation sim(m);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    sim.host().clearConsole();
    ASSERT_TRUE(sim.run(3)) << sim.errorText();
    auto lines = simhost_test::lines(sim.host().console());
    auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    const std::string constant = "m/k mdlOutputs tid=-2 t=0 task=0 hit=0 root=1 0@0";
    EXPECT_EQ(linesWith(sim, "m/k "), std::vector<std::string>{constant}); // once, never updated
    EXPECT_LT(at("m/z mdlStart"), at(constant));
    EXPECT_LT(at(constant), at("m/r mdlOutputs tid=0 t=0 task=0 hit=1 root=1 1@0"));
    EXPECT_EQ(y.values(), (std::vector<double>{2000, 2000, 2000}));
    EXPECT_EQ(y2.values(), (std::vector<double>{7, 7, 7}));
  }
  EXPECT_EQ(sim.block("m/k").taskId(), -2);
  EXPECT_TRUE(std::isinf(sim.block("m/k").sampleTime()));
  EXPECT_EQ(sim.block("m/g").sampleTime(), 1.0);
  EXPECT_EQ(sim.block("m/g").taskId(), 0);
  EXPECT_EQ(ssGetNumSampleTimes(ssGetRootSS(sim.block("m/k").simstruct())), 1);
}

TEST(Rates, LatencyIsPublishedOnceAtTaskTimeZero) {
  // p runs at the base step, q at rate 2, k is constant; each publishes.
  Model m("m");
  m.parameter("FixedStep", "0.5");
  rated(m, "p", "-1", 0, "publish").param("latency", "0");
  rated(m, "q", "2", 0, "publish").param("latency", "0");
  rated(m, "k", "inf", 0, "publish").param("latency", "0");
  Simulation sim(m);
  auto latency = [&](const std::string& path) {
    auto p = simhost_test::text(path), name = simhost_test::text("latency");
    auto r = simhost_test::ask(sim, "get_param", {&p, &name});
    return r.ok ? simhost_test::textOf(r.outputs[0].get()) : r.error;
  };
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(sim.run(6)) << sim.errorText();
    const auto& calls = sim.host().calls("set_param");
    ASSERT_EQ(calls.size(), static_cast<size_t>(2 * run));
    for (size_t i = 0; i < 2; ++i) {
      const auto& call = calls[calls.size() - 2 + i];
      ASSERT_EQ(call.arguments.size(), 3u);
      EXPECT_EQ(simhost_test::textOf(call.arguments[0].get()), i == 0 ? "m/p" : "m/q");
      EXPECT_EQ(simhost_test::textOf(call.arguments[1].get()), "latency");
      EXPECT_EQ(simhost_test::textOf(call.arguments[2].get()), "5");
      EXPECT_EQ(call.nlhs, 0);
    }
  }
  EXPECT_EQ(linesWith(sim, "m/p published"), (std::vector<std::string>{"m/p published at t=0", "m/p published at t=0"}));
  EXPECT_EQ(latency("m/p"), "5");
  EXPECT_EQ(latency("m/q"), "5");
  EXPECT_EQ(latency("m/k"), "0"); // its one call has task id -2
}

} // namespace
