# SPDX-License-Identifier: LGPL-2.1-or-later
# What `cmake --install` puts where, under the GNU install directories, in
# four components (one Debian package each, cmake/packaging.cmake):
#   plugin  libbluraydemuxer.so in the plug-in folder LIBDIR/bluraydemuxer:
#           the player loads it by path, so it stays out of the linker's
#           search path
#   dev     the host headers (INCLUDEDIR/bluraydemuxer), bluraydemuxer.pc
#           (the headers) and bluraydemuxer-host.pc (what a development
#           host links: the stand-in extension library and libbluray)
#   ext     the stand-in extension library in the plug-in folder, for a
#           host off the device (qohost finds it through its RUNPATH)
#   tools   qohost and mkdisc (BINDIR)
# QO_PLUGIN_ONLY installs the plug-in and the headers alone.
# (GNUInstallDirs is included at the top, before anything else can.)

file(RELATIVE_PATH QO_PC_TO_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
string(REGEX REPLACE "/$" "" QO_PC_TO_PREFIX "${QO_PC_TO_PREFIX}")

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
configure_file(packaging/bluraydemuxer.pc.in packaging/bluraydemuxer.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/bluraydemuxer.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
if(QO_PLUGIN_ONLY)
    return()
endif()
configure_file(packaging/bluraydemuxer-host.pc.in packaging/bluraydemuxer-host.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/bluraydemuxer-host.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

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
