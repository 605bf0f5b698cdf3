// Running: work slots, time and sample hits, continuous and inherited
// rates, the root's user data and names, sources, the simulation's MATLAB
// host (console, temporaries) and two simulations side by side.

#include "simhost/simulation.h"
#include "simhost_test_util.h"

#include <gtest/gtest.h>

namespace {

using simhost::Model;
using simhost::Simulation;
using simhost_test::linesWith;

TEST(Run, WorkSlotsTimeAndHits) {
  Model m("m");
  m.parameter("FixedStep", "0.5");
  m.addSFunction("m/b", "sh_log", {"0", "0"});
  Simulation sim(m);
  ASSERT_TRUE(sim.run(3)) << sim.errorText();
  EXPECT_EQ(sim.baseStep(), 0.5);
  EXPECT_EQ(linesWith(sim, "m/b mdlOutputs"),
            (std::vector<std::string>{"m/b mdlOutputs 0 t=0 task=0 major=1 hit=1 count=1",
                                      "m/b mdlOutputs 0 t=0.5 task=0.5 major=1 hit=1 count=2",
                                      "m/b mdlOutputs 0 t=1 task=1 major=1 hit=1 count=3"}));
  // The work slot made by mdlStart is still there at mdlTerminate.
  EXPECT_EQ(linesWith(sim, "m/b mdlTerminate"), std::vector<std::string>{"m/b mdlTerminate count=3"});
  EXPECT_EQ(sim.steps(), 3);
}

TEST(Run, ContinuousRunsEveryStepAndInheritedTakesItsDriversRate) {
  // Source at 2 (the base step) -> i (inherited); c continuous -> j
  // (inherited); k inherited without a driver.
  Model m("m");
  auto& x = m.addSource("m/x", simhost::doubleType(), {1.0}).sampleTime(2);
  auto& i = m.addSFunction("m/i", "sh_log_none", {"1", "0"});
  auto& c = m.addSFunction("m/c", "sh_log_none", {"0", "1", "1", "0"});
  auto& j = m.addSFunction("m/j", "sh_log_none", {"1", "0"});
  m.addSFunction("m/k", "sh_log_none", {"0", "0"});
  m.connect(x.out(0), i.in(0));
  m.connect(c.out(0), j.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.run(3)) << sim.errorText();
  EXPECT_EQ(sim.baseStep(), 2.0);
  EXPECT_EQ(sim.block("m/i").sampleTime(), 2.0);
  EXPECT_EQ(sim.block("m/c").sampleTime(), 0.0);
  EXPECT_EQ(sim.block("m/j").sampleTime(), 0.0);
  EXPECT_EQ(sim.block("m/k").sampleTime(), 2.0);
  // Rates fastest first: continuous (task 0), then 2 (task 1).
  EXPECT_EQ(sim.block("m/c").taskId(), 0);
  EXPECT_EQ(sim.block("m/i").taskId(), 1);
  SimStruct* root = ssGetRootSS(sim.block("m/c").simstruct());
  EXPECT_EQ(ssGetNumSampleTimes(root), 2);
  EXPECT_EQ(ssGetSampleTime(root, 1), 2.0);
  EXPECT_EQ(ssGetSampleTime(sim.block("m/j").simstruct(), 0), 0.0);
  EXPECT_EQ(linesWith(sim, "m/c mdlOutputs"),
            (std::vector<std::string>{"m/c mdlOutputs 0 t=0 task=0 major=1 hit=1 count=-1",
                                      "m/c mdlOutputs 0 t=2 task=2 major=1 hit=1 count=-1",
                                      "m/c mdlOutputs 0 t=4 task=4 major=1 hit=1 count=-1"}));
  EXPECT_EQ(linesWith(sim, "m/i mdlOutputs 1 ").size(), 3u);
}

TEST(Run, EachCompileTakesTheModelAsItIsThen) {
  Model m("m");
  auto& x = m.addSource("m/x", simhost::doubleType(), {2.0});
  Simulation sim(m);
  auto& g = m.addSFunction("m/g", "sh_gain", {"3", "0"});
  auto& y = m.addRecorder("m/y");
  m.connect(x.out(0), g.in(0));
  m.connect(g.out(0), y.in(0));
  ASSERT_TRUE(sim.run(1)) << sim.errorText();
  EXPECT_EQ(y.values(), std::vector<double>{6});
  auto& z = m.addRecorder("m/z");
  m.connect(x.out(0), z.in(0));
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  ASSERT_TRUE(sim.run(1)) << sim.errorText();
  EXPECT_EQ(z.values(), std::vector<double>{2});
  EXPECT_EQ(sim.sortedOrder().size(), 4u);
}

TEST(Run, RootUserDataPathAndModelName) {
  Model m("top");
  m.addSFunction("top/reader", "sh_log", {"0", "0", "1", "-1", "'readroot'"}).priority(1);
  m.addSFunction("top/writer", "sh_log", {"0", "0", "1", "-1", "'setroot'"});
  Simulation sim(m);
  ASSERT_TRUE(sim.run(2)) << sim.errorText();
  EXPECT_EQ(linesWith(sim, "top/reader root"),
            (std::vector<std::string>{"top/reader root root data of top/writer", "top/reader root root data of top/writer"}));
  SimStruct* S = sim.block("top/reader").simstruct();
  EXPECT_STREQ(ssGetPath(S), "top/reader");
  EXPECT_STREQ(ssGetModelName(S), "top");
  EXPECT_STREQ(ssGetPath(ssGetRootSS(S)), "top");
  // The pointer stays after terminate, until the simulation goes.
  EXPECT_STREQ(static_cast<const char*>(ssGetUserData(ssGetRootSS(S))), "root data of top/writer");
  EXPECT_EQ(ssGetUserData(S), nullptr);
}

TEST(Run, SourcesHoldTheirLastValueAndRecordersKeepTheLastRun) {
  Model m("m");
  auto& x = m.addSource("m/x", simhost::fixdt(false, 8, 0), {1, 2, 3, 4}).width(2);
  auto& y = m.addRecorder("m/y");
  m.connect(x.out(0), y.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.run(3)) << sim.errorText();
  EXPECT_EQ(y.storedIntegers(), (std::vector<long long>{1, 2, 3, 4, 3, 4}));
  ASSERT_TRUE(sim.run(1)) << sim.errorText();
  EXPECT_EQ(y.storedIntegers(), (std::vector<long long>{1, 2}));
  EXPECT_EQ(y.times(), std::vector<double>{0});
  Model bad("m");
  bad.addSource("m/x", simhost::doubleType(), {1, 2, 3}).width(2);
  Simulation sim2(bad);
  EXPECT_FALSE(sim2.compile());
  EXPECT_EQ(sim2.errorText(), "source 'm/x' has 3 values: give 2 per hit, at least one hit");
}

TEST(Run, CallbacksTalkToTheSimulationsHostAndTheirTemporariesGoWhenTheyReturn) {
  // p1, t, p2 in sorted order: t makes three arrays in mdlOutputs and keeps
  // none; the probes before and after it see the same number of live
  // arrays.
  Model m("m");
  m.addSFunction("m/p1", "sh_fail", {"'mdlOutputs'", "'probe'"}).priority(1);
  m.addSFunction("m/t", "sh_fail", {"'mdlOutputs'", "'temp'"}).priority(2);
  m.addSFunction("m/p2", "sh_fail", {"'mdlOutputs'", "'probe'"}).priority(3);
  Simulation sim(m);
  std::vector<size_t> live;
  sim.host().addFunction("probe", [&](int, mxArray**, int, const mxArray**) { live.push_back(matlab::liveArrayCount()); });
  ASSERT_TRUE(sim.run(2)) << sim.errorText();
  ASSERT_EQ(live.size(), 4u);
  EXPECT_EQ(live[1], live[0]);
  EXPECT_EQ(live[3], live[2]);
  EXPECT_EQ(sim.host().calls("probe").size(), 4u);
  // mexPrintf of the callbacks went to this host's console.
  EXPECT_EQ(linesWith(sim, "m/t mdlOutputs").size(), 2u);
}

TEST(Run, EachCallbackStartsWithTrappingOff) {
  // t turns trapping on in its mdlOutputs; b's mexCallMATLAB of an
  // undefined function, later in the same step, is not trapped and ends the
  // run; in mdlStart (frames of their own) likewise.
  for (const char* callback : {"mdlOutputs", "mdlStart"}) {
    SCOPED_TRACE(callback);
    Model m("m");
    m.addSFunction("m/t", "sh_fail", {std::string("'") + callback + "'", "'trap'"}).priority(1);
    m.addSFunction("m/b", "sh_fail", {std::string("'") + callback + "'", "'callbad'"}).priority(2);
    Simulation sim(m);
    EXPECT_FALSE(sim.run(1));
    EXPECT_EQ(sim.errorText(), "Undefined function 'nosuchfunction'");
    EXPECT_EQ(sim.errorBlock(), "m/b");
    EXPECT_TRUE(linesWith(sim, "trapped").empty());
  }
  // Within one callback trapping works as the MATLAB layer says.
  Model m("m");
  m.addSFunction("m/b", "sh_fail", {"'mdlOutputs'", "'trapcall'"});
  Simulation sim(m);
  ASSERT_TRUE(sim.run(2)) << sim.errorText();
  EXPECT_EQ(linesWith(sim, "trapped"), (std::vector<std::string>{"trapped 1", "trapped 1"}));
  EXPECT_EQ(sim.host().lastError(), "Undefined function 'nosuchfunction'");
}

TEST(Run, TwoSimulationsKeepTheirHostsRegistriesAndRootsApart) {
  Model a("a");
  a.addSFunction("a/c", "sh_custom", {"'produce'", "'OnlyInA'", "''", "''"});
  a.addSFunction("a/w", "sh_log", {"0", "0", "1", "-1", "'setroot'"});
  Model b("b");
  b.addSFunction("b/r", "sh_log", {"0", "0", "1", "-1", "'readroot'"});
  Simulation first(a), second(b);
  ASSERT_TRUE(first.compile()) << first.errorText();
  ASSERT_TRUE(second.compile()) << second.errorText();
  ASSERT_TRUE(first.start());
  ASSERT_TRUE(second.start());
  ASSERT_TRUE(first.step());
  ASSERT_TRUE(second.step());
  EXPECT_GE(ssGetDataTypeId(first.block("a/c").simstruct(), "OnlyInA"), 0);
  EXPECT_EQ(ssGetDataTypeId(second.block("b/r").simstruct(), "OnlyInA"), INVALID_DTYPE_ID);
  EXPECT_EQ(linesWith(second, "b/r root"), std::vector<std::string>{"b/r root (none)"});
  EXPECT_EQ(first.host().console().find("b/r"), std::string::npos);
  EXPECT_EQ(second.host().console().find("a/"), std::string::npos);
  ASSERT_TRUE(first.host().eval("onlyInFirst = 1;"));
  EXPECT_EQ(second.host().variable("base", "onlyInFirst"), nullptr);
  EXPECT_TRUE(first.terminate());
  EXPECT_TRUE(second.terminate());
}

} // namespace
