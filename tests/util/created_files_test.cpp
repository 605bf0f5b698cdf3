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
  // A file where a folder should be: on the way, or the folder itself (also
  // through a link to it).
  std::ofstream("plain") << "x";
  EXPECT_EQ(files::makeFolders("plain/below"), std::error_code(ENOTDIR, std::generic_category()));
  EXPECT_EQ(files::makeFolders("plain"), std::error_code(ENOTDIR, std::generic_category()));
  fs::create_symlink("plain", "linkToPlain");
  EXPECT_EQ(files::makeFolders("linkToPlain"), std::error_code(ENOTDIR, std::generic_category()));
  EXPECT_EQ(readAll("plain"), "x");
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

  // A temporary file left behind goes without a line: it never had the
  // name of what it was written for.
  files::CreationLog lone;
  std::string temporary;
  std::FILE* file = files::createTemporaryBeside("lone.txt", temporary);
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  const std::vector<files::CreatedEntry> removed = lone.removeCreated();
  EXPECT_EQ(pathsOf(removed), std::vector<std::string>{"lone.txt.tmp"});
  EXPECT_EQ(files::removalLines(removed), "");
}

// The state of an entry for comparing: its inode, number of links and
// text, or the target of a link.
std::string stateOf(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "absent";
  if (S_ISLNK(st.st_mode)) return "link to " + fs::read_symlink(path).string();
  if (S_ISDIR(st.st_mode)) return "folder " + std::to_string(st.st_ino);
  return "file " + std::to_string(st.st_ino) + " links " + std::to_string(st.st_nlink) + " '" + readAll(path) + "'";
}

// The temporary files left in the folder.
std::vector<std::string> temporariesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().find(".tmp") != std::string::npos)
      names.push_back(entry.path().filename().string());
  return names;
}

// While files are staged the writers change no name: each file waits
// under a temporary name until the commit, which puts them all in place:
// a free name taken, a file, a hard link to the user's file elsewhere and
// a link replaced by the new file, never written through.
TEST_F(CreatedFiles, StagedFilesWaitForTheCommit) {
  fs::create_directories("outside");
  fs::create_directories("work");
  std::ofstream("outside/mine.txt") << "mine\n";
  std::ofstream("outside/other.txt") << "other\n";
  fs::create_hard_link("outside/mine.txt", "work/linked.txt");
  fs::create_symlink("../outside/other.txt", "work/link.txt");
  std::ofstream("work/old.txt") << "old\n";
  const std::string mine = stateOf("outside/mine.txt"), other = stateOf("outside/other.txt");
  const std::string linked = stateOf("work/linked.txt"), link = stateOf("work/link.txt"), old = stateOf("work/old.txt");
  {
    files::StagedFiles staging;
    EXPECT_EQ(files::StagedFiles::live(), &staging);
    EXPECT_FALSE(files::writeWholeFile("work/new.txt", "new\n"));
    EXPECT_FALSE(files::writeWholeFile("work/linked.txt", "replaced\n"));
    EXPECT_FALSE(files::writeWholeFile("work/link.txt", "instead of the link\n"));
    bool created = true;
    writeThrough("work/old.txt", "rewritten\n", &created);
    EXPECT_FALSE(created);
    // Written twice: the newer text wins, the older temporary goes.
    EXPECT_FALSE(files::writeWholeFile("work/new.txt", "newer\n"));
    EXPECT_EQ(staging.staged(), (std::vector<fs::path>{"work/linked.txt", "work/link.txt", "work/old.txt",
                                                      "work/new.txt"}));
    EXPECT_FALSE(fs::exists("work/new.txt"));
    EXPECT_TRUE(files::StagedFiles::presentOrStaged("work/new.txt"));
    EXPECT_TRUE(files::StagedFiles::presentOrStaged("./work/../work/new.txt"));
    EXPECT_FALSE(files::StagedFiles::presentOrStaged("work/absent.txt"));
    EXPECT_EQ(stateOf("work/linked.txt"), linked);
    EXPECT_EQ(stateOf("work/link.txt"), link);
    EXPECT_EQ(stateOf("work/old.txt"), old);
    EXPECT_EQ(temporariesIn("work").size(), 4u);
    EXPECT_FALSE(staging.commit());
    EXPECT_TRUE(staging.staged().empty());
  }
  EXPECT_EQ(files::StagedFiles::live(), nullptr);
  EXPECT_EQ(readAll("work/new.txt"), "newer\n");
  EXPECT_EQ(readAll("work/linked.txt"), "replaced\n");
  EXPECT_EQ(readAll("work/old.txt"), "rewritten\n");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("work/link.txt")));
  EXPECT_EQ(readAll("work/link.txt"), "instead of the link\n");
  // The user's files keep their text and inode; the hard link is gone.
  const std::string mineAlone = mine.substr(0, mine.find(" links ")) + " links 1 'mine\n'";
  EXPECT_EQ(stateOf("outside/mine.txt"), mineAlone);
  EXPECT_EQ(stateOf("outside/other.txt"), other);
  EXPECT_TRUE(temporariesIn("work").empty());
}

