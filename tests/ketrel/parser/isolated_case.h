#pragma once
// The front end's test cases each in a process of their own (child_case.h):
// a fault of the front end on one netlist (a null pointer followed, a port
// of the wrong kind written) fails that case alone, and the program goes on
// with its other cases. A case that runs longer than kCaseSeconds is
// stopped and failed.

#include <functional>

#include "child_case.h"

namespace parser_case {

constexpr unsigned kCaseSeconds = 300;

inline void Isolated(const std::function<void()>& body) { ostrel_test::inChildProcess(body, kCaseSeconds); }

} // namespace parser_case
