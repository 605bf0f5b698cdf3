// The trace of a run, held until its command line is accepted.

#include "cmd_tools/run_trace.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

// The traces alive, the newest last. The tests keep several runs at a
// time and do not always destroy them in the reverse order of their
// making.
std::vector<RunTrace*>& traces() {
  static std::vector<RunTrace*> alive;
  return alive;
}

std::string formatted(const char* format, std::va_list arguments) {
  std::va_list copy;
  va_copy(copy, arguments);
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (size <= 0) return std::string();
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, arguments);
  text.resize(static_cast<std::size_t>(size));
  return text;
}

} // namespace

RunTrace::RunTrace(bool shown) : m_shown(shown) { traces().push_back(this); }

RunTrace::~RunTrace() {
  std::vector<RunTrace*>& alive = traces();
  alive.erase(std::remove(alive.begin(), alive.end(), this), alive.end());
}

RunTrace* RunTrace::current() { return traces().empty() ? nullptr : traces().back(); }

void RunTrace::print(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const std::string text = formatted(format, arguments);
  va_end(arguments);
  if (m_shown)
    std::fputs(text.c_str(), stdout);
  else
    m_held += text;
}

void RunTrace::show() {
  std::fputs(m_held.c_str(), stdout);
  m_held.clear();
  m_shown = true;
}

void RunTrace::discard() { m_held.clear(); }

void tracef(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const std::string text = formatted(format, arguments);
  va_end(arguments);
  if (RunTrace* trace = RunTrace::current())
    trace->print("%s", text.c_str());
  else
    std::fputs(text.c_str(), stdout);
}

void discardTrace() {
  if (RunTrace* trace = RunTrace::current()) trace->discard();
}
