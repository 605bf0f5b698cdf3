# The test-vector driver writing 100,000 random single-precision vectors of
# an adder into files in a temporary directory; reports vectors per second
# and the share of the time spent in the unit's bit-accurate model.
ostrel_add_bench(arithforge_vectors
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/arithforge_vectors.cpp
  LIBS arithforge_test_vectors)
