# Unit requirements and allocation, storage kinds and storage allocation of
# seeded operation graphs of 1,000 and 10,000 operations.
ostrel_add_bench(sharemill_alloc
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sharemill_alloc.cpp
  LIBS sharemill)
