#pragma once
// Scope guard that sends everything written to descriptor 1 (standard
// output of every library in the process) into a file while it lives.
// Standard error is not affected. Nested guards restore in reverse order.
// Construction flushes the C standard output first, so text printed before
// the guard stays where it was headed.

#include <cstdio>

namespace util {

class RedirectConsoleOutput {
public:
  explicit RedirectConsoleOutput(const char* fileName = "redirected_output.txt");
  ~RedirectConsoleOutput();

  // One guard ends one redirection: copies would restore twice, so only
  // moves are allowed, and a moved-from guard does nothing.
  RedirectConsoleOutput(const RedirectConsoleOutput&) = delete;
  RedirectConsoleOutput& operator=(const RedirectConsoleOutput&) = delete;
  RedirectConsoleOutput(RedirectConsoleOutput&& other) noexcept;
  RedirectConsoleOutput& operator=(RedirectConsoleOutput&& other) noexcept;

  // True while descriptor 1 is switched to the file.
  bool IsRedirected() const { return m_redirected; }

private:
  void Restore();

  int m_savedDescriptor;
  std::FILE* m_file;
  bool m_redirected;
};

namespace detail {
// The descriptor-replacement call used by RedirectConsoleOutput, replaceable
// so that tests can make it fail. Returns the previous function.
using Dup2Function = int (*)(int oldDescriptor, int newDescriptor);
Dup2Function SetDup2ForTesting(Dup2Function function);
} // namespace detail

} // namespace util
