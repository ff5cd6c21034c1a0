// libbluray functions that this library defines in front of libbluray's own:
// the time seek obeys the disc's seek flag, and the disc state follows
// playlist selection and closing.
#include <libbluray/bluray.h>

#include "disc_state.h"
#include "libbluray_next.h"
#include "seek_target.h"
#include "entry_points.h"
#include "selected_title.h"

using namespace bluray_ext;

namespace {

// Every clip of the selected title carries an entry-point map libbluray can walk.
bool clipMapsAreSound(BLURAY *bd)
{
    TitleInfo title = selectedTitle(bd);
    if (!title)
        return false;
    for (uint32_t i = 0; i < title->clip_count; ++i) {
        ClipInfo clip = clipInfo(bd, i);
        if (!clip || !entryMapIsSound(*clip))
            return false;
    }
    return true;
}

}  // namespace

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
        // libbluray selects a playlist whose clip information it could not
        // parse and then crashes on the first seek into it: refuse it here.
        if (result > 0 && !clipMapsAreSound(bd))
            result = 0;
        if (result <= 0)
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
