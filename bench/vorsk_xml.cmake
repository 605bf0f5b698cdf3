# Reading design XML files at the reader's element budget: time and peak
# resident memory of the largest document accepted and of a hostile one.
ostrel_add_bench(vorsk_xml
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vorsk_xml.cpp
  LIBS vorsk)
