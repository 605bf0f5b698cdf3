// Propagation of dimensions, data types and complexity: forward and
// backward proposals, set-if-unset rules, defaults, mismatches, errors, and
// the propagating test module's own rules over a chain.

#include "simhost/simulation.h"
#include "simhost_test_util.h"

#include <gtest/gtest.h>

namespace {

using simhost::Model;
using simhost::PortInfo;
using simhost::Simulation;
using simhost_test::calls;

// One row per property: the proposal callbacks' log texts and the compiled
// value of a port, for a source of three int16 elements, complex.
struct Property {
  const char* name;
  const char* forward;  // logged by the receiving block
  const char* backward;
  const char* defaults;
  std::function<std::string(const PortInfo&)> value;
  const char* expected; // the source's value
  const char* engineDefault;
};

const std::vector<Property>& properties() {
  static const std::vector<Property> rows = {
      {"dimensions", "mdlSetInputPortDimensionInfo 0 [3]", "mdlSetOutputPortDimensionInfo 0 [3]",
       "mdlSetDefaultPortDimensionInfo",
       [](const PortInfo& p) {
         std::string s = std::to_string(p.width) + ":";
         for (int d : p.dimensions) s += " " + std::to_string(d);
         return s;
       },
       "3: 3", "1: 1"},
      {"data types", "mdlSetInputPortDataType 0 4", "mdlSetOutputPortDataType 0 4", "mdlSetDefaultPortDataTypes",
       [](const PortInfo& p) { return p.dataTypeName; }, "int16", "double"},
      {"complexity", "mdlSetInputPortComplexSignal 0 1", "mdlSetOutputPortComplexSignal 0 1",
       "mdlSetDefaultPortComplexSignals", [](const PortInfo& p) { return std::to_string(p.complexity); }, "1", "0"},
  };
  return rows;
}

simhost::Source& int16Source(Model& m, const std::string& path) {
  return m.addSource(path, simhost::fixdt(true, 16, 0), {1, 2, 3, 4, 5, 6}).width(3).complex();
}

TEST(Propagation, KnownDriverOutputIsProposedToTheUnknownInput) {
  Model m("m");
  auto& x = int16Source(m, "m/x");
  auto& a = m.addSFunction("m/a", "sh_log", {"1", "1"});
  m.connect(x.out(0), a.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  for (const auto& p : properties()) {
    SCOPED_TRACE(p.name);
    EXPECT_NE(sim.host().console().find(std::string("m/a ") + p.forward + "\n"), std::string::npos);
    EXPECT_EQ(p.value(sim.block("m/a").input(0)), p.expected);
    EXPECT_EQ(p.value(sim.block("m/a").output(0)), p.expected); // the module's own rule
    EXPECT_EQ(sim.host().console().find(std::string("m/a ") + p.defaults), std::string::npos);
  }
}

TEST(Propagation, KnownInputIsProposedBackToTheUnknownDriverOutput) {
  // The consumer's inputs are known from the start (three int16 elements,
  // complex); the producer has no inputs.
  Model m("m");
  auto& a = m.addSFunction("m/a", "sh_log", {"0", "1"});
  auto& c = m.addSFunction("m/c", "sh_log_none", {"1", "0", "1", "-1", "'fixedinput'"});
  m.connect(a.out(0), c.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  for (const auto& p : properties()) {
    SCOPED_TRACE(p.name);
    EXPECT_NE(sim.host().console().find(std::string("m/a ") + p.backward + "\n"), std::string::npos);
    EXPECT_EQ(p.value(sim.block("m/a").output(0)), p.expected);
    EXPECT_EQ(sim.host().console().find(std::string("m/a ") + p.defaults), std::string::npos);
  }
}

TEST(Propagation, SetIfUnsetRuleOfTheModuleIsVisible) {
  // The propagating module's output is set first by the consumer's backward
  // proposal; the input proposal that follows would derive another output
  // (one bit wider, one element, real) but leaves the set output alone.
  Model m("m");
  auto& c = m.addSFunction("m/c", "sh_log_none", {"1", "0", "1", "-1", "'fixedinput'"});
  auto& x = m.addSource("m/x", simhost::fixdt(true, 8, 4), {0.5});
  auto& p = m.addSFunction("m/p", "sh_prop", {"1"});
  m.connect(x.out(0), p.in(0));
  m.connect(p.out(0), c.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  PortInfo in = sim.block("m/p").input(0), out = sim.block("m/p").output(0);
  EXPECT_EQ(in.dataTypeName, "sfix8_En4");
  EXPECT_EQ(in.width, 1);
  EXPECT_EQ(in.complexity, 0);
  EXPECT_EQ(out.dataTypeName, "int16");
  EXPECT_EQ(out.width, 3);
  EXPECT_EQ(out.complexity, 1);
}

TEST(Propagation, DefaultsOnlyForBlocksWithUnknownPortsAndEngineDefaultsWithoutCallbacks) {
  // a is fully proposed; b has an unconnected input (its default callback
  // runs); n has no default callbacks (the host's defaults apply).
  Model m("m");
  auto& x = int16Source(m, "m/x");
  auto& a = m.addSFunction("m/a", "sh_log", {"1", "0"});
  m.addSFunction("m/b", "sh_log", {"1", "0"});
  m.addSFunction("m/n", "sh_log_none", {"1", "1"});
  m.connect(x.out(0), a.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  for (const auto& p : properties()) {
    SCOPED_TRACE(p.name);
    const std::string& console = sim.host().console();
    EXPECT_EQ(console.find(std::string("m/a ") + p.defaults), std::string::npos);
    EXPECT_NE(console.find(std::string("m/b ") + p.defaults + "\n"), std::string::npos);
    EXPECT_EQ(p.value(sim.block("m/b").input(0)), p.engineDefault); // the module's defaults match the host's
    EXPECT_EQ(p.value(sim.block("m/n").input(0)), p.engineDefault);
    EXPECT_EQ(p.value(sim.block("m/n").output(0)), p.engineDefault);
  }
  for (const auto& line : calls(sim)) EXPECT_EQ(line.rfind("m/n mdlSet", 0), std::string::npos) << line;
}

TEST(Propagation, DisagreeingKnownPropertiesStopCompileNamingBothPorts) {
  struct Case {
    const char* name;
    simhost::DataType type;
    int width;
    bool complex;
    const char* message;
  };
  // The gain's ports are double and real; the consumer with known inputs has
  // three elements.
  for (const Case& c :
       {Case{"data type", simhost::fixdt(true, 8, 0), 1, false,
             "data type mismatch: output port 0 of 'm/x' is 'int8', input port 0 of 'm/g' is 'double'"},
        Case{"complexity", simhost::doubleType(), 1, true,
             "complexity mismatch: output port 0 of 'm/x' is complex, input port 0 of 'm/g' is real"}}) {
    SCOPED_TRACE(c.name);
    Model m("m");
    auto& x = m.addSource("m/x", c.type, std::vector<double>(c.complex ? 2 : 1, 0.0)).complex(c.complex);
    auto& g = m.addSFunction("m/g", "sh_gain", {"1", "0"});
    m.connect(x.out(0), g.in(0));
    Simulation sim(m);
    EXPECT_FALSE(sim.compile());
    EXPECT_EQ(sim.errorText(), c.message);
    EXPECT_EQ(sim.errorBlock(), "m/g");
  }
  Model m("m");
  auto& x = m.addSource("m/x", simhost::fixdt(true, 16, 0), {1, 2, 3, 4}).width(2).complex();
  auto& c = m.addSFunction("m/c", "sh_log_none", {"1", "0", "1", "-1", "'fixedinput'"});
  m.connect(x.out(0), c.in(0));
  Simulation sim(m);
  EXPECT_FALSE(sim.compile());
  EXPECT_EQ(sim.errorText(), "dimensions mismatch: output port 0 of 'm/x' is [2], input port 0 of 'm/c' is [3]");
}

TEST(Propagation, ErrorsInPropagationCallbacksStopCompileWithTheirText) {
  struct Case {
    const char* callback;
    const char* action;
    const char* message;
  };
  for (const Case& c : {Case{"mdlSetInputPortDimensionInfo", "status", "sh_fail: mdlSetInputPortDimensionInfo failed"},
                        Case{"mdlSetInputPortDataType", "mex", "sh_fail: mex error in mdlSetInputPortDataType"},
                        Case{"mdlSetOutputPortComplexSignal", "status", "sh_fail: mdlSetOutputPortComplexSignal failed"},
                        Case{"mdlSetDefaultPortDataTypes", "runtime", "sh_fail: runtime error in mdlSetDefaultPortDataTypes"},
                        Case{"mdlSetInputPortDataType", "ignore",
                             "block 'm/f' left the data type of input port 0 unknown after the host proposed them"},
                        Case{"mdlSetDefaultPortComplexSignals", "ignore",
                             "the complexity of output port 0 of 'm/f' could not be determined"}}) {
    SCOPED_TRACE(std::string(c.callback) + " " + c.action);
    // Input proposals come from a source, output proposals from a consumer
    // whose inputs are known; the default cases leave f unconnected.
    Model m("m");
    const std::string callback = c.callback;
    auto& f = m.addSFunction("m/f", "sh_fail", {"'" + callback + "'", std::string("'") + c.action + "'"});
    if (callback.find("Output") != std::string::npos) {
      auto& d = m.addSFunction("m/d", "sh_log_none", {"1", "0", "1", "-1", "'fixedinput'"});
      m.connect(f.out(0), d.in(0));
    } else if (callback.find("Input") != std::string::npos) {
      auto& x = m.addSource("m/x", simhost::doubleType(), {1.0});
      m.connect(x.out(0), f.in(0));
    }
    Simulation sim(m);
    EXPECT_FALSE(sim.compile());
    EXPECT_EQ(sim.errorText(), c.message);
    EXPECT_EQ(sim.errorBlock(), "m/f");
    for (const auto& line : calls(sim)) EXPECT_EQ(line.find("mdlStart"), std::string::npos);
  }
}

TEST(Propagation, OwnRulesOverAChainOfThreePropagatingBlocks) {
  // p1 (x: two sfix8_En4 real, y: three doubles complex) -> p2 (with z: one
  // double real) -> p3 -> recorder: each output one bit wider than its first
  // input, complex when an input is, as wide as its inputs together.
  Model m("m");
  auto& x = m.addSource("m/x", simhost::fixdt(true, 8, 4), {0.5, -0.25}).width(2);
  auto& y = m.addSource("m/y", simhost::doubleType(), {1, 2, 3, 4, 5, 6}).width(3).complex();
  auto& z = m.addSource("m/z", simhost::doubleType(), {1});
  auto& p1 = m.addSFunction("m/p1", "sh_prop", {"2"});
  auto& p2 = m.addSFunction("m/p2", "sh_prop", {"2"});
  auto& p3 = m.addSFunction("m/p3", "sh_prop", {"1"});
  auto& r = m.addRecorder("m/r");
  m.connect(x.out(0), p1.in(0));
  m.connect(y.out(0), p1.in(1));
  m.connect(p1.out(0), p2.in(0));
  m.connect(z.out(0), p2.in(1));
  m.connect(p2.out(0), p3.in(0));
  m.connect(p3.out(0), r.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  struct Expected {
    const char* block;
    const char* type;
    int width;
  };
  for (const Expected& e : {Expected{"m/p1", "sfix9_En4", 5}, Expected{"m/p2", "sfix10_En4", 6},
                            Expected{"m/p3", "sfix11_En4", 6}, Expected{"m/r", "sfix11_En4", 6}}) {
    SCOPED_TRACE(e.block);
    PortInfo p = std::string(e.block) == "m/r" ? sim.block(e.block).input(0) : sim.block(e.block).output(0);
    EXPECT_EQ(p.dataTypeName, e.type);
    EXPECT_EQ(p.width, e.width);
    EXPECT_EQ(p.dimensions, std::vector<int>{e.width});
    EXPECT_EQ(p.complexity, 1);
  }
  ASSERT_TRUE(sim.run(1)) << sim.errorText();
  EXPECT_EQ(r.bytes().at(0).size(), 6u * 2 * 2); // six complex elements in 16-bit containers
}

// A port of 2^20 elements is the widest the host takes: the summing block's
// output of 2^20 elements compiles; one of 2^20 + 1 is refused by
// ssSetOutputPortWidth, so the output stays unknown and the compile stops.
TEST(Propagation, PortWidthsAtTheLimitAndOnePast) {
  for (int extra : {0, 1}) {
    SCOPED_TRACE(extra);
    Model m("m");
    auto& x = m.addSource("m/x", simhost::doubleType(), std::vector<double>(simhost::kMaxPortWidth - 1, 1.0));
    x.width(simhost::kMaxPortWidth - 1);
    auto& one = m.addSource("m/one", simhost::doubleType(), std::vector<double>(1 + extra, 1.0));
    one.width(1 + extra);
    auto& sum = m.addSFunction("m/sum", "sh_prop", {"2"});
    m.connect(x.out(0), sum.in(0));
    m.connect(one.out(0), sum.in(1));
    Simulation sim(m);
    const bool compiled = sim.compile();
    EXPECT_EQ(compiled, extra == 0) << sim.errorText();
    if (compiled) {
      EXPECT_EQ(sim.block("m/sum").output(0).width, simhost::kMaxPortWidth);
    } else {
      EXPECT_EQ(sim.errorText(), "the dimensions of output port 0 of 'm/sum' could not be determined");
    }
  }
}

} // namespace
