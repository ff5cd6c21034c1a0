# SPDX-License-Identifier: LGPL-2.1-or-later
# How the tools find their own plug-in, with no build folder compiled in:
# installed, through the plug-in folder's path relative to BINDIR; in the
# device bundle and in the build tree, beside the executable, where the
# build puts links to the built plug-in (and, for tools that do not link it,
# the stand-in extension library). The links are never installed.
set(QO_PLUGIN_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/bluraydemuxer)
file(RELATIVE_PATH QO_BIN_TO_PLUGIN_DIR /root/${CMAKE_INSTALL_BINDIR} /root/${QO_PLUGIN_INSTALL_DIR})

# qo_link_built_plugin(TARGET [STAND_IN]): links beside TARGET's executable.
function(qo_link_built_plugin target)
    cmake_parse_arguments(L "STAND_IN" "" "" ${ARGN})
    set(libraries bluraydemuxer)
    if(L_STAND_IN)
        list(APPEND libraries bluray_ext)
    endif()
    foreach(library IN LISTS libraries)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:${library}>
                $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_NAME:${library}>
            VERBATIM)
        add_dependencies(${target} ${library})
    endforeach()
endfunction()
