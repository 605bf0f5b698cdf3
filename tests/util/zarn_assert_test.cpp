/*
 * Checks how failed assertions, errors, warnings and log lines are worded, where they go and how
 * the process ends. Report building is tested first through its parts: shortening the path,
 * reducing the signature, then choosing the form. Handlers that end the process run in death-test
 * children, where exit code and standard error are compared. The message tests swap handlers in
 * three global registers, which opening a log file also replaces and closing it restores, so their
 * fixture saves and restores that state.
 */
#include "util/zarn_assert.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using util_test::Literal;
using util_test::ReadFile;
using util_test::TempDir;

// Copies each text, so the record stays valid after the sender's buffer is gone.
struct RecordingHandler : MessageHandler {
  std::vector<std::string> texts;
  void HandleMessage(const char* text) override { texts.emplace_back(text); }
};

// Saves and restores the three registers and the logging switch around a
// test that changes them.
class MessageRegisters : public ::testing::Test {
protected:
  void SetUp() override {
    m_warnings = MessageHandlerRegister::warnings.GetCurrentHandler();
    m_errors = MessageHandlerRegister::errors.GetCurrentHandler();
    m_log = MessageHandlerRegister::log.GetCurrentHandler();
    m_logging = osrla_get_logging();
  }
  // The log file is closed first because closing puts back the handlers saved at the last open.
  // Done after the RegisterHandler calls, it would overwrite what they restored.
  void TearDown() override {
    osrla_close_log_file();
    MessageHandlerRegister::warnings.RegisterHandler(m_warnings);
    MessageHandlerRegister::errors.RegisterHandler(m_errors);
    MessageHandlerRegister::log.RegisterHandler(m_log);
    osrla_set_logging(m_logging);
  }
  // Plain pointers, not owned here. Handlers that a test registers live on its stack and have
  // ended when TearDown runs, so nothing may send a message before the saved ones are back.
  MessageHandler* m_warnings = nullptr;
  MessageHandler* m_errors = nullptr;
  MessageHandler* m_log = nullptr;
  bool m_logging = false;
};

// The same function as two compilers spell it; both must reduce to one name, so reports read alike
// on either.
const char* const kOutdentSignatureMsvc = "void __cdecl util::io::OutputWriter::Outdent(void)";
const char* const kOutdentSignatureGcc = "void util::io::OutputWriter::Outdent()";

// The result starts at the matching "p4" itself, and a path without a match is returned whole.
TEST(RestrictionReport, ShortensPathAtFirstP4FollowedBySeparator) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"c:/work/p4/src/util/output_writer", "p4/src/util/output_writer"},
      {"c:\\work\\p4\\src\\x.cpp", "p4\\src\\x.cpp"},
      {"/home/p4/src/x.cpp", "p4/src/x.cpp"},
      // "p4" followed by another character is skipped, the search goes on.
      {"/home/p45/p4x/p4/y.cpp", "p4/y.cpp"},
      {"/home/p45/src/x.cpp", "/home/p45/src/x.cpp"},
      // "p4" at the very end qualifies not.
      {"/home/src/p4", "/home/src/p4"},
      {"src/util/output_writer.cpp", "src/util/output_writer.cpp"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(util::detail::ShortenSourcePath(c.path), c.expected) << c.path;
  }
}

// The return type, the parameter list and whatever follows it are dropped. Neither the first '('
// nor the last blank marks the name reliably: "operator()" and "(anonymous namespace)" contain
// brackets of their own, "operator bool" contains a blank, and a return type such as std::map<int,
// ...> has blanks and commas inside its angle brackets. "operand_count" begins like "operator" but
// must be handled as a plain name.
TEST(RestrictionReport, ReducesSignaturesToBareNames) {
  struct Case {
    const char* signature;
    const char* expected;
  } cases[] = {
      {kOutdentSignatureMsvc, "util::io::OutputWriter::Outdent"},
      {kOutdentSignatureGcc, "util::io::OutputWriter::Outdent"},
      {"const std::string& util::io::FileWriter::GetPath() const", "util::io::FileWriter::GetPath"},
      {"std::map<int, std::basic_string<char> > ns::make(int, char)", "ns::make"},
      {"T ns::twice(T) [with T = std::pair<int, int>]", "ns::twice"},
      {"void ns::Box<T>::put(const T&) [with T = int]", "ns::Box<T>::put"},
      {"bool ns::Less::operator()(int, int) const", "ns::Less::operator()"},
      {"bool ns::operator<(const ns::A&, const ns::A&)", "ns::operator<"},
      {"ns::Flag::operator bool() const", "ns::Flag::operator bool"},
      {"void {anonymous}::helper()", "{anonymous}::helper"},
      {"void (anonymous namespace)::helper()", "(anonymous namespace)::helper"},
      {"int main()", "main"},
      {"plain(int)", "plain"},
      {"no_parameter_list", "no_parameter_list"},
      {"int ns::operand_count()", "ns::operand_count"},
      // An operator named inside the template-argument clause is not the
      // function's own name.
      {"void ns::call() [with auto F = &X::operator()]", "ns::call"},
      {"void ns::g() [with F = ns::Y<&ns::X::operator bool>]", "ns::g"},
      {"bool ns::X::operator<(int) const [with T = ns::Z<&ns::Z::operator()>]", "ns::X::operator<"},
  };
  for (const Case& c : cases) {
    char out[1000];
    util::detail::ReduceFunctionName(c.signature, out, sizeof(out));
    EXPECT_STREQ(out, c.expected) << c.signature;
  }
}

