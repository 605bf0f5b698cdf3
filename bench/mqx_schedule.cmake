# Make (expansion and scheduling) of a seeded 10,000-node netlist at 300 MHz,
# and cycle simulation of the evaluator benchmark's 100-node datapath,
# pipelined, next to its combinational evaluation.
ostrel_add_bench(mqx_schedule
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mqx_schedule.cpp
  LIBS mqx_common)
