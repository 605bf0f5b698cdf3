# The netlist simulator's bit-vector values: addition, multiplication and
# comparison of 32-, 64-, 96- and 256-bit values, each next to the same
# operations on mpz_class in the same loop shape, and at 32 bits next to bare
# uint32_t operations; the ratio of the two times is the figure to watch.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KETREL_BENCH_GMP REQUIRED IMPORTED_TARGET gmpxx gmp)
ostrel_add_bench(ketrel_values
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ketrel_values.cpp
  LIBS KetrelOutlet matlabrt PkgConfig::KETREL_BENCH_GMP ostrel::systemc_main)
