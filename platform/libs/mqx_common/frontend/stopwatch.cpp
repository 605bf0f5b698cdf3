// The front ends' stopwatch.

#include "mqx_common/stopwatch.h"

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// The static local is set on the first call, which makes the first use of either function the
// starting point.
Clock::time_point& stopwatchStart() {
  static Clock::time_point start = Clock::now();
  return start;
}

} // namespace

void tic() { stopwatchStart() = Clock::now(); }

double toc() { return std::chrono::duration<double>(Clock::now() - stopwatchStart()).count(); }
