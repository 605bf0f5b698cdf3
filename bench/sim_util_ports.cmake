# The S-function helpers reading input ports into WideTypedFormat values: an
# int16 port and a single port of 8,192 values, and int16 ports of 1,024 and
# 8,192 values, against a bare loop that sign-extends the same integers into
# GMP integers (mpz_set_si).
if(TARGET mqx_prim_probe AND TARGET mqx_prim_testing)
  ostrel_add_bench(sim_util_ports
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sim_util_ports.cpp
    LIBS sim_util simhost matlabrt mqx_prim_testing)
  add_dependencies(sim_util_ports mqx_prim_probe)
endif()
