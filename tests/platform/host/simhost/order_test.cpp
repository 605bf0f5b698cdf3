// Call order: sizes in model order, dimension proposals, sample times in
// model order, data-type and complexity proposals, starts in sorted order,
// per step outputs then updates in sorted order, terminates; sorted order by
// direct feedthrough, priority and model order; algebraic loops.

#include "simhost/simulation.h"
#include "simhost_test_util.h"

#include <gtest/gtest.h>

namespace {

using simhost::Model;
using simhost::Simulation;
using simhost_test::calls;
using Lines = std::vector<std::string>;

// "m/<block> <callback>" for each block.
Lines each(const std::vector<std::string>& blocks, const std::string& callback) {
  Lines out;
  for (const auto& b : blocks) out.push_back("m/" + b + " " + callback);
  return out;
}

Lines join(std::initializer_list<Lines> parts) {
  Lines out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A logging block: inputs, outputs, feedthrough.
simhost::SFunctionBlock& logger(Model& m, const std::string& name, int inputs, int outputs, int feedthrough = 1) {
  return m.addSFunction("m/" + name, "sh_log",
                        {std::to_string(inputs), std::to_string(outputs), std::to_string(feedthrough)});
}

struct OrderCase {
  const char* name;
  std::function<void(Model&)> build;
  Lines expected; // for two steps
};

TEST(CallOrder, TableOfSmallModels) {
  auto compileAndRun = [](const Lines& sizes, const Lines& dims, const Lines& times, const Lines& types,
                          const Lines& complexity, const std::vector<std::string>& sorted) {
    return join({sizes, dims, times, types, complexity, each(sorted, "mdlStart"), each(sorted, "mdlOutputs"),
                 each(sorted, "mdlUpdate"), each(sorted, "mdlOutputs"), each(sorted, "mdlUpdate"),
                 each(sorted, "mdlTerminate")});
  };
  std::vector<OrderCase> cases;

  // A chain x -> a -> b -> c added in reverse order: sizes and sample times
  // in model order, proposals and runs along the chain.
  cases.push_back({"chain added in reverse order",
                   [](Model& m) {
                     auto& c = logger(m, "c", 1, 0);
                     auto& b = logger(m, "b", 1, 1);
                     auto& a = logger(m, "a", 1, 1);
                     auto& x = m.addSource("m/x", simhost::doubleType(), {1.0});
                     m.connect(x.out(0), a.in(0));
                     m.connect(a.out(0), b.in(0));
                     m.connect(b.out(0), c.in(0));
                   },
                   compileAndRun(each({"c", "b", "a"}, "mdlInitializeSizes"),
                                 each({"a", "b", "c"}, "mdlSetInputPortDimensionInfo"),
                                 each({"c", "b", "a"}, "mdlInitializeSampleTimes"),
                                 each({"a", "b", "c"}, "mdlSetInputPortDataType"),
                                 each({"a", "b", "c"}, "mdlSetInputPortComplexSignal"), {"a", "b", "c"})});

  // A fan-out x -> a -> {b, c}, c of lower priority value: proposals follow
  // the connections' order, the sorted order puts c before b.
  cases.push_back({"fan-out with priorities",
                   [](Model& m) {
                     auto& x = m.addSource("m/x", simhost::doubleType(), {1.0});
                     auto& a = logger(m, "a", 1, 1);
                     auto& b = logger(m, "b", 1, 0);
                     auto& c = logger(m, "c", 1, 0).priority(-1);
                     m.connect(x.out(0), a.in(0));
                     m.connect(a.out(0), b.in(0));
                     m.connect(a.out(0), c.in(0));
                   },
                   compileAndRun(each({"a", "b", "c"}, "mdlInitializeSizes"),
                                 each({"a", "b", "c"}, "mdlSetInputPortDimensionInfo"),
                                 each({"a", "b", "c"}, "mdlInitializeSampleTimes"),
                                 each({"a", "b", "c"}, "mdlSetInputPortDataType"),
                                 each({"a", "b", "c"}, "mdlSetInputPortComplexSignal"), {"a", "c", "b"})});

  // A cycle a -> b -> a broken by a's input without direct feedthrough:
  // nothing is known, so a's defaults come first and b takes a's output;
  // a runs first.
  cases.push_back({"cycle broken by a block without direct feedthrough",
                   [](Model& m) {
                     auto& b = logger(m, "b", 1, 1);
                     auto& a = logger(m, "a", 1, 1, 0);
                     m.connect(a.out(0), b.in(0));
                     m.connect(b.out(0), a.in(0));
                   },
                   compileAndRun(each({"b", "a"}, "mdlInitializeSizes"),
                                 join({each({"b"}, "mdlSetDefaultPortDimensionInfo"),
                                       each({"a"}, "mdlSetInputPortDimensionInfo")}),
                                 each({"b", "a"}, "mdlInitializeSampleTimes"),
                                 join({each({"b"}, "mdlSetDefaultPortDataTypes"), each({"a"}, "mdlSetInputPortDataType")}),
                                 join({each({"b"}, "mdlSetDefaultPortComplexSignals"),
                                       each({"a"}, "mdlSetInputPortComplexSignal")}),
                                 {"a", "b"})});

  // Ties among blocks free to go: the lower priority value first, then
  // model order (p 2, q 1, r 1, s 0 without a priority).
  cases.push_back({"ties by priority then model order",
                   [](Model& m) {
                     auto& x = m.addSource("m/x", simhost::doubleType(), {1.0});
                     for (auto [name, priority] : {std::pair{"p", 2}, {"q", 1}, {"r", 1}, {"s", 0}}) {
                       auto& b = logger(m, name, 1, 0);
                       if (priority) b.priority(priority);
                       m.connect(x.out(0), b.in(0));
                     }
                   },
                   compileAndRun(each({"p", "q", "r", "s"}, "mdlInitializeSizes"),
                                 each({"p", "q", "r", "s"}, "mdlSetInputPortDimensionInfo"),
                                 each({"p", "q", "r", "s"}, "mdlInitializeSampleTimes"),
                                 each({"p", "q", "r", "s"}, "mdlSetInputPortDataType"),
                                 each({"p", "q", "r", "s"}, "mdlSetInputPortComplexSignal"), {"s", "q", "r", "p"})});

  // A control-like block without ports and with the highest priority value,
  // first in model order: its start (and its outputs) come after every
  // other block's.
  cases.push_back({"control-like block with the highest priority value",
                   [](Model& m) {
                     logger(m, "ctl", 0, 0).priority(1000);
                     auto& x = m.addSource("m/x", simhost::doubleType(), {1.0});
                     auto& a = logger(m, "a", 1, 1);
                     auto& b = logger(m, "b", 1, 0);
                     m.connect(x.out(0), a.in(0));
                     m.connect(a.out(0), b.in(0));
                   },
                   compileAndRun(each({"ctl", "a", "b"}, "mdlInitializeSizes"),
                                 each({"a", "b"}, "mdlSetInputPortDimensionInfo"),
                                 each({"ctl", "a", "b"}, "mdlInitializeSampleTimes"),
                                 each({"a", "b"}, "mdlSetInputPortDataType"),
                                 each({"a", "b"}, "mdlSetInputPortComplexSignal"), {"a", "b", "ctl"})});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Model m("m");
    c.build(m);
    Simulation sim(m);
    ASSERT_TRUE(sim.run(2)) << sim.errorText();
    EXPECT_EQ(calls(sim), c.expected);
  }
}

TEST(CallOrder, BackwardProposalsAndDefaultsInModelOrder) {
  // Nothing drives the chain a -> b -> c: c (first in model order) takes its
  // defaults, its input's value goes back to b's output; then b's defaults,
  // back to a's output; a needs nothing more.
  Model m("m");
  auto& c = logger(m, "c", 1, 0);
  auto& b = logger(m, "b", 1, 1);
  auto& a = logger(m, "a", 0, 1);
  m.connect(a.out(0), b.in(0));
  m.connect(b.out(0), c.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  Lines expected = join({each({"c", "b", "a"}, "mdlInitializeSizes"),
                         {"m/c mdlSetDefaultPortDimensionInfo", "m/b mdlSetOutputPortDimensionInfo",
                          "m/b mdlSetDefaultPortDimensionInfo", "m/a mdlSetOutputPortDimensionInfo"},
                         each({"c", "b", "a"}, "mdlInitializeSampleTimes"),
                         {"m/c mdlSetDefaultPortDataTypes", "m/b mdlSetOutputPortDataType",
                          "m/b mdlSetDefaultPortDataTypes", "m/a mdlSetOutputPortDataType"},
                         {"m/c mdlSetDefaultPortComplexSignals", "m/b mdlSetOutputPortComplexSignal",
                          "m/b mdlSetDefaultPortComplexSignals", "m/a mdlSetOutputPortComplexSignal"}});
  EXPECT_EQ(calls(sim), expected);
  EXPECT_EQ(sim.sortedOrder(), (std::vector<std::string>{"m/a", "m/b", "m/c"}));
  // The proposals carry the values: one element, double (0), real (0).
  EXPECT_NE(sim.host().console().find("m/b mdlSetOutputPortDimensionInfo 0 [1]"), std::string::npos);
  EXPECT_NE(sim.host().console().find("m/a mdlSetOutputPortDataType 0 0"), std::string::npos);
  EXPECT_NE(sim.host().console().find("m/a mdlSetOutputPortComplexSignal 0 0"), std::string::npos);
}

TEST(CallOrder, AlgebraicLoopNamesEachBlockOfTheLoop) {
  // x -> f -> a -> b -> c -> a: the loop is a, b, c; f feeds it but is not
  // part of it.
  Model m("m");
  auto& x = m.addSource("m/x", simhost::doubleType(), {1.0});
  auto& f = logger(m, "f", 1, 1);
  auto& a = logger(m, "a", 2, 1);
  auto& b = logger(m, "b", 1, 1);
  auto& c = logger(m, "c", 1, 1);
  m.connect(x.out(0), f.in(0));
  m.connect(f.out(0), a.in(0));
  m.connect(a.out(0), b.in(0));
  m.connect(b.out(0), c.in(0));
  m.connect(c.out(0), a.in(1));
  Simulation sim(m);
  EXPECT_FALSE(sim.compile());
  const std::string& e = sim.errorText();
  EXPECT_NE(e.find("algebraic loop"), std::string::npos) << e;
  for (const char* block : {"'m/a'", "'m/b'", "'m/c'"}) EXPECT_NE(e.find(block), std::string::npos) << e;
  EXPECT_EQ(e.find("'m/f'"), std::string::npos) << e;
  EXPECT_TRUE(sim.errorBlock() == "m/a" || sim.errorBlock() == "m/b" || sim.errorBlock() == "m/c");
  // Nothing started.
  for (const auto& line : calls(sim)) EXPECT_EQ(line.find("mdlStart"), std::string::npos) << line;

  // The same loop with a's second input without direct feedthrough runs.
  Model ok("m");
  auto& x2 = ok.addSource("m/x", simhost::doubleType(), {1.0});
  auto& f2 = logger(ok, "f", 1, 1);
  auto& a2 = ok.addSFunction("m/a", "sh_log", {"2", "1", "[1 0]"});
  auto& b2 = logger(ok, "b", 1, 1);
  auto& c2 = logger(ok, "c", 1, 1);
  ok.connect(x2.out(0), f2.in(0));
  ok.connect(f2.out(0), a2.in(0));
  ok.connect(a2.out(0), b2.in(0));
  ok.connect(b2.out(0), c2.in(0));
  ok.connect(c2.out(0), a2.in(1));
  Simulation sim2(ok);
  ASSERT_TRUE(sim2.compile()) << sim2.errorText();
  EXPECT_EQ(sim2.sortedOrder(), (std::vector<std::string>{"m/x", "m/f", "m/a", "m/b", "m/c"}));
}

} // namespace
