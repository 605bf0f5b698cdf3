# The netlist simulator's combinational loops: a ring of 101, 1,001 and
# 10,001 cells read from netlist text, oscillating and cut off at its limit,
# then opened by its design input and settled again to its stable state
# (checked on every wire), in time per evaluation of both settles.
ostrel_add_bench(ketrel_loops
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ketrel_loops.cpp
  LIBS KetrelParser KetrelOutlet matlabrt ostrel::systemc_main)
target_compile_definitions(ketrel_loops PRIVATE "KETREL_MAP=\"${CMAKE_SOURCE_DIR}/data/ketrel/KetrelCMap.xml\"")
