# The rules the project's folders share, as functions: each folder states
# which rule it follows instead of copying its settings.

# ostrel_component(<folder>) adds the folder of one or more libraries to the
# build and records it, so that ostrel_precompile_libraries
# (cmake/BuildSpeed.cmake) later gives the libraries defined there their
# precompiled header and unity batches. Folders are added lowest row of the
# layering first. A folder that does not exist or has no CMakeLists.txt stops
# the configuration.
function(ostrel_component folder)
  add_subdirectory(${folder})
  cmake_path(ABSOLUTE_PATH folder BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE path)
  set_property(GLOBAL APPEND PROPERTY OSTREL_COMPONENT_FOLDERS "${path}")
endfunction()

# ostrel_report_paths(<target> | DIRECTORY [RENAME <folder> <reported folder>]...)
# makes restriction reports (which print __FILE__) name a source by its path
# below the checkout, "src/util/file_util.cpp", wherever the tree lies and
# however it is built: the compiler sees a source's path absolute or, through
# the compiler cache's base directory, relative to the build tree. The maps
# apply to the target's own compilation, or with DIRECTORY to every target
# defined after the call in the calling folder.
# Each RENAME pair reports the files of a folder below the checkout as lying
# in another ("src/s_functions/mqx_prim" reported as "src/s_functions": a
# role folder left out of the reported paths). Of the maps that match a path
# the compiler applies the last one given, so the renames follow the
# checkout's.
function(ostrel_report_paths scope)
  cmake_parse_arguments(ARG "" "" "RENAME" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ostrel_report_paths(${scope}): unexpected arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  list(LENGTH ARG_RENAME count)
  math(EXPR odd "${count} % 2")
  if(odd)
    message(FATAL_ERROR "ostrel_report_paths(${scope}): RENAME takes pairs of folders, not ${ARG_RENAME}")
  endif()
  file(RELATIVE_PATH fromBuild "${CMAKE_BINARY_DIR}" "${CMAKE_SOURCE_DIR}")
  string(REGEX REPLACE "/$" "" fromBuild "${fromBuild}")
  set(prefixes "${CMAKE_SOURCE_DIR}/")
  if(fromBuild)
    list(APPEND prefixes "${fromBuild}/")
  endif()
  set(options)
  foreach(prefix IN LISTS prefixes)
    list(APPEND options "-fmacro-prefix-map=${prefix}=")
  endforeach()
  if(count)
    math(EXPR last "${count} - 1")
    foreach(i RANGE 0 ${last} 2)
      math(EXPR j "${i} + 1")
      list(GET ARG_RENAME ${i} folder)
      list(GET ARG_RENAME ${j} reported)
      if(NOT IS_DIRECTORY "${CMAKE_SOURCE_DIR}/${folder}")
        message(FATAL_ERROR "ostrel_report_paths(${scope}): no folder ${folder} below the checkout")
      endif()
      foreach(prefix IN LISTS prefixes)
        list(APPEND options "-fmacro-prefix-map=${prefix}${folder}/=${reported}/")
      endforeach()
    endforeach()
  endif()
  if(scope STREQUAL "DIRECTORY")
    add_compile_options(${options})
  else()
    target_compile_options(${scope} PRIVATE ${options})
  endif()
endfunction()

# ostrel_hidden_symbols(<target>...) compiles the targets with hidden
# visibility, inline functions included, as position-independent code. A
# static library so built is copied into each module that links it and stays
# private to that module (no module binds to another module's copy); a
# module so built exports only the entry points it marks itself.
function(ostrel_hidden_symbols)
  set_target_properties(${ARGN} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# ostrel_sort_sources(<list variable> <base folder> <folder regex>) orders a
# list of source paths by their paths below <base folder> with the leading
# folders that match <folder regex> left out: the order the library or test
# program had before its sources were spread over those folders. The order
# matters twice. It is the link order, and so the order in which the
# sources' static objects are initialised and a test program's tests are
# registered and run. And it decides which sources share a unity batch
# (ostrel_write_unity_batches takes runs of consecutive sources): the
# sources that cannot share one (helpers of one name in several sources)
# were found and marked in this order, and another order puts other sources
# together, which may not compile and misses the compiler cache.
function(ostrel_sort_sources variable base folders)
  set(keyed)
  foreach(path IN LISTS ${variable})
    file(RELATIVE_PATH key "${base}" "${path}")
    string(REGEX REPLACE "^${folders}" "" key "${key}")
    list(APPEND keyed "${key}|${path}")
  endforeach()
  list(SORT keyed)
  list(TRANSFORM keyed REPLACE "^[^|]*\\|" "")
  set(${variable} "${keyed}" PARENT_SCOPE)
endfunction()
