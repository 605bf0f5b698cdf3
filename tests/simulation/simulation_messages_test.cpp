/*
 * Checks how simulation messages and failed restrictions reach the user, and how a test can
 * intercept both. Messages go through a replaceable global interface that reportMessage picks a
 * method of by kind, while failed checks go through a global handler behind SIM_CHECK and
 * SIM_UNREACHABLE. Both globals are shared by the tests of the process, so a test that replaces
 * one must put the old one back. Paths that end the process run as death tests in a child process.
 */
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "recording_handler.h"
#include "simulation/simulation_messages.h"

namespace simulation {
namespace {

using Params = std::map<std::string, std::string>;

class SimulationMessagesDeathTest : public ::testing::Test {
protected:
  // The threadsafe style starts the test program afresh for the child instead of going on in a
  // plain fork, so locks held by other threads cannot block it.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(SimulationMessagesDeathTest, ConsoleErrorPrintsIdAndParametersThenExitsWithOne) {
  ConsoleMessageInterface console;
  // The parameters are given as time, path but printed as path, time, because std::map iterates in
  // key order.
  EXPECT_EXIT(console.error("X", Params{{"time", "7"}, {"path", "a/b"}}),
              ::testing::ExitedWithCode(1), "^X\\{path=a/b;time=7;\\}\n$");
}

TEST(SimulationMessages, ConsoleWarningAndInfoPrintTheSameLineAndReturn) {
  ConsoleMessageInterface console;
  ::testing::internal::CaptureStderr();
  console.warning("W_ID", Params{});
  console.info("I_ID", Params{{"k", "v"}});
  const std::string text = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(text, "W_ID{}\nI_ID{k=v;}\n");
}

TEST(SimulationMessages, DefaultInterfaceIsTheConsoleAndCanBeReplaced) {
  util::MessageInterface* initial = getMessageInterface();
  // This holds only while no earlier test has left another interface installed.
  ASSERT_NE(dynamic_cast<ConsoleMessageInterface*>(initial), nullptr);

  struct Recorder final : util::MessageInterface {
    using util::MessageInterface::error;
    using util::MessageInterface::info;
    using util::MessageInterface::warning;
    void error(const std::string& id, const Parameters&) override { calls += "E:" + id + ";"; }
    void warning(const std::string& id, const Parameters& p) override {
      // Keeps the first parameter's value too, so that the test sees the map arrive; the empty
      // case must not touch begin().
      calls += "W:" + id + (p.empty() ? "" : "=" + p.begin()->second) + ";";
    }
    void info(const std::string& id, const Parameters&) override { calls += "I:" + id + ";"; }
    std::string calls;
  } recorder;

  simulation::setMessageInterface(&recorder);
  reportMessage(MK_WARNING, "FIFO_OVERFLOW", Params{{"depth", "4"}});
  reportMessage(MK_INFO, "NOTE", Params{});
  reportMessage(7, "IGNORED", Params{}); // unknown kinds do nothing
  // The recorder is a local object, so the global pointer has to leave it before this scope ends.
  simulation::setMessageInterface(initial);
  EXPECT_EQ(recorder.calls, "W:FIFO_OVERFLOW=4;I:NOTE;");
}

TEST_F(SimulationMessagesDeathTest, ErrorEndsTheProcessEvenWhenTheInterfaceReturns) {
  struct Silent final : util::MessageInterface {
    using util::MessageInterface::error;
    using util::MessageInterface::info;
    using util::MessageInterface::warning;
    void error(const std::string&, const Parameters&) override {}
    void warning(const std::string&, const Parameters&) override {}
    void info(const std::string&, const Parameters&) override {}
  };
  // The block runs in the child, so the pointer to the local Silent does not reach later tests.
  // Because error returns here, the exit code 1 must come from reportMessage itself.
  EXPECT_EXIT(
      {
        Silent silent;
        simulation::setMessageInterface(&silent);
        reportMessage(MK_ERROR, "BAD", Params{});
      },
      ::testing::ExitedWithCode(1), "");
}

TEST_F(SimulationMessagesDeathTest, DefaultHandlerPrintsReportWithoutLineEndAndExitsWithOne) {
  EXPECT_EXIT(simulationAssertHandler(nullptr, "src/simulation/execution_ops", 101, "void f(int)",
                                      "Unhandled test in FLB block"),
              ::testing::ExitedWithCode(1),
              "^Simulation restriction: ''\\. Unhandled test in FLB block in void f\\(int\\) at "
              "src/simulation/execution_ops:101\\.$");
  // A null message leaves an empty text between its two separating spaces, hence the double space.
  EXPECT_EXIT(simulationAssertHandler("x > 0", "file", 7, "g", nullptr), ::testing::ExitedWithCode(1),
              "^Simulation restriction: 'x > 0'\\.  in g at file:7\\.$");
}

TEST(SimulationMessages, ReportTextFormatsEveryField) {
  EXPECT_EQ(formatRestrictionReport(nullptr, "src/a", 101, "fn", "Unhandled test in FLB block"),
            "Simulation restriction: ''. Unhandled test in FLB block in fn at src/a:101.");
  EXPECT_EQ(formatRestrictionReport("a == b", "src/b", 3, "int h()", nullptr),
            "Simulation restriction: 'a == b'.  in int h() at src/b:3.");
}

int checkedHalf(int v) {
  // SIM_CHECK yields the value of its condition, so the caller can branch after a handler that
  // returns: 8 passes and gives 4, 7 fails and gives -1.
  if (!SIM_CHECK(v % 2 == 0, "src/simulation/test"))
    return -1; // the fallback after a returning handler
  return v / 2;
}

TEST(SimulationMessages, RecordingHandlerLetsTheFailingCheckReturnToItsCaller) {
  UnreachableHandler* before = UnreachableHandler::getUnreachableHandler();
  {
    testing::RecordingHandler recorder;
    EXPECT_EQ(checkedHalf(8), 4);
    EXPECT_TRUE(recorder.reports.empty());
    EXPECT_EQ(checkedHalf(7), -1);
    ASSERT_EQ(recorder.reports.size(), 1u);
    const auto& r = recorder.reports[0];
    EXPECT_EQ(r.expression, "v % 2 == 0");
    EXPECT_EQ(r.file, "src/simulation/test");
    EXPECT_FALSE(r.hadMessage);
    EXPECT_NE(r.function.find("checkedHalf"), std::string::npos);
    EXPECT_GT(r.line, 0u);

    SIM_UNREACHABLE("src/x");
    ASSERT_EQ(recorder.reports.size(), 2u);
    EXPECT_FALSE(recorder.reports[1].hadExpression);
    EXPECT_EQ(recorder.reports[1].message, "Code should be unreachable");
  }
  // The recorder's destructor has run by now and must have put the earlier handler back.
  EXPECT_EQ(UnreachableHandler::getUnreachableHandler(), before);
}

} // namespace
} // namespace simulation
