# An execution model of 1,000 chained 32-bit add steps run for 10,000
# cycles through its host protocol, next to a bare loop of the same mpz_add
# calls on the same values; both report steps per second.
ostrel_add_bench(execution_model
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/execution_model.cpp
  LIBS simulation)
