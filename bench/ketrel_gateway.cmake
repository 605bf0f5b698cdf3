# The simulator gateway's step (write 16 scalar and 4 wide 100-bit inputs, run
# one cycle, read every output) next to the same step through the manager and
# the perimeter nodes directly. Goal: the gateway within 1.3x of the direct step.
ostrel_add_bench(ketrel_gateway
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ketrel_gateway.cpp
  LIBS KetrelParser KetrelOutlet matlabrt ostrel::systemc_main)
target_compile_definitions(ketrel_gateway PRIVATE "KETREL_MAP=\"${CMAKE_SOURCE_DIR}/data/ketrel/KetrelCMap.xml\"")
