/*
 * Runs the path helpers against tables of literal inputs and expected texts. Buffers handed to the
 * writing functions are pre-filled with '#' or made too small where the end of the text and the
 * bound matter. A path that is too long ends the process, so that case runs in a death-test child.
 * One test enters a real temporary directory, and the abbreviation tests depend on numbering state
 * inside the helpers, which their fixture resets around each test.
 */
#include "util/path_util.h"
#include "util/file_util.h"

#include "test_support.h"

#include <boost/filesystem/path.hpp>

#include <gtest/gtest.h>

#include <cstring>

namespace fs = boost::filesystem;

namespace {

using util_test::ScopedChdir;
using util_test::TempDir;

// A leading '/' or a ':' in second place makes a path absolute here, so "c:rel" counts but "\\dir"
// and ":x" do not. GetAbsolutePath below expects the opposite for "c:rel" and for a leading
// backslash, so the two rules are not interchangeable.
TEST(PathUtil, IsPathAbsolute) {
  struct Case {
    const char* path;
    bool absolute;
  } cases[] = {
      {"/", true},      {"/dir/x", true}, {"c:/dir", true}, {"c:rel", true},  {"C:\\w", true},
      {"\\dir", false}, {"dir/x", false}, {"", false},      {":x", false},    {"a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(util::io::IsPathAbsolute(c.path), c.absolute) << c.path;
}

// The return value is true for a relative path, and the result gains a closing '/' unless it is
// empty. In "a/../../b" the first ".." cancels "a", the second has nothing left to cancel and
// stays, giving "../b/".
TEST(PathUtil, CanonicalisePath) {
  struct Case {
    const char* path;
    const char* expected;
    bool relative;
  } cases[] = {
      {"a/./b/../c", "a/c/", true},
      {"../x", "../x/", true},
      {"a/../../b", "../b/", true},
      {"", "", true},
      {"a//b/", "a/b/", true},
      {".hidden/..x/.", ".hidden/..x/", true},
      {"../../a/b/../..", "../../", true},
      {"a\\b/c", "a\\b/c/", true},  // backslashes are not separators
      {"c:/dir", "c:/dir/", false},
      {"/dir/", "/dir/", false},
      {"/dir/../x", "/dir/../x/", false},  // absolute paths are copied unchanged
      {"c:rel", "c:rel/", false},
  };
  for (const Case& c : cases) {
    char out[util::io::PATH_BUFFER_SIZE];
    // With '#' everywhere, the terminator that ends the compared text has to come from the call
    // and not from a zero byte left in the buffer.
    std::memset(out, '#', sizeof(out));
    EXPECT_EQ(util::io::CanonicalisePath(c.path, out), c.relative) << c.path;
    EXPECT_STREQ(out, c.expected) << c.path;
  }
}

TEST(PathUtil, CanonicalisePathStaysWithinLengthPlusTwo) {
  // The longest accepted path, every element growing by its '/'.
  std::string path(257, 'a');
  // 257 characters, the added '/' and the terminator need exactly 259 bytes, so this vector has no
  // spare room.
  std::vector<char> out(path.size() + 2, '#');
  // Swapping the first 'a' for '/' keeps the length at 257, so the absolute and the relative
  // branch are both tried at the same size.
  EXPECT_FALSE(util::io::CanonicalisePath(("/" + path.substr(1)).c_str(), out.data()));
  EXPECT_EQ(std::string(out.data()), "/" + path.substr(1) + "/");
  EXPECT_TRUE(util::io::CanonicalisePath(path.c_str(), out.data()));
  EXPECT_EQ(std::string(out.data()), path + "/");
}

TEST(PathUtilDeathTest, CanonicalisePathRejectsLongPaths) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path(259, 'a');
  char out[util::io::PATH_BUFFER_SIZE + 8];
  // The pattern spells out the asserted expression, the function and the source path; renaming the
  // parameter or moving the source file breaks it. The line number alone is left open.
  EXPECT_EXIT(util::io::CanonicalisePath(path.c_str(), out), ::testing::ExitedWithCode(100),
              "^Internal Error: Pendric Ostrel Advanced Internal Restriction: 'strlen\\(orig_path\\) < _MAX_PATH - 1' "
              "in util::io::CanonicalisePath at src/util/path_util\\.cpp:[0-9]+\\. \n");
}

TEST(PathUtil, GetAbsolutePath) {
  struct Case {
    const char* base;
    const char* path;
    const char* expected;
  } cases[] = {
      {"b", "x", "b/x"},
      {"/base", "", "/base/"},
      {"/base", "/abs/x", "/abs/x"},
      {"/base", "\\abs", "\\abs"},
      {"/base", "c:/abs", "c:/abs"},
      {"/base", "c:\\abs", "c:\\abs"},
      {"/base", "c:rel", "/base/c:rel"},
  };
  for (const Case& c : cases) {
    char buffer[64];
    // The function returns the caller's buffer, which lets a call be used directly as an
    // expression.
    EXPECT_EQ(util::io::GetAbsolutePath(c.base, c.path, buffer, sizeof(buffer)), buffer);
    EXPECT_STREQ(buffer, c.expected) << c.base << " + " << c.path;
  }
  // Cut to the size, terminator included; nothing written past it.
  char small[8];
  std::memset(small, '#', sizeof(small));
  // The full text would be "/base" + "dir/file". A size of 6 leaves room for five characters and
  // the terminator at index 5, so index 6 is the first byte that must keep its '#'.
  util::io::GetAbsolutePath("/basedir", "file", small, 6);
  EXPECT_STREQ(small, "/base");
  EXPECT_EQ(small[6], '#');
}

TEST(PathUtil, UnixifyAndURI) {
  char out[64];
  EXPECT_STREQ(util::io::Unixify("C:\\a\\b/c", out), "C:/a/b/c");
  EXPECT_EQ(util::io::Unixify(fs::path("a\\b/c")), "a/b/c");
  EXPECT_EQ(util::io::Unixify(fs::path("/x/y")), "/x/y");
  char in[] = "C:\\a\\b";
  EXPECT_STREQ(util::io::ToURI(in, out), "file:///C:/a/b");
  EXPECT_EQ(util::io::ToURIString("/home/a b"), "file:////home/a b");
}

// Each base element beyond the common part becomes one "..", followed by the rest of the target.
// From "/a/d" to "/a/b/c.txt" the common part is "/a", "d" gives "..", and "b/c.txt" follows. A
// closing '/' on the base adds no level, and equal paths give an empty text.
TEST(PathUtil, CreateRelativePath) {
  struct Case {
    const char* target;
    const char* base;
    const char* expected;
  } cases[] = {
      {"c:/a/b/c.txt", "c:/a/d", "../b/c.txt"},
      {"/a/b/c.txt", "/a/d", "../b/c.txt"},
      {"/a/b/c.txt", "/a/d/", "../b/c.txt"},
      {"/a/b", "/a/b", ""},
      {"/a/b/c", "/a", "b/c"},
      {"/a", "/a/b/c", "../.."},
      {"/x/y", "/a/b", "../../x/y"},
  };
  for (const Case& c : cases) {
    char out[util::io::PATH_BUFFER_SIZE];
    util::io::CreateRelativePath(c.target, c.base, out);
    EXPECT_STREQ(out, c.expected) << c.target << " from " << c.base;
    EXPECT_EQ(util::io::CreateRelativePathString(c.target, c.base), c.expected);
  }
}

TEST(PathUtil, CreateRelativePathNeverWritesPastItsBound) {
  std::string target = "/t";
  for (int i = 0; i < 100; ++i) target += "/element";
  const std::string full = util::io::CreateRelativePathString(target, "/b");
  // If the full text fitted the default buffer, nothing would be cut and the checks below would
  // prove nothing. It is 804 characters long: "../t" and 100 times "/element".
  ASSERT_GT(full.size(), util::io::PATH_BUFFER_SIZE);
  std::vector<char> out(util::io::PATH_BUFFER_SIZE + 16, '#');
  // Without a size argument the bound is PATH_BUFFER_SIZE; the 16 extra bytes behind it make a
  // write past that bound visible.
  util::io::CreateRelativePath(target.c_str(), "/b", out.data());
  EXPECT_EQ(std::string(out.data()), full.substr(0, util::io::PATH_BUFFER_SIZE - 1));
  EXPECT_EQ(out[util::io::PATH_BUFFER_SIZE], '#');
  char small[10];
  util::io::CreateRelativePath(target.c_str(), "/b", small, sizeof(small));
  EXPECT_EQ(std::string(small), full.substr(0, 9));
}

// The result leads from the place named by the relative path back to the working directory. For
// "/w/p/s" and "../x/y/", "x/" and "y/" each need one "../" to leave, and the ".." that climbed
// out of "s" needs "s/" to return, giving "../../s/".
TEST(PathUtil, CreateInverseRelativePath) {
  struct Case {
    const char* cwd;
    const char* relative;
    const char* expected;
  } cases[] = {
      {"C:\\w\\p\\s", "../x/y/", "../../s/"},
      {"/w/p/s", "../x/y/", "../../s/"},
      {"/w/p/s", "x/y/", "../../"},
      {"/w/p/s", "x/y", "../"},  // a last element without '/' adds nothing
      {"/w/p/s", "../../x/", "../p/s/"},
      {"/w/p/s", "../../../x/", "../w/p/s/"},
      {"/w/p/s", "../../../../x/", "../" "/w/p/s/"},  // start reached: the whole text
      {"/w/p/s/", "../x/", "../s//"},
      {"/w", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(util::io::CreateInverseRelativePath(c.cwd, c.relative), c.expected) << c.cwd << " " << c.relative;
  }
}

TEST(PathUtil, CreateInverseRelativePathToCwdUsesTheCurrentDirectory) {
  TempDir dir;
  fs::create_directories(dir.path() / "p" / "s");
  // Declared after the directory and so destroyed before it: the old working directory is back
  // before the folder is removed.
  ScopedChdir chdir(dir.path() / "p" / "s");
  char out[util::io::PATH_BUFFER_SIZE];
  util::io::CreateInverseRelativePathToCwd("../x/y/", out);
  EXPECT_STREQ(out, "../../s/");
  util::io::CreateInverseRelativePathToCwd("../../x/", out, sizeof(out));
  EXPECT_EQ(std::string(out), "../p/s/");
  char small[4];
  // The uncut result would be "../../../"; four bytes hold its first three characters and the
  // terminator.
  util::io::CreateInverseRelativePathToCwd("a/b/c/", small, sizeof(small));
  EXPECT_STREQ(small, "../");
}

// Issued numbers outlast a single call, so without a reset on both sides the expected "A0Z" would
// depend on which tests ran earlier.
class Abbreviation : public ::testing::Test {
protected:
  void SetUp() override { util::io::ResetPathUtility(); }
  void TearDown() override { util::io::ResetPathUtility(); }
};

// 99 characters is the longest last element that stays as it is; at 100 the abbreviation starts.
TEST_F(Abbreviation, ShortNamesStayTheSame) {
  const std::string name99(99, 'n');
  EXPECT_EQ(util::io::AbbreviateLong("dir/" + name99), "dir/" + name99);
  EXPECT_EQ(util::io::AbbreviateLong(""), "");
  // Only the last element counts.
  const std::string longDir = std::string(150, 'd') + "/short.txt";
  EXPECT_EQ(util::io::AbbreviateLong(longDir), longDir);
}

// The result is 80 + 3 + 20 = 103 characters, longer than the 100 it replaces and itself over the
// limit. Issued abbreviations must therefore be recognised, or a second pass would abbreviate them
// again.
TEST_F(Abbreviation, LongNamesGetStableNumberedAbbreviations) {
  const std::string name100 = std::string(80, 'h') + std::string(20, 't');
  const std::string abbreviation = std::string(80, 'h') + "A0Z" + std::string(20, 't');
  EXPECT_EQ(util::io::AbbreviateLong(name100), abbreviation);
  EXPECT_EQ(abbreviation.size(), 103u);
  EXPECT_EQ(util::io::AbbreviateLong("a/b/" + name100), "a/b/" + abbreviation);
  // An issued abbreviation passed back comes back unchanged.
  EXPECT_EQ(util::io::AbbreviateLong("d/" + abbreviation), "d/" + abbreviation);

  // Same first 80 and last 20 characters, different middles: n = 0 and 1.
  const std::string head(80, 'H'), tail(20, 'T');
  // Numbering starts at 0 here although "A0Z" was already issued above: the count belongs to the
  // pair of head and tail, and 'H' differs from 'h'.
  const std::string first = head + std::string(20, '1') + tail;
  const std::string second = head + std::string(20, '2') + tail;
  EXPECT_EQ(util::io::AbbreviateLong(first), head + "A0Z" + tail);
  EXPECT_EQ(util::io::AbbreviateLong(second), head + "A1Z" + tail);
  EXPECT_EQ(util::io::AbbreviateLong(first), head + "A0Z" + tail);
  EXPECT_EQ(util::io::AbbreviateLong("x\\y/" + second), "x\\y/" + head + "A1Z" + tail);

  // After a reset the numbering starts again.
  util::io::ResetPathUtility();
  // The second name now gets 0, since numbers follow the order of first requests and not the name
  // itself.
  EXPECT_EQ(util::io::AbbreviateLong(second), head + "A0Z" + tail);
}

} // namespace
