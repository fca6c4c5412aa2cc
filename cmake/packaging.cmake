# The Debian packages, built by CPack from what `cmake --install` installs, in a build
# configured as Debian's tools configure one:
#   cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
#         -DCMAKE_INSTALL_PREFIX=/usr -DTAGFOLD_HARDENING=ON -DTAGFOLD_STATIC=ON -DTAGFOLD_PGO=ON
#   cmake --build build-package && cpack -G DEB --config build-package/CPackConfig.cmake
# (or `cmake --build build-package --target package`). Two packages come out of the one
# build: tagfold_<version>_<architecture>.deb, the program and its manual page (the
# component "program"), and libtagfold-dev_<version>_<architecture>.deb, the library
# with its header, CMake package, pkg-config file and manual page (the component
# "library"). cmake/debian_files.cmake adds the copyright file and the changelog,
# compresses the manual pages and strips what dh_strip strips.

# The flags of Debian's packages (dpkg-buildflags with hardening=+all) on what is
# installed: fortified C library calls, stack protection, a position-independent program
# and a read-only table of relocations once it is loaded.
option(TAGFOLD_HARDENING "Build the program and the library with Debian's hardening flags" OFF)
if(TAGFOLD_HARDENING)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  foreach(target IN ITEMS tagfold tagfold_library tagfold_site)
    set_property(TARGET ${target} PROPERTY POSITION_INDEPENDENT_CODE ON)
    # _FORTIFY_SOURCE needs optimisation: a Debug build warns of it and gains nothing.
    target_compile_options(${target} PRIVATE -fstack-protector-strong
                           $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
  endforeach()
  target_link_options(tagfold PRIVATE LINKER:-z,relro LINKER:-z,now)
endif()

set(TAGFOLD_PACKAGE_MAINTAINER "the tagfold developers <tagfold@example.invalid>"
    CACHE STRING "Maintainer named in the Debian packages")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tagfold)
set(CPACK_PACKAGE_VENDOR "the tagfold developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${TAGFOLD_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program library)
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/debian_files.cmake")
# Read by that script.
set(CPACK_TAGFOLD_DEBIAN_DIR "${PROJECT_SOURCE_DIR}/packaging")
set(CPACK_TAGFOLD_STRIP "${CMAKE_STRIP}")
set(CPACK_TAGFOLD_HARDENING "${TAGFOLD_HARDENING}")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The Debian revision: packaging/changelog's latest entry is for VERSION-RELEASE.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAGFOLD_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The C and C++ runtime dependencies are read from the program by dpkg-shlibdeps
# (package dpkg-dev); the library package holds no shared object.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME tagfold)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION
"HTML prettyprinter: normalises and indents HTML documents
tagfold is a Unix filter that reads HTML from files or standard input and
writes one normalised document to standard output: tag and attribute names in
upper case, block tags on lines of their own and indented by nesting level,
running text filled to a chosen width, verbatim elements and comments copied
byte for byte, and the missing document skeleton, paragraph and list item end
tags supplied. Problems in the input are reported as file:line:message
warnings; the run never stops on them.
.
With -r it rewrites whole sites in place, safely and on every processor, and
with --check it names the pages that are not yet in their final form.")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libtagfold-dev)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
"HTML prettyprinter library: normalises and indents HTML in memory
The library that the tagfold program is built on, for C++20 programs that
format HTML documents themselves: the same normalised, indented output and
the same file:line:message reports, from a string, from several inputs that
make one document, or streamed in constant memory. Every call is a run of its
own, so documents can be formatted on many threads at once.
.
This package holds the header, the static library, a CMake package
(find_package(tagfold CONFIG) and the target tagfold::tagfold), a pkg-config
file and the manual page tagfold(3).")

include(CPack)
