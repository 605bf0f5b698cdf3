/*
 * Checks opening files, counting repeated writes, making and copying directories, and searching
 * for directories, all against the real file system. Most tests run in a temporary current
 * directory, where the warnings file is also looked for, and compare file contents after the call.
 * Write counts and the warning switch belong to the process, so the fixture resets them around
 * each of its tests. Failures that end the process are checked in child processes by a second
 * fixture that works with relative names.
 */
#include "util/file_util.h"
#include "util/path_util.h"

#include "test_support.h"
#include "ostrel_test_paths.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace fs = boost::filesystem;

namespace {

using util::io::FileDescription;
using util::io::FileWriter;
using util_test::Literal;
using util_test::ReadFile;
using util_test::ScopedChdir;
using util_test::TempDir;
using util_test::WriteFile;

// The two modes are kept apart because plain output takes part in the counting of repeated writes,
// while output with truncate does not. The stream functions take the mode as an int, hence the
// casts.
const int kOut = static_cast<int>(std::ios_base::out);
const int kOutTrunc = static_cast<int>(std::ios_base::out | std::ios_base::trunc);

// Runs in a fresh temporary current directory, with the write counts and the
// warning switch reset before and after.
class FileUtil : public ::testing::Test {
protected:
  void SetUp() override {
    // m_dir is a member and so already exists when SetUp runs. The change of directory comes first
    // so that the calls below already work in the temporary directory.
    m_chdir = std::make_unique<ScopedChdir>(m_dir.path());
    util::io::ResetPathUtility();
    util::io::SetMultipleFileWriteWarning(false);
  }
  void TearDown() override {
    util::io::ResetPathUtility();
    util::io::SetMultipleFileWriteWarning(false);
    // Goes back last, so that the two resets above still run inside the temporary directory, and
    // before m_dir is destroyed.
    m_chdir.reset();
  }
  fs::path Warnings() const { return m_dir.path() / "file_util_warnings.txt"; }
  TempDir m_dir;
  // Declared after m_dir and therefore destroyed before it, so the order also holds if TearDown
  // did not get to reset it.
  std::unique_ptr<ScopedChdir> m_chdir;
};

// The result is 0 for a path ending in ".vhd", 1 for ".sv" and 2 for the rest. The comparison
// respects case and needs the dot and the exact ending, so "top.VHD", "top.vhdl" and a bare "sv"
// all give 2.
TEST_F(FileUtil, FileKindsFromTheEndOfThePath) {
  EXPECT_EQ(util::io::FileKindOfPath("a/top.vhd"), 0);
  EXPECT_EQ(util::io::FileKindOfPath("top.sv"), 1);
  EXPECT_EQ(util::io::FileKindOfPath("top.VHD"), 2);
  EXPECT_EQ(util::io::FileKindOfPath("top.vhdl"), 2);
  EXPECT_EQ(util::io::FileKindOfPath("sv"), 2);
}

TEST_F(FileUtil, OpeningCreatesMissingParentDirectories) {
  // Neither "one" nor "one/two" exists yet, so fopen alone would fail here.
  std::FILE* f = util::io::OpenFileImpl(m_dir.str().c_str(), "one/two/file.txt", "w", nullptr);
  ASSERT_NE(f, nullptr);
  std::fputs("text", f);
  std::fclose(f);
  EXPECT_EQ(ReadFile(m_dir.path() / "one" / "two" / "file.txt"), "text");

  // A null directory makes the name the whole path (here relative to the cwd).
  f = util::io::OpenFileImpl(nullptr, "three/rel.txt", "w", nullptr);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(fs::exists(m_dir.path() / "three" / "rel.txt"));

  // The description holds just the relative part and the directory comes as a separate argument.
  // Here the directory "out" itself does not exist either and is created along with the rest.
  FileDescription description{"four/five/desc.txt"};
  f = util::io::OpenFileDescImpl(description, (m_dir.path() / "out").string().c_str(), "w", nullptr);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(fs::exists(m_dir.path() / "out" / "four" / "five" / "desc.txt"));

  // The stream form returns a raw pointer that the caller owns, so the unique_ptr takes it over at
  // once.
  std::unique_ptr<FileWriter> writer(util::io::OpenFileDescAsStreamImpl(
      FileDescription{"six/seven/w.txt"}, m_dir.str().c_str(), kOutTrunc, nullptr));
  ASSERT_TRUE(writer);
  EXPECT_TRUE(writer->IsOpen());
  writer->WriteLine("w");
  // Destroying the writer closes the file, so the text is on disk before it is read back.
  writer.reset();
  EXPECT_EQ(ReadFile(m_dir.path() / "six" / "seven" / "w.txt"), "w\n");
}

// A null directory means something else here than for OpenFileImpl, which then takes the name as
// the whole path. The description functions return null instead, and the empty directory shows
// that not even the parent "a" was made.
TEST_F(FileUtil, NullDirectoryGivesNullWithoutTouchingTheFileSystem) {
  FileDescription description{"a/b.txt"};
  EXPECT_EQ(util::io::OpenFileDescImpl(description, nullptr, "w", nullptr), nullptr);
  EXPECT_EQ(util::io::OpenFileDescAsStreamImpl(description, nullptr, kOut, nullptr), nullptr);
  EXPECT_TRUE(fs::is_empty(m_dir.path()));
}

TEST_F(FileUtil, RepeatedWritesAreWarnedAboutWhenSwitchedOn) {
  const std::string dir = m_dir.str();
  util::io::SetMultipleFileWriteWarning(true);
  // The writer is deleted straight away without writing: opening for output is what counts, not
  // the text written.
  auto open = [&](const char* name, int mode) {
    delete util::io::OpenFileDescAsStreamImpl(FileDescription{name}, dir.c_str(), mode, nullptr);
  };
  // The first opening brings the count to 1 and stays silent; the second brings it to 2 and writes
  // the warning.
  open("x.txt", kOut);
  EXPECT_FALSE(fs::exists(Warnings()));
  open("x.txt", kOut);
  const std::string x = (m_dir.path() / "x.txt").string();
  const std::string y = (m_dir.path() / "y.txt").string();
  EXPECT_EQ(ReadFile(Warnings()), "File '" + x + "' was already written to earlier.\n");
  open("y.txt", kOut);
  open("y.txt", kOut);
  // Warnings are added to the file, so the line for x.txt is still there, followed by the one for
  // y.txt.
  EXPECT_EQ(ReadFile(Warnings()), "File '" + x + "' was already written to earlier.\nFile '" + y +
                                      "' was already written to earlier.\n");

  // Output with truncate is not counted at all.
  open("z.txt", kOutTrunc);
  open("z.txt", kOutTrunc);
  // The function counts the call itself and returns the new total. The two truncating openings of
  // z.txt left no count, so this gives 1, while x.txt goes from 2 to 3.
  EXPECT_EQ(util::io::CountOpenPathForWriting((m_dir.path() / "z.txt").string()), 1);
  EXPECT_EQ(util::io::CountOpenPathForWriting(x), 3);
}

TEST_F(FileUtil, RepeatedWritesWithTheSwitchOffWriteNothing) {
  util::io::SetMultipleFileWriteWarning(false);
  for (int i = 0; i < 2; ++i) {
    delete util::io::OpenFileDescAsStreamImpl(FileDescription{"x.txt"}, m_dir.str().c_str(), kOut, nullptr);
  }
  // The two openings raised the count to 2 without a warning, and not even an empty warnings file
  // was made.
  EXPECT_FALSE(fs::exists(Warnings()));
  // Switching on empties the text; counts go on, so the third open warns.
  util::io::SetMultipleFileWriteWarning(true);
  delete util::io::OpenFileDescAsStreamImpl(FileDescription{"x.txt"}, m_dir.str().c_str(), kOut, nullptr);
  EXPECT_EQ(ReadFile(Warnings()), "File '" + (m_dir.path() / "x.txt").string() + "' was already written to earlier.\n");
  // ResetPathUtility empties the counts.
  util::io::ResetPathUtility();
  // The call counts itself, so 1 means the path was unknown; with the three earlier openings still
  // counted it would be 4.
  EXPECT_EQ(util::io::CountOpenPathForWriting((m_dir.path() / "x.txt").string()), 1);
}

// Notes path and kind before it decides the outcome, so a call is recorded even when fail makes it
// return null.
struct RecordingCreator : util::io::FileCreator {
  std::vector<std::pair<std::string, int>> calls;
  bool fail = false;
  std::FILE* CreateFileStream(const std::string& path, int kind) override {
    calls.emplace_back(path, kind);
    return fail ? nullptr : std::fopen(path.c_str(), "w");
  }
  FileWriter* CreateFileWriter(const std::string& path, int kind) override {
    calls.emplace_back(path, kind);
    // Ownership passes to the caller. No mode is handed to a creator, so it has to choose one
    // itself, here output with truncate.
    return fail ? nullptr : new FileWriter(path, kOutTrunc);
  }
};

// The creator receives the full path, already joined with the directory, and the kind found from
// its ending. The two FILE functions reach CreateFileStream and the stream function reaches
// CreateFileWriter.
TEST_F(FileUtil, CreatorTakesOverWithTheFileKind) {
  RecordingCreator creator;
  std::FILE* f = util::io::OpenFileImpl(m_dir.str().c_str(), "a.vhd", "w", &creator);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  f = util::io::OpenFileDescImpl(FileDescription{"b.sv"}, m_dir.str().c_str(), "w", &creator);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  delete util::io::OpenFileDescAsStreamImpl(FileDescription{"c.txt"}, m_dir.str().c_str(), kOut, &creator);
  // Has to be an ASSERT, since the lines below index the vector.
  ASSERT_EQ(creator.calls.size(), 3u);
  EXPECT_EQ(creator.calls[0], std::make_pair((m_dir.path() / "a.vhd").string(), 0));
  EXPECT_EQ(creator.calls[1], std::make_pair((m_dir.path() / "b.sv").string(), 1));
  EXPECT_EQ(creator.calls[2], std::make_pair((m_dir.path() / "c.txt").string(), 2));
}

// Death tests re-run the test in a child process, so they use names relative
// to the shared current directory (the test's build directory) instead of a
// fresh temporary directory.
class FileUtilDeathTest : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FileUtilDeathTest, ReadFailureEndsTheProcess) {
  const char* const name = "util-test-missing-file.txt";
  // With a null directory the message shows the bare name; with "." it shows the joined "./" path.
  // The anchors at both ends require that this message is all the child writes.
  EXPECT_EXIT(util::io::OpenFileImpl(nullptr, name, "r", nullptr), ::testing::ExitedWithCode(1),
              "^" + Literal("Error: Failed to open '" + std::string(name) + "' for read (No such file or directory).\n") + "$");
  EXPECT_EXIT(util::io::OpenFileImpl(".", "util-test-missing-file.txt", "r", nullptr), ::testing::ExitedWithCode(1),
              "^" + Literal("Error: Failed to open './util-test-missing-file.txt' for read (No such file or directory).\n") + "$");
  // A directory cannot be opened for writing: "write", and no long form.
  EXPECT_EXIT(util::io::OpenFileImpl(".", "", "a", nullptr), ::testing::ExitedWithCode(1),
              "^" + Literal("Error: Failed to open '.' for write (Is a directory).\n") + "$");
}

