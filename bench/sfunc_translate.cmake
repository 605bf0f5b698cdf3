# Translation of block trees of 2,000 and 20,000 primitive nodes into kit
# designs, against building the same designs with the kit's calls.
ostrel_add_bench(sfunc_translate
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sfunc_translate.cpp
  LIBS mqx_sfunc_common matlabrt)
