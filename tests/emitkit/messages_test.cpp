// Message routing for generation: keyed messages of util, the device library
// and the simulation library reach the generation layer's message functions
// once generation is set up; kit restrictions end the process through the
// layer's handler.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "device/device.h"
#include "emitkit/vorsk_generation.h"
#include "mqx_common/message_catalogue.h"
#include "mqx_common/messages.h"
#include "simulation/simulation_messages.h"
#include "util/feature_map.h"
#include "util/message_interface.h"
#include "vorsk/context.h"
#include "vorsk/design.h"
#include "vorsk/passes/modeltreepass.h"

namespace messages_test {

// Errors raised in the libraries come back out of the library call as an OSRLAException, which
// errorOf folds into one string, while warnings and information reach the installed handler as
// recorded lines. The fixture sets generation up before it installs its recorder, and puts the
// previous handler back afterwards, because handler and features are shared by the whole process.
// The death tests use no fixture: they do their own set-up inside the dying statement and are
// judged by exit status and standard error.
const char* const kFeature = "emitkitTestFeature";

// Records what reaches the layer's message handler: "<severity> <id>: <text>".
class RecordingHandler : public OSRLAMessageHandler {
public:
  void handleMessage(Severity severity, const std::string& id, const std::string& text) override {
    lines.push_back(std::to_string(severity) + " " + id + ": " + text);
  }
  std::vector<std::string> lines;
};

class RoutingTest : public ::testing::Test {
protected:
  void SetUp() override {
    vorsk::setupStaticsForGeneration();
    // The call returns the handler it replaces, which TearDown needs to put back.
    mPrevious = OSRLAMessageHandler::setMessageHandler(&recorder);
  }
  void TearDown() override {
    // The recorder is a member of the fixture and dies with it, so the process must not keep a
    // pointer to it past this point.
    OSRLAMessageHandler::setMessageHandler(mPrevious);
    // Each test stores the feature with the kind of value it needs; removing it keeps that value
    // from reaching the next test.
    util::RemoveFeature(kFeature);
  }

  // The keyed error the call raises, as "<id>|<text>", or "none".
  template <class F> static std::string errorOf(F call) {
    // Only the layer's own exception type is caught. Any other type leaves this function and fails
    // the test, and a call that returns normally gives "none", which matches no expected text.
    try {
      call();
    } catch (const OSRLAException& e) {
      return e.getId() + "|" + e.getMessage();
    }
    return "none";
  }

