// SPDX-License-Identifier: LGPL-2.1-or-later
// libbluray functions that this library defines in front of libbluray's own:
// the time seek obeys the disc's seek flag, and the disc state follows
// playlist selection and closing.
#include <libbluray/bluray.h>

#include "c_boundary.h"
#include "disc_state.h"
#include "libbluray_next.h"
#include "seek_target.h"

using namespace bluray_ext;

extern "C" {

[[gnu::visibility("default")]] int64_t bd_seek_time(BLURAY *bd, uint64_t tick)
{
    // libbluray lands at or before the time it is given, so the entry
    // point's own time lands exactly on it. When that entry point cannot be
    // looked up, libbluray's own rule still makes the seek.
    const uint64_t asked = orOnThrow(tick, [&] {
        if (bd && seekRule(bd) == SeekRule::atOrAfter) {
            if (auto entryTick = entryTickAtOrAfter(bd, tick)) {
                return *entryTick;
            }
        }
        return tick;
    });
    return next::seekTime(bd, asked);
}

[[gnu::visibility("default")]] int bd_select_playlist(BLURAY *bd, uint32_t playlist)
{
    const int result = next::selectPlaylist(bd, playlist);
    if (!bd) {
        return result;
    }
    // A playlist that cannot be remembered only loses the shortcut.
    orOnThrow(false, [&] {
        if (result > 0) {
            rememberPlaylist(bd, playlist);
        } else {
            forgetPlaylist(bd);
        }
        return true;
    });
    return result;
}

[[gnu::visibility("default")]] int bd_select_title(BLURAY *bd, uint32_t titleIdx)
{
    // The current title index names the playlist from now on.
    if (bd) {
        orOnThrow(false, [&] {
            forgetPlaylist(bd);
            return true;
        });
    }
    return next::selectTitle(bd, titleIdx);
}

[[gnu::visibility("default")]] void bd_close(BLURAY *bd)
{
    if (bd) {
        orOnThrow(false, [&] {
            forgetDisc(bd);
            return true;
        });
    }
    next::close(bd);
}

} // extern "C"
