# The operation graph of flat models of 1,000 and 10,000 blocks with 4
# channels, and lookups of the driver of every input channel.
ostrel_add_bench(sharemill_graph
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sharemill_graph.cpp
  LIBS sharemill)
