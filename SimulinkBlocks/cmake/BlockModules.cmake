# add_block_module(<name> SOURCES <source>... [LIBS <library>...]
#                  [OUTPUT_DIRECTORY <folder>] [OUTPUT_NAME <file name>])
#
# Builds a block-model library as the framework loads it: a MODULE without
# prefix, <build>/lib/blocks/<name>.so unless another folder or file name is
# given, with RUNPATH $ORIGIN:$ORIGIN/.. so that it finds its own
# dependencies beside it and the project's libraries in lib/. It links
# Blockdex (one copy of the framework and its registry in the process) and
# the given libraries, never the MATLAB runtime: the mx/mex symbols come from
# the process that loads it. Its initialise_library registers the library
# under the module's file name.
function(add_block_module name)
  cmake_parse_arguments(ARG "" "OUTPUT_DIRECTORY;OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "add_block_module(${name}): no SOURCES")
  endif()
  if(NOT ARG_OUTPUT_DIRECTORY)
    set(ARG_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/lib/blocks")
  endif()
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Blockdex ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIRECTORY}"
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN:$ORIGIN/..")
  if(ARG_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME "${ARG_OUTPUT_NAME}")
  endif()
  # RUNPATH (not the older RPATH), as for every module the project builds.
  target_link_options(${name} PRIVATE "LINKER:--enable-new-dtags")
endfunction()
