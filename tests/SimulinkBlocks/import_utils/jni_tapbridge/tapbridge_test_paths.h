#pragma once
// The paths the JTAG chain bridge's test program is built with, besides those
// of tests/support/ostrel_test_paths.h.

#include "ostrel_test_paths.h"

namespace ostrel_test {

// The bridge's library and the copy that the broken jar's classes load.
std::string tapbridgeLibrary();
std::string tapbridgeCopy();
// The jar of the Java doubles and the jar of the broken JtagChain.
std::string javaDoublesJar();
std::string brokenJtagJar();

} // namespace ostrel_test
