# The made correctly rounded single-precision divider and double-precision
# square root evaluated by the generation layer's evaluator, next to the
# Function calls of the same cores.
ostrel_add_bench(nomora_cores
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/nomora_cores.cpp
  LIBS nomora mqx_common_testing util)
