# The netlist simulator's node models: random circuits of primitive cells
# (mostly small gates, 8-bit adders and multiplexers, one register in ten) of
# 10,000, 30,000 and 100,000 nodes run for 1,000 cycles with new random design
# inputs each cycle, in node evaluations and cycles per second, next to a bare
# loop that computes the same circuit on plain 32-bit words.
ostrel_add_bench(ketrel_gates
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ketrel_gates.cpp
  LIBS KetrelOutlet matlabrt ostrel::systemc_main)
