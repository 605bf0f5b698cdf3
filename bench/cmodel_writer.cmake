# The C++ model writer: a Writer built for a seeded model of 10,000 statement
# steps and OutputToDirectory into a temporary directory; wall time and bytes
# written.
ostrel_add_bench(cmodel_writer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cmodel_writer.cpp
  LIBS simulation)
