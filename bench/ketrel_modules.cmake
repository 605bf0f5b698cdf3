# The netlist simulator's library-module nodes around their model libraries:
# 1,000 multiplier and 1,000 counter nodes over the vexl layer's libraries for
# 1,000 cycles with new random inputs, next to the same calls made directly on
# the models' entry points (goal: the nodes within 2x of the direct calls).
ostrel_add_bench(ketrel_modules
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ketrel_modules.cpp
  LIBS KetrelOutlet matlabrt ostrel::systemc_main)
target_compile_definitions(ketrel_modules PRIVATE KETREL_VEXL_BIN="${CMAKE_BINARY_DIR}/vexl/bin64")
add_dependencies(ketrel_modules vexl_tree)
