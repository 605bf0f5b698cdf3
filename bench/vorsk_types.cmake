# Type inference of chain designs of 10,000 and 100,000 blocks, and type
# queries after inference.
ostrel_add_bench(vorsk_types
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vorsk_types.cpp
  LIBS vorsk)
