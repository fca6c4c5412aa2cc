# How the program links the C and C++ runtimes.
#
# Loading the shared C++ runtime is most of a short run's time: the release program carries
# its own copy of it (-static-libstdc++ -static-libgcc).
#
# TAGFOLD_STATIC, set by the release build of the Debian package and of the benchmark, goes
# further: a fully static program. A run on one page takes about a millisecond, and much of
# it still goes to loading the shared C library and binding the program to it. A shell loop over a site, `xargs -n 1`, an
# editor's format-on-save or a commit hook start the program once a file and pay that
# every time; a static program maps one file.
#
# Where the toolchain allows it: a test program is linked the way the program would be
# (-static-pie for a position-independent program, as the hardened package build makes
# it, else -static). If that fails, the program is linked as without the option, with a
# message.
#
# The library (libtagfold.a) is not changed: how a program links it is its user's choice.
# The sanitizers need the shared C library, so their builds are never static.

option(TAGFOLD_STATIC "Link the program fully static where the toolchain allows it" OFF)

set(tagfold_sanitized OFF)
if(TAGFOLD_SANITIZE OR TAGFOLD_SANITIZE_THREAD OR TAGFOLD_FUZZ)
  set(tagfold_sanitized ON)
endif()

# The flag that links the program static, once a test program links with it; else empty.
set(tagfold_static_flag "")
if(TAGFOLD_STATIC AND tagfold_sanitized)
  message(WARNING "TAGFOLD_STATIC does not go with the sanitizers: the program is linked dynamically")
elseif(TAGFOLD_STATIC)
  get_target_property(tagfold_pie tagfold POSITION_INDEPENDENT_CODE)
  if(tagfold_pie)
    set(tagfold_static_try -static-pie)
  else()
    set(tagfold_static_try -static)
  endif()

  set(tagfold_static_libraries Threads::Threads)
  set(tagfold_static_source "#include <thread>\n")
  set(tagfold_static_body "std::thread t([] {}); t.join();")

  include(CheckCXXSourceCompiles)
  include(CMakePushCheckState)
  cmake_push_check_state(RESET)
  if(tagfold_pie)
    set(CMAKE_REQUIRED_FLAGS -fPIE)
  endif()
  set(CMAKE_REQUIRED_LINK_OPTIONS ${tagfold_static_try})
  set(CMAKE_REQUIRED_LIBRARIES ${tagfold_static_libraries})
  # One result a kind of link, so that a change of kind checks again.
  string(MAKE_C_IDENTIFIER "TAGFOLD_LINKS${tagfold_static_try}" tagfold_result)
  string(TOUPPER "${tagfold_result}" tagfold_result)
  check_cxx_source_compiles("${tagfold_static_source}int main() { ${tagfold_static_body} }" ${tagfold_result})
  cmake_pop_check_state()

  if(${tagfold_result})
    set(tagfold_static_flag ${tagfold_static_try})
  else()
    message(WARNING "No ${tagfold_static_try} program links here: the program is linked dynamically")
  endif()
endif()

if(tagfold_static_flag)
  message(STATUS "The program is linked ${tagfold_static_flag}")
  if(tagfold_pie)
    # -static-pie makes the program position-independent by itself: CMake's -pie for the
    # property, which comes after the target's link options, would make it dynamic again.
    set_property(TARGET tagfold PROPERTY POSITION_INDEPENDENT_CODE)
    target_compile_options(tagfold PRIVATE -fPIE)
    target_link_options(tagfold PRIVATE -fPIE)
  endif()
  # Not with -static-libstdc++: its -Bdynamic after the C++ runtime would bring the shared
  # C library back into a -static-pie link.
  target_link_options(tagfold PRIVATE ${tagfold_static_flag})
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT tagfold_sanitized)
  target_link_options(tagfold PRIVATE $<$<CONFIG:Release>:-static-libstdc++ -static-libgcc>)
endif()
