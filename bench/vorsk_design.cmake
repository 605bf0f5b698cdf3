# Building, connecting, walking and destroying a large design graph, next to
# plain structs in std::maps of the same keys doing the same allocations.
ostrel_add_bench(vorsk_design
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vorsk_design.cpp
  LIBS vorsk)
