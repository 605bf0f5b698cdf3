# Core models from a prepared design-kit design: translation and Make at
# 300 MHz of a single model of 10,000 primitive blocks.
ostrel_add_bench(mqx_kitgen
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mqx_kitgen.cpp
  LIBS mqx_common)
