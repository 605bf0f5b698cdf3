# The sum factory's work object over single vectors of 1,024 and 65,536
# elements, against a balanced sum of the same floats in plain float
# arithmetic.
if(TARGET mqx_prim_probe AND TARGET mqx_prim_testing)
  ostrel_add_bench(mqx_prim_sum
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mqx_prim_sum.cpp
    LIBS mqx_prim_core sim_util simhost matlabrt mqx_prim_testing)
  target_include_directories(mqx_prim_sum PRIVATE "${CMAKE_SOURCE_DIR}/tests/simulation")
  add_dependencies(mqx_prim_sum mqx_prim_probe)
endif()
