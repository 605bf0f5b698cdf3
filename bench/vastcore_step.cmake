# The IP-core block model's step (outputs, then update) on a netlist of a few
# hundred cells with narrow and wide ports, next to the same gateway calls made
# directly. Goal: the model within 1.3x of the direct calls, and no allocation
# of the model's own in a step (counter "allocs" per step on both sides).
ostrel_add_bench(vastcore_step
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vastcore_step.cpp ${CMAKE_SOURCE_DIR}/tests/ketrel/alloc_counter.cpp
  LIBS vastcore_models blockdex_testing KetrelParser KetrelOutlet matlabrt ostrel::systemc_main)
target_compile_definitions(vastcore_step PRIVATE "KETREL_MAP=\"${CMAKE_SOURCE_DIR}/data/ketrel/KetrelCMap.xml\"")
target_include_directories(vastcore_step PRIVATE "${CMAKE_SOURCE_DIR}/tests/ketrel")
