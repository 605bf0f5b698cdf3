// The copy of the data files into the build tree (cmake/CopyData.cmake):
// each file is written beside its target and renamed over it, so that a
// reader sees the old file or the new one whole; an unchanged target is not
// written at all.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "ostrel_test_paths.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Runs the script with the arguments; its exit status.
int copyData(const std::vector<std::string>& args) {
  std::vector<std::string> argv{ostrel_test::cmakeProgram()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> pointers;
    for (const std::string& a : argv) pointers.push_back(const_cast<char*>(a.c_str()));
    pointers.push_back(nullptr);
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string script() { return ostrel_test::sourceDir() + "/cmake/CopyData.cmake"; }

std::uintmax_t inodeOf(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uintmax_t>(st.st_ino) : 0;
}

std::set<std::string> entriesBelow(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    names.insert(e.path().lexically_relative(folder).generic_string());
  return names;
}

// A folder copied whole, then again: unchanged files keep their inode and
// time, a changed one is a new file (renamed into place), and a reader that
// opened the old one still reads it whole. No temporary file stays.
TEST(CopyData, FoldersAreCopiedThroughRenames) {
  const ostrel_test::ScratchDir scratch("copy_data");
  const fs::path source = scratch / "data", target = scratch / "build" / "devices";
  put(source / "device.xml", "<devices/>\n");
  put(source / "inner" / "table.cache", "1 2 3\n");
  const std::vector<std::string> args{"-DSOURCE=" + source.string(), "-DTARGET=" + target.string(), "-P", script()};
  ASSERT_EQ(copyData(args), 0);
  EXPECT_EQ(entriesBelow(target), (std::set<std::string>{"device.xml", "inner", "inner/table.cache"}));
  EXPECT_EQ(contentOf(target / "inner" / "table.cache"), "1 2 3\n");

  const std::uintmax_t unchanged = inodeOf(target / "inner" / "table.cache");
  const fs::file_time_type unchangedTime = fs::last_write_time(target / "inner" / "table.cache");
  const std::uintmax_t before = inodeOf(target / "device.xml");
  std::ifstream reader(target / "device.xml", std::ios::binary);
  put(source / "device.xml", "<devices><family/></devices>\n");
  ASSERT_EQ(copyData(args), 0);
  EXPECT_EQ(inodeOf(target / "inner" / "table.cache"), unchanged);
  EXPECT_EQ(fs::last_write_time(target / "inner" / "table.cache"), unchangedTime);
  EXPECT_NE(inodeOf(target / "device.xml"), before);
  EXPECT_EQ(contentOf(target / "device.xml"), "<devices><family/></devices>\n");
  std::ostringstream old;
  old << reader.rdbuf();
  EXPECT_EQ(old.str(), "<devices/>\n");
  EXPECT_EQ(entriesBelow(target), (std::set<std::string>{"device.xml", "inner", "inner/table.cache"}));
}

// Files named after "--" go into the target folder by their names.
TEST(CopyData, NamedFilesGoIntoTheFolder) {
  const ostrel_test::ScratchDir scratch("copy_data");
  put(scratch / "a" / "test_one.cache", "one\n");
  put(scratch / "b" / "test_two.cache", "two\n");
  const fs::path target = scratch / "polycache";
  ASSERT_EQ(copyData({"-DTARGET=" + target.string(), "-P", script(), "--", (scratch / "a" / "test_one.cache").string(),
                      (scratch / "b" / "test_two.cache").string()}),
            0);
  EXPECT_EQ(entriesBelow(target), (std::set<std::string>{"test_one.cache", "test_two.cache"}));
  EXPECT_EQ(contentOf(target / "test_two.cache"), "two\n");
  EXPECT_NE(copyData({"-P", script()}), 0);  // no target
}

// A reader running while the file is refreshed again and again reads one
// of the two versions whole every time: the build once rewrote the device
// file in place, and a run started meanwhile read a half-written file.
TEST(CopyData, AReaderNeverSeesAHalfWrittenFile) {
  const ostrel_test::ScratchDir scratch("copy_data");
  const std::string small = "<devices/>\n";
  std::string large;
  for (int i = 0; i < 20000; ++i) large += "<family name=\"f" + std::to_string(i) + "\"/>\n";
  const fs::path source = scratch / "data", target = scratch / "devices";
  put(source / "device.xml", large);
  const std::vector<std::string> args{"-DSOURCE=" + source.string(), "-DTARGET=" + target.string(), "-P", script()};
  ASSERT_EQ(copyData(args), 0);
  std::atomic<bool> copying{true};
  std::atomic<int> reads{0}, torn{0};
  std::thread reader([&] {
    while (copying) {
      const std::string text = contentOf(target / "device.xml");
      if (text != small && text != large) ++torn;
      ++reads;
    }
  });
  for (int k = 0; k < 8; ++k) {
    put(source / "device.xml", k % 2 == 0 ? small : large);
    EXPECT_EQ(copyData(args), 0);
  }
  copying = false;
  reader.join();
  EXPECT_GT(reads.load(), 8);
  EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
}

} // namespace
