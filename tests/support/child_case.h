#pragma once
// A test case's body in a child process of its own, for the cases whose
// code under test can kill its process (a core built from a faulty rule
// that follows a null pointer, a loop that never ends, one that allocates
// without end): such a fault fails that case alone, and the program goes on
// with its other cases instead of dying with them unrun.
//
// The child runs the body with the case's assertions as usual (their
// failures are printed as they happen, from the child) and ends with status
// 0 when none of the body's own assertions failed (a failure the case had
// before the fork is not the body's), 1 otherwise; an exception that leaves
// the body fails it too (the child never unwinds into the test program's
// own loop over its cases). An alarm stops it after timeLimit seconds; with
// a bound in megabytes, its address space may grow by at most that much
// beyond what the program held when the child was made (so that the
// sanitizers' reserved shadow memory does not count), and an allocation
// past it fails. In the sanitized build, when asked, the child runs the
// leak checker on what the body left before it ends (objects the fixture
// still holds through memory the checker does not read, such as blocks
// mapped outside the heap, would show as leaked). The parent fails the case
// when the child failed, and names the signal that ended a child that died.
// The body's objects live in the child only: nothing it makes reaches the
// parent.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace ostrel_test {

// The address space this process holds now, in bytes.
inline long long addressSpaceBytes() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0;
  statm >> pages;
  return pages * ::sysconf(_SC_PAGESIZE);
}

// Bounds the address space of this process to what it holds now and
// `megabytes` more.
inline void boundAddressSpace(long megabytes) {
  const rlim_t limit = rlim_t(addressSpaceBytes() + (long long)megabytes * 1024 * 1024);
  const struct rlimit space {limit, limit};
  ::setrlimit(RLIMIT_AS, &space);
}

inline void inChildProcess(const std::function<void()>& body, unsigned timeLimit = 1800, long megabytes = 0,
                           [[maybe_unused]] bool checkLeaks = false) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return;
  }
  if (pid == 0) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const ::testing::TestResult* result = test ? test->result() : nullptr;
    const int before = result ? result->total_part_count() : 0;
    if (megabytes > 0) boundAddressSpace(megabytes);
    alarm(timeLimit);
    bool bodyFailed = false;
    try {
      body();
    } catch (const std::exception& e) {
      bodyFailed = true;
      std::fprintf(stderr, "the case's body ended with an exception: %s\n", e.what());
    } catch (...) {
      bodyFailed = true;
      std::fprintf(stderr, "the case's body ended with an exception of an unknown type\n");
    }
#if defined(__SANITIZE_ADDRESS__)
    // The child leaves by _exit, so the leak check runs here.
    if (checkLeaks && __lsan_do_recoverable_leak_check()) {
      bodyFailed = true;
      std::fprintf(stderr, "the leak checker found memory the case's body left unreachable\n");
    }
#endif
    std::fflush(nullptr);
    bool failed = bodyFailed || (!result && ::testing::Test::HasFailure());
    for (int k = before; result && k < result->total_part_count(); ++k)
      failed = failed || result->GetTestPartResult(k).failed();
    _exit(failed ? 1 : 0);
  }
  int status = 0;
  pid_t waited = 0;
  do waited = waitpid(pid, &status, 0);
  while (waited < 0 && errno == EINTR);
  const std::string bound =
      megabytes > 0 ? ", its address space bounded to " + std::to_string(megabytes) + " MB beyond the program's"
                    : std::string();
  if (waited != pid) {
    ADD_FAILURE() << "waitpid: " << std::strerror(errno);
  } else if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    ADD_FAILURE() << "the case's process died on signal " << signal << " (" << strsignal(signal) << ")"
                  << (signal == SIGALRM ? ", stopped after " + std::to_string(timeLimit) + " s" : std::string())
                  << bound;
  } else if (WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the case failed in its own process" << bound << " (its failures are printed above)";
  }
}

} // namespace ostrel_test
