# Unconstrained and unit-constrained schedules of seeded operation graphs of
# 50 to 3,000 operations.
ostrel_add_bench(sharemill_schedule
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sharemill_schedule.cpp
  LIBS sharemill)
