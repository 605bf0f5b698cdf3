// The folder's exception texts, the folder log's levels and flushing, and
// the generated folder key constants against their table and the golden
// list.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sharemill/folder_key_constants_table.h"
#include "sharemill/sharemill_exception.h"
#include "sharemill_support.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "ostrel_test_paths.h"

namespace {

using sharemill_test::FolderTest;
using sharemill_test::LogCapture;
using sharemill_test::ScratchDir;

class SharemillExceptionTest : public FolderTest {};

TEST_F(SharemillExceptionTest, MessageWithAndWithoutModel) {
  vorsk::Model* plain = model("filter");
  vorsk::Model* tupleNamed = vorsk::Model::create(design, pv("(dupName 0 \"my model\")"));
  // The exception is held by value, so each row also passes through the copy constructor on its
  // way into the vector.
  struct Case {
    const char* what;
    folder::SharemillException exception;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"model and message", folder::SharemillException(*plain, "Channel In and/or Channel Out block missing."),
       "Error during ALU Folding of model \"filter\": Channel In and/or Channel Out block missing."},
      {"model alone", folder::SharemillException(*plain), "Error during ALU Folding of model \"filter\""},
      {"model, empty message", folder::SharemillException(*plain, ""), "Error during ALU Folding of model \"filter\""},
      {"message alone", folder::SharemillException("Unable to support multiple channels"),
       "Unable to support multiple channels"},
      {"neither", folder::SharemillException(std::string()), ""},
      {"tuple name", folder::SharemillException(*tupleNamed, "x"),
       "Error during ALU Folding of model \"" + tupleNamed->getName()->toString() + "\": x"},
  };
  // An empty message counts as no message: the row with "" expects the text without the colon,
  // like the row with the model alone.
  for (const Case& c : cases) EXPECT_EQ(c.exception.getErrorMessage(), c.expected) << c.what;
  // The tuple name is printed in the kit's text form, quotes of its string
  // element included.
  EXPECT_NE(cases.back().expected.find("\"my model\""), std::string::npos);
}

// Covers copy construction, assignment and throwing. The model is compared by pointer, so a copy
// must refer to the same model.
TEST_F(SharemillExceptionTest, CopiesKeepModelAndMessage) {
  vorsk::Model* m = model("m");
  const folder::SharemillException original(*m, "text");
  const folder::SharemillException copy(original);
  EXPECT_EQ(copy.getModel(), m);
  EXPECT_EQ(copy.getMessage(), "text");
  // Starts with a message and no model, so the assignment has to bring over both.
  folder::SharemillException assigned("other");
  assigned = original;
  EXPECT_EQ(assigned.getModel(), m);
  EXPECT_EQ(assigned.getErrorMessage(), original.getErrorMessage());
  try {
    throw folder::SharemillException(*m);
  } catch (const folder::SharemillException& caught) {
    EXPECT_EQ(caught.getErrorMessage(), "Error during ALU Folding of model \"m\"");
  }
}