// A commit that cannot put a file in place (a folder took its name after
// it was staged) undoes the renames it did: each entry that was there
// before is back at its name as it was, a name that was free is free
// again, and no temporary file stays. Work that is not committed removes
// its temporary files. A name taken by a folder gets no temporary file.
TEST_F(CreatedFiles, ACommitThatFailsUndoesItsRenames) {
  std::ofstream("kept.txt") << "kept\n";
  fs::create_hard_link("kept.txt", "kept-elsewhere.txt");
  std::ofstream("target.txt") << "target\n";
  fs::create_symlink("target.txt", "link.txt");
  const std::string kept = stateOf("kept.txt"), link = stateOf("link.txt");
  std::vector<std::string> before;
  {
    files::StagedFiles staging;
    ASSERT_FALSE(files::writeWholeFile("free.txt", "free\n"));
    ASSERT_FALSE(files::writeWholeFile("kept.txt", "new\n"));
    ASSERT_FALSE(files::writeWholeFile("link.txt", "new\n"));
    ASSERT_FALSE(files::writeWholeFile("late.txt", "late\n"));
    fs::create_directory("late.txt");
    const std::optional<files::StagedFiles::Failure> failure = staging.commit();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->path, "late.txt");
    EXPECT_EQ(failure->error, std::error_code(EISDIR, std::generic_category()));
  }
  EXPECT_FALSE(fs::exists("free.txt"));
  EXPECT_EQ(stateOf("kept.txt"), kept);
  EXPECT_EQ(stateOf("link.txt"), link);
  EXPECT_EQ(readAll("target.txt"), "target\n");
  EXPECT_TRUE(fs::is_empty("late.txt"));
  EXPECT_TRUE(temporariesIn(".").empty());

  {
    files::StagedFiles dropped;
    ASSERT_FALSE(files::writeWholeFile("free.txt", "free\n"));
    std::FILE* stream = files::openForWriting("kept.txt");
    ASSERT_NE(stream, nullptr);
    std::fclose(stream);
    EXPECT_EQ(temporariesIn(".").size(), 2u);
    // A folder in the place of a file: no temporary file for it.
    std::string temporary = "unchanged";
    errno = 0;
    EXPECT_EQ(files::createTemporaryBeside("late.txt", temporary), nullptr);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_TRUE(temporary.empty());
    const auto onFolder = files::writeWholeFile("late.txt", "x");
    ASSERT_TRUE(onFolder);
    EXPECT_TRUE(onFolder->opening);
    EXPECT_EQ(onFolder->reason, "Is a directory");
    EXPECT_EQ(files::openForWriting("late.txt"), nullptr);
  }
  EXPECT_FALSE(fs::exists("free.txt"));
  EXPECT_EQ(stateOf("kept.txt"), kept);
  EXPECT_TRUE(temporariesIn(".").empty());
}

// What keeps a new file from taking a name: a folder there; not a link (to
// a folder too), not a free name, not a folder of the path that is not
// there or is a plain file (the writer makes it or fails). The read-only
// cases, which need an unprivileged user, run in failed_runs_test.cpp.
TEST_F(CreatedFiles, WhatKeepsANewFileFromTakingAName) {
  fs::create_directory("folder");
  fs::create_directory_symlink("folder", "linkToFolder");
  std::ofstream("plain") << "x";
  const std::optional<files::ReplaceProblem> folder = files::replaceProblem("folder");
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->error, std::error_code(EISDIR, std::generic_category()));
  EXPECT_EQ(folder->blocker, "folder");
  EXPECT_FALSE(folder->folderBlocks);
  for (const char* free : {"linkToFolder", "plain", "folder/new.txt", "absent/new.txt", "plain/below.txt", "free"})
    EXPECT_FALSE(files::replaceProblem(free)) << free;
}

} // namespace
