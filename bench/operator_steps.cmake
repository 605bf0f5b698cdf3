# Operator steps built through the exported factories, each applied to model
# storage on 32- and 128-bit operands; reports steps per second per kind.
ostrel_add_bench(operator_steps
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/operator_steps.cpp
  LIBS simulation)
