# SPDX-License-Identifier: LGPL-2.1-or-later
# The device bundle: one folder with the plug-in, the stand-in extension
# library, qohost (RUNPATH $ORIGIN: it finds both beside itself) and a text
# of what to copy where, as NAME.tar.gz.
#   cmake -DQO_BUNDLE_SETTINGS=BUILD/packaging/bundle_settings.cmake -DQO_OUTPUT_DIR=DIR -P cmake/bundle.cmake
# The settings file (written by cmake/packaging.cmake) names the build and
# its install folders.
if(NOT QO_BUNDLE_SETTINGS OR NOT QO_OUTPUT_DIR)
    message(FATAL_ERROR "bundle: QO_BUNDLE_SETTINGS and QO_OUTPUT_DIR must be set")
endif()
include(${QO_BUNDLE_SETTINGS})
include(${CMAKE_CURRENT_LIST_DIR}/glibc_needed.cmake)

set(stage ${QO_OUTPUT_DIR}/${QO_BUNDLE_NAME}.stage)
set(folder ${QO_OUTPUT_DIR}/${QO_BUNDLE_NAME})
file(REMOVE_RECURSE ${stage} ${folder})
foreach(component plugin ext tools)
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${QO_BUILD_DIR} --component ${component}
            --prefix ${stage} --strip
        OUTPUT_QUIET RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "bundle: installing ${component} failed")
    endif()
endforeach()

file(MAKE_DIRECTORY ${folder})
file(COPY ${stage}/${QO_PLUGIN_INSTALL_DIR}/libbluraydemuxer.so ${stage}/${QO_PLUGIN_INSTALL_DIR}/libbluray_ext.so
    ${stage}/${QO_BIN_INSTALL_DIR}/qohost
    DESTINATION ${folder})
file(RPATH_SET FILE ${folder}/qohost NEW_RPATH "$ORIGIN")
# What the device must have, as the files' symbol versions say.
qo_glibc_needed(QO_BUNDLE_GLIBC ${QO_READELF} ${folder}/libbluraydemuxer.so)
foreach(name IN ITEMS GLIBC GLIBCXX CXXABI GCC)
    qo_version_needed(QO_BUNDLE_TOOLS_${name} ${QO_READELF} ${name} ${folder}/qohost ${folder}/libbluray_ext.so)
    if(NOT QO_BUNDLE_TOOLS_${name})
        message(FATAL_ERROR "bundle: qohost and libbluray_ext.so need no ${name}_ version")
    endif()
endforeach()
configure_file(${QO_SOURCE_DIR}/packaging/device-README.txt.in ${folder}/README.txt @ONLY)

# The same bytes from every build of one commit: names sorted, owner root,
# times the release's date, modes 0755 and 0644 whatever the builder's umask,
# no name or time in the gzip header.
if(NOT QO_SOURCE_DATE_EPOCH)
    set(QO_SOURCE_DATE_EPOCH 0)
endif()
execute_process(COMMAND sh -c "tar --sort=name --owner=0 --group=0 --numeric-owner --mode=u=rwX,go=rX --mtime=@${QO_SOURCE_DATE_EPOCH} -cf - ${QO_BUNDLE_NAME} | gzip -9n > ${QO_BUNDLE_NAME}.tar.gz"
    WORKING_DIRECTORY ${QO_OUTPUT_DIR} RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "bundle: tar failed")
endif()
file(REMOVE_RECURSE ${stage} ${folder})
message(STATUS "device bundle: ${QO_OUTPUT_DIR}/${QO_BUNDLE_NAME}.tar.gz")
