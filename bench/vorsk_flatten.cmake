# Flattening of a root holding 1,000 and 10,000 instances of a 20-block
# model, and adding 1,000 and 10,000 blocks of one name to one model.
ostrel_add_bench(vorsk_flatten
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vorsk_flatten.cpp
  LIBS vorsk)
