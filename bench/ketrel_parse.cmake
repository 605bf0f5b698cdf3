# The netlist front end: random netlist texts of 10,000, 30,000 and 100,000
# cells parsed with the project's cell-name map (time per cell, megabytes per
# second), the tokenizer alone, and a bare loop that reads the same file in
# 4096-byte blocks and classifies every character as the tokenizer does; and
# the cell-name map reader on maps of 10,000 and 100,000 modules; and the whole
# path (parse, save, load, build, 1,000 cycles) on the 100,000-cell netlist;
# and GHDL's analysis and simulated cycle on the same circuit's VHDL.
ostrel_add_bench(ketrel_parse
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ketrel_parse.cpp
  LIBS KetrelParser KetrelOutlet matlabrt ostrel::systemc_main)
target_compile_definitions(ketrel_parse PRIVATE "KETREL_MAP=\"${CMAKE_SOURCE_DIR}/data/ketrel/KetrelCMap.xml\"")
