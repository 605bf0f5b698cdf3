# Naming cost of the generation layer: building and generating chains of
# 10,000 and 20,000 unnamed nodes, with the time per node of each size.
ostrel_add_bench(mqx_naming
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mqx_naming.cpp
  LIBS mqx_common)
