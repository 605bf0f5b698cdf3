# The RAM block model and its IHEX reader: (a) a true dual-port RAM of 1,024
# 16-bit words for 10^6 cycles of seeded random reads and writes against a
# bare std::vector<sc_ufix> loop (target: within 3x); (b) reading a
# 65,536-word HEX file against a loop that parses the same lines with sscanf
# (target: within 2x). Each reports its rate and the ratio of the two times.
ostrel_add_bench(storage_ram
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/storage_ram.cpp
  LIBS Blockdex matlabrt ostrel::systemc_main)
add_dependencies(storage_ram PendricStorage)
