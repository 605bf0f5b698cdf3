# Value references next to bare loops doing the same work: FixedRef add and
# multiply on 32- and 128-bit values against bare GMP calls, SingleRef add
# and multiply through port values against reading the patterns from GMP
# integers, computing in float and writing the pattern back.
ostrel_add_bench(simulation_refs
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/simulation_refs.cpp
  LIBS simulation)
