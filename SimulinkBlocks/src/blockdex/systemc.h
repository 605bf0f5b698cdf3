#pragma once
// SystemC with its fixed-point types, as the framework and the block
// libraries include it. Debian's SystemC is built for the C++17 API; the build
// target ostrel::systemc defines both settings, and they are set here too for
// a unit compiled without it.

#ifndef SC_CPLUSPLUS
#define SC_CPLUSPLUS 201703L
#endif
#ifndef SC_INCLUDE_FX
#define SC_INCLUDE_FX
#endif

#include <systemc>
