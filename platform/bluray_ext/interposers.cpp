// libbluray functions that this library defines in front of libbluray's own:
// the time seek obeys the disc's seek flag, and the disc state follows
// playlist selection and closing.
#include <libbluray/bluray.h>

#include "disc_state.h"
#include "libbluray_next.h"
#include "seek_target.h"

using namespace bluray_ext;


extern "C" {

[[gnu::visibility("default")]] int64_t bd_seek_time(BLURAY *bd, uint64_t tick)
{
    if (bd && seekRule(bd) == SeekRule::atOrAfter) {
        // libbluray lands at or before the time it is given, so the entry
        // point's own time lands exactly on it.
        if (auto entryTick = entryTickAtOrAfter(bd, tick))
            return next::seekTime(bd, *entryTick);
    }
    return next::seekTime(bd, tick);
}

[[gnu::visibility("default")]] int bd_select_playlist(BLURAY *bd, uint32_t playlist)
{
    int result = next::selectPlaylist(bd, playlist);
    if (bd) {
        if (result > 0)
            rememberPlaylist(bd, playlist);
        else
            forgetPlaylist(bd);
    }
    return result;
}

[[gnu::visibility("default")]] int bd_select_title(BLURAY *bd, uint32_t titleIdx)
{
    // The current title index names the playlist from now on.
    if (bd)
        forgetPlaylist(bd);
    return next::selectTitle(bd, titleIdx);
}

[[gnu::visibility("default")]] void bd_close(BLURAY *bd)
{
    if (bd)
        forgetDisc(bd);
    next::close(bd);
}

}  // extern "C"
