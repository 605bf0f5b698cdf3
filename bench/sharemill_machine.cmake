# System generation and programming of folded machines from seeded
# operation graphs of 100 and 1,000 operations.
ostrel_add_bench(sharemill_machine
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sharemill_machine.cpp
  LIBS sharemill)
