#pragma once
// The one clock of the lab library: elapsed wall-clock time in milliseconds
// from a monotonic source. It can be replaced (by the tests, which step it by
// hand), so that the hardware-in-the-loop link's one-second re-lock is tested
// without waiting.

#include <cstdint>

extern "C" {
// A millisecond clock.
typedef std::int64_t (*pendlab_clock_function)();

// Makes `clock` the library's clock (null: the monotonic clock again) and
// answers the clock it replaces. Exported by the library's module, so that a
// test reaches the module's own clock through dlsym.
__attribute__((visibility("default"))) pendlab_clock_function pendlab_replace_clock(pendlab_clock_function clock);
}

namespace pendlab {

// The current clock's reading.
std::int64_t now_ms();

} // namespace pendlab
