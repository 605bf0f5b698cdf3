#pragma once
// What a run of the core generator prints of itself while it reads its
// command line: the start lines, the message of each option, the device
// and the operator found. A held trace keeps those lines until the run has
// passed every check that can refuse its command line, then prints them in
// their order; a refusal drops them, so that a refused command line prints
// its one line alone. A shown trace prints each line as it comes (the
// classic flow with -verbose 1 or more, and without arguments).

#include <string>

class RunTrace {
public:
  // Becomes the process's current trace until it is destroyed; what it
  // still holds then is dropped.
  explicit RunTrace(bool shown = false);
  ~RunTrace();
  RunTrace(const RunTrace&) = delete;
  RunTrace& operator=(const RunTrace&) = delete;

  // The trace of the run that reads its command line now; none outside a
  // run.
  static RunTrace* current();

  // A line (or part of one) of the trace, as printf formats it.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Prints what is held and shows every later line as it comes.
  void show();
  // Drops what is held (a shown trace holds nothing).
  void discard();
  // What is held, not yet printed.
  const std::string& held() const { return m_held; }

private:
  bool m_shown;
  std::string m_held;
};

// A line of the current run's trace; printed at once outside a run.
void tracef(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Drops the held trace of the current run, if any: a refusal prints its
// own line alone.
void discardTrace();
