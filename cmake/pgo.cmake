# A profile-guided build of the program and the library (TAGFOLD_PGO, GCC only).
#
# Why: the time of a run goes to the scanner's rules, the handlers called once a token and
# the filler, whose branches go one way on real pages far more often than the other. The
# compiler cannot know which way; a profile of training runs tells it, and it lays the hot
# paths out straight, inlines where the calls are frequent, and keeps the rare paths small.
#
# How, all inside one build (`cmake --build` alone, nothing to run by hand):
#   1. At configure time, a second build of this same tree is configured in pgo/instrumented
#      with the same compiler, build type and options, and with TAGFOLD_PGO_INSTRUMENT: its
#      program and library are compiled with -fprofile-generate.
#   2. The target tagfold_profile builds it and runs cmake/pgo/train.cmake: the instrumented
#      program formats the examples, the inputs of the golden cases and pages of four
#      kinds written by cmake/pgo/training_pages.cpp, with and without -p. Each object's
#      counts go to a .gcda file beside it; train.cmake copies them to the same relative
#      paths in this build, where -fprofile-use looks for a .gcda: beside the object.
#   3. Every object of the program, the library and the in-place code is compiled with
#      -fprofile-use and depends on pgo/profile.stamp, which train.cmake touches only when
#      a count changed. Every build runs tagfold_profile, which is quick when nothing
#      changed: a change to a source or to the training input retrains and rebuilds.
#
# Deterministic: the training input is made from a fixed seed, the runs read no clock and
# use one thread, so the counts are the same in any folder on any day (.ci/run's
# reproducible build compares two such builds byte for byte). No path is in any flag
# (-fprofile-use with no folder finds the file beside the object), so none can reach the
# program or the archive.
#
# -fprofile-partial-training: what the training never runs (the in-place rewrite, errors)
# is optimised as in a build without a profile instead of being taken for cold code.
# -fno-profile-values: the value profile keeps, for each memcpy, the OR of the addresses
# it wrote to, which differs from run to run with the address space layout; without it
# the counts files are the same bytes on every training, and the program is as fast (the
# branch counts are what make it faster).
# Every object of both archives is linked into the instrumented program, so each has its
# counts file and none draws -Wmissing-profile.

option(TAGFOLD_PGO "Build the program and the library with the profile of training runs (GCC)" OFF)
# Set by the training build on the instrumented build it configures.
option(TAGFOLD_PGO_INSTRUMENT "Internal: build the instrumented program that writes the profile" OFF)
mark_as_advanced(TAGFOLD_PGO_INSTRUMENT)

set(tagfold_profiled_targets tagfold tagfold_library tagfold_site)

if(TAGFOLD_PGO_INSTRUMENT)
  foreach(target IN LISTS tagfold_profiled_targets)
    target_compile_options(${target} PRIVATE -fprofile-generate -fno-profile-values)
  endforeach()
  target_link_options(tagfold PRIVATE -fprofile-generate -fno-profile-values
                      LINKER:--whole-archive $<TARGET_FILE:tagfold_library> $<TARGET_FILE:tagfold_site>
                      LINKER:--no-whole-archive)
  add_executable(tagfold_training_pages cmake/pgo/training_pages.cpp)
  target_compile_options(tagfold_training_pages PRIVATE ${tagfold_warnings})
  return()
endif()

if(NOT TAGFOLD_PGO)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(WARNING "TAGFOLD_PGO needs GCC, not ${CMAKE_CXX_COMPILER_ID}: the build has no profile")
  return()
endif()
if(CMAKE_CONFIGURATION_TYPES)
  # The counts files are found under the objects' paths, which hold the configuration there.
  message(WARNING "TAGFOLD_PGO needs a single-configuration generator (Ninja, Unix Makefiles): "
                  "the build has no profile")
  return()
endif()
if(TAGFOLD_SANITIZE OR TAGFOLD_SANITIZE_THREAD OR TAGFOLD_FUZZ)
  message(WARNING "TAGFOLD_PGO is for the release build, not a sanitizer or fuzzing build: the build has no profile")
  return()
endif()

set(tagfold_pgo_dir ${CMAKE_BINARY_DIR}/pgo)
set(tagfold_instrumented_dir ${tagfold_pgo_dir}/instrumented)
# The instrumented build compiles the same code with the same flags: the profile fits the
# objects of this build only if their code is the same (else -Wcoverage-mismatch).
set(tagfold_pgo_settings
    CMAKE_BUILD_TYPE CMAKE_CXX_COMPILER CMAKE_CXX_FLAGS CMAKE_EXE_LINKER_FLAGS CMAKE_MAKE_PROGRAM
    TAGFOLD_HARDENING TAGFOLD_WERROR TAGFOLD_MAXLISTNEST TAGFOLD_BUILD_USER TAGFOLD_BUILD_HOST
    TAGFOLD_COPYRIGHT_HOLDER)
if(CMAKE_BUILD_TYPE)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" tagfold_build_type)
  list(APPEND tagfold_pgo_settings CMAKE_CXX_FLAGS_${tagfold_build_type})
endif()
set(tagfold_pgo_arguments -DTAGFOLD_PGO_INSTRUMENT=ON -DTAGFOLD_PGO=OFF -DTAGFOLD_STATIC=OFF -DBUILD_TESTING=OFF
                          -DTAGFOLD_BENCH=OFF)
foreach(setting IN LISTS tagfold_pgo_settings)
  if(DEFINED ${setting})
    list(APPEND tagfold_pgo_arguments "-D${setting}=${${setting}}")
  endif()
endforeach()
message(STATUS "Configuring the instrumented build for the profile in ${tagfold_instrumented_dir}")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR} -B ${tagfold_instrumented_dir} -G ${CMAKE_GENERATOR}
                        ${tagfold_pgo_arguments}
                RESULT_VARIABLE tagfold_pgo_status OUTPUT_VARIABLE tagfold_pgo_output ERROR_VARIABLE tagfold_pgo_output)
if(NOT tagfold_pgo_status EQUAL 0)
  message(FATAL_ERROR "The instrumented build for the profile does not configure:\n${tagfold_pgo_output}")
endif()

set(tagfold_profile_stamp ${tagfold_pgo_dir}/profile.stamp)
add_custom_target(tagfold_profile
  COMMAND ${CMAKE_COMMAND} --build ${tagfold_instrumented_dir} --target tagfold tagfold_training_pages
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=${tagfold_instrumented_dir}/tagfold
          -DPAGES=${tagfold_instrumented_dir}/tagfold_training_pages -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
          -DINSTRUMENTED_DIR=${tagfold_instrumented_dir} -DPROFILE_DIR=${CMAKE_BINARY_DIR}
          -DWORK_DIR=${tagfold_pgo_dir} -DSTAMP=${tagfold_profile_stamp} -P ${CMAKE_SOURCE_DIR}/cmake/pgo/train.cmake
  BYPRODUCTS ${tagfold_profile_stamp}
  COMMENT "Profile: the instrumented program and its training runs"
  USES_TERMINAL VERBATIM)

foreach(target IN LISTS tagfold_profiled_targets)
  add_dependencies(${target} tagfold_profile)
  target_compile_options(${target} PRIVATE -fprofile-use -fno-profile-values -fprofile-partial-training)
  get_target_property(tagfold_sources ${target} SOURCES)
  set_property(SOURCE ${tagfold_sources} APPEND PROPERTY OBJECT_DEPENDS ${tagfold_profile_stamp})
endforeach()
