# SPDX-License-Identifier: LGPL-2.1-or-later
# Run by cpack after it made the packages (CPACK_POST_BUILD_SCRIPTS): writes
# each package's Multi-Arch field into its control file and builds it again
# with dpkg-deb, files sorted by name, owned by root, times clamped to the
# release's date, modes 0755 (folders, programs, libraries) and 0644 (the
# rest) whatever the builder's umask.
set(multiarch_of_bluraydemuxer same)
set(multiarch_of_bluraydemuxer-dev same)
set(multiarch_of_bluraydemuxer-ext same)
set(multiarch_of_bluraydemuxer-tools foreign)
if(CPACK_QO_SOURCE_DATE_EPOCH)
    set(ENV{SOURCE_DATE_EPOCH} ${CPACK_QO_SOURCE_DATE_EPOCH})
endif()
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    execute_process(COMMAND dpkg-deb -f ${deb} Package OUTPUT_VARIABLE package OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT DEFINED multiarch_of_${package})
        message(FATAL_ERROR "multiarch: no Multi-Arch value for package '${package}'")
    endif()
    set(tree ${deb}.tree)
    file(REMOVE_RECURSE ${tree})
    execute_process(COMMAND dpkg-deb -R ${deb} ${tree} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "multiarch: cannot unpack ${deb}")
    endif()
    file(READ ${tree}/DEBIAN/control control)
    string(REGEX REPLACE "\nMulti-Arch: [^\n]*" "" control "${control}")
    string(REGEX REPLACE "(^|\n)(Architecture: [^\n]*)" "\\1\\2\nMulti-Arch: ${multiarch_of_${package}}" control
        "${control}")
    if(NOT control MATCHES "Multi-Arch: ")
        message(FATAL_ERROR "multiarch: no Architecture field in ${deb}")
    endif()
    file(WRITE ${tree}/DEBIAN/control "${control}")
    execute_process(COMMAND chmod -R u=rwX,go=rX ${tree} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "multiarch: cannot set the modes in ${tree}")
    endif()
    execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b ${tree} ${deb}
        OUTPUT_QUIET RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "multiarch: cannot build ${deb} again")
    endif()
    file(REMOVE_RECURSE ${tree})
endforeach()
