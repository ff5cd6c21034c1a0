# SPDX-License-Identifier: LGPL-2.1-or-later
# The plug-in's sources and the flags they are compiled with, written once:
# the library (component/CMakeLists.txt) and the fuzz build
# (fuzz/CMakeLists.txt, a project of its own) both take them from here.
set(QO_PLUGIN_DIR ${CMAKE_CURRENT_LIST_DIR})
# One folder a module: bluray/ holds the three the host reaches (locator and
# disc, byte source, demuxer), each sub-folder the modules under one of them.
set(QO_BLURAY_DIR ${QO_PLUGIN_DIR}/player/bluray)
file(GLOB QO_PLUGIN_SOURCES CONFIGURE_DEPENDS
    ${QO_PLUGIN_DIR}/player/src/*.cpp
    ${QO_BLURAY_DIR}/*.cpp
    ${QO_BLURAY_DIR}/bytesource/*.cpp
    ${QO_BLURAY_DIR}/demuxer/*.cpp
    ${QO_BLURAY_DIR}/filelayer/*.cpp
    ${QO_BLURAY_DIR}/filelayer/checks/*.cpp
    ${QO_BLURAY_DIR}/locator/*.cpp)
# The file layer under libbluray, which qohost compiles in as well.
file(GLOB QO_GUARD_SOURCES CONFIGURE_DEPENDS
    ${QO_BLURAY_DIR}/filelayer/*.cpp
    ${QO_BLURAY_DIR}/filelayer/checks/*.cpp)
# The locator's parse and the choice of title, which qohost reads by too.
file(GLOB QO_LOCATOR_SOURCES CONFIGURE_DEPENDS ${QO_BLURAY_DIR}/locator/*.cpp)
set(QO_PLUGIN_INCLUDE_DIRS
    ${QO_PLUGIN_DIR}/../include
    ${QO_PLUGIN_DIR}/player/src
    ${QO_PLUGIN_DIR}/player/bluray
    ${QO_PLUGIN_DIR}/../formats)
# C++ as careful C: nothing that needs the C++ runtime or unwinding.
set(QO_PLUGIN_COMPILE_OPTIONS
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>
    # PLAYER_MALLOCZ is malloc then memset, not calloc.
    -fno-builtin-malloc
    -fno-asynchronous-unwind-tables)

# Compiles the given sources into target with the plug-in's flags.
function(qo_plugin_compile target)
    target_sources(${target} PRIVATE ${ARGN})
    target_include_directories(${target} PUBLIC ${QO_PLUGIN_INCLUDE_DIRS})
    target_compile_options(${target} PRIVATE ${QO_PLUGIN_COMPILE_OPTIONS})
endfunction()

# Compiles all the plug-in's sources into target with the plug-in's flags.
function(qo_plugin_sources target)
    qo_plugin_compile(${target} ${QO_PLUGIN_SOURCES})
endfunction()
