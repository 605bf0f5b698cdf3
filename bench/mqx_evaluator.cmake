# The generation layer's evaluator on a seeded 100-node fixed-point datapath,
# next to hand-written GMP code doing the same arithmetic on preallocated
# integers; the ratio of their times is reported as a counter.
ostrel_add_bench(mqx_evaluator
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mqx_evaluator.cpp
  LIBS mqx_common)
