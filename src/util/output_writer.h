#pragma once
// Indenting text writers for code generators. OutputWriter keeps an
// indentation level (four blanks per level) and defines the output
// operations; FileWriter writes to a file, StreamWriter collects the text in
// memory.
//
// Only Write(const char*) and WriteNewLine() touch the stream. Every other
// form forwards through the virtual table, so an override of
// Write(const char*) sees every piece of text but WriteNewLine's newline, and
// an override of WriteIndented(const std::string&) sees every indented and
// line-wise write.

#include <boost/format/format_fwd.hpp>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace boost::filesystem {
class path;
}

namespace util::io {

class OutputWriter {
public:
  static constexpr std::uint64_t MAX_INDENT_LEVEL = 20;
  // indent_strings[i] holds 4 * i blanks.
  static const char* const indent_strings[MAX_INDENT_LEVEL];

  OutputWriter() = default;
  OutputWriter(const OutputWriter& other) = default;
  OutputWriter& operator=(const OutputWriter& other) = default;
  virtual ~OutputWriter();

  virtual bool IsWritable() const = 0;
  virtual void Write(const char* text) = 0;
  virtual void Write(const std::string& text) = 0;
  virtual void Write(const boost::format& text) = 0;
  virtual void WriteLine(const char* text) = 0;
  virtual void WriteLine(const std::string& text) = 0;
  virtual void WriteLine(const boost::format& text) = 0;
  virtual void WriteIndented(const char* text) = 0;
  virtual void WriteIndented(const std::string& text) = 0;
  virtual void WriteIndented(const boost::format& text) = 0;
  virtual void WriteNewLine() = 0;

  // One level deeper, modulo MAX_INDENT_LEVEL (level 19 + 1 gives 0).
  void Indent();
  // One level shallower; at level 0 a violated internal restriction that ends
  // the process.
  void Outdent();

  std::uint64_t GetIndentLevel() const { return m_indentLevel; }

protected:
  std::uint64_t m_indentLevel = 0;
};

// The output operations shared by FileWriter and StreamWriter, over any
// std::ostream that the derived class owns.
class BasicStreamOutputWriter : public OutputWriter {
public:
  using OutputWriter::Write;
  using OutputWriter::WriteIndented;
  using OutputWriter::WriteLine;

  void Write(const char* text) override;
  void Write(const std::string& text) override;
  void Write(const boost::format& text) override;
  void WriteLine(const char* text) override;
  void WriteLine(const std::string& text) override;
  void WriteLine(const boost::format& text) override;
  void WriteIndented(const char* text) override;
  void WriteIndented(const std::string& text) override;
  void WriteIndented(const boost::format& text) override;
  void WriteNewLine() override;

protected:
  BasicStreamOutputWriter() = default;
  BasicStreamOutputWriter(const BasicStreamOutputWriter&) = default;
  BasicStreamOutputWriter& operator=(const BasicStreamOutputWriter&) = default;

  virtual std::ostream& Stream() = 0;
};

// Writes to a file opened at construction with the given stream open mode
// (the output mode is always added). A file that cannot be opened gives a
// closed writer that accepts every call and writes nothing.
class FileWriter : public BasicStreamOutputWriter {
public:
  FileWriter(const std::string& path, int mode);
  FileWriter(const boost::filesystem::path& path, int mode);
  FileWriter(const char* path, int mode);
  ~FileWriter() override;

  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  bool IsOpen() const;
  bool IsWritable() const override;
  // Closes the file if it is open; afterwards every write is ignored.
  void Close();
  const std::string& GetPath() const;

protected:
  std::ostream& Stream() override;

private:
  std::ofstream m_stream;
  std::string m_path;
};

// Collects the text in memory.
class StreamWriter : public BasicStreamOutputWriter {
public:
  StreamWriter();
  ~StreamWriter() override;

  bool IsWritable() const override;
  // A copy of everything written so far.
  std::string ToString();

protected:
  std::ostream& Stream() override;

private:
  std::ostringstream m_stream;
};

} // namespace util::io
