#include "util/redirect_console_output.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace util {

namespace {
detail::Dup2Function g_dup2 = &::dup2;
}

namespace detail {
Dup2Function SetDup2ForTesting(Dup2Function function) {
  Dup2Function previous = g_dup2;
  g_dup2 = function != nullptr ? function : &::dup2;
  return previous;
}
} // namespace detail

RedirectConsoleOutput::RedirectConsoleOutput(const char* fileName)
    : m_savedDescriptor(-1), m_file(nullptr), m_redirected(false) {
  // Text printed before the redirection belongs on the console it was
  // printed to, not in the capture file.
  std::fflush(stdout);
  m_savedDescriptor = ::dup(STDOUT_FILENO);
  if (m_savedDescriptor < 0) return;
  m_file = std::fopen(fileName, "w");
  if (m_file == nullptr) {
    ::close(m_savedDescriptor);
    m_savedDescriptor = -1;
    return;
  }
  if (g_dup2(::fileno(m_file), STDOUT_FILENO) < 0) {
    // Descriptor 1 is unchanged; release what was taken.
    std::fclose(m_file);
    m_file = nullptr;
    ::close(m_savedDescriptor);
    m_savedDescriptor = -1;
    return;
  }
  m_redirected = true;
}

RedirectConsoleOutput::~RedirectConsoleOutput() { Restore(); }

RedirectConsoleOutput::RedirectConsoleOutput(RedirectConsoleOutput&& other) noexcept
    : m_savedDescriptor(std::exchange(other.m_savedDescriptor, -1)),
      m_file(std::exchange(other.m_file, nullptr)),
      m_redirected(std::exchange(other.m_redirected, false)) {}

RedirectConsoleOutput& RedirectConsoleOutput::operator=(RedirectConsoleOutput&& other) noexcept {
  if (this != &other) {
    Restore();
    m_savedDescriptor = std::exchange(other.m_savedDescriptor, -1);
    m_file = std::exchange(other.m_file, nullptr);
    m_redirected = std::exchange(other.m_redirected, false);
  }
  return *this;
}

void RedirectConsoleOutput::Restore() {
  if (!m_redirected) return;
  std::fflush(stdout);
  std::fclose(m_file);
  m_file = nullptr;
  // Retry on interruption: a console left on the file would be worse.
  while (::dup2(m_savedDescriptor, STDOUT_FILENO) < 0 && errno == EINTR) {
  }
  ::close(m_savedDescriptor);
  m_savedDescriptor = -1;
  m_redirected = false;
  std::fflush(nullptr);
}

} // namespace util
