# Path lookups of the S-function support library's block tree on trees of
# 50,000 nodes (flat and ten levels deep), against a bare hash-map lookup of
# the same keys.
ostrel_add_bench(sfunc_tree_lookup
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sfunc_tree_lookup.cpp
  LIBS mqx_sfunc_common matlabrt)
