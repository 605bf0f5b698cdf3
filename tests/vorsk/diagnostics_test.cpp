#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kit_test_support.h"
#include "vorsk/log.h"
#include "vorsk/vorskassert.h"

namespace {

using namespace vorsk;
using vorsk_test::KitTest;

TEST(KitAssertDeathTest, ReportWithNullExpressionAndMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(vorskAssertHandler(nullptr, "src/vorsk/pass.cpp", 77, "void vorsk::Pass::run()", nullptr),
              ::testing::ExitedWithCode(1),
              "^VORSK restriction: ''\\.  in void vorsk::Pass::run\\(\\) at src/vorsk/pass\\.cpp:77\\.$");
}

TEST(KitAssertDeathTest, ReportWithExpressionAndMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(vorskAssertHandler("mImpl", "src/vorsk/x.cpp", 3, "int f(int)",
                                 "The register type should be set to either INPUT or OUTPUT"),
              ::testing::ExitedWithCode(1),
              "^VORSK restriction: 'mImpl'\\. The register type should be set to either INPUT or OUTPUT "
              "in int f\\(int\\) at src/vorsk/x\\.cpp:3\\.$");
}

TEST(KitAssertDeathTest, FailedKitCheckNamesItsSourceUnderSrcVorsk) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A static_ref_cast to the wrong kind is an internal restriction.
  EXPECT_EXIT(
      {
        ContextMgr scope;
        ValueRefBase<Value> s = StringValue::get("abc", scope.context());
        static_ref_cast<ValueRefBase<NumberValue>>(s);
      },
      ::testing::ExitedWithCode(1),
      "^VORSK restriction: 'dynamic_cast<typename T::element_type\\*>\\(p\\.get_ptr\\(\\)\\)'\\.  in .*static_ref_cast.* "
      "at src/vorsk/refbase\\.h:[0-9]+\\.$");
}

TEST(KitAssert, SourcePathKeepsThePartFromSrcVorsk) {
  EXPECT_STREQ(internal::sourcePath("/home/build/tree/src/vorsk/value.cpp"), "src/vorsk/value.cpp");
  EXPECT_STREQ(internal::sourcePath("src/vorsk/a.h"), "src/vorsk/a.h");
  EXPECT_STREQ(internal::sourcePath("/other/place/file.cpp"), "/other/place/file.cpp");
}

// Turns a failed check into an exception, so the test can look at what the
// check reported.
struct ThrowingHandler : UnreachableHandler {
  struct Failure : std::runtime_error {
    Failure(std::string e, std::string f, unsigned l) : std::runtime_error(e), expression(e), file(f), line(l) {}
    std::string expression, file;
    unsigned line;
  };
  void operator()(const char* expression, const char* file, unsigned int line, const char*, const char*) override {
    throw Failure(expression ? expression : "", file ? file : "", line);
  }
};

TEST(KitAssert, ReplacementHandlerReceivesTheFailedCheck) {
  static ThrowingHandler throwing;
  static UnreachableHandler standard;  // behaves as the default one
  UnreachableHandler::setUnreachableHandler(&throwing);
  std::string expression, file;
  {
    ContextMgr scope;
    ValueRefBase<Value> n = NumberValue::get(1, scope.context());
    try {
      static_ref_cast<ValueRefBase<StringValue>>(n);
    } catch (const ThrowingHandler::Failure& failure) {
      expression = failure.expression;
      file = failure.file;
    }
  }
  UnreachableHandler::setUnreachableHandler(&standard);
  EXPECT_EQ(expression, "dynamic_cast<typename T::element_type*>(p.get_ptr())");
  EXPECT_EQ(file, "src/vorsk/refbase.h");
}

TEST(LogParams, MergeKeepsTheLeftValueAndPrintsInKeyOrder) {
  log::LogParams merged = log::LogParams("b", "2") % log::LogParams("a", "1") % log::LogParams("b", "3");
  EXPECT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged.get("b"), "2");
  EXPECT_EQ(log::formatMessage(2, "BAD_PARAMETER_VALUE", merged), "VORSK Error: BAD_PARAMETER_VALUE: a='1', b='2'.");
  log::LogParams sameKey = log::LogParams("a", "1") % log::LogParams("a", "2");
  EXPECT_EQ(sameKey.get("a"), "1");
}

