// The message list and its printing through the MATLAB layer's console, the
// log file "log.txt", and the install location of the model libraries.

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>

#include "isolated_case.h"
#include "ketrel/sim_message.h"
#include "matlab/host.h"
#include "ostrel_test_paths.h"

namespace fs = std::filesystem;

namespace {

// Exercises three process-wide services: the message list, the log file and the lookup of install
// paths. Posted messages collect in a single shared list, from which PrintMessages removes those
// at or above a given level, writing to the console of the current matlab::Host and reporting
// errors through its result and a flag. The log checks read the file back after each write, and
// the path checks steer the lookup through an environment variable. Since list, log, working
// directory and environment outlive a test, the fixtures reset or restore them around it.
class MessageListTest : public ::testing::Test {
protected:
    void SetUp() override { Sim::MessageList::Instance().Clear(); }
    void TearDown() override { Sim::MessageList::Instance().Clear(); }
};

TEST_F(MessageListTest, EntriesKeepThePostingOrder) {
    ketrel_case::Isolated([&] {
        Sim::PostMessage(3, "first");
        Sim::PostMessage(0, "second");
        Sim::PostMessage(5, "third");
        const auto& entries = Sim::MessageList::Instance().Entries();
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[0].level, 3);
        EXPECT_EQ(entries[0].text, "first");
        EXPECT_EQ(entries[1].level, 0);
        EXPECT_EQ(entries[1].text, "second");
        EXPECT_EQ(entries[2].level, 5);
        EXPECT_EQ(entries[2].text, "third");
        // Take() hands over the messages and empties the list, so the checks on entries have to
        // come before it.
        const std::vector<Sim::Message> taken = Sim::MessageList::Instance().Take();
        ASSERT_EQ(taken.size(), 3u);
        EXPECT_EQ(taken[2].text, "third");
        EXPECT_TRUE(Sim::MessageList::Instance().Empty());
    });
}

TEST_F(MessageListTest, PrintingAtLowestLevelZero) {
    ketrel_case::Isolated([&] {
        matlab::Host host;
        // Makes host the one whose console receives the printing, so it must exist before
        // PrintMessages runs. Declared after host, it is also destroyed before it.
        matlab::CurrentHost current(host);
        Sim::PostMessage(0, "information");
        Sim::PostMessage(1, "build begins");
        Sim::PostMessage(2, "careful, 100% sure");
        Sim::PostMessage(5, "the internal text");
        Sim::PostMessage(3, "an error");
        Sim::PostMessage(7, "beyond the levels");
        Sim::PostMessage(-1, "below the levels");
        // The percent signs here and in the warning must come out verbatim: message text is never
        // used as a format string.
        Sim::PostMessage(4, "fatal %s %d");
        bool error = false;
        EXPECT_TRUE(Sim::PrintMessages("top_core", 0, error));
        EXPECT_TRUE(error);
        // Levels 1 and 7 print nothing. Level 5 prints a fixed sentence in place of the posted
        // text and, like level 0, ends without a newline, so the next message follows on the same
        // line.
        EXPECT_EQ(host.console(),
                  " Ostrel Info: top_core\n    information"
                  "Ostrel Warning: top_core: careful, 100% sure\n"
                  " A Ostrel Internal Error has occurred. Please contact Pendric technical support for assistance."
                  "Ostrel Error: top_core: an error\n"
                  "Ostrel Fatal Error: top_core: fatal %s %d\n");
        // Everything at level 0 and above is gone; the level -1 entry stays.
        const auto& left = Sim::MessageList::Instance().Entries();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].level, -1);
    });
}

