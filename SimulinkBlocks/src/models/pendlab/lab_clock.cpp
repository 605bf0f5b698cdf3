// The lab library's replaceable millisecond clock.

#include "lab_clock.h"

#include <atomic>
#include <chrono>

namespace {

std::int64_t monotonic_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::atomic<pendlab_clock_function> gClock{&monotonic_ms};

} // namespace

pendlab_clock_function pendlab_replace_clock(pendlab_clock_function clock) {
  pendlab_clock_function previous = gClock.exchange(clock ? clock : &monotonic_ms);
  return previous == &monotonic_ms ? nullptr : previous;
}

namespace pendlab {

std::int64_t now_ms() { return gClock.load()(); }

} // namespace pendlab
