# The netlist simulator's peak resident memory per cell and its first cycle
# against a steady one, each case in a process of its own: a 1,000,000-cell
# one-bit chain imported and simulated, random 16-bit datapaths of 1,000 to
# 100,000 cells and chains of 16-bit and of 33- to 256-bit adders parsed,
# built and run.
ostrel_add_bench(ketrel_memory
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ketrel_memory.cpp
  LIBS KetrelParser KetrelOutlet matlabrt ostrel::systemc_main)
target_compile_definitions(ketrel_memory PRIVATE "KETREL_MAP=\"${CMAKE_SOURCE_DIR}/data/ketrel/KetrelCMap.xml\"")
