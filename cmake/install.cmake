# SPDX-License-Identifier: LGPL-2.1-or-later
# What `cmake --install` puts where, under the GNU install directories, in
# four components (one Debian package each, cmake/packaging.cmake):
#   plugin  libbluraydemuxer.so in the plug-in folder LIBDIR/bluraydemuxer:
#           the player loads it by path, so it stays out of the linker's
#           search path
#   dev     the host headers (INCLUDEDIR/bluraydemuxer), bluraydemuxer.pc
#           (the headers) and bluraydemuxer-host.pc (what a development
#           host links: the stand-in extension library and libbluray), and
#           the example host (DATAROOTDIR/doc/bluraydemuxer-dev/examples)
#   ext     the stand-in extension library in the plug-in folder, for a
#           host off the device (qohost finds it through its RUNPATH)
#   tools   qohost and mkdisc (BINDIR)
# QO_PLUGIN_ONLY installs the plug-in and the headers alone.
# (GNUInstallDirs is included at the top, before anything else can.)

# Folders that the install creates are 0755 at most (not 0775 under a umask
# of 0002); the installer's umask still takes bits away, as in every install.
# The packages and the bundle set their modes themselves, whatever the
# builder's umask (packaging/multiarch.cmake, cmake/bundle.cmake).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# qo_install_pc(NAME): packaging/NAME.pc.in with this build's values, and its
# prefix written when it is installed: the prefix of that install
# (cmake --install --prefix P, or cpack's /usr), as a clean absolute path, so
# that a host's include path and RUNPATH read /usr/lib/<triplet>/..., not a
# walk up from the pkg-config folder.
function(qo_install_pc name)
    set(QO_PC_PREFIX "@QO_PC_PREFIX@") # kept for the install step
    set(staged ${CMAKE_BINARY_DIR}/packaging/${name}.pc.staged)
    configure_file(packaging/${name}.pc.in ${staged} @ONLY)
    install(CODE "
        get_filename_component(QO_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
        if(QO_PC_PREFIX STREQUAL \"/\")
            set(QO_PC_PREFIX \"\")
        endif()
        configure_file(\"${staged}\" \"${CMAKE_BINARY_DIR}/packaging/installed/${name}.pc\" @ONLY)
        file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\" TYPE FILE
            PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
            FILES \"${CMAKE_BINARY_DIR}/packaging/installed/${name}.pc\")"
        COMPONENT dev)
endfunction()

install(TARGETS bluraydemuxer LIBRARY DESTINATION ${QO_PLUGIN_INSTALL_DIR} COMPONENT plugin)

install(FILES
    include/qo_type.h
    include/qo_svr_format.h
    include/qo_audio_codec.h
    include/qo_unf_common.h
    include/qo_unf_avplay.h
    include/qo_format_entry.h
    include/qo_bluray_ext.h
    include/qo_layout_table.h
    include/qo_layout_check.h
    ${QO_GENERATED_INCLUDE_DIR}/qo_version.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/bluraydemuxer COMPONENT dev)
qo_install_pc(bluraydemuxer)
if(QO_PLUGIN_ONLY)
    return()
endif()
qo_install_pc(bluraydemuxer-host)
# The example host, as the -dev package's example: it builds with
# `pkg-config --cflags --libs bluraydemuxer-host` alone.
install(FILES examples/example_host.c
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/bluraydemuxer-dev/examples COMPONENT dev)

if(TARGET qohost)
    # Installed, qohost finds the stand-in library in the plug-in folder; in
    # the device bundle the two lie beside it (cmake/bundle.cmake).
    set_target_properties(qohost PROPERTIES INSTALL_RPATH "$ORIGIN/${QO_BIN_TO_PLUGIN_DIR}")
    install(TARGETS qohost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
endif()
if(TARGET mkdisc)
    install(TARGETS mkdisc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
endif()
install(TARGETS bluray_ext LIBRARY DESTINATION ${QO_PLUGIN_INSTALL_DIR} COMPONENT ext)

# Each package's documentation: copyright and changelog (Debian's names),
# and the tools' manual pages, compressed as Debian wants them.
# The changelog's date is the release's: SOURCE_DATE_EPOCH, else the time of
# the commit built, so that every build of one commit makes the same files.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct
        OUTPUT_VARIABLE QO_COMMIT_TIME OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(QO_COMMIT_TIME)
        set(ENV{SOURCE_DATE_EPOCH} ${QO_COMMIT_TIME})
    endif()
endif()
set(QO_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
string(TIMESTAMP QO_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(QO_PACKAGE_CONTACT "libbluraydemuxer project <bluraydemuxer@example.org>"
    CACHE STRING "Maintainer of the Debian packages")
configure_file(packaging/changelog.in packaging/changelog @ONLY)
set(QO_GZIPPED)
foreach(source IN ITEMS ${CMAKE_BINARY_DIR}/packaging/changelog
        ${CMAKE_SOURCE_DIR}/packaging/qohost.1 ${CMAKE_SOURCE_DIR}/packaging/mkdisc.1)
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${name}.gz
        COMMAND sh -c "gzip -9nc '${source}' > '${CMAKE_BINARY_DIR}/packaging/${name}.gz'"
        DEPENDS ${source} VERBATIM)
    list(APPEND QO_GZIPPED ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
endforeach()
add_custom_target(packaging_docs ALL DEPENDS ${QO_GZIPPED})

foreach(component IN ITEMS plugin dev ext tools)
    set(package bluraydemuxer)
    if(NOT component STREQUAL "plugin")
        set(package bluraydemuxer-${component})
    endif()
    install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/packaging/qohost.1.gz ${CMAKE_BINARY_DIR}/packaging/mkdisc.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