TEST_F(MessageListTest, OnlyErrorsAndFatalErrorsSetTheFlag) {
    ketrel_case::Isolated([&] {
        matlab::Host host;
        matlab::CurrentHost current(host);
        const struct {
            int level;
            bool setsFlag;
        } rows[] = {{0, false}, {1, false}, {2, false}, {3, true}, {4, true}, {5, false}, {6, false}};
        for (const auto& row : rows) {
            Sim::PostMessage(row.level, "text");
            // Starts false for each row, because a flag set by an earlier level would otherwise
            // carry over.
            bool error = false;
            EXPECT_EQ(Sim::PrintMessages("t", 0, error), row.setsFlag) << "level " << row.level;
            EXPECT_EQ(error, row.setsFlag) << "level " << row.level;
            EXPECT_TRUE(Sim::MessageList::Instance().Empty());
        }
        // A flag already set stays set.
        bool error = true;
        // The list is empty here, so the true result comes from the flag passed in, not from a
        // printed message.
        EXPECT_TRUE(Sim::PrintMessages("t", 0, error));
        // Traces are removed silently.
        host.clearConsole();
        Sim::PostMessage(1, "trace");
        Sim::PrintMessages("t", 0, error);
        EXPECT_EQ(host.console(), "");
    });
}

TEST_F(MessageListTest, MessagesBelowTheLowestLevelStay) {
    ketrel_case::Isolated([&] {
        matlab::Host host;
        matlab::CurrentHost current(host);
        Sim::PostMessage(0, "info");
        Sim::PostMessage(3, "error");
        Sim::PostMessage(2, "warning");
        bool error = false;
        // With a lowest level of 3 only the middle entry is taken out; the two around it keep
        // their order.
        Sim::PrintMessages("d", 3, error);
        EXPECT_EQ(host.console(), "Ostrel Error: d: error\n");
        const auto& left = Sim::MessageList::Instance().Entries();
        ASSERT_EQ(left.size(), 2u);
        EXPECT_EQ(left[0].text, "info");
        EXPECT_EQ(left[1].text, "warning");
    });
}

// Runs in a scratch working directory and restores the old one.
class LogFileTest : public ::testing::Test {
protected:
    // The log is closed once the scratch directory is in place, so that the next log_printf opens
    // "log.txt" there and not in an earlier directory.
    void SetUp() override {
        scratch_.emplace("ketrel_log", true);
        log_close();
    }
    // Closes the log before the directory that holds it goes away.
    void TearDown() override {
        log_close();
        scratch_.reset();
    }
    // Reads through a stream of its own, so it sees only text that has already reached the file;
    // this is what checks the flushing. A missing file gives an empty string.
    static std::string LogText() {
        std::ifstream in("log.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::optional<ostrel_test::ScratchDir> scratch_;
};

TEST_F(LogFileTest, LinesAreAppendedIndentedAndFlushed) {
    ketrel_case::Isolated([&] {
        // The temporary stream is destroyed at the end of the statement, so its line is in the
        // file before the log is opened.
        std::ofstream("log.txt") << "earlier\n";
        log_printf("line %d of %s", 1, "log");
        EXPECT_EQ(LogText(), "earlier\nline 1 of log\n");
        log_indent(2);
        log_printf("two");
        EXPECT_EQ(LogText(), "earlier\nline 1 of log\n\t\ttwo\n");
        log_unindent(1);
        log_printf("one");
        EXPECT_EQ(LogText(), "earlier\nline 1 of log\n\t\ttwo\n\tone\n");
        // One tab is in force, and 1 + 40 is cut to 32. Taking 40 away below then gives 0, not -8.
        log_indent(40);
        log_printf("x");
        EXPECT_EQ(LogText().substr(LogText().rfind("one\n") + 4), std::string(32, '\t') + "x\n");
        log_unindent(40);
        log_printf("y");
        EXPECT_EQ(LogText().substr(LogText().rfind("x\n") + 2), "y\n");
        // The indentation stays within 0 to 32.
        log_unindent(5);
        EXPECT_EQ(log_data.indent[0], 0);
        log_indent(255);
        EXPECT_EQ(log_data.indent[0], 32);
    });
}

TEST(LogFileDeathTest, UnwritableWorkingDirectoryEndsTheProcess) {
    // The threadsafe style starts the child by running the test binary anew instead of only
    // forking.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a child process, so the parent keeps its working directory. The log is
    // closed after the directory is removed, which forces log_printf to open a file where none can
    // be created.
    EXPECT_EXIT(
        {
            // The text goes to standard output; the death test reads standard
            // error, so the child joins the two.
            ::dup2(2, 1);
            const fs::path gone = fs::temp_directory_path() / ("ketrel_gone_" + std::to_string(::getpid()));
            fs::create_directories(gone);
            fs::current_path(gone);
            fs::remove(gone);
            log_close();
            log_printf("never written");
        },
        ::testing::ExitedWithCode(1), "\n\nCRITICAL LOGFILE FAILURE \\(log_data\\.fh\\[P_num\\]\\)\n\n");
}

class InstallLocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The text is copied because a later setenv may invalidate the pointer. hadOverride_ tells
        // a variable set to "" from one not set at all, which TearDown must restore differently.
        if (const char* old = std::getenv("FABRIX_ROOTDIR_OVERRIDE")) saved_ = old, hadOverride_ = true;
    }
    void TearDown() override {
        if (hadOverride_)
            ::setenv("FABRIX_ROOTDIR_OVERRIDE", saved_.c_str(), 1);
        else
            ::unsetenv("FABRIX_ROOTDIR_OVERRIDE");
    }
    std::string saved_;
    bool hadOverride_ = false;
};

