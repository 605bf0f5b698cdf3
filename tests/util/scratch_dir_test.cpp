// The scratch folder that the test programs share: made fresh below the
// temporary folder, removed with everything in it when the object ends,
// whether the code that made it returned, failed an assertion, threw, or its
// process left through exit(); a forked child leaves its parent's folders
// alone.

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "scratch_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The entries of the temporary folder whose names begin with `prefix`.
std::vector<fs::path> entriesStartingWith(const std::string& prefix) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
  return found;
}

// A prefix no other test and no other process uses.
std::string uniquePrefix(const std::string& what) {
  return "ostrel_scratch_probe_" + what + "_" + std::to_string(::getpid());
}

TEST(ScratchDir, AFreshFolderBelowTheTemporaryFolderRemovedWithItsContents) {
  fs::path made;
  {
    const ostrel_test::ScratchDir a("probe_folder"), b("probe_folder");
    made = a.path();
    EXPECT_TRUE(fs::is_directory(a.path()));
    EXPECT_EQ(a.path().parent_path(), fs::temp_directory_path());
    EXPECT_EQ(a.path().filename().string().rfind("probe_folder_", 0), 0u) << a.path();
    EXPECT_EQ(a.path().filename().string().size(), std::string("probe_folder_").size() + 6);
    EXPECT_NE(a.path(), b.path());
    EXPECT_TRUE(fs::is_empty(a.path()));
    EXPECT_EQ(a.str(), a.path().string());
    EXPECT_EQ(a / "x.txt", a.path() / "x.txt");
    // Nested folders, a file, and a folder made read-only.
    fs::create_directories(a / "deep/er");
    std::ofstream(a / "deep/er/file.txt") << "contents";
    fs::create_directories(a / "locked/inner");
    std::ofstream(a / "locked/inner/f") << "x";
    ASSERT_EQ(::chmod((a / "locked/inner").c_str(), 0500), 0);
    ASSERT_EQ(::chmod((a / "locked").c_str(), 0500), 0);
    const auto live = ostrel_test::liveScratchDirs();
    EXPECT_NE(std::find(live.begin(), live.end(), a.path()), live.end());
  }
  EXPECT_FALSE(fs::exists(made));
  const auto live = ostrel_test::liveScratchDirs();
  EXPECT_EQ(std::find(live.begin(), live.end(), made), live.end()) << "the list forgets a removed folder";
}

TEST(ScratchDir, RemovedWhenAnAssertionFailsOrAnExceptionLeaves) {
  static fs::path made;
  made.clear();
  EXPECT_FATAL_FAILURE(
      {
        const ostrel_test::ScratchDir d("probe_failing");
        made = d.path();
        std::ofstream(d / "f") << "x";
        ASSERT_TRUE(false) << "a failing assertion";
      },
      "a failing assertion");
  ASSERT_FALSE(made.empty());
  EXPECT_FALSE(fs::exists(made));

  made.clear();
  EXPECT_THROW(
      {
        const ostrel_test::ScratchDir d("probe_throwing");
        made = d.path();
        throw std::runtime_error("thrown");
      },
      std::runtime_error);
  ASSERT_FALSE(made.empty());
  EXPECT_FALSE(fs::exists(made));
}

TEST(ScratchDir, EnteringMakesItTheWorkingDirectoryUntilItEnds) {
  const fs::path before = fs::current_path();
  fs::path made;
  {
    const ostrel_test::ScratchDir d("probe_entered", true);
    made = d.path();
    EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(d.path()));
    std::ofstream("relative.txt") << "here";
    EXPECT_TRUE(fs::exists(d / "relative.txt"));
  }
  EXPECT_EQ(fs::current_path(), before);
  EXPECT_FALSE(fs::exists(made));
}

TEST(ScratchDir, MovedRemovedEarlyAndKept) {
  ostrel_test::ScratchDir a("probe_moved");
  const fs::path first = a.path();
  ostrel_test::ScratchDir b(std::move(a));
  EXPECT_TRUE(a.path().empty());
  EXPECT_EQ(b.path(), first);
  ostrel_test::ScratchDir c("probe_moved");
  const fs::path second = c.path();
  c = std::move(b);
  EXPECT_FALSE(fs::exists(second)) << "the folder a move replaces goes";
  EXPECT_TRUE(fs::exists(first));
  c.remove();
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(c.path().empty());

  fs::path kept;
  {
    ostrel_test::ScratchDir k("probe_kept");
    kept = k.path();
    k.keep();
  }
  EXPECT_TRUE(fs::exists(kept));
  fs::remove_all(kept);
}

// A child that leaves by exit() removes the folders it made; one that leaves
// by _exit() (no exit handlers run) leaves them, which shows that the probe
// sees the child's folders at all. A forked child leaves the parent's
// folders alone either way.
TEST(ScratchDir, AProcessLeavingByExitRemovesItsOwnFoldersOnly) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "fast");
  const ostrel_test::ScratchDir parents("probe_parent");
  const std::string byExit = uniquePrefix("exit"), byQuickExit = uniquePrefix("quick");
  EXPECT_EXIT(
      {
        static ostrel_test::ScratchDir* leaked = new ostrel_test::ScratchDir(byExit);
        std::ofstream(*leaked / "f") << "x";
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(entriesStartingWith(byExit), std::vector<fs::path>{}) << "exit() removes the child's folder";
  EXPECT_EXIT(
      {
        new ostrel_test::ScratchDir(byQuickExit);
        ::_exit(4);
      },
      ::testing::ExitedWithCode(4), "");
  const std::vector<fs::path> left = entriesStartingWith(byQuickExit);
  EXPECT_EQ(left.size(), 1u) << "the control: a child that skips the exit handlers leaves its folder";
  for (const fs::path& p : left) fs::remove_all(p);
  EXPECT_TRUE(fs::is_directory(parents.path())) << "no child removes the parent's folder";
  GTEST_FLAG_SET(death_test_style, style);
}

} // namespace
