# The generation layer's VHDL writer: Generate of the seeded 10,000-node
# netlist made at 300 MHz; wall time and bytes written.
ostrel_add_bench(mqx_vhdl
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mqx_vhdl.cpp
  LIBS mqx_common)