TEST_F(InstallLocationTest, OverrideNamesTheInstallRoot) {
    ketrel_case::Isolated([&] {
        ::setenv("FABRIX_ROOTDIR_OVERRIDE", "/inst", 1);
        EXPECT_EQ(GetModulePath(), "/inst/os_trel/bin64/libKetrelOutlet.so");
        // Equals the module path less three components, plus "/bin64":
        // "/inst/os_trel/bin64/libKetrelOutlet.so" gives "/inst".
        EXPECT_EQ(GetDllPath(), "/inst/bin64");
        ::setenv("FABRIX_ROOTDIR_OVERRIDE", "C:/inst", 1);
        EXPECT_EQ(GetDllPath(), "C:/inst/bin64");
        // An empty root leaves nothing before the install's own folder.
        ::setenv("FABRIX_ROOTDIR_OVERRIDE", "", 1);
        EXPECT_EQ(GetDllPath(), "/bin64");
    });
}

TEST_F(InstallLocationTest, WithoutOverrideTheModulesOwnPath) {
    ketrel_case::Isolated([&] {
        ::unsetenv("FABRIX_ROOTDIR_OVERRIDE");
        // canonical() resolves symbolic links and throws if the file does not exist, so the
        // library must be built first.
        const fs::path module = fs::canonical(fs::path(ostrel_test::buildDir()) / "lib" / "libKetrelOutlet.so");
        EXPECT_EQ(GetModulePath(), module.string());
        // For example, "/w/build/lib/libKetrelOutlet.so" gives "/w/bin64".
        EXPECT_EQ(GetDllPath(), module.parent_path().parent_path().parent_path().string() + "/bin64");
    });
}

TEST(InstallLocation, StripLastPathComponent) {
    ketrel_case::Isolated([&] {
        // Both slashes count as separators and the last of either kind is the cut. A path without
        // one comes back unchanged, while a lone leading slash leaves "".
        const struct {
            const char* path;
            const char* stripped;
        } rows[] = {
            {"/a/b/c", "/a/b"},   {"C:\\a\\b\\c", "C:\\a\\b"}, {"a/b\\c", "a/b"}, {"a\\b/c", "a\\b"},
            {"file.so", "file.so"}, {"/file.so", ""},          {"dir/", "dir"},   {"", ""},
        };
        for (const auto& row : rows) EXPECT_EQ(StripLastPathComponent(row.path), row.stripped) << row.path;
        // Fewer than three components: the stripping stops where no separator is
        // left.
        std::string path = "inst/lib.so";
        for (int i = 0; i < 3; ++i) path = StripLastPathComponent(path);
        EXPECT_EQ(path, "inst");
    });
}

} // namespace
