# SPDX-License-Identifier: LGPL-2.1-or-later
# qo_link_disc_library(TARGET): TARGET is a process that holds the disc
# library, as the player's process does, so that the plug-in it dlopens binds
# its bd_ and _bluray_ symbols to them.
#   - bluray_ext comes ahead of libbluray: its bd_seek_time,
#     bd_select_playlist, bd_select_title and bd_close must stand first in
#     the process's lookup order (platform/bluray_ext/README.md); behind
#     libbluray they are never called. libbluray follows it on the line
#     (bluray_ext needs it), so it comes behind whether or not the process
#     calls it directly.
#   - --no-as-needed keeps bluray_ext NEEDED, since the process itself calls
#     nothing of it and the linker would drop it.
# packaging/bluraydemuxer-host.pc.in gives integrators the same order.
function(qo_link_disc_library target)
    target_link_libraries(${target} PRIVATE -Wl,--no-as-needed bluray_ext -Wl,--as-needed PkgConfig::BLURAY)
endfunction()