  RecordingHandler recorder;

private:
  OSRLAMessageHandler* mPrevious = nullptr;
};

TEST_F(RoutingTest, KeyedErrorsOfTheBaseLibrariesBecomeTheLayersErrors) {
  // util: a feature without a Boolean value.
  util::SetFeatureString(kFeature, "text");
  EXPECT_EQ(errorOf([] { util::GetFeatureBoolean(kFeature); }),
            "FEATURE_DOES_NOT_HAVE_A_BOOLEAN_VALUE|FEATURE_DOES_NOT_HAVE_A_BOOLEAN_VALUE: feature=emitkitTestFeature");
  // The device library: an unknown family.
  EXPECT_EQ(errorOf([] { device::deviceFactory.GetDevice("No Such Family", "", "", "", true); }),
            "CANNOT_FIND_DEVICE|" + mqx::formatMessage("CANNOT_FIND_DEVICE", {{"devicename", "No Such Family"}}));
  // The simulation library.
  EXPECT_EQ(errorOf([] {
              // The parameters are passed as step, cycle but expected as cycle, step: the text
              // lists them by name, joined by "; ".
              simulation::reportMessage(simulation::MK_ERROR, "EMITKIT_TEST_STEP", {{"step", "3"}, {"cycle", "7"}});
            }),
            "EMITKIT_TEST_STEP|EMITKIT_TEST_STEP: cycle=7; step=3");
  // An id of the catalogue gives the catalogue's text.
  const std::map<std::string, std::string> ready{{"readyBlockHumanId", "top/ready"}};
  // Without a template the text would be the id and its parameters, as in the cases above, so the
  // presence of the template is established first.
  ASSERT_NE(mqx::findMessageTemplate("READYBLOCK_INCORRECT_USE"), nullptr);
  EXPECT_EQ(errorOf([&] { util::currentMessageInterface().error("READYBLOCK_INCORRECT_USE", ready); }),
            "READYBLOCK_INCORRECT_USE|The ready block 'top/ready' is used wrongly: its output must feed exactly one "
            "input, of a channel-output block.");
}

TEST_F(RoutingTest, WarningsAndInformationReachTheHandlerAndTheLibrariesCarryOn) {
  util::SetFeatureBoolean(kFeature, true);
  // Reading a Boolean feature as a list is only a warning: the call returns an empty list instead
  // of throwing.
  EXPECT_TRUE(util::GetFeatureList(kFeature).empty());
  ASSERT_EQ(recorder.lines.size(), 1u);
  EXPECT_EQ(recorder.lines[0], "1 FEATURE_DOES_NOT_HAVE_LIST_VALUE: FEATURE_DOES_NOT_HAVE_LIST_VALUE: feature=emitkitTestFeature");

  recorder.lines.clear();
  device::Device* device = device::deviceFactory.GetDevice("Helvane IV", "", "fast", "", true);
  ASSERT_NE(device, nullptr);
  ASSERT_FALSE(recorder.lines.empty());
  // rfind with position 0 can match only at the start, so this is a prefix test: severity 0 is
  // information, 1 a warning.
  for (const std::string& line : recorder.lines) EXPECT_EQ(line.rfind("0 ", 0), 0u) << line;
  EXPECT_EQ(recorder.lines[0].rfind("0 Opening: Opening: FILENAME=", 0), 0u) << recorder.lines[0];

  recorder.lines.clear();
  simulation::reportMessage(simulation::MK_WARNING, "EMITKIT_TEST_WARNING", {{"a", "1"}});
  EXPECT_EQ(recorder.lines, std::vector<std::string>{"1 EMITKIT_TEST_WARNING: EMITKIT_TEST_WARNING: a=1"});
}

// SetUp has already run the set-up once, so the call in the body is a repeat.
TEST_F(RoutingTest, ASecondSetUpChangesNothing) {
  vorsk::setupStaticsForGeneration();
  util::MessageInterface* instance = &vorsk::OSRLAMessageInterface::instance();
  EXPECT_EQ(&util::currentMessageInterface(), instance);
  EXPECT_EQ(simulation::getMessageInterface(), instance);
  util::SetFeatureString(kFeature, "text");
  // The id has 37 characters, and 18 in the check below, so the message text after the "|" is left
  // out of the comparison.
  EXPECT_EQ(errorOf([] { util::GetFeatureBoolean(kFeature); }).substr(0, 37), "FEATURE_DOES_NOT_HAVE_A_BOOLEAN_VALUE");
  EXPECT_EQ(errorOf([] { device::deviceFactory.GetDevice("No Such Family", "", "", "", true); }).substr(0, 18),
            "CANNOT_FIND_DEVICE");
}

TEST(RoutingDeathTest, AKitRestrictionEndsTheProcessWithStatus100) {
  // This style runs the test binary anew for the child instead of continuing from a fork, so the
  // set-up must be part of the statement.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        vorsk::setupStaticsForGeneration();
        vorsk::ContextMgr scope;
        vorsk::Design design(scope.context());
        vorsk::Model* model = vorsk::Model::create(design, "m");
        vorsk::ModelTreePass unbound;
        unbound.getRefBlocks(*model);
      },
      ::testing::ExitedWithCode(100), "mDesignPtr");
}

// Reports through util from its destructor, which runs at process exit.
struct ReportsAtExit {
  // The interface is looked up at the time of the call, so it must still be usable while static
  // objects are being destroyed.
  ~ReportsAtExit() { util::currentMessageInterface().warning("EMITKIT_AT_EXIT"); }
};

// Writes what it receives on standard error; never destroyed.
class StderrHandler : public OSRLAMessageHandler {
public:
  void handleMessage(Severity, const std::string& id, const std::string&) override {
    std::fprintf(stderr, "received %s\n", id.c_str());
  }
};

// The reporter is a local static, constructed after the set-up and destroyed inside std::exit. The
// handler is allocated and never deleted, so it still exists when the warning arrives.
TEST(RoutingDeathTest, TheInterfaceOutlivesTheLibrariesThatReportAtExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        vorsk::setupStaticsForGeneration();
        OSRLAMessageHandler::setMessageHandler(new StderrHandler());
        static ReportsAtExit reporter;
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "received EMITKIT_AT_EXIT");
}

} // namespace messages_test
