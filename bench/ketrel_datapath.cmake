# The netlist simulator on seeded word-level datapaths, deep and shallow, of
# 1,000, 10,000 and 100,000 cells: evaluations per cell and cycle, time per
# cell-cycle, and time per cycle against a hand-written evaluation compiled in
# and against the same circuit compiled by Verilator (built when the
# benchmark runs, if Verilator is installed); and a mixed-width datapath of
# 1,000 and 10,000 cells with two settles per cycle against the same anchors.
ostrel_add_bench(ketrel_datapath
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ketrel_datapath.cpp
  LIBS KetrelOutlet matlabrt ostrel::systemc_main)
target_include_directories(ketrel_datapath PRIVATE "${CMAKE_SOURCE_DIR}/tests/ketrel/support")
