# Make of the double-precision sine unit (general architecture) and the
# range-reduction table it computes.
ostrel_add_bench(nomora_trig
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/nomora_trig.cpp
  LIBS nomora mqx_common_testing util)