TEST(RestrictionReport, LooksAtTheFirst999CharactersOnly) {
  // Past the limit the '(' is never seen; the name is the tail up to 999.
  std::string signature = "void " + std::string(1200, 'f') + "()";
  char out[1000];
  util::detail::ReduceFunctionName(signature.c_str(), out, sizeof(out));
  EXPECT_EQ(std::string(out), std::string(994, 'f'));
  // The output buffer bounds the copy.
  char small[8];
  // Eight bytes hold seven characters and the terminator, hence "util::i".
  util::detail::ReduceFunctionName(kOutdentSignatureGcc, small, sizeof(small));
  EXPECT_STREQ(small, "util::i");
}

// An expression is quoted and a message is not; with both, the message follows the expression
// after a full stop. With neither, the expression form is used and shows '(null)', so a null
// pointer for both is accepted. The path is shortened and the signature reduced on the way, and
// the closing blank is part of the text.
TEST(RestrictionReport, ChoosesOneOfThreeForms) {
  struct Case {
    const char* expression;
    const char* message;
    const char* expected;
  } cases[] = {
      {"x > 0", nullptr,
       "Pendric Ostrel Advanced Internal Restriction: 'x > 0' in util::io::OutputWriter::Outdent at "
       "p4/src/util/output_writer:43. "},
      {"x > 0", "bad level",
       "Pendric Ostrel Advanced Internal Restriction: 'x > 0'. bad level in util::io::OutputWriter::Outdent at "
       "p4/src/util/output_writer:43. "},
      {nullptr, "bad level",
       "Pendric Ostrel Advanced Internal Restriction: bad level in util::io::OutputWriter::Outdent at "
       "p4/src/util/output_writer:43. "},
      {nullptr, nullptr,
       "Pendric Ostrel Advanced Internal Restriction: '(null)' in util::io::OutputWriter::Outdent at "
       "p4/src/util/output_writer:43. "},
  };
  for (const Case& c : cases) {
    char out[2000];
    util::detail::FormatRestrictionReport(out, sizeof(out), c.expression, "c:/work/p4/src/util/output_writer", 43,
                                          kOutdentSignatureMsvc, c.message);
    EXPECT_STREQ(out, c.expected);
  }
}

TEST(RestrictionReport, IsCutTo1999Characters) {
  std::string message(5000, 'm');
  char out[2000];
  // The return value is the length the whole report would have had, as with snprintf, so a caller
  // can tell from it that text was cut. The 2000-byte buffer keeps 1999 characters and the
  // terminator.
  int full = util::detail::FormatRestrictionReport(out, sizeof(out), "e", "f", 1, "g()", message.c_str());
  EXPECT_GT(full, 5000);
  EXPECT_EQ(std::string(out).size(), 1999u);
}

// No core file; SEGFAULT_ASSERT exists with an empty value.
void AssertWithSegfaultAssertSet() {
  struct rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  // The handler is expected to react to the variable being present; its value plays no part.
  setenv("SEGFAULT_ASSERT", "", 1);
  zarn_assert_handler("x", "/src/p4/a.cpp", 7, "void f()", nullptr);
}

