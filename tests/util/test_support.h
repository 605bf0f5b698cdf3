#pragma once
// Helpers shared by the util tests: a temporary directory that removes
// itself, a scoped change of the current directory, and whole-file reads.

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <fstream>
#include <sstream>
#include <string>

#include "scratch_dir.h"

namespace util_test {

// A scratch folder of the shared helper, by its canonical path.
class TempDir {
public:
  TempDir() : m_scratch("util-test"), m_path(boost::filesystem::canonical(m_scratch.str())) {}
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const boost::filesystem::path& path() const { return m_path; }
  std::string str() const { return m_path.string(); }

private:
  ostrel_test::ScratchDir m_scratch;
  boost::filesystem::path m_path;
};

class ScopedChdir {
public:
  explicit ScopedChdir(const boost::filesystem::path& to) : m_previous(boost::filesystem::current_path()) {
    boost::filesystem::current_path(to);
  }
  ~ScopedChdir() { boost::filesystem::current_path(m_previous); }
  ScopedChdir(const ScopedChdir&) = delete;
  ScopedChdir& operator=(const ScopedChdir&) = delete;

private:
  boost::filesystem::path m_previous;
};

// A literal text as a POSIX extended regular expression.
inline std::string Literal(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string(".[]()*+?{}|^$\\").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

inline std::string ReadFile(const boost::filesystem::path& path) {
  std::ifstream in(path.string(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const boost::filesystem::path& path, const std::string& text) {
  std::ofstream out(path.string(), std::ios::binary);
  out << text;
}

} // namespace util_test
