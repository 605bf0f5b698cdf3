// Helpers of the exprvhdl tests: temporary folders, running the program as
// a child process, and capturing what a Generator prints.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "exprvhdl/exprvhdl.h"
#include "scratch_dir.h"

namespace exprvhdl::test {

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);
bool file_exists(const std::string& path);

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes (a scratch folder of the shared helper).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  ostrel_test::ScratchDir scratch_;
  std::string path_;
};

struct RunResult {
  int status = -1;  // exit status, or -1 when the child did not exit normally
  std::string out;
  std::string err;
};

// Runs the exprvhdl program with the arguments in the folder cwd.
RunResult run_program(const std::vector<std::string>& args, const std::string& cwd);

// Runs a shell command in cwd; returns its exit status and its combined output.
RunResult run_shell(const std::string& command, const std::string& cwd);

// A Generator whose standard output and error go to memory.
class CapturedGenerator {
 public:
  CapturedGenerator();
  ~CapturedGenerator();
  Generator& g() { return *generator_; }
  std::string out();
  std::string err();

 private:
  char* out_buf_ = nullptr;
  std::size_t out_len_ = 0;
  char* err_buf_ = nullptr;
  std::size_t err_len_ = 0;
  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
  Generator* generator_ = nullptr;
};

// Parses the source with a fresh captured generator; returns the trace.
std::string parse_and_trace(CapturedGenerator& cg, const std::string& source);

// Texts of the token list after parsing and flattening the source.
std::vector<std::string> tokens_of(const std::string& source);

std::string examples_dir();
std::string data_dir();

}  // namespace exprvhdl::test
