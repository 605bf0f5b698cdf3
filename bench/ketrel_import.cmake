# The netlist import with and without the feed-through analysis on chains of
# 2,500 to 20,000 inputs, a 1,000,000-cell chain and a 100,000-cell ring,
# and the analysis alone on the built chains.
ostrel_add_bench(ketrel_import
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ketrel_import.cpp
  LIBS KetrelParser KetrelOutlet matlabrt ostrel::systemc_main)
target_compile_definitions(ketrel_import PRIVATE "KETREL_MAP=\"${CMAKE_SOURCE_DIR}/data/ketrel/KetrelCMap.xml\"")
