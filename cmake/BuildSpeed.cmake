# Build-time settings shared by every target: precompiled headers of the heavy
# common headers, unity builds and a lighter optimisation level for the test
# programs, and a faster linker. The libraries and programs of the system are
# compiled exactly as before; each setting can be switched off.

option(OSTREL_PRECOMPILED_HEADERS "Precompile the common standard and test-framework headers" ON)
option(OSTREL_UNITY_TESTS "Compile the test programs' sources in batches (unity build)" ON)
set(OSTREL_TEST_OPTIMIZATION "-O1" CACHE STRING
  "Optimisation of the test programs' own sources (the libraries they test keep the build type's level)")
set(OSTREL_LIGHT_TEST_OPTIMIZATION "-O0" CACHE STRING
  "Optimisation of the sources of the test programs marked LIGHT, whose tests do little work of their own")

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
# built once and shared by every test program compiled at the optimisation
# level (ostrel_test_settings): ostrel_test_pch for OSTREL_TEST_OPTIMIZATION,
# ostrel_test_pch_light for OSTREL_LIGHT_TEST_OPTIMIZATION.
function(ostrel_test_pch_target name optimization)
  if(NOT OSTREL_PRECOMPILED_HEADERS OR TARGET ${name})
    return()
  endif()
  set(stub "${CMAKE_BINARY_DIR}/${name}.cpp")
  if(NOT EXISTS "${stub}")
    file(WRITE "${stub}" "// Carrier of the test programs' shared precompiled header.\n")
  endif()
  add_library(${name} OBJECT "${stub}")
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock)
  # Compiled as the test executables are (position-independent executable
  # code, the same optimisation level), or the compiler refuses the header
  # for them.
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${name} PRIVATE ${optimization} -fPIE)
  target_precompile_headers(${name} PRIVATE
    ${OSTREL_PCH_STANDARD} <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

# ostrel_test_settings(<target> [NO_UNITY] [LIGHT]) applies the test programs'
# build settings: the shared precompiled header, the optimisation level
# (OSTREL_LIGHT_TEST_OPTIMIZATION for a LIGHT program, whose tests do little
# work of their own, so that its many sources compile faster) and, unless
# NO_UNITY is given, unity batches. A source that cannot share a batch sets
# the source property SKIP_UNITY_BUILD_INCLUSION.
function(ostrel_test_settings target)
  cmake_parse_arguments(ARG "NO_UNITY;LIGHT" "" "" ${ARGN})
  if(ARG_LIGHT)
    set(optimization ${OSTREL_LIGHT_TEST_OPTIMIZATION})
    set(pch ostrel_test_pch_light)
  else()
    set(optimization ${OSTREL_TEST_OPTIMIZATION})
    set(pch ostrel_test_pch)
  endif()
  target_compile_options(${target} PRIVATE ${optimization})
  if(OSTREL_PRECOMPILED_HEADERS)
    ostrel_test_pch_target(${pch} "${optimization}")
    target_precompile_headers(${target} REUSE_FROM ${pch})
  endif()
  if(OSTREL_UNITY_TESTS AND NOT ARG_NO_UNITY)
    # The batches are written once the whole tree is configured, when every
    # folder has marked the sources that cannot share one.
    # (A deferred call reads its arguments when it runs: the name goes in now.)
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL ostrel_write_unity_batches [[${target}]])")
  endif()
endfunction()

# ostrel_write_unity_batches(<target>) compiles the target's C++ sources in
# batches of six, in their order, leaving out those that set
# SKIP_UNITY_BUILD_INCLUSION or are generated. A batch is a source in the
# build tree that includes its members by paths relative to itself, so that
# its text does not depend on where the checkout lies and the compiler cache
# serves a fresh clone in another folder (batches that name their members by
# absolute path never hit). The members stay in the target as headers.
function(ostrel_write_unity_batches target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(sourceDir ${target} SOURCE_DIR)
  get_target_property(binaryDir ${target} BINARY_DIR)
  set(dir "${binaryDir}/${target}_unity")
  set(members)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${sourceDir}" NORMALIZE OUTPUT_VARIABLE path)
    get_source_file_property(skip "${path}" TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(generated "${path}" TARGET_DIRECTORY ${target} GENERATED)
    if(NOT skip AND NOT generated)
      list(APPEND members "${path}")
    endif()
  endforeach()
  list(LENGTH members count)
  set(index 0)
  set(batches)
  while(index LESS count)
    set(text "// Generated by CMake: one unity batch of ${target}.\n")
    math(EXPR last "${index} + 5")
    if(last GREATER_EQUAL count)
      math(EXPR last "${count} - 1")
    endif()
    foreach(k RANGE ${index} ${last})
      list(GET members ${k} path)
      file(RELATIVE_PATH relative "${dir}" "${path}")
      string(APPEND text "#include \"${relative}\"\n")
    endforeach()
    math(EXPR batch "${index} / 6")
    set(file "${dir}/unity_${batch}.cpp")
    # Written only when its text changes, so that a new configuration does
    # not rebuild the batches.
    file(CONFIGURE OUTPUT "${file}" CONTENT "${text}" @ONLY)
    list(APPEND batches "${file}")
    math(EXPR index "${last} + 1")
  endwhile()
  if(members)
    set_source_files_properties(${members} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${batches})
  endif()
endfunction()

# ostrel_test_path(<target> <name> <value>) gives the test program the
# function ostrel_test::<name>() (declared in tests/support/ostrel_test_paths.h)
# that returns <value>, which may hold generator expressions. The paths are
# compiled into one generated source of the program instead of the command
# line of every source, so that the compiler cache serves a fresh clone in
# another folder.
function(ostrel_test_path target name value)
  get_property(known TARGET ${target} PROPERTY OSTREL_TEST_PATHS_FILE SET)
  if(NOT known)
    get_target_property(binaryDir ${target} BINARY_DIR)
    set(file "${binaryDir}/${target}_paths.cpp")
    set_property(TARGET ${target} PROPERTY OSTREL_TEST_PATHS_FILE "${file}")
    target_sources(${target} PRIVATE "${file}")
    set_source_files_properties("${file}" TARGET_DIRECTORY ${target} PROPERTIES GENERATED ON)
    target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support")
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL ostrel_write_test_paths [[${target}]])")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY OSTREL_TEST_PATH_NAMES "${name}")
  set_property(TARGET ${target} PROPERTY "OSTREL_TEST_PATH_${name}" "${value}")
endfunction()

function(ostrel_write_test_paths target)
  get_target_property(file ${target} OSTREL_TEST_PATHS_FILE)
  get_target_property(names ${target} OSTREL_TEST_PATH_NAMES)
  set(text "// Generated by CMake: the paths ${target} is built with.\n\n#include \"ostrel_test_paths.h\"\n\n")
  string(APPEND text "namespace ostrel_test {\n")
  foreach(name IN LISTS names)
    get_target_property(value ${target} "OSTREL_TEST_PATH_${name}")
    string(APPEND text "std::string ${name}() { return R\"path(${value})path\"; }\n")
  endforeach()
  string(APPEND text "} // namespace ostrel_test\n")
  file(GENERATE OUTPUT "${file}" CONTENT "${text}")
endfunction()
