// The bus-block S-function sTrunk end to end, with the blockset's Java side
// played by the Java double of Block.

#include "import_utils/common/osrl_datatypes.h"
#include "import_utils/common/simulink_param_map.h"
#include "jni_support.h"
#include "osrl_test_support.h"

#include "simhost/model.h"
#include "simhost/simulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using osrl_jni::contains;
using osrl_jni::JavaBlock;
using simhost::Model;
using simhost::Simulation;

std::vector<std::string> portTypes(Simulation& sim, const std::string& path) {
  auto b = sim.block(path);
  std::vector<std::string> names;
  for (int i = 0; i < b.numInputs(); ++i) names.push_back("in " + b.input(i).dataTypeName);
  for (int i = 0; i < b.numOutputs(); ++i) names.push_back("out " + b.output(i).dataTypeName);
  return names;
}

class Trunk : public ::testing::Test {
protected:
  static void SetUpTestSuite() { osrl_jni::env(); }
};

TEST_F(Trunk, PortsOfTheBusTypeOfADialogParameter) {
  JavaBlock bus("m/bus", 1, 2, 1);
  bus.script("loadSFunctionParameters", {"params|busType"});
  Model m("m");
  m.addSFunction("m/bus", "sTrunk", {"'JniBus'"});
  Simulation sim(m);
  ASSERT_TRUE(sim.run(2)) << sim.errorText();
  EXPECT_EQ(portTypes(sim, "m/bus"), (std::vector<std::string>{"in JniBus", "in JniBus", "out JniBus"}));
  auto b = sim.block("m/bus");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(b.input(i).width, 1);
    EXPECT_FALSE(b.input(i).directFeedthrough);
    EXPECT_TRUE(b.input(i).requiredContiguous);
  }
  EXPECT_EQ(b.numPWork(), 4);
  // Sample time 0.0 (continuous); the offset is the host's own.
  EXPECT_EQ(b.sampleTime(), 0.0);
  EXPECT_EQ(ssGetOffsetTime(b.simstruct(), 0), 0.0);
  // The static description, the parameter names, then the preparation.
  const std::vector<std::string> log = bus.log();
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 3),
            (std::vector<std::string>{"loadStaticPortInformation", "loadSFunctionParameters",
                                      "loadCompletePortInformation"}));
  // The type's zero value is the module's own, not this program's.
  SimStruct* S = b.simstruct();
  const void* zero = nullptr;
  std::memcpy(&zero, ssGetDataTypeZero(S, ssGetDataTypeId(S, "JniBus")), sizeof zero);
  EXPECT_NE(zero, nullptr);
  EXPECT_NE(zero, &osrl_datatypes::realZero());
}

TEST_F(Trunk, TheBusTypeFromADynamicParameterOrNowhere) {
  {
    JavaBlock bus("m/bus", 0, 1, 1);
    bus.script("requestDynamicParam", {"dynamic|busType|JniDynBus", "return|true"});
    Model m("m");
    m.addSFunction("m/bus", "sTrunk");
    Simulation sim(m);
    ASSERT_TRUE(sim.compile()) << sim.errorText();
    EXPECT_EQ(portTypes(sim, "m/bus"), (std::vector<std::string>{"in JniDynBus", "out JniDynBus"}));
    EXPECT_TRUE(contains(bus.log(), "requestDynamicParam busType"));
  }
  JavaBlock bus("m/bus", 0, 1, 1);
  bus.script("requestDynamicParam", {"return|false"});
  Model m("m");
  m.addSFunction("m/bus", "sTrunk");
  Simulation sim(m);
  EXPECT_FALSE(sim.compile());
  EXPECT_EQ(sim.errorText(), "Internal error: parameter 'busType' does not exist");
  EXPECT_EQ(sim.errorBlock(), "m/bus");
}