class AssertHandlerDeathTest : public ::testing::Test {
protected:
  // In this style the child starts the test program anew and runs the test body from its top, so
  // statements before EXPECT_EXIT are executed in the child as well.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The report appears twice: first as the "Internal Error: " line, which adds a line end, then
// through the errors handler, which adds just its prefix. The anchors at both ends rule out
// further output. Exit code 100 sets a failed assertion apart from zarn_error_printf, which ends
// with 1.
TEST_F(AssertHandlerDeathTest, WritesInternalErrorLineThenErrorHandlerTextAndExits100) {
  const std::string report =
      "Pendric Ostrel Advanced Internal Restriction: 'x > 0' in util::io::OutputWriter::Outdent at "
      "p4/src/util/output_writer:43. ";
  const std::string expected = "^" + Literal("Internal Error: " + report + "\n" + "Error: " + report) + "$";
  EXPECT_EXIT(zarn_assert_handler("x > 0", "c:/work/p4/src/util/output_writer", 43, kOutdentSignatureGcc, nullptr),
              ::testing::ExitedWithCode(100), expected);
}

TEST_F(AssertHandlerDeathTest, ExitGoesThroughExitSoStreamsAreFlushed) {
  // Text left in a C stream buffer reaches its file only if exit() runs. The
  // file lies in the current directory, which the death-test child shares.
  const char* const path = "util_assert_flush_probe.txt";
  std::remove(path);
  EXPECT_EXIT(
      {
        std::FILE* f = std::fopen(path, "w");
        std::fputs("buffered", f);
        zarn_assert_handler("e", "f", 1, "g()", "m");
      },
      ::testing::ExitedWithCode(100), "Internal Error: ");
  // Read by the parent after the child has ended; an abnormal stop would have lost the buffered
  // text and left the file empty.
  EXPECT_EQ(ReadFile(path), "buffered");
  std::remove(path);
}

TEST_F(AssertHandlerDeathTest, SegfaultAssertStopsAbnormallyWithoutErrorHandler) {
  // There is no second "Error: " line here, since the process stops before the errors handler is
  // called.
  const std::string line = "Internal Error: Pendric Ostrel Advanced Internal Restriction: 'x' in f at p4/a.cpp:7. \n";
  // Accepts an end by any signal, so the test does not depend on how the handler brings the stop
  // about.
  EXPECT_EXIT(
      AssertWithSegfaultAssertSet(), [](int status) { return WIFSIGNALED(status); }, "^" + Literal(line) + "$");
}

// The macro turns the expression into text as written, "level > 0". The function is the TestBody
// of the class that TEST_F generates, so renaming this test or its fixture means changing the
// pattern too. The "[^ ]*" parts take in the namespace and the directory, which depend on the
// build.
TEST_F(AssertHandlerDeathTest, ZarnAssertMacroPassesExpressionPlaceAndFunction) {
  EXPECT_EXIT(
      {
        int level = 0;
        ZARN_ASSERT(level > 0, "level must be positive");
      },
      ::testing::ExitedWithCode(100),
      "^Internal Error: Pendric Ostrel Advanced Internal Restriction: 'level > 0'\\. level must be positive in "
      "[^ ]*AssertHandlerDeathTest_ZarnAssertMacroPassesExpressionPlaceAndFunction_Test::TestBody at "
      "[^ ]*zarn_assert_test\\.cpp:[0-9]+\\. \n");
}

// Unlike a failed assertion, this writes no "Internal Error" line, and the text keeps the line end
// given in the format.
TEST_F(AssertHandlerDeathTest, ErrorPrintfPassesTextToErrorsHandlerAndExits1) {
  EXPECT_EXIT(zarn_error_printf("bad %s %d\n", "value", 42), ::testing::ExitedWithCode(1),
              "^Error: bad value 42\n$");
}

TEST_F(MessageRegisters, FormattedMessagesAreCutTo1999Characters) {
  RecordingHandler warnings;
  MessageHandlerRegister::warnings.RegisterHandler(&warnings);
  const std::string text(5000, 'w');
  // The long text comes in through "%s", so the limit is shown to hold for the formatted result
  // and not merely for the format string.
  zarn_warning_printf("%s", text.c_str());
  ASSERT_EQ(warnings.texts.size(), 1u);
  EXPECT_EQ(warnings.texts[0], text.substr(0, 1999));
}

// Uses the handler that was registered when the test began. The missing line end shows that a
// caller has to supply its own.
TEST_F(MessageRegisters, WarningGoesToStderrWithPrefixAndNothingAdded) {
  ::testing::internal::CaptureStderr();
  zarn_warning_printf("w%d", 1);
  std::fflush(stderr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Warning: w1");
}

TEST_F(MessageRegisters, LogLinesOnlyWhenLoggingIsOn) {
  osrla_set_logging(false);
  ::testing::internal::CaptureStderr();
  zarn_log_printf("off %d\n", 1);
  std::fflush(stderr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  // osrla_set_logging returns the previous setting: false here from the call above, and true
  // further down when logging is switched off again.
  EXPECT_FALSE(osrla_set_logging(true));
  EXPECT_TRUE(osrla_get_logging());
  ::testing::internal::CaptureStderr();
  zarn_log_printf("on %d\n", 2);
  std::fflush(stderr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "on 2\n");
  EXPECT_TRUE(osrla_set_logging(false));
  EXPECT_FALSE(osrla_get_logging());
}

TEST_F(MessageRegisters, LogOffDoesNotEvenFormat) {
  // A %n conversion would write through the pointer if the text were formatted.
  osrla_set_logging(false);
  RecordingHandler log;
  MessageHandlerRegister::log.RegisterHandler(&log);
  int written = -7;
  // Formatting would store 3 in the variable, the number of characters before "%n"; -7 shows that
  // the switch is tested before the format is touched.
  zarn_log_printf("abc%n", &written);
  EXPECT_EQ(written, -7);
  EXPECT_TRUE(log.texts.empty());
}

TEST_F(MessageRegisters, FileHandlerWritesPrefixAndTextThenForwards) {
  TempDir dir;
  const auto path = dir.path() / "sink.txt";
  std::FILE* stream = std::fopen(path.string().c_str(), "w");
  ASSERT_NE(stream, nullptr);
  RecordingHandler next;
  // The handler writes to a stream that the test opened and closes itself. The prefix goes into
  // the file alone, while the next handler in the chain gets the bare text.
  FileMessageHandler handler(stream, "P: ", &next);
  MessageHandlerRegister reg(&handler);
  EXPECT_EQ(reg.GetCurrentHandler(), &handler);
  reg.ReceiveMessage("one\n");
  reg.ReceiveMessage("two");
  // Closing flushes the stream, so the file is complete before it is read.
  std::fclose(stream);
  EXPECT_EQ(ReadFile(path), "P: one\nP: two");
  EXPECT_EQ(next.texts, (std::vector<std::string>{"one\n", "two"}));

  MessageHandlerRegister other(nullptr);
  // Assigning a register takes over its current handler: both now point to the same object, and no
  // handler is duplicated.
  other = reg;
  EXPECT_EQ(other.GetCurrentHandler(), &handler);
  NullMessageHandler null;
  other.RegisterHandler(&null);
  EXPECT_EQ(other.GetCurrentHandler(), &null);
  other.ReceiveMessage("dropped");
  // The count is still 2, because "dropped" went to the null handler and never entered the chain
  // behind the file handler.
  EXPECT_EQ(next.texts.size(), 2u);
}

// While a log file is open, warnings go to the file and on to standard error, but log lines go to
// the file alone and without a prefix. The handlers are noted before the open so that the close
// can be checked for putting back exactly these.
TEST_F(MessageRegisters, LogFileReceivesWarningsAndLogLines) {
  TempDir dir;
  const auto path = dir.path() / "run.log";
  osrla_set_logging(true);
  MessageHandler* stderrWarnings = MessageHandlerRegister::warnings.GetCurrentHandler();
  MessageHandler* stderrErrors = MessageHandlerRegister::errors.GetCurrentHandler();
  MessageHandler* stderrLog = MessageHandlerRegister::log.GetCurrentHandler();

  osrla_open_log_file(path.string());
  EXPECT_NE(MessageHandlerRegister::warnings.GetCurrentHandler(), stderrWarnings);
  ::testing::internal::CaptureStderr();
  zarn_warning_printf("w\n");
  zarn_log_printf("line %d\n", 1);
  std::fflush(stderr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Warning: w\n");
  osrla_close_log_file();

  EXPECT_EQ(ReadFile(path), "Warning: w\nline 1\n");
  EXPECT_EQ(MessageHandlerRegister::warnings.GetCurrentHandler(), stderrWarnings);
  EXPECT_EQ(MessageHandlerRegister::errors.GetCurrentHandler(), stderrErrors);
  EXPECT_EQ(MessageHandlerRegister::log.GetCurrentHandler(), stderrLog);

  // After the close, warnings reach standard error only, the file is left.
  ::testing::internal::CaptureStderr();
  zarn_warning_printf("later\n");
  std::fflush(stderr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Warning: later\n");
  EXPECT_EQ(ReadFile(path), "Warning: w\nline 1\n");

  // A second close puts the saved triple back again.
  RecordingHandler replacement;
  // Saved handlers outlast the first close, so a handler registered afterwards is replaced when
  // the close is repeated.
  MessageHandlerRegister::warnings.RegisterHandler(&replacement);
  osrla_close_log_file();
  EXPECT_EQ(MessageHandlerRegister::warnings.GetCurrentHandler(), stderrWarnings);
}

// Warnings and errors are forwarded to the handlers registered before the open, log lines are not,
// which is why that record stays empty although the line is in the file.
TEST_F(MessageRegisters, LogFileForwardsToTheHandlersCurrentAtOpen) {
  TempDir dir;
  RecordingHandler warnings, errors, log;
  MessageHandlerRegister::warnings.RegisterHandler(&warnings);
  MessageHandlerRegister::errors.RegisterHandler(&errors);
  MessageHandlerRegister::log.RegisterHandler(&log);
  osrla_set_logging(true);
  osrla_open_log_file((dir.path() / "a.log").string());
  zarn_warning_printf("w");
  zarn_log_printf("l");
  // Sent straight to the register, because zarn_error_printf would end the process.
  MessageHandlerRegister::errors.ReceiveMessage("e");
  osrla_close_log_file();
  EXPECT_EQ(warnings.texts, std::vector<std::string>{"w"});
  EXPECT_EQ(errors.texts, std::vector<std::string>{"e"});
  EXPECT_TRUE(log.texts.empty());
  // The three texts run together as "Warning: w", "l" and "Error: e", since the file handler adds
  // prefixes but no line ends.
  EXPECT_EQ(ReadFile(dir.path() / "a.log"), "Warning: wlError: e");
  EXPECT_EQ(MessageHandlerRegister::log.GetCurrentHandler(), &log);
}

TEST_F(MessageRegisters, SecondOpenClosesTheFirstAndNeverForwardsToItself) {
  TempDir dir;
  RecordingHandler warnings;
  MessageHandlerRegister::warnings.RegisterHandler(&warnings);
  osrla_open_log_file((dir.path() / "first.log").string());
  zarn_warning_printf("1");
  // The second open must put the original handlers back before it saves the current ones.
  // Otherwise it would chain to the first file's handler, whose stream is closed, and the final
  // close would not bring back &warnings.
  osrla_open_log_file((dir.path() / "second.log").string());
  zarn_warning_printf("2");
  // Each warning reaches the handler behind the log file exactly once.
  EXPECT_EQ(warnings.texts, (std::vector<std::string>{"1", "2"}));
  // The first file was closed (its text flushed) when the second was opened.
  EXPECT_EQ(ReadFile(dir.path() / "first.log"), "Warning: 1");
  osrla_close_log_file();
  EXPECT_EQ(ReadFile(dir.path() / "second.log"), "Warning: 2");
  EXPECT_EQ(MessageHandlerRegister::warnings.GetCurrentHandler(), &warnings);
}

// An empty path means that no log file is wanted: the call returns and no error is raised, unlike
// a path that cannot be opened, which ends the process.
TEST_F(MessageRegisters, EmptyLogPathChangesNothing) {
  MessageHandler* warnings = MessageHandlerRegister::warnings.GetCurrentHandler();
  MessageHandler* errors = MessageHandlerRegister::errors.GetCurrentHandler();
  MessageHandler* log = MessageHandlerRegister::log.GetCurrentHandler();
  osrla_open_log_file("");
  EXPECT_EQ(MessageHandlerRegister::warnings.GetCurrentHandler(), warnings);
  EXPECT_EQ(MessageHandlerRegister::errors.GetCurrentHandler(), errors);
  EXPECT_EQ(MessageHandlerRegister::log.GetCurrentHandler(), log);
}

// Checks made in the child do not count in the parent, so the outcome travels in the exit code: 0
// for unchanged, 2 for changed. std::exit does not unwind the stack, so the registered local
// handler still exists while the process shuts down.
TEST_F(AssertHandlerDeathTest, FreshProcessCloseWithoutOpenChangesNothing) {
  // Runs in a fresh child, so no earlier open has saved a triple.
  EXPECT_EXIT(
      {
        RecordingHandler warnings;
        MessageHandlerRegister::warnings.RegisterHandler(&warnings);
        MessageHandler* errors = MessageHandlerRegister::errors.GetCurrentHandler();
        osrla_close_log_file();
        bool unchanged = MessageHandlerRegister::warnings.GetCurrentHandler() == &warnings &&
                         MessageHandlerRegister::errors.GetCurrentHandler() == errors;
        std::exit(unchanged ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

// The failure takes the same route as zarn_error_printf, with the "Error: " prefix and exit code
// 1. A caller therefore never gets control back with a log file that was not opened.
TEST_F(AssertHandlerDeathTest, LogFileThatCannotBeOpenedIsAnError) {
  EXPECT_EXIT(osrla_open_log_file("/nonexistent-dir-for-util-tests/x.log"), ::testing::ExitedWithCode(1),
              "^Error: Cannot open '/nonexistent-dir-for-util-tests/x\\.log' for writing\\.\n$");
}

} // namespace
