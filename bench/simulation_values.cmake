# Packing and unpacking single-precision patterns, and the 64-bit
# wrap-around helpers next to bare int64_t loops doing the same arithmetic.
ostrel_add_bench(simulation_values
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/simulation_values.cpp
  LIBS simulation)
