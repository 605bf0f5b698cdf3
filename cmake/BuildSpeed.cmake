# Build-time settings shared by every target: precompiled headers of the heavy
# common headers, unity builds and a lighter optimisation level for the test
# programs, and a faster linker. The libraries and programs of the system are
# compiled exactly as before; each setting can be switched off.

option(OSTREL_PRECOMPILED_HEADERS "Precompile the common standard and test-framework headers" ON)
option(OSTREL_UNITY_TESTS "Compile the test programs' sources in batches (unity build)" ON)
set(OSTREL_TEST_OPTIMIZATION "-O1" CACHE STRING
  "Optimisation of the test programs' own sources (the libraries they test keep the build type's level)")

# lld links the large test programs faster than the default linker.
find_program(OSTREL_LLD ld.lld)
if(OSTREL_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Standard headers that nearly every translation unit includes.
set(OSTREL_PCH_STANDARD
  <algorithm> <cstdint> <cstdio> <cstring> <functional> <map> <memory> <set>
  <sstream> <string> <utility> <vector>)

# ostrel_precompile_libraries(<folder>...) gives every library target defined
# in those folders a precompiled header of the standard headers (C++ sources
# only), so that a new library gets it without a line of its own.
function(ostrel_precompile_libraries)
  if(NOT OSTREL_PRECOMPILED_HEADERS)
    return()
  endif()
  set(headers)
  foreach(h IN LISTS OSTREL_PCH_STANDARD)
    list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
  endforeach()
  foreach(folder IN LISTS ARGN)
    get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
      get_target_property(kind ${t} TYPE)
      if(kind MATCHES "^(SHARED|STATIC|MODULE)_LIBRARY$")
        target_precompile_headers(${t} PRIVATE ${headers})
      endif()
    endforeach()
  endforeach()
endfunction()

# One precompiled header of the standard headers, GoogleTest and GoogleMock,
# built once and shared by every test program (ostrel_test_settings).
function(ostrel_test_pch_target)
  if(NOT OSTREL_PRECOMPILED_HEADERS OR TARGET ostrel_test_pch)
    return()
  endif()
  set(stub "${CMAKE_BINARY_DIR}/ostrel_test_pch.cpp")
  if(NOT EXISTS "${stub}")
    file(WRITE "${stub}" "// Carrier of the test programs' shared precompiled header.\n")
  endif()
  add_library(ostrel_test_pch OBJECT "${stub}")
  target_link_libraries(ostrel_test_pch PRIVATE GTest::gtest GTest::gmock)
  # Compiled as the test executables are (position-independent executable
  # code), or the compiler refuses the header for them.
  set_target_properties(ostrel_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(ostrel_test_pch PRIVATE ${OSTREL_TEST_OPTIMIZATION} -fPIE)
  target_precompile_headers(ostrel_test_pch PRIVATE
    ${OSTREL_PCH_STANDARD} <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

# ostrel_test_settings(<target> [NO_UNITY]) applies the test programs' build
# settings: the shared precompiled header, the optimisation level and, unless
# NO_UNITY is given, unity batches. A source that cannot share a batch sets the
# source property SKIP_UNITY_BUILD_INCLUSION.
function(ostrel_test_settings target)
  cmake_parse_arguments(ARG "NO_UNITY" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE ${OSTREL_TEST_OPTIMIZATION})
  if(OSTREL_PRECOMPILED_HEADERS)
    ostrel_test_pch_target()
    target_precompile_headers(${target} REUSE_FROM ostrel_test_pch)
  endif()
  if(OSTREL_UNITY_TESTS AND NOT ARG_NO_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
  endif()
endfunction()
