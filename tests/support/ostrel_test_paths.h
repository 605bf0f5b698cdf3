#pragma once
// The paths a test program is built with: its data folder, the build tree,
// the checkout and the programs and folders some tests use. Each program
// defines the ones its CMake target was given (ostrel_test_path) in one
// generated source, so that no other source depends on where the checkout
// lies.

#include <string>

namespace ostrel_test {

// Every test program: the data folder of its tests, the build tree and the
// checkout.
std::string testDataDir();
std::string buildDir();
std::string sourceDir();

// Some programs.
std::string arithforgeProgram();
std::string readmePath();
std::string exprvhdlProgram();
std::string exprvhdlExamplesDir();
std::string polycachegenProgram();
std::string cxxCompiler();
std::string cCompiler();
std::string platformDir();
std::string vokraRoot();
std::string cmodelMacProgram();
std::string cmakeProgram();

} // namespace ostrel_test
