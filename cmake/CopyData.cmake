# Copies data files into the build tree so that a program reading one while
# the copy runs sees the old file or the new one whole, never a half-written
# file: each file is written to a temporary file in the target's folder and
# renamed over the target. A target whose content is already the source's is
# left as it is (not rewritten, its time unchanged).
#
#   cmake -DSOURCE=<folder> -DTARGET=<folder> -P CopyData.cmake
#       every file below SOURCE, to the same relative path below TARGET;
#   cmake -DTARGET=<folder> -P CopyData.cmake -- <file>...
#       each file into TARGET by its name.
cmake_minimum_required(VERSION 3.21)

if(NOT TARGET)
  message(FATAL_ERROR "CopyData.cmake: TARGET is not set")
endif()

# Pairs of a source file and its path relative to TARGET.
set(sources)
set(names)
if(SOURCE)
  if(NOT IS_DIRECTORY "${SOURCE}")
    message(FATAL_ERROR "CopyData.cmake: ${SOURCE} is not a folder")
  endif()
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${SOURCE}" "${SOURCE}/*")
  foreach(relative IN LISTS found)
    list(APPEND sources "${SOURCE}/${relative}")
    list(APPEND names "${relative}")
  endforeach()
else()
  set(after FALSE)
  math(EXPR last "${CMAKE_ARGC} - 1")
  foreach(index RANGE ${last})
    set(argument "${CMAKE_ARGV${index}}")
    if(after)
      get_filename_component(name "${argument}" NAME)
      list(APPEND sources "${argument}")
      list(APPEND names "${name}")
    elseif(argument STREQUAL "--")
      set(after TRUE)
    endif()
  endforeach()
endif()

list(LENGTH sources count)
if(count EQUAL 0)
  return()
endif()
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  list(GET sources ${index} source)
  list(GET names ${index} name)
  set(target "${TARGET}/${name}")
  if(EXISTS "${target}" AND NOT IS_DIRECTORY "${target}")
    file(SHA256 "${source}" wanted)
    file(SHA256 "${target}" present)
    if(wanted STREQUAL present)
      continue()
    endif()
  endif()
  get_filename_component(folder "${target}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  # A name of its own beside the target, so that two copies running at once
  # do not write one temporary file.
  string(RANDOM LENGTH 12 suffix)
  set(temporary "${target}.copy-${suffix}")
  file(COPY_FILE "${source}" "${temporary}" RESULT copied)
  if(NOT copied EQUAL 0)
    file(REMOVE "${temporary}")
    message(FATAL_ERROR "CopyData.cmake: cannot copy ${source} to ${temporary}: ${copied}")
  endif()
  file(RENAME "${temporary}" "${target}" RESULT renamed)
  if(NOT renamed EQUAL 0)
    file(REMOVE "${temporary}")
    message(FATAL_ERROR "CopyData.cmake: cannot rename ${temporary} to ${target}: ${renamed}")
  endif()
endforeach()
