# A device request for the default family from the shipped description, with
# the parser's and the reader's shares of it.
find_package(XercesC REQUIRED)
ostrel_add_bench(device_factory
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/device_factory.cpp
  LIBS device util xmlinput XercesC::XercesC)
