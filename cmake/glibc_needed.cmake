# SPDX-License-Identifier: LGPL-2.1-or-later
# qo_version_needed(OUT READELF NAME FILE...): the newest symbol version
# NAME_x.y... (NAME: GLIBC, GLIBCXX, CXXABI, GCC) that the files need, as
# "x.y..."; empty when they need none. It is the oldest library that runs
# them: libstdc++ must define GLIBCXX_3.4.29 for a file that needs it.
function(qo_version_needed out readelf name)
    set(newest "")
    foreach(file IN LISTS ARGN)
        execute_process(COMMAND ${readelf} -V -W ${file}
            OUTPUT_VARIABLE text RESULT_VARIABLE failed ERROR_QUIET)
        if(failed)
            message(FATAL_ERROR "cannot read the version needs of ${file}")
        endif()
        string(REGEX MATCHALL "Name: ${name}_[0-9.]+" names "${text}")
        foreach(entry IN LISTS names)
            string(REPLACE "Name: ${name}_" "" version "${entry}")
            if(NOT newest OR version VERSION_GREATER newest)
                set(newest ${version})
            endif()
        endforeach()
    endforeach()
    set(${out} "${newest}" PARENT_SCOPE)
endfunction()

# qo_glibc_needed(OUT READELF FILE...): the newest GLIBC_ version that the
# files need, which is the oldest C library that runs them (2.0 for none).
function(qo_glibc_needed out readelf)
    qo_version_needed(newest ${readelf} GLIBC ${ARGN})
    if(NOT newest)
        set(newest 2.0)
    endif()
    set(${out} ${newest} PARENT_SCOPE)
endfunction()
