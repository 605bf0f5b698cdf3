# The netlist simulator's schedule: random graphs of one-bit gates and
# registers of 10,000, 30,000 and 100,000 nodes run for 1,000 cycles with new
# random design inputs each cycle, in node evaluations per second and per
# settle, next to a bare loop that evaluates the same graph in topological
# order on plain bytes; and a chain of 16,000 gates per cycle alone and beside
# a ring of three gates that never settles, disturbed every cycle.
ostrel_add_bench(ketrel_schedule
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ketrel_schedule.cpp
  LIBS KetrelOutlet matlabrt ostrel::systemc_main)
