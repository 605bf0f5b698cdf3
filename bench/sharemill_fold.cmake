# DoFolding of a one-channel filter of 8, 32 and 128 taps, with the share
# of the preparation and the time of the latency measurement.
ostrel_add_bench(sharemill_fold
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sharemill_fold.cpp
  LIBS sharemill emitkit)
