# The training runs of the profile-guided build (cmake/pgo.cmake), run by the build as
#   cmake -DPROGRAM=... -DPAGES=... -DSOURCE_DIR=... -DINSTRUMENTED_DIR=... -DPROFILE_DIR=...
#         -DWORK_DIR=... -DSTAMP=... -P train.cmake
# PROGRAM is the instrumented tagfold, built in INSTRUMENTED_DIR; PAGES the program that
# writes the training input (training_pages.cpp). Every run of PROGRAM adds its counts to
# one .gcda file per object, beside the object in INSTRUMENTED_DIR; those files are then
# copied under the same relative paths into PROFILE_DIR, the build whose objects read
# them with -fprofile-use. STAMP is touched whenever a profile file changed, and only
# then: the objects that depend on it are rebuilt when, and only when, their profile is new.
#
# The runs are single-threaded (no -r or --check over several files, no -j) and read no
# clock and no EditorConfig file, so the counts are the same on every machine, in every
# folder and on every day, and so is the program built with them.

cmake_minimum_required(VERSION 3.20)

foreach(variable PROGRAM PAGES SOURCE_DIR INSTRUMENTED_DIR PROFILE_DIR WORK_DIR STAMP)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "train.cmake: ${variable} is not set")
  endif()
endforeach()

# Nothing to do when the instrumented program and the training input are the ones of the
# last training.
file(GLOB case_files "${SOURCE_DIR}/tests/cases/*.txt")
file(GLOB examples "${SOURCE_DIR}/examples/*.html")
list(SORT case_files)
list(SORT examples)
set(key "")
foreach(file IN ITEMS "${PROGRAM}" "${PAGES}" "${CMAKE_CURRENT_LIST_FILE}" ${case_files} ${examples})
  file(SHA256 "${file}" hash)
  string(APPEND key "${hash} ${file}\n")
endforeach()
set(key_file "${WORK_DIR}/trained.key")
if(EXISTS "${STAMP}" AND EXISTS "${key_file}")
  file(READ "${key_file}" last_key)
  if(last_key STREQUAL key)
    return()
  endif()
endif()

# Counts of earlier runs would add up with these.
file(GLOB_RECURSE old_counts "${INSTRUMENTED_DIR}/CMakeFiles/*.gcda")
if(old_counts)
  file(REMOVE ${old_counts})
endif()

execute_process(COMMAND "${PAGES}" "${SOURCE_DIR}/tests/cases" "${WORK_DIR}/input" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "train.cmake: ${PAGES} failed: ${status}")
endif()

set(runs 0)
# One run of the program: ARGN are its arguments, INPUT its standard input (or none).
# Status 1 (a list nested too deep, in a golden case) is a finished run too.
function(train input)
  if(input)
    set(stdin INPUT_FILE "${input}")
  else()
    set(stdin INPUT_FILE /dev/null)
  endif()
  execute_process(COMMAND "${PROGRAM}" ${ARGN} ${stdin} OUTPUT_FILE /dev/null
                  ERROR_FILE "${WORK_DIR}/errors.txt" RESULT_VARIABLE status)
  if(NOT status MATCHES "^[01]$")
    string(REPLACE ";" " " shown "${ARGN}")
    message(FATAL_ERROR "train.cmake: tagfold ${shown} < ${input}: ${status}")
  endif()
  math(EXPR count "${runs} + 1")
  set(runs ${count} PARENT_SCOPE)
endfunction()

# The bulk of the counts: every page one after another, as the benchmark reads its corpus,
# in the classic layout and with -p.
set(all "${WORK_DIR}/input/all.html")
train("${all}" -n)
train("${all}" -n -p)
# Each page a document of its own, named on the command line and on standard input.
file(GLOB pages "${WORK_DIR}/input/pages/*.html")
list(SORT pages)
foreach(page IN LISTS pages)
  train("" -n "${page}")
  train("${page}" -n -p)
endforeach()
# The inputs of the golden cases: the rarer shapes, so that they count as rare, not unknown.
file(GLOB cases "${WORK_DIR}/input/cases/*.html")
list(SORT cases)
foreach(case IN LISTS cases)
  train("${case}" -n)
  train("${case}" -n -p)
endforeach()
foreach(example IN LISTS examples)
  train("" -n "${example}")
  train("" -n -p "${example}")
  train("" -n -l -w 100 -i 2 "${example}")
  train("${example}" -n --fragment)
endforeach()

# The counts, beside the objects of the build that uses them.
file(GLOB_RECURSE counts RELATIVE "${INSTRUMENTED_DIR}" "${INSTRUMENTED_DIR}/CMakeFiles/*.gcda")
if(NOT counts)
  message(FATAL_ERROR "train.cmake: the training runs left no .gcda file in ${INSTRUMENTED_DIR}")
endif()
file(GLOB_RECURSE stale RELATIVE "${PROFILE_DIR}" "${PROFILE_DIR}/CMakeFiles/*.gcda")
set(changed FALSE)
foreach(file IN LISTS stale)
  if(NOT file IN_LIST counts)
    file(REMOVE "${PROFILE_DIR}/${file}")
    set(changed TRUE)
  endif()
endforeach()
foreach(file IN LISTS counts)
  set(from "${INSTRUMENTED_DIR}/${file}")
  set(to "${PROFILE_DIR}/${file}")
  if(EXISTS "${to}")
    file(SHA256 "${from}" new)
    file(SHA256 "${to}" old)
    if(new STREQUAL old)
      continue()
    endif()
  endif()
  get_filename_component(folder "${to}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E copy "${from}" "${to}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "train.cmake: cannot copy ${from} to ${to}")
  endif()
  set(changed TRUE)
endforeach()
list(LENGTH counts objects)
if(changed OR NOT EXISTS "${STAMP}")
  file(TOUCH "${STAMP}")
  message(STATUS "profile: ${runs} training runs, counts for ${objects} objects")
else()
  message(STATUS "profile: ${runs} training runs, the same counts as before")
endif()
file(WRITE "${key_file}" "${key}")
