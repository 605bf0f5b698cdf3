# cmake -DSOURCE=<checkout> -DWORK=<folder> -DGENERATOR=<generator> -P glue_check.cmake
#
# Configures, builds and tests the small project in glue/ twice: once with
# octave-cli missing, once with only mkoctfile missing. Each must configure
# and build, build no Octave variant, and fail its Octave test with the
# message naming the packages.
function(check missingProgram cli mkoctfile)
  set(build "${WORK}/${missingProgram}")
  file(REMOVE_RECURSE "${build}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}/tests/octave/glue" -B "${build}" -G "${GENERATOR}"
            "-DOSTREL_SOURCE_DIR=${SOURCE}" "-DOSTREL_OCTAVE_CLI=${cli}" "-DOSTREL_MKOCTFILE=${mkoctfile}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "configure without ${missingProgram} failed:\n${out}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "build without ${missingProgram} failed:\n${out}")
  endif()
  if(EXISTS "${build}/octave/glue_probe.mex")
    message(FATAL_ERROR "an Octave variant was built without ${missingProgram}")
  endif()
  execute_process(COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${build}" --output-on-failure
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc EQUAL 0)
    message(FATAL_ERROR "the Octave test passed without ${missingProgram}:\n${out}")
  endif()
  set(expected "${missingProgram} not found: install the packages octave and octave-dev (scripts/setup.sh)")
  string(FIND "${out}" "${expected}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the Octave test without ${missingProgram} did not say \"${expected}\":\n${out}")
  endif()
  string(FIND "${out}" "Not Run" notRun)
  if(NOT notRun LESS 0)
    message(FATAL_ERROR "the Octave test without ${missingProgram} was not run:\n${out}")
  endif()
  message(STATUS "without ${missingProgram}: configured, built, test failed with the message")
endfunction()

check(octave-cli "${WORK}/missing/octave-cli" "${WORK}/missing/mkoctfile")
check(mkoctfile "${CMAKE_COMMAND}" "${WORK}/missing/mkoctfile")
