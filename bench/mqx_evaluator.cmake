# The generation layer's evaluator on a seeded 100-node fixed-point datapath,
# next to hand-written GMP code doing the same arithmetic on preallocated
# integers; the ratio of their times is reported as a counter. Sweeps of the
# single-precision divider's and the (5,10) sine's datapaths: the word
# engine, the reference engine and the cores' Function.
ostrel_add_bench(mqx_evaluator
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mqx_evaluator.cpp
  LIBS nomora mqx_common_testing mqx_common)
