/*
 * Checks the indenting text writer through its two concrete forms, one collecting text in memory
 * and one writing to a file. Text passes through the write functions, which put the current
 * level's blanks before each line, and is then compared as a whole string or read back from disk.
 * The level is state of the writer: it wraps at the top, and going below zero ends the process.
 */
#include "util/output_writer.h"

#include "test_support.h"

#include <boost/filesystem/path.hpp>
#include <boost/format.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace {

using util::io::FileWriter;
using util::io::OutputWriter;
using util::io::StreamWriter;
using util_test::ReadFile;
using util_test::TempDir;

// Only levels up to 19 can be reached this way, because Indent wraps to 0 after that.
void SetLevel(OutputWriter& writer, int level) {
  for (int i = 0; i < level; ++i) writer.Indent();
}

TEST(OutputWriter, IndentStringsHoldFourBlanksPerLevel) {
  for (std::uint64_t i = 0; i < OutputWriter::MAX_INDENT_LEVEL; ++i) {
    ASSERT_NE(OutputWriter::indent_strings[i], nullptr);
    EXPECT_EQ(std::string(OutputWriter::indent_strings[i]), std::string(4 * i, ' ')) << i;
  }
}

// Blanks go before each line, empty ones included: at level 1 "a\n\nb\n" gets them three times,
// and the newline at the end starts no fourth line. An empty text still gets its blanks. WriteLine
// differs by the newline it adds.
TEST(OutputWriter, IndentedAndLineWiseTexts) {
  enum Op { kLine, kIndented };
  struct Case {
    int level;
    Op op;
    std::string text;
    std::string expected;
  } cases[] = {
      {2, kLine, "a", "        a\n"},
      {1, kIndented, "a\nb", "    a\n    b\n"},
      {1, kIndented, "a\n\nb\n", "    a\n    \n    b\n"},
      {3, kIndented, "no newline", "            no newline"},
      {1, kLine, "", "    \n"},
      {1, kLine, "a\nb", "    a\n    b\n"},
      {0, kIndented, "\n", "\n"},
      {1, kIndented, "", "    "},
  };
  for (const Case& c : cases) {
    StreamWriter writer;
    SetLevel(writer, c.level);
    if (c.op == kLine) {
      writer.WriteLine(c.text);
    } else {
      writer.WriteIndented(c.text);
    }
    EXPECT_EQ(writer.ToString(), c.expected) << "level " << c.level << " text '" << c.text << "'";
  }
}

TEST(OutputWriter, AllOverloadsProduceTheSameText) {
  StreamWriter writer;
  writer.Indent();
  writer.Write("x");
  writer.Write(std::string("y"));
  writer.Write(boost::format("%d") % 1);
  writer.WriteNewLine();
  writer.WriteLine("c");
  writer.WriteLine(std::string("s"));
  writer.WriteLine(boost::format("f%s") % "mt");
  // Indentation belongs to the call and not to the column. This text ends without a newline, so
  // the next call puts its four blanks in the middle of the line, giving "    i    j".
  writer.WriteIndented("i");
  writer.WriteIndented(boost::format("%c\n") % 'j');
  EXPECT_EQ(writer.ToString(), "xy1\n    c\n    s\n    fmt\n    i    j\n");
  EXPECT_TRUE(writer.IsWritable());
}

TEST(OutputWriter, StreamWriterCollectsTextInOrder) {
  StreamWriter writer;
  writer.Write("x");
  writer.WriteNewLine();
  writer.WriteLine("y");
  EXPECT_EQ(writer.ToString(), "x\ny\n");
}

TEST(OutputWriter, IndentWrapsAfterTwentyLevelsAndOutdentGoesBack) {
  StreamWriter writer;
  SetLevel(writer, 19);
  EXPECT_EQ(writer.GetIndentLevel(), 19u);
  // The twentieth step goes from 19 to 0 instead of past the table of indent strings. Two more
  // steps and one back then give level 1.
  writer.Indent();
  EXPECT_EQ(writer.GetIndentLevel(), 0u);
  writer.Indent();
  writer.Indent();
  writer.Outdent();
  EXPECT_EQ(writer.GetIndentLevel(), 1u);
  writer.WriteLine("a");
  EXPECT_EQ(writer.ToString(), "    a\n");
}

TEST(OutputWriter, CopyCarriesTheLevel) {
  struct Probe : util::io::BasicStreamOutputWriter {
    std::ostringstream out;
    bool IsWritable() const override { return true; }
    std::ostream& Stream() override { return out; }
  };
  Probe a;
  SetLevel(a, 3);
  Probe b;
  // Named explicitly to assign the base part alone, since the ostringstream member rules out
  // copying a whole Probe.
  b.OutputWriter::operator=(a);
  EXPECT_EQ(b.GetIndentLevel(), 3u);
}

