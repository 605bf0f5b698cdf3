// What a process creates and its removal by identity: only entries noted by
// the writers' functions go, and only while they are what was created.

#include "util/created_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
namespace files = util::files;

std::string readAll(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<std::string> entriesHere() {
  std::set<std::string> names;
  for (auto it = fs::recursive_directory_iterator("."); it != fs::recursive_directory_iterator(); ++it)
    names.insert(it->path().lexically_relative(".").generic_string());
  return names;
}

std::vector<std::string> pathsOf(const std::vector<files::CreatedEntry>& entries) {
  std::vector<std::string> paths;
  for (const files::CreatedEntry& e : entries) paths.push_back(e.path.generic_string());
  return paths;
}

void writeThrough(const std::string& path, const std::string& text, bool* created = nullptr) {
  std::FILE* f = files::openForWriting(path, "w", created);
  ASSERT_NE(f, nullptr) << path;
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

class CreatedFiles : public ::testing::Test {
protected:
  ostrel_test::ScratchDir m_scratch{"created_files", true};
};

// The writers note what they create and nothing that was there; a file
// rewritten in place keeps its identity and is not noted.
TEST_F(CreatedFiles, WritersNoteWhatTheyCreate) {
  std::ofstream("there.txt") << "old\n";
  files::CreationLog log;
  bool created = true;
  writeThrough("there.txt", "new\n", &created);
  EXPECT_FALSE(created);
  EXPECT_EQ(readAll("there.txt"), "new\n");
  writeThrough("fresh.txt", "x", &created);
  EXPECT_TRUE(created);
  EXPECT_FALSE(files::makeFolders("a/b/c"));
  EXPECT_FALSE(files::makeFolders("a/b/c"));  // there: nothing more noted
  EXPECT_EQ(pathsOf(log.entries()), (std::vector<std::string>{"fresh.txt", "a", "a/b", "a/b/c"}));
  EXPECT_TRUE(log.entries()[1].identity.folder);
  EXPECT_FALSE(log.entries()[0].identity.folder);
  EXPECT_EQ(log.entries()[0].identity, *files::identityOf("fresh.txt"));
  // A file where a folder should be.
  std::ofstream("plain") << "x";
  EXPECT_EQ(files::makeFolders("plain/below"), std::error_code(ENOTDIR, std::generic_category()));
  // Opening for reading creates nothing.
  std::FILE* reading = files::openForWriting("absent.txt", "r");
  EXPECT_EQ(reading, nullptr);
  EXPECT_EQ(log.entries().size(), 4u);
}

// The removal takes what is still the entry created, newest first, and
// leaves: an entry another writer put in its place, a folder that is not
// empty, a link that now stands at the path, what was there before.
TEST_F(CreatedFiles, RemovalTakesOnlyWhatIsStillTheCreatedEntry) {
  std::ofstream("before.txt") << "mine\n";
  std::set<std::string> expectedLeft;
  std::vector<files::CreatedEntry> removed;
  {
    files::CreationLog log;
    ASSERT_FALSE(files::makeFolders("out/sub"));
    ASSERT_FALSE(files::makeFolders("empty"));
    writeThrough("out/sub/ours.txt", "ours\n");
    writeThrough("out/replaced.txt", "ours\n");
    writeThrough("linked.txt", "ours\n");
    writeThrough("before.txt", "rewritten\n");
    // Another writer replaces one of ours, and puts a file of its own in a
    // folder of ours.
    fs::remove("out/replaced.txt");
    std::ofstream("out/replaced.txt") << "theirs\n";
    std::ofstream("out/theirs.txt") << "theirs\n";
    // A link now stands where our file was.
    fs::remove("linked.txt");
    fs::create_symlink("before.txt", "linked.txt");
    removed = log.removeCreated();
    EXPECT_TRUE(log.entries().empty());
  }
  EXPECT_EQ(pathsOf(removed), (std::vector<std::string>{"out/sub/ours.txt", "empty", "out/sub"}));
  EXPECT_EQ(files::removalLines(removed),
            "Removed out/sub/ours.txt, which this run wrote\nRemoved empty, which this run made\n"
            "Removed out/sub, which this run made\n");
  EXPECT_EQ(entriesHere(),
            (std::set<std::string>{"before.txt", "linked.txt", "out", "out/replaced.txt", "out/theirs.txt"}));
  EXPECT_EQ(readAll("out/replaced.txt"), "theirs\n");
  EXPECT_TRUE(fs::is_symlink("linked.txt"));
  EXPECT_EQ(readAll("before.txt"), "rewritten\n");
}

// Through a link on the way the file created goes and the link stays.
TEST_F(CreatedFiles, ALinkOnTheWayStays) {
  fs::create_directory("target");
  fs::create_directory_symlink("target", "via");
  files::CreationLog log;
  writeThrough("via/core.vhd", "core\n");
  EXPECT_FALSE(files::makeFolders("via/inner"));
  EXPECT_EQ(pathsOf(log.removeCreated()), (std::vector<std::string>{"via/inner", "via/core.vhd"}));
  EXPECT_TRUE(fs::is_symlink("via"));
  EXPECT_TRUE(fs::is_empty("target"));
}

// Records nest: the inner one sees only what was made while it lived, the
// outer one everything; what the inner one removed the outer one does not
// find again.
TEST_F(CreatedFiles, RecordsNest) {
  files::CreationLog outer;
  EXPECT_FALSE(outer.enclosed());
  writeThrough("first.txt", "1");
  {
    files::CreationLog inner;
    EXPECT_TRUE(inner.enclosed());
    writeThrough("second.txt", "2");
    EXPECT_EQ(pathsOf(inner.entries()), std::vector<std::string>{"second.txt"});
    EXPECT_EQ(pathsOf(inner.removeCreated()), std::vector<std::string>{"second.txt"});
  }
  {
    files::CreationLog kept;
    writeThrough("third.txt", "3");
    kept.clear();
    EXPECT_TRUE(kept.removeCreated().empty());
  }
  EXPECT_EQ(pathsOf(outer.entries()), (std::vector<std::string>{"first.txt", "second.txt", "third.txt"}));
  EXPECT_EQ(pathsOf(outer.removeCreated()), (std::vector<std::string>{"third.txt", "first.txt"}));
  // Still live: it goes on noting; the records that ended do not.
  writeThrough("after.txt", "4");
  EXPECT_EQ(pathsOf(outer.entries()), std::vector<std::string>{"after.txt"});
}

// A whole file: through a temporary file beside it that never stays, a
// temporary name already taken left alone; the target noted only when it
// was free. The failures say whether the temporary file could be made.
TEST_F(CreatedFiles, WholeFilesThroughATemporaryFile) {
  files::CreationLog log;
  std::ofstream("core.vhd.tmp") << "a file of the user's\n";
  EXPECT_FALSE(files::writeWholeFile("core.vhd", "text\n"));
  EXPECT_EQ(readAll("core.vhd"), "text\n");
  EXPECT_EQ(readAll("core.vhd.tmp"), "a file of the user's\n");
  EXPECT_FALSE(fs::exists("core.vhd.tmp1"));
  const files::Identity first = *files::identityOf("core.vhd");
  // Written again: a new file replaces it, not noted as created.
  EXPECT_FALSE(files::writeWholeFile("core.vhd", "again\n"));
  EXPECT_NE(*files::identityOf("core.vhd"), first);
  // The file made first is gone from its name: nothing of the log is there.
  EXPECT_EQ(pathsOf(log.removeCreated()), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists("core.vhd"));

  fs::create_directory("folder.xml");
  const auto onFolder = files::writeWholeFile("folder.xml", "x");
  ASSERT_TRUE(onFolder);
  EXPECT_FALSE(onFolder->opening);
  EXPECT_EQ(onFolder->reason, "Is a directory");
  const auto noFolder = files::writeWholeFile("missing/file.txt", "x");
  ASSERT_TRUE(noFolder);
  EXPECT_TRUE(noFolder->opening);
  EXPECT_EQ(noFolder->reason, "No such file or directory");
  EXPECT_EQ(entriesHere(), (std::set<std::string>{"core.vhd", "core.vhd.tmp", "folder.xml"}));
}

} // namespace
