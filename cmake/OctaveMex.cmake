# Build and test glue for running MEX sources in GNU Octave, the outside
# check of the MATLAB layer.
#
# add_octave_mex(<name> SOURCES <source>... [LIBS <library>...] [INCLUDES <folder>...]
#                [DEFINES <name>[=<value>]...] [FOLDER <folder>])
#   Builds <build>/octave/<name>.mex with `mkoctfile --mex` (Octave's own
#   headers, flags and link line), linking the given project libraries with an
#   rpath to <build>/lib. Never give it the layer's own include folder: the
#   sources must see Octave's mex.h. Without mkoctfile it builds nothing.
#   DEFINES become -D options; FOLDER puts the module in <build>/octave/<folder>/
#   (for a second build under the same name), with the target
#   octave_mex_<folder>_<name> instead of octave_mex_<name>.
#
# add_octave_test(<name> SCRIPT <file> [DEPENDS <octave mex name>...])
#   Registers the CTest test octave_<name> (label "octave") that runs
#   `octave-cli --norc --quiet --no-window-system --path <build>/octave:<script folder> <script>`.
#   Without octave-cli or mkoctfile the test fails with a message naming the
#   packages to install; it is never skipped.
#
# The programs are found once (OSTREL_OCTAVE_CLI, OSTREL_MKOCTFILE); a path
# that does not exist counts as missing.

find_program(OSTREL_OCTAVE_CLI octave-cli)
find_program(OSTREL_MKOCTFILE mkoctfile)

# <out> is TRUE when the program variable names an existing file.
function(ostrel_octave_program_found variable out)
  if(${variable} AND EXISTS "${${variable}}")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(add_octave_mex name)
  cmake_parse_arguments(ARG "" "FOLDER" "SOURCES;LIBS;INCLUDES;DEFINES" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "add_octave_mex(${name}): no SOURCES")
  endif()
  ostrel_octave_program_found(OSTREL_MKOCTFILE found)
  if(NOT found)
    return()
  endif()
  set(outDir "${CMAKE_BINARY_DIR}/octave")
  set(target octave_mex_${name})
  if(ARG_FOLDER)
    set(outDir "${outDir}/${ARG_FOLDER}")
    string(MAKE_C_IDENTIFIER "${ARG_FOLDER}" folderId)
    set(target octave_mex_${folderId}_${name})
  endif()
  set(out "${outDir}/${name}.mex")
  set(sources)
  foreach(source IN LISTS ARG_SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE path)
    list(APPEND sources "${path}")
  endforeach()
  set(includes)
  foreach(folder IN LISTS ARG_INCLUDES)
    cmake_path(ABSOLUTE_PATH folder BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE path)
    list(APPEND includes "-I${path}")
  endforeach()
  foreach(definition IN LISTS ARG_DEFINES)
    list(APPEND includes "-D${definition}")
  endforeach()
  set(libs)
  set(depends)
  foreach(lib IN LISTS ARG_LIBS)
    if(TARGET ${lib})
      list(APPEND libs "-L$<TARGET_FILE_DIR:${lib}>" "-l$<TARGET_FILE_BASE_NAME:${lib}>")
      list(APPEND depends ${lib})
    else()
      list(APPEND libs "${lib}")
    endif()
  endforeach()
  add_custom_command(OUTPUT "${out}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${outDir}"
    COMMAND "${OSTREL_MKOCTFILE}" --mex -o "${out}" ${includes} ${sources} ${libs}
            "-Wl,-rpath,${CMAKE_BINARY_DIR}/lib"
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    DEPENDS ${sources} ${depends}
    COMMENT "Building the Octave MEX function ${name}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${out}")
endfunction()

function(add_octave_test name)
  cmake_parse_arguments(ARG "" "SCRIPT" "DEPENDS" ${ARGN})
  if(NOT ARG_SCRIPT)
    message(FATAL_ERROR "add_octave_test(${name}): no SCRIPT")
  endif()
  cmake_path(ABSOLUTE_PATH ARG_SCRIPT BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE script)
  cmake_path(GET script PARENT_PATH folder)
  ostrel_octave_program_found(OSTREL_OCTAVE_CLI cli)
  ostrel_octave_program_found(OSTREL_MKOCTFILE mkoct)
  set(missing)
  if(NOT cli)
    set(missing octave-cli)
  elseif(NOT mkoct)
    set(missing mkoctfile)
  endif()
  if(missing)
    # A test that fails with the message, never a skipped one.
    add_test(NAME octave_${name}
      COMMAND sh -c "echo '${missing} not found: install the packages octave and octave-dev (scripts/setup.sh)' >&2; exit 1")
  else()
    add_test(NAME octave_${name}
      COMMAND "${OSTREL_OCTAVE_CLI}" --norc --quiet --no-window-system
              --path "${CMAKE_BINARY_DIR}/octave:${folder}" "${script}")
    set(required)
    foreach(mex IN LISTS ARG_DEPENDS)
      list(APPEND required "${CMAKE_BINARY_DIR}/octave/${mex}.mex")
    endforeach()
    if(required)
      set_tests_properties(octave_${name} PROPERTIES REQUIRED_FILES "${required}")
    endif()
  endif()
  set_tests_properties(octave_${name} PROPERTIES LABELS octave TIMEOUT 300)
  if(COMMAND ostrel_scratch_test)
    ostrel_scratch_test(octave_${name})
  endif()
endfunction()