// Opens the file through a stream of its own, so it sees only what the log has already flushed. A
// file that is empty or cannot be opened gives an empty string.
std::string fileText(const boost::filesystem::path& path) {
  std::ifstream in(path.string());
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

TEST(FolderLogTest, WritesExactlyAtOrBelowItsLevelAndFlushesEachWrite) {
  ScratchDir dir;
  const auto path = dir.path() / "sharemill.log";
  for (int logLevel = 0; logLevel <= 4; ++logLevel) {
    // Each round opens a new log on the same path, which starts the file afresh; that is why
    // expected starts empty too.
    folder::FolderLog log(path, static_cast<folder::FolderLog::LogLevel>(logLevel));
    std::string expected;
    // Message levels run one past the highest log level, so even level 4 has a message to
    // suppress. At log level 2 the file grows to "m0<0>m1<1>m2<2>" and stays there for levels 3 to
    // 5.
    for (int level = 0; level <= 5; ++level) {
      EXPECT_EQ(log.willPrint(level), level <= logLevel);
      log.log(level, "m" + std::to_string(level));
      if (level <= logLevel) expected += "m" + std::to_string(level);
      // Read back at once: every write is flushed, nothing is added.
      EXPECT_EQ(fileText(path), expected) << "log level " << logLevel << ", message level " << level;
      log.log(level, boost::format("<%d>") % level);
      if (level <= logLevel) expected += "<" + std::to_string(level) + ">";
      EXPECT_EQ(fileText(path), expected);
    }
    // The overloads without a level write at each log level tried, 0 included.
    log.log("plain");
    log.log(boost::format("%s|") % "fmt");
    expected += "plain" + std::string("fmt|");
    EXPECT_EQ(fileText(path), expected);
  }
}

TEST(FolderLogTest, SecondLogOnThePathReplacesTheFile) {
  ScratchDir dir;
  const auto path = dir.path() / "sharemill.log";
  {
    // The inner block destroys the first log, so its file is closed before the second one opens
    // it.
    folder::FolderLog first(path, folder::FolderLog::defaultLogLevel);
    first.log("Folder was invoked on model \"a\"\n");
  }
  folder::FolderLog second(path, folder::FolderLog::defaultLogLevel);
  EXPECT_EQ(fileText(path), "");
  second.log("x");
  EXPECT_EQ(fileText(path), "x");
}

TEST(FolderLogTest, DestroyedCurrentLogClearsTheGlobal) {
  // The pointer is global to the process, so the test puts back whatever was set before it.
  folder::FolderLog* previous = folder::g_folderLog;
  ScratchDir dir;
  {
    // Declared outside the inner blocks so that it outlives both the current log and the bystander
    // and can be made current in between.
    folder::FolderLog other(dir.path() / "other.log", folder::FolderLog::defaultLogLevel);
    {
      folder::FolderLog current(dir.path() / "current.log", folder::FolderLog::defaultLogLevel);
      folder::g_folderLog = &current;
    }
    EXPECT_EQ(folder::g_folderLog, nullptr);
    folder::g_folderLog = &other;
    {
      // A log that is not the current one leaves the pointer alone.
      folder::FolderLog bystander(dir.path() / "bystander.log", folder::FolderLog::defaultLogLevel);
    }
    EXPECT_EQ(folder::g_folderLog, &other);
  }
  // The log made current second has now been destroyed as well, which clears the pointer again.
  EXPECT_EQ(folder::g_folderLog, nullptr);
  folder::g_folderLog = previous;
}

class FolderKeysTest : public FolderTest {};

// Skips empty lines and lines starting with '#', so the table and the golden list may carry
// comments. A file that cannot be opened fails the test and yields no lines.
std::vector<std::string> readLines(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

TEST_F(FolderKeysTest, ConstantsMatchTheirTableAndTheGoldenList) {
  // The data table: kind, name, text, use.
  std::vector<std::string> tableNames;
  // Runs parallel to tableNames: the same index means the same row. A row of kind "key" becomes
  // its name and text; a row of another kind shows "(not exported)" in place of the name.
  std::vector<std::string> listed;
  for (const std::string& row : readLines(ostrel_test::sourceDir() + "/src/sharemill/keys/folder_keys.tsv")) {
    std::istringstream fields(row);
    std::string kind, name, text;
    std::getline(fields, kind, '\t');
    std::getline(fields, name, '\t');
    std::getline(fields, text, '\t');
    tableNames.push_back(name);
    listed.push_back((kind == "key" ? name : std::string("(not exported)")) + " " + text);
  }
  EXPECT_EQ(listed, readLines(ostrel_test::testDataDir() + "/folder_keys_golden.txt"));

  // Fatal, because the loop below looks names up in the table; equal sizes also catch a row that
  // has no compiled entry.
  ASSERT_EQ(std::size(folder::testing::kFolderKeyEntries), tableNames.size());
  std::size_t exported = 0;
  for (const auto& entry : folder::testing::kFolderKeyEntries) {
    SCOPED_TRACE(entry.name);
    const std::string text = entry.constant->getString();
    // The entries need not follow the table's order, so each is found by name and its position
    // then selects the line in listed.
    const auto at = std::find(tableNames.begin(), tableNames.end(), entry.name);
    ASSERT_NE(at, tableNames.end());
    EXPECT_EQ(listed[at - tableNames.begin()], (entry.exported ? entry.name : std::string("(not exported)")) + " " + text);
    // The constant is the kit's interned string of its text in this context.
    EXPECT_EQ(static_cast<const vorsk::Value*>(entry.constant->get_ptr()),
              static_cast<const vorsk::Value*>(vorsk::StringValue::get(text, ctx).get_ptr()));
    exported += entry.exported ? 1 : 0;
  }
  // A fixed count, so exporting or withdrawing a key means changing this number along with the
  // table and the golden list.
  EXPECT_EQ(exported, 25u);
}

} // namespace
