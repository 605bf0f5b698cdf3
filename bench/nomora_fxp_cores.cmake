# The fixed-point divider with a 32-bit result and its polynomial reciprocal,
# a 64-bit fixed-point input converted to (11,52), the 16-bit full-range
# bipartite and 32-bit Newton-Raphson reciprocals, the 16-bit general
# bipartite inverse square root and the 32-bit normalised Newton-Raphson
# square root: the time of Make, and evaluations per second next to calls
# of the cores' models per second; the decompose of the signed CORDIC
# arctangent at 8 to 24 bits with its search.
ostrel_add_bench(nomora_fxp_cores
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/nomora_fxp_cores.cpp
  LIBS nomora mqx_common_testing)
