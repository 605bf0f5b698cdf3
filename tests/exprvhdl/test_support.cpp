/*
 * Lets the tests watch the program in two ways: as a child process whose two output streams go to
 * files, and as a Generator inside the test process that prints to memory. Direct runs and shell
 * commands share one fork-and-exec routine, which waits for the child and then reads the files
 * back. In-process runs set the line and the source, parse, and may then flatten; these steps
 * build on state kept in the same Generator, so their order matters.
 */
#include "test_support.h"
#include "ostrel_test_paths.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace exprvhdl::test {

// A file that cannot be opened gives an empty string, just like an empty file. Binary mode keeps
// line ends as they are.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

// path_ is filled from scratch_, so scratch_ must stay declared before it in the class.
TempDir::TempDir() : scratch_("exprvhdl_test"), path_(scratch_.str()) {}

TempDir::~TempDir() = default;

namespace {

// argv[0] must be the path of the program, as execv does not search PATH. Output goes to files, so
// the child cannot block on a full pipe while the parent waits.
RunResult run_child(const std::vector<std::string>& argv, const std::string& cwd) {
  TempDir capture;
  const std::string out_path = capture.file("stdout");
  const std::string err_path = capture.file("stderr");
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    const int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Status 126 means the child could not be set up, 127 that execv failed. _exit skips the exit
    // handlers and stdio buffers inherited from the test process.
    if (out_fd < 0 || err_fd < 0) _exit(126);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  RunResult r;
  // A child ended by a signal has no exit status and is reported as -1.
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  return r;
}

}  // namespace

RunResult run_program(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> argv{ostrel_test::exprvhdlProgram()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_child(argv, cwd);
}

RunResult run_shell(const std::string& command, const std::string& cwd) {
  RunResult r = run_child({"/bin/sh", "-c", command}, cwd);
  // Error output is put behind all standard output, not mixed in by time; r.err still holds it
  // separately.
  r.out += r.err;
  return r;
}

// The streams keep the addresses of the buffer and length members and update them on a flush or
// close.
CapturedGenerator::CapturedGenerator() {
  out_ = open_memstream(&out_buf_, &out_len_);
  err_ = open_memstream(&err_buf_, &err_len_);
  generator_ = new Generator(out_, err_);
}

CapturedGenerator::~CapturedGenerator() {
  // The generator goes first because it was given the streams. The buffers are freed last, since
  // fclose still writes to them.
  delete generator_;
  std::fclose(out_);
  std::fclose(err_);
  std::free(out_buf_);
  std::free(err_buf_);
}

std::string CapturedGenerator::out() {
  // Without the flush, pointer and length may be out of date. The text is never reset, so each
  // call returns everything printed so far.
  std::fflush(out_);
  return std::string(out_buf_, out_len_);
}

std::string CapturedGenerator::err() {
  std::fflush(err_);
  return std::string(err_buf_, err_len_);
}

std::string parse_and_trace(CapturedGenerator& cg, const std::string& source) {
  cg.g().set_line(1);
  cg.g().set_source(source);
  cg.g().parse_source();
  return cg.out();
}

std::vector<std::string> tokens_of(const std::string& source) {
  CapturedGenerator cg;
  parse_and_trace(cg, source);
  cg.g().flatten_tree();
  return cg.g().token_texts();
}

std::string examples_dir() { return ostrel_test::exprvhdlExamplesDir(); }
std::string data_dir() { return ostrel_test::testDataDir(); }

}  // namespace exprvhdl::test
