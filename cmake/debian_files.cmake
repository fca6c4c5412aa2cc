# Run by CPack once every component is staged and before the packages are made
# (CPACK_PRE_BUILD_SCRIPTS): gives each package what Debian's own tools would give it.
#   - /usr/share/doc/PACKAGE/copyright (machine-readable) and changelog.Debian.gz, and
#     the package's lintian overrides, from packaging/;
#   - manual pages compressed with gzip -9n;
#   - the program stripped of .comment and .note as dh_strip does, the archive of its
#     debugging sections, notes and LTO streams, as dh_strip does for static libraries.
# The changelog's latest entry must name the version being packaged.

set(version "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
file(STRINGS "${CPACK_TAGFOLD_DEBIAN_DIR}/changelog" heading LIMIT_COUNT 1)
if(NOT heading MATCHES "^tagfold \\(([^)]+)\\) ")
  message(FATAL_ERROR "${CPACK_TAGFOLD_DEBIAN_DIR}/changelog: no entry heads it")
elseif(NOT CMAKE_MATCH_1 STREQUAL version)
  message(FATAL_ERROR "${CPACK_TAGFOLD_DEBIAN_DIR}/changelog: the latest entry is for "
                      "${CMAKE_MATCH_1}, the package is ${version}: add an entry for ${version}")
endif()

if(NOT CPACK_TAGFOLD_HARDENING)
  message(WARNING "this build is not hardened: configure it with -DTAGFOLD_HARDENING=ON")
endif()

if(CPACK_PACKAGING_INSTALL_PREFIX)
  set(prefix "${CPACK_PACKAGING_INSTALL_PREFIX}")
else()
  set(prefix /usr)
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    string(REPLACE ";" " " shown "${ARGN}")
    message(FATAL_ERROR "${shown}: ${code}")
  endif()
endfunction()

set(read_only OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER "${component}" upper)
  set(package "${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
  set(root "${CPACK_TEMPORARY_DIRECTORY}/${component}${prefix}")

  set(doc "${root}/share/doc/${package}")
  file(MAKE_DIRECTORY "${doc}")
  file(COPY_FILE "${CPACK_TAGFOLD_DEBIAN_DIR}/copyright" "${doc}/copyright")
  run(gzip -9n -c "${CPACK_TAGFOLD_DEBIAN_DIR}/changelog" OUTPUT_FILE "${doc}/changelog.Debian.gz")
  file(CHMOD "${doc}/copyright" "${doc}/changelog.Debian.gz" PERMISSIONS ${read_only})

  set(overrides "${CPACK_TAGFOLD_DEBIAN_DIR}/${package}.lintian-overrides")
  if(EXISTS "${overrides}")
    file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
    file(COPY_FILE "${overrides}" "${root}/share/lintian/overrides/${package}")
    file(CHMOD "${root}/share/lintian/overrides/${package}" PERMISSIONS ${read_only})
  endif()

  file(GLOB pages "${root}/share/man/man*/*")
  foreach(page IN LISTS pages)
    if(NOT page MATCHES "\\.gz$")
      run(gzip -9nf "${page}")
      file(CHMOD "${page}.gz" PERMISSIONS ${read_only})
    endif()
  endforeach()

  file(GLOB programs "${root}/bin/*")
  foreach(program IN LISTS programs)
    run("${CPACK_TAGFOLD_STRIP}" --remove-section=.comment --remove-section=.note "${program}")
  endforeach()
  file(GLOB_RECURSE archives "${root}/lib/*.a")
  foreach(archive IN LISTS archives)
    run("${CPACK_TAGFOLD_STRIP}" --strip-debug --remove-section=.comment --remove-section=.note
        "--remove-section=.gnu.lto_*" "--remove-section=.gnu.debuglto_*"
        --strip-symbol=__gnu_lto_v1 --strip-symbol=__gnu_lto_slim
        --enable-deterministic-archives "${archive}")
  endforeach()
endforeach()
