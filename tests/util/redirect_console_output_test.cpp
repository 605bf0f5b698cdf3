/*
 * Checks that a guard object sends standard output to a file for its lifetime and then gives the
 * console back. The fixture captures descriptor 1, so text that reaches the console can be
 * compared with text that reaches the file. Descriptor counts taken before and after show that the
 * failure and move paths close what they opened.
 */
#include "util/redirect_console_output.h"

#include "test_support.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace {

using util_test::ReadFile;
using util_test::TempDir;

// The iterator's own descriptor is counted too, so the number is useful just for comparison with
// another call. It relies on Linux's /proc.
int OpenDescriptorCount() {
  int count = 0;
  for (fs::directory_iterator it("/proc/self/fd"); it != fs::directory_iterator(); ++it) ++count;
  return count;
}

// Captures descriptor 1 around each test, so "the console" is observable.
class Redirect : public ::testing::Test {
protected:
  // Text still buffered from earlier output would otherwise land in the capture.
  void SetUp() override {
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
  }
  // Ends the capture, so a test can call it once, after its last console output.
  std::string Console() {
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }
  TempDir m_dir;
};

TEST_F(Redirect, CapturesPrintfIntoTheFileAndRestoresTheConsole) {
  const fs::path file = m_dir.path() / "captured.txt";
  std::printf("before\n");
  std::fflush(stdout);
  // Counted after the capture has begun, so the descriptors used by the capture are part of the
  // baseline.
  const int descriptors = OpenDescriptorCount();
  {
    util::RedirectConsoleOutput redirect(file.string().c_str());
    EXPECT_TRUE(redirect.IsRedirected());
    std::printf("inside %d\n", 1);
    // Output of anything writing to descriptor 1 directly is captured too.
    ASSERT_EQ(::write(STDOUT_FILENO, "raw\n", 4), 4);
  }
  std::printf("after\n");
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
  EXPECT_EQ(Console(), "before\nafter\n");
  // "raw" comes first because write() bypasses the stdout buffer, where "inside 1" waits until the
  // guard flushes it. Without a flush before the descriptor is switched back, that line would show
  // up on the console.
  EXPECT_EQ(ReadFile(file), "raw\ninside 1\n");
}

TEST_F(Redirect, NestedRedirectionsRestoreInReverseOrder) {
  const fs::path outer = m_dir.path() / "outer.txt";
  const fs::path inner = m_dir.path() / "inner.txt";
  {
    util::RedirectConsoleOutput a(outer.string().c_str());
    std::printf("o1\n");
    {
      util::RedirectConsoleOutput b(inner.string().c_str());
      std::printf("i\n");
    }
    std::printf("o2\n");
  }
  std::printf("console\n");
  EXPECT_EQ(Console(), "console\n");
  EXPECT_EQ(ReadFile(outer), "o1\no2\n");
  EXPECT_EQ(ReadFile(inner), "i\n");
}

TEST_F(Redirect, FileInAMissingDirectoryLeavesTheConsole) {
  const int descriptors = OpenDescriptorCount();
  {
    util::RedirectConsoleOutput redirect((m_dir.path() / "missing" / "x.txt").string().c_str());
    EXPECT_FALSE(redirect.IsRedirected());
    std::printf("still console\n");
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
  }
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
  EXPECT_EQ(Console(), "still console\n");
}

TEST_F(Redirect, FailedDescriptorSwitchLeavesTheConsoleAndLeaksNothing) {
  const int descriptors = OpenDescriptorCount();
  // The replacement makes the switch fail after the file could be opened, which is the path where
  // descriptors could be left behind.
  auto previous = util::detail::SetDup2ForTesting([](int, int) {
    errno = EBUSY;
    return -1;
  });
  {
    util::RedirectConsoleOutput redirect((m_dir.path() / "x.txt").string().c_str());
    // Put back at once, so that the guard's destructor and later tests use the real function.
    util::detail::SetDup2ForTesting(previous);
    EXPECT_FALSE(redirect.IsRedirected());
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    std::printf("console\n");
  }
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
  EXPECT_EQ(Console(), "console\n");
}

TEST_F(Redirect, MovedGuardRestoresOnce) {
  const fs::path file = m_dir.path() / "moved.txt";
  const int descriptors = OpenDescriptorCount();
  {
    util::RedirectConsoleOutput first(file.string().c_str());
    // Both destructors run at the end of the block, second before first; the emptied one must not
    // touch the descriptor again.
    util::RedirectConsoleOutput second(std::move(first));
    EXPECT_FALSE(first.IsRedirected());
    EXPECT_TRUE(second.IsRedirected());
    std::printf("in file\n");
  }
  std::printf("console\n");
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
  EXPECT_EQ(Console(), "console\n");
  EXPECT_EQ(ReadFile(file), "in file\n");
}

TEST_F(Redirect, DefaultFileNameIsInTheCurrentDirectory) {
  // The default name is relative, so this keeps the file inside the test's own folder.
  util_test::ScopedChdir chdir(m_dir.path());
  {
    util::RedirectConsoleOutput redirect;
    std::printf("default\n");
  }
  EXPECT_EQ(Console(), "");
  EXPECT_EQ(ReadFile(m_dir.path() / "redirected_output.txt"), "default\n");
}

} // namespace
