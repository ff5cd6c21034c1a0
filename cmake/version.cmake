# SPDX-License-Identifier: LGPL-2.1-or-later
# The release's one version, project(VERSION), and the Debian architecture
# of this build, for the packages, the kit header qo_version.h (generated,
# the same on every architecture), the tools' --version and the plug-in
# file's package note.
find_program(QO_DPKG_ARCHITECTURE dpkg-architecture)
if(QO_DPKG_ARCHITECTURE AND CMAKE_LIBRARY_ARCHITECTURE)
    execute_process(COMMAND ${QO_DPKG_ARCHITECTURE} -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
        OUTPUT_VARIABLE QO_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT QO_DEB_ARCH)
    set(QO_DEB_ARCH ${CMAKE_SYSTEM_PROCESSOR})
endif()
configure_file(${CMAKE_SOURCE_DIR}/include/qo_version.h.in ${CMAKE_BINARY_DIR}/include/qo_version.h @ONLY)
set(QO_GENERATED_INCLUDE_DIR ${CMAKE_BINARY_DIR}/include)
