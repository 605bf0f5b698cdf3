# The HDL-import link: round trips of frames with 16 and 1,020 data bytes
# between our client and server on the loopback address, next to a bare
# POSIX-socket round trip of the same byte counts in the same run; the ratio
# of the two times is the figure to watch (goal: within 2x), and the
# allocations per round trip (goal: none).
ostrel_add_bench(importbase_link
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/importbase_link.cpp
          # The global operator new with a count of the allocations.
          ${CMAKE_SOURCE_DIR}/tests/ketrel/alloc_counter.cpp
  LIBS importbase)
target_include_directories(importbase_link PRIVATE ${CMAKE_SOURCE_DIR}/tests/ketrel)
