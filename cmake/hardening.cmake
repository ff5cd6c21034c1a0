# SPDX-License-Identifier: LGPL-2.1-or-later
# The hardening that Debian gives every package, for the plug-in, the
# stand-in extension library and the tools alike: stack protector, fortified
# C-library calls, read-only relocations bound at load, position-independent
# code (CMAKE_POSITION_INDEPENDENT_CODE) and executables.
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)

add_compile_options(-fstack-protector-strong)
# _FORTIFY_SOURCE needs optimisation, and the sanitizers replace the same
# C-library calls that it checks: off in Debug and in sanitizer builds.
if(NOT QO_SANITIZE)
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()
add_link_options(-Wl,-z,relro -Wl,-z,now)
