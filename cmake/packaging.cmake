# The Debian package, built by CPack from what `cmake --install` installs:
#   cmake --build build && cpack -G DEB --config build/CPackConfig.cmake
# or
#   cmake --build build --target package
# Either writes build/tagfold_<version>_<architecture>.deb.

set(TAGFOLD_PACKAGE_MAINTAINER "tagfold developers <maintainer@example.invalid>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tagfold)
set(CPACK_PACKAGE_VENDOR "the tagfold developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${TAGFOLD_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "HTML prettyprinter: normalises and indents HTML documents")
set(CPACK_PACKAGE_DESCRIPTION
"tagfold is a Unix filter that reads HTML from files or standard input and
writes one normalised document to standard output: tag and attribute names in
upper case, block tags on lines of their own and indented by nesting level,
running text filled to a chosen width, verbatim elements and comments copied
byte for byte, and the missing document skeleton, paragraph and list item end
tags supplied. Problems in the input are reported as file:line:message
warnings; the run never stops on them.")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}")
# The package carries the program and its manual page only, not the library.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};program;/")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME tagfold)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAGFOLD_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The C and C++ runtime dependencies are read from the program by dpkg-shlibdeps
# (package dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
