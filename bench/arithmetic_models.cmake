# The arithmetic block library: each model for 10^6 cycles through outputs and
# update, in cycles per second, against a bare loop of the same SystemC
# products, sums and assignments on a ring of stages (target: within 2x):
# a Multiplier of 18 x 18 signed bits into 36 bits with depth 2 and a
# MultiplyAccumulate of the same operands into a 48-bit accumulator; a Divider
# of 32-bit dividends by 16-bit divisors, a 16-bit Counter with a modulus, a
# SumOfProducts of 16 terms of 18-bit signed values and a SOPTAP of 16 taps;
# and the square roots per second of 32-bit radicands next to mpz_sqrtrem
# (reported).
ostrel_add_bench(arithmetic_models
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/arithmetic_models.cpp
  LIBS blockdex_testing)
add_dependencies(arithmetic_models PendricArithmetic)
