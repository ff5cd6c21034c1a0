# SPDX-License-Identifier: LGPL-2.1-or-later
# qo_glibc_needed(OUT READELF FILE...): the newest GLIBC_ version that the
# files need, which is the oldest C library that runs them.
function(qo_glibc_needed out readelf)
    set(newest 2.0)
    foreach(file IN LISTS ARGN)
        execute_process(COMMAND ${readelf} -V -W ${file}
            OUTPUT_VARIABLE text RESULT_VARIABLE failed ERROR_QUIET)
        if(failed)
            message(FATAL_ERROR "cannot read the version needs of ${file}")
        endif()
        string(REGEX MATCHALL "Name: GLIBC_[0-9.]+" names "${text}")
        foreach(name IN LISTS names)
            string(REPLACE "Name: GLIBC_" "" version "${name}")
            if(version VERSION_GREATER newest)
                set(newest ${version})
            endif()
        endforeach()
    endforeach()
    set(${out} ${newest} PARENT_SCOPE)
endfunction()
