# SPDX-License-Identifier: LGPL-2.1-or-later
# libbluray for this build: BLURAY_INCLUDE_DIRS and BLURAY_VERSION, and for
# the full build the imported target PkgConfig::BLURAY that the tools link.
#
# The plug-in links nothing of libbluray (its bd_ functions come from the
# host process), so the plug-in-only build needs libbluray's headers alone:
# libbluray/bluray.h, libbluray/filesystem.h, libbluray/clpi_data.h and
# libbluray/bluray-version.h, of libbluray 1.2 or later. It does not need
# libbluray.pc's Requires.private (libxml-2.0, freetype2, fontconfig,
# libudfread), which only a program that links libbluray statically uses.
# libbluray.pc, when pkg-config finds it, names the headers' folder (its
# variable includedir needs none of those packages); otherwise the
# sysroot's and the compiler's usual folders are searched, and
# -DQO_BLURAY_INCLUDE_DIR=DIR names the folder that holds libbluray/.
if(NOT QO_PLUGIN_ONLY)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(BLURAY REQUIRED IMPORTED_TARGET libbluray)
    return()
endif()

find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
    pkg_get_variable(QO_BLURAY_PC_INCLUDEDIR libbluray includedir)
endif()
set(QO_BLURAY_HEADERS libbluray/bluray.h libbluray/filesystem.h libbluray/clpi_data.h libbluray/bluray-version.h)
find_path(QO_BLURAY_INCLUDE_DIR NAMES libbluray/bluray.h HINTS ${QO_BLURAY_PC_INCLUDEDIR}
    DOC "The folder that holds libbluray's headers (libbluray/bluray.h)")
set(QO_BLURAY_MISSING "")
foreach(header IN LISTS QO_BLURAY_HEADERS)
    if(NOT QO_BLURAY_INCLUDE_DIR OR NOT EXISTS ${QO_BLURAY_INCLUDE_DIR}/${header})
        list(APPEND QO_BLURAY_MISSING ${header})
    endif()
endforeach()
if(QO_BLURAY_MISSING)
    list(JOIN QO_BLURAY_HEADERS ", " wanted)
    list(JOIN QO_BLURAY_MISSING ", " missing)
    message(FATAL_ERROR "The plug-in needs libbluray's headers (${wanted}; libbluray 1.2 or later) and "
        "nothing else of libbluray. Missing: ${missing} (searched: libbluray.pc's includedir, "
        "the sysroot's and the compiler's include folders). Set QO_BLURAY_INCLUDE_DIR to the folder that "
        "holds libbluray/.")
endif()
file(STRINGS ${QO_BLURAY_INCLUDE_DIR}/libbluray/bluray-version.h QO_BLURAY_VERSION_LINES
    REGEX "^#define BLURAY_VERSION_(MAJOR|MINOR|MICRO) +[0-9]+")
set(BLURAY_VERSION "")
foreach(part IN ITEMS MAJOR MINOR MICRO)
    string(REGEX MATCH "BLURAY_VERSION_${part} +([0-9]+)" found "${QO_BLURAY_VERSION_LINES}")
    list(APPEND BLURAY_VERSION ${CMAKE_MATCH_1})
endforeach()
list(JOIN BLURAY_VERSION "." BLURAY_VERSION)
if(BLURAY_VERSION VERSION_LESS 1.2)
    message(FATAL_ERROR "${QO_BLURAY_INCLUDE_DIR}/libbluray: libbluray ${BLURAY_VERSION}; the plug-in needs 1.2 or later")
endif()
set(BLURAY_INCLUDE_DIRS ${QO_BLURAY_INCLUDE_DIR})
if(QO_BLURAY_PC_INCLUDEDIR STREQUAL QO_BLURAY_INCLUDE_DIR)
    set(how "libbluray.pc's includedir")
else()
    set(how "the include folders")
endif()
message(STATUS "libbluray's headers: ${QO_BLURAY_INCLUDE_DIR} (libbluray ${BLURAY_VERSION}, from ${how})")