TEST_F(Trunk, NamesTheHostRefusesGiveTheGenericType) {
  struct Row {
    const char* what;
    std::string parameter;
    bool refuse;
  };
  for (const Row& row : {Row{"a number, offered as \"1\"", "5", false}, Row{"a refused name", "'JniRefused'", true}}) {
    SCOPED_TRACE(row.what);
    JavaBlock bus("m/bus", 1, 1, 2);
    bus.script("loadSFunctionParameters", {"params|busType"});
    Model m("m");
    if (row.refuse) m.refuseDataTypeName("JniRefused");
    m.addSFunction("m/bus", "sTrunk", {row.parameter});
    Simulation sim(m);
    ASSERT_TRUE(sim.compile()) << sim.errorText();
    EXPECT_EQ(portTypes(sim, "m/bus"), (std::vector<std::string>{"in OSRL_Type", "out OSRL_Type", "out OSRL_Type"}));
    const std::string text = SimulinkParamMap(&bus.block(), sim.block("m/bus").simstruct()).get_string("busType");
    EXPECT_EQ(text, row.refuse ? "JniRefused" : "1");
  }
}

TEST_F(Trunk, TwoBlocksOfOneBusTypeAndEmptyDirections) {
  JavaBlock a("m/a", 1, 0, 2), b("m/b", 1, 2, 0);
  for (JavaBlock* j : {&a, &b}) j->script("loadSFunctionParameters", {"params|busType"});
  Model m("m");
  auto& ba = m.addSFunction("m/a", "sTrunk", {"'JniTwice'"});
  auto& bb = m.addSFunction("m/b", "sTrunk", {"'JniTwice'"});
  m.connect(ba.out(0), bb.in(0));
  m.connect(ba.out(1), bb.in(1));
  Simulation sim(m);
  ASSERT_TRUE(sim.run(1)) << sim.errorText();
  EXPECT_EQ(portTypes(sim, "m/a"), (std::vector<std::string>{"out JniTwice", "out JniTwice"}));
  EXPECT_EQ(portTypes(sim, "m/b"), (std::vector<std::string>{"in JniTwice", "in JniTwice"}));
  EXPECT_EQ(sim.block("m/a").output(0).dataType, sim.block("m/b").input(0).dataType);
}

TEST_F(Trunk, FailuresReachTheHostWithTheirTexts) {
  struct Row {
    const char* what;
    int declared, given;
    std::function<void(JavaBlock&)> before;
    std::string error;
    bool staticDescriptionAsked;
  };
  const std::vector<Row> rows = {
      {"a parameter count mismatch", 1, 2, {},
       "block 'm/bus': the S-function 'sTrunk' expects 1 parameter, but 2 were given", false},
      {"an error text in mdlInitializeSizes", 1, 1, [](JavaBlock& j) { j.setError("Bus not ready"); },
       "Bus not ready", false},
      {"an error text in mdlInitializeSampleTimes", 1, 1,
       [](JavaBlock& j) { j.script("loadCompletePortInformation", {"error|m/bus|Bus ports unknown"}); },
       "Bus ports unknown", true},
      {"a Java exception", 1, 1,
       [](JavaBlock& j) { j.script("loadCompletePortInformation", {"throw|bus broken"}); },
       "Exception thrown by JniStubs : java.lang.IllegalStateException: bus broken", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    JavaBlock bus("m/bus", row.declared, 1, 1);
    bus.script("loadSFunctionParameters", {"params|busType"});
    if (row.before) row.before(bus);
    Model m("m");
    std::vector<std::string> parameters(static_cast<std::size_t>(row.given), "'JniFailing'");
    m.addSFunction("m/bus", "sTrunk", parameters);
    Simulation sim(m);
    EXPECT_FALSE(sim.compile());
    EXPECT_EQ(sim.errorText(), row.error);
    EXPECT_EQ(contains(bus.log(), "loadStaticPortInformation"), row.staticDescriptionAsked);
  }
}

} // namespace
