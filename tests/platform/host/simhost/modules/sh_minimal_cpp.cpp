// The mandatory-callbacks-only test S-function compiled as C++.
#define S_FUNCTION_NAME sh_minimal_cpp
#include "sh_minimal.c"
