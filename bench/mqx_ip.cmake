# The library IP models: a cycle of a 64-tap single-rate FIR filter with 8
# channels on one wire through its bound buffers against the cycle
# simulator's step of the same made model; the ratio of their times is
# reported as a counter.
ostrel_add_bench(mqx_ip
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mqx_ip.cpp
  LIBS mqx_common)
