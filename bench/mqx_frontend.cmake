# The front ends' services of the generation layer: validating a memory map
# of 100,000 register fields against sorting their addresses, and a cycle of
# a 64-input, 64-output model through bound words against setValue and
# getValue; the ratios of their times are reported as counters.
ostrel_add_bench(mqx_frontend
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mqx_frontend.cpp
  LIBS mqx_common)
