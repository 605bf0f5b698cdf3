# The netlist database and the builder: random databases of 10,000, 30,000
# and 100,000 nodes built into a simulator, saved and loaded as SimDB files,
# in time per node, with a bare read of the same file (read whole, one pass
# undoing the scramble) to compare the loader with.
ostrel_add_bench(ketrel_build
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ketrel_build.cpp
  LIBS KetrelOutlet matlabrt ostrel::systemc_main)