TEST_F(KitTest, LogParamsFormatValuesAsTextStreamsAndKitValuesAsTheirTextForm) {
  ValueRefBase<Value> tuple = parse("(a \"b c\" 3)");
  ValueRefBase<Value> empty;
  log::LogParams p = log::LogParams("int", 12) % log::LogParams("double", 0.1) % log::LogParams("text", "x y") %
                     log::LogParams("value", tuple) % log::LogParams("empty", empty) %
                     log::LogParams("string", std::string("s"));
  EXPECT_EQ(p.get("int"), "12");
  EXPECT_EQ(p.get("double"), "0.1");
  EXPECT_EQ(p.get("text"), "x y");
  EXPECT_EQ(p.get("value"), "(a \"b c\" 3)");
  EXPECT_EQ(p.get("empty"), "*INVALID*");
  EXPECT_EQ(p.get("string"), "s");
}

TEST(KitLog, WithoutContextPrintsOneLinePerLevelOnStandardError) {
  ASSERT_EQ(internal::ContextImpl::getThreadContext(), nullptr);
  ::testing::internal::CaptureStderr();
  log::error("BAD_PARAMETER_VALUE", log::LogParams("value", "12x") % log::LogParams("type", "Integer"));
  log::warn("W_ID", log::LogParams());
  log::info("I_ID", log::LogParams("k", "v"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "VORSK Error: BAD_PARAMETER_VALUE: type='Integer', value='12x'.\n"
            "VORSK Warning: W_ID: .\n"
            "VORSK Info: I_ID: k='v'.\n");
}

struct RecordingListener : ContextListener {
  struct Entry {
    int level;
    std::string id;
    log::LogParams params;
  };
  std::vector<Entry> entries;
  void logMessage(int level, const std::string& id, const log::LogParams& params) override {
    entries.push_back({level, id, params});
  }
};

TEST_F(KitTest, ListenerOfTheCurrentContextTakesDiagnosticsAndNothingIsPrinted) {
  RecordingListener listener;
  ctx->setListener(&listener);
  ::testing::internal::CaptureStderr();
  log::info("I", log::LogParams("a", "1"));
  log::warn("W", log::LogParams("b", "2") % log::LogParams("c", "3"));
  log::error("E", log::LogParams());
  std::string printed = ::testing::internal::GetCapturedStderr();
  ctx->setListener(nullptr);
  EXPECT_EQ(printed, "");
  ASSERT_EQ(listener.entries.size(), 3u);
  EXPECT_EQ(listener.entries[0].level, 0);
  EXPECT_EQ(listener.entries[0].id, "I");
  EXPECT_EQ(listener.entries[0].params.get("a"), "1");
  EXPECT_EQ(listener.entries[1].level, 1);
  EXPECT_EQ(listener.entries[1].params.size(), 2u);
  EXPECT_EQ(listener.entries[2].level, 2);
  EXPECT_TRUE(listener.entries[2].params.empty());
}

TEST_F(KitTest, AnotherThreadWithoutCurrentContextPrintsInsteadOfReachingTheListener) {
  RecordingListener listener;
  ctx->setListener(&listener);
  ::testing::internal::CaptureStderr();
  std::thread([] { log::warn("W_OTHER", log::LogParams("t", "1")); }).join();
  std::string printed = ::testing::internal::GetCapturedStderr();
  ctx->setListener(nullptr);
  EXPECT_EQ(printed, "VORSK Warning: W_OTHER: t='1'.\n");
  EXPECT_TRUE(listener.entries.empty());
}

TEST(KitLog, ContextWithoutListenerPrints) {
  ContextMgr scope;
  ::testing::internal::CaptureStderr();
  log::info("NO_LISTENER", log::LogParams());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "VORSK Info: NO_LISTENER: .\n");
}

} // namespace
