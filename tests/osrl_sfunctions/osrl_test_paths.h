#pragma once
// The paths the JNI test program of the S-functions is built with, besides
// those of tests/support/ostrel_test_paths.h.

#include "ostrel_test_paths.h"

namespace ostrel_test {

// The framework's library and the jar of the Java doubles.
std::string blockdexLibrary();
std::string blockdexJar();
// The build tree's lib/blocks/ (the block libraries).
std::string blockModules();

} // namespace ostrel_test
