// The parameter maps' dynamic parameters, which the block's Java side (the
// Java double of Block) is asked for.

#include "import_utils/common/simulink_param_map.h"
#include "jni_support.h"
#include "osrl_test_support.h"

#include "simhost/model.h"
#include "simhost/simulation.h"

#include <gtest/gtest.h>

namespace {

using osrl_jni::JavaBlock;
using simhost::Model;
using simhost::Simulation;

class DynamicParams : public ::testing::Test {
protected:
  // Sets up the Java environment once, before the suite's first test builds a JavaBlock.
  static void SetUpTestSuite() { osrl_jni::env(); }
};

TEST_F(DynamicParams, OnlyBoolAndStringAnswerFromThem) {
  osrl_test::Hooks hooks;
  JavaBlock java("m/blk", 1, 0, 0);
  java.storeDynamicParam("flag", "true");
  java.storeDynamicParam("capital", "True");
  java.storeDynamicParam("words", "some words");
  // This one scripted answer serves the five requests below; true means that the name is known,
  // and the value is the text stored above.
  java.script("requestDynamicParam", {"return|true"});
  Model m("m");
  m.addSFunction("m/blk", "osrl_hook").dialogParameter(0, hooks.parameter());
  Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  const SimulinkParamMap map(&java.block(), sim.block("m/blk").simstruct());
  EXPECT_TRUE(map.get_bool("flag"));
  // Only the exact text "true" counts as true: "True" and "some words" give false without an
  // exception.
  EXPECT_FALSE(map.get_bool("capital"));
  EXPECT_FALSE(map.get_bool("words"));
  EXPECT_EQ(map.get_string("words"), "some words");
  EXPECT_EQ(map.get_string("flag"), "true");
  // One entry per getter call, in call order: a repeated name is asked for again, so the map keeps
  // no earlier answer.
  EXPECT_EQ(java.log(), (std::vector<std::string>{"requestDynamicParam flag", "requestDynamicParam capital",
                                                   "requestDynamicParam words", "requestDynamicParam words",
                                                   "requestDynamicParam flag"}));
  for (const auto& getter : std::vector<std::function<void()>>{[&] { map.get_double("flag"); },
                                                                [&] { map.get_int("flag"); },
                                                                [&] { map.get_vector("flag"); },
                                                                [&] { map.get_port_type("flag"); }}) {
    // An exception of another type would leave the loop and fail the test.
    try {
      getter();
      ADD_FAILURE() << "no exception";
    } catch (const undefined_param_exception& e) {
      EXPECT_STREQ(e.what(), "Internal error: parameter 'flag' does not exist");
    }
  }
  // The five requests checked above are gone by now, so reading log() also empties it.
  EXPECT_TRUE(java.log().empty()) << "the numeric getters do not ask the Java side";

  // A name the Java side does not know.
  java.script("requestDynamicParam", {"return|false"});
  EXPECT_THROW(map.get_bool("flag"), undefined_param_exception);
  EXPECT_THROW(map.get_string("flag"), undefined_param_exception);
}

} // namespace
