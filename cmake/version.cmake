# SPDX-License-Identifier: LGPL-2.1-or-later
# The release's one version, project(VERSION), and the Debian architecture
# of this build, for the packages, the kit header qo_version.h (generated,
# the same on every architecture), the tools' --version and the plug-in
# file's package note (QO_PACKAGE_NOTE).
find_program(QO_DPKG_ARCHITECTURE dpkg-architecture)
if(QO_DPKG_ARCHITECTURE AND CMAKE_LIBRARY_ARCHITECTURE)
    execute_process(COMMAND ${QO_DPKG_ARCHITECTURE} -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
        OUTPUT_VARIABLE QO_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
# The plug-in file's package note says it belongs to the Debian package of
# this release and architecture. That is true of builds with Debian's own
# toolchains (the native one, cmake/armhf-toolchain.cmake), whose files the
# packages carry; a build against a vendor's sysroot, or for a target that
# Debian does not name, is no Debian package's and gets no note.
if(QO_DEB_ARCH AND NOT CMAKE_SYSROOT)
    set(QO_PACKAGE_NOTE_DEFAULT ON)
else()
    set(QO_PACKAGE_NOTE_DEFAULT OFF)
endif()
option(QO_PACKAGE_NOTE "Write the Debian package note (.note.package) into the plug-in file" ${QO_PACKAGE_NOTE_DEFAULT})
if(NOT QO_DEB_ARCH)
    set(QO_DEB_ARCH ${CMAKE_SYSTEM_PROCESSOR})
    if(QO_PACKAGE_NOTE)
        message(FATAL_ERROR "QO_PACKAGE_NOTE: dpkg-architecture knows no Debian architecture for this target")
    endif()
endif()
configure_file(${CMAKE_SOURCE_DIR}/include/qo_version.h.in ${CMAKE_BINARY_DIR}/include/qo_version.h @ONLY)
set(QO_GENERATED_INCLUDE_DIR ${CMAKE_BINARY_DIR}/include)