TEST_F(FileUtilDeathTest, LongMissingPathUsesTheLongForm) {
  // The parts are 150 and 154 characters long and the whole name is 305. That is past 256 even
  // before the current directory is added, while each part stays within the usual 255 limit for
  // one name, so the failure is a file not found and not a name too long.
  const std::string top = "util-test-" + std::string(140, 'a');
  const std::string name = top + "/" + std::string(150, 'b') + ".txt";
  const std::string absolute = (fs::current_path() / name).string();
  ASSERT_GT(absolute.size(), 256u);
  // Relative to the current directory: the report names the absolute path.
  EXPECT_EXIT(util::io::OpenFileImpl(nullptr, name.c_str(), "r", nullptr), ::testing::ExitedWithCode(1),
              "^" + Literal("Error: Failed to open '" + absolute +
                            "' for read (No such file or directory). Filename is longer than 256 characters (" +
                            std::to_string(absolute.size()) + ").\n") + "$");
  // The error_code form does not throw, so a failed cleanup cannot fail the test.
  boost::system::error_code ec;
  fs::remove_all(top, ec);  // the parent directory the child created
}

TEST_F(FileUtilDeathTest, OutputNamesThatLeaveTheDirectoryAreRefused) {
  const std::string out = "util-test-never-created";
  // In "a/../../escape.txt" the first ".." cancels "a" and the second climbs out of the directory.
  // "./.." names the parent itself, and an absolute name is refused too.
  for (const char* relative : {"../escape.txt", "a/../../escape.txt", "/tmp/absolute.txt", "./.."}) {
    SCOPED_TRACE(relative);
    const std::string expected = "^" + Literal("Error: Output file name '" + std::string(relative) +
                                               "' leads outside its output directory '" + out + "'.\n") + "$";
    EXPECT_EXIT(util::io::OpenFileDescImpl(FileDescription{relative}, out.c_str(), "w", nullptr),
                ::testing::ExitedWithCode(1), expected);
    EXPECT_EXIT(util::io::OpenFileDescAsStreamImpl(FileDescription{relative}, out.c_str(), kOut, nullptr),
                ::testing::ExitedWithCode(1), expected);
  }
  // The check on the name comes before any directory is created, so refused names leave no trace
  // on disk.
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(FileUtil, OutputNamesThatStayInsideTheDirectoryAreAccepted) {
  const std::string out = (m_dir.path() / "out").string();
  // Dots alone are no reason to refuse a name: "a/../b/./c.txt" comes down to "b/c.txt", which is
  // still inside.
  std::FILE* f = util::io::OpenFileDescImpl(FileDescription{"a/../b/./c.txt"}, out.c_str(), "w", nullptr);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(fs::exists(m_dir.path() / "out" / "b" / "c.txt"));
}

TEST_F(FileUtilDeathTest, CreatorFailureIsFatal) {
  RecordingCreator creator;
  creator.fail = true;
  // The pattern stops at the opening bracket because the creator returns null without a failing
  // system call, so the reason printed after it is not determined.
  EXPECT_EXIT(util::io::OpenFileDescAsStreamImpl(FileDescription{"c.txt"}, ".", kOut, &creator),
              ::testing::ExitedWithCode(1), "^Error: Failed to open '\\./c\\.txt' for write \\(");
  EXPECT_EXIT(util::io::OpenFileDescAsStreamImpl(FileDescription{"c.txt"}, ".", kOutTrunc, &creator),
              ::testing::ExitedWithCode(1), "^Error: Failed to open '\\./c\\.txt' for read \\(");
  EXPECT_EXIT(util::io::OpenFileImpl(".", "d.txt", "a", &creator), ::testing::ExitedWithCode(1),
              "^Error: Failed to open '\\./d\\.txt' for write \\(");
}

TEST_F(FileUtil, MakeDirectory) {
  const fs::path nested = m_dir.path() / "p" / "q" / "r";
  EXPECT_TRUE(util::io::MakeDirectory(nested.string().c_str()));
  EXPECT_TRUE(fs::is_directory(nested));
  // A directory that already exists counts as success, so the call can be repeated.
  EXPECT_TRUE(util::io::MakeDirectory(nested.string().c_str()));
  WriteFile(m_dir.path() / "file", "x");
  // A regular file in the way throws instead of returning false, both as the last part of the path
  // and as a parent.
  EXPECT_THROW(util::io::MakeDirectory((m_dir.path() / "file").string().c_str()), fs::filesystem_error);
  EXPECT_THROW(util::io::MakeDirectory((m_dir.path() / "file" / "sub").string().c_str()), fs::filesystem_error);
}

// Other failed openings end the process, but here creating the parent directory fails first, and
// that exception passes through to the caller. The file in the way keeps its content.
TEST_F(FileUtil, ParentThatIsAFileLeavesTheOpeningFunctionsAsAnException) {
  WriteFile(m_dir.path() / "plain", "x");
  const std::string dir = m_dir.str();
  EXPECT_THROW(util::io::OpenFileImpl(dir.c_str(), "plain/sub/a.txt", "w", nullptr), fs::filesystem_error);
  EXPECT_THROW(util::io::OpenFileDescImpl(FileDescription{"plain/sub/b.txt"}, dir.c_str(), "w", nullptr),
               fs::filesystem_error);
  EXPECT_THROW(util::io::OpenFileDescAsStreamImpl(FileDescription{"plain/sub/c.txt"}, dir.c_str(), kOut, nullptr),
               fs::filesystem_error);
  EXPECT_EQ(ReadFile(m_dir.path() / "plain"), "x");
}

TEST_F(FileUtil, CopyDirectoryReproducesTheTree) {
  const fs::path source = m_dir.path() / "src";
  fs::create_directories(source / "sub");
  WriteFile(source / "one.txt", "1");
  WriteFile(source / "sub" / "two.txt", "22");
  // Neither "dst" nor "deeper" exists, so the copy has to create both levels before it can place
  // an entry.
  const fs::path destination = m_dir.path() / "dst" / "deeper";
  EXPECT_TRUE(util::io::CopyDirectory(source, destination));
  EXPECT_EQ(ReadFile(destination / "one.txt"), "1");
  EXPECT_EQ(ReadFile(destination / "sub" / "two.txt"), "22");
  EXPECT_FALSE(fs::exists(Warnings()));
}

TEST_F(FileUtil, CopyDirectoryFailures) {
  WriteFile(m_dir.path() / "plain", "x");
  // The fixture leaves the switch for repeated writes off, yet the text appears: copy failures are
  // written regardless of it. The source is checked first, so no destination directory is made.
  EXPECT_FALSE(util::io::CopyDirectory(m_dir.path() / "plain", m_dir.path() / "dst"));
  EXPECT_EQ(ReadFile(Warnings()), "Source directory is invalid\n");
  EXPECT_FALSE(fs::exists(m_dir.path() / "dst"));

  fs::create_directories(m_dir.path() / "src");
  EXPECT_FALSE(util::io::CopyDirectory(m_dir.path() / "src", m_dir.path() / "plain" / "dst"));
  // This time the destination cannot be created below a regular file. The wording depends on the
  // system, so the test asks only for a new text that is not empty.
  EXPECT_NE(ReadFile(Warnings()), "Source directory is invalid\n");
  EXPECT_FALSE(ReadFile(Warnings()).empty());
}

TEST_F(FileUtil, CopyDirectoryGoesOnAfterAFailedEntryButReportsIt) {
  const fs::path source = m_dir.path() / "src";
  fs::create_directories(source);
  WriteFile(source / "a.txt", "new a");
  WriteFile(source / "b.txt", "new b");
  WriteFile(source / "c.txt", "new c");
  const fs::path destination = m_dir.path() / "dst";
  fs::create_directories(destination);
  // An existing destination file is not overwritten, so this entry fails. Directory order is not
  // fixed, but with a.txt and c.txt both copied at least one of them would be lost if the copy
  // stopped at b.txt in name order.
  WriteFile(destination / "b.txt", "old b");
  EXPECT_FALSE(util::io::CopyDirectory(source, destination));
  EXPECT_EQ(ReadFile(destination / "a.txt"), "new a");
  EXPECT_EQ(ReadFile(destination / "b.txt"), "old b");
  EXPECT_EQ(ReadFile(destination / "c.txt"), "new c");
  const std::string warning = ReadFile(Warnings());
  EXPECT_NE(warning.find("b.txt"), std::string::npos) << warning;
  EXPECT_EQ(warning.back(), '\n');
}

TEST_F(FileUtil, CurrentLibraryLocationIsTheUtilLibrary) {
  const fs::path location(util::io::GetCurrentLibraryLocation());
  EXPECT_TRUE(location.is_absolute());
  EXPECT_EQ(location.filename().string(), "libutil.so");
  EXPECT_TRUE(fs::is_regular_file(location));
  // canonical resolves symbolic links in the build path, so the reported location must be free of
  // them too.
  EXPECT_EQ(location, fs::canonical(fs::path(ostrel_test::buildDir()) / "lib" / "libutil.so"));
}

TEST_F(FileUtil, SubDirectorySearchWalksUpwardFromAboveTheStart) {
  // tree/a/b/lib is the start; the search begins in tree/a/b.
  const fs::path tree = m_dir.path() / "tree";
  const fs::path start = tree / "a" / "b" / "lib";
  fs::create_directories(start / "data");  // in the start directory itself: not looked at
  fs::create_directories(tree / "data");
  // The places tried are tree/a/b, tree/a and then tree, where the first match lies.
  EXPECT_EQ(util::io::GetSubDirectoryFrom(start, "data"), tree / "data");  // two levels above
  fs::create_directories(tree / "a" / "b" / "data");
  EXPECT_EQ(util::io::GetSubDirectoryFrom(start, "data"), tree / "a" / "b" / "data");  // nearest first
  // A file counts as well.
  WriteFile(tree / "a" / "marker", "");
  EXPECT_EQ(util::io::GetSubDirectoryFrom(start, "marker"), tree / "a" / "marker");
}

TEST_F(FileUtil, SubDirectorySearchEndsWhenTheNameIsNowhere) {
  // Carrying the name of the temporary directory makes this one unlikely to exist anywhere on the
  // way up to the root.
  const std::string name = "no-such-dir-" + m_dir.path().filename().string();
  ::testing::internal::CaptureStdout();
  // The start need not exist, since "x" and "y" are never created and the walk follows the parts
  // of the path.
  const fs::path found = util::io::GetSubDirectoryFrom(m_dir.path() / "x" / "y", name);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Can't find " + name + " directory.");
  // Failure is not signalled by an empty path: the bare name comes back, relative and naming
  // nothing that exists.
  EXPECT_EQ(found, fs::path(name));
  EXPECT_FALSE(fs::exists(found));

  // Past the root, the current directory is the last place looked at.
  fs::create_directories(m_dir.path() / name);
  // A second temporary directory as the start keeps the walk away from m_dir, so the name can be
  // found only through the current directory.
  TempDir elsewhere;
  ::testing::internal::CaptureStdout();
  // A hit in the current directory gives the same bare name as a failed search, so the check that
  // it is a directory is what tells the two apart.
  EXPECT_EQ(util::io::GetSubDirectoryFrom(elsewhere.path() / "x" / "y", name), fs::path(name));
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(fs::is_directory(fs::path(name)));
}

TEST_F(FileUtil, SubDirectoryIsFoundAboveTheLibraryInTheBuildTree) {
  // The build copies data/<name> to <build>/<name>, one level above lib/.
  const std::string name = "util-test-probe-" + m_dir.path().filename().string();
  // Made canonical because the search starts from the library's location, which has its links
  // resolved; otherwise the two paths could differ in spelling.
  const fs::path probe = fs::canonical(fs::path(ostrel_test::buildDir())) / name;
  fs::create_directories(probe);
  const fs::path found = util::io::GetSubDirectory(name);
  boost::system::error_code ec;
  // Removed before the comparison, which looks only at the paths, so the build tree is tidy even
  // if the test fails.
  fs::remove_all(probe, ec);
  EXPECT_EQ(found, probe);
}

} // namespace
