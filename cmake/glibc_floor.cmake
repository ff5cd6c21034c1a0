# SPDX-License-Identifier: LGPL-2.1-or-later
# Fails when FILE needs a newer C library than FLOOR, the oldest one the
# device has (QO_GLIBC_FLOOR):
#   cmake -DREADELF=... -DFILE=... -DFLOOR=2.17 -P cmake/glibc_floor.cmake
include(${CMAKE_CURRENT_LIST_DIR}/glibc_needed.cmake)
qo_glibc_needed(needed ${READELF} ${FILE})
if(needed VERSION_GREATER FLOOR)
    message(FATAL_ERROR "${FILE} needs glibc ${needed}, newer than the device's ${FLOOR} (QO_GLIBC_FLOOR)")
endif()
message(STATUS "${FILE}: needs glibc ${needed}, the device has ${FLOOR}")
