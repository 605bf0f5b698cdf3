# The installed IP lookup pdc_ostrel_mPndr_LocIp over keys of 1,000 and
# 16,000 values in the same run: the time per value of the larger key over
# that of the smaller one is the figure to watch (goal: within 2x, a lookup
# linear in the key's values).
ostrel_add_bench(locip_lookup
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/locip_lookup.cpp
  LIBS matlabrt)
add_dependencies(locip_lookup pdc_ostrel_mPndr_LocIp)
