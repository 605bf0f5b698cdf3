#pragma once
// Compiling and running generated C++ model code in the tests: a scratch
// directory per test, the build's C++ compiler (handed over by the build as
// ostrel_test::cxxCompiler()) with GMP, and running a program with its output
// captured.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gmpxx.h>
#include <gtest/gtest.h>

#include "ostrel_test_paths.h"

namespace simulation::testing {

// An empty directory of its own for the running test, below the test
// program's working directory.
inline boost::filesystem::path scratchDirectory() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name)
    if (c == '/')
      c = '_';
  // One name per test: a death test's child process, which runs the test
  // again, works in the same directory.
  const boost::filesystem::path dir = boost::filesystem::current_path() / "cmodel_scratch" / name;
  boost::filesystem::remove_all(dir);
  boost::filesystem::create_directories(dir);
  return dir;
}

// Runs a shell command; returns its exit status (-1 when it did not end
// normally) and its standard output and error in `output`.
inline int runCommand(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe)
    return -1;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    output.append(buffer, n);
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Compiles the sources into `program` with the build's C++ compiler as
// C++17, the include directories given, GMP's C++ and C libraries. Returns
// an assertion result that carries the compiler's messages.
inline ::testing::AssertionResult compileProgram(const std::vector<boost::filesystem::path>& sources,
                                                 const boost::filesystem::path& program,
                                                 const std::vector<boost::filesystem::path>& includes) {
  std::string command = quoted(ostrel_test::cxxCompiler()) + " -std=c++17 -O0";
  for (const auto& dir : includes)
    command += " -I" + quoted(dir.string());
  for (const auto& source : sources)
    command += " " + quoted(source.string());
  command += " -o " + quoted(program.string()) + " -lgmpxx -lgmp";
  std::string output;
  const int status = runCommand(command, output);
  if (status != 0)
    return ::testing::AssertionFailure() << "compilation failed (" << status << "): " << command << "\n" << output;
  return ::testing::AssertionSuccess();
}

// A seeded value of the width: 0, -1 and the extremes now and then, else a
// random value of the width, signed, or when `unsignedToo` signed or
// unsigned.
inline mpz_class drawValue(int width, std::mt19937_64& rng, bool unsignedToo) {
  const mpz_class top = mpz_class(1) << (width - 1);
  switch (rng() % 10) {
  case 0:
    return 0;
  case 1:
    return -1;
  case 2:
    return -top;
  case 3:
    return unsignedToo ? mpz_class(2 * top - 1) : mpz_class(top - 1);
  default:
    break;
  }
  mpz_class r;
  for (int k = 0; k * 64 < width; ++k)
    r = (r << 64) + mpz_class(std::to_string(rng()));
  mpz_fdiv_r_2exp(r.get_mpz_t(), r.get_mpz_t(), static_cast<mp_bitcnt_t>(width));
  return unsignedToo && rng() % 2 ? r : mpz_class(r - top);
}

// Sets FABRIX_ROOTDIR (or unsets it) for the lifetime of the object.
class InstallRoot {
public:
  explicit InstallRoot(const std::optional<std::string>& value) {
    if (const char* old = std::getenv("FABRIX_ROOTDIR"))
      m_old = old;
    if (value)
      ::setenv("FABRIX_ROOTDIR", value->c_str(), 1);
    else
      ::unsetenv("FABRIX_ROOTDIR");
  }
  ~InstallRoot() {
    if (m_old)
      ::setenv("FABRIX_ROOTDIR", m_old->c_str(), 1);
    else
      ::unsetenv("FABRIX_ROOTDIR");
  }
  InstallRoot(const InstallRoot&) = delete;
  InstallRoot& operator=(const InstallRoot&) = delete;

private:
  std::optional<std::string> m_old;
};

} // namespace simulation::testing
