# The temporary folder of the test suite (tests/CMakeLists.txt): every test
# runs with TMPDIR naming FOLDER. ACTION prepare empties it before the first
# test; ACTION check, after the last, fails naming whatever a test left in it
# (a scratch folder that was not removed, a stray file). What it names stays
# for inspection until the next run prepares the folder again.
if(NOT FOLDER)
  message(FATAL_ERROR "ScratchFolder.cmake: FOLDER is not set")
endif()
if(ACTION STREQUAL "prepare")
  file(REMOVE_RECURSE "${FOLDER}")
  file(MAKE_DIRECTORY "${FOLDER}")
elseif(ACTION STREQUAL "check")
  if(NOT IS_DIRECTORY "${FOLDER}")
    message(FATAL_ERROR "the tests' temporary folder ${FOLDER} is gone: a test removed it")
  endif()
  file(GLOB left LIST_DIRECTORIES true RELATIVE "${FOLDER}" "${FOLDER}/*" "${FOLDER}/.*")
  if(left)
    list(SORT left)
    list(JOIN left "\n  " names)
    message(FATAL_ERROR "the tests left these in their temporary folder ${FOLDER}:\n  ${names}")
  endif()
  message(STATUS "the tests' temporary folder ${FOLDER} is empty")
else()
  message(FATAL_ERROR "ScratchFolder.cmake: ACTION is prepare or check, not '${ACTION}'")
endif()
