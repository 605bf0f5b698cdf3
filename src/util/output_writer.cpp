/*
 * Writes indented text to a file or to memory. A line-wise call adds a newline and goes to
 * WriteIndented(const std::string&), which splits the text into lines and sends the indent and
 * each line through Write(const char*) to the derived class's Stream(). Output is guarded by
 * IsWritable, so a closed FileWriter ignores it while a StreamWriter accepts it. The indent level
 * belongs to the writer and affects indented and line-wise calls, not plain Write.
 */
#include "util/output_writer.h"

#include "util/zarn_assert.h"

#include <boost/filesystem/path.hpp>
#include <boost/format.hpp>

namespace util::io {

const char* const OutputWriter::indent_strings[OutputWriter::MAX_INDENT_LEVEL] = {
    "",
    "    ",
    "        ",
    "            ",
    "                ",
    "                    ",
    "                        ",
    "                            ",
    "                                ",
    "                                    ",
    "                                        ",
    "                                            ",
    "                                                ",
    "                                                    ",
    "                                                        ",
    "                                                            ",
    "                                                                ",
    "                                                                    ",
    "                                                                        ",
    "                                                                            ",
};

OutputWriter::~OutputWriter() = default;

// The wrap keeps the level a valid index into indent_strings.
void OutputWriter::Indent() { m_indentLevel = (m_indentLevel + 1) % MAX_INDENT_LEVEL; }

void OutputWriter::Outdent() {
  // The level is unsigned, so a decrement at 0 would wrap to a huge value.
  ZARN_ASSERT(m_indentLevel > 0, nullptr);
  --m_indentLevel;
}

void BasicStreamOutputWriter::Write(const char* text) {
  if (IsWritable()) {
    Stream() << text;
  }
}

// Passing the text as a C string ends it at the first null character, if it holds one.
void BasicStreamOutputWriter::Write(const std::string& text) { Write(text.c_str()); }

void BasicStreamOutputWriter::Write(const boost::format& text) { Write(text.str().c_str()); }

void BasicStreamOutputWriter::WriteLine(const char* text) {
  if (IsWritable()) {
    // The added newline selects the line-by-line branch of WriteIndented, so "a\nb" comes out as
    // two indented lines, and an empty text as the indent and a newline, unlike WriteNewLine,
    // which writes no indent.
    WriteIndented(std::string(text) + "\n");
  }
}

void BasicStreamOutputWriter::WriteLine(const std::string& text) { WriteLine(text.c_str()); }

void BasicStreamOutputWriter::WriteLine(const boost::format& text) { WriteLine(text.str().c_str()); }

void BasicStreamOutputWriter::WriteIndented(const char* text) { WriteIndented(std::string(text)); }

void BasicStreamOutputWriter::WriteIndented(const boost::format& text) { WriteIndented(text.str()); }

void BasicStreamOutputWriter::WriteIndented(const std::string& text) {
  if (!IsWritable()) return;
  // Guards against a level raised past the table by a derived class.
  const char* indent = indent_strings[m_indentLevel % MAX_INDENT_LEVEL];
  // Text without a newline gets none added, so later Write calls can continue the line.
  if (text.find('\n') == std::string::npos) {
    Write(indent);
    Write(text);
    return;
  }
  // Lines as reading a string stream line by line gives them: a final '\n'
  // ends the last line, a final piece without one is a line of its own.
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    Write(indent);
    Write(text.substr(begin, end - begin) + "\n");
    begin = end + 1;
  }
}

void BasicStreamOutputWriter::WriteNewLine() {
  if (IsWritable()) {
    Stream() << "\n";
  }
}

FileWriter::FileWriter(const std::string& path, int mode) : FileWriter(path.c_str(), mode) {}

FileWriter::FileWriter(const boost::filesystem::path& path, int mode) : FileWriter(path.string().c_str(), mode) {}

// m_path is declared after m_stream and so is initialised after it; opening in the body makes sure
// both exist.
FileWriter::FileWriter(const char* path, int mode) : m_path(path) {
  m_stream.open(m_path, static_cast<std::ios_base::openmode>(mode) | std::ios_base::out);
}

FileWriter::~FileWriter() { Close(); }

bool FileWriter::IsOpen() const { return m_stream.is_open(); }

bool FileWriter::IsWritable() const { return m_stream.is_open(); }

void FileWriter::Close() {
  // Close may run twice, by hand and from the destructor; this test makes the second call do
  // nothing.
  if (m_stream.is_open()) {
    // ofstream::close sets the failure state when closing fails.
    m_stream.close();
  }
}

const std::string& FileWriter::GetPath() const { return m_path; }

std::ostream& FileWriter::Stream() { return m_stream; }

StreamWriter::StreamWriter() = default;

StreamWriter::~StreamWriter() = default;

bool StreamWriter::IsWritable() const { return true; }

std::string StreamWriter::ToString() { return m_stream.str(); }

std::ostream& StreamWriter::Stream() { return m_stream; }

} // namespace util::io
