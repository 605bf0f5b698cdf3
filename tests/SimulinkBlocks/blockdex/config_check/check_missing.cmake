# cmake -DSOURCE=<checkout> -DWORK=<folder> -P check_missing.cmake
#
# Configuring without SystemC or without the JDK stops with a message naming
# the package to install; with both present it configures.
function(configure name expectOk message)
  set(build "${WORK}/${name}")
  file(REMOVE_RECURSE "${build}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}/tests/SimulinkBlocks/blockdex/config_check" -B "${build}" "-DOSTREL_SOURCE_DIR=${SOURCE}"
            ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expectOk AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: the configuration failed:\n${out}")
  endif()
  if(NOT expectOk)
    if(rc EQUAL 0)
      message(FATAL_ERROR "${name}: configured without the package:\n${out}")
    endif()
    # CMake wraps long messages: compare with every run of blanks as one.
    string(REGEX REPLACE "[ \t\r\n]+" " " flat "${out}")
    string(FIND "${flat}" "${message}" at)
    if(at LESS 0)
      message(FATAL_ERROR "${name}: the message \"${message}\" is missing:\n${out}")
    endif()
  endif()
  message(STATUS "${name}: as expected")
endfunction()

configure(systemc_present TRUE "" -DMODULE=SystemC)
configure(jdk_present TRUE "" -DMODULE=JavaJni)
configure(systemc_missing FALSE "SystemC not found: install the package libsystemc-dev (scripts/setup.sh)"
  -DMODULE=SystemC "-DCMAKE_IGNORE_PREFIX_PATH=/usr\;/usr/local\;/")
configure(jdk_missing FALSE "OpenJDK 17 not found: install the package openjdk-17-jdk-headless (scripts/setup.sh)"
  -DMODULE=JavaJni -DCMAKE_DISABLE_FIND_PACKAGE_Java=ON)
