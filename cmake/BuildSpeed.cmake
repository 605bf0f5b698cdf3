# Build-time settings shared by every target: precompiled headers of the heavy
# common headers, unity builds and a lighter optimisation level for the test
# programs, and a faster linker. The libraries and programs of the system are
# compiled exactly as before; each setting can be switched off.

option(OSTREL_PRECOMPILED_HEADERS "Precompile the common standard and test-framework headers" ON)
option(OSTREL_UNITY_TESTS "Compile the test programs' sources in batches (unity build)" ON)
option(OSTREL_UNITY_LIBRARIES "Compile the libraries' sources in batches (unity build)" ON)
set(OSTREL_UNITY_BATCH_SIZE 6 CACHE STRING "Largest number of sources in one unity batch")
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

# ostrel_library_parts(<library> <object library>...) builds the library from
# the objects of the object libraries, its parts (each one folder of its
# sources, with the usage requirements of the parts it names); the parts get
# the library's build settings from ostrel_precompile_libraries. The parts'
# objects are linked in the order given.
function(ostrel_library_parts library)
  target_link_libraries(${library} PRIVATE ${ARGN})
  set_property(TARGET ${library} APPEND PROPERTY OSTREL_LIBRARY_PARTS ${ARGN})
endfunction()

# ostrel_precompile_libraries(<folder>...) gives every library target defined
# in those folders, and every part of one (ostrel_library_parts), a
# precompiled header of the standard headers (C++ sources only) and, with
# OSTREL_UNITY_LIBRARIES, unity batches of its sources (a source that cannot
# share a batch sets SKIP_UNITY_BUILD_INCLUSION in its folder), so that a new
# library gets both without a line of its own.
function(ostrel_precompile_libraries)
  foreach(folder IN LISTS ARGN)
    get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
    # The object libraries a library is built from (ostrel_library_parts)
    # are compiled as the library is.
    set(parts)
    foreach(t IN LISTS targets)
      get_target_property(libraryParts ${t} OSTREL_LIBRARY_PARTS)
      if(libraryParts)
        list(APPEND parts ${libraryParts})
      endif()
    endforeach()
    foreach(t IN LISTS targets parts)
      get_target_property(kind ${t} TYPE)
      if(kind MATCHES "^(SHARED|STATIC|MODULE)_LIBRARY$" OR t IN_LIST parts)
        if(OSTREL_PRECOMPILED_HEADERS)
          ostrel_library_pch_for(${t} carrier)
          target_precompile_headers(${t} REUSE_FROM ${carrier})
        endif()
        if(OSTREL_UNITY_LIBRARIES)
          cmake_language(EVAL CODE
            "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL ostrel_write_unity_batches [[${t}]] SOURCE_PATHS)")
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

