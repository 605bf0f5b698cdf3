#pragma once
// The netlist simulator's and its front end's test cases each in a process
// of their own (child_case.h): a fault of the code under test on one case
// (a null pointer followed, a port freed twice, a loop that never ends or
// allocates without end) fails that case alone, naming it, and the program
// goes on with its other cases. A case that runs longer than kCaseSeconds
// (five times as long in the sanitized build, whose programs run several
// times slower) is stopped and failed; one whose address space grows by
// more than kCaseMegabytes fails at the allocation that would pass it. In
// the sanitized build the child runs the leak checker on what the case
// left, unless the case says its fixture keeps objects the checker cannot
// see (a manager whose large blocks are mapped outside the heap holds
// pointers to heap objects the checker would take for leaked).

#include <functional>

#include "child_case.h"

namespace ketrel_case {

// The largest case takes less than 256 MB; the sanitized build's allocator
// keeps freed memory aside for a while, and its programs take more.
#if defined(__SANITIZE_ADDRESS__)
constexpr unsigned kCaseSeconds = 1500;
constexpr long kCaseMegabytes = 3072;
#else
constexpr unsigned kCaseSeconds = 300;
constexpr long kCaseMegabytes = 1024;
#endif

enum class Leaks { kChecked, kKeptByTheFixture };

inline void Isolated(const std::function<void()>& body, Leaks leaks = Leaks::kChecked) {
    ostrel_test::inChildProcess(body, kCaseSeconds, kCaseMegabytes, leaks == Leaks::kChecked);
}

} // namespace ketrel_case
