#pragma once
// The paths the test programs of the S-functions are built with, besides
// those of tests/support/ostrel_test_paths.h.

#include "ostrel_test_paths.h"

namespace ostrel_test {

// The framework's library and the jar of the Java doubles
// (osrl_sfunctions_jni_tests).
std::string blockdexLibrary();
std::string blockdexJar();
// The build tree's lib/blocks/ (the block libraries).
std::string blockModules();
// The load probe and the host libraries it loads first (osrl_sfunctions_tests).
std::string loadProbe();
std::string matlabRuntime();
std::string simulationHost();

} // namespace ostrel_test
