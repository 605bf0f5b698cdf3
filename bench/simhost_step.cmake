# The simulation host's step over a chain of 1,000 gain blocks, against
# calling the same blocks' mdlOutputs directly; compile time per block at
# 100 and 1,000 blocks.
ostrel_add_bench(simhost_step
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/simhost_step.cpp
  LIBS simhost matlabrt)
if(TARGET sh_gain)
  add_dependencies(simhost_step sh_gain)
endif()
