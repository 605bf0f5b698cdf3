# The fixed-point divider with a 32-bit result and its polynomial reciprocal,
# and a 64-bit fixed-point input converted to (11,52): the time of Make, and
# evaluations per second next to calls of the cores' models per second.
ostrel_add_bench(nomora_fxp_cores
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/nomora_fxp_cores.cpp
  LIBS nomora mqx_common_testing)
