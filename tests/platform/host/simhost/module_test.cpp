// Modules and the template: mandatory-only modules in C and C++, optional
// callbacks called exactly when their switch is defined, missing modules,
// MEX functions given as S-functions, modules loaded once.

#include "simhost/simulation.h"
#include "simhost_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using simhost::Model;
using simhost::Simulation;
using simhost_test::calls;

TEST(Modules, MandatoryCallbacksOnlyInCAndCpp) {
  for (const char* module : {"sh_minimal", "sh_minimal_cpp"}) {
    SCOPED_TRACE(module);
    Model m("m");
    auto& b = m.addSFunction("m/b", module);
    auto& y = m.addRecorder("m/y");
    m.connect(b.out(0), y.in(0));
    Simulation sim(m);
    ASSERT_TRUE(sim.run(3)) << sim.errorText();
    EXPECT_EQ(y.values(), (std::vector<double>{1, 11, 21}));
    EXPECT_EQ(y.times(), (std::vector<double>{0, 1, 2}));
    // The optional entries stay empty: no start, no update, no propagation.
    const SimhostSFunction* fn = sim.block("m/b").callbacks();
    ASSERT_NE(fn, nullptr);
    EXPECT_STREQ(fn->name, module);
    EXPECT_EQ(fn->start, nullptr);
    EXPECT_EQ(fn->update, nullptr);
    EXPECT_EQ(fn->setInputPortDataType, nullptr);
    EXPECT_EQ(fn->portAccessFault, nullptr);
    // Unset complexity took the host's default.
    EXPECT_EQ(sim.block("m/b").output(0).complexity, 0);
  }
}

// Each logging variant defines one optional switch: its callback, and no
// other optional one, appears in the log of a model that gives every
// callback a reason to run (a chain with a dynamic middle block, a step, a
// dialog-parameter change).
struct SwitchCase {
  const char* module;
  std::vector<std::string> expected; // optional callbacks logged by block m/b
};

TEST(Modules, OptionalCallbacksExactlyWhenTheirSwitchIsDefined) {
  const std::vector<std::string> optional = {
      "mdlCheckParameters", "mdlSetInputPortDimensionInfo", "mdlSetOutputPortDimensionInfo",
      "mdlSetDefaultPortDimensionInfo", "mdlSetInputPortDataType", "mdlSetOutputPortDataType",
      "mdlSetDefaultPortDataTypes", "mdlSetInputPortComplexSignal", "mdlSetOutputPortComplexSignal",
      "mdlSetDefaultPortComplexSignals", "mdlStart", "mdlUpdate", "mdlPortAccessFault"};
  const std::vector<SwitchCase> cases = {
      {"sh_log_none", {}},
      {"sh_log_check_parameters", {"mdlCheckParameters"}},
      {"sh_log_set_input_port_dimension_info", {"mdlSetInputPortDimensionInfo"}},
      {"sh_log_set_output_port_dimension_info", {"mdlSetOutputPortDimensionInfo"}},
      {"sh_log_set_default_port_dimension_info", {"mdlSetDefaultPortDimensionInfo"}},
      {"sh_log_set_input_port_data_type", {"mdlSetInputPortDataType"}},
      {"sh_log_set_output_port_data_type", {"mdlSetOutputPortDataType"}},
      {"sh_log_set_default_port_data_types", {"mdlSetDefaultPortDataTypes"}},
      {"sh_log_set_input_port_complex_signal", {"mdlSetInputPortComplexSignal"}},
      {"sh_log_set_output_port_complex_signal", {"mdlSetOutputPortComplexSignal"}},
      {"sh_log_set_default_port_complex_signals", {"mdlSetDefaultPortComplexSignals"}},
      {"sh_log_start", {"mdlStart"}},
      {"sh_log_update", {"mdlUpdate"}},
      {"sh_log_port_access_fault", {"mdlPortAccessFault"}},
      {"sh_log", optional},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module);
    // Output 1 feeds a consumer with known inputs, first in model order
    // (backward proposals), input 0 is driven (forward proposals), input 1
    // is unconnected (defaults), and flag readrange makes a port-access
    // fault at the second output call.
    Model m("m");
    auto& g = m.addSFunction("m/g", "sh_log_none", {"1", "0", "1", "-1", "'fixedinput'"});
    auto& x = m.addSource("m/x", simhost::doubleType(), {1.0});
    auto& b = m.addSFunction("m/b", c.module, {"2", "2", "1", "-1", "'readrange'"});
    m.connect(x.out(0), b.in(0));
    m.connect(b.out(1), g.in(0));
    Simulation sim(m);
    ASSERT_TRUE(sim.compile()) << sim.errorText();
    ASSERT_TRUE(sim.setDialogParameter("m/b", 0, "2"));
    ASSERT_TRUE(sim.start()) << sim.errorText();
    ASSERT_TRUE(sim.step()) << sim.errorText();
    EXPECT_FALSE(sim.step());
    EXPECT_NE(sim.errorText().find("input port 99"), std::string::npos) << sim.errorText();
    sim.terminate();
    std::vector<std::string> seen;
    for (const auto& line : calls(sim)) {
      if (line.rfind("m/b ", 0) != 0) continue;
      std::string callback = line.substr(4);
      if (std::find(optional.begin(), optional.end(), callback) != optional.end() &&
          std::find(seen.begin(), seen.end(), callback) == seen.end())
        seen.push_back(callback);
    }
    std::vector<std::string> expected = c.expected;
    std::sort(seen.begin(), seen.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
  }
}

