# The folding preparation of a marked subsystem of 1,000 and 10,000
# primitive blocks, with the share of widening, lifting and mapping.
ostrel_add_bench(sharemill_prepare
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sharemill_prepare.cpp
  LIBS sharemill)