# ostrel_library_pch_for(<target> <out>) names in <out> the carrier of the
# shared precompiled header that <target> can use, made on first use. The
# libraries are compiled alike (position-independent code, the build type's
# optimisation), so one header serves all of a kind instead of one per
# library, which cost more than it saved in the small ones; the kinds are
# the libraries' symbol visibility settings, which a precompiled header must
# share with the sources that use it (clang refuses one that differs).
function(ostrel_library_pch_for target out)
  get_target_property(preset ${target} CXX_VISIBILITY_PRESET)
  get_target_property(inlines ${target} VISIBILITY_INLINES_HIDDEN)
  # "default" is the compilers' own setting (the project's preset, which
  # the carrier gets as well).
  if(preset STREQUAL "default")
    set(preset "")
  endif()
  set(name ostrel_library_pch)
  if(preset)
    string(APPEND name "_${preset}")
  endif()
  if(inlines)
    string(APPEND name "_inlines_hidden")
  endif()
  if(NOT TARGET ${name})
    set(stub "${CMAKE_BINARY_DIR}/${name}.cpp")
    if(NOT EXISTS "${stub}")
      file(WRITE "${stub}" "// Carrier of the libraries' shared precompiled header.\n")
    endif()
    add_library(${name} OBJECT "${stub}")
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    if(preset)
      set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET ${preset})
    endif()
    if(inlines)
      set_target_properties(${name} PROPERTIES VISIBILITY_INLINES_HIDDEN ON)
    endif()
    target_precompile_headers(${name} PRIVATE ${OSTREL_PCH_STANDARD})
  endif()
  set(${out} ${name} PARENT_SCOPE)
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
# batches of two to six consecutive sources, leaving out those that set
# SKIP_UNITY_BUILD_INCLUSION, are generated or have compile settings of
# their own. A source left out ends the batch before it and keeps its place,
# so that the objects keep the sources' order (the order of static
# initialisation and of registration in a library or test program). A batch
# is a source in the build tree that includes its members by paths relative
# to itself, so that its text does not depend on where the checkout lies and
# the compiler cache serves a fresh clone in another folder (batches that name
# their members by absolute path never hit). The members stay in the target
# as headers. With SOURCE_PATHS a batch names its members by their paths
# below the checkout, found through -idirafter <checkout>, so that __FILE__
# in a member reads as when the member is compiled on its own (the libraries
# name their sources in restriction reports).
function(ostrel_write_unity_batches target)
  cmake_parse_arguments(ARG "SOURCE_PATHS" "" "" ${ARGN})
  # A target whose sources clash when read together (helpers of one name in
  # several of them) sets OSTREL_NO_UNITY and compiles each on its own.
  get_target_property(noUnity ${target} OSTREL_NO_UNITY)
  if(noUnity)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(sourceDir ${target} SOURCE_DIR)
  get_target_property(binaryDir ${target} BINARY_DIR)
  set(dir "${binaryDir}/${target}_unity")
  set(members)
  set(run)
  set(ordered)
  set(batch 0)
  # Appends the batch of the pending run to `ordered`; a run of one source
  # is compiled as it is.
  macro(ostrel_flush_unity_run)
    list(LENGTH run length)
    if(length EQUAL 1)
      list(APPEND ordered ${run})
      set(run)
    elseif(run)
      list(APPEND members ${run})
      set(text "// Generated by CMake: one unity batch of ${target}.\n")
      foreach(path IN LISTS run)
        if(ARG_SOURCE_PATHS)
          file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${path}")
        else()
          file(RELATIVE_PATH relative "${dir}" "${path}")
        endif()
        string(APPEND text "#include \"${relative}\"\n")
      endforeach()
      set(file "${dir}/unity_${batch}.cpp")
      # Written only when its text changes, so that a new configuration does
      # not rebuild the batches.
      file(CONFIGURE OUTPUT "${file}" CONTENT "${text}" @ONLY)
      list(APPEND ordered "${file}")
      if(ARG_SOURCE_PATHS)
        set_source_files_properties("${file}" TARGET_DIRECTORY ${target}
          PROPERTIES COMPILE_OPTIONS "-idirafter;${CMAKE_SOURCE_DIR}")
      endif()
      math(EXPR batch "${batch} + 1")
      set(run)
    endif()
  endmacro()
  foreach(source IN LISTS sources)
    set(member OFF)
    if(source MATCHES "\\.(cpp|cc|cxx)$")
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${sourceDir}" NORMALIZE OUTPUT_VARIABLE path)
      get_source_file_property(skip "${path}" TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(generated "${path}" TARGET_DIRECTORY ${target} GENERATED)
      # A source compiled with settings of its own keeps them on its own.
      set(own OFF)
      foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
        get_source_file_property(value "${path}" TARGET_DIRECTORY ${target} ${property})
        if(value)
          set(own ON)
        endif()
      endforeach()
      if(NOT skip AND NOT generated AND NOT own)
        set(member ON)
      endif()
    endif()
    if(member)
      list(APPEND run "${path}")
      list(LENGTH run length)
      if(length EQUAL OSTREL_UNITY_BATCH_SIZE)
        ostrel_flush_unity_run()
      endif()
    else()
      if(source MATCHES "\\.(cpp|cc|cxx|c)$")
        ostrel_flush_unity_run()
      endif()
      list(APPEND ordered "${source}")
    endif()
  endforeach()
  ostrel_flush_unity_run()
  if(members)
    set_source_files_properties(${members} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    set_property(TARGET ${target} PROPERTY SOURCES ${ordered} ${members})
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
