# SPDX-License-Identifier: LGPL-2.1-or-later
# Debian packages of the three install components (cmake/install.cmake), for
# the architecture of this build: `cpack -G DEB` in an amd64 or an armhf
# build tree. Versions come from project(VERSION). The Depends lines are
# written here, not guessed by dpkg-shlibdeps: the plug-in needs the C
# library only (its libbluray symbols come from the host process), and a
# cross build has no shlibs view of its own libraries. The C library version
# is read from the built files when the packages are made
# (packaging/cpack_project.cmake).
if(QO_PLUGIN_ONLY)
    return()
endif()
string(REGEX MATCH "^[0-9]+" QO_GCC_MAJOR "${CMAKE_CXX_COMPILER_VERSION}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bluraydemuxer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QO_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL plugin dev ext tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QO_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)

set(CPACK_DEBIAN_PLUGIN_PACKAGE_NAME bluraydemuxer)
set(CPACK_DEBIAN_PLUGIN_PACKAGE_SECTION video)
set(CPACK_COMPONENT_PLUGIN_DESCRIPTION "Blu-ray format plug-in for the qo media player
libbluraydemuxer.so lets the player play a Blu-ray disc, BDMV folder or ISO
image, addressed as bluray:PATH?playlist=N: it serves the title as one
seekable MPEG-2 transport stream and describes its programmes and streams.
The player loads it from /usr/lib/<triplet>/bluraydemuxer into a process
that holds libbluray and the platform disc library's extension operations.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME bluraydemuxer-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# What its .pc files require: the plug-in (bluraydemuxer.pc's plugin
# variable), the stand-in library and libbluray (bluraydemuxer-host.pc).
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
    "bluraydemuxer (= ${PROJECT_VERSION}), bluraydemuxer-ext (= ${PROJECT_VERSION}), libbluray-dev (>= 1:${BLURAY_VERSION}), pkgconf | pkg-config")
set(CPACK_COMPONENT_DEV_DESCRIPTION "Blu-ray format plug-in for the qo media player - host headers
The host interface of libbluraydemuxer.so: the descriptor g_stFormat_entry,
the records and tables it exchanges, the disc library's extension
operations, and qo_layout_check.h, which stops a host's build when its
compiler lays the records out differently. With a pkg-config file.")

set(CPACK_DEBIAN_EXT_PACKAGE_NAME bluraydemuxer-ext)
set(CPACK_DEBIAN_EXT_PACKAGE_SECTION video)
set(CPACK_COMPONENT_EXT_DESCRIPTION "Blu-ray format plug-in for the qo media player - stand-in disc library
libbluray_ext.so provides the platform disc library's extension operations
(programme lists, the seek flag) on top of libbluray, for hosts off the
device: qohost, and a development host linked through the
bluraydemuxer-host pkg-config file. Not for the player, which has the
platform's own.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME bluraydemuxer-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION video)
# Programs that some of the tools' features run, not needed for the rest:
# ffmpeg for qohost's seek --thumbs and PNG timelines and for mkdisc's
# playable payloads, genisoimage for mkdisc --iso.
set(CPACK_DEBIAN_TOOLS_PACKAGE_SUGGESTS "ffmpeg, genisoimage")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "Blu-ray format plug-in for the qo media player - tools
qohost drives the plug-in the way the player does (info, play, seek), with
a stand-in for the platform disc library's extension operations built on
libbluray; mkdisc writes Blu-ray folder trees for tests. ffmpeg decodes seek
frames into contact sheets and draws PNG timelines; genisoimage writes ISO
images of the discs.")

# Read by packaging/cpack_project.cmake when the packages are made.
set(CPACK_QO_READELF ${CMAKE_READELF})
set(CPACK_QO_PLUGIN_FILES ${CMAKE_BINARY_DIR}/component/libbluraydemuxer.so)
set(CPACK_QO_TOOLS_FILES
    ${CMAKE_BINARY_DIR}/platform/qohost/qohost
    ${CMAKE_BINARY_DIR}/tools/mkdisc/mkdisc)
set(CPACK_QO_EXT_FILES ${CMAKE_BINARY_DIR}/platform/bluray_ext/libbluray_ext.so)
set(CPACK_QO_SOURCE_DATE_EPOCH "${QO_SOURCE_DATE_EPOCH}")
set(CPACK_QO_BLURAY_VERSION ${BLURAY_VERSION})
set(CPACK_QO_GCC_MAJOR ${QO_GCC_MAJOR})
set(CPACK_QO_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/packaging/cpack_project.cmake)
# The Multi-Arch field, which CPack cannot write: the plug-in, the stand-in
# library and -dev are "same" (their files lie under the triplet or are
# identical on every architecture), the tools "foreign".
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/multiarch.cmake)

include(CPack)

# The device bundle (cmake/bundle.cmake): `cmake --build BUILD --target device_bundle`.
set(QO_BUNDLE_NAME bluraydemuxer-${PROJECT_VERSION}-${QO_DEB_ARCH})
set(QO_BUNDLE_SETTINGS ${CMAKE_BINARY_DIR}/packaging/bundle_settings.cmake)
file(CONFIGURE OUTPUT ${QO_BUNDLE_SETTINGS} CONTENT [[
set(QO_SOURCE_DIR "@CMAKE_SOURCE_DIR@")
set(QO_BUILD_DIR "@CMAKE_BINARY_DIR@")
set(QO_BUNDLE_NAME "@QO_BUNDLE_NAME@")
set(QO_PLUGIN_INSTALL_DIR "@QO_PLUGIN_INSTALL_DIR@")
set(QO_BIN_INSTALL_DIR "@CMAKE_INSTALL_BINDIR@")
set(QO_READELF "@CMAKE_READELF@")
set(QO_DEB_ARCH "@QO_DEB_ARCH@")
set(PROJECT_VERSION "@PROJECT_VERSION@")
set(BLURAY_VERSION "@BLURAY_VERSION@")
set(QO_SOURCE_DATE_EPOCH "@QO_SOURCE_DATE_EPOCH@")
]] @ONLY)
if(TARGET qohost)
    add_custom_target(device_bundle
        COMMAND ${CMAKE_COMMAND} -DQO_BUNDLE_SETTINGS=${QO_BUNDLE_SETTINGS} -DQO_OUTPUT_DIR=${CMAKE_BINARY_DIR}
            -P ${CMAKE_SOURCE_DIR}/cmake/bundle.cmake
        DEPENDS bluraydemuxer bluray_ext qohost packaging_docs
        VERBATIM)
endif()
