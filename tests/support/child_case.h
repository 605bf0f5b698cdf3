#pragma once
// A test case's body in a child process of its own, for the cases whose
// code under test can kill its process (a core built from a faulty rule
// that follows a null pointer, a loop that never ends): such a fault fails
// that case alone, and the program goes on with its other cases instead of
// dying with them unrun.
//
// The child runs the body with the case's assertions as usual (their
// failures are printed as they happen, from the child) and ends with status
// 0 when none of the body's own assertions failed (a failure the case had
// before the fork is not the body's), 1 otherwise; an alarm stops it after
// timeLimit seconds. The parent fails the case when the child failed, and names the
// signal that ended a child that died. The body's objects live in the
// child only: nothing it makes reaches the parent.

#include <gtest/gtest.h>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace ostrel_test {

inline void inChildProcess(const std::function<void()>& body, unsigned timeLimit = 1800) {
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
    alarm(timeLimit);
    body();
    std::fflush(nullptr);
    bool failed = !result && ::testing::Test::HasFailure();
    for (int k = before; result && k < result->total_part_count(); ++k)
      failed = failed || result->GetTestPartResult(k).failed();
    _exit(failed ? 1 : 0);
  }
  int status = 0;
  pid_t waited = 0;
  do waited = waitpid(pid, &status, 0);
  while (waited < 0 && errno == EINTR);
  if (waited != pid) {
    ADD_FAILURE() << "waitpid: " << std::strerror(errno);
  } else if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    ADD_FAILURE() << "the case's process died on signal " << signal << " (" << strsignal(signal) << ")"
                  << (signal == SIGALRM ? ", stopped after " + std::to_string(timeLimit) + " s" : std::string());
  } else if (WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the case failed in its own process (its failures are printed above)";
  }
}

} // namespace ostrel_test
