// Prints the default parameter file's path as the parameters library finds
// it from its own place, or the error text (exit code 1). Run by
// default_parameters_test.cpp from a copy beside copies of the library.

#include <cstdio>
#include <exception>

#include "parameters/parameter_manager.h"

int main() {
  try {
    std::printf("%s\n", parameters::getParameterDefaultFilePath().c_str());
    return 0;
  } catch (const std::exception& error) {
    std::printf("%s\n", error.what());
    return 1;
  }
}