// Every form reaches the stream through Write(const char*) and the
// indenting forms through WriteIndented(const std::string&).
TEST(OutputWriter, FormsForwardThroughTheVirtualTable) {
  // The using declarations keep the string and format overloads visible beside the overrides.
  struct Spy : StreamWriter {
    using StreamWriter::Write;
    using StreamWriter::WriteIndented;
    std::vector<std::string> pieces, indented;
    void Write(const char* text) override {
      pieces.emplace_back(text);
      StreamWriter::Write(text);
    }
    void WriteIndented(const std::string& text) override {
      indented.push_back(text);
      StreamWriter::WriteIndented(text);
    }
  };
  Spy spy;
  spy.Indent();
  spy.Write(std::string("s"));
  spy.WriteLine(boost::format("%s") % "l");
  spy.WriteIndented("i");
  spy.WriteNewLine();
  // WriteLine hands "l\n" to WriteIndented, which writes the blanks and the line as separate
  // pieces. WriteNewLine leaves no piece, so it does not pass through Write(const char*), though
  // its newline is in the final text.
  EXPECT_EQ(spy.pieces, (std::vector<std::string>{"s", "    ", "l\n", "    ", "i"}));
  EXPECT_EQ(spy.indented, (std::vector<std::string>{"l\n", "i"}));
  EXPECT_EQ(spy.ToString(), "s    l\n    i\n");
}

TEST(OutputWriterDeathTest, OutdentAtLevelZeroIsARestriction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  StreamWriter writer;
  // The line number is matched as plain digits, so edits to the source file do not break the test.
  EXPECT_EXIT(writer.Outdent(), ::testing::ExitedWithCode(100),
              "^Internal Error: Pendric Ostrel Advanced Internal Restriction: 'm_indentLevel > 0' in "
              "util::io::OutputWriter::Outdent at src/util/output_writer\\.cpp:[0-9]+\\. \n"
              "Error: Pendric Ostrel Advanced Internal Restriction: 'm_indentLevel > 0' in "
              "util::io::OutputWriter::Outdent at src/util/output_writer\\.cpp:[0-9]+\\. $");
}

TEST(FileWriter, WritesUntilClosedThenIgnoresWrites) {
  TempDir dir;
  const auto path = dir.path() / "out.txt";
  FileWriter writer(path.string(), std::ios_base::out | std::ios_base::trunc);
  EXPECT_TRUE(writer.IsOpen());
  EXPECT_TRUE(writer.IsWritable());
  EXPECT_EQ(writer.GetPath(), path.string());
  writer.Indent();
  writer.WriteLine("a");
  writer.Write("b");
  writer.WriteNewLine();
  writer.Close();
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_FALSE(writer.IsWritable());
  // After Close, writes are dropped without an error and a second Close is allowed; the file keeps
  // what it had.
  writer.WriteLine("after");
  writer.WriteNewLine();
  writer.Close();
  EXPECT_EQ(ReadFile(path), "    a\nb\n");
}

TEST(FileWriter, ConstructorsAndModes) {
  TempDir dir;
  const auto path = dir.path() / "modes.txt";
  {
    FileWriter writer(path, std::ios_base::out | std::ios_base::trunc);
    writer.Write("first\n");
  }  // the destructor closes
  EXPECT_EQ(ReadFile(path), "first\n");
  {
    // The output mode is always added: app alone still writes.
    FileWriter writer(path.string().c_str(), std::ios_base::app);
    writer.Write("second\n");
  }
  EXPECT_EQ(ReadFile(path), "first\nsecond\n");
  {
    // Opening with truncate is enough to empty the file, even though nothing is written.
    FileWriter writer(path.string(), std::ios_base::out | std::ios_base::trunc);
  }
  EXPECT_EQ(ReadFile(path), "");
}

TEST(FileWriter, UnopenableFileGivesAClosedWriterThatAcceptsCalls) {
  TempDir dir;
  // The writer does not create parent directories, so the file cannot be opened. The constructor
  // does not throw; IsOpen is how a caller finds out, and the calls below do nothing.
  FileWriter writer((dir.path() / "missing" / "x.txt").string(), std::ios_base::out);
  EXPECT_FALSE(writer.IsOpen());
  writer.WriteLine("x");
  writer.WriteIndented("y\nz");
  writer.WriteNewLine();
  writer.Close();
  EXPECT_FALSE(boost::filesystem::exists(dir.path() / "missing"));
}

} // namespace
