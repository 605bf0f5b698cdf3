// Keyed messages: catalogue texts, the exception handler register, the
// message handler, the kit's diagnostics and the restriction routing.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "device/device_restriction.h"
#include "mqx_common/message_catalogue.h"
#include "mqx_common/messages.h"
#include "simulation/simulation_messages.h"
#include "vorsk/context.h"
#include "vorsk/log.h"
#include "vorsk/vorskassert.h"

namespace {

// Records what it receives.
class RecordingHandler : public OSRLAMessageHandler {
public:
  void handleMessage(Severity severity, const std::string& id, const std::string& text) override {
    received.push_back({severity, id, text});
  }
  struct Entry {
    Severity severity;
    std::string id;
    std::string text;
  };
  // Entries stay in arrival order and none is filtered out, so a test can match index i to the
  // i-th message it sent.
  std::vector<Entry> received;
};

// Installs a handler for the test's duration.
struct ScopedMessageHandler {
  // Installing the new handler returns the one it displaces, so a single call both switches and
  // saves what the destructor needs. The handler is not owned and must outlive this object, which
  // is why tests declare the recorder before the scope.
  explicit ScopedMessageHandler(OSRLAMessageHandler* handler)
      : previous(OSRLAMessageHandler::setMessageHandler(handler)) {}
  ~ScopedMessageHandler() { OSRLAMessageHandler::setMessageHandler(previous); }
  OSRLAMessageHandler* previous;
};

// Gives the text of the OSRLAException that the call raises. A call that returns yields the marker
// text instead, which matches none of the expected messages, so a missing error fails the
// comparison. Other exception types pass through to the caller.
std::string raised(const std::function<void()>& call) {
  try {
    call();
  } catch (const OSRLAException& e) {
    return e.getMessage();
  }
  return "<nothing raised>";
}

TEST(MqxMessages, ErrorsRaiseTheCatalogueText) {
  struct Row {
    std::string id;
    std::map<std::string, std::string> params;
    std::string text;
  };
  // The parameters sit in a std::map, so they are iterated by key whatever order a row lists them
  // in: b=2 before a=1 still reads "a=1; b=2".
  const std::vector<Row> rows{
      {"ALUFOLDING_CLOCK_RATE_NOT_INT_MULTIPLE",
       {{"clockRate", "200.00"}, {"sampleRate", "60.00"}},
       "The clock rate 200.00 is not an integer multiple of the folding sample rate 60.00."},
      {"ALUFOLDING_SAMPLE_RATE_INVALID", {}, "The folding sample rate is not a number."},
      // A placeholder without a parameter stays; unused parameters are ignored.
      {"ALUFOLDING_EXCEPTION", {{"other", "x"}}, "Folding failed: %exceptionMessage%"},
      // Ids the catalogue lacks: the id and the parameters in key order.
      {"NO_SUCH_MESSAGE", {{"b", "2"}, {"a", "1"}}, "NO_SUCH_MESSAGE: a=1; b=2"},
      {"NO_SUCH_MESSAGE", {}, "NO_SUCH_MESSAGE"},
  };
  for (const Row& row : rows) {
    // The raised error and the plain formatter must agree on the text, so each row is checked
    // through both.
    EXPECT_EQ(raised([&] { OSRLA_showErrorMessage(row.id, row.params); }), row.text);
    EXPECT_EQ(mqx::formatMessage(row.id, row.params), row.text);
  }
  EXPECT_EQ(raised([] { OSRLA_showErrorMessage("ALUFOLDING_CLOCK_RATE_INVALID"); }),
            "The clock rate of a folded subsystem is not a number.");
  // Without a lookup the text is final: %x% looks like a placeholder but comes through unchanged.
  EXPECT_EQ(raised([] { OSRLA_showErrorMessageNoLookup("finished text %x%"); }), "finished text %x%");
  try {
    OSRLA_showErrorMessage("ALUFOLDING_SAMPLE_RATE_INVALID");
  } catch (const OSRLAException& e) {
    EXPECT_EQ(e.getId(), "ALUFOLDING_SAMPLE_RATE_INVALID");
    EXPECT_STREQ(e.what(), e.getMessage().c_str());
  }
  // Every catalogue entry is found by its id.
  for (std::size_t i = 0; i < mqx::detail::catalogueSize; ++i) {
    const mqx::detail::CatalogueEntry& entry = mqx::detail::catalogueEntries[i];
    ASSERT_EQ(mqx::findMessageTemplate(entry.id), entry.text) << entry.id;
    // Each id must sort strictly after its predecessor in byte order, which also rules out
    // duplicates. The first entry has no predecessor to compare with.
    if (i > 0) {
      ASSERT_LT(std::strcmp(mqx::detail::catalogueEntries[i - 1].id, entry.id), 0);
    }
  }
}

// Records the last error and counts calls. The fields are set before the optional throw, so they
// are valid even when the handler leaves by its own exception.
class CountingErrorHandler : public OSRLAExceptionErrorHandler {
public:
  void handleError(const std::string& id, const std::string& text) override {
    ++calls;
    lastId = id;
    lastText = text;
    if (throwOwn) throw std::runtime_error("own: " + text);
  }
  int calls = 0;
  bool throwOwn = false;
  std::string lastId, lastText;
};

TEST(MqxMessages, ExceptionHandlersRegisterAndRestore) {
  // Kept so that the end of the test can prove the register is back where it started. The handlers
  // below are locals, so each must be unregistered before the test returns or the register would
  // keep a dangling pointer.
  OSRLAExceptionErrorHandler* original = currentExceptionHandler();
  CountingErrorHandler counting;
  OSRLAExceptionErrorHandler* previous = registerExceptionHandler(&counting);
  EXPECT_EQ(previous, original);
  EXPECT_EQ(currentExceptionHandler(), &counting);
  // A handler that returns does not make the error return.
  EXPECT_EQ(raised([] { OSRLA_showErrorMessage("NO_SUCH_MESSAGE", {{"k", "v"}}); }), "NO_SUCH_MESSAGE: k=v");
  EXPECT_EQ(counting.calls, 1);
  EXPECT_EQ(counting.lastId, "NO_SUCH_MESSAGE");
  counting.throwOwn = true;
  // An exception thrown by the handler itself reaches the caller in place of the usual
  // OSRLAException.
  EXPECT_THROW(OSRLA_showErrorMessage("ALUFOLDING_SAMPLE_RATE_INVALID"), std::runtime_error);
  // Nested registration, restored in reverse order.
  CountingErrorHandler inner;
  OSRLAExceptionErrorHandler* outer = registerExceptionHandler(&inner);
  EXPECT_EQ(outer, &counting);
  restoreExceptionHandler(outer);
  EXPECT_EQ(currentExceptionHandler(), &counting);
  restoreExceptionHandler(previous);
  EXPECT_EQ(currentExceptionHandler(), original);
  EXPECT_THROW(OSRLA_showErrorMessage("X"), OSRLAException);
}

TEST(MqxMessages, WarningsAndInformationReturn) {
  RecordingHandler recorder;
  {
    ScopedMessageHandler scope(&recorder);
    EXPECT_EQ(OSRLAMessageHandler::getMessageHandler(), &recorder);
    // Loading must leave an already installed handler in place; otherwise the messages below would
    // bypass the recorder.
    OSRLA_loadMessageHandler();
    EXPECT_EQ(OSRLAMessageHandler::getMessageHandler(), &recorder);
    OSRLA_showWarningMessage("RUN_ALL_ATBS_DEPRECATED", {{"blockname", "tb"}});
    OSRLA_showWarningMessage("CLOCK_DATA_RATE_MIX");
    OSRLA_showWarningMessageNoLookup("plain warning");
    OSRLA_showInfoMessage("NO_SUCH_INFO", {{"n", "3"}});
    OSRLA_showInfoMessage("MULTIPLE_DATA_RATES");
  }
  // Fatal on a wrong count, because the checks below index the entries directly.
  ASSERT_EQ(recorder.received.size(), 5u);
  EXPECT_EQ(recorder.received[0].severity, OSRLAMessageHandler::WARNING);
  EXPECT_EQ(recorder.received[0].text, "The test-bench block 'tb' is deprecated.");
  EXPECT_EQ(recorder.received[1].id, "CLOCK_DATA_RATE_MIX");
  EXPECT_EQ(recorder.received[2].text, "plain warning");
  EXPECT_EQ(recorder.received[3].severity, OSRLAMessageHandler::INFO);
  // Information with an unknown id falls back to the id and its parameters, just as errors do.
  EXPECT_EQ(recorder.received[3].text, "NO_SUCH_INFO: n=3");
  EXPECT_NE(OSRLAMessageHandler::getMessageHandler(), &recorder);
  EXPECT_EQ(g_debug, 0);
  EXPECT_EQ(g_debug_internal_stms, 0);
}

TEST(MqxMessages, ContextListenerForwardsTheKitsDiagnostics) {
  vorsk::ContextMgr scope;
  vorsk::Context* context = scope.context();
  RecordingHandler recorder;
  {
    // The listener attaches itself to the context on construction and detaches on destruction, so
    // the inner block bounds the time in which diagnostics are forwarded.
    OSRLAContextListener listener(*context, &recorder);
    EXPECT_EQ(context->getListener(), &listener);
    // The parameter fills %exceptionMessage% in the catalogue text, giving "Folding failed: too
    // wide".
    vorsk::log::warn("ALUFOLDING_EXCEPTION", vorsk::log::LogParams("exceptionMessage", "too wide"));
    vorsk::log::info("KIT_NOTE", vorsk::log::LogParams("n", 4));
    // Forwarded as a message of severity ERROR and not raised: an exception here would end the
    // test before its checks.
    vorsk::log::error("MULTIPLE_DATA_RATES", vorsk::log::LogParams());
  }
  EXPECT_EQ(context->getListener(), nullptr);
  ASSERT_EQ(recorder.received.size(), 3u);
  EXPECT_EQ(recorder.received[0].severity, OSRLAMessageHandler::WARNING);
  EXPECT_EQ(recorder.received[0].text, "Folding failed: too wide");
  EXPECT_EQ(recorder.received[1].severity, OSRLAMessageHandler::INFO);
  EXPECT_EQ(recorder.received[1].text, "KIT_NOTE: n=4");
  EXPECT_EQ(recorder.received[2].severity, OSRLAMessageHandler::ERROR);
}

class MqxRestrictionRouting : public ::testing::Test {
protected:
  // The threadsafe style runs each death test in a freshly started process instead of a bare fork.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Without the routing each library ends with its own report and exit code 1;
// with it, util's handler reports and exits with code 100.
TEST_F(MqxRestrictionRouting, KitSimulationAndDeviceRestrictions) {
  // The empty pattern accepts any output, so this case checks just the exit code.
  EXPECT_EXIT(vorsk::vorskAssertHandler("a == b", "src/vorsk/x.cpp", 7, "void f()", "kit check"),
              ::testing::ExitedWithCode(1), "");
  // The routing is installed inside the statement, so it takes effect in the child process alone.
  // The parent keeps the default handlers, and each case below has to install the routing again.
  EXPECT_EXIT(
      {
        replaceDefaultUnreachable();
        vorsk::vorskAssertHandler("a == b", "src/vorsk/x.cpp", 7, "void f()", "kit check");
      },
      ::testing::ExitedWithCode(100), "Internal Error: .*kit check");
  EXPECT_EXIT(
      {
        replaceDefaultUnreachable();
        simulation::simulationAssertHandler("w <= 64", "src/simulation/y", 9, "void g()", "simulation check");
      },
      ::testing::ExitedWithCode(100), "Internal Error: .*simulation check");
  EXPECT_EXIT(
      {
        replaceDefaultUnreachable();
        device::raiseDeviceRestriction("d != 0", "src/device/z.cpp", 11, "void h()", "device check");
      },
      ::testing::ExitedWithCode(100), "Internal Error: .*device check");
}

} // namespace
