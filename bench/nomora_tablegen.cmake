# The coefficient-table generator reading a 4,096-row, degree-5 cache file
# of 60-bit coefficients, next to a loop that parses the same numbers with
# mpz_set_str.
ostrel_add_bench(nomora_tablegen
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/nomora_tablegen.cpp
  LIBS nomora util)