TEST(Modules, MissingModuleNamesTheModuleAndTheFoldersSearched) {
  Model m("m");
  m.addSFunction("m/b", "sh_nowhere");
  Simulation sim(m);
  sim.host().addMexPath("/nonexistent/folder");
  EXPECT_FALSE(sim.compile());
  EXPECT_EQ(sim.errorBlock(), "m/b");
  const std::string& e = sim.errorText();
  EXPECT_NE(e.find("'sh_nowhere' (sh_nowhere.mex) not found in: "), std::string::npos) << e;
  for (const auto& folder : sim.host().mexPath()) EXPECT_NE(e.find(folder), std::string::npos) << folder;
  EXPECT_NE(e.find("/nonexistent/folder"), std::string::npos) << e;
}

TEST(Modules, MexFunctionGivenAsSFunctionNamesTheFile) {
  Model m("m");
  m.addSFunction("m/b", "sh_not_sfunction");
  Simulation sim(m);
  EXPECT_FALSE(sim.compile());
  EXPECT_NE(sim.errorText().find("sh_not_sfunction.mex' is a MEX function, not an S-function module"),
            std::string::npos)
      << sim.errorText();
  EXPECT_EQ(sim.errorBlock(), "m/b");
}

TEST(Modules, LoadedOnceAndStaticDataShared) {
  // Two blocks of one module count their starts in the module's static
  // data; a second simulation finds the same module (and count) again.
  Model m("m");
  m.addSFunction("m/a", "sh_log", {"0", "0", "1", "-1", "'instance'"});
  m.addSFunction("m/b", "sh_log", {"0", "0", "1", "-1", "'instance'"});
  Simulation first(m);
  ASSERT_TRUE(first.run(1)) << first.errorText();
  auto starts = simhost_test::linesWith(first, "m/");
  std::vector<int> counts;
  for (const auto& line : starts)
    if (line.find("mdlStart instance") != std::string::npos) counts.push_back(std::stoi(line.substr(line.rfind(' '))));
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[1], counts[0] + 1);
  Simulation second(m);
  ASSERT_TRUE(second.run(1)) << second.errorText();
  EXPECT_NE(second.host().console().find("m/a mdlStart instance " + std::to_string(counts[1] + 1)), std::string::npos)
      << second.host().console();
  EXPECT_EQ(first.block("m/a").callbacks(), second.block("m/b").callbacks());
}

} // namespace
