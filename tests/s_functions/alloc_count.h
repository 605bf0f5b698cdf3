#pragma once
// Counting of the process's C++ allocations (the test program replaces the
// global operator new, so the modules it loads count too) and of GMP's
// allocations through its memory functions, while counting is on.

namespace alloc_count {

// Counting on from zero (GMP's memory functions installed).
void start();
// Counting off (GMP's default memory functions back); the allocations
// counted since start.
long stop();

} // namespace alloc_count
