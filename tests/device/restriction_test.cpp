#include <cstdio>
#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "device/device_private.h"
#include "device/device_restriction.h"
#include "device/memory.h"
#include "device/memory_type.h"
#include "device_test_access.h"
#include "recording_handler.h"

using device_test::ScopedRecordingHandler;
using testing::HasSubstr;

namespace {

class RestrictionDeathTest : public testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(RestrictionDeathTest, DefaultReportWithExpressionAndNoMessage) {
  // Two blanks follow the full stop: the empty message sits between them.
  EXPECT_EXIT(device::raiseDeviceRestriction("a < b", "src/device/memory.cpp", 42u,
                                             "unsigned int f(int)", nullptr),
              testing::ExitedWithCode(1),
              testing::Eq("Device restriction: 'a < b'.  in unsigned int f(int) at "
                          "src/device/memory.cpp:42."));
}

TEST_F(RestrictionDeathTest, DefaultReportWithMessageAndNoExpression) {
  EXPECT_EXIT(device::raiseDeviceRestriction(nullptr, "src/device/device.cpp", 7u, "void g()",
                                             "Code should be unreachable"),
              testing::ExitedWithCode(1),
              testing::Eq("Device restriction: ''. Code should be unreachable in void g() at "
                          "src/device/device.cpp:7."));
}

void reportAtExit() {
  std::fputs("[exit handlers ran]", stderr);
}

TEST_F(RestrictionDeathTest, DefaultReportEndsThroughExitSoExitHandlersRun) {
  EXPECT_EXIT(
      {
        std::atexit(reportAtExit);
        device::raiseDeviceRestriction("x", "f", 1u, "h", nullptr);
      },
      testing::ExitedWithCode(1), testing::Eq("Device restriction: 'x'.  in h at f:1.[exit handlers ran]"));
}

TEST_F(RestrictionDeathTest, LibrarySiteReportsItsSourcePathAndSignature) {
  EXPECT_EXIT(device::GetMemorySize(""), testing::ExitedWithCode(1),
              testing::ContainsRegex("^Device restriction: '!input\\.empty\\(\\)'\\.  in .*"
                                     "device::GetMemorySize\\(.*\\) at "
                                     "src/device/device_private\\.cpp:[0-9]+\\.$"));
}

TEST(RestrictionHandler, ReplacedHandlerReceivesArgumentsUnchangedAndCallerContinues) {
  ScopedRecordingHandler handler;
  device::raiseDeviceRestriction("cond", "file.cpp", 99u, "void fn()", "text");
  ASSERT_EQ(handler.reports.size(), 1u);
  const auto& r = handler.reports[0];
  EXPECT_TRUE(r.hasExpression);
  EXPECT_EQ(r.expression, "cond");
  EXPECT_EQ(r.file, "file.cpp");
  EXPECT_EQ(r.line, 99u);
  EXPECT_EQ(r.function, "void fn()");
  EXPECT_TRUE(r.hasMessage);
  EXPECT_EQ(r.message, "text");

  device::raiseDeviceRestriction(nullptr, "f", 1u, "g", nullptr);
  ASSERT_EQ(handler.reports.size(), 2u);
  EXPECT_FALSE(handler.reports[1].hasExpression);
  EXPECT_FALSE(handler.reports[1].hasMessage);
}

TEST(RestrictionHandler, LibrarySiteUnderReplacedHandlerGoesOnWithFirstValue) {
  ScopedRecordingHandler handler;
  device::MemoryType type("BR20", 20480);
  device::Memory memory = device::DeviceTestAccess::makeMemory(
      &type, 1, 1, {8, 16, 8, 16}, {8, 16, 8, 16}, {2, 1}, {device::OLD_DATA, device::DONT_CARE});

  EXPECT_EQ(memory.GetMode(), device::OLD_DATA);
  EXPECT_EQ(memory.GetLatency(), 2u);
  ASSERT_EQ(handler.reports.size(), 2u);
  EXPECT_EQ(handler.reports[0].expression, "modes.size() == 1");
  EXPECT_EQ(handler.reports[0].file, "src/device/memory.cpp");
  EXPECT_THAT(handler.reports[0].function, HasSubstr("device::Memory::GetMode"));
  EXPECT_FALSE(handler.reports[0].hasMessage);
  EXPECT_EQ(handler.reports[1].expression, "latencies.size() == 1");
  EXPECT_GT(handler.reports[1].line, 0u);
}

TEST(RestrictionHandler, BaseClassObjectRestoresTheDefaultReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  {
    ScopedRecordingHandler handler;
    device::GetMemorySize("");
    EXPECT_EQ(handler.reports.size(), 1u);
  }
  // The scoped handler installed a base-class object on leaving: the default
  // report is back.
  EXPECT_EXIT(device::GetMemorySize(""), testing::ExitedWithCode(1),
              HasSubstr("Device restriction: '!input.empty()'"));
}

} // namespace
