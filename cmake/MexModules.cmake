# add_mex_module(<name> [TEST] SOURCES <source>... [LIBS <library>...])
#
# Builds the MEX module <build>/lib/mex/<name>.mex (with TEST, a module that
# only the tests load, <build>/lib/mex-tests/<name>.mex, so that lib/mex/
# holds the product's modules alone): a MODULE without prefix
# that exports mexFunction (or, for S-functions, the S-function entry), with
# RUNPATH $ORIGIN:$ORIGIN/.. so that it finds the project's libraries beside it
# and in lib/. It links the interface target matlab_api and the given
# libraries, never the runtime matlabrt: the mx/mex symbols come from the
# process that loads it.
function(add_mex_module name)
  cmake_parse_arguments(ARG "TEST" "" "SOURCES;LIBS" ${ARGN})
  set(folder "${CMAKE_BINARY_DIR}/lib/mex")
  if(ARG_TEST)
    set(folder "${CMAKE_BINARY_DIR}/lib/mex-tests")
  endif()
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "add_mex_module(${name}): no SOURCES")
  endif()
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE matlab_api ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".mex"
    LIBRARY_OUTPUT_DIRECTORY "${folder}"
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN:$ORIGIN/..")
  # RUNPATH (not the older RPATH), as for every module the project builds.
  target_link_options(${name} PRIVATE "LINKER:--enable-new-dtags")
endfunction()
