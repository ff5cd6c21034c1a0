# SPDX-License-Identifier: LGPL-2.1-or-later
# Run by cpack before it makes the packages: the Depends lines, with the
# oldest C library that the built files accept.
include(${CPACK_QO_SOURCE_DIR}/cmake/glibc_needed.cmake)
qo_glibc_needed(plugin_glibc ${CPACK_QO_READELF} ${CPACK_QO_PLUGIN_FILES})
qo_glibc_needed(tools_glibc ${CPACK_QO_READELF} ${CPACK_QO_TOOLS_FILES})
qo_glibc_needed(ext_glibc ${CPACK_QO_READELF} ${CPACK_QO_EXT_FILES})
# Archive times from the release's date (cpack reads it from the environment).
if(CPACK_QO_SOURCE_DATE_EPOCH)
    set(ENV{SOURCE_DATE_EPOCH} ${CPACK_QO_SOURCE_DATE_EPOCH})
endif()
set(CPACK_DEBIAN_PLUGIN_PACKAGE_DEPENDS "libc6 (>= ${plugin_glibc})")
set(cxx_runtime "libgcc-s1 (>= 3.0), libstdc++6 (>= ${CPACK_QO_GCC_MAJOR})")
set(CPACK_DEBIAN_EXT_PACKAGE_DEPENDS
    "libbluray2 (>= 1:${CPACK_QO_BLURAY_VERSION}), libc6 (>= ${ext_glibc}), ${cxx_runtime}")
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS
    "bluraydemuxer (= ${CPACK_PACKAGE_VERSION}), bluraydemuxer-ext (= ${CPACK_PACKAGE_VERSION}), libbluray2 (>= 1:${CPACK_QO_BLURAY_VERSION}), libc6 (>= ${tools_glibc}), ${cxx_runtime}")
