# SPDX-License-Identifier: LGPL-2.1-or-later
# GoogleTest for the host build comes from Debian's prebuilt libraries; a
# cross build compiles Debian's googletest sources for the target.
if(CMAKE_CROSSCOMPILING)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # googletest's own build defines the GTest:: aliases.
else()
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# qo_add_test(NAME SOURCES... [LIBS ...] [REAL_BLURAY] [DOUBLE])
#   REAL_BLURAY: the test process holds libbluray and the extension library,
#                as the host player does, so the plug-in binds to them.
#   DOUBLE:      the test process defines the disc library itself (scripted
#                doubles); libbluray is not loaded.
#   ENVIRONMENT: NAME=value pairs the test runs with (and its children).
function(qo_add_test name)
    cmake_parse_arguments(T "REAL_BLURAY;DOUBLE" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
    # qo_test_support brings the plug-in's path (QO_PLUGIN_PATH) and its loader.
    target_link_libraries(${name} PRIVATE GTest::gtest_main qo_test_support ${T_LIBS})
    target_compile_definitions(${name} PRIVATE
        QO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        QO_BINARY_DIR="${CMAKE_BINARY_DIR}")
    # The plug-in resolves its disc-library symbols from the process.
    set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
    add_dependencies(${name} bluraydemuxer)
    if(T_REAL_BLURAY)
        qo_link_disc_library(${name})
    endif()
    if(T_DOUBLE)
        target_link_libraries(${name} PRIVATE bd_double)
    endif()
    set(properties TIMEOUT 600)
    if(T_ENVIRONMENT)
        list(APPEND properties ENVIRONMENT "${T_ENVIRONMENT}")
    endif()
    gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
        PROPERTIES ${properties})
endfunction()
