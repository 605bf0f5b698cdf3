#pragma once
// The paths the framework's test programs are built with, besides those of
// tests/support/ostrel_test_paths.h.

#include "ostrel_test_paths.h"

namespace ostrel_test {

// The block modules the tests build (blockdex_tests, blockdex_jni_tests).
std::string blockdexModules();
// The framework's library and the jar of the Java doubles (blockdex_jni_tests).
std::string blockdexLibrary();
std::string blockdexJar();

} // namespace ostrel_test
